#pragma once
// One frame of input. The backend feeds events between frames; the frame reads them.
#include <array>
#include <cstdint>

namespace gx {

enum class Key : std::uint8_t {
    // clang-format off
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Space, Escape, Enter, Other,
    // clang-format on
    Count
};

// The buttons of a game controller, as SDL's game controller API names them.
enum class PadButton : std::uint8_t {
    a,
    b,
    x,
    y,
    back,
    guide,
    start,
    left_stick,
    right_stick,
    left_shoulder,
    right_shoulder,
    dpad_up,
    dpad_down,
    dpad_left,
    dpad_right,
    misc,
    paddle,
    touchpad,
    other
};

// Every button is a tap except the D-pad, which (like the sticks) means nothing in a one-touch
// game and would jump the fighter when a thumb only rests on it.
constexpr bool pad_button_taps(PadButton b) {
    return b != PadButton::dpad_up && b != PadButton::dpad_down && b != PadButton::dpad_left &&
           b != PadButton::dpad_right;
}

// "a" .. "z", "0" .. "9", "space", "escape", "enter"; Key::Count when the name is unknown.
Key key_from_name(const char* name);
const char* key_name(Key key);

// SDL's names of the buttons ("a", "start", "leftshoulder", "dpup", ...); PadButton::other
// and false when the name is unknown.
bool pad_button_from_name(const char* name, PadButton& out);

class Input {
public:
    // Feeding (between frames).
    void press_at(double world_x, double world_y) {
        pointer_x_ = world_x;
        pointer_y_ = world_y;
        pressed_ = true;
    }
    void move_to(double world_x, double world_y) {
        pointer_x_ = world_x;
        pointer_y_ = world_y;
    }
    // A press at the pointer's last position.
    void tap() { pressed_ = true; }
    void key(Key k) {
        keys_[static_cast<std::size_t>(k)] = true;
        any_key_ = true;
    }
    // A controller button that taps is a key press with no name of its own, and also a press
    // for the screens that take a pointer press wherever it lands (the first-run tips): a pad
    // has no pointer, and a player with only a pad must get through them.
    void pad_button(PadButton b) {
        if (!pad_button_taps(b)) return;
        key(Key::Other);
        pad_pressed_ = true;
    }

    // Reading (during a frame).
    bool pointer_pressed() const { return pressed_; }
    bool key_pressed(Key k) const { return keys_[static_cast<std::size_t>(k)]; }
    bool any_key_pressed() const { return any_key_; }
    // A game controller's button went down this frame (it is a key press as well).
    bool pad_pressed() const { return pad_pressed_; }
    // A tap is the game's one action: a primary press or any key.
    bool tapped() const { return pressed_ || any_key_; }
    double pointer_x() const { return pointer_x_; }
    double pointer_y() const { return pointer_y_; }

    void end_frame() {
        pressed_ = false;
        any_key_ = false;
        pad_pressed_ = false;
        keys_.fill(false);
    }

private:
    bool pressed_ = false;
    bool any_key_ = false;
    bool pad_pressed_ = false;
    std::array<bool, static_cast<std::size_t>(Key::Count)> keys_{};
    double pointer_x_ = 0, pointer_y_ = 0;
};

}  // namespace gx

/*
 * Turns SDL events into game input and window state, one event at a time through handle(). A
 * leaderboard screen that is up claims pointer, key, text and button input first, unless a prompt
 * is open or the window is away. What it leaves goes to a second switch, where an open prompt
 * takes keys and text, and the game gets input only with no prompt and the window not away. Window
 * and render-reset events also drop kept_output_ and set need_render_, so that a new frame is
 * asked for.
 */
#include <SDL.h>

#include "runtime/sdl/window.h"
#include "runtime/sdl/window_session.h"

namespace gx::sdl {

Key map_key(std::int32_t k) {
    // SDL's letter keycodes are the lower-case ASCII codes, so the offset carries over: SDLK_c is
    // A + 2. This and the digit ranges below need the Key values to run on without gaps in the
    // same order.
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
    // SDL numbers the keypad 1 to 9 and then 0, so KP_0 falls outside this run and has its own
    // case below.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return static_cast<Key>(static_cast<int>(Key::Num1) + (k - SDLK_KP_1));
    switch (k) {
        case SDLK_KP_0:
            return Key::Num0;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
            return Key::Enter;
        default:
            return Key::Other;
    }
}

void WindowSession::pointer(const SDL_Event& e) {
    double wx = 0, wy = 0;
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            // Touches arrive as finger events; their mouse echoes would press twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            to_world(e.button.x, e.button.y, wx, wy);
            game_.input().press_at(wx, wy);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            to_world(e.motion.x, e.motion.y, wx, wy);
            game_.input().move_to(wx, wy);
            break;
        default: {  // SDL_FINGERDOWN, SDL_FINGERMOTION
            int ww = 0, wh = 0;
            SDL_GetWindowSize(win_, &ww, &wh);
            // Finger positions come as fractions of the window, while mouse positions are already
            // in window units. Scaling by the window's size brings both to what to_world is given:
            // 0.5 across an 800-wide window is 400.
            to_world(e.tfinger.x * ww, e.tfinger.y * wh, wx, wy);
            if (e.type == SDL_FINGERDOWN)
                game_.input().press_at(wx, wy);
            else
                game_.input().move_to(wx, wy);
            break;
        }
    }
}

PadButton map_pad_button(int b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            return PadButton::a;
        case SDL_CONTROLLER_BUTTON_B:
            return PadButton::b;
        case SDL_CONTROLLER_BUTTON_X:
            return PadButton::x;
        case SDL_CONTROLLER_BUTTON_Y:
            return PadButton::y;
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadButton::back;
        case SDL_CONTROLLER_BUTTON_GUIDE:
            return PadButton::guide;
        case SDL_CONTROLLER_BUTTON_START:
            return PadButton::start;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return PadButton::left_stick;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return PadButton::right_stick;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return PadButton::left_shoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return PadButton::right_shoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return PadButton::dpad_up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return PadButton::dpad_down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return PadButton::dpad_left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return PadButton::dpad_right;
        case SDL_CONTROLLER_BUTTON_MISC1:
            return PadButton::misc;
        case SDL_CONTROLLER_BUTTON_PADDLE1:
        case SDL_CONTROLLER_BUTTON_PADDLE2:
        case SDL_CONTROLLER_BUTTON_PADDLE3:
        case SDL_CONTROLLER_BUTTON_PADDLE4:
            return PadButton::paddle;
        case SDL_CONTROLLER_BUTTON_TOUCHPAD:
            return PadButton::touchpad;
        default:
            return PadButton::other;
    }
}

// Keys pressed to answer the prompt never reach the game.
void WindowSession::prompt_key(SDL_Keycode k) {
    // Enter and Escape both end the prompt; they differ in what answer_ holds afterwards, the
    // typed value or nothing. Letters do not pass through here: they arrive as SDL_TEXTINPUT,
    // which handle() gives to field_.
    if (k == SDLK_RETURN || k == SDLK_RETURN2 || k == SDLK_KP_ENTER) {
        answer_ = field_.value();
        prompting_ = false;
    } else if (k == SDLK_ESCAPE) {
        answer_.reset();
        prompting_ = false;
    } else if (k == SDLK_BACKSPACE) {
        field_.backspace();
    }
}

void WindowSession::key_down(const SDL_KeyboardEvent& k) {
    // keys_ decides what a press means: one press may toggle fullscreen, give the game several
    // keys, or none. The repeat flag goes along so that keys_ can tell a held key from a new
    // press.
    KeyAction a = keys_.down(k.keysym.sym, k.keysym.mod, k.repeat != 0);
    if (a.toggle_fullscreen) toggle_fullscreen();
    for (int i = 0; i < a.game_keys; ++i) game_.input().key(a.keys[i]);
}

// Controllers come and go while the game runs; any button but the D-pad is a tap.
void WindowSession::controller(const SDL_Event& e) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            // In an added event `which` is a device index, but in a removed event it is the
            // instance id. The map is therefore keyed by instance id, asked for once the pad is
            // open.
            if (SDL_IsGameController(e.cdevice.which)) {
                SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);
                if (pad) {
                    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                    // Opening a pad that is already open returns the same handle with its
                    // reference count raised, so this close only gives back the extra reference
                    // and the pad in the map stays open.
                    if (pads_.count(id))
                        SDL_GameControllerClose(pad);  // announced twice at start
                    else
                        pads_[id] = pad;
                }
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = pads_.find(e.cdevice.which);
            if (it != pads_.end()) {
                SDL_GameControllerClose(it->second);
                pads_.erase(it);
            }
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
            // Only the button is held back by a prompt or the away state; pads are still opened
            // and closed meanwhile, so the map stays current.
            if (!prompting_ && !away_) game_.input().pad_button(map_pad_button(e.cbutton.button));
            break;
        default:
            break;
    }
}

void WindowSession::window_event(const SDL_WindowEvent& e) {
    // Another window's news (an earlier window of this process, say) is not ours.
    if (e.windowID != 0 && e.windowID != SDL_GetWindowID(win_)) return;
    switch (e.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            // How the window is presented may have changed with it (another screen, another
            // compositor's path): whether its output keeps the last picture is found again.
            kept_output_.reset();
            need_render_ = true;
            break;
        // Away like a phone app in the background: no frames, no sound, until it is back.
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            set_away(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Focus alone does not bring the game back: a window that is focused but still
            // minimized stays away.
            set_away((SDL_GetWindowFlags(win_) & SDL_WINDOW_MINIMIZED) != 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            kept_output_.reset();
            // Back on screen; the focus comes with it or soon after.
            if (SDL_GetWindowFlags(win_) & SDL_WINDOW_INPUT_FOCUS) set_away(false);
            break;
        default:
            break;
    }
}

void WindowSession::screen_tap() {
    // A tap closes the board but does nothing on the name entry, so a stray touch does not lose a
    // half-typed name.
    if (service_screen() == LeaderboardScreens::Screen::board) place_.screens->close_screen();
}

// Keys pressed on a leaderboard screen never reach the game.
void WindowSession::screen_key(SDL_Keycode k) {
    if (service_screen() == LeaderboardScreens::Screen::board) {
        // Any key that would tap closes the board; the window's own keys stay the window's.
        KeyAction a = keys_.down(k, SDL_GetModState(), false);
        if (a.toggle_fullscreen) toggle_fullscreen();
        if (a.game_keys > 0) place_.screens->close_screen();
        return;
    }
    // The host has its own name field, so Enter, Escape and Backspace are left to it.
    if (place_.host_enters_names) return;
    if (k == SDLK_RETURN || k == SDLK_RETURN2 || k == SDLK_KP_ENTER)
        place_.screens->enter_name(name_field_.text());
    else if (k == SDLK_ESCAPE)
        place_.screens->close_screen();
    else if (k == SDLK_BACKSPACE)
        name_field_.backspace();
    need_render_ = true;
}

void WindowSession::handle(const SDL_Event& e) {
    // While a leaderboard screen is up, input is its own.
    const LeaderboardScreens::Screen screen = service_screen();
    // With a prompt open or the window away this block is skipped, and the checks in the second
    // switch decide instead.
    if (screen != LeaderboardScreens::Screen::none && !prompting_ && !away_) {
        switch (e.type) {
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                    screen_tap();
                // The return also swallows other buttons and the mouse echoes of touches, which
                // would otherwise go on to the second switch.
                return;
            case SDL_FINGERDOWN:
                screen_tap();
                return;
            case SDL_MOUSEMOTION:
            case SDL_FINGERMOTION:
            case SDL_KEYUP:
                return;
            case SDL_KEYDOWN:
                // A held key counts once, except Backspace, whose repeats go on deleting letters.
                if (e.key.repeat == 0 || e.key.keysym.sym == SDLK_BACKSPACE)
                    screen_key(e.key.keysym.sym);
                return;
            case SDL_TEXTINPUT:
                if (screen == LeaderboardScreens::Screen::name_entry) {
                    name_field_.type(e.text.text);
                    need_render_ = true;
                }
                return;
            case SDL_CONTROLLERBUTTONDOWN:
                // Any pad button closes the board, but the name entry is cancelled by B alone;
                // other buttons are swallowed there.
                if (screen == LeaderboardScreens::Screen::board ||
                    e.cbutton.button == SDL_CONTROLLER_BUTTON_B)
                    place_.screens->close_screen();
                return;
            default:
                break;  // the window's own events as ever
        }
    }
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            window_event(e.window);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEMOTION:
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
            // Pointer input is dropped, not queued, while a prompt is open or the window is away.
            if (!prompting_ && !away_) pointer(e);
            break;
        case SDL_KEYDOWN:
            if (prompting_)
                prompt_key(e.key.keysym.sym);
            else if (!away_)
                key_down(e.key);
            break;
        case SDL_KEYUP:
            if (!prompting_ && !away_) {
                // A release can give the game keys too, so its action is replayed in the same way
                // as a press.
                KeyAction a = keys_.up(e.key.keysym.sym);
                for (int i = 0; i < a.game_keys; ++i) game_.input().key(a.keys[i]);
            }
            break;
        case SDL_TEXTINPUT:
            // Text outside a prompt is ignored here: the game gets its keys from the key events,
            // and taking both would count a letter twice.
            if (prompting_) field_.type(e.text.text);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
            // Also reached with a leaderboard screen up for pads coming and going, since the first
            // switch claims only their buttons.
            controller(e);
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            // The driver dropped what its targets held (a Direct3D device reset, say): what
            // the renderer kept of earlier frames is gone, and the next frame is drawn whole.
            renderer_.forget_kept();
            kept_output_.reset();
            need_render_ = true;
            break;
        default:
            break;
    }
}

}  // namespace gx::sdl

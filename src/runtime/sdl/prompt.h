#pragma once
// The modal number prompt of the window: its text field and how it is drawn over the game.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/draw_list.h"

namespace gx::sdl {

class Renderer;

// The text field of the modal prompt: a whole number, optionally negative. It opens holding the
// default, selected, so typing replaces it and Enter takes it as it is.
class PromptField {
public:
    static constexpr std::size_t kMaxDigits = 9;

    void open(double default_value);
    // Keeps digits, and a minus only as the first character; ignores everything else.
    void type(std::string_view chars);
    void backspace();
    const std::string& text() const { return text_; }
    bool selected() const { return selected_; }
    // Nothing usable typed (empty, or a lone minus): nullopt, which answers with the default.
    std::optional<double> value() const;

private:
    std::string text_;
    bool selected_ = false;
};

// Appends the small "Paused" hint, in port pixels, to a frame's draw list.
void add_paused_overlay(DrawList& list);

// Appends the prompt, in port pixels over the whole port, to a frame's draw list.
void add_prompt_overlay(DrawList& list, const std::string& title, const PromptField& field,
                        bool caret_visible, Renderer& renderer);

}  // namespace gx::sdl

/*
 * Turns what game code asks to draw, play or ask into plain records and calls on whatever services
 * are attached. Drawing ends in emit(), which keeps commands in call order, or drops them in lean
 * mode. Sound requests are recorded in both modes and passed on when there is an audio service. A
 * prompt runs to its answer inside the call.
 */
#include "runtime/game.h"

#include <cmath>

namespace gx {

// ---- drawing ---------------------------------------------------------------------------------

void Game::emit(DrawCmd cmd) {
    if (!lean_) draw_.cmds.push_back(std::move(cmd));
}

void Game::draw_self(const Entity& e) {
    if (e.sprite_index < 0) return;
    draw_sprite(e.sprite_index, e.image_index, e.x, e.y, e.image_xscale, e.image_yscale,
                e.image_angle, e.image_blend, e.image_alpha);
}

void Game::draw_sprite(int sprite, double frame, double x, double y, double xscale, double yscale,
                       double angle, Rgb colour, double alpha, Blend blend) {
    // Lean mode leaves before the sprite lookup, not just at emit(). The range check must precede
    // get(), since the index comes from game code.
    if (lean_ || sprite < 0 || sprite >= sprites_->size()) return;
    SpriteCmd c;
    c.sprite = sprite;
    c.frame = wrap_frame(frame, sprites_->get(sprite).frame_count());
    c.x = x;
    c.y = y;
    c.xscale = xscale;
    c.yscale = yscale;
    c.angle = angle;
    c.colour = colour;
    c.alpha = alpha;
    c.blend = blend;
    // The layer is copied at the time of the call: a later change of draw_layer_ leaves commands
    // already queued where they were.
    c.layer = draw_layer_;
    emit(c);
}

void Game::draw_rect(double x1, double y1, double x2, double y2, Rgb colour, double alpha,
                     Blend blend) {
    emit(RectCmd{x1, y1, x2, y2, colour, alpha, blend, draw_layer_});
}

void Game::draw_text(TextCmd cmd) {
    cmd.layer = draw_layer_;
    emit(std::move(cmd));
}

// ---- sound -----------------------------------------------------------------------------------

void Game::sound_play(int sound, int priority, bool loop) {
    sounds_.push_back({SoundCmd::Op::play, sound, loop, priority, 0, 0});
    if (services_.audio) services_.audio->play(sound, priority, loop);
}

bool Game::sound_is_playing(int sound) {
    // Without an audio service nothing counts as playing, even a sound just recorded by
    // sound_play().
    return services_.audio && services_.audio->is_playing(sound);
}

void Game::sound_stop_all() {
    sounds_.push_back({SoundCmd::Op::stop_all, 0, false, 0, 0, 0});
    if (services_.audio) services_.audio->stop_all();
}

void Game::sound_gain(int sound, double volume, double ms) {
    sounds_.push_back({SoundCmd::Op::gain, sound, false, 0, volume, ms});
    if (services_.audio) services_.audio->gain(sound, volume, ms);
}

// ---- prompts ---------------------------------------------------------------------------------

void Game::prompt_integer(std::string title, double default_value,
                          const std::function<void(Game&, double)>& on_answer) {
    PromptRequest request{std::move(title), default_value};
    std::optional<double> answer;
    if (prompter_) {
        // The request lives on this stack frame, so open_prompt_ may point to it only while the
        // prompter runs.
        open_prompt_ = &request;
        answer = prompter_(*this, request);
        open_prompt_ = nullptr;
    }
    // Answers are cut toward zero: 3.7 gives 3 and -3.7 gives -3. No answer, NaN or an infinity
    // gives the default, which is not cut: 2.5 stays 2.5.
    double v = answer && std::isfinite(*answer) ? std::trunc(*answer) : default_value;
    if (observer_) observer_->prompt_answered(*this, v);
    if (on_answer) on_answer(*this, v);
}

}  // namespace gx

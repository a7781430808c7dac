#pragma once
// The title over the live scene while it waits for the first tap: the logo, the title dinosaur
// and the blinking prompt. They slide up and fade in, then fly out once the run has started.
#include "runtime/game.h"

namespace gx {

inline constexpr const char* kTapToStart = "- Tap To Start -";

// Brings the three items in on its frames 3, 8 and 20; nothing else.
class O_Title : public Entity {
public:
    GX_KIND(O_Title, 5);

    double timer = 0;  // frames since creation

    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void on_draw(Game&) override {}
    void trace_fields(FieldSink& out) const override;
};

// One title item: 1 the logo, 2 the dinosaur, 3 the prompt. It moves in its Draw, so the start
// tap counted by the controller's Step shows on the same frame.
class O_Title_UI : public Entity {
public:
    GX_KIND(O_Title_UI, 24);
    static constexpr bool kOverlay = true;  // over the world at its depth
    static constexpr double gap = 35;       // layout unit, px

    double item = 0;
    double y_move = 7;  // upward step of this frame, px
    double deceleration_ratio = 0.9;
    double opacity = 0.1;
    double opacity_fade = 1.4;
    double active = 0;  // frames drawn since the run started
    double timer = 0;   // frames drawn (dinosaur and prompt)
    double timer_blink = 0;
    double blink_speed = 20;
    double opacity_blink = 0;  // 0 or 1

    void on_create(Game& g) override;
    void on_draw(Game& g) override;
    void trace_fields(FieldSink& out) const override;

    // Fly-out factor on y_move per frame: the logo leaves fastest.
    double fly_ratio() const;

private:
    void move(Game& g);
    double prompt_alpha(Game& g);
};

// Creates a title item and sets what it shows.
O_Title_UI* title_item_create(Game& g, int item, double x, double y);

}  // namespace gx

#pragma once
// The options before a run: a small button in the bottom-right corner opens a darkened menu of
// four buttons (Help, About, Stats, sound); the first three open full-view panels with an exit
// button. Everything here is gone once the run starts.
#include <array>
#include <string>

#include "runtime/game.h"

namespace gx {

// Panel and text colours.
inline constexpr Rgb kGrey{128, 128, 128};
inline constexpr Rgb kPanelGrey{55, 55, 55};
inline constexpr Rgb kTitleBandGrey{33, 33, 33};

// Draw depths: the menu sits over the title, the panels over everything in the world.
inline constexpr double kDepthOptionsBG = -990;
inline constexpr double kDepthOptionButtons = -995;
inline constexpr double kDepthPanel = -999;
inline constexpr double kDepthPanelExit = -1001;

class O_Options : public Entity {
public:
    GX_KIND(O_Options, 9);
    static constexpr bool kOverlay = true;  // over the world at its depth
    static constexpr double scale = 0.8;

    void on_create(Game& g) override;
    void on_end_step(Game& g) override;
    bool wants_press() const override { return true; }
    void on_press(Game& g) override;

private:
    void place(Game& g);
};

class O_Options_BG : public Entity {
public:
    GX_KIND(O_Options_BG, 14);
    static constexpr bool kOverlay = true;  // over the world at its depth

    double opacity = 0;
    double destroy = 0;  // 1: fade out, then bring the options button back

    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void on_draw(Game& g) override;
    void trace_fields(FieldSink& out) const override;
};

// Option button k rises from three quarters of the view height, each a little after the one
// before it.
class Option_Button : public Entity {
public:
    static constexpr double scale = 0.7;
    static constexpr bool kOverlay = true;  // over the world at its depth

    double delay = 0;  // frames before it starts to move
    double position_speed = 25;
    double position_speed_velocity = 0.8;
    double opacity = 0;
    double opacity_speed = 0.08;

    void on_step(Game& g) override;
    bool wants_press() const override { return true; }
    void trace_fields(FieldSink& out) const override;

protected:
    void set_up(Game& g, int k, const char* sprite);
};

class O_Option_Button_1 : public Option_Button {
public:
    GX_KIND(O_Option_Button_1, 10);
    void on_create(Game& g) override { set_up(g, 1, "S_Option_Help"); }
    void on_press(Game& g) override;
};

class O_Option_Button_2 : public Option_Button {
public:
    GX_KIND(O_Option_Button_2, 11);
    void on_create(Game& g) override { set_up(g, 2, "S_Option_About"); }
    void on_press(Game& g) override;
};

class O_Option_Button_3 : public Option_Button {
public:
    GX_KIND(O_Option_Button_3, 12);
    void on_create(Game& g) override { set_up(g, 3, "S_Option_Stats"); }
    void on_press(Game& g) override;
};

// The sound toggle; its frame shows the sound mode: 1 silent, 2 all sound, 0 no music.
class O_Option_Button_4 : public Option_Button {
public:
    GX_KIND(O_Option_Button_4, 13);
    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void on_press(Game& g) override;
};

// The common frame of the three panels: grey page, title band, title.
class Option_Panel : public Entity {
public:
    static constexpr bool kOverlay = true;  // over the world at its depth (the motes')
    void on_create(Game& g) override;
    void on_draw(Game& g) override;

protected:
    virtual const char* title() const = 0;
    virtual void draw_content(Game& g) = 0;
};

class O_Option_1 : public Option_Panel {
public:
    GX_KIND(O_Option_1, 40);

protected:
    const char* title() const override { return "HELP"; }
    void draw_content(Game& g) override;
};

class O_Option_2 : public Option_Panel {
public:
    GX_KIND(O_Option_2, 41);
    void on_create(Game& g) override;

protected:
    const char* title() const override { return "ABOUT"; }
    void draw_content(Game& g) override;
};

class O_Option_3 : public Option_Panel {
public:
    GX_KIND(O_Option_3, 42);

protected:
    const char* title() const override { return "STATS"; }
    void draw_content(Game& g) override;
};

class O_Options_Exit : public Entity {
public:
    GX_KIND(O_Options_Exit, 43);
    static constexpr bool kOverlay = true;  // over the world at its depth
    static constexpr double scale = 0.35;

    void on_create(Game& g) override;
    void on_end_step(Game& g) override;
    bool wants_press() const override { return true; }
    void on_press(Game& g) override;

private:
    void place(Game& g);
};

// The About panel's credits.
inline constexpr const char* kConceptCredits[3] = {"Mara Quillon", "Teodor Vask", "Ines Arroway"};
inline constexpr const char* kDevDesignCredit = "Oskar Brenn";

struct StatsRow {
    std::string label;
    std::string value;
};
// The Stats panel's six rows as they read now.
std::array<StatsRow, 6> stats_rows(const Game& g);

}  // namespace gx

#pragma once
// The game's globals, by their own names. One plain struct per game, reachable from every
// handler as `globals(g)`; nothing else in the game is global. The runtime keeps it as the game's
// opaque state and lists its fields in the trace through `visit`.
#include <memory>
#include <string>
#include <string_view>

#include "runtime/entity.h"
#include "runtime/game.h"

namespace gx {

struct Globals final : GameState {
    // Run state, set by the game controller at every scene start.
    double Score = 0;
    double Score_Size = 0;        // score pulse: 2 right after a point, falls 0.2 per drawn frame
    double Tap_To_Start = 0;      // accepted taps in this scene; 0 until the run starts
    double Run_Time_Run = 0;      // frames since the scene started
    double Run_Time_Level = 0;    // frames since the start tap (1 on its frame)
    double Ground_y = 0;          // world y of the ground line
    double Level = 1;             // scenery set
    double Wave_Current = 0;      // wave last started, 0 for a single-enemy wave
    double jumps_nb_count = 0;    // jumps in this run
    EntityId Camera = kNoEntity;  // the camera rig

    // Lifetime statistics, read from the store at every scene start.
    double games_nb = 1;
    double jumps_nb = 0;
    double time_played = 0;  // frames
    double highscore = 0;
    double score_cumulated = 0;
    double tips = 1;

    // Developer settings, back to these at every scene start.
    double debug_info = 1;  // 0 shows the debug overlay
    double debug_invicible = 0;
    double debug_wave = 0;
    double debug_wave_nb = 0;
    double delay_adjust = 8;

    // Launch-wide, set at boot.
    double sfx = 1;  // the sound mode: 0 silent, 1 all sound, 2 no music (audio/sound_control.h)
    double Ad_Interstitial_Count = 0;
    double Ad_Interstitial_Trigger = 4;
    double Config = 0;

    // Owned by the screens, the wave scheduler and the advertising control.
    double options_on = 0;
    double wave = 0;
    double wave_timer = 0;
    std::string bannerId;  // the banner ad unit, remembered on Android

    void visit(FieldSink& out) const override {
        out.field("Score", Score);
        out.field("Score_Size", Score_Size);
        out.field("Tap_To_Start", Tap_To_Start);
        out.field("Run_Time_Run", Run_Time_Run);
        out.field("Run_Time_Level", Run_Time_Level);
        out.field("Ground_y", Ground_y);
        out.field("Level", Level);
        out.field("Wave_Current", Wave_Current);
        out.field("jumps_nb_count", jumps_nb_count);
        out.field("Camera", static_cast<double>(Camera));
        out.field("games_nb", games_nb);
        out.field("jumps_nb", jumps_nb);
        out.field("time_played", time_played);
        out.field("highscore", highscore);
        out.field("score_cumulated", score_cumulated);
        out.field("tips", tips);
        out.field("debug_info", debug_info);
        out.field("debug_invicible", debug_invicible);
        out.field("debug_wave", debug_wave);
        out.field("debug_wave_nb", debug_wave_nb);
        out.field("delay_adjust", delay_adjust);
        out.field("sfx", sfx);
        out.field("Ad_Interstitial_Count", Ad_Interstitial_Count);
        out.field("Ad_Interstitial_Trigger", Ad_Interstitial_Trigger);
        out.field("Config", Config);
        out.field("options_on", options_on);
        out.field("wave", wave);
        out.field("wave_timer", wave_timer);
        out.field("bannerId", std::string_view(bannerId));
    }
};

// The game's globals; the first look at a game's globals gives it its own set.
inline Globals& globals(Game& g) {
    if (GameState* s = g.game_state()) return static_cast<Globals&>(*s);
    auto fresh = std::make_unique<Globals>();
    Globals& out = *fresh;
    g.set_game_state(std::move(fresh));
    return out;
}

// A game nobody has asked for its globals yet reads the starting values.
inline const Globals& globals(const Game& g) {
    static const Globals starting;
    const GameState* s = g.game_state();
    return s ? static_cast<const Globals&>(*s) : starting;
}

}  // namespace gx

#pragma once
// The game's globals, by their own names. One plain struct per game, reachable from every
// handler as `globals(g)`; nothing else in the game is global. The runtime keeps it as the game's
// opaque state and lists its fields in the trace through `visit`.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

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

    // Every global by its own name, once: the trace lists them through `visit`, and a run's proof
    // takes them and puts them back through this. `f` gets the name and the field itself (a
    // double, the camera's EntityId or the banner's string).
    template <class Self, class F>
    static void each_field(Self& self, F&& f) {
        f("Score", self.Score);
        f("Score_Size", self.Score_Size);
        f("Tap_To_Start", self.Tap_To_Start);
        f("Run_Time_Run", self.Run_Time_Run);
        f("Run_Time_Level", self.Run_Time_Level);
        f("Ground_y", self.Ground_y);
        f("Level", self.Level);
        f("Wave_Current", self.Wave_Current);
        f("jumps_nb_count", self.jumps_nb_count);
        f("Camera", self.Camera);
        f("games_nb", self.games_nb);
        f("jumps_nb", self.jumps_nb);
        f("time_played", self.time_played);
        f("highscore", self.highscore);
        f("score_cumulated", self.score_cumulated);
        f("tips", self.tips);
        f("debug_info", self.debug_info);
        f("debug_invicible", self.debug_invicible);
        f("debug_wave", self.debug_wave);
        f("debug_wave_nb", self.debug_wave_nb);
        f("delay_adjust", self.delay_adjust);
        f("sfx", self.sfx);
        f("Ad_Interstitial_Count", self.Ad_Interstitial_Count);
        f("Ad_Interstitial_Trigger", self.Ad_Interstitial_Trigger);
        f("Config", self.Config);
        f("options_on", self.options_on);
        f("wave", self.wave);
        f("wave_timer", self.wave_timer);
        f("bannerId", self.bannerId);
    }

    void visit(FieldSink& out) const override {
        each_field(*this, [&out](std::string_view name, const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>)
                out.field(name, std::string_view(v));
            else
                out.field(name, static_cast<double>(v));
        });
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

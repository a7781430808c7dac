#pragma once
// The wave scheduler and the wave generator. The scheduler waits a random number of frames, then
// starts either a single enemy from four presets or one of the thirty fixed waves; the flagged
// enemy of the wave re-arms it (see enemy.h).
#include <span>

#include "core/kinds.h"
#include "runtime/game.h"

namespace gx {

class O_Enemies : public Entity {
public:
    GX_KIND(O_Enemies, kind::O_Enemies);

    // Its state lives in the globals `wave` and `wave_timer`, so enemies can re-arm it.
    void on_create(Game& g) override;
    void on_step(Game& g) override;
};

// One row of the wave table: the arguments of one S_Enemy_Create call, with the row given as a
// height above the ground line instead of y bounds.
struct WaveEntry {
    int wave;                     // 1 to 30
    double speed_min, speed_max;  // px per frame, leftwards
    double scale_min, scale_max;
    double height;       // px above Ground_y: 0 (the ground) or a raised row 50 to 250
    double delay_units;  // times delay_adjust frames of waiting off-screen
    int kind;            // a number of enemy_kinds()
    int wave_end;        // 1 on the last entry of the wave: the one that re-arms the scheduler
};

inline constexpr int kWaveCount = 30;

// Every entry of every wave, wave 1 first, each wave's entries in spawning order.
std::span<const WaveEntry> wave_table();
// The entries of wave `number`; empty for a number with no wave (anything but 1 to 30).
std::span<const WaveEntry> wave_entries(double number);

// One enemy of single preset 1 to 4 (others spawn nothing), with 1 delay unit and the wave-end
// flag.
void spawn_single_preset(Game& g, int preset);

// Starts one wave, all on this frame. Sets Wave_Current (0 for a single enemy).
void S_Wave_Create(Game& g);

}  // namespace gx

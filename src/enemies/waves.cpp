/*
 * Decides when enemies come and which ones, using two globals as a small state machine: wave is 0
 * while waiting and 1 while a wave is under way, and wave_timer counts the wait. O_Enemies waits a
 * random time, sets wave to 1 and calls S_Wave_Create, which spawns either one preset enemy or all
 * rows of a table wave at once, each row held back by its own delay. Nothing here notices the end
 * of a wave: an enemy created with wave_end 1 sets both globals back to 0 as it crosses the view,
 * so a wave without such an enemy would stall the scheduler.
 */
#include "enemies/waves.h"

#include <array>
#include <cmath>

#include "core/globals.h"
#include "enemies/enemy.h"

namespace gx {

namespace {

// The thirty waves: {wave, speed min, speed max, scale min, scale max, height, delay units, kind,
// wave end}. Equal bounds give that speed or scale exactly.
constexpr WaveEntry kWaveTable[] = {
    // clang-format off
    { 1, 14, 15,    1,  1.2,   0,   1, 2, 0},
    { 1, 14, 14,    1,    1, 150,   3, 3, 0},
    { 1, 20, 20,  1.4,  1.4,   0,   7, 1, 1},
    { 2, 22, 22,  1.4,  1.4,   0,   1, 6, 0},
    { 2, 17, 17,  1.8,  1.8,   0,   3, 4, 0},
    { 2, 17, 17,    1,    1, 150,   7, 3, 1},
    { 3, 19, 19,  1.4,  1.4,   0,   1, 6, 0},
    { 3, 15, 15,  2.1,  2.1,   0,   4, 5, 0},
    { 3, 17, 17,    1,    1,   0,   8, 6, 1},
    { 4, 14, 14,  1.2,  1.3,   0,   1, 2, 0},
    { 4, 13, 13,  1.3,  1.3,   0,   5, 4, 0},
    { 4, 17, 17,    1,    1, 100,  10, 3, 0},
    { 4, 17, 17,    1,    1,  50,  11, 3, 1},
    { 5, 15, 15,    1,    1,   0,   1, 3, 0},
    { 5, 15, 15,    1,    1,  50,   2, 3, 0},
    { 5, 15, 15,    1,    1, 100,   3, 3, 0},
    { 5, 15, 15,    1,    1, 200,   5, 3, 0},
    { 5, 15, 15,    1,    1, 150,   6, 3, 1},
    { 6, 15, 15,    1,    1,   0,   1, 3, 0},
    { 6, 15, 15,    1,    1,  50,   2, 3, 0},
    { 6, 15, 15,    1,    1, 100,   3, 3, 1},
    { 7, 15, 15,    1,    1,  50,   1, 3, 0},
    { 7, 15, 15,    1,    1, 100,   2, 3, 0},
    { 7, 15, 15,    1,    1,  50,   3, 3, 1},
    { 8, 17, 17,    1,    1,   0,   1, 3, 0},
    { 8, 17, 17,    1,    1,  50,   1, 3, 0},
    { 8, 17, 17,    1,    1,  50,   2, 3, 0},
    { 8, 17, 17,    1,    1,  50,   3, 3, 0},
    { 8, 17, 17,    1,    1, 250,   1, 3, 1},
    { 9, 17, 17,    1,    1,  50,   1, 3, 0},
    { 9, 18, 18,    1,    1, 150,   3, 3, 0},
    { 9, 18, 18,    1,    1, 200,   3, 3, 0},
    { 9, 17, 17,    1,    1, 250,   1, 3, 1},
    {10, 17, 17,    1,    1,   0,   1, 3, 0},
    {10, 17, 17,    1,    1,  50,   2, 3, 0},
    {10, 17, 17,    1,    1, 100,   3, 3, 0},
    {10, 17, 17,    1,    1, 150,   5, 3, 0},
    {10, 17, 17,    1,    1, 200,   6, 3, 1},
    {11, 15, 15,    1,    1, 150,   1, 3, 0},
    {11, 15, 15,    1,    1, 100,   3, 3, 0},
    {11, 15, 15,    1,    1,  50,   4, 3, 1},
    {12, 15, 15,    1,    1,   0,   1, 6, 0},
    {12, 14, 14,  1.2,  1.2,   0,   2, 2, 0},
    {12, 15, 15,    1,    1,   0,   6, 3, 1},
    {13, 15, 15,    1,    1,  50,   1, 3, 0},
    {13, 15, 15,    1,    1, 100,   2, 3, 0},
    {13, 14, 15,  1.2,  1.2,   0, 7.5, 2, 1},
    {14, 22, 22,  1.4,  1.4,   0,   1, 1, 0},
    {14, 17, 17,    1,    1,   0,   2, 2, 0},
    {14, 17, 17,    1,    1,   0,   5, 3, 1},
    {15, 13, 13,    1,    1,   0,   1, 2, 0},
    {15, 11, 11,  1.1,  1.1,   0,   5, 2, 0},
    {15, 14, 14,  1.4,  1.4,   0,  11, 5, 1},
    {16, 15, 15,    1,    1,   0,   1, 6, 0},
    {16, 17, 17,  1.4,  1.4,   0,   3, 1, 0},
    {16, 20, 20,  1.1,  1.1, 150,   6, 3, 0},
    {16, 17, 17,  1.1,  1.1, 200,   8, 3, 0},
    {16, 18, 18,  1.3,  1.3,   0,   7, 4, 1},
    {17, 15, 15,    1,    1,   0,   4, 4, 0},
    {17, 17, 17,  1.4,  1.4,   0,   3, 5, 0},
    {17, 20, 20,  1.1,  1.1, 150,   8, 3, 0},
    {17, 20, 20,  1.1,  1.1, 200,  12, 3, 0},
    {17, 18, 18,    1,    1,   0,  10, 1, 0},
    {17, 20, 20,  1.1,  1.1, 100,   9, 3, 1},
    {18, 19, 19,  1.4,  1.4,   0,   1, 1, 0},
    {18, 14, 15,  1.2,  1.3,   0,   1, 2, 0},
    {18, 20, 20,  1.1,  1.1, 200,   8, 3, 0},
    {18, 18, 18,    1,    1,   0,   6, 5, 0},
    {18, 20, 20,  1.1,  1.1, 100,  10, 3, 1},
    {19, 14, 14, 1.25, 1.25,   0,   1, 2, 0},
    {19, 18, 18,    1,    1,   0,   6, 5, 0},
    {19, 12, 12,  1.1,  1.1,  50,   8, 3, 1},
    {20, 17, 17,    1,    1,   0,   1, 3, 0},
    {20, 13, 13,    1,    1,  50,   1, 3, 0},
    {20, 17, 17,  1.4,  1.4,   0,   6, 4, 0},
    {20, 14, 14,  1.1,  1.1,  50,   6, 3, 1},
    {21, 15, 15,    1,    1,   0,   1, 1, 0},
    {21, 12, 12,  1.2,  1.2,   0,   1, 2, 0},
    {21, 14, 14,    1,    1,   0,   8, 5, 0},
    {21, 13, 13,  1.1,  1.1,   0,  10, 6, 1},
    {22, 13, 13,  1.1,  1.1,   0,   1, 4, 0},
    {22, 14, 15,  1.2,  1.2,   0,   7, 2, 1},
    {23, 13, 13,  1.8,  1.8,   0,   1, 5, 0},
    {23, 18, 18,  1.1,  1.1,   0,   7, 6, 1},
    {24, 13, 13,  1.1,  1.1,   0,   1, 6, 0},
    {24, 13, 13,  1.1,  1.1,   0,  10, 4, 0},
    {24, 14, 14,  1.2,  1.2,   0,   6, 2, 1},
    {25, 14, 14,    1,    1,   0,   3, 2, 0},
    {25, 13, 13,  1.1,  1.1,   0,  10, 4, 0},
    {25, 14, 14,  1.2,  1.2, 150,   8, 3, 0},
    {25, 14, 14,  1.2,  1.2,   0,   6, 6, 1},
    {26, 17, 17,    1,    1,  50,   6, 3, 0},
    {26, 13, 13,  1.1,  1.1,   0,  10, 1, 0},
    {26, 13, 13,  1.2,  1.2,   0,   6, 2, 0},
    {26, 14, 14,  1.2,  1.2,   0,  14, 6, 1},
    {27, 17, 17,    1,    1, 100,   6, 3, 0},
    {27, 13, 13,  1.1,  1.1,   0,  10, 4, 0},
    {27, 14, 14,    1,    1,   0,  13, 5, 0},
    {27, 14, 14,  1.2,  1.2,   0,   6, 5, 1},
    {28, 17, 17,    1,    1, 150,   6, 3, 0},
    {28, 17, 17,    1,    1,  50,  16, 3, 0},
    {28, 13, 13,  1.1,  1.1,   0,  10, 4, 0},
    {28, 14, 14,  1.2,  1.2,   0,   6, 5, 1},
    {29, 17, 17,    1,    1, 100,   2, 3, 0},
    {29, 17, 17,    1,    1,  50,   3, 3, 0},
    {29, 13, 13,  1.1,  1.1,   0,   6, 1, 0},
    {29, 14, 14,  1.2,  1.2,   0,  10, 5, 1},
    {30, 17, 17,    1,    1, 100,   2, 3, 0},
    {30, 17, 17,    1,    1,  50,   4, 3, 0},
    {30, 17, 17,    1,    1, 100,   6, 3, 0},
    {30, 17, 17,    1,    1,   0,   8, 3, 0},
    {30, 17, 17,    1,    1,  50,  12, 3, 0},
    {30, 17, 17,    1,    1, 150,  13, 3, 0},
    {30, 17, 17,    1,    1, 200,  14, 3, 1},
    // clang-format on
};

// Where each wave starts and ends in the table, found once.
struct WaveIndex {
    // Indexed directly by wave number, hence the extra slot; slot 0 stays an empty span.
    std::array<std::span<const WaveEntry>, kWaveCount + 1> waves{};
    // Cuts the table wherever the wave number changes, so the rows of a wave must stand together:
    // a second group with the same number would overwrite the first. Numbers must also stay within
    // kWaveCount, as they index the array unchecked.
    WaveIndex() {
        std::span<const WaveEntry> all(kWaveTable);
        std::size_t begin = 0;
        // Runs one step past the last row so that the final wave is closed as well; the size test
        // comes first and keeps all[i] from being read there. For wave 1, i reaches 3 with begin
        // at 0, which stores rows 0 to 2, and begin moves on to 3.
        for (std::size_t i = 1; i <= all.size(); ++i) {
            if (i == all.size() || all[i].wave != all[begin].wave) {
                waves[static_cast<std::size_t>(all[begin].wave)] = all.subspan(begin, i - begin);
                begin = i;
            }
        }
    }
};

}  // namespace

std::span<const WaveEntry> wave_table() {
    return kWaveTable;
}

std::span<const WaveEntry> wave_entries(double number) {
    // Built on the first call and kept. The spans point into the constant table, so callers may
    // hold them for as long as they like.
    static const WaveIndex index;
    // A forced number from the developer prompt can be anything; only 1 to 30 name a wave.
    if (!(number >= 1 && number <= kWaveCount) || std::floor(number) != number) return {};
    // The range test above has to come before this cast, since converting a negative or NaN double
    // to an unsigned index is undefined. NaN fails both comparisons and a number such as 2.5 fails
    // the floor test, so both give an empty span.
    return index.waves[static_cast<std::size_t>(number)];
}

// Each preset passes wave_end 1, because its lone enemy is also the one that must re-arm the
// scheduler. A preset outside 1 to 4 spawns nothing, which would leave wave at 1 with no enemy to
// clear it.
void spawn_single_preset(Game& g, int preset) {
    const double ground = globals(g).Ground_y;
    switch (preset) {
        case 1:
            S_Enemy_Create(g, 15, 23, 1.5, 2.5, ground, ground, 1, 1, 1);
            break;
        case 2:
            S_Enemy_Create(g, 10, 15, 0.9, 1.25, ground, ground, 1, 2, 1);
            break;
        // The flyer comes at any height from the ground up to the top row.
        case 3:
            // The bounds run upwards from the ground, and the y draw interpolates between them in
            // either order: with the ground at 640, a draw of 0.5 gives 640 - 125 = 515.
            S_Enemy_Create(g, 15, 25, 0.7, 1.7, ground, ground - 250, 1, 3, 1);
            break;
        case 4:
            S_Enemy_Create(g, 10, 15, 0.9, 1.3, ground, ground, 1, 4, 1);
            break;
        default:
            break;
    }
}

void O_Enemies::on_create(Game& g) {
    // O_Computer does not reset these two, and a scene left in the middle of a wave leaves wave at
    // 1, which would keep a new scheduler idle.
    globals(g).wave = 0;
    globals(g).wave_timer = 0;
}

void O_Enemies::on_step(Game& g) {
    Globals& gl = globals(g);
    // The timer stands still while a wave is under way or debug_wave is 2. The chance on a waiting
    // frame is wave_timer / 800, so 5 % at frame 40; as these add up, about half of all waits are
    // over by frame 33.
    if (gl.debug_wave < 2 && gl.wave == 0) {
        gl.wave_timer += 1;
        // A fresh draw every frame: the longer we wait, the likelier the wave, and by frame 800
        // it is certain.
        if (gl.wave_timer > g.rng().real(800)) {
            // Set before the call, because S_Wave_Create may put wave back to 0 to ask for another
            // try; the other order would undo that.
            gl.wave = 1;
            S_Wave_Create(g);
        }
    }
}

void S_Wave_Create(Game& g) {
    Globals& gl = globals(g);
    const bool forced = gl.debug_wave_nb != 0;
    // The number is drawn before the choice between a table wave and a single enemy, even if it
    // then goes unused. Moving the draw into one branch would change the random sequence that
    // follows, and so the waves a given seed replays. A forced number skips this draw.
    gl.Wave_Current = forced ? gl.debug_wave_nb : static_cast<double>(g.rng().whole(1, kWaveCount));
    const double ground = gl.Ground_y;

    // An even choice: the draw from 0 to 10 is scaled to 0 to 1 and compared with one half.
    if (g.rng().real(10) / 10 > 0.5) {
        if (!forced) {
            // Overwrites the number just drawn, as 0 marks a single-enemy wave.
            gl.Wave_Current = 0;
            spawn_single_preset(g, static_cast<int>(g.rng().whole(1, 4)));
        } else {
            // While testing one wave, the single-enemy half just waits again, timer running on.
            gl.wave = 0;
        }
        // Keeps the table loop from running after this branch; a forced wave would otherwise spawn
        // although wave has just been set to 0, and the next could start on top of it.
        return;
    }

    // A forced number with no wave spawns nothing and leaves the scheduler busy until some
    // flagged enemy (developer key Q) passes.
    for (const WaveEntry& e : wave_entries(gl.Wave_Current)) {
        // World y grows downwards, so the height is subtracted: 150 over a ground at 640 gives
        // 490. Passing y as both bounds fixes the row exactly.
        const double y = ground - e.height;
        // Every wave in the table flags just its last row, which need not be the last to run: in
        // wave 8 the flagged enemy waits 1 unit and another waits 3. With delay_adjust at 8 those
        // are 8 and 24 frames.
        S_Enemy_Create(g, e.speed_min, e.speed_max, e.scale_min, e.scale_max, y, y, e.delay_units,
                       e.kind, e.wave_end);
    }
}

}  // namespace gx

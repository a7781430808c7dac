#pragma once
// The enemy kinds, one row each: the number the wave table and S_Enemy_Create know it by, its
// looks and its voice. A new kind is a new row here, its art in assets/sprites/enemies.txt and
// its sounds in assets/sounds/; the wave table may then send it.
#include <span>
#include <string_view>

#include "audio/sound_control.h"
#include "runtime/game.h"

namespace gx {

// One chance of a sound: a draw of 0 to `draw_max`; when it comes out from `from` to `to`, one
// of `sounds`, drawn uniformly.
struct VoiceChance {
    int draw_max;
    int from, to;
    std::span<const BankSound> sounds;
};

struct EnemyKind {
    int number;
    std::span<const std::string_view> looks;  // its sprites; one at random per enemy
    VoiceChance cry;                          // the cry it shares with its like
    VoiceChance voice;                        // its own
};

std::span<const EnemyKind> enemy_kinds();
// nullptr for a number no kind has.
const EnemyKind* enemy_kind(int number);
// Every sound the enemies' voices play, with the bank's name for it.
std::span<const BankSound> enemy_sounds();

// The voice of `enemy`, told apart by its sprite: the cry it shares with its like, then its
// own. An enemy in no kind's looks cries as the walkers do and has no voice of its own.
void Sr_SFX_Enemies(Game& g, const Entity& enemy);

}  // namespace gx

#pragma once
// The numbers of the kinds a folder below them reaches by number: the fighter meets the enemies
// (the enemy kind is 63) and starts the game-over controller and looks for the tips, the tips
// start the wave scheduler. Their own classes take their numbers from here too; every other
// kind gives its number in its own GX_KIND. Every number is one kind's own: the registry refuses
// a second kind on a number taken, naming both, at the first start.

namespace gx::kind {

inline constexpr int O_Tips = 15;
inline constexpr int O_Enemies = 16;
inline constexpr int O_Game_Over = 18;
inline constexpr int O_Enemy = 63;

}  // namespace gx::kind

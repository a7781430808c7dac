#pragma once
// Every entity kind of the game by number. The game refers to two of them by number (63 the
// enemy, 96 the camera-follow marker); the others are ours to choose but must stay unique.

// Inside a kind's class: its number below and its name, the same word, for the registry.
#define GX_KIND(Name)                                    \
    static constexpr int kind_number = ::gx::kind::Name; \
    static constexpr const char* kind_name = #Name

namespace gx::kind {

inline constexpr int O_Game_ini = 1;
inline constexpr int O_Intro = 2;
inline constexpr int O_Computer = 3;
inline constexpr int O_Fade_Out = 4;
inline constexpr int O_Title = 5;
inline constexpr int O_Solid = 6;
inline constexpr int O_Level_Creator = 7;
inline constexpr int O_Player = 8;
inline constexpr int O_Options = 9;
inline constexpr int O_Option_Button_1 = 10;
inline constexpr int O_Option_Button_2 = 11;
inline constexpr int O_Option_Button_3 = 12;
inline constexpr int O_Option_Button_4 = 13;
inline constexpr int O_Options_BG = 14;
inline constexpr int O_Tips = 15;
inline constexpr int O_Enemies = 16;
inline constexpr int O_Ads_Controler = 17;
inline constexpr int O_Game_Over = 18;
inline constexpr int O_Jump_Dust = 19;
inline constexpr int O_Fall_Dust = 20;
inline constexpr int O_Particle = 21;
inline constexpr int O_Fade_In = 22;
inline constexpr int O_Game_Over_UI = 23;
inline constexpr int O_Title_UI = 24;
inline constexpr int ocam_camera = 25;
inline constexpr int O_Level_BG = 26;
inline constexpr int O_Ground = 27;
inline constexpr int O_Grass = 28;
inline constexpr int O_Sunlight = 29;
inline constexpr int O_Sunlight_t = 30;
inline constexpr int O_Particle_System = 31;
inline constexpr int O_Particle_Single = 32;
inline constexpr int O_Overlay = 33;
inline constexpr int O_Option_1 = 40;
inline constexpr int O_Option_2 = 41;
inline constexpr int O_Option_3 = 42;
inline constexpr int O_Options_Exit = 43;
inline constexpr int O_Enemy = 63;
inline constexpr int O_Camera_Follow = 96;

}  // namespace gx::kind

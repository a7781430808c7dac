/*
 * Sets up a run when its scene starts and drives it step by step: it loads the saved stats, resets
 * the run's globals, creates the other core entities, and then turns taps and step counters into
 * the start of play, the waves and a rising speed. Run_Time_Run counts from the scene start,
 * Run_Time_Level only while Tap_To_Start is above 0. The state is shared through the globals, so
 * the order of the steps in on_create and on_step matters. The developer keys change the same
 * globals or restart the scene.
 */
#include "core/computer.h"

#include <string>

#include "audio/sound_control.h"
#include "core/globals.h"
#include "enemies/enemy.h"
#include "enemies/waves.h"
#include "player/ground.h"
#include "player/player.h"
#include "scenery/camera.h"
#include "scenery/level_creator.h"
#include "screens/fades.h"
#include "screens/options.h"
#include "screens/score_display.h"
#include "screens/tips.h"
#include "screens/title.h"
#include "services/ads_control.h"
#include "storage/store_access.h"

namespace gx {

namespace {

// take_tap uses this list twice: a tap on one of these is left to it, and closing the menu
// destroys them all.
constexpr int kOptionControls[] = {O_Options::kind_number, O_Option_Button_1::kind_number,
                                   O_Option_Button_2::kind_number, O_Option_Button_3::kind_number,
                                   O_Option_Button_4::kind_number};

}  // namespace

// The hook given to the camera in on_create. It asks for zoom 70 as long as the level count is 0,
// for 100 when the count is 1, and for nothing after that.
void camera_zoom(Game& g, ocam_camera&) {
    if (globals(g).Run_Time_Level == 0) ocam_zoom(g, globals(g).Camera, 70, 1);
    if (globals(g).Run_Time_Level == 1) ocam_zoom(g, globals(g).Camera, 100, 40);
}

void O_Computer::on_create(Game& g) {
    Globals& gl = globals(g);
    depth = -1000;  // the score reads over everything in the world
    gl.debug_info = 1;
    gl.debug_invicible = 0;
    gl.debug_wave = 0;
    gl.debug_wave_nb = 0;
    gl.delay_adjust = 8;

    {
        // The last argument of each read is the fallback for a missing entry, so a first launch
        // starts with game number 1, zero totals and the tips on.
        SiniContext s = store(g);
        vrk_sini_open(s, kSettingsFile);
        gl.games_nb = vrk_sini_read_real(s, "stats", "games_nb", 1);
        gl.jumps_nb = vrk_sini_read_real(s, "stats", "jumps_nb", 0);
        gl.time_played = vrk_sini_read_real(s, "stats", "time_played", 0);
        gl.highscore = vrk_sini_read_real(s, "stats", "highscore", 0);
        gl.score_cumulated = vrk_sini_read_real(s, "stats", "score_cumulated", 0);
        gl.tips = vrk_sini_read_real(s, "tips", "activated", 1);
        vrk_sini_close(s);
    }

    gl.Run_Time_Run = 0;
    gl.Run_Time_Level = 0;
    ramp = 0;
    // Two thirds of the way down the view: with a view at y 0 and 480 high, the ground lies at
    // 320.
    gl.Ground_y = g.view().y + g.view().h / 3 * 2;
    gl.Level = 1;
    gl.Score = 0;
    gl.Score_Size = 0;
    gl.Tap_To_Start = 0;
    gl.Wave_Current = 0;
    gl.jumps_nb_count = 0;

    // The scene's core entities, each placing itself. The controller also runs in test builds
    // of a few kinds, so every kind it creates is optional: a build without it skips it.
    for (int k : {O_Fade_Out::kind_number, O_Title::kind_number, O_Solid::kind_number,
                  O_Level_Creator::kind_number, O_Player::kind_number})
        g.create_optional_kind(k, x, y);
    // The camera rig likewise: a test build without it keeps the view where the scene put it.
    gl.Camera = kNoEntity;
    // The hook is set before the camera is created, and Camera stays kNoEntity when the kind is
    // missing.
    if (g.kinds().find(ocam_camera::kind_number)) {
        ocam_set_game_hook(g, camera_zoom);
        gl.Camera = ocam_create(g, 0, O_Camera_Follow::kind_number);
    }

    sound_scene_start(g);
    if (g.services().ads) g.services().ads->ios_banner_remove();
}

void O_Computer::on_step(Game& g) {
    Globals& gl = globals(g);
    developer_keys(g);

    gl.Run_Time_Run += 1;
    // This comes before the tap is handled: a tap in the very first step can then remove the
    // options again, where the other order would leave them on screen during play.
    if (gl.Run_Time_Run == 1) g.create_optional_kind(O_Options::kind_number, x, y);

    if (g.input().tapped()) take_tap(g);

    // Counted after take_tap, so the tap that starts the run brings this from 0 to 1 in the same
    // step, and the test for 1 below holds at once.
    if (gl.Tap_To_Start > 0) gl.Run_Time_Level += 1;

    ramp += 1;
    // The ramp counts from the scene start, so it is already past 1000 when the level count
    // reaches 2001 and the first rise comes then. Later rises follow every 1001 steps, at 3002,
    // 4003 and so on.
    if (ramp > 1000 && gl.Run_Time_Level > 2000) {
        g.set_room_speed(g.room_speed() + 1);
        ramp = 0;
    }

    // The count passes through 1 in a single step, which is what keeps the tips or the waves from
    // being created again.
    if (gl.Run_Time_Level == 1) {
        // The tips overlay starts the waves itself once read; a build without it starts them now.
        if (gl.tips != 1 || !g.create_optional_kind(O_Tips::kind_number, x, y))
            g.create_optional_kind(O_Enemies::kind_number, x, y);
    }
}

void O_Computer::take_tap(Game& g) {
    Globals& gl = globals(g);
    double px = g.input().pointer_x(), py = g.input().pointer_y();
    for (int k : kOptionControls)
        if (g.instance_position(px, py, k)) return;  // the options controls take it themselves

    if (gl.options_on == 0) {
        // A count rather than a flag: further taps during play keep raising it, and on_step only
        // asks whether it is above 0.
        gl.Tap_To_Start += 1;
        g.destroy_all_of(O_Options::kind_number);
        g.create_optional_kind(O_Ads_Controler::kind_number, x, y);
    } else if (g.first_of(O_Option_Button_1::kind_number)) {
        // The menu's first button exists, so the menu itself is showing and a tap beside its
        // controls closes it. The background is only told to go, through its `destroy` field,
        // while the controls are removed at once.
        gl.options_on = 0;
        g.each<O_Options_BG>([](O_Options_BG& bg) { bg.destroy = 1; });
        for (int k : kOptionControls) g.destroy_all_of(k);
    }
    // Otherwise a panel is open, with its own exit button: the tap is not ours.
}

void O_Computer::developer_keys(Game& g) {
    const Input& in = g.input();
    Globals& gl = globals(g);
    if (in.key_pressed(Key::Escape) || in.key_pressed(Key::V)) g.end_application();
    if (in.key_pressed(Key::A)) gl.score_cumulated += 200;
    if (in.key_pressed(Key::Num0)) gl.debug_info = gl.debug_info == 0 ? 1 : 0;
    if (in.key_pressed(Key::Num1)) {
        gl.debug_invicible += 1;
        if (gl.debug_invicible > 1) gl.debug_invicible = 0;
    }
    if (in.key_pressed(Key::Num2)) {
        // Goes round 0, 1, 2 and back to 0.
        gl.debug_wave += 1;
        if (gl.debug_wave > 2) gl.debug_wave = 0;
    }
    // The callback captures nothing and is handed the game when it runs, so it does not depend on
    // this call's locals still being there. The same holds for the delay prompt.
    if (in.key_pressed(Key::Num3))
        g.prompt_integer("Wave Number?", 0,
                         [](Game& gg, double v) { globals(gg).debug_wave_nb = v; });
    if (in.key_pressed(Key::Num4))
        g.prompt_integer("Delay Adjust?", 40,
                         [](Game& gg, double v) { globals(gg).delay_adjust = v; });
    if (in.key_pressed(Key::Q)) {
        g.sound_stop_all();
        S_Enemy_Create(g, 12, 18, 1.8, 2.5, gl.Ground_y, gl.Ground_y, 1, 1, 1);
    }
    if (in.key_pressed(Key::R)) developer_reset(g);
    if (in.key_pressed(Key::S)) developer_screenshot(g);
}

void O_Computer::on_draw(Game& g) {
    draw_score_and_overlay(g);
}

// Clears the saved sections, removes a settings.ini if there is one, and restarts the scene last,
// so that the stats and tips are read again only after they are gone and come back as their
// fallbacks.
void developer_reset(Game& g) {
    SiniContext s = store(g);
    vrk_sini_open(s, kSettingsFile);
    for (const char* section : {"options", "stats", "achievements", "tips"})
        vrk_sini_section_delete(s, section);
    vrk_sini_close(s);
    if (g.services().files && g.services().files->exists("settings.ini"))
        g.services().files->remove("settings.ini");
    g.restart_scene();
}

// Saves the screen under the first free number and returns the path, or an empty string without a
// system service.
std::string developer_screenshot(Game& g) {
    System* sys = g.services().system;
    if (!sys) return {};
    std::string folder = sys->working_folder();
    std::string dir = folder + "/Screeens";
    if (!sys->file_exists(dir)) sys->make_folder(dir);
    std::string path;
    // Counts up from 0 until a name is unused: with Screen_0.png and Screen_1.png present it takes
    // Screen_2.png, and a gap left by a deleted picture is filled first.
    for (long long n = 0;; ++n) {
        path = dir + "/Screen_" + std::to_string(n) + ".png";
        if (!sys->file_exists(path)) break;
    }
    sys->capture_screen(path);
    // The clipboard gets the working folder, not the path of the picture.
    sys->clipboard_set(folder);
    return path;
}

}  // namespace gx

/*
 * Takes the program from launch through its opening scenes. O_Game_ini sets the sound mode, the
 * random seed and the backend when created, then counts steps and on the third fixes the screen
 * size and moves on. That order matters, because the size is written into the definitions of the
 * scenes still to come. O_Intro plays its animation, holds the last picture for a while and then
 * asks for the next scene.
 */
#include "core/boot.h"

#include <cmath>

#include "audio/sound_control.h"
#include "build_config.h"
#include "core/globals.h"
#include "storage/store_access.h"

namespace gx {

void O_Game_ini::on_create(Game& g) {
    {
        SiniContext s = store(g);
        vrk_sini_open(s, kSettingsFile);
        // Every launch starts with all sound on, whatever the toggle chose last time.
        vrk_sini_write_real(s, "options", "sfx", 1);
        globals(g).sfx = vrk_sini_read_real(s, "options", "sfx", 1);
        vrk_sini_close(s);
    }
    globals(g).Ad_Interstitial_Count = 0;
    globals(g).Ad_Interstitial_Trigger = 4;
    globals(g).Config = 0;

    const LaunchOptions& launch = g.state<LaunchOptions>();
    // A seed given at launch counts even when it is 0; otherwise the clock's second is used, or 0
    // without a system service.
    std::uint32_t seed = launch.seed
                             ? *launch.seed
                             : static_cast<std::uint32_t>(
                                   g.services().system ? g.services().system->now().second : 0);
    g.rng().set_seed(seed);

    if (g.services().system) g.services().system->disable_double_tap_secondary();
    timer = 0;
    if (g.services().backend)
        g.services().backend->init(build::backend_app_id, build::backend_js_key,
                                   build::backend_rest_key);
}

void O_Game_ini::on_step(Game& g) {
    timer += 1;
    // The timer keeps counting past 3, so testing for equality makes this happen once.
    if (timer == 3) {
        Sr_Screen_Resolution(g);
        g.goto_next_scene();
    }
}

void Sr_Screen_Resolution(Game& g) {
    System* sys = g.services().system;
    Platform p = sys ? sys->platform() : Platform::other;
    bool browser = sys && sys->in_browser();

    // The browser is tested before the platform: on an Android phone's browser Config is 6, not 3,
    // and the fixed design size below applies.
    if (browser) {
        globals(g).Config = 6;
    } else {
        switch (p) {
            case Platform::windows:
                globals(g).Config = 0;
                break;
            case Platform::linux:
                globals(g).Config = 1;
                break;
            case Platform::macos:
                globals(g).Config = 2;
                break;
            case Platform::android:
                globals(g).Config = 3;
                break;
            case Platform::ios:
                globals(g).Config = 4;
                break;
            case Platform::winphone:
                globals(g).Config = 5;
                break;
            case Platform::other:
                globals(g).Config = 0;
                break;
        }
    }

    double vw = kDesignWidth, vh = kDesignHeight, pw = kDesignPortWidth, ph = kDesignPortHeight;
    WindowState& w = g.window();
    if (globals(g).Config >= 3 && globals(g).Config <= 5) {
        double dw = std::round(sys ? sys->display_width() : 540);
        double dh = std::round(sys ? sys->display_height() : 960);
        // The width stays 540 and the height follows the display's shape: 1080 by 2160 gives 0.5,
        // so 540 / 0.5 = 1080. A display height of 0 falls back to 540 by 960.
        double aspect = dh > 0 ? dw / dh : 540.0 / 960.0;
        vw = pw = 540;
        vh = ph = 540 / aspect;
        w.surface_width = vw;
        w.surface_height = vh;
    } else {
        w.width = kDesignWidth;
        w.height = kDesignHeight;
        w.centre_requests += 1;
        w.surface_width = kDesignWidth;
        w.surface_height = kDesignHeight;
    }
    w.revision += 1;

    // View 0 of this scene as well as of every later one.
    ViewRect& now = g.view();
    now.x = now.y = 0;
    now.w = vw;
    now.h = vh;
    now.port_w = pw;
    now.port_h = ph;
    // Starts after the current scene, whose live view was just set; earlier scenes keep their
    // definitions.
    for (int i = g.scene_index() + 1; i < g.scene_count(); ++i) {
        SceneDef& s = g.scene_def(i);
        s.views_enabled = true;
        s.view0 = ViewRect{0, 0, vw, vh, 0, pw, ph};
    }
}

void O_Intro::on_create(Game& g) {
    x = g.view().x + g.view().w / 2;
    y = g.view().h * 0.45;
    image_xscale = image_yscale = 0.75;
    timer = 0;
    timer_start = 0;
    sprite_index = g.sprite_id("S_Intro");
    image_speed = 1;
    Sr_Sound(g, Sd_Intro, 0);
    // Without its logo there is nothing to wait for but the hold.
    if (sprite_index < 0) on_animation_end(g);
}

void O_Intro::on_animation_end(Game& g) {
    image_speed = 0;
    // Holds the last picture: with 8 frames the index is 7. The test is needed because on_create
    // also calls this without a sprite.
    if (sprite_index >= 0) image_index = g.sprites().get(sprite_index).frame_count() - 1;
    timer = 120;
    timer_start = 1;
}

void O_Intro::on_step(Game& g) {
    if (timer_start == 1) {
        timer -= 1;
        // From 120 the timer reaches 0 after 120 steps, and the next one, at -1, leaves the scene.
        if (timer < 0) g.goto_next_scene();
    }
}

}  // namespace gx

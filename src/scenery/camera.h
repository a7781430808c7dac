#pragma once
// The camera rig: one entity that places a view on a tracked target every frame and runs timed
// effects on it (scroll, zoom, tilt, shake) and two full-screen overlays (fade, flash). A fade
// may end in a change of scene. Every effect runs from a start to an end value over a number of
// frames along a smoothstep curve, or along an easing function the caller gives.
//
// Everything goes through the ocam_ functions, which take the camera's handle. A handle whose
// camera is gone is harmless: the operation does nothing and a getter answers 0.
//
// The rig knows no game: the game adds its own behaviour through a hook that runs at the end
// of every update (ocam_set_game_hook).
#include <functional>

#include "runtime/game.h"

namespace gx {

// Elapsed frames t, start b, change c, duration d -> b + c * shape(t / d), the signature of the
// standard easing equations. Null stands for the built-in smoothstep.
using OcamEasing = double (*)(double t, double b, double c, double d);

// What a camera tracks: an entity (by its id) or every entity of a kind (by its kind number).
// Ids start far above every kind number, so one number says which. -1: nothing.
using OcamTarget = long long;
inline constexpr OcamTarget kOcamNoTarget = -1;
inline OcamTarget ocam_target(const Entity& e) {
    return static_cast<OcamTarget>(e.id);
}

// One timed value: elapsed and total frames, an on flag and the curve.
struct OcamEffect {
    double on = 0;
    double time = 0;
    double duration = 30;
    OcamEasing easing = nullptr;
};

class ocam_camera : public Entity {
public:
    GX_KIND(ocam_camera, 25);

    // binding
    double _view = 0;
    OcamTarget _view_object = kOcamNoTarget;
    double _view_x_offset = 0, _view_y_offset = 0;
    double _safe_area = 128;
    // scroll
    OcamEffect scroll;
    double _scroll_start_x = 0, _scroll_start_y = 0, _scroll_end_x = 0, _scroll_end_y = 0;
    // zoom: one runs from creation, 100 to 100, so the first update sizes the view to the port
    OcamEffect zoom{1, 0, 30, nullptr};
    double _zoom = 100, _zoom_start = 100, _zoom_end = 100;
    // tilt
    OcamEffect tilt;
    double _tilt = 0, _tilt_start = 0, _tilt_end = 0;
    // fade
    OcamEffect fade;
    double _fade_alpha = 0, _fade_start = 0, _fade_end = 0;
    Rgb _fade_color = kBlack;
    double _fade_blend = 0;        // 0 normal, 1 additive
    double _fade_draw_target = 0;  // 0 in the world over the view, 1 on the GUI layer
    double _fade_ext = 0;          // 1: a scene change follows the fade
    double _fade_room = -1;
    double _fade_delay = 0, _fade_ext_time = 0;
    // flash
    OcamEffect flash{0, 0, 12, nullptr};
    double _flash_alpha = 0, _flash_start = 0, _flash_end = 0;
    Rgb _flash_color = kWhite;
    double _flash_blend = 1;
    double _flash_draw_target = 0;
    // shake
    OcamEffect shake;
    double _shake_power_x = 5, _shake_power_y = 5, _shake_power_angle = 1;
    double _shake_effect_x = 0, _shake_effect_y = 0;
    double _shake_temp_x = 0, _shake_temp_y = 0, _shake_temp_angle = 0;
    // bounds: kept for the caller, never applied; -1 until set
    double _bound_x = -1, _bound_y = -1, _bound_width = -1, _bound_height = -1;

    void on_create(Game& g) override;
    void on_step(Game& g) override;
    void on_draw(Game& g) override;
    void on_draw_gui(Game& g) override;
    void trace_fields(FieldSink& out) const override;

private:
    // Where this frame's tracking put the view: the tracked point, how far down the view it
    // sits (view height / down) and the offsets added, so that a zoom keeps it there.
    struct Anchor {
        double x, y, down, shift_x, shift_y;
    };
    Anchor track(Game& g, ViewRect* v);
    static void place(ViewRect& v, const Anchor& a);
    void step_scroll();
    void step_zoom(ViewRect* v, const Anchor& a);
    void step_tilt(ViewRect* v);
    void step_fade(Game& g);
    void step_flash();
    void step_shake(Game& g, ViewRect* v);
};

// Draw depth of the camera: its world overlays lie over everything else in the world.
inline constexpr double kCameraDepth = -100000;

// ---- effect operations --------------------------------------------------------------------
// Durations are in frames; 0 counts as one frame.

EntityId ocam_create(Game& g, int view, OcamTarget target);
int ocam_destroy(Game& g, EntityId camera);
void ocam_fade_in(Game& g, EntityId camera, double duration);
void ocam_fade_out(Game& g, EntityId camera, double duration);
// Fades to 1, waits `delay` frames and goes to the scene with that index.
void ocam_fade_out_ext(Game& g, EntityId camera, double duration, int scene, double delay);
void ocam_fade_to(Game& g, EntityId camera, double alpha, double duration);
void ocam_flash(Game& g, EntityId camera, double alpha, double duration);
void ocam_scroll_by(Game& g, EntityId camera, double dx, double dy, double duration);
void ocam_scroll_to(Game& g, EntityId camera, double x, double y, double duration);
void ocam_zoom(Game& g, EntityId camera, double zoom, double duration);
void ocam_tilt(Game& g, EntityId camera, double angle, double duration);
void ocam_shake(Game& g, EntityId camera, double power_x, double power_y, double power_angle,
                double duration);
void ocam_set_zoom_scale(Game& g, EntityId camera, double zoom);
void ocam_set_tilt_angle(Game& g, EntityId camera, double angle);
void ocam_set_scroll_offset(Game& g, EntityId camera, double x, double y);
void ocam_set_position(Game& g, EntityId camera, double x, double y);
// 1 when the target exists and became the camera's, 0 (nothing changed) otherwise.
int ocam_set_tracking_object(Game& g, EntityId camera, OcamTarget target);
void ocam_set_region(Game& g, EntityId camera, double x, double y, double width, double height);
void ocam_stop_scroll(Game& g, EntityId camera);
void ocam_stop_zoom(Game& g, EntityId camera);
void ocam_stop_tilt(Game& g, EntityId camera);
void ocam_stop_fade(Game& g, EntityId camera);
void ocam_stop_flash(Game& g, EntityId camera);
void ocam_stop_shake(Game& g, EntityId camera);
// 0 below a, 1 from b on, p^2 (3 - 2p) between with p = (t - a) / (b - a).
double ocam_smoothstep(double a, double b, double t);

// ---- plain accessors ------------------------------------------------------------------------

double ocam_get_fade_alpha(Game& g, EntityId camera);
void ocam_set_fade_alpha(Game& g, EntityId camera, double alpha);
double ocam_get_flash_alpha(Game& g, EntityId camera);
double ocam_get_tilt_angle(Game& g, EntityId camera);
OcamTarget ocam_get_tracking_object(Game& g, EntityId camera);
double ocam_get_x(Game& g, EntityId camera);
double ocam_get_y(Game& g, EntityId camera);
double ocam_get_x_offset(Game& g, EntityId camera);
double ocam_get_y_offset(Game& g, EntityId camera);
double ocam_get_zoom_scale(Game& g, EntityId camera);
int ocam_is_scrolling(Game& g, EntityId camera);
int ocam_is_zooming(Game& g, EntityId camera);
int ocam_is_tilting(Game& g, EntityId camera);
int ocam_is_fading(Game& g, EntityId camera);
int ocam_is_flashing(Game& g, EntityId camera);
int ocam_is_shaking(Game& g, EntityId camera);
void ocam_set_fade_blend(Game& g, EntityId camera, Blend blend);
void ocam_set_fade_color(Game& g, EntityId camera, Rgb colour);
void ocam_set_fade_draw_target(Game& g, EntityId camera, int target);
void ocam_set_flash_blend(Game& g, EntityId camera, Blend blend);
void ocam_set_flash_color(Game& g, EntityId camera, Rgb colour);
void ocam_set_flash_draw_target(Game& g, EntityId camera, int target);
double ocam_get_safe_area(Game& g, EntityId camera);
void ocam_set_safe_area(Game& g, EntityId camera, double margin);
void ocam_set_scroll_easing(Game& g, EntityId camera, OcamEasing easing);
void ocam_set_zoom_easing(Game& g, EntityId camera, OcamEasing easing);
void ocam_set_tilt_easing(Game& g, EntityId camera, OcamEasing easing);
void ocam_set_fade_easing(Game& g, EntityId camera, OcamEasing easing);
void ocam_set_flash_easing(Game& g, EntityId camera, OcamEasing easing);
void ocam_set_shake_easing(Game& g, EntityId camera, OcamEasing easing);
// The same function for all six effects.
void ocam_set_easing(Game& g, EntityId camera, OcamEasing easing);
void ocam_reset_easing(Game& g, EntityId camera);
double ocam_get_width(Game& g, EntityId camera);
double ocam_get_height(Game& g, EntityId camera);
int ocam_is_visible(Game& g, EntityId camera);
void ocam_set_visible(Game& g, EntityId camera, bool visible);
void ocam_set_bounds(Game& g, EntityId camera, double x, double y, double width, double height);
void ocam_reset_bounds(Game& g, EntityId camera);

// ---- the game's part --------------------------------------------------------------------------

// Runs at the end of every camera's update, after its own effects; one per game.
void ocam_set_game_hook(Game& g, std::function<void(Game&, ocam_camera&)> hook);

}  // namespace gx

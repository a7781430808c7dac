// The rig's operations and accessors: each takes the camera's handle and does nothing (a getter
// answers 0) once that camera is gone.
#include <cmath>

#include "scenery/camera.h"
#include "scenery/camera_detail.h"

namespace gx {

using namespace ocam_detail;

namespace {

// Moving a kind moves every entity of it.
void target_move(Game& g, OcamTarget t, double x, double y) {
    // A negative target, kOcamNoTarget among them, moves nothing; the check comes before the cast
    // so that it is never looked up as an id.
    if (t < 0) return;
    // An entity with this id wins over a kind with the same number. target_first asks in the same
    // order, so the position is written to the entity it is read from.
    if (Entity* e = g.find(static_cast<EntityId>(t))) {
        e->x = x;
        e->y = y;
        return;
    }
    // No entity has the id and the number does not fit an int, so it cannot name a kind; the cast
    // below would turn it into some other number.
    if (t > INT_MAX) return;
    g.each_of(static_cast<int>(t), [&](Entity& e) {
        e.x = x;
        e.y = y;
    });
}

// A fresh run of an effect. A duration below one frame, even a negative one, counts as one:
// the effect then reaches its end in the next update instead of stopping at its start.
void begin(OcamEffect& e, double duration) {
    e.on = 1;
    e.time = 0;
    e.duration = duration <= 0 ? 1 : duration;
}

}  // namespace

// ---- effect operations ------------------------------------------------------------------------

EntityId ocam_create(Game& g, int view, OcamTarget target) {
    ocam_camera& c = *g.create<ocam_camera>(0, 0);
    c._view = view;
    // Stored even if nothing matches it yet, unlike in ocam_set_tracking_object, so a camera may
    // be made before its target. It then starts at 0, 0.
    c._view_object = target;
    if (Entity* t = target_first(g, target)) {
        c.x = t->x;
        c.y = t->y;
        c._view_x_offset = 0;
        c._view_y_offset = 0;
    }
    // The runtime's view has no following of its own to switch off.
    if (!g.views_enabled()) g.set_views_enabled(true);
    if (ViewRect* v = view_of(g, view)) {
        v->visible = true;
        v->x = 0;
        v->y = 0;
        // The view may already be turned; taking over its angle for all three values lets a later
        // tilt start from there without a jump.
        c._tilt = c._tilt_start = c._tilt_end = v->angle;
    }
    return c.id;
}

// Hides the view the camera drove, which has to happen while _view can still be read, then removes
// the camera. Returns 1, or 0 if the handle finds no camera.
int ocam_destroy(Game& g, EntityId camera) {
    ocam_camera* c = cam(g, camera);
    if (!c) return 0;
    if (ViewRect* v = view_of(g, c->_view)) v->visible = false;
    g.destroy(*c);
    return 1;
}

// Starts from the current alpha, so a fade cut short by another goes on without a jump: called
// with 0 at alpha 0.4, it runs from 0.4 to 0. Clearing _fade_ext drops a scene change left by an
// earlier ocam_fade_out_ext.
void ocam_fade_to(Game& g, EntityId camera, double alpha, double duration) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    begin(c->fade, duration);
    c->_fade_start = c->_fade_alpha;
    c->_fade_end = alpha;
    c->_fade_ext = 0;
}

void ocam_fade_in(Game& g, EntityId camera, double duration) {
    ocam_fade_to(g, camera, 0, duration);
}

void ocam_fade_out(Game& g, EntityId camera, double duration) {
    ocam_fade_to(g, camera, 1, duration);
}

// The plain fade clears _fade_ext, so the scene fields must be set after that call; set before it,
// the flag would be lost and the fade would end with no change of scene.
void ocam_fade_out_ext(Game& g, EntityId camera, double duration, int scene, double delay) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    ocam_fade_to(g, camera, 1, duration);
    c->_fade_ext = 1;
    c->_fade_room = scene;
    c->_fade_delay = delay;
    c->_fade_ext_time = 0;
}

void ocam_flash(Game& g, EntityId camera, double alpha, double duration) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    begin(c->flash, duration);
    c->_flash_start = alpha;
    c->_flash_end = 0;
}

// x and y are the view offset to end at, in the terms of _view_x_offset and _view_y_offset, not a
// world position.
void ocam_scroll_to(Game& g, EntityId camera, double x, double y, double duration) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    // The sign is dropped, so -20 scrolls for 20 frames, where begin alone would make it 1.
    begin(c->scroll, std::fabs(duration));
    c->_scroll_start_x = c->_view_x_offset;
    c->_scroll_start_y = c->_view_y_offset;
    c->_scroll_end_x = x;
    c->_scroll_end_y = y;
}

// Adds to the offset reached so far, not to the end of a running scroll: at 10 on the way to 50, a
// dx of 20 ends at 30.
void ocam_scroll_by(Game& g, EntityId camera, double dx, double dy, double duration) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    ocam_scroll_to(g, camera, c->_view_x_offset + dx, c->_view_y_offset + dy, duration);
}

void ocam_zoom(Game& g, EntityId camera, double zoom, double duration) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    begin(c->zoom, duration);
    c->_zoom_start = c->_zoom;
    c->_zoom_end = zoom;
}

void ocam_tilt(Game& g, EntityId camera, double angle, double duration) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    // The view's angle can differ from _tilt, so the run starts from what the view has now; with
    // no view the stored value serves.
    if (ViewRect* v = view_of(g, c->_view)) c->_tilt = v->angle;
    begin(c->tilt, duration);
    c->_tilt_start = c->_tilt;
    c->_tilt_end = angle;
}

void ocam_shake(Game& g, EntityId camera, double power_x, double power_y, double power_angle,
                double duration) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    begin(c->shake, duration);
    c->_shake_power_x = power_x;
    c->_shake_power_y = power_y;
    c->_shake_power_angle = power_angle;
}

// Cancels a running zoom, which would otherwise overwrite the scale, and resizes the view at once:
// with a port 640 wide, zoom 50 gives a view 320 wide, so the world appears twice as large.
void ocam_set_zoom_scale(Game& g, EntityId camera, double zoom) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    c->zoom.on = 0;
    c->_zoom = zoom;
    if (ViewRect* v = view_of(g, c->_view)) {
        v->w = v->port_w * zoom / 100;
        v->h = v->port_h * zoom / 100;
    }
}

void ocam_set_tilt_angle(Game& g, EntityId camera, double angle) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    c->tilt.on = 0;
    c->_tilt = angle;
    if (ViewRect* v = view_of(g, c->_view)) v->angle = angle;
}

void ocam_set_scroll_offset(Game& g, EntityId camera, double x, double y) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    c->scroll.on = 0;
    c->_view_x_offset = x;
    c->_view_y_offset = y;
}

// Moves the tracked target along with the camera so that the two agree. For a kind, every entity
// of it lands on the same point; with no target found only the camera moves.
void ocam_set_position(Game& g, EntityId camera, double x, double y) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    if (target_first(g, c->_view_object)) target_move(g, c->_view_object, x, y);
    c->x = x;
    c->y = y;
}

int ocam_set_tracking_object(Game& g, EntityId camera, OcamTarget target) {
    ocam_camera* c = cam(g, camera);
    if (!c || !target_first(g, target)) return 0;
    c->_view_object = target;
    return 1;
}

// Gives view and port the same rectangle, which is a scale of 1 to 1. _zoom keeps its value, and a
// later ocam_set_zoom_scale sizes the view from this new port.
void ocam_set_region(Game& g, EntityId camera, double x, double y, double width, double height) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    ViewRect* v = view_of(g, c->_view);
    if (!v) return;
    v->x = v->port_x = x;
    v->y = v->port_y = y;
    v->w = v->port_w = width;
    v->h = v->port_h = height;
}

// Clears only the flag, so the offset stays where the scroll had got to.
void ocam_stop_scroll(Game& g, EntityId camera) {
    if (ocam_camera* c = cam(g, camera)) c->scroll.on = 0;
}

void ocam_stop_zoom(Game& g, EntityId camera) {
    if (ocam_camera* c = cam(g, camera)) c->zoom.on = 0;
}

void ocam_stop_tilt(Game& g, EntityId camera) {
    if (ocam_camera* c = cam(g, camera)) c->tilt.on = 0;
}

void ocam_stop_fade(Game& g, EntityId camera) {
    if (ocam_camera* c = cam(g, camera)) c->fade.on = 0;
}

void ocam_stop_flash(Game& g, EntityId camera) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    c->flash.on = 0;
    c->flash.time = 0;
}

void ocam_stop_shake(Game& g, EntityId camera) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    c->shake.on = 0;
    // The angle goes back to the stored tilt, so that no turn from the shake stays in the view.
    if (ViewRect* v = view_of(g, c->_view)) v->angle = c->_tilt;
    c->_shake_effect_x = 0;
    c->_shake_effect_y = 0;
}

// ---- plain accessors ----------------------------------------------------------------------------

#define GX_OCAM_GET(name, expr)                     \
    double name(Game& g, EntityId camera) {         \
        const ocam_camera* c = cam(g, camera);      \
        return c ? static_cast<double>(expr) : 0.0; \
    }

GX_OCAM_GET(ocam_get_fade_alpha, c->_fade_alpha)
GX_OCAM_GET(ocam_get_flash_alpha, c->_flash_alpha)
GX_OCAM_GET(ocam_get_tilt_angle, c->_tilt)
GX_OCAM_GET(ocam_get_x, c->x)
GX_OCAM_GET(ocam_get_y, c->y)
GX_OCAM_GET(ocam_get_x_offset, c->_view_x_offset)
GX_OCAM_GET(ocam_get_y_offset, c->_view_y_offset)
GX_OCAM_GET(ocam_get_zoom_scale, c->_zoom)
GX_OCAM_GET(ocam_get_safe_area, c->_safe_area)
#undef GX_OCAM_GET

#define GX_OCAM_IS(name, effect)               \
    int name(Game& g, EntityId camera) {       \
        const ocam_camera* c = cam(g, camera); \
        return c && c->effect.on ? 1 : 0;      \
    }

GX_OCAM_IS(ocam_is_scrolling, scroll)
GX_OCAM_IS(ocam_is_zooming, zoom)
GX_OCAM_IS(ocam_is_tilting, tilt)
GX_OCAM_IS(ocam_is_fading, fade)
GX_OCAM_IS(ocam_is_flashing, flash)
GX_OCAM_IS(ocam_is_shaking, shake)
#undef GX_OCAM_IS

#define GX_OCAM_SET(name, type, field, expr)                  \
    void name(Game& g, EntityId camera, type value) {         \
        if (ocam_camera* c = cam(g, camera)) c->field = expr; \
    }

GX_OCAM_SET(ocam_set_fade_alpha, double, _fade_alpha, value)
GX_OCAM_SET(ocam_set_fade_blend, Blend, _fade_blend, value == Blend::add ? 1 : 0)
GX_OCAM_SET(ocam_set_fade_color, Rgb, _fade_color, value)
GX_OCAM_SET(ocam_set_fade_draw_target, int, _fade_draw_target, value)
GX_OCAM_SET(ocam_set_flash_blend, Blend, _flash_blend, value == Blend::add ? 1 : 0)
GX_OCAM_SET(ocam_set_flash_color, Rgb, _flash_color, value)
GX_OCAM_SET(ocam_set_flash_draw_target, int, _flash_draw_target, value)
GX_OCAM_SET(ocam_set_safe_area, double, _safe_area, value)
GX_OCAM_SET(ocam_set_scroll_easing, OcamEasing, scroll.easing, value)
GX_OCAM_SET(ocam_set_zoom_easing, OcamEasing, zoom.easing, value)
GX_OCAM_SET(ocam_set_tilt_easing, OcamEasing, tilt.easing, value)
GX_OCAM_SET(ocam_set_fade_easing, OcamEasing, fade.easing, value)
GX_OCAM_SET(ocam_set_flash_easing, OcamEasing, flash.easing, value)
GX_OCAM_SET(ocam_set_shake_easing, OcamEasing, shake.easing, value)
#undef GX_OCAM_SET

OcamTarget ocam_get_tracking_object(Game& g, EntityId camera) {
    const ocam_camera* c = cam(g, camera);
    // A live camera that tracks nothing answers -1, not the 0 of a lost camera.
    return c ? c->_view_object : 0;
}

// Swaps only the function: a running effect keeps its elapsed time and goes on along the new
// curve, so its value can jump mid-run.
void ocam_set_easing(Game& g, EntityId camera, OcamEasing easing) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    for (OcamEffect* e : {&c->scroll, &c->zoom, &c->tilt, &c->fade, &c->flash, &c->shake})
        e->easing = easing;
}

void ocam_reset_easing(Game& g, EntityId camera) {
    ocam_set_easing(g, camera, nullptr);
}

double ocam_get_width(Game& g, EntityId camera) {
    const ocam_camera* c = cam(g, camera);
    const ViewRect* v = c ? view_of(g, c->_view) : nullptr;
    return v ? v->w : 0;
}

double ocam_get_height(Game& g, EntityId camera) {
    const ocam_camera* c = cam(g, camera);
    const ViewRect* v = c ? view_of(g, c->_view) : nullptr;
    return v ? v->h : 0;
}

// Reads the view's flag, not one of the camera entity's own; a camera bound to a view other than 0
// answers 0.
int ocam_is_visible(Game& g, EntityId camera) {
    const ocam_camera* c = cam(g, camera);
    const ViewRect* v = c ? view_of(g, c->_view) : nullptr;
    return v && v->visible ? 1 : 0;
}

void ocam_set_visible(Game& g, EntityId camera, bool visible) {
    ocam_camera* c = cam(g, camera);
    ViewRect* v = c ? view_of(g, c->_view) : nullptr;
    if (v) v->visible = visible;
}

void ocam_set_bounds(Game& g, EntityId camera, double x, double y, double width, double height) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    c->_bound_x = x;
    c->_bound_y = y;
    c->_bound_width = width;
    c->_bound_height = height;
}

// -1 is the value the fields have before any bounds are set.
void ocam_reset_bounds(Game& g, EntityId camera) {
    ocam_set_bounds(g, camera, -1, -1, -1, -1);
}

}  // namespace gx

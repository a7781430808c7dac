#include "scenery/camera.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace gx {

namespace {

struct OcamHooks {
    std::function<void(Game&, ocam_camera&)> after_update;
};

ocam_camera* cam(Game& g, EntityId id) {
    return g.get<ocam_camera>(id);
}

// The runtime has one view, view 0; a camera bound to any other drives nothing.
ViewRect* view_of(Game& g, double view) {
    return view == 0 ? &g.view() : nullptr;
}

// The entity a target reads its position from: the entity itself, or the first of the kind.
Entity* target_first(Game& g, OcamTarget t) {
    if (t < 0) return nullptr;
    if (Entity* e = g.find(static_cast<EntityId>(t))) return e;
    if (t <= INT_MAX) return g.first_of(static_cast<int>(t));
    return nullptr;
}

// Moving a kind moves every entity of it.
void target_move(Game& g, OcamTarget t, double x, double y) {
    if (t < 0) return;
    if (Entity* e = g.find(static_cast<EntityId>(t))) {
        e->x = x;
        e->y = y;
        return;
    }
    if (t > INT_MAX) return;
    g.each_of(static_cast<int>(t), [&](Entity& e) {
        e.x = x;
        e.y = y;
    });
}

// Share of the way from start to end after the effect's elapsed frames.
double progress(const OcamEffect& e) {
    if (!e.easing) return ocam_smoothstep(0, 1, e.time / e.duration);
    double c = std::clamp(e.time * e.duration, 0.0, 1.0);
    return e.easing(e.time, 0, c, e.duration);
}

double along(const OcamEffect& e, double start, double end) {
    return start + (end - start) * progress(e);
}

// A fresh run of an effect. A duration below one frame, even a negative one, counts as one:
// the effect then reaches its end in the next update instead of stopping at its start.
void begin(OcamEffect& e, double duration) {
    e.on = 1;
    e.time = 0;
    e.duration = duration <= 0 ? 1 : duration;
}

// One update's step of a running effect; true when it has just reached its end.
bool advance(OcamEffect& e) {
    e.time += 1;
    return e.time >= e.duration;
}

double signed_random(Game& g, double amplitude) {
    return g.rng().real(2 * amplitude) - amplitude;
}

Blend blend_of(double mode) {
    return mode == 1 ? Blend::add : Blend::normal;
}

void overlay(Game& g, double x1, double y1, double x2, double y2, double alpha, Rgb colour,
             double blend) {
    if (alpha > 0) g.draw_rect(x1, y1, x2, y2, colour, alpha, blend_of(blend));
}

std::string colour_text(Rgb c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

void trace_effect(FieldSink& out, const char* on, const char* time, const char* duration,
                  const char* easing, const OcamEffect& e) {
    out.field(on, e.on);
    out.field(time, e.time);
    out.field(duration, e.duration);
    out.field(easing, e.easing ? 1.0 : -1.0);
}

}  // namespace

// ---- the entity ---------------------------------------------------------------------------------

void ocam_camera::on_create(Game&) {
    depth = kCameraDepth;
}

void ocam_camera::on_step(Game& g) {
    ViewRect* v = view_of(g, _view);

    // 1. Tracking: the target two thirds down the view, or the camera's position as its centre.
    double anchor_x = x, anchor_y = y, down = 2;
    if (Entity* t = target_first(g, _view_object)) {
        x = anchor_x = t->x;
        y = anchor_y = t->y;
        down = 1.5;
    }
    double shift_x = _view_x_offset + _shake_effect_x, shift_y = _view_y_offset + _shake_effect_y;
    if (v) {
        v->x = anchor_x - v->w / 2 + shift_x;
        v->y = anchor_y - v->h / down + shift_y;
    }

    // 2. Scroll.
    if (scroll.on) {
        bool done = advance(scroll);
        _view_x_offset = along(scroll, _scroll_start_x, _scroll_end_x);
        _view_y_offset = along(scroll, _scroll_start_y, _scroll_end_y);
        if (done) scroll.on = 0;
    }

    // 3. Zoom.
    if (zoom.on) {
        bool done = advance(zoom);
        _zoom = along(zoom, _zoom_start, _zoom_end);
        if (v) {
            // About the tracked point, which stays where tracking put it in the view: placed
            // with the size of the frame before, a zoom would frame the view off the target
            // for a frame, and a sudden one far off it.
            v->w = v->port_w * _zoom / 100;
            v->h = v->port_h * _zoom / 100;
            v->x = anchor_x - v->w / 2 + shift_x;
            v->y = anchor_y - v->h / down + shift_y;
        }
        if (done) zoom.on = 0;
    }

    // 4. Tilt.
    if (tilt.on) {
        bool done = advance(tilt);
        _tilt = along(tilt, _tilt_start, _tilt_end);
        if (v) v->angle = _tilt;
        if (done) tilt.on = 0;
    }

    // 5. Fade, and the scene change that may follow it once the delay has passed.
    if (fade.on) {
        bool done = advance(fade);
        _fade_alpha = along(fade, _fade_start, _fade_end);
        if (done) {
            if (_fade_ext) {
                _fade_ext_time += 1;
                if (_fade_ext_time >= _fade_delay) {
                    fade.on = 0;
                    g.goto_scene(static_cast<int>(_fade_room));
                }
            } else {
                fade.on = 0;
            }
        }
    }

    // 6. Flash.
    if (flash.on) {
        bool done = advance(flash);
        _flash_alpha = along(flash, _flash_start, _flash_end);
        if (done) flash.on = 0;
    }

    // 7. Shake: the offsets move the view in the next frame's tracking. Without an easing
    // function x and y keep their full amplitude; the angle always dies down.
    if (shake.on) {
        bool done = advance(shake);
        double f = progress(shake);
        if (_shake_power_x > 0) {
            _shake_temp_x = shake.easing ? _shake_power_x * (1 - f) : _shake_power_x;
            _shake_effect_x = signed_random(g, _shake_temp_x);
        }
        if (_shake_power_y > 0) {
            _shake_temp_y = shake.easing ? _shake_power_y * (1 - f) : _shake_power_y;
            _shake_effect_y = signed_random(g, _shake_temp_y);
        }
        if (_shake_power_angle > 0) {
            _shake_temp_angle = _shake_power_angle * (1 - f);
            double turn = signed_random(g, _shake_temp_angle);
            if (v) v->angle = _tilt + turn;
        }
        if (done) {
            if (v) v->angle = _tilt;
            _shake_effect_x = 0;
            _shake_effect_y = 0;
            shake.on = 0;
        }
    }

    // 8. The game's own part.
    if (auto& hook = g.state<OcamHooks>().after_update) hook(g, *this);
}

// Each draw call carries its own colour, alpha and blending, so nothing of the overlays' drawing
// state is left behind for the handlers that draw after these two.
void ocam_camera::on_draw(Game& g) {
    // Only over the camera's own view, and only while that view is the one being drawn.
    ViewRect* v = view_of(g, _view);
    if (!v || !g.views_enabled() || !v->visible) return;
    double x1 = v->x - _safe_area, y1 = v->y - _safe_area;
    double x2 = v->x + v->w + _safe_area, y2 = v->y + v->h + _safe_area;
    if (_fade_draw_target == 0) overlay(g, x1, y1, x2, y2, _fade_alpha, _fade_color, _fade_blend);
    if (_flash_draw_target == 0)
        overlay(g, x1, y1, x2, y2, _flash_alpha, _flash_color, _flash_blend);
}

void ocam_camera::on_draw_gui(Game& g) {
    const ViewRect& v = g.view();
    double x1 = -_safe_area, y1 = -_safe_area;
    double x2 = v.port_w + _safe_area, y2 = v.port_h + _safe_area;
    if (_fade_draw_target == 1) overlay(g, x1, y1, x2, y2, _fade_alpha, _fade_color, _fade_blend);
    if (_flash_draw_target == 1)
        overlay(g, x1, y1, x2, y2, _flash_alpha, _flash_color, _flash_blend);
}

void ocam_camera::trace_fields(FieldSink& out) const {
    out.field("_view", _view);
    out.field("_view_object", static_cast<double>(_view_object));
    out.field("_view_x_offset", _view_x_offset);
    out.field("_view_y_offset", _view_y_offset);
    out.field("_safe_area", _safe_area);
    trace_effect(out, "_fx_scroll", "_scroll_time", "_scroll_duration", "_scroll_easing", scroll);
    out.field("_scroll_start_x", _scroll_start_x);
    out.field("_scroll_start_y", _scroll_start_y);
    out.field("_scroll_end_x", _scroll_end_x);
    out.field("_scroll_end_y", _scroll_end_y);
    trace_effect(out, "_fx_zoom", "_zoom_time", "_zoom_duration", "_zoom_easing", zoom);
    out.field("_zoom", _zoom);
    out.field("_zoom_start", _zoom_start);
    out.field("_zoom_end", _zoom_end);
    trace_effect(out, "_fx_tilt", "_tilt_time", "_tilt_duration", "_tilt_easing", tilt);
    out.field("_tilt", _tilt);
    out.field("_tilt_start", _tilt_start);
    out.field("_tilt_end", _tilt_end);
    trace_effect(out, "_fx_fade", "_fade_time", "_fade_duration", "_fade_easing", fade);
    out.field("_fade_alpha", _fade_alpha);
    out.field("_fade_start", _fade_start);
    out.field("_fade_end", _fade_end);
    out.field("_fade_color", colour_text(_fade_color));
    out.field("_fade_blend", _fade_blend);
    out.field("_fade_draw_target", _fade_draw_target);
    out.field("_fade_ext", _fade_ext);
    out.field("_fade_room", _fade_room);
    out.field("_fade_delay", _fade_delay);
    out.field("_fade_ext_time", _fade_ext_time);
    trace_effect(out, "_fx_flash", "_flash_time", "_flash_duration", "_flash_easing", flash);
    out.field("_flash_alpha", _flash_alpha);
    out.field("_flash_start", _flash_start);
    out.field("_flash_end", _flash_end);
    out.field("_flash_color", colour_text(_flash_color));
    out.field("_flash_blend", _flash_blend);
    out.field("_flash_draw_target", _flash_draw_target);
    trace_effect(out, "_fx_shake", "_shake_time", "_shake_duration", "_shake_easing", shake);
    out.field("_shake_power_x", _shake_power_x);
    out.field("_shake_power_y", _shake_power_y);
    out.field("_shake_power_angle", _shake_power_angle);
    out.field("_shake_effect_x", _shake_effect_x);
    out.field("_shake_effect_y", _shake_effect_y);
    out.field("_shake_temp_x", _shake_temp_x);
    out.field("_shake_temp_y", _shake_temp_y);
    out.field("_shake_temp_angle", _shake_temp_angle);
    out.field("_bound_x", _bound_x);
    out.field("_bound_y", _bound_y);
    out.field("_bound_width", _bound_width);
    out.field("_bound_height", _bound_height);
}

// ---- effect operations ------------------------------------------------------------------------

EntityId ocam_create(Game& g, int view, OcamTarget target) {
    ocam_camera& c = *g.create<ocam_camera>(0, 0);
    c._view = view;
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
        c._tilt = c._tilt_start = c._tilt_end = v->angle;
    }
    return c.id;
}

int ocam_destroy(Game& g, EntityId camera) {
    ocam_camera* c = cam(g, camera);
    if (!c) return 0;
    if (ViewRect* v = view_of(g, c->_view)) v->visible = false;
    g.destroy(*c);
    return 1;
}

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

void ocam_scroll_to(Game& g, EntityId camera, double x, double y, double duration) {
    ocam_camera* c = cam(g, camera);
    if (!c) return;
    begin(c->scroll, std::fabs(duration));
    c->_scroll_start_x = c->_view_x_offset;
    c->_scroll_start_y = c->_view_y_offset;
    c->_scroll_end_x = x;
    c->_scroll_end_y = y;
}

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
    if (ViewRect* v = view_of(g, c->_view)) v->angle = c->_tilt;
    c->_shake_effect_x = 0;
    c->_shake_effect_y = 0;
}

double ocam_smoothstep(double a, double b, double t) {
    if (t < a) return 0;
    if (t >= b) return 1;
    double p = (t - a) / (b - a);
    return p * p * (3 - 2 * p);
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
    return c ? c->_view_object : 0;
}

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

void ocam_reset_bounds(Game& g, EntityId camera) {
    ocam_set_bounds(g, camera, -1, -1, -1, -1);
}

void ocam_set_game_hook(Game& g, std::function<void(Game&, ocam_camera&)> hook) {
    g.state<OcamHooks>().after_update = std::move(hook);
}

}  // namespace gx

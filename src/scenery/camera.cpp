#include "scenery/camera.h"

#include <algorithm>
#include <cstdio>

#include "scenery/camera_detail.h"

namespace gx {

using namespace ocam_detail;

namespace {

struct OcamHooks {
    std::function<void(Game&, ocam_camera&)> after_update;
};

// Share of the way from start to end after the effect's elapsed frames.
double progress(const OcamEffect& e) {
    if (!e.easing) return ocam_smoothstep(0, 1, e.time / e.duration);
    double c = std::clamp(e.time * e.duration, 0.0, 1.0);
    return e.easing(e.time, 0, c, e.duration);
}

double along(const OcamEffect& e, double start, double end) {
    return start + (end - start) * progress(e);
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
    Anchor a = track(g, v);
    step_scroll();
    step_zoom(v, a);
    step_tilt(v);
    step_fade(g);
    step_flash();
    step_shake(g, v);
    // The game's own part.
    if (auto& hook = g.state<OcamHooks>().after_update) hook(g, *this);
}

// The target two thirds down the view, or the camera's position as its centre.
ocam_camera::Anchor ocam_camera::track(Game& g, ViewRect* v) {
    Anchor a{x, y, 2, _view_x_offset + _shake_effect_x, _view_y_offset + _shake_effect_y};
    if (Entity* t = target_first(g, _view_object)) {
        x = a.x = t->x;
        y = a.y = t->y;
        a.down = 1.5;
    }
    if (v) place(*v, a);
    return a;
}

void ocam_camera::place(ViewRect& v, const Anchor& a) {
    v.x = a.x - v.w / 2 + a.shift_x;
    v.y = a.y - v.h / a.down + a.shift_y;
}

void ocam_camera::step_scroll() {
    if (!scroll.on) return;
    bool done = advance(scroll);
    _view_x_offset = along(scroll, _scroll_start_x, _scroll_end_x);
    _view_y_offset = along(scroll, _scroll_start_y, _scroll_end_y);
    if (done) scroll.on = 0;
}

void ocam_camera::step_zoom(ViewRect* v, const Anchor& a) {
    if (!zoom.on) return;
    bool done = advance(zoom);
    _zoom = along(zoom, _zoom_start, _zoom_end);
    if (v) {
        // About the tracked point, which stays where tracking put it in the view: placed with
        // the size of the frame before, a zoom would frame the view off the target for a
        // frame, and a sudden one far off it.
        v->w = v->port_w * _zoom / 100;
        v->h = v->port_h * _zoom / 100;
        place(*v, a);
    }
    if (done) zoom.on = 0;
}

void ocam_camera::step_tilt(ViewRect* v) {
    if (!tilt.on) return;
    bool done = advance(tilt);
    _tilt = along(tilt, _tilt_start, _tilt_end);
    if (v) v->angle = _tilt;
    if (done) tilt.on = 0;
}

// The fade, and the scene change that may follow it once the delay has passed.
void ocam_camera::step_fade(Game& g) {
    if (!fade.on) return;
    bool done = advance(fade);
    _fade_alpha = along(fade, _fade_start, _fade_end);
    if (!done) return;
    if (!_fade_ext) {
        fade.on = 0;
        return;
    }
    _fade_ext_time += 1;
    if (_fade_ext_time >= _fade_delay) {
        fade.on = 0;
        g.goto_scene(static_cast<int>(_fade_room));
    }
}

void ocam_camera::step_flash() {
    if (!flash.on) return;
    bool done = advance(flash);
    _flash_alpha = along(flash, _flash_start, _flash_end);
    if (done) flash.on = 0;
}

// The offsets move the view in the next frame's tracking. Without an easing function x and y
// keep their full amplitude; the angle always dies down.
void ocam_camera::step_shake(Game& g, ViewRect* v) {
    if (!shake.on) return;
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

double ocam_smoothstep(double a, double b, double t) {
    if (t < a) return 0;
    if (t >= b) return 1;
    double p = (t - a) / (b - a);
    return p * p * (3 - 2 * p);
}

void ocam_set_game_hook(Game& g, std::function<void(Game&, ocam_camera&)> hook) {
    g.state<OcamHooks>().after_update = std::move(hook);
}

}  // namespace gx

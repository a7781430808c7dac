// The camera rig on a bare game: tracking, the timed effects, the overlays, targets that are an
// entity or a kind, and handles of cameras that are gone.
#include "scenery/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace gx {
namespace {

// Exercises the ocam_ functions on a game that holds only small test entities and three plain
// scenes. A test creates a camera, starts or sets an effect, steps frames and then reads the view,
// the rig's fields or the draw list. Timed effects advance once per frame and follow smoothstep
// unless an easing is set, so half the duration gives exactly half the change. The view is placed
// with the offsets left by the frame before, so tests of scrolling and shaking look one frame
// later for the movement. Loops that create several cameras destroy each one or change the scene
// before the next pass.
class T_Mark : public Entity {
public:
    // Also serves as a camera target: a target may be a kind number like this one or the handle of
    // a single entity.
    static constexpr int kind_number = 90;
    static constexpr const char* kind_name = "T_Mark";
};

// A second kind to aim at. Until a test creates one, its number is a valid kind that has no
// entity.
class T_Other : public Entity {
public:
    static constexpr int kind_number = 91;
    static constexpr const char* kind_name = "T_Other";
};

// Draws a plain rectangle after the camera, to see what drawing state the overlays leave.
class T_After : public Entity {
public:
    static constexpr int kind_number = 92;
    static constexpr const char* kind_name = "T_After";
    // One less than the camera's depth makes it draw straight after the camera, on top of it.
    void on_create(Game&) override { depth = kCameraDepth - 1; }
    void on_draw(Game& g) override { g.draw_rect(0, 0, 1, 1, kWhite); }
};

// A target is placed two thirds down, at 300 / 1.5 = 200, and a camera without one uses the
// middle, at 150. The gap of 50 is kPortH / 6.
constexpr double kPortW = 600, kPortH = 300;

// Has the argument order of an easing: time, start value, change, duration. It does not clamp, so
// a time beyond the duration overshoots.
double linear(double t, double b, double c, double d) {
    return b + c * t / d;
}

class Camera : public ::testing::Test {
protected:
    // Kinds and scenes are registered before start(), which needs a first scene to enter. There
    // are three scenes so that fades can lead to index 1 or 2 and be told apart from staying at 0.
    Camera() : g(Services{}, nullptr) {
        g.kinds().add<ocam_camera>();
        g.kinds().add<T_Mark>();
        g.kinds().add<T_Other>();
        g.kinds().add<T_After>();
        for (const char* name : {"R_A", "R_B", "R_C"}) {
            SceneDef s;
            s.name = name;
            s.width = 2000;
            s.height = 2000;
            s.views_enabled = true;
            s.view0 = ViewRect{0, 0, kPortW, kPortH, 0, kPortW, kPortH};
            g.add_scene(s);
        }
        g.start();
    }

    // A reference to the live view, so tests can also write to it and disturb what the camera set.
    ViewRect& view() { return g.view(); }
    // Dereferences the lookup directly, so it may only be used while the camera exists.
    ocam_camera& rig(EntityId id) { return *g.get<ocam_camera>(id); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) g.frame();
    }
    // Filters the last frame's draw list by layer and keeps the drawing order, so a later index
    // lies on top.
    std::vector<RectCmd> rects(Layer layer) {
        std::vector<RectCmd> out;
        for (const DrawCmd& c : g.draw_list().cmds)
            if (auto* r = std::get_if<RectCmd>(&c); r && r->layer == layer) out.push_back(*r);
        return out;
    }
    // A camera on view 0 tracking a mark at (x, y), after its first update.
    EntityId tracking(double x, double y) {
        mark = g.create<T_Mark>(x, y);
        EntityId c = ocam_create(g, 0, ocam_target(*mark));
        // The rig places the view in its update, not at creation, so the view is on the target
        // only after this frame.
        g.frame();
        return c;
    }

    Game g;
    // The mark made by the latest tracking() call. Tests move it to steer the camera or destroy it
    // to lose the target.
    T_Mark* mark = nullptr;
};

TEST_F(Camera, SmoothstepMeetsItsEnds) {
    struct Case {
        double a, b, t, expected;
    };
    // Time is scaled to the range and clamped: between 2 and 4, the time 2.5 gives f = 0.25 and 3
    // × 0.0625 - 2 × 0.015625 = 0.15625. Times outside the range give 0 or 1.
    for (Case c :
         {Case{0, 1, 0.5, 0.5}, Case{0, 1, 0.25, 0.15625}, Case{0, 1, -0.1, 0}, Case{0, 1, 0, 0},
          Case{0, 1, 1, 1}, Case{0, 1, 7, 1}, Case{2, 4, 3, 0.5}, Case{2, 4, 2.5, 0.15625}}) {
        EXPECT_DOUBLE_EQ(ocam_smoothstep(c.a, c.b, c.t), c.expected)
            << c.a << " " << c.b << " " << c.t;
    }
}

TEST_F(Camera, CreationBindsTheViewAndMovesToTheTarget) {
    // Everything creation should change starts out wrong: views off, the view hidden, moved and
    // turned.
    g.set_views_enabled(false);
    view().x = 50;
    view().y = 60;
    view().angle = 12;
    view().visible = false;
    T_Mark* m = g.create<T_Mark>(300, 400);
    ocam_camera& c = rig(ocam_create(g, 0, ocam_target(*m)));
    EXPECT_EQ(c.x, 300);
    EXPECT_EQ(c.y, 400);
    EXPECT_EQ(c._view, 0);
    EXPECT_EQ(c._view_object, ocam_target(*m));
    EXPECT_EQ(c._view_x_offset, 0);
    EXPECT_EQ(c._safe_area, 128);
    // The angle is the one thing taken over from the view instead of reset, so a new camera does
    // not jerk a turned view straight.
    EXPECT_EQ(c._tilt, 12);
    EXPECT_EQ(c._tilt_start, 12);
    EXPECT_EQ(c._tilt_end, 12);
    // A zoom is already running at creation although the scale is 100. It is what gives the view
    // the port's size in the first update.
    EXPECT_EQ(c.zoom.on, 1);
    EXPECT_EQ(c.zoom.duration, 30);
    EXPECT_EQ(c._zoom, 100);
    EXPECT_EQ(c.flash.duration, 12);
    EXPECT_EQ(c._flash_blend, 1);
    EXPECT_EQ(c._flash_color, kWhite);
    EXPECT_EQ(c._fade_color, kBlack);
    // -1 means that no scene change is waiting, since 0 is a real scene index.
    EXPECT_EQ(c._fade_room, -1);
    EXPECT_EQ(c._shake_power_x, 5);
    EXPECT_EQ(c._shake_power_angle, 1);
    EXPECT_TRUE(g.views_enabled());
    EXPECT_TRUE(view().visible);
    // Creation only clears the view's position. The rig itself is already at the target, and the
    // view follows in the first update.
    EXPECT_EQ(view().x, 0);
    EXPECT_EQ(view().y, 0);
}

TEST_F(Camera, TheFirstUpdateSizesTheViewToThePortAndPutsTheTargetTwoThirdsDown) {
    // A size that does not match the port shows that the update sets it instead of keeping what
    // was there.
    view().w = 100;
    view().h = 50;
    EntityId c = tracking(1000, 900);
    // The zoom running since creation sets the port size, about the tracked point.
    EXPECT_EQ(view().w, kPortW);
    EXPECT_EQ(view().h, kPortH);
    // Checked on the first update and again a frame later, so the placement is right at once and
    // does not drift. Here x is 1000 - 300 = 700 and y is 900 - 200 = 700.
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(view().x, 1000 - kPortW / 2);
        EXPECT_DOUBLE_EQ(view().y, 900 - kPortH / 1.5);
        g.frame();
    }
    // The getters return the tracked point, not the corner of the view.
    EXPECT_EQ(ocam_get_x(g, c), 1000);
    EXPECT_EQ(ocam_get_y(g, c), 900);
}

// Placed with the size of the frame before, a sudden zoom would show the view far off its
// target for a frame; the zoom keeps the tracked point where it is in the view instead.
TEST_F(Camera, AZoomKeepsTheTrackedPointInPlace) {
    // down divides the view's height to give the line the tracked point stands on: 1.5 with a
    // target, 2 without one.
    struct Case {
        bool target;
        double zoom, duration, down;
    };
    for (Case k : {Case{true, 50, 1, 1.5}, Case{true, 140, 7, 1.5}, Case{false, 50, 1, 2},
                   Case{false, 30, 5, 2}}) {
        EntityId c = k.target ? tracking(1000, 900) : ocam_create(g, 0, kOcamNoTarget);
        if (!k.target) {
            ocam_set_position(g, c, 1000, 900);
            g.frame();
        }
        // The offset shifts the point held in place to (1007, 897). At 50 % the view is 300 by
        // 150, so with a target its corner lands on (857, 797).
        ocam_set_scroll_offset(g, c, 7, -3);
        ocam_zoom(g, c, k.zoom, k.duration);
        // Covers every frame of the zoom and one settled frame after it.
        for (int i = 0; i < k.duration + 1; ++i) {
            g.frame();
            EXPECT_DOUBLE_EQ(view().x + view().w / 2, 1000 + 7) << k.zoom << " " << i;
            EXPECT_DOUBLE_EQ(view().y + view().h / k.down, 900 - 3) << k.zoom << " " << i;
        }
        EXPECT_DOUBLE_EQ(view().w, kPortW * k.zoom / 100);
        ocam_destroy(g, c);
        if (mark) g.destroy(*mark);
        // Cleared so that the passes without a target do not destroy the mark a second time.
        mark = nullptr;
    }
}

TEST_F(Camera, AVanishedTargetLeavesTheViewCentredOnItsLastPosition) {
    EntityId c = tracking(1000, 900);
    // Moves the target after creation, so that the last position differs from the one the camera
    // started with.
    mark->x = 1100;
    g.frame();
    EXPECT_DOUBLE_EQ(view().x, 1100 - kPortW / 2);
    double tracked_y = view().y;
    g.destroy(*mark);
    g.frame();
    EXPECT_EQ(ocam_get_x(g, c), 1100);
    EXPECT_EQ(ocam_get_y(g, c), 900);
    EXPECT_DOUBLE_EQ(view().x, 1100 - kPortW / 2);
    // Without a target the point goes from two thirds down to the middle, so y goes from 900 - 200
    // = 700 to 900 - 150 = 750.
    EXPECT_DOUBLE_EQ(view().y - tracked_y, kPortH / 6);
    EXPECT_DOUBLE_EQ(view().y, 900 - kPortH / 2);
}

TEST_F(Camera, ATargetThatNeverExistedCentresTheViewOnTheOrigin) {
    // Three ways to have no target: none given, a kind without any entity, and a handle that
    // belongs to nothing.
    for (OcamTarget target :
         {kOcamNoTarget, OcamTarget{T_Other::kind_number}, OcamTarget{987654321}}) {
        EntityId c = ocam_create(g, 0, target);
        frames(2);
        EXPECT_EQ(ocam_get_x(g, c), 0);
        EXPECT_EQ(ocam_get_y(g, c), 0);
        EXPECT_DOUBLE_EQ(view().x, -kPortW / 2);
        EXPECT_DOUBLE_EQ(view().y, -kPortH / 2);
        ocam_destroy(g, c);
    }
}

TEST_F(Camera, AKindTargetReadsTheFirstAndMovesThemAll) {
    T_Mark* first = g.create<T_Mark>(200, 300);
    T_Mark* second = g.create<T_Mark>(700, 800);
    // Given the kind's number, not a handle, so the camera reads whichever mark comes first.
    EntityId c = ocam_create(g, 0, T_Mark::kind_number);
    EXPECT_EQ(ocam_get_x(g, c), 200);
    frames(2);
    EXPECT_DOUBLE_EQ(view().x, 200 - kPortW / 2);
    // Setting the position moves the target too. Otherwise the next update would take the camera
    // straight back to it.
    ocam_set_position(g, c, 50, 60);
    for (T_Mark* m : {first, second}) {
        EXPECT_EQ(m->x, 50);
        EXPECT_EQ(m->y, 60);
    }
    // Read without a frame in between: the new position counts at once.
    EXPECT_EQ(ocam_get_x(g, c), 50);
    // The first goes; the kind still exists through the second.
    g.destroy(*first);
    second->x = 900;
    g.frame();
    EXPECT_EQ(ocam_get_x(g, c), 900);
    EXPECT_DOUBLE_EQ(view().x, 900 - kPortW / 2);
}

TEST_F(Camera, SetPositionWithoutATargetMovesTheCameraAlone) {
    T_Mark* bystander = g.create<T_Mark>(5, 6);
    EntityId c = ocam_create(g, 0, T_Other::kind_number);
    // The camera's kind has no entity, so there is nothing to move but the camera itself, and the
    // mark of another kind must stay where it is.
    ocam_set_position(g, c, 400, 500);
    g.frame();
    EXPECT_EQ(bystander->x, 5);
    EXPECT_DOUBLE_EQ(view().x, 400 - kPortW / 2);
    EXPECT_DOUBLE_EQ(view().y, 500 - kPortH / 2);
}

TEST_F(Camera, SettingAMissingTargetKeepsTheOldOne) {
    EntityId c = tracking(100, 100);
    T_Other* other = g.create<T_Other>(0, 0);
    struct Case {
        OcamTarget target;
        int result;
        OcamTarget kept;
    };
    OcamTarget old = ocam_target(*mark);
    // The first three targets do not exist, so the call returns 0 and keeps the old one. T_Other
    // works both as a kind and as a handle, because one was created above.
    for (Case k : {Case{T_Other::kind_number + 50, 0, old}, Case{987654321, 0, old},
                   Case{kOcamNoTarget, 0, old}, Case{T_Other::kind_number, 1, T_Other::kind_number},
                   Case{ocam_target(*other), 1, ocam_target(*other)}}) {
        EXPECT_EQ(ocam_set_tracking_object(g, c, k.target), k.result) << k.target;
        EXPECT_EQ(ocam_get_tracking_object(g, c), k.kept) << k.target;
        // Puts the mark back so that every case starts from the same target.
        ocam_set_tracking_object(g, c, old);
    }
}

TEST_F(Camera, ScrollByTakesNegativeAmountsAndTheAbsoluteDuration) {
    EntityId c = tracking(1000, 1000);
    double base_x = view().x, base_y = view().y;
    ocam_set_scroll_offset(g, c, 10, 20);
    // The amounts are relative and keep their sign, while the duration of -10 counts as 10 frames.
    // The offset therefore runs from (10, 20) to (-20, -40).
    ocam_scroll_by(g, c, -30, -60, -10);
    EXPECT_EQ(ocam_is_scrolling(g, c), 1);
    // Half of the ten frames is half of the way: 10 - 15 = -5 across and 20 - 30 = -10 down.
    frames(5);
    EXPECT_DOUBLE_EQ(ocam_get_x_offset(g, c), 10 - 15);
    EXPECT_DOUBLE_EQ(ocam_get_y_offset(g, c), 20 - 30);
    // After nine frames the scroll is still on; the tenth both reaches the end and switches it
    // off.
    frames(4);
    EXPECT_EQ(ocam_is_scrolling(g, c), 1);
    g.frame();
    EXPECT_EQ(ocam_is_scrolling(g, c), 0);
    EXPECT_DOUBLE_EQ(ocam_get_x_offset(g, c), -20);
    EXPECT_DOUBLE_EQ(ocam_get_y_offset(g, c), -40);
    // The view uses the offset from the frame before, so it needs one more frame to show the final
    // one.
    g.frame();
    EXPECT_DOUBLE_EQ(view().x, base_x - 20);
    EXPECT_DOUBLE_EQ(view().y, base_y - 40);

    // A duration of 0 still takes one frame to arrive.
    ocam_scroll_to(g, c, 7, 8, 0);
    g.frame();
    EXPECT_EQ(ocam_get_x_offset(g, c), 7);
    EXPECT_EQ(ocam_get_y_offset(g, c), 8);
    EXPECT_EQ(ocam_is_scrolling(g, c), 0);
}

TEST_F(Camera, TheWideningFollowsSmoothstep) {
    EntityId c = tracking(1000, 1000);
    // Applied to the view at once, as the next check shows without running a frame.
    ocam_set_zoom_scale(g, c, 70);
    EXPECT_DOUBLE_EQ(view().w, kPortW * 0.7);
    ocam_zoom(g, c, 100, 40);
    struct Case {
        int frame;
        double zoom;
    };
    int at = 0;
    // At frame 10 the curve gives 0.15625, so the zoom is 70 + 30 × 0.15625 = 74.6875. The last
    // frame already reports that no zoom is running.
    for (Case k : {Case{1, 70.06}, Case{10, 74.69}, Case{20, 85}, Case{30, 95.31}, Case{40, 100}}) {
        frames(k.frame - at);
        at = k.frame;
        double z = ocam_get_zoom_scale(g, c);
        EXPECT_NEAR(z, k.zoom, 0.005) << "frame " << k.frame;
        EXPECT_DOUBLE_EQ(z, 70 + 30 * ocam_smoothstep(0, 1, k.frame / 40.0));
        EXPECT_DOUBLE_EQ(view().w, kPortW * z / 100);
        EXPECT_DOUBLE_EQ(view().h, kPortH * z / 100);
        EXPECT_EQ(ocam_is_zooming(g, c), k.frame < 40 ? 1 : 0);
    }
    EXPECT_EQ(ocam_get_width(g, c), kPortW);
    EXPECT_EQ(ocam_get_height(g, c), kPortH);
}

TEST_F(Camera, StopsLeaveTheValuesWhereTheyAre) {
    EntityId c = tracking(1000, 1000);
    ocam_zoom(g, c, 50, 10);
    ocam_tilt(g, c, 40, 10);
    ocam_scroll_to(g, c, 100, 0, 10);
    // Halfway through, the zoom from 100 to 50 is at 75, the tilt from 0 to 40 at 20 and the
    // scroll from 0 to 100 at 50. After the stops, more frames must not move them.
    frames(5);
    ocam_stop_zoom(g, c);
    ocam_stop_tilt(g, c);
    ocam_stop_scroll(g, c);
    frames(3);
    EXPECT_DOUBLE_EQ(ocam_get_zoom_scale(g, c), 75);
    EXPECT_DOUBLE_EQ(ocam_get_tilt_angle(g, c), 20);
    EXPECT_DOUBLE_EQ(view().angle, 20);
    EXPECT_DOUBLE_EQ(ocam_get_x_offset(g, c), 50);
    for (auto is : {ocam_is_zooming, ocam_is_tilting, ocam_is_scrolling}) EXPECT_EQ(is(g, c), 0);
}

TEST_F(Camera, TiltStartsFromTheViewsAngle) {
    EntityId c = tracking(1000, 1000);
    view().angle = 10;  // someone else turned the view
    ocam_tilt(g, c, 30, 2);
    // Starting a tilt takes the view's present angle as its start, so the turn runs from 10 to 30
    // and passes 20 at the first of two frames.
    EXPECT_EQ(ocam_get_tilt_angle(g, c), 10);
    g.frame();
    EXPECT_DOUBLE_EQ(view().angle, 20);
    g.frame();
    EXPECT_DOUBLE_EQ(view().angle, 30);
    EXPECT_EQ(ocam_is_tilting(g, c), 0);
    ocam_set_tilt_angle(g, c, -5);
    EXPECT_EQ(view().angle, -5);
    EXPECT_EQ(ocam_get_tilt_angle(g, c), -5);
}

TEST_F(Camera, AShakeWithoutEasingKeepsItsAmplitudeAndEndsOnTheTilt) {
    EntityId c = tracking(1000, 1000);
    ocam_set_tilt_angle(g, c, 8);
    ocam_shake(g, c, 6, 3, 2, 20);
    ocam_camera& r = rig(c);
    // No shake ran before, so the first frame is placed without an offset.
    double prev_x = 0, prev_y = 0;
    bool moved = false;
    for (int i = 1; i <= 20; ++i) {
        g.frame();
        // Tracking used the offsets of the frame before.
        EXPECT_DOUBLE_EQ(view().x, 1000 - kPortW / 2 + prev_x) << i;
        EXPECT_DOUBLE_EQ(view().y, 1000 - kPortH / 1.5 + prev_y) << i;
        double f = ocam_smoothstep(0, 1, i / 20.0);
        // With no easing set, the horizontal and vertical strength stays at full until the end;
        // only the angle's strength shrinks along smoothstep, from 2 to 1 halfway and 0 at the
        // end.
        EXPECT_EQ(r._shake_temp_x, 6) << i;
        EXPECT_EQ(r._shake_temp_y, 3) << i;
        EXPECT_DOUBLE_EQ(r._shake_temp_angle, 2 * (1 - f)) << i;
        // The last frame is left out because it ends the shake and clears the offsets, as checked
        // after the loop.
        if (i < 20) {
            // The offset is random within the strength, with the lower end included and the upper
            // one not.
            EXPECT_GE(r._shake_effect_x, -6);
            EXPECT_LT(r._shake_effect_x, 6);
            EXPECT_GE(r._shake_effect_y, -3);
            EXPECT_LT(r._shake_effect_y, 3);
            EXPECT_LE(std::fabs(view().angle - 8), r._shake_temp_angle);
            // Without this, a shake whose offsets were zero throughout would pass all the range
            // checks.
            moved = moved || r._shake_effect_x != 0;
        }
        prev_x = r._shake_effect_x;
        prev_y = r._shake_effect_y;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(ocam_is_shaking(g, c), 0);
    EXPECT_EQ(view().angle, 8);
    EXPECT_EQ(r._shake_effect_x, 0);
    EXPECT_EQ(r._shake_effect_y, 0);
}

TEST_F(Camera, AShakeWithEasingDiesDown) {
    EntityId c = tracking(1000, 1000);
    // Setting an easing makes the horizontal and vertical strength fade as well: 10 falls to 7.5,
    // 5 and 2.5 over three frames.
    ocam_set_shake_easing(g, c, linear);
    ocam_shake(g, c, 10, 0, 0, 4);
    ocam_camera& r = rig(c);
    for (int i = 1; i <= 3; ++i) {
        g.frame();
        EXPECT_DOUBLE_EQ(r._shake_temp_x, 10 * (1 - i / 4.0)) << i;
        EXPECT_EQ(r._shake_temp_y, 0);
        EXPECT_EQ(r._shake_effect_y, 0);
        EXPECT_EQ(view().angle, 0);
    }
}

// The only frame of such a shake is also its last, which clears the offsets before tracking can
// use them.
TEST_F(Camera, AShakeOfOneFrameNeverMovesTheView) {
    for (double duration : {0.0, 1.0}) {
        EntityId c = tracking(1000, 1000);
        ocam_shake(g, c, 50, 50, 30, duration);
        // More than one frame, because an offset left behind would only show in the view one frame
        // later.
        for (int i = 0; i < 3; ++i) {
            g.frame();
            EXPECT_EQ(ocam_is_shaking(g, c), 0) << duration;
            EXPECT_DOUBLE_EQ(view().x, 1000 - kPortW / 2) << duration;
            EXPECT_DOUBLE_EQ(view().y, 1000 - kPortH / 1.5) << duration;
            EXPECT_EQ(view().angle, 0) << duration;
        }
        ocam_destroy(g, c);
        g.destroy(*mark);
    }
}

TEST_F(Camera, StopShakePutsTheViewBack) {
    EntityId c = tracking(1000, 1000);
    ocam_set_tilt_angle(g, c, 3);
    ocam_shake(g, c, 50, 50, 30, 100);
    frames(3);
    ocam_stop_shake(g, c);
    // The angle returns to the set tilt right in the stop call. The position follows with the next
    // update, hence the frame before checking it.
    EXPECT_EQ(view().angle, 3);
    g.frame();
    EXPECT_DOUBLE_EQ(view().x, 1000 - kPortW / 2);
    EXPECT_EQ(ocam_is_shaking(g, c), 0);
}

TEST_F(Camera, AFlashStartsOneFrameAlongTheCurve) {
    EntityId c = tracking(1000, 1000);
    ocam_flash(g, c, 1, 12);
    EXPECT_EQ(ocam_is_flashing(g, c), 1);
    g.frame();
    auto r = rects(Layer::world);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].alpha, 0.98, 0.001);
    // The first frame drawn is already one step along: 3/144 - 2/1728 is about 0.0197, so the
    // alpha is 0.9803 and full strength is never drawn.
    EXPECT_DOUBLE_EQ(r[0].alpha, 1 - ocam_smoothstep(0, 1, 1 / 12.0));
    EXPECT_EQ(r[0].blend, Blend::add);
    EXPECT_EQ(r[0].colour, kWhite);
    frames(11);
    EXPECT_EQ(ocam_get_flash_alpha(g, c), 0);
    EXPECT_EQ(ocam_is_flashing(g, c), 0);
    // At zero alpha no rectangle is drawn at all.
    EXPECT_TRUE(rects(Layer::world).empty());
}

TEST_F(Camera, StoppedOverlaysStayAtTheirAlpha) {
    struct Case {
        std::function<void(EntityId)> start, stop;
        std::function<double(EntityId)> alpha;
    };
    Game& game = g;
    std::vector<Case> cases = {
        {[&](EntityId c) { ocam_fade_out(game, c, 10); },
         [&](EntityId c) { ocam_stop_fade(game, c); },
         [&](EntityId c) { return ocam_get_fade_alpha(game, c); }},
        {[&](EntityId c) { ocam_flash(game, c, 1, 10); },
         [&](EntityId c) { ocam_stop_flash(game, c); },
         [&](EntityId c) { return ocam_get_flash_alpha(game, c); }},
    };
    // The fade rises from 0 to 1 and the flash falls from 1 to 0, so five of ten frames leave both
    // at 0.5, where stopping must hold them.
    for (const Case& k : cases) {
        EntityId c = tracking(1000, 1000);
        k.start(c);
        frames(5);
        k.stop(c);
        frames(5);
        EXPECT_DOUBLE_EQ(k.alpha(c), 0.5);
        auto r = rects(Layer::world);
        // One rectangle only: the overlay that was not started has no alpha and is not drawn.
        ASSERT_EQ(r.size(), 1u);
        EXPECT_DOUBLE_EQ(r[0].alpha, 0.5);
        // In the flash case five frames had passed, so stopping must have reset the time while
        // leaving the alpha alone.
        EXPECT_EQ(rig(c).flash.time, 0);
        ocam_destroy(g, c);
    }
}

TEST_F(Camera, AFadeWithASceneChangeWaitsForItsDelay) {
    struct Case {
        double delay;
        int change_frame;  // counted from the call
    };
    // The frame that completes the fade counts as the first of the delay. A delay of 5 after 8
    // frames therefore changes the scene in frame 8 + 5 - 1 = 12, and delays of 0 and 1 both give
    // 8.
    for (Case k : {Case{0, 8}, Case{1, 8}, Case{5, 12}}) {
        // The pass before ended in scene 2. The change back needs a frame before a new camera can
        // be made in scene 0.
        g.goto_scene(0);
        g.frame();
        EntityId c = ocam_create(g, 0, kOcamNoTarget);
        ocam_fade_out_ext(g, c, 8, 2, k.delay);
        for (int i = 1; i <= k.change_frame; ++i) {
            // Checked before every frame, so a change that comes too early fails at the exact
            // frame.
            ASSERT_EQ(g.scene_index(), 0) << "delay " << k.delay << " frame " << i;
            g.frame();
            if (i == 8 && k.change_frame > 8) {
                // While the delay runs, the picture stays fully covered.
                EXPECT_EQ(ocam_get_fade_alpha(g, c), 1) << k.delay;
            }
        }
        EXPECT_EQ(g.scene_index(), 2) << "delay " << k.delay;
    }
}

TEST_F(Camera, FadesWithoutASceneChangeCancelAPendingOne) {
    EntityId c = tracking(1000, 1000);
    ocam_fade_out_ext(g, c, 4, 1, 0);
    frames(2);
    // Starts while the first fade still has two frames to go. Ten more frames are well past its
    // end, so a change still pending would have happened.
    ocam_fade_in(g, c, 2);
    frames(10);
    EXPECT_EQ(g.scene_index(), 0);
    EXPECT_EQ(ocam_get_fade_alpha(g, c), 0);
    ocam_fade_to(g, c, 0.4, 2);
    frames(2);
    EXPECT_DOUBLE_EQ(ocam_get_fade_alpha(g, c), 0.4);
    EXPECT_EQ(ocam_is_fading(g, c), 0);
    ocam_set_fade_alpha(g, c, 0.25);
    EXPECT_EQ(ocam_get_fade_alpha(g, c), 0.25);
}

TEST_F(Camera, OverlaysCoverTheViewOrTheGuiWithTheSafeArea) {
    EntityId c = tracking(1000, 1000);
    g.create<T_After>(0, 0);
    ocam_set_safe_area(g, c, 40);
    EXPECT_EQ(ocam_get_safe_area(g, c), 40);
    ocam_set_fade_alpha(g, c, 0.5);
    ocam_set_fade_color(g, c, Rgb{10, 20, 30});
    ocam_set_fade_blend(g, c, Blend::add);
    // Long enough for the flash to be visible in both frames drawn below.
    ocam_flash(g, c, 1, 100);
    ocam_set_flash_color(g, c, Rgb{200, 0, 0});
    ocam_set_flash_blend(g, c, Blend::normal);
    g.frame();
    const ViewRect& v = g.draw_list().view;
    auto w = rects(Layer::world);
    ASSERT_EQ(w.size(), 3u);  // fade, flash, then the next entity's own rectangle
    EXPECT_EQ(w[0].colour, (Rgb{10, 20, 30}));
    EXPECT_EQ(w[0].blend, Blend::add);
    EXPECT_EQ(w[0].alpha, 0.5);
    EXPECT_EQ(w[1].colour, (Rgb{200, 0, 0}));
    EXPECT_EQ(w[1].blend, Blend::normal);
    // World overlays follow the view and reach 40 beyond it on each side: with the view at (700,
    // 800), from (660, 760) to (1340, 1140).
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(w[i].x1, v.x - 40);
        EXPECT_DOUBLE_EQ(w[i].y1, v.y - 40);
        EXPECT_DOUBLE_EQ(w[i].x2, v.x + v.w + 40);
        EXPECT_DOUBLE_EQ(w[i].y2, v.y + v.h + 40);
    }
    // The rectangle drawn after the camera is opaque and blends normally, so the overlays' alpha
    // and blend mode must not leak into later drawing.
    EXPECT_EQ(w[2].alpha, 1);
    EXPECT_EQ(w[2].blend, Blend::normal);
    EXPECT_EQ(w[2].colour, kWhite);
    EXPECT_TRUE(rects(Layer::gui).empty());

    // Both on the GUI layer, in port pixels; the flash still on top.
    ocam_set_fade_draw_target(g, c, 1);
    ocam_set_flash_draw_target(g, c, 1);
    g.frame();
    // The one left in the world is the T_After rectangle.
    EXPECT_EQ(rects(Layer::world).size(), 1u);
    auto gui = rects(Layer::gui);
    ASSERT_EQ(gui.size(), 2u);
    EXPECT_EQ(gui[0].colour, (Rgb{10, 20, 30}));
    EXPECT_EQ(gui[1].colour, (Rgb{200, 0, 0}));
    for (const RectCmd& r : gui) {
        EXPECT_EQ(r.x1, -40);
        EXPECT_EQ(r.y1, -40);
        // Port pixels start at 0 wherever the view is, so the rectangle runs from -40 to 640
        // across and from -40 to 340 down.
        EXPECT_EQ(r.x2, kPortW + 40);
        EXPECT_EQ(r.y2, kPortH + 40);
    }
}

TEST_F(Camera, WorldOverlaysOnlyOverTheCamerasViewWhileItIsDrawn) {
    struct Case {
        int view;
        bool enabled, visible, drawn;
    };
    // The last case binds the camera to view 1 while view 0 is the one drawn, so its overlay must
    // not show there.
    for (Case k : {Case{0, true, true, true}, Case{0, true, false, false},
                   Case{0, false, true, false}, Case{1, true, true, false}}) {
        EntityId c = ocam_create(g, k.view, kOcamNoTarget);
        ocam_set_fade_alpha(g, c, 1);
        // Set only after the camera exists, because creating one turns the views on and makes its
        // view visible.
        g.set_views_enabled(k.enabled);
        view().visible = k.visible;
        g.frame();
        EXPECT_EQ(rects(Layer::world).size(), k.drawn ? 1u : 0u)
            << k.view << k.enabled << k.visible;
        ocam_destroy(g, c);
    }
}

TEST_F(Camera, ACallersEasingShapesEveryEffect) {
    EntityId c = tracking(1000, 1000);
    ocam_set_easing(g, c, linear);
    ocam_set_zoom_scale(g, c, 0);
    ocam_zoom(g, c, 100, 4);
    ocam_fade_to(g, c, 1, 4);
    ocam_tilt(g, c, 40, 4);
    for (int i = 1; i <= 4; ++i) {
        g.frame();
        // Linear steps are even: in four frames the zoom gains 25 per frame from 0, the fade 0.25
        // and the tilt 10.
        EXPECT_DOUBLE_EQ(ocam_get_zoom_scale(g, c), 25 * i);
        EXPECT_DOUBLE_EQ(ocam_get_fade_alpha(g, c), 0.25 * i);
        EXPECT_DOUBLE_EQ(ocam_get_tilt_angle(g, c), 10 * i);
    }
    ocam_camera& r = rig(c);
    for (const OcamEffect* e : {&r.scroll, &r.zoom, &r.tilt, &r.fade, &r.flash, &r.shake})
        EXPECT_EQ(e->easing, &linear);
    ocam_reset_easing(g, c);
    // An effect without an easing of its own holds a null pointer, and its timing falls back to
    // smoothstep.
    for (const OcamEffect* e : {&r.scroll, &r.zoom, &r.tilt, &r.fade, &r.flash, &r.shake})
        EXPECT_EQ(e->easing, nullptr);
    using Setter = void (*)(Game&, EntityId, OcamEasing);
    Setter setters[] = {ocam_set_scroll_easing, ocam_set_zoom_easing,  ocam_set_tilt_easing,
                        ocam_set_fade_easing,   ocam_set_flash_easing, ocam_set_shake_easing};
    const OcamEffect* effects[] = {&r.scroll, &r.zoom, &r.tilt, &r.fade, &r.flash, &r.shake};
    // The setters are called one by one. After call i only effects 0 to i may have the easing, so
    // a setter that touched a wrong effect would show. Both arrays must keep the same order.
    for (int i = 0; i < 6; ++i) {
        setters[i](g, c, linear);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(effects[j]->easing == &linear, j <= i) << i << j;
    }
}

// The easing gets c = t × d clamped to [0, 1], so a fraction of a frame in and out shows.
TEST_F(Camera, TheEasingIsCalledWithTheClampedChange) {
    // Static, so that the lambda below needs no capture and can be passed as a plain function
    // pointer.
    static std::vector<double> seen;
    seen.clear();
    auto spy = [](double t, double b, double c, double d) {
        seen.insert(seen.end(), {t, b, c, d});
        return b + c * t / d;
    };
    EntityId c = tracking(1000, 1000);
    ocam_set_scroll_easing(g, c, spy);
    ocam_scroll_to(g, c, 100, 0, 0.5);
    g.frame();
    // Two calls with four arguments each.
    ASSERT_EQ(seen.size(), 8u);  // x and y
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[1], 0);
    EXPECT_EQ(seen[2], 0.5);
    EXPECT_EQ(seen[3], 0.5);
    // The easing returns 0 + 0.5 × 1 / 0.5 = 1, the full change, so half a frame still ends
    // exactly on the target.
    EXPECT_DOUBLE_EQ(ocam_get_x_offset(g, c), 100);
}

TEST_F(Camera, ZeroAndNegativeDurationsTakeOneFrame) {
    // Here -5 is not read as five frames, unlike the duration of a scroll by an amount.
    for (double duration : {0.0, -5.0}) {
        EntityId c = tracking(1000, 1000);
        ocam_zoom(g, c, 50, duration);
        ocam_fade_to(g, c, 0.6, duration);
        ocam_flash(g, c, 0.8, duration);
        g.frame();
        EXPECT_EQ(ocam_get_zoom_scale(g, c), 50) << duration;
        EXPECT_DOUBLE_EQ(ocam_get_fade_alpha(g, c), 0.6) << duration;
        // The flash is over within its first frame and never becomes visible.
        EXPECT_EQ(ocam_get_flash_alpha(g, c), 0) << duration;
        for (auto is : {ocam_is_zooming, ocam_is_fading, ocam_is_flashing})
            EXPECT_EQ(is(g, c), 0) << duration;
        ocam_destroy(g, c);
        g.destroy(*mark);
    }
}

TEST_F(Camera, RegionVisibilityAndBounds) {
    EntityId c = tracking(1000, 1000);
    ocam_set_region(g, c, 10, 20, 300, 200);
    // Setting a region writes its corner to the view as well as to the port.
    EXPECT_EQ(view().x, 10);
    EXPECT_EQ(view().port_x, 10);
    EXPECT_EQ(view().port_y, 20);
    EXPECT_EQ(view().port_w, 300);
    EXPECT_EQ(view().port_h, 200);
    EXPECT_EQ(ocam_get_width(g, c), 300);
    EXPECT_EQ(ocam_get_height(g, c), 200);
    ocam_set_zoom_scale(g, c, 50);
    // The reported size is the port's scaled by the zoom: 300 × 50 / 100 = 150.
    EXPECT_EQ(ocam_get_width(g, c), 150);
    EXPECT_EQ(ocam_get_height(g, c), 100);

    EXPECT_EQ(ocam_is_visible(g, c), 1);
    ocam_set_visible(g, c, false);
    EXPECT_EQ(ocam_is_visible(g, c), 0);
    EXPECT_FALSE(view().visible);
    ocam_set_visible(g, c, true);

    ocam_camera& r = rig(c);
    // Bounds of this size would hold the view near the origin if they were applied, but it still
    // centres on the target at 1000 - 75 = 925.
    ocam_set_bounds(g, c, 1, 2, 3, 4);
    EXPECT_EQ(r._bound_x, 1);
    EXPECT_EQ(r._bound_y, 2);
    EXPECT_EQ(r._bound_width, 3);
    EXPECT_EQ(r._bound_height, 4);
    g.frame();
    EXPECT_DOUBLE_EQ(view().x, 1000 - 150 / 2.0);  // the bounds are only kept
    ocam_reset_bounds(g, c);
    for (double b : {r._bound_x, r._bound_y, r._bound_width, r._bound_height}) EXPECT_EQ(b, -1);

    EXPECT_EQ(ocam_destroy(g, c), 1);
    // Destroying a camera hides its view, and a second destroy finds nothing and returns 0.
    EXPECT_FALSE(view().visible);
    EXPECT_EQ(ocam_destroy(g, c), 0);
}

TEST_F(Camera, AGoneCameraDoesNothingAndAnswersZero) {
    EntityId c = tracking(1000, 1000);
    // Leaves an overlay that would show in the draw list if the camera still drew after being
    // destroyed.
    ocam_set_fade_alpha(g, c, 0.5);
    ocam_destroy(g, c);
    // Destroying hid the view. Showing it again lets a stray overlay appear and lets the test see
    // whether the visibility call below had any effect.
    view().visible = true;
    g.frame();
    // A copy, taken after a frame without the camera, to compare with once all the calls are made.
    ViewRect before = view();
    using Op = std::function<void()>;
    Game& game = g;
    std::vector<Op> ops = {
        [&] { ocam_fade_in(game, c, 5); },
        [&] { ocam_fade_out(game, c, 5); },
        [&] { ocam_fade_out_ext(game, c, 1, 1, 0); },
        [&] { ocam_fade_to(game, c, 1, 5); },
        [&] { ocam_flash(game, c, 1, 5); },
        [&] { ocam_scroll_by(game, c, 5, 5, 5); },
        [&] { ocam_scroll_to(game, c, 5, 5, 5); },
        [&] { ocam_zoom(game, c, 10, 5); },
        [&] { ocam_tilt(game, c, 10, 5); },
        [&] { ocam_shake(game, c, 10, 10, 10, 5); },
        [&] { ocam_set_zoom_scale(game, c, 10); },
        [&] { ocam_set_tilt_angle(game, c, 10); },
        [&] { ocam_set_scroll_offset(game, c, 10, 10); },
        [&] { ocam_set_position(game, c, 10, 10); },
        [&] { ocam_set_region(game, c, 1, 2, 3, 4); },
        [&] { ocam_stop_scroll(game, c); },
        [&] { ocam_stop_zoom(game, c); },
        [&] { ocam_stop_tilt(game, c); },
        [&] { ocam_stop_fade(game, c); },
        [&] { ocam_stop_flash(game, c); },
        [&] { ocam_stop_shake(game, c); },
        [&] { ocam_set_fade_alpha(game, c, 1); },
        [&] { ocam_set_fade_blend(game, c, Blend::add); },
        [&] { ocam_set_fade_color(game, c, kWhite); },
        [&] { ocam_set_fade_draw_target(game, c, 1); },
        [&] { ocam_set_flash_blend(game, c, Blend::add); },
        [&] { ocam_set_flash_color(game, c, kWhite); },
        [&] { ocam_set_flash_draw_target(game, c, 1); },
        [&] { ocam_set_safe_area(game, c, 1); },
        [&] { ocam_set_easing(game, c, linear); },
        [&] { ocam_reset_easing(game, c); },
        [&] { ocam_set_zoom_easing(game, c, linear); },
        [&] { ocam_set_visible(game, c, false); },
        [&] { ocam_set_bounds(game, c, 1, 2, 3, 4); },
        [&] { ocam_reset_bounds(game, c); },
    };
    for (const Op& op : ops) op();
    EXPECT_EQ(ocam_set_tracking_object(g, c, ocam_target(*mark)), 0);
    EXPECT_EQ(ocam_destroy(g, c), 0);
    // Gives anything the calls might have started a frame to act, such as the one-frame fade that
    // leads to scene 1.
    g.frame();
    EXPECT_EQ(g.scene_index(), 0);
    EXPECT_TRUE(g.draw_list().cmds.empty());
    EXPECT_EQ(view().x, before.x);
    EXPECT_EQ(view().w, before.w);
    EXPECT_EQ(view().angle, before.angle);
    EXPECT_TRUE(view().visible);
    // Setting the position would have moved the mark to 10 if the dead handle still led to its
    // target.
    EXPECT_EQ(mark->x, 1000);

    using Get = double (*)(Game&, EntityId);
    for (Get get : {ocam_get_fade_alpha, ocam_get_flash_alpha, ocam_get_tilt_angle, ocam_get_x,
                    ocam_get_y, ocam_get_x_offset, ocam_get_y_offset, ocam_get_zoom_scale,
                    ocam_get_safe_area, ocam_get_width, ocam_get_height})
        EXPECT_EQ(get(g, c), 0);
    using Is = int (*)(Game&, EntityId);
    for (Is is : {ocam_is_scrolling, ocam_is_zooming, ocam_is_tilting, ocam_is_fading,
                  ocam_is_flashing, ocam_is_shaking, ocam_is_visible})
        EXPECT_EQ(is(g, c), 0);
    EXPECT_EQ(ocam_get_tracking_object(g, c), 0);
}

TEST_F(Camera, TheGameHookRunsLastInEveryUpdate) {
    std::vector<double> zooms;
    ocam_set_game_hook(g, [&](Game&, ocam_camera& c) { zooms.push_back(c._zoom); });
    EntityId c = tracking(1000, 1000);
    ocam_zoom(g, c, 50, 2);
    frames(2);
    // The first value comes from the frame in tracking(). The next two are the zoom of that same
    // frame, 75 and then 50, so the hook sees the finished update.
    EXPECT_EQ(zooms, (std::vector<double>{100, 75, 50}));
}

TEST_F(Camera, TheTraceNamesTheFields) {
    // Keeps the names from both overloads, since a field may be traced as a number or as text.
    // They are copied into strings, so they do not depend on the views passed in.
    struct Names : FieldSink {
        std::vector<std::string> names;
        void field(std::string_view name, double) override { names.emplace_back(name); }
        void field(std::string_view name, std::string_view) override { names.emplace_back(name); }
    } sink;
    EntityId c = tracking(0, 0);
    rig(c).trace_fields(sink);
    for (const char* name :
         {"_view", "_view_object", "_zoom", "_zoom_time", "_zoom_duration", "_fx_zoom",
          "_fx_scroll", "_fx_tilt", "_fx_fade", "_fx_flash", "_fx_shake", "_fade_alpha",
          "_flash_alpha", "_safe_area", "_shake_effect_x", "_fade_color", "_bound_height"})
        EXPECT_NE(std::find(sink.names.begin(), sink.names.end(), name), sink.names.end()) << name;
}

}  // namespace
}  // namespace gx

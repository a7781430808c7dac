// The game's camera: created by the controller, tracking the camera-follow marker, the title
// close up and the widening on the start tap, and the scenery following the view it places.
#include <gtest/gtest.h>

#include <cmath>

#include "player/ground.h"
#include "player/player.h"
#include "scenery/ambient.h"
#include "scenery/camera.h"
#include "scenery/layers.h"
#include "scenery/level_creator.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;
using test::HarnessOptions;

// Plays the real game through the test harness and checks how its camera rig places the view. The
// harness taps and steps frames, the rig moves the view, and the tests read the result from the
// view, the rig, the scenery, the trace or a rendered picture. The title holds 70 % zoom until a
// tap starts a 40-frame widening to 100 %. Throughout, the tracked marker stays at the view's
// horizontal centre and two thirds down its height. Tests count frames from the start tap, whose
// own frame still shows 70 %.
class GameCamera : public ::testing::Test {
protected:
    void SetUp() override { h.to_level(); }
    Game& g() { return h.game(); }
    // Looked up again through the Camera global on every call, so it finds the new rig after a
    // restart rather than holding a pointer to the old one.
    ocam_camera* rig() { return g().get<ocam_camera>(h.gl().Camera); }
    const ViewRect& view() { return g().view(); }
    // The tap needs a frame to be seen. That frame brings Run_Time_Level to 1 and leaves the zoom
    // at 70, so widening frame n is n frames after this returns.
    void start() {
        h.press(20, 20);
        h.frame();
    }
    Harness h;
};

TEST_F(GameCamera, TheControllerCreatesTheRigAfterTheBuilderAndTheFighter) {
    ASSERT_NE(rig(), nullptr);
    EXPECT_EQ(g().count<ocam_camera>(), 1);
    EXPECT_EQ(rig()->_view, 0);
    EXPECT_EQ(rig()->_view_object, O_Camera_Follow::kind_number);
    EXPECT_GT(rig()->order, g().first<O_Level_Creator>()->order);
    EXPECT_GT(rig()->order, g().first<O_Player>()->order);

    // A restart makes a fresh one, and Camera follows it.
    EntityId first = h.gl().Camera;
    g().restart_scene();
    h.frame();
    ASSERT_NE(rig(), nullptr);
    EXPECT_NE(h.gl().Camera, first);
    EXPECT_EQ(g().count<ocam_camera>(), 1);
}

TEST_F(GameCamera, TheMarkerStandsMidPlayAreaOnTheGroundLine) {
    struct Case {
        Platform platform;
        double display_w, display_h;
        double x, ground;
    };
    // On the phone displays x is a quarter of the display width and the ground a third of its
    // height: 1080 / 4 = 270, 1920 / 3 = 640 and 2340 / 3 = 780.
    for (Case k : {Case{Platform::windows, 1920, 1080, 216, 512},
                   Case{Platform::android, 1080, 1920, 270, 640},
                   Case{Platform::ios, 1080, 2340, 270, 780}}) {
        HarnessOptions o;
        o.platform = k.platform;
        o.display_w = k.display_w;
        o.display_h = k.display_h;
        Harness phone(o);
        phone.to_level();
        const O_Camera_Follow* m = phone.game().first<O_Camera_Follow>();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->x, k.x);
        EXPECT_EQ(phone.gl().Ground_y, k.ground);
        EXPECT_EQ(m->y, k.ground);
        // The widened view is centred on it with the ground line two thirds down.
        phone.frames(3);
        phone.press(20, 20);
        // One frame for the tap and 40 for the widening, with a few to spare.
        phone.frames(45);
        const ViewRect& v = phone.game().view();
        EXPECT_DOUBLE_EQ(v.x + v.w / 2, k.x);
        EXPECT_DOUBLE_EQ(v.y + v.h / 1.5, k.ground);
        // View and port widths agree only at 100 % zoom, so this also proves that the widening has
        // ended.
        EXPECT_DOUBLE_EQ(v.w, v.port_w);
    }
}

TEST_F(GameCamera, TheTitleIsCloseUpUntilTheStartTap) {
    // The scene's first frame sizes the view to the port; every frame after holds 70 %.
    h.frame();
    EXPECT_DOUBLE_EQ(view().w, view().port_w);
    for (int i = 0; i < 120; ++i) {
        h.frame();
        ASSERT_EQ(rig()->_zoom, 70) << i;
        ASSERT_DOUBLE_EQ(view().w, view().port_w * 0.7) << i;
        ASSERT_DOUBLE_EQ(view().h, view().port_h * 0.7) << i;
        // With a 518.4 wide port the close-up is 362.88 wide, so its left edge lies at 216 -
        // 181.44 = 34.56.
        ASSERT_DOUBLE_EQ(view().x + view().w / 2, 216) << i;
        ASSERT_DOUBLE_EQ(view().y + view().h / 1.5, 512) << i;
    }
}

TEST_F(GameCamera, TheStartTapWidensTheViewOverFortyFrames) {
    h.frames(10);
    start();
    ASSERT_EQ(h.gl().Run_Time_Level, 1);
    EXPECT_EQ(rig()->_zoom, 70);
    struct Case {
        int frame;
        double zoom;
    };
    int at = 0;
    // The zoom is 70 + 30 × (3f² - 2f³) with f = frame / 40. At frame 10, f is 0.25, the curve
    // gives 0.15625 and the zoom is 74.6875.
    for (Case k : {Case{1, 70.06}, Case{10, 74.69}, Case{20, 85}, Case{30, 95.31}, Case{40, 100}}) {
        // The frames in the table count from the tap, so only the difference from the last one is
        // run.
        h.frames(k.frame - at);
        at = k.frame;
        EXPECT_EQ(h.gl().Run_Time_Level, 1 + k.frame);
        EXPECT_NEAR(rig()->_zoom, k.zoom, 0.005) << k.frame;
        EXPECT_EQ(rig()->zoom.time, k.frame);
        EXPECT_DOUBLE_EQ(view().w, view().port_w * rig()->_zoom / 100) << k.frame;
        EXPECT_DOUBLE_EQ(view().x + view().w / 2, 216) << k.frame;
        EXPECT_DOUBLE_EQ(view().y + view().h / 1.5, 512) << k.frame;
    }
    // Running on past the end shows that the zoom stays at 100 and its effect is switched off.
    h.frames(30);
    EXPECT_EQ(rig()->_zoom, 100);
    EXPECT_EQ(rig()->zoom.on, 0);
    EXPECT_DOUBLE_EQ(view().w, 518.4);
    EXPECT_DOUBLE_EQ(view().h, 921.6);
}

// The layers place themselves in End Step from the view the rig placed in Step of that frame.
TEST_F(GameCamera, TheSceneryFollowsTheViewOfTheSameFrame) {
    h.frames(5);
    start();
    for (int i = 0; i < 40; ++i) {
        h.frame();
        // Read after the whole frame, so a layer that used the previous frame's view would be off
        // while the widening moves it.
        double vy = view().y;
        g().each<O_Level_BG>([&](O_Level_BG& l) {
            // Keeps the division below valid. The deeper the layer, the smaller its share of the
            // view's movement: a view y of 60 shifts a layer of depth 3 by 20.
            if (l.bg_depth > 0) {
                ASSERT_DOUBLE_EQ(l.y, l.y_start + vy / l.bg_depth);
            }
        });
        const O_Sunlight* sun = g().first<O_Sunlight>();
        ASSERT_NE(sun, nullptr);
        ASSERT_DOUBLE_EQ(sun->y, sun->y_start + vy / 2);
    }
}

// The rig's own fields reach the trace under their names.
TEST_F(GameCamera, TheRigIsInTheTrace) {
    h.frames(2);
    struct Fields : FieldSink {
        double zoom = -1, object = 0;
        void field(std::string_view name, double v) override {
            if (name == "_zoom") zoom = v;
            if (name == "_view_object") object = v;
        }
        void field(std::string_view, std::string_view) override {}
    } f;
    rig()->trace_fields(f);
    EXPECT_EQ(f.zoom, 70);
    EXPECT_EQ(f.object, O_Camera_Follow::kind_number);
    EXPECT_EQ(g().kinds().name(rig()->kind), "ocam_camera");
}

}  // namespace
}  // namespace gx

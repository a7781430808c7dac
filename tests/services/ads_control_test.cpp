// The game's side of advertising: what a controller asks for on each platform, what it logs
// when the services answer, and the interstitial on every fifth restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "services/ads_control.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;
using test::HarnessOptions;

// Creates ad controllers, feeds them service events and steps restarts, then compares the recorded
// service calls and log lines with the exact lists expected for each platform. Every test first
// brings its harness to the level and empties both records, so whatever start-up left there does
// not count. Phones ask their ad services and log the answers, while desktop and browser
// controllers do neither. The restart step is called directly, without playing a game to its end.
Harness& level(Harness& h) {
    h.to_level();
    h.calls.calls.clear();
    h.log.lines.clear();
    return h;
}

// The browser is a flag beside the platform, so a browser case still names the system it runs on.
HarnessOptions on(Platform p, bool browser = false) {
    HarnessOptions o;
    o.platform = p;
    o.browser = browser;
    return o;
}

// The calls one new controller must make, in order; an empty list means it must make none.
struct CreateCase {
    Platform platform;
    bool browser;
    std::vector<std::string> calls;
};

class AdsController : public ::testing::TestWithParam<CreateCase> {};

TEST_P(AdsController, EachCreationAsksItsPlatformsServicesAgain) {
    Harness h(on(GetParam().platform, GetParam().browser));
    level(h);
    h.game().create<O_Ads_Controler>(0, 0);
    EXPECT_EQ(h.calls.calls, GetParam().calls);
    h.game().create<O_Ads_Controler>(0, 0);
    // The second creation is checked by number only: on Android 2 calls become 4, on iOS 4 become
    // 8, and elsewhere 0 stays 0.
    EXPECT_EQ(h.calls.calls.size(), 2 * GetParam().calls.size());
    EXPECT_TRUE(h.log.lines.empty());
}

// A recorded call is its name followed by its arguments, separated by spaces. The two adjacent
// literals in the iOS list join into one string, so that list has four calls.
INSTANTIATE_TEST_SUITE_P(
    Platforms, AdsController,
    ::testing::Values(CreateCase{Platform::android,
                                 false,
                                 {"ads.mobile_init ca-app-pub-4821937065182734/6203918457",
                                  "ads.mobile_load_interstitial"}},
                      CreateCase{Platform::ios,
                                 false,
                                 {"ads.ios_banner_init", "ads.ios_banner_load_interstitial",
                                  "ads.ios_interstitial_init 5e2b7c91d4a03f68b1e9c2d7 "
                                  "9c41e07b2d8f5a36c1e94b07d2a58f3c6e1b9d04",
                                  "ads.ios_interstitial_cache"}},
                      CreateCase{Platform::linux, false, {}},
                      CreateCase{Platform::windows, true, {}}));

TEST(AdsController, TheStartTapAndEveryLaterTapMakeOne) {
    Harness h(on(Platform::android));
    level(h);
    h.press(216, 420);
    h.frame();
    h.press(216, 420);
    h.frame();
    EXPECT_EQ(h.game().count_of(O_Ads_Controler::kind_number), 2);
}

TEST(AdsController, LogsEveryLoadEventOncePerController) {
    // The event's type as a plain text: GCC 12 at -O3 takes the cleanup of a table of strings
    // that is still being built for a use of one it has not built.
    struct Case {
        const char* type;
        bool loaded;
        double width, height;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"banner_load", true, 320, 50, {"Social async event...", "Banner loaded: size=320,50"}},
        {"banner_load", false, 0, 0, {"Social async event...", "Banner failed to load!"}},
        {"interstitial_load", true, 0, 0, {"Social async event...", "Interstitial loaded"}},
        {"interstitial_load",
         false,
         0,
         0,
         {"Social async event...", "Interstitial failed to load!"}},
        {"video_load", true, 0, 0, {"Social async event..."}},
    };
    for (Platform p : {Platform::android, Platform::ios}) {
        Harness h(on(p));
        level(h);
        h.game().create<O_Ads_Controler>(0, 0);
        h.game().create<O_Ads_Controler>(0, 0);
        for (const Case& c : cases) {
            h.log.lines.clear();
            h.ads.push_event(AdEvent{c.type, c.loaded, c.width, c.height});
            h.frame();
            std::vector<std::string> twice = c.lines;
            twice.insert(twice.end(), c.lines.begin(), c.lines.end());
            EXPECT_EQ(h.log.lines, twice) << c.type;
        }
    }
}

TEST(AdsController, IgnoresEventsOffThePhones) {
    Harness h(on(Platform::linux));
    level(h);
    h.game().create<O_Ads_Controler>(0, 0);
    // On a phone this failed load would write two lines per controller, so an empty log shows that
    // the event was passed over.
    h.ads.push_event({"banner_load", false, 0, 0});
    h.frame();
    EXPECT_TRUE(h.log.lines.empty());
}

// A controller is a still kind, which the frame passes by in motion, animation and drawing: a
// run of play, with the check of that promise on, never finds one that would have moved,
// animated or drawn, however they pile up, on a phone that hands them events too.
TEST(AdsController, ThePileLeftByARunKeepsStill) {
    for (bool invincible : {true, false}) {
        SCOPED_TRACE(invincible ? "one long run" : "game overs and restarts");
        Harness h(on(Platform::android));
        level(h);
        h.game().set_checks_still(true);
        if (invincible) h.gl().debug_invicible = 1;
        Autoplay player;
        int most = 0;
        for (int i = 0; i < 9000; ++i) {
            if (i % 1000 == 500) h.ads.push_event({"banner_load", true, 320, 50});
            player.before_frame(h.game());
            ASSERT_NO_THROW(h.frame()) << "frame " << i;
            most = std::max(most, h.game().count_of(O_Ads_Controler::kind_number));
        }
        EXPECT_GT(most, 20);
    }
}

struct RestartCase {
    Platform platform;
    const char* remove;
    const char* show;
};

class RestartAds : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartAds, TheFifthAndTenthRestartsShowAnInterstitial) {
    Harness h(on(GetParam().platform));
    level(h);
    std::vector<int> shown;
    for (int restart = 1; restart <= 10; ++restart) {
        // Emptied on every pass so that each restart is judged by its own calls alone.
        h.calls.calls.clear();
        h.log.lines.clear();
        restart_ad_step(h.game());
        EXPECT_EQ(h.log.lines, std::vector<std::string>{"Remove banner"});
        ASSERT_FALSE(h.calls.calls.empty());
        // The banner is removed on every restart and before any interstitial, so the removal must
        // be the first call.
        EXPECT_EQ(h.calls.calls[0], GetParam().remove);
        // A second call appears only when an interstitial is due, and its restart number is noted
        // for the comparison after the loop.
        if (h.calls.calls.size() == 2) {
            EXPECT_EQ(h.calls.calls[1], GetParam().show);
            shown.push_back(restart);
        }
    }
    EXPECT_EQ(shown, (std::vector<int>{5, 10}));
    // The tenth restart has just shown one, and the count starts again from 0 for the next five.
    EXPECT_EQ(h.gl().Ad_Interstitial_Count, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, RestartAds,
    ::testing::Values(
        RestartCase{Platform::android, "ads.mobile_remove_banner", "ads.mobile_show_interstitial"},
        RestartCase{Platform::ios, "ads.ios_banner_remove", "ads.ios_interstitial_show"},
        // Desktop and browser get the same calls as Android; no service answers there.
        RestartCase{Platform::linux, "ads.mobile_remove_banner", "ads.mobile_show_interstitial"}));

}  // namespace
}  // namespace gx

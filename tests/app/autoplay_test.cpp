// The built-in player keeps playing game after game on every platform and screen: it gets past
// every game-over panel, however the screen shapes the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>

#include "app/autoplay.h"
#include "core/kinds.h"
#include "services/ads_control.h"
#include "support/harness.h"

namespace gx {
namespace {

struct Screen {
    const char* name;
    double w, h;
};

// Phones held upright and sideways, a desktop monitor (the headless default), and the extremes
// --display allows. Desktop platforms place their view whatever the screen; phones follow its
// shape.
constexpr Screen kScreens[] = {{"1080x2340", 1080, 2340},
                               {"2340x1080", 2340, 1080},
                               {"1920x1080", 1920, 1080},
                               {"64x512", 64, 512},
                               {"16384x2048", 16384, 2048}};

struct PlatformCase {
    const char* name;
    Platform platform;
    bool browser;
};

void PrintTo(const PlatformCase& c, std::ostream* os) {
    *os << c.name;
}

class AutoplayRestarts : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(AutoplayRestarts, GameOverAfterGameOverOnEveryScreen) {
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        test::HarnessOptions options;
        options.platform = GetParam().platform;
        options.browser = GetParam().browser;
        options.display_w = screen.w;
        options.display_h = screen.h;
        options.seed = 5;
        test::Harness h(options);
        Autoplay player;
        std::set<EntityId> game_overs;
        int most_taps = 0;
        for (int i = 0; i < 25000; ++i) {
            player.before_frame(h.game());
            h.frame();
            h.game().each_entity([&](const Entity& e) {
                if (e.kind == kind::O_Game_Over) game_overs.insert(e.id);
            });
            // A panel that never gives way leaves the player tapping every frame, and each
            // tap leaves an advertising controller behind.
            most_taps = std::max(most_taps, h.game().count_of(O_Ads_Controler::kind_number));
            if (most_taps > 2000) break;
        }
        EXPECT_GE(game_overs.size(), 4u);
        EXPECT_LT(most_taps, 2000);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPlatform, AutoplayRestarts,
                         ::testing::Values(PlatformCase{"linux", Platform::linux, false},
                                           PlatformCase{"windows", Platform::windows, false},
                                           PlatformCase{"macos", Platform::macos, false},
                                           PlatformCase{"android", Platform::android, false},
                                           PlatformCase{"ios", Platform::ios, false},
                                           PlatformCase{"winphone", Platform::winphone, false},
                                           PlatformCase{"browser", Platform::linux, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gx

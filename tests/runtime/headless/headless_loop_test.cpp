// The headless backend: the window's loop with no window and no clock.
#include "runtime/headless/headless_loop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace gx {
namespace {

struct Loop {
    Game game{Services{}, nullptr};
    std::vector<std::string> journal;
    LoopHooks hooks;
    Loop() {
        SceneDef s;
        s.name = "S";
        game.add_scene(s);
        game.start();
        hooks.before_frame = [this](Game& g) {
            journal.push_back("before " + std::to_string(g.frame_number() + 1));
        };
        hooks.after_frame = [this](Game& g) {
            journal.push_back("after " + std::to_string(g.frame_number()));
        };
    }
};

TEST(Headless, RunsTheFramesBackToBackBetweenTheHooks) {
    Loop t;
    headless::run(t.game, t.hooks, 3);
    EXPECT_EQ(t.game.frame_number(), 3u);
    EXPECT_EQ(t.journal, (std::vector<std::string>{"before 1", "after 1", "before 2", "after 2",
                                                   "before 3", "after 3"}));
    // The count is since launch: a second run goes on to the new total.
    headless::run(t.game, t.hooks, 5);
    EXPECT_EQ(t.game.frame_number(), 5u);
    headless::run(t.game, t.hooks, 5);
    EXPECT_EQ(t.game.frame_number(), 5u);
}

TEST(Headless, StopsWhenTheGameAsksToQuit) {
    Loop t;
    t.hooks.after_frame = [](Game& g) {
        if (g.frame_number() == 2) g.end_application();
    };
    headless::run(t.game, t.hooks, 100);
    EXPECT_EQ(t.game.frame_number(), 2u);
}

// Nobody is there to ask: a prompt takes the game's prompter's answer (a script's) when it has
// one, and its default otherwise, inside the frame that asked.
TEST(Headless, APromptTakesThePromptersAnswerOrItsDefaultInItsOwnFrame) {
    Loop t;
    std::vector<std::pair<std::uint64_t, double>> answers;
    t.game.set_prompter([](Game& g, const PromptRequest&) -> std::optional<double> {
        if (g.frame_number() == 2) return 9;
        return std::nullopt;
    });
    t.hooks.before_frame = [&](Game& g) {
        if (g.frame_number() + 1 == 2 || g.frame_number() + 1 == 3)
            g.prompt_integer(
                "N?", 4, [&](Game& gg, double v) { answers.emplace_back(gg.frame_number(), v); });
    };
    headless::run(t.game, t.hooks, 4);
    EXPECT_EQ(answers, (std::vector<std::pair<std::uint64_t, double>>{{1, 4}, {2, 9}}));
}

TEST(Headless, HooksMayBeLeftOut) {
    Game g(Services{}, nullptr);
    SceneDef s;
    s.name = "S";
    g.add_scene(s);
    g.start();
    headless::run(g, LoopHooks{}, 2);
    EXPECT_EQ(g.frame_number(), 2u);
}

}  // namespace
}  // namespace gx

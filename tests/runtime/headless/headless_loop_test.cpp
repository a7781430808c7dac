// The headless backend: the window's loop with no window and no clock.
#include "runtime/headless/headless_loop.h"

#include <gtest/gtest.h>

#include <csignal>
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

// Ctrl-C or a SIGTERM ends the run after the frame under way, so the caller still saves and
// reports; the loop hands the signal back and leaves the handlers as it found them.
// A signal that was ignored when the run began (a background job's SIGINT) stays ignored.
TEST(Headless, AStopSignalEndsTheRunAfterItsFrame) {
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        auto before = std::signal(sig, SIG_DFL);
        Loop t;
        t.hooks.after_frame = [sig](Game& g) {
            if (g.frame_number() == 3 || g.frame_number() == 5) std::raise(sig);
        };
        EXPECT_EQ(headless::run(t.game, t.hooks, 100), sig);
        EXPECT_EQ(t.game.frame_number(), 3u);
        EXPECT_EQ(std::signal(sig, SIG_IGN), SIG_DFL) << "the handler from before the run is back";
        EXPECT_EQ(headless::run(t.game, t.hooks, 6), 0) << "ignored, and the run goes on";
        EXPECT_EQ(t.game.frame_number(), 6u);
        EXPECT_EQ(std::signal(sig, before), SIG_IGN);
    }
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

// The window itself, on SDL's "dummy" video driver (a window that shows nowhere), so CI runs it
// without a display: the pause while the window is away steps no frame and silences the sound,
// prompts hold the frame that asks them, and what it shows is the frame the game drew.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/host/host_system.h"
#include "runtime/recording.h"
#include "runtime/sdl/window.h"

namespace gx::test {
namespace {

class ScopedVideoDriver {
public:
    ScopedVideoDriver() {
        if (const char* old = SDL_getenv("SDL_VIDEODRIVER")) saved_ = old, had_ = true;
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_EVENTS);
    }
    ~ScopedVideoDriver() {
        SDL_QuitSubSystem(SDL_INIT_TIMER | SDL_INIT_EVENTS);
        SDL_setenv("SDL_VIDEODRIVER", had_ ? saved_.c_str() : "", 1);
    }

private:
    std::string saved_;
    bool had_ = false;
};

class PausableAudio : public RecordingAudio {
public:
    void set_paused(bool paused) override { pauses.push_back(paused); }
    std::vector<bool> pauses;
};

void push_window_event(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    SDL_PushEvent(&e);
}

Uint32 push_event_later(Uint32, void* param) {
    SDL_Event* e = static_cast<SDL_Event*>(param);
    SDL_PushEvent(e);
    return 0;
}

class Window : public ::testing::Test {
protected:
    Window() : game(Services{.audio = &audio, .log = &log, .system = &system}, nullptr) {
        game.add_scene(SceneDef{});
        system.display_w = 1920;
        system.display_h = 1080;
        game.start();
    }
    ScopedVideoDriver driver;
    PausableAudio audio;
    RecordingLog log;
    HostSystem system;
    Game game;
};

TEST_F(Window, AwayStepsNoFrameAndSilencesTheSoundUntilItIsBack) {
    SDL_Event back{};
    back.type = SDL_WINDOWEVENT;
    back.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    std::uint64_t frames_while_away = 0;
    LoopHooks hooks;
    hooks.after_frame = [&](Game& g) {
        if (g.frame_number() == 5) {
            push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
            // A quarter of a second away: 15 frames at 60 a second, were any stepped.
            SDL_AddTimer(250, push_event_later, &back);
        } else if (g.frame_number() > 5 && audio.pauses.size() == 1) {
            ++frames_while_away;  // a frame while the sound is still paused
        }
        if (g.frame_number() == 8) g.end_application();
    };
    ASSERT_EQ(sdl::run_window(game, system, hooks), 0) << SDL_GetError();
    EXPECT_EQ(frames_while_away, 0u);
    EXPECT_EQ(game.frame_number(), 8u);  // it went on from where it was
    EXPECT_EQ(audio.pauses, (std::vector<bool>{true, false}));
}

TEST_F(Window, APromptHoldsTheFrameAndAScriptedAnswerComesFirst) {
    // The app's prompter stands in for a script: it answers the first prompt, so the window
    // never opens a dialog; the second prompt of the same frame finds no answer and would ask
    // the player, who closes the window instead, which cancels it.
    std::vector<std::pair<std::string, std::uint64_t>> asked;
    game.set_prompter([&](Game& g, const PromptRequest& r) -> std::optional<double> {
        asked.emplace_back(r.title, g.frame_number());
        if (r.title == "first") return 7;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return std::nullopt;
    });
    std::vector<double> answers;
    LoopHooks hooks;
    hooks.before_frame = [&](Game& g) {
        if (g.frame_number() + 1 == 3) {
            g.prompt_integer("first", 1, [&](Game&, double v) { answers.push_back(v); });
            g.prompt_integer("second", 2, [&](Game&, double v) { answers.push_back(v); });
        }
    };
    ASSERT_EQ(sdl::run_window(game, system, hooks), 0) << SDL_GetError();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first, "first");
    EXPECT_EQ(asked[1].first, "second");
    EXPECT_EQ(answers, (std::vector<double>{7, 2}));
    EXPECT_EQ(game.prompter() != nullptr, true);  // the window gave the app's prompter back
}

// A scene change at the end of a frame must not show through before the next frame: the window
// shows that frame as the game drew it (as a screenshot of it has it), in its own colour.
TEST(WindowPicture, ShowsEachFrameAsTheGameDrewItAcrossASceneChange) {
    ScopedVideoDriver driver;
    RecordingLog log;
    HostSystem system;
    system.display_w = 1920;
    system.display_h = 1080;
    Game game(Services{.log = &log, .system = &system}, nullptr);
    const Rgb first{36, 18, 40}, second{92, 46, 78};
    SceneDef a, b;
    a.background = first;
    b.background = second;
    game.add_scene(a);
    game.add_scene(b);
    std::vector<Rgb> drawn;  // by frame, as the frame observer (the trace, screenshots) sees it
    game.on_frame_drawn = [&](Game& g) { drawn.push_back(g.draw_list().background); };
    // From the second frame on every frame ends in a scene change, so whichever frames the
    // window's clock lets it show, each is one such.
    LoopHooks hooks;
    hooks.before_frame = [](Game& g) {
        if (g.frame_number() >= 1) g.goto_scene(1 - g.scene_index());
    };
    game.start();
    std::unique_ptr<sdl::OpenWindow> win = sdl::OpenWindow::open(game, system, hooks);
    ASSERT_TRUE(win) << SDL_GetError();
    std::vector<std::string> wrong;
    int shown = 0;
    std::uint64_t seen = 0;
    while (game.frame_number() < 6) {
        ASSERT_TRUE(win->step());
        SDL_Delay(2);
        if (game.frame_number() == seen) continue;
        seen = game.frame_number();
        // What the window shows now, read back from its surface.
        Uint32 px = 0;
        SDL_Rect at{4, 4, 1, 1};
        ASSERT_EQ(SDL_RenderReadPixels(win->renderer(), &at, SDL_PIXELFORMAT_ARGB8888, &px, 4), 0)
            << SDL_GetError();
        const Rgb got{Uint8(px >> 16), Uint8(px >> 8), Uint8(px)};
        const Rgb want = drawn[game.frame_number() - 1];
        if (!(got == want))
            wrong.push_back("frame " + std::to_string(game.frame_number()) + " shows " +
                            std::to_string(got.r) + "," + std::to_string(got.g) + "," +
                            std::to_string(got.b) + " for " + std::to_string(want.r) + "," +
                            std::to_string(want.g) + "," + std::to_string(want.b));
        ++shown;
    }
    EXPECT_GE(shown, 1);
    EXPECT_EQ(wrong, std::vector<std::string>{});
    ASSERT_EQ(drawn.size(), 6u);
    EXPECT_TRUE(drawn[1] == first && drawn[2] == second && drawn[3] == first);
}

}  // namespace
}  // namespace gx::test

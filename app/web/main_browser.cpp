// The game in a web page: the desktop's window code on the page's canvas, driven by the
// browser's animation frames, with the browser's own services around it.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/options.h"
#include "app/save_setup.h"
#include "app/trace.h"
#include "build_config.h"
#include "core/boot.h"
#include "core/scenes.h"
#include "proof/recorder.h"
#include "runtime/art/sprite_loader.h"
#include "runtime/audio/synth.h"
#include "runtime/host/host_system.h"
#include "runtime/recording.h"
#include "runtime/sdl/sdl_audio.h"
#include "runtime/sdl/window.h"
#include "runtime/web/browser_services.h"
#include "runtime/web/fetch_parse_client.h"

namespace {

// How long each animation frame may spend rendering sounds until the bank is complete; the
// short effects come first, so they are ready long before the first tap can ask for them.
constexpr double kSoundBudgetMs = 6;

// Everything the page's game lives on. It outlives main(): the browser calls tick() from then
// on, so none of it may sit on main's stack.
struct Page {
    explicit Page(std::optional<std::uint32_t> seed)
        : files(gx::app::build_file_key()),
          backend(gx::build::backend_url),
          ads(&calls),
          leaderboard(&calls),
          sounds(sound_defs(log)),
          audio(sounds.bank(), log),
          game(services(), gx::shared_sprites()) {
        gx::web::use_browser(system);
        gx::register_game(game);
        game.state<gx::LaunchOptions>().seed = seed;
        // The browser's own modal prompt answers the developer keys' questions, inside the
        // frame that asks them.
        game.set_prompter([](gx::Game&, const gx::PromptRequest& request) {
            return gx::web::ask_number(request.title, request.default_value);
        });
    }

    static std::vector<gx::SoundDef> sound_defs(gx::DebugLog& log) {
        std::vector<gx::SoundDef> defs;
        std::string error;
        if (!gx::parse_embedded_sounds(defs, error)) log.line("SOUND BANK: " + error);
        return defs;
    }

    gx::Services services() {
        return gx::Services{.audio = &audio,
                            .files = &files,
                            .log = &log,
                            .system = &system,
                            .backend = &backend,
                            .ads = &ads,
                            .leaderboard = &leaderboard};
    }

    gx::web::ConsoleLog log;
    gx::web::IndexedDbMapFiles files;
    gx::HostSystem system;
    gx::web::FetchParseClient backend;
    // No advertising and no leaderboard in a browser: these accept every call and show nothing.
    gx::ServiceCalls calls;
    gx::RecordingAds ads;
    gx::RecordingLeaderboard leaderboard;
    gx::SoundBankStepper sounds;
    gx::SdlAudioOut audio;
    gx::Game game;
    // Every run of the game scene, so that its proof can be had while the game posts its score.
    gx::proof::Recorder recorder{game};
    gx::LoopHooks hooks;
    std::unique_ptr<gx::sdl::OpenWindow> window;
    bool sounds_pending = true;
    bool drawn = false;
};

Page* page = nullptr;

// clang-format off
EM_JS(void, show_status, (const char* text), {
    var s = document.getElementById("status");
    if (s) s.textContent = UTF8ToString(text);
});

EM_JS(void, mark_first_frame, (), {
    Module["gorlaxFirstFrameMs"] = performance.now();
});
// clang-format on

void tick() {
    gx::Game& game = page->game;
    if (!page->window->step()) {
        // The game asked to end: the page says so and stops calling.
        emscripten_cancel_main_loop();
        show_status("The game has ended. Reload the page to play again.");
        return;
    }
    if (!page->drawn && game.frame_number() > 0) {
        page->drawn = true;
        mark_first_frame();
    }
    if (page->sounds_pending) page->sounds_pending = page->sounds.step(kSoundBudgetMs);
}

}  // namespace

// The test hook's view of the game: the last frame as one trace line.
extern "C" EMSCRIPTEN_KEEPALIVE const char* gorlax_state_json() {
    static std::string line;
    if (!page) return "";
    line = gx::trace_line(page->game, false);
    return line.c_str();
}

int main(int argc, char** argv) {
    gx::app::Options opt;
    std::string error;
    if (!gx::app::parse_options(argc, argv, opt, error)) {
        std::fprintf(stderr, "gorlax: %s\n", error.c_str());
        return 2;
    }
    page = new Page(opt.seed);
    page->game.start();
    page->window = gx::sdl::OpenWindow::open(page->game, page->system, page->hooks,
                                             gx::sdl::WindowPlace{.sized_by_host = true});
    if (!page->window) {
        show_status("This browser cannot show the game: it offers no WebGL.");
        return 1;
    }
    // The window replaced the clipboard and screenshot hooks with SDL's; the browser's serve
    // the page better.
    gx::web::use_browser(page->system);
    // Every animation frame; the window's pacer runs the game frames that are due.
    emscripten_set_main_loop(tick, 0, 0);
    return 0;
}

// The game in a web page: the desktop's window code on the page's canvas, driven by the
// browser's animation frames, with the browser's own services around it.
#include <emscripten.h>
#include <emscripten/heap.h>
#include <emscripten/html5.h>
#include <emscripten/stack.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/options.h"
#include "app/save_setup.h"
#include "app/trace.h"
#include "build_config.h"
#include "core/boot.h"
#include "core/globals.h"
#include "core/scenes.h"
#include "proof/recorder.h"
#include "runtime/art/sprite_loader.h"
#include "runtime/audio/synth.h"
#include "runtime/host/host_system.h"
#include "runtime/recording.h"
#include "runtime/sdl/window.h"
#include "runtime/web/browser_services.h"
#include "runtime/web/fetch_parse_client.h"
#include "runtime/web/web_audio.h"
#include "screens/game_over.h"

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
          audio(sounds.bank()),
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

    gx::web::PageLog log;
    gx::web::IndexedDbMapFiles files;
    gx::HostSystem system;
    gx::web::FetchParseClient backend;
    // No advertising and no leaderboard in a browser: these accept every call and show nothing.
    gx::ServiceCalls calls;
    gx::RecordingAds ads;
    gx::RecordingLeaderboard leaderboard;
    gx::SoundBankStepper sounds;
    gx::web::WebAudioOut audio;
    gx::Game game;
    // Every run of the game scene, so that its proof can be had while the game posts its score.
    gx::proof::Recorder recorder{game};
    gx::LoopHooks hooks;
    std::unique_ptr<gx::sdl::OpenWindow> window;
    bool sounds_pending = true;
    bool drawn = false;
    bool in_run = false;
    double last_tick_ms = 0;
    double density = 0;  // the device pixel ratio last drawn at
    unsigned long frames_drawn = 0;
};

Page* page = nullptr;

// clang-format off
EM_JS(void, mark_first_frame, (), {
    Module["gorlaxFirstFrameMs"] = performance.now();
});

EM_JS(void, count_drawn_frame, (), {
    Module["gorlaxFramesDrawn"] = (Module["gorlaxFramesDrawn"] || 0) + 1;
});

EM_JS(void, tell_run, (int on), {
    var page = Module["webPage"];
    if (page) page.inRun(!!on);
});

// A change of pixel density alone (a window dragged onto another screen, a zoom) changes no
// size, so no resize event says so: the canvas is told as if the window had been resized, and
// the game draws at the new density at once.
EM_JS(void, announce_resize, (), {
    window.dispatchEvent(new Event("resize"));
});

// After the frame that is being drawn, not inside it.
EM_JS(void, open_audio_soon, (), {
    setTimeout(function () { Module["_gorlax_open_audio"](); }, 0);
});
// clang-format on

// A run is on from the start tap until the game over: the screen stays awake meanwhile.
bool running(const gx::Game& game) {
    return gx::globals(game).Tap_To_Start >= 1 && !game.exists<gx::O_Game_Over>();
}

void tick() {
    gx::Game& game = page->game;
    const double now = emscripten_get_now();
    const double since = page->last_tick_ms > 0 ? now - page->last_tick_ms : 16.7;
    page->last_tick_ms = now;
    const double density = emscripten_get_device_pixel_ratio();
    if (density != page->density) {
        if (page->density > 0) announce_resize();
        page->density = density;
    }
    const auto before = game.frame_number();
    if (!page->window->step()) {
        // The game asked to end: the page says so and stops calling.
        emscripten_cancel_main_loop();
        gx::web::page_message("The game has ended. Reload the page to play again.", true);
        return;
    }
    if (game.frame_number() != before) count_drawn_frame();
    if (!page->drawn && game.frame_number() > 0) {
        page->drawn = true;
        mark_first_frame();
        open_audio_soon();
    }
    if (page->sounds_pending) page->sounds_pending = page->sounds.step(kSoundBudgetMs);
    page->audio.pump(since);
    const bool run = running(game);
    if (run != page->in_run) {
        page->in_run = run;
        tell_run(run ? 1 : 0);
    }
}

}  // namespace

// The test hook's view of the game: the last frame as one trace line.
extern "C" EMSCRIPTEN_KEEPALIVE const char* gorlax_state_json() {
    static std::string line;
    if (!page) return "";
    line = gx::trace_line(page->game, false);
    return line.c_str();
}

// What the game holds of the page's memory: the wasm memory's size, how far the heap has
// grown into it (the static data and the stack below it included), what of that is allocated
// now, and the stack's size.
extern "C" EMSCRIPTEN_KEEPALIVE const char* gorlax_memory_json() {
    static char text[200];
    const struct mallinfo m = mallinfo();
    std::snprintf(
        text, sizeof text, "{\"memory\":%lu,\"heap_top\":%lu,\"allocated\":%lu,\"stack\":%lu}",
        static_cast<unsigned long>(emscripten_get_heap_size()),
        static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(sbrk(0))),
        static_cast<unsigned long>(m.uordblks),
        static_cast<unsigned long>(emscripten_stack_get_base() - emscripten_stack_get_end()));
    return text;
}

extern "C" EMSCRIPTEN_KEEPALIVE void gorlax_open_audio() {
    if (page) page->audio.open();
}

int main(int argc, char** argv) {
    gx::app::Options opt;
    std::string error;
    if (!gx::app::parse_options(argc, argv, opt, error)) {
        // Only the address gives arguments here (?seed=): the game plays without them, and the
        // page says what it would not take, in the terms of the address.
        std::string what = error;
        if (what.rfind("--seed", 0) == 0) what = "?seed=" + what.substr(6);
        gx::web::page_notice("seed", "Ignored: " + what + ".");
        opt = gx::app::Options{};
    }
    page = new Page(opt.seed);
    page->game.start();
    page->window = gx::sdl::OpenWindow::open(page->game, page->system, page->hooks,
                                             gx::sdl::WindowPlace{.sized_by_host = true});
    if (!page->window) {
        gx::web::page_message("This browser cannot show the game: it offers no WebGL.", false);
        return 1;
    }
    // The window replaced the clipboard and screenshot hooks with SDL's; the browser's serve
    // the page better.
    gx::web::use_browser(page->system);
    // Every animation frame; the window's pacer runs the game frames that are due.
    emscripten_set_main_loop(tick, 0, 0);
    return 0;
}

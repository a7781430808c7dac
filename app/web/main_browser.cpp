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
#include "runtime/host/parse_leaderboard.h"
#include "runtime/recording.h"
#include "runtime/sdl/window.h"
#include "runtime/web/browser_services.h"
#include "runtime/web/fetch_parse_client.h"
#include "runtime/web/fetch_queue.h"
#include "runtime/web/web_audio.h"
#include "screens/game_over.h"
#include "storage/backend_session.h"

namespace {

// How long each animation frame may spend rendering sounds until the bank is complete; the
// short effects come first, so they are ready long before the first tap can ask for them.
constexpr double kSoundBudgetMs = 6;

// Everything the page's game lives on. It outlives main(): the browser calls tick() from then
// on, so none of it may sit on main's stack.
struct Page {
    explicit Page(std::optional<std::uint32_t> seed)
        : files(gx::app::build_file_key()),
          backend_user(files),
          board_user(files),
          backend(gx::build::backend_url, gx::web::page_backend_overrides(), log, &backend_user),
          board(make_board(backend, log, board_user)),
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
        if (board) {
            board->set_proof_source([this](double score) { return recorder.proof_for(score); });
            board->start();
        }
    }

    // The leaderboard on the statistics' server, when they go to one.
    static std::unique_ptr<gx::ParseLeaderboard> make_board(gx::ParseClient& backend,
                                                            gx::DebugLog& log,
                                                            gx::LeaderboardAccountStore& account) {
        gx::ParseOverrides page = gx::web::page_backend_overrides();
        gx::LeaderboardEndpoint endpoint{backend.base_url(),
                                         page.app_id.value_or(gx::build::backend_app_id),
                                         page.rest_key.value_or(gx::build::backend_rest_key)};
        if (!backend.enabled() || !gx::parse_key_usable(endpoint.app_id) ||
            !gx::parse_key_usable(endpoint.rest_key))
            return nullptr;
        auto board = std::make_unique<gx::ParseLeaderboard>(
            std::make_unique<gx::web::FetchQueue>(gx::HttpLimits{}), std::move(endpoint), log,
            &account);
        board->set_screens_drawn(true);
        return board;
    }

    static std::vector<gx::SoundDef> sound_defs(gx::DebugLog& log) {
        std::vector<gx::SoundDef> defs;
        std::string error;
        if (!gx::parse_embedded_sounds(defs, error)) log.line("SOUND BANK: " + error);
        return defs;
    }

    gx::Services services() {
        return gx::Services{
            .audio = &audio,
            .files = &files,
            .log = &log,
            .system = &system,
            .backend = &backend,
            .ads = &ads,
            .leaderboard = board ? static_cast<gx::Leaderboard*>(board.get()) : &leaderboard};
    }

    gx::web::PageLog log;
    gx::web::IndexedDbMapFiles files;
    gx::StoreBackendSession backend_user;
    gx::StoreLeaderboardAccount board_user;
    gx::HostSystem system;
    gx::web::FetchParseClient backend;
    std::unique_ptr<gx::ParseLeaderboard> board;  // null without a backend
    // No advertising in a browser, nor a leaderboard without a backend: these accept every
    // call and show nothing.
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
    int entry_revision = -1;  // of the name entry the page's field shows; -1: hidden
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

// The page's own name field over the canvas (index.html), for the leaderboard's first sign-in.
EM_JS(void, show_name_entry, (int busy, const char* message), {
    var entry = window["gorlaxNameEntry"];
    if (entry) entry.show(!!busy, UTF8ToString(message));
});

EM_JS(void, hide_name_entry, (), {
    var entry = window["gorlaxNameEntry"];
    if (entry) entry.hide();
});
EM_JS(void, count_drawn_frame, (), {
    Module["gorlaxFramesDrawn"] = (Module["gorlaxFramesDrawn"] || 0) + 1;
});

EM_JS(void, tell_run, (int on), {
    var page = Module["webPage"];
    if (page) page.inRun(!!on);
});

// A change of pixel density alone (a window dragged onto another screen, a zoom) changes no
// size, so no resize event says so: the page is told as if the window had been resized, and
// shows the game's pixels at the new density at once.
EM_JS(void, announce_resize, (), {
    window.dispatchEvent(new Event("resize"));
});

// After the frame that is being drawn, not inside it.
EM_JS(void, open_audio_soon, (), {
    setTimeout(function () { Module["_gorlax_open_audio"](); }, 0);
});

// The canvas holds the game's own pixels and the browser scales them to the laid-out canvas.
// Two or more screen pixels to each of them: each shows as a block, so the art stays sharp;
// fewer: smoothed, which keeps every pixel's weight. Chosen again whenever the layout or the
// canvas's pixels change, and with the screen's density, which tick() announces as a resize.
EM_JS(void, keep_canvas_sharp, (), {
    var canvas = Module["canvas"];
    if (!canvas) return;
    var choose = function() {
        var r = canvas.getBoundingClientRect();
        var scale = canvas.width > 0 ? r.width * devicePixelRatio / canvas.width : 1;
        canvas.style.imageRendering = scale >= 2 ? "pixelated" : "auto";
    };
    window.addEventListener("resize", choose);
    new MutationObserver(choose).observe(canvas, { attributes: true, attributeFilter: ["width", "height"] });
    choose();
});
// clang-format on

// A run is on from the start tap until the game over: the screen stays awake meanwhile.
bool running(const gx::Game& game) {
    return gx::globals(game).Tap_To_Start >= 1 && !game.exists<gx::O_Game_Over>();
}

// Keeps the page's name field in step with the leaderboard's name entry.
void sync_name_entry() {
    gx::ParseLeaderboard* board = page->board.get();
    if (!board) return;
    if (board->screen() != gx::LeaderboardScreens::Screen::name_entry) {
        if (page->entry_revision >= 0) hide_name_entry();
        page->entry_revision = -1;
        return;
    }
    const int revision = board->revision();
    if (revision == page->entry_revision) return;
    page->entry_revision = revision;
    const gx::NameEntryView entry = board->name_entry();
    show_name_entry(entry.busy ? 1 : 0, entry.message.c_str());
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
        page->backend.write_losses();
        if (page->board) page->board->write_losses();
        return;
    }
    sync_name_entry();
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

// The page's name field: the name the player confirmed, or the field closed.
extern "C" EMSCRIPTEN_KEEPALIVE void gorlax_enter_name(const char* name) {
    if (page && page->board) page->board->enter_name(name ? name : "");
}

extern "C" EMSCRIPTEN_KEEPALIVE void gorlax_close_screen() {
    if (page && page->board) page->board->close_screen();
}

// The page is being put away (closed, reloaded, sent to the background): what was lost so far.
extern "C" EMSCRIPTEN_KEEPALIVE void gorlax_page_hidden() {
    if (!page) return;
    page->backend.write_losses();
    if (page->board) page->board->write_losses();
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
    // The leaderboard's board is drawn by the window over the paused game; its name entry is
    // the page's own field, which a phone's keyboard can type into.
    page->window = gx::sdl::OpenWindow::open(page->game, page->system, page->hooks,
                                             gx::sdl::WindowPlace{.sized_by_host = true,
                                                                  .port_pixels = true,
                                                                  .screens = page->board.get(),
                                                                  .host_enters_names = true});
    if (!page->window) {
        gx::web::page_message("This browser cannot show the game: it offers no WebGL.", false);
        return 1;
    }
    // The window replaced the clipboard and screenshot hooks with SDL's; the browser's serve
    // the page better.
    gx::web::use_browser(page->system);
    keep_canvas_sharp();
    // Every animation frame; the window's pacer runs the game frames that are due.
    emscripten_set_main_loop(tick, 0, 0);
    return 0;
}

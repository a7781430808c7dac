// gorlax: plays in a window by default; runs headless for tests, benchmarks and checks. The
// build says what this program has besides the headless game (each 0 or 1): the window with its
// sound device, screenshots on the window's renderer, the libcurl backend client. A build
// without them reads no header of SDL or libcurl and links neither.
#if !defined(GORLAX_HAS_WINDOW) || !defined(GORLAX_HAS_SCREENSHOTS) || \
    !defined(GORLAX_HAS_PARSE_CLIENT)
#error "the build names what this program has: GORLAX_HAS_WINDOW, _SCREENSHOTS, _PARSE_CLIENT"
#endif
#include <time.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "app/autoplay.h"
#include "app/backend_setup.h"
#include "app/icon.h"
#include "app/message_text.h"
#include "app/options.h"
#include "app/save_setup.h"
#include "app/script.h"
#include "app/trace.h"
#include "app/verifier.h"
#include "app/window_settings.h"
#include "build_config.h"
#include "core/boot.h"
#include "core/kinds.h"
#include "core/scenes.h"
#include "proof/proof.h"
#include "proof/recorder.h"
#include "runtime/art/sprite_loader.h"
#include "runtime/audio/sound_bank.h"
#include "runtime/headless/headless_loop.h"
#include "runtime/host/background_map_files.h"
#include "runtime/host/file_log.h"
#include "runtime/host/host_system.h"
#include "runtime/host/output_file.h"
#include "runtime/host/parse_leaderboard.h"
#include "runtime/host/secure_map_file.h"
#include "runtime/recording.h"
#include "storage/backend_session.h"
#include "storage/store_access.h"
#if GORLAX_HAS_PARSE_CLIENT
#include "runtime/host/http_queue.h"
#include "runtime/host/parse_client.h"
#endif
#if GORLAX_HAS_SCREENSHOTS
#include "runtime/sdl/canvas.h"
#endif
#if GORLAX_HAS_WINDOW
#include "runtime/sdl/sdl_audio.h"
#include "runtime/sdl/window.h"
#endif

#ifndef GORLAX_BUILD_NAME
#define GORLAX_BUILD_NAME "this build"
#endif

namespace {

using gx::app::Options;

constexpr gx::app::BuildParts kParts{.window = GORLAX_HAS_WINDOW,
                                     .screenshots = GORLAX_HAS_SCREENSHOTS,
                                     .backend_client = GORLAX_HAS_PARSE_CLIENT,
                                     .name = GORLAX_BUILD_NAME};

double thread_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

bool read_file(const std::string& path, std::string& out) {
    // A folder opens and reads as nothing, which would pass for an empty script; a pipe or a
    // device could be read for ever.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// The script and the trace file, before anything else starts; false (with a message) when one
// cannot be had.
bool open_script_and_trace(const Options& opt, gx::Script& script, gx::OutputFile& trace) {
    if (opt.script) {
        std::string text, error;
        if (!read_file(*opt.script, text)) {
            std::error_code ec;
            const bool folder = std::filesystem::is_directory(*opt.script, ec);
            std::fprintf(stderr, "gorlax: cannot read the script %s%s\n",
                         gx::app::shown(*opt.script, 200).c_str(),
                         folder ? ": it is a folder, not a file" : "");
            return false;
        }
        if (!script.parse(text, error)) {
            std::fprintf(stderr, "gorlax: %s\n", error.c_str());
            return false;
        }
    }
    // Traces run to tens of megabytes: written in large blocks, not small ones (which under
    // Node.js cost a system call each).
    if (opt.trace && !trace.open(*opt.trace, 1 << 20)) {
        std::fprintf(stderr, "gorlax: cannot write the trace %s: %s\n",
                     gx::app::shown(*opt.trace, 200).c_str(), trace.error().c_str());
        return false;
    }
    return true;
}

// Headless: a recorder on simulated time. In a window: the sound device playing `bank`, opened
// once the first picture is up (silence with one log line when there is none).
std::unique_ptr<gx::AudioOut> make_audio(bool headless, gx::DebugLog& log,
                                         std::shared_ptr<const gx::SoundBank> bank) {
#if GORLAX_HAS_WINDOW
    if (!headless)
        return std::make_unique<gx::SdlAudioOut>(std::move(bank), log, /*open_now=*/false);
#endif
    auto recorder = std::make_unique<gx::RecordingAudio>();
    recorder->keep_calls = false;
    return recorder;
}

#if GORLAX_HAS_PARSE_CLIENT
// The leaderboard client when the statistics client sends (`backend_enabled`) and the keys can
// be sent; else null, with a line in the log when that is not plain.
std::unique_ptr<gx::ParseLeaderboard> make_leaderboard(bool backend_enabled, bool secure,
                                                       gx::LeaderboardEndpoint endpoint,
                                                       gx::DebugLog& log,
                                                       gx::LeaderboardAccountStore& account) {
    // The statistics client has said why it does not send, if it does not.
    if (!backend_enabled || !gx::parse_key_usable(endpoint.app_id) ||
        !gx::parse_key_usable(endpoint.rest_key))
        return nullptr;
    std::string why;
    std::unique_ptr<gx::HttpSender> http = gx::make_http_queue(secure, gx::HttpLimits{}, why);
    if (!http) {
        log.line("leaderboard: " + why + "; no leaderboard");
        return nullptr;
    }
    return std::make_unique<gx::ParseLeaderboard>(std::move(http), std::move(endpoint), log,
                                                  &account);
}
#endif

// The platform services of one run. Headless runs (tests, benchmarks, autoplay) never start a
// process and send records only when the environment names a backend (GORLAX_PARSE_URL); the
// window sends records when the build or the environment names one, and opens shared links in
// the system browser. Saves are written by a thread of their own, headless too, so that a run
// measures the frames a window has, and a visit to an unchanged file reads it from memory: no
// frame waits for the disk.
struct Platform {
    Platform(const Options& opt, const std::filesystem::path& save_dir, gx::DebugLog& log,
             std::shared_ptr<const gx::SoundBank> sounds)
        : disk(save_dir, gx::app::build_file_key(), /*remember_maps=*/true),
          files(disk),
          backend_user(files),
          board_user(files),
          recorded_backend(&calls),
          ads(&calls),
          leaderboard(&calls),
          // The window opens the sound device once its first picture is up.
          audio(make_audio(opt.headless, log, std::move(sounds))) {
        system.platform_value = opt.platform;
        system.browser = opt.browser;
        if (opt.display) {
            system.display_w = opt.display->first;
            system.display_h = opt.display->second;
        } else if (!opt.headless) {
            system.display_w = system.display_h = 0;  // the window asks the device
        }
#if GORLAX_HAS_PARSE_CLIENT
        gx::ParseOverrides env =
            gx::ParseOverrides::from_environment(gx::app::parse_setting_names());
        if (!opt.headless || (env.url && !env.url->empty())) {
            gx::LeaderboardEndpoint endpoint;
            endpoint.app_id = env.app_id.value_or(gx::build::backend_app_id);
            endpoint.rest_key = env.rest_key.value_or(gx::build::backend_rest_key);
            parse = std::make_unique<gx::ParseClient>(gx::build::backend_url, std::move(env), log,
                                                      &backend_user);
            // The leaderboard lives on the same server, whenever the statistics go to one.
            endpoint.base_url = parse->base_url();
            board = make_leaderboard(parse->enabled(), parse->secure(), std::move(endpoint), log,
                                     board_user);
        }
#endif
        if (opt.leaderboard_name && !board)
            log.line("leaderboard: no backend address is set; --leaderboard-name is not used");
        if (!opt.headless) system.url_opener = gx::open_in_system_browser;
    }

    gx::Services services(gx::DebugLog& log) {
        gx::ParseApi& backend = parse ? static_cast<gx::ParseApi&>(*parse) : recorded_backend;
        gx::Leaderboard& scores = board ? static_cast<gx::Leaderboard&>(*board) : leaderboard;
        return gx::Services{.audio = audio.get(),
                            .files = &files,
                            .log = &log,
                            .system = &system,
                            .backend = &backend,
                            .ads = &ads,
                            .leaderboard = &scores};
    }

    gx::DirectorySecureMapFiles disk;
    gx::BackgroundMapFiles files;  // written by its own thread, all of it before it goes
    gx::StoreBackendSession backend_user;
    gx::StoreLeaderboardAccount board_user;
    gx::HostSystem system;
    gx::ServiceCalls calls;
    gx::RecordingParseApi recorded_backend;
#if GORLAX_HAS_PARSE_CLIENT
    std::unique_ptr<gx::ParseClient> parse;
#else
    std::unique_ptr<gx::ParseApi> parse;  // never made: this program has no backend client
#endif
    gx::RecordingAds ads;
    // Without a backend no leaderboard is available: this one accepts every call.
    gx::RecordingLeaderboard leaderboard;
    std::unique_ptr<gx::ParseLeaderboard> board;  // the real one, on the backend's server
    std::unique_ptr<gx::AudioOut> audio;
};

// Watches every drawn frame: the game-over count, the trace and the screenshots. Its own time
// is kept out of the frame times. Frame times are only ever reported, and reading a thread's
// CPU clock is a system call: runs without a report skip it, and the observer is timed only
// when it writes a trace or takes screenshots (counting the game overs costs next to nothing).
class FrameObserver {
public:
    FrameObserver(const Options& opt, std::shared_ptr<const gx::SpriteRegistry> sprites,
                  gx::OutputFile& trace)
        : timed(opt.report.has_value()),
          opt_(opt),
          sprites_(std::move(sprites)),
          trace_(trace),
          self_timed_(timed && (trace.is_open() || !opt.screenshots.empty())) {}

    void on_frame_drawn(gx::Game& g) {
        double t0 = self_timed_ ? thread_cpu_us() : 0;
        g.each_entity([&](const gx::Entity& e) {
            if (e.kind == gx::kind::O_Game_Over && seen_game_overs_.insert(e.id).second)
                ++game_overs;
        });
        if (trace_.is_open() && !trace_.failed()) {
            trace_.write(gx::trace_line(g, opt_.trace_draw));
            trace_.write("\n");
            if (trace_.failed()) trace_lost();
        }
        for (const auto& shot : opt_.screenshots) {
            if (shot.frame != g.frame_number()) continue;
            std::string err;
            if (!render_png(g.draw_list(), shot.path, err)) {
                std::fprintf(stderr, "gorlax: cannot write the screenshot %s: %s\n",
                             gx::app::shown(shot.path, 200).c_str(), err.c_str());
                exit_code = 1;
            }
        }
        if (self_timed_) observer_us += thread_cpu_us() - t0;
    }

    // One canvas (and so one texture atlas) for every PNG of the run, sized to the port.
    bool render_png(const gx::DrawList& list, const std::string& path, std::string& err) {
#if GORLAX_HAS_SCREENSHOTS
        int w = 0, h = 0;
        gx::sdl::SoftwareCanvas::screenshot_size(list.view, w, h);
        if (!canvas_ || canvas_->width() != w || canvas_->height() != h)
            canvas_ = std::make_unique<gx::sdl::SoftwareCanvas>(sprites_, w, h);
        canvas_->draw(list);
        return canvas_->save_png(path, err);
#else
        err = std::string(GORLAX_BUILD_NAME) + " has no renderer to draw it with";
        return false;
#endif
    }

    // The trace's last bytes and its close, at the end of the run; false (said once) when any
    // of it was lost.
    bool finish_trace() {
        if (!trace_.is_open()) return !trace_.failed();
        if (trace_.failed() || trace_.close()) return !trace_.failed();
        trace_lost();
        return false;
    }

    // The screenshots whose frame never came: each said once, and the run fails.
    void report_missed_screenshots(std::uint64_t last_frame) {
        for (const auto& shot : opt_.screenshots) {
            if (shot.frame <= last_frame) continue;
            std::fprintf(stderr,
                         "gorlax: no screenshot %s: frame %llu never came (the run ended after "
                         "frame %llu)\n",
                         gx::app::shown(shot.path, 200).c_str(),
                         static_cast<unsigned long long>(shot.frame),
                         static_cast<unsigned long long>(last_frame));
            exit_code = 1;
        }
    }

    const bool timed;
    double observer_us = 0;
    double frame_start_us = 0;
    long long game_overs = 0;
    gx::FrameTimes times;
    int exit_code = 0;

private:
    const Options& opt_;
    std::shared_ptr<const gx::SpriteRegistry> sprites_;
    void trace_lost() {
        std::fprintf(stderr, "gorlax: cannot write the trace %s: %s; the trace stops there\n",
                     gx::app::shown(*opt_.trace, 200).c_str(), trace_.error().c_str());
        exit_code = 1;
    }

    gx::OutputFile& trace_;
    std::set<gx::EntityId> seen_game_overs_;
#if GORLAX_HAS_SCREENSHOTS
    std::unique_ptr<gx::sdl::SoftwareCanvas> canvas_;
#endif
    const bool self_timed_;
};

// Around every frame, for either backend: scripted and automatic input before it, the frame's
// time after it.
gx::LoopHooks frame_hooks(const Options& opt, gx::Script& script, gx::Autoplay& autoplay,
                          FrameObserver& observer) {
    gx::LoopHooks hooks;
    hooks.before_frame = [&](gx::Game& g) {
        script.before_frame(g);
        if (opt.autoplay) autoplay.before_frame(g);
        observer.observer_us = 0;
        if (observer.timed) observer.frame_start_us = thread_cpu_us();
    };
    hooks.after_frame = [&](gx::Game& g) {
        if (observer.timed)
            observer.times.add(thread_cpu_us() - observer.frame_start_us - observer.observer_us);
        if (!opt.headless && opt.frames && g.frame_number() >= *opt.frames) g.end_application();
    };
    return hooks;
}

std::optional<std::filesystem::path> make_save_dir(const Options& opt) {
    std::filesystem::path dir =
        opt.save_dir ? std::filesystem::path(*opt.save_dir) : gx::app::default_save_dir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "gorlax: cannot create the save folder %s: %s\n", dir.string().c_str(),
                     ec.message().c_str());
        return std::nullopt;
    }
    return dir;
}

// Plays one launch to its end; the exit status.
int play(const Options& opt) {
    // The art is drawn while the save folder, the log, the script, the platform and the window
    // are set up; shared_sprites() below waits for it, and the thread is joined on every way out.
#ifndef __EMSCRIPTEN__
    std::jthread art_warm_up;
    try {
        art_warm_up = std::jthread([] { gx::shared_sprites(); });
    } catch (const std::system_error&) {
        // No thread to be had: the art is drawn below, on this one.
    }
#endif  // the browser build has one thread: the art is drawn below
    // And the window's sounds, on threads of their own, from here on.
    std::string sound_error;
    std::shared_ptr<const gx::SoundBank> sounds =
        opt.headless ? nullptr : gx::load_sound_bank(sound_error, true);
    std::optional<std::filesystem::path> save_dir = make_save_dir(opt);
    if (!save_dir) return 1;
    std::string log_path = opt.log ? *opt.log : (*save_dir / "gorlax.log").string();
    gx::FileLog log(log_path);
    if (!log.ok())
        std::fprintf(stderr, "gorlax: cannot open the log %s: %s; going on without it\n",
                     gx::app::shown(log_path, 200).c_str(), log.error().c_str());
    if (!sound_error.empty()) log.line("SOUND BANK: " + sound_error);

    gx::Script script;
    gx::OutputFile trace;
    if (!open_script_and_trace(opt, script, trace)) return 1;
    if (opt.proof_out) {
        std::error_code ec;
        std::filesystem::create_directories(*opt.proof_out, ec);
        if (ec || !std::filesystem::is_directory(*opt.proof_out, ec)) {
            std::fprintf(stderr, "gorlax: cannot make the proof folder %s\n",
                         gx::app::shown(*opt.proof_out, 200).c_str());
            return 1;
        }
    }

    Platform platform(opt, *save_dir, log, sounds);
#if GORLAX_HAS_WINDOW
    // Starting the window's graphics driver is most of a launch: it starts now, hidden, while
    // the art and the sounds are still on their threads, and shows with the game's first frame.
    gx::sdl::WindowPlace window;
    window.title = "Gorlax";
    std::unique_ptr<gx::sdl::OpenWindow> window_made;
    if (!opt.headless) window_made = gx::sdl::OpenWindow::create(window);
#endif
    auto sprites = gx::shared_sprites();
    gx::Game game(platform.services(log), sprites);
    gx::register_game(game);
    game.state<gx::LaunchOptions>().seed = opt.seed;

    FrameObserver observer(opt, sprites, trace);
    game.on_frame_drawn = [&](gx::Game& g) { observer.on_frame_drawn(g); };
    // Every run of the game scene is recorded, so that its proof can be had at its game over.
    gx::proof::Recorder recorder(game);
    long long proofs_written = 0;
    if (opt.proof_out) {
        recorder.on_game_over = [&](const std::string& proof) {
            std::string path = (std::filesystem::path(*opt.proof_out) /
                                ("proof-" + std::to_string(++proofs_written) + ".json"))
                                   .string();
            std::string error;
            if (!gx::write_whole_file(path, proof + "\n", error)) {
                std::fprintf(stderr, "gorlax: cannot write the proof %s: %s\n",
                             gx::app::shown(path, 200).c_str(), error.c_str());
                observer.exit_code = 1;
            }
        };
    }
    // Each score goes to the leaderboard with the proof of its run.
    if (platform.board) {
        platform.board->set_proof_source(
            [&recorder](double score) { return recorder.proof_for(score); });
        platform.board->set_screens_drawn(!opt.headless);
        platform.board->start(opt.leaderboard_name);
    }
    gx::Autoplay autoplay;
    gx::LoopHooks hooks = frame_hooks(opt, script, autoplay, observer);
    // A prompt takes the script's answer when it has one; otherwise the window asks the player,
    // and a headless run takes the default.
    game.set_prompter([&](gx::Game& g, const gx::PromptRequest&) {
        return script.take_answer(g.frame_number());
    });

    game.start();
    if (opt.headless) {
        // The developer screenshot key renders the last frame the same way as --screenshot.
        platform.system.on_capture = [&](const std::string& path) {
            std::string err;
            if (!observer.render_png(game.draw_list(), path, err))
                std::fprintf(stderr, "gorlax: cannot write the screenshot %s: %s\n",
                             gx::app::shown(path, 200).c_str(), err.c_str());
        };
        if (int sig = gx::headless::run(game, hooks, opt.frames.value_or(3600))) {
            std::fprintf(stderr, "gorlax: stopped by signal %d after frame %llu\n", sig,
                         static_cast<unsigned long long>(game.frame_number()));
            observer.exit_code = 128 + sig;
        }
        // Headless frames outrun the network by far: the requests made in the run get their
        // answers (each bounded by the client's timeouts) before it ends. The window never
        // waits for them.
#if GORLAX_HAS_PARSE_CLIENT
        if (platform.parse) platform.parse->drain();
        if (platform.board) platform.board->drain();
#endif
    }
#if GORLAX_HAS_WINDOW
    else {
        const std::filesystem::path window_file = *save_dir / gx::app::kWindowSettingsFile;
        std::string problem;
        gx::app::WindowSettings settings = gx::app::read_window_settings(window_file, &problem);
        if (!problem.empty()) {
            std::fprintf(stderr, "gorlax: window settings: %s\n",
                         gx::app::shown(problem, 300).c_str());
            log.line("window: settings: " + problem);
        }
        window.fullscreen = opt.fullscreen || settings.fullscreen;
        window.on_fullscreen = [&](bool on) {
            settings.fullscreen = on;
            std::string why;
            if (!gx::app::write_window_settings(window_file, settings, &why))
                log.line("window: settings not saved: " + why);
        };
        gx::Image grid, icon;
        std::string icon_error;
        if (gx::app::icon_grid(game.sprites(), grid, icon_error))
            icon = gx::app::icon_image(grid, 128);
        window.icon = &icon;
        window.on_first_frame = [&] {
            if (auto* device = dynamic_cast<gx::SdlAudioOut*>(platform.audio.get())) device->open();
        };
        // The leaderboard's name entry and board, drawn over the paused game.
        window.screens = platform.board.get();
        // The first picture comes with every sound ready to play.
        if (sounds) sounds->wait();
        if (!window_made ||
            gx::sdl::run_window(game, platform.system, hooks, window, std::move(window_made)) != 0)
            observer.exit_code = 1;
    }
#endif
    // Every save of the launch is on disk before it ends; one that failed is logged.
    gx::sini_flush(gx::store(game));
    observer.finish_trace();
    observer.report_missed_screenshots(game.frame_number());

    if (opt.report) {
        gx::ReportExtras extras;
        extras.game_overs = observer.game_overs;
        extras.times = &observer.times;
        std::string error;
        if (!gx::write_whole_file(*opt.report, gx::report_json(game, extras) + "\n", error)) {
            std::fprintf(stderr, "gorlax: cannot write the report %s: %s\n",
                         gx::app::shown(*opt.report, 200).c_str(), error.c_str());
            return 1;
        }
    }
    return observer.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Big blocks (sound buffers, sprite frames, texture pages) go back to the system when freed.
    // Left to itself, glibc raises its threshold for that after the first big free and from then
    // on keeps what is freed, in every worker thread's arena: 16 MB at the title of a window run.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // And one arena for every thread: the art's and the sounds' workers, the graphics driver's
    // and the audio device's threads each kept a heap of their own otherwise, with what they
    // freed left in it: 3 MB at the title. They allocate seldom enough not to wait on each other.
    mallopt(M_ARENA_MAX, 1);
    // The graphics driver takes a few megabytes for each frame's drawing and gives them back.
    // Trimmed at each of those frees, the heap would grow again at the next frame: system calls
    // and page faults, and with the driver's threads a flush of every core's page tables, each
    // frame (a third of the window's CPU at the title, with software GL).
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
#endif
    Options opt;
    std::string error;
    if (!gx::app::parse_options(argc, argv, opt, error)) {
        std::fprintf(stderr, "gorlax: %s\nTry 'gorlax --help'.\n", error.c_str());
        return 2;
    }
    if (opt.help) {
        std::fputs(gx::app::usage(kParts).c_str(), stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("gorlax %s\n", gx::build::version);
        return 0;
    }
    if (opt.export_sounds) return gx::app::export_sounds(*opt.export_sounds);
    if (opt.sim_id) {
        std::printf("%s\n", gx::proof::simulation_id());
        return 0;
    }
    if (opt.verify_proof)
        return gx::app::verify_proof_file(*opt.verify_proof, std::cout, std::cerr);
    if (opt.verify_proofs) {
        // Straight from the descriptor: a request is answered as soon as its line is in, however
        // little else has come.
        return gx::app::verify_proofs(
            [](char* to, std::size_t n) -> std::size_t {
                while (true) {
                    ssize_t got = ::read(0, to, n);
                    if (got >= 0) return static_cast<std::size_t>(got);
                    if (errno != EINTR) return 0;
                }
            },
            std::cout);
    }
    // What this program leaves out is refused before anything starts, never quietly skipped.
    const gx::ParseOverrides env =
        gx::ParseOverrides::from_environment(gx::app::parse_setting_names());
    const std::string missing = gx::app::missing_part(
        opt, kParts, opt.headless && env.url.has_value() && !env.url->empty());
    if (!missing.empty()) {
        std::fprintf(stderr, "gorlax: %s\nTry 'gorlax --help'.\n", missing.c_str());
        return 2;
    }
    try {
        return play(opt);
    } catch (const std::logic_error& e) {
        // A fault of the build itself, found at its first start (two kinds on one number, a
        // sound the bank numbers otherwise): said plainly instead of as a crash.
        std::fprintf(stderr, "gorlax: %s\n", e.what());
        return 70;
    }
}

// gorlax: plays in a window by default; runs headless for tests, benchmarks and checks.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "build_config.h"
#include "core/autoplay.h"
#include "core/boot.h"
#include "core/kinds.h"
#include "core/scenes.h"
#include "runtime/art/sprite_loader.h"
#include "runtime/parse_client.h"
#include "runtime/recording.h"
#include "runtime/script.h"
#include "runtime/sdl/canvas.h"
#include "runtime/sdl/window.h"
#include "runtime/secure_map_file.h"
#include "runtime/trace.h"

namespace {

double thread_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    gx::app::Options opt;
    std::string error;
    if (!gx::app::parse_options(argc, argv, opt, error)) {
        std::fprintf(stderr, "gorlax: %s\nTry 'gorlax --help'.\n", error.c_str());
        return 2;
    }
    if (opt.help) {
        std::fputs(gx::app::usage(), stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("gorlax %s\n", gx::build::version);
        return 0;
    }
    if (opt.export_sounds) return gx::app::export_sounds(*opt.export_sounds);

    std::filesystem::path save_dir =
        opt.save_dir ? std::filesystem::path(*opt.save_dir) : gx::default_save_dir();
    std::error_code ec;
    std::filesystem::create_directories(save_dir, ec);
    if (ec) {
        std::fprintf(stderr, "gorlax: cannot create the save folder %s: %s\n",
                     save_dir.string().c_str(), ec.message().c_str());
        return 1;
    }
    std::string log_path = opt.log ? *opt.log : (save_dir / "gorlax.log").string();
    gx::FileLog log(log_path);
    if (!log.ok())
        std::fprintf(stderr, "gorlax: cannot open the log %s; going on without it\n",
                     log_path.c_str());

    gx::Script script;
    if (opt.script) {
        std::string text;
        if (!read_file(*opt.script, text)) {
            std::fprintf(stderr, "gorlax: cannot read the script %s\n", opt.script->c_str());
            return 1;
        }
        if (!script.parse(text, error)) {
            std::fprintf(stderr, "gorlax: %s\n", error.c_str());
            return 1;
        }
    }

    std::ofstream trace;
    if (opt.trace) {
        trace.open(*opt.trace, std::ios::binary | std::ios::trunc);
        if (!trace) {
            std::fprintf(stderr, "gorlax: cannot write the trace %s\n", opt.trace->c_str());
            return 1;
        }
    }

    gx::DirectorySecureMapFiles files(save_dir, gx::build_file_key());
    gx::DesktopSystem system;
    system.platform_value = opt.platform;
    system.browser = opt.browser;
    if (opt.display) {
        system.display_w = opt.display->first;
        system.display_h = opt.display->second;
    } else if (!opt.headless) {
        system.display_w = system.display_h = 0;  // the window asks the device
    }
    gx::ServiceCalls calls;
    // Headless runs (tests, benchmarks, autoplay) never send records; the window does, when the
    // build names a backend.
    gx::RecordingBackend recorded_backend(&calls);
    std::unique_ptr<gx::ParseClient> parse;
    if (!opt.headless) parse = std::make_unique<gx::ParseClient>(gx::build::backend_url, log);
    gx::Backend& backend = parse ? static_cast<gx::Backend&>(*parse) : recorded_backend;
    gx::RecordingAds ads(&calls);
    gx::RecordingLeaderboard leaderboard(&calls);
    std::unique_ptr<gx::AudioOut> audio = gx::app::make_audio(opt.headless, log);

    auto sprites = gx::shared_sprites();
    gx::Services services{audio.get(), &files, &log, &system, &backend, &ads, &leaderboard};
    gx::Game game(services, sprites);
    gx::register_game(game);
    game.state<gx::LaunchOptions>().seed = opt.seed;

    gx::FrameTimes times;
    long long game_overs = 0;
    std::set<gx::EntityId> seen_game_overs;
    double observer_us = 0;
    // One canvas (and so one texture atlas) for every PNG of the run, sized to the port.
    std::unique_ptr<gx::sdl::SoftwareCanvas> canvas;
    auto render_png = [&](const gx::DrawList& list, const std::string& path, std::string& err) {
        int w = 0, h = 0;
        gx::sdl::SoftwareCanvas::screenshot_size(list.view, w, h);
        if (!canvas || canvas->width() != w || canvas->height() != h)
            canvas = std::make_unique<gx::sdl::SoftwareCanvas>(sprites, w, h);
        canvas->draw(list);
        return canvas->save_png(path, err);
    };
    int exit_code = 0;

    game.on_frame_drawn = [&](gx::Game& g) {
        double t0 = thread_cpu_us();
        g.each_entity([&](const gx::Entity& e) {
            if (e.kind == gx::kind::O_Game_Over && seen_game_overs.insert(e.id).second)
                ++game_overs;
        });
        if (trace.is_open()) trace << gx::trace_line(g, opt.trace_draw) << '\n';
        for (const auto& shot : opt.screenshots) {
            if (shot.frame != g.frame_number()) continue;
            std::string err;
            if (!render_png(g.draw_list(), shot.path, err)) {
                std::fprintf(stderr, "gorlax: screenshot %s: %s\n", shot.path.c_str(), err.c_str());
                exit_code = 1;
            }
        }
        observer_us += thread_cpu_us() - t0;
    };

    gx::Autoplay autoplay;
    auto before = [&](gx::Game& g) {
        script.before_frame(g);
        if (opt.autoplay) autoplay.before_frame(g);
    };

    game.start();
    if (opt.headless) {
        // The developer screenshot key renders the last frame the same way as --screenshot.
        system.on_capture = [&](const std::string& path) {
            std::string err;
            if (!render_png(game.draw_list(), path, err))
                std::fprintf(stderr, "gorlax: screenshot %s: %s\n", path.c_str(), err.c_str());
        };
        std::uint64_t frames = opt.frames.value_or(3600);
        while (game.frame_number() < frames && !game.quit_requested()) {
            before(game);
            observer_us = 0;
            double t0 = thread_cpu_us();
            game.frame();
            times.add(thread_cpu_us() - t0 - observer_us);
            // Headless, an unanswered prompt is cancelled: it takes its default.
            if (game.pending_prompt() && !script.answer_prompt(game))
                game.answer_prompt(std::nullopt);
        }
    } else {
        gx::sdl::WindowHooks hooks;
        double frame_start_us = 0;
        hooks.before_frame = [&](gx::Game& g) {
            before(g);
            observer_us = 0;
            frame_start_us = thread_cpu_us();
        };
        hooks.after_frame = [&](gx::Game& g) {
            times.add(thread_cpu_us() - frame_start_us - observer_us);
            if (g.pending_prompt()) script.answer_prompt(g);
            if (opt.frames && g.frame_number() >= *opt.frames) g.end_application();
        };
        if (gx::sdl::run_window(game, system, hooks) != 0) exit_code = 1;
    }

    if (opt.report) {
        gx::ReportExtras extras;
        extras.game_overs = game_overs;
        extras.times = &times;
        if (!write_file(*opt.report, gx::report_json(game, extras) + "\n")) {
            std::fprintf(stderr, "gorlax: cannot write the report %s\n", opt.report->c_str());
            exit_code = 1;
        }
    }
    return exit_code;
}

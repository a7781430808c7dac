// What the backend costs the game's frame: the game-over upload call by call, and whole quick
// games frame by frame, with no backend, with the network down (nothing listens), and with a
// server that takes every connection and never answers.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/autoplay.h"
#include "core/boot.h"
#include "core/globals.h"
#include "core/scenes.h"
#include "player/player.h"
#include "runtime/art/sprite_loader.h"
#include "runtime/game.h"
#include "runtime/host/parse_client.h"
#include "runtime/host/secure_map_file.h"
#include "runtime/recording.h"
#include "screens/game_over.h"
#include "screens/tips.h"

namespace {

enum Network { none, down, silent };

// A loopback port: closed (nothing listens), or listening without ever accepting, so that a
// connection is made and its request never answered.
struct Port {
    int fd = -1;
    int port = 0;
    explicit Port(bool listening) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        if (listening) {
            listen(fd, 128);
        } else {
            close(fd);
            fd = -1;
        }
    }
    ~Port() {
        if (fd >= 0) close(fd);
    }
};

struct Client {
    std::unique_ptr<Port> port;
    gx::NullLog log;
    std::unique_ptr<gx::ParseClient> parse;
    gx::RecordingParseApi recording;

    explicit Client(Network n) {
        if (n == none) return;
        port = std::make_unique<Port>(n == silent);
        gx::ParseOverrides o;
        o.url = "http://127.0.0.1:" + std::to_string(port->port);
        o.app_id = std::string(40, 'a');
        o.rest_key = std::string(40, 'b');
        parse = std::make_unique<gx::ParseClient>("", o, log);
        parse->init("", "", "");
    }
    gx::ParseApi& backend() { return parse ? static_cast<gx::ParseApi&>(*parse) : recording; }
};

// The five fields and the save of one game over, as the game makes them.
void BM_GameOverUpload(benchmark::State& state) {
    Client c(static_cast<Network>(state.range(0)));
    gx::ParseApi& b = c.backend();
    double score = 0;
    for (auto _ : state) {
        int o = b.create_object("GX_stats");
        b.set_field(o, "gx_score", ++score);
        b.set_field(o, "gx_games_nb", 1.0);
        b.set_field(o, "gx_jumps_nb", 12.0);
        b.set_field(o, "gx_time_played", 3456.0);
        b.set_field(o, "gx_platform", std::string("Other"));
        b.save(o);
    }
}
BENCHMARK(BM_GameOverUpload)->ArgName("network")->Arg(none)->Arg(down)->Arg(silent);

double now_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Games that end at the first enemy, one after another, so that game overs come often: the
// mean frame and the longest (the game thread's CPU time, so that other processes do not count).
void BM_FrameQuickGames(benchmark::State& state) {
    Client c(static_cast<Network>(state.range(0)));
    gx::RecordingAudio audio;
    gx::MemorySecureMapFiles files;
    gx::NullLog log;
    gx::RecordingSystem system;
    gx::RecordingAds ads;
    gx::Game game(gx::Services{.audio = &audio,
                               .files = &files,
                               .log = &log,
                               .system = &system,
                               .backend = &c.backend(),
                               .ads = &ads},
                  gx::shared_sprites());
    gx::register_game(game);
    game.state<gx::LaunchOptions>().seed = 5;
    game.start();
    gx::Autoplay autoplay;
    double longest = 0, game_over_frame = 0;
    long long game_overs = 0;
    bool over = false;
    for (auto _ : state) {
        const gx::O_Player* p = game.first<gx::O_Player>();
        if (gx::globals(game).Tap_To_Start == 0 || game.first<gx::O_Tips>() || !p || p->dead != 0)
            autoplay.before_frame(game);
        double t0 = now_us();
        game.frame();
        double spent = now_us() - t0;
        longest = std::max(longest, spent);
        bool now_over = game.first<gx::O_Game_Over>() != nullptr;
        if (now_over && !over) {
            ++game_overs;
            game_over_frame = std::max(game_over_frame, spent);
        }
        over = now_over;
    }
    state.counters["game_overs"] = static_cast<double>(game_overs);
    state.counters["longest_us"] = longest;
    state.counters["longest_game_over_us"] = game_over_frame;
}
BENCHMARK(BM_FrameQuickGames)
    ->ArgName("network")
    ->Arg(none)
    ->Arg(down)
    ->Arg(silent)
    ->Iterations(200000);

}  // namespace

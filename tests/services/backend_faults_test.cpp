// Whole games over a network that fails in every way the loopback can show: the game over
// reaches its panel on the same frames as without a backend, and a thousand game overs leave
// the threads, the client's queue and the log where they were.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "core/globals.h"
#include "player/player.h"
#include "runtime/host/parse_client.h"
#include "screens/game_over.h"
#include "screens/game_over_ui.h"
#include "screens/tips.h"
#include "support/harness.h"
#include "support/locked_log.h"
#include "support/loopback_server.h"

namespace gx {
namespace {

using test::Harness;
using test::HarnessOptions;
using test::LockedLog;
using test::LoopbackServer;

// What the player sees of each game over: the frame the controller came, and the frame its
// last panel item came.
struct GameOverFrames {
    std::uint64_t controller = 0, panel = 0;
    bool operator==(const GameOverFrames&) const = default;
};

// Plays games that end at the first enemy: the built-in player starts each run and restarts
// after it, and never jumps.
class QuickLoser {
public:
    explicit QuickLoser(Harness& h) : h_(h) {}

    // Runs until `games` game overs have shown their whole panel.
    std::vector<GameOverFrames> play(int games) {
        std::vector<GameOverFrames> out;
        while (static_cast<int>(out.size()) < games) {
            Game& g = h_.game();
            const O_Player* p = g.first<O_Player>();
            if (globals(g).Tap_To_Start == 0 || g.first<O_Tips>() || !p || p->dead != 0)
                autoplay_.before_frame(g);
            h_.frame();
            const O_Game_Over* over = g.first<O_Game_Over>();
            if (!over) {
                current_.reset();
                continue;
            }
            if (!current_) current_ = GameOverFrames{g.frame_number(), 0};
            int items = 0;
            g.each<O_Game_Over_UI>([&](O_Game_Over_UI&) { ++items; });
            if (items == 7 && current_->panel == 0) {
                current_->panel = g.frame_number();
                out.push_back(*current_);
            }
            if (++frames_ > 5000000) ADD_FAILURE() << "no game over for too long";
        }
        return out;
    }

private:
    Harness& h_;
    Autoplay autoplay_;
    std::optional<GameOverFrames> current_;
    long long frames_ = 0;
};

const std::string kAppId = "Ap9dK2mQ7xR4tV1wZ8bC3eF6gH0jL5nP2sU4yA7c";
const std::string kRestKey = "Rs3mN6bV9cX2zL5kJ8hG1fD4sA7pO0iU3yT6rE9w";

ParseOverrides keys_for(const std::string& url) {
    ParseOverrides o;
    o.url = url;
    o.app_id = kAppId;
    o.rest_key = kRestKey;
    return o;
}

ParseLimits short_limits() {
    ParseLimits limits;
    limits.connect_timeout_ms = 200;
    limits.total_timeout_ms = 200;
    return limits;
}

std::vector<GameOverFrames> offline_games(int games) {
    Harness h;
    return QuickLoser(h).play(games);
}

int thread_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

long resident_kb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(BackendFaults, TheGameOverReachesItsPanelOnTheSameFramesWhateverTheNetworkDoes) {
    const int games = 6;
    const std::vector<GameOverFrames> expected = offline_games(games);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(games));

    struct Case {
        const char* name;
        std::optional<LoopbackServer::Mode> mode;  // none: nothing listens
        int status;
    };
    const Case cases[] = {
        {"answering", LoopbackServer::Mode::answer, 201},
        {"unreachable", std::nullopt, 0},
        {"slower than the timeout", LoopbackServer::Mode::silent, 0},
        {"server error", LoopbackServer::Mode::answer, 500},
        {"garbage", LoopbackServer::Mode::garbage, 0},
        {"closed mid-answer", LoopbackServer::Mode::cut, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<LoopbackServer> server;
        std::string url = "http://127.0.0.1:" + std::to_string(LoopbackServer::closed_port());
        if (c.mode) {
            server = std::make_unique<LoopbackServer>(*c.mode, c.status);
            url = server->url();
        }
        LockedLog client_log;
        ParseClient client("", keys_for(url), client_log, nullptr, short_limits());
        HarnessOptions o;
        o.backend = &client;
        Harness h(o);
        EXPECT_EQ(QuickLoser(h).play(games), expected) << c.name;
        client.drain();
        if (server) {
            EXPECT_GE(server->requests().size(), 1u) << c.name;
        }
    }
}

// A thousand game overs; under a sanitizer, whose frames are many times slower, two hundred
// (the optimised build runs the thousand).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kManyGames = 200;
#else
constexpr int kManyGames = 1000;
#endif

// The resident size many quick games add, with the client given or the recording backend.
struct Growth {
    long kb = 0;
    int threads_before = 0, threads_after = 0;
    std::size_t most_pending = 0;
};

Growth thousand_games(ParseClient* client) {
    HarnessOptions o;
    o.backend = client;
    Harness h(o);
    QuickLoser player(h);
    player.play(20);  // everything a game allocates once is there now
    Growth g;
    g.threads_before = thread_count();
    const long rss = resident_kb();
    for (int i = 0; i < kManyGames; ++i) {
        player.play(1);
        if (client) g.most_pending = std::max(g.most_pending, client->pending());
    }
    g.kb = resident_kb() - rss;
    g.threads_after = thread_count();
    return g;
}

TEST(BackendFaults, AThousandGameOversOnADeadNetworkLeaveThreadsQueueAndLogFlat) {
    LoopbackServer server(LoopbackServer::Mode::silent);
    LockedLog client_log;
    ParseClient client("", keys_for(server.url()), client_log, nullptr, short_limits());
    const Growth online = thousand_games(&client);
    EXPECT_EQ(online.threads_after, online.threads_before);
    EXPECT_LE(online.most_pending, ParseLimits{}.max_pending);
    EXPECT_GE(server.requests().size(), 2u);
    // A handful of lines, not one per game: the first timeout and drop, their repeats counted.
    const std::vector<std::string> lines = client_log.lines();
    EXPECT_LE(lines.size(), 40u);
    for (const auto& line : lines) EXPECT_EQ(line.find(kRestKey), std::string::npos);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers keep memory of their own; elsewhere the client must not add
    // to what the games themselves grow (the harness keeps every frame's sounds and calls, the
    // same with either backend).
    const Growth offline = thousand_games(nullptr);
    EXPECT_LT(online.kb - offline.kb, 4 * 1024)
        << "kB: " << online.kb << " with the client, " << offline.kb << " without";
#endif
}

}  // namespace
}  // namespace gx

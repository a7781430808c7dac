// The game against a real Parse Server on PostgreSQL, both on this machine, started for this run
// by tests/backend/with-backend (which also stops them). Headless games run with the environment
// pointing the client at that server; the records are read back through the REST API.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/backend_setup.h"
#include "app/save_setup.h"
#include "build_config.h"
#include "runtime/host/parse_client.h"
#include "runtime/host/secure_map_file.h"
#include "storage/backend_session.h"
#include "storage/settings_store.h"

namespace gx {
namespace {

using nlohmann::json;

// An unset variable reads as an empty string, since building a std::string from the null that
// getenv returns would be undefined.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The server's address and keys, from with-backend; empty when the test runs on its own.
struct Server {
    std::string url = env("GORLAX_PARSE_URL");
    std::string app_id = env("GORLAX_PARSE_APP_ID");
    std::string rest_key = env("GORLAX_PARSE_REST_KEY");
    std::string master_key = env("GX_BACKEND_MASTER_KEY");
    // The address alone is not enough: the tests read the records back with the master key.
    bool there() const { return !url.empty() && !master_key.empty(); }
};

// Declares `s` in the test and skips the test when no server is there. GTEST_SKIP returns from the
// function it stands in, so this belongs in the test body itself, and as it expands to two
// statements it cannot be the body of an if without braces.
#define REQUIRE_SERVER(s)                                                                   \
    Server s;                                                                               \
    if (!s.there())                                                                         \
    GTEST_SKIP() << "no local Parse Server: run through tests/backend/with-backend (ctest " \
                    "does)"

// libcurl's write callback, called once for each piece of the answer. The data has no terminating
// zero, so its length is passed on, and any return value other than the number of bytes offered
// would make libcurl abort the transfer.
size_t append(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Status 0 means that no HTTP answer came, for instance because the connection was refused or
// timed out. The body is a discarded JSON value when the answer's text does not parse.
struct Answer {
    long status = 0;
    json body;
};

// One REST request, with the master key unless `headers` bring other keys.
Answer rest(const Server& s, const std::string& method, const std::string& path,
            const std::string& body = "", std::vector<std::string> headers = {}) {
    if (headers.empty()) headers.push_back("X-Parse-Master-Key: " + s.master_key);
    headers.push_back("X-Parse-Application-Id: " + s.app_id);
    headers.push_back("Content-Type: application/json");
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    std::string url = s.url + path, text;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    // libcurl keeps the pointer and does not copy the text, so `body` must live until the request
    // is done. Setting it turns the request into a POST, but the method named above is still the
    // one sent.
    if (!body.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &text);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    Answer a;
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &a.status);
        a.body = json::parse(text, nullptr, false);
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return a;
}

// The stored records by objectId, so that a test can take them before and after a run and tell the
// new ones by their ids. Parse returns just 100 objects when no limit is given, hence the explicit
// one. A failed request marks the test as failed and gives an empty map.
std::map<std::string, json> stats_records(const Server& s) {
    Answer a = rest(s, "GET", "/1/classes/GX_stats?limit=1000");
    EXPECT_EQ(a.status, 200);
    std::map<std::string, json> out;
    if (a.body.is_object() && a.body["results"].is_array())
        for (const json& r : a.body["results"]) out[r["objectId"].get<std::string>()] = r;
    return out;
}

// What one headless run shows: its whole trace (as a digest, it is hundreds of megabytes), the
// frames on which each game-over controller and the last of its panel items appeared, and its
// report and log.
struct GameRun {
    // Stays -1 when the pipe cannot be made or the game is ended by a signal.
    int status = -1;
    std::uint64_t trace_digest = 0;
    std::vector<std::pair<long, long>> game_overs;  // (controller frame, full panel frame)
    json report;
    std::vector<std::string> log;
};

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Runs gorlax headless with autoplay; `changes` set (or, with nullopt, remove) environment
// variables for it.
GameRun play(const std::filesystem::path& dir, const std::vector<std::string>& args,
             const std::map<std::string, std::optional<std::string>>& changes) {
    std::filesystem::create_directories(dir);
    std::vector<std::string> argv = {GORLAX_EXE,
                                     "--headless",
                                     "--autoplay",
                                     "--seed",
                                     "5",
                                     "--save-dir",
                                     dir.string(),
                                     "--log",
                                     (dir / "log").string(),
                                     "--report",
                                     (dir / "report.json").string(),
                                     "--trace",
                                     "/dev/stdout"};
    argv.insert(argv.end(), args.begin(), args.end());
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        // Everything up to execv happens in the child, so these changes reach the game and leave
        // the test's own environment as it was for the next run.
        unsetenv("GX_BACKEND_MASTER_KEY");  // the game has no business with it
        for (const auto& [name, value] : changes) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // The game writes its trace to /dev/stdout, which is now the pipe, so the parent can
        // digest it as it comes without a huge file on disk.
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        // Reached only if execv fails. _exit ends the child without running the test program's
        // exit handlers or flushing its copied buffers, and 127 then fails the caller's check of
        // the status.
        _exit(127);
    }
    // The parent must give up its copy of the write end, or getline would never see the end of the
    // pipe after the game exits.
    close(out[1]);
    GameRun run;
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over every byte of the trace
    std::string line;
    std::optional<std::pair<long, long>> current;
    FILE* in = fdopen(out[0], "r");
    char* buf = nullptr;
    size_t cap = 0;
    ssize_t n;
    // The pipe is read to its end before waitpid. Waiting first would hang both programs, as the
    // game blocks once the pipe is full.
    while ((n = getline(&buf, &cap, in)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            h = (h ^ static_cast<unsigned char>(buf[i])) * 1099511628211ull;
        line.assign(buf, static_cast<std::size_t>(n));
        // The closing quote is part of the search, so O_Game_Over_UI does not count as the
        // controller. A line without the controller ends the current game over, and the next line
        // that has it starts a new pair.
        bool over = line.find("\"kind\":\"O_Game_Over\"") != std::string::npos;
        if (!over) {
            current.reset();
            continue;
        }
        // The 8 skips the characters of "frame": with its quotes and colon; strtol then reads
        // digits up to the next character that is not one.
        long frame = std::strtol(line.c_str() + line.find("\"frame\":") + 8, nullptr, 10);
        if (!current) current = std::make_pair(frame, 0L);
        // A second value of 0 means the panel is not yet full, which keeps one game over from
        // being added twice. If the controller appears on frame 3000 and the seventh item on frame
        // 3090, the pair is (3000, 3090). A game over whose panel is still filling when the run
        // ends is not recorded.
        if (current->second == 0 && count_of(line, "\"kind\":\"O_Game_Over_UI\"") == 7) {
            current->second = frame;
            run.game_overs.push_back(*current);
        }
    }
    free(buf);
    fclose(in);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.trace_digest = h;
    std::ifstream report(dir / "report.json");
    // A missing or broken report becomes a discarded value and throws nothing.
    run.report = json::parse(report, nullptr, false);
    std::ifstream log(dir / "log");
    for (std::string l; std::getline(log, l);) run.log.push_back(l);
    return run;
}

std::vector<std::string> backend_lines(const GameRun& r) {
    std::vector<std::string> out;
    for (const auto& l : r.log)
        if (l.rfind("backend: ", 0) == 0) out.push_back(l);
    return out;
}

// `key` must not be empty: an empty string is found at position 0 of any text, so each log line
// would fail.
void expect_no_key(const GameRun& r, const std::string& key) {
    for (const auto& l : r.log) EXPECT_EQ(l.find(key), std::string::npos) << l;
}

class ParseServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/gorlax-backend-test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The same games with the backend off: what every other run must match frame for frame.
    const GameRun& offline();

    std::filesystem::path dir_;
};

// Long enough for the built-in player's first game over and its whole panel (the trace of every
// frame makes the runs slow, so no longer).
const std::vector<std::string> kGames = {"--frames", "5000"};

// Played once per test process, by whichever test asks first, and then shared. Its files go away
// with that test's folder, but the digest, frames and log lines stay in memory, so later tests can
// still compare with them.
const GameRun& ParseServer::offline() {
    static std::optional<GameRun> run;
    if (!run) run = play(dir_ / "offline", kGames, {{"GORLAX_PARSE_URL", std::nullopt}});
    return *run;
}

TEST_F(ParseServer, EachGameOverStoresOneRecordWithItsFiveFields) {
    REQUIRE_SERVER(s);
    const auto before = stats_records(s);
    GameRun online = play(dir_ / "online", kGames, {});
    ASSERT_EQ(online.status, 0);
    const GameRun& base = offline();
    // Without at least one game over the comparisons below would hold for two empty lists and
    // prove nothing.
    ASSERT_FALSE(base.game_overs.empty());
    EXPECT_EQ(online.game_overs, base.game_overs);
    EXPECT_EQ(online.trace_digest, base.trace_digest);
    EXPECT_EQ(backend_lines(online), std::vector<std::string>{});
    expect_no_key(online, s.rest_key);

    std::vector<json> added;
    for (const auto& [id, r] : stats_records(s))
        if (!before.count(id)) added.push_back(r);
    ASSERT_EQ(added.size(), base.game_overs.size());

    // Each record is one game; together they are what the store added up on the device.
    const std::set<std::string> expected_fields = {"objectId",       "createdAt",   "updatedAt",
                                                   "gx_score",       "gx_games_nb", "gx_jumps_nb",
                                                   "gx_time_played", "gx_platform"};
    double score = 0, jumps = 0, frames = 0;
    for (const json& r : added) {
        std::set<std::string> fields;
        for (auto it = r.begin(); it != r.end(); ++it) fields.insert(it.key());
        EXPECT_EQ(fields, expected_fields) << r.dump();
        // The JSON parser keeps 12 and 12.0 apart, so a number sent with a fraction part fails
        // here even if its value is whole.
        for (const char* number : {"gx_score", "gx_games_nb", "gx_jumps_nb", "gx_time_played"})
            EXPECT_TRUE(r[number].is_number_integer()) << number << " in " << r.dump();
        ASSERT_TRUE(r["gx_platform"].is_string()) << r.dump();
        EXPECT_EQ(r["gx_platform"], "Other");
        EXPECT_EQ(r["gx_games_nb"], 1);
        EXPECT_GT(r["gx_time_played"].get<double>(), 0);
        score += r["gx_score"].get<double>();
        jumps += r["gx_jumps_nb"].get<double>();
        frames += r["gx_time_played"].get<double>();
    }
    // Opens the save folder the online run has just left, with the same file key the game uses.
    // The default of -1 shows up a missing entry, as the summed time is above zero.
    DirectorySecureMapFiles files(dir_ / "online", app::build_file_key());
    SiniState state;
    NullLog quiet;
    SiniContext store{state, files, quiet};
    vrk_sini_open(store, "settings");
    EXPECT_EQ(score, vrk_sini_read_real(store, "stats", "score_cumulated", -1));
    EXPECT_EQ(jumps, vrk_sini_read_real(store, "stats", "jumps_nb", -1));
    EXPECT_EQ(frames, vrk_sini_read_real(store, "stats", "time_played", -1));
    // The device's count is expected to be one above the number of records: one stored record goes
    // with a games_nb of 2.
    EXPECT_EQ(static_cast<double>(added.size()) + 1,
              vrk_sini_read_real(store, "stats", "games_nb", -1));

    // The class on the server has the types the game sends.
    Answer schema = rest(s, "GET", "/1/schemas/GX_stats");
    ASSERT_EQ(schema.status, 200);
    EXPECT_EQ(schema.body["fields"]["gx_score"]["type"], "Number");
    EXPECT_EQ(schema.body["fields"]["gx_time_played"]["type"], "Number");
    EXPECT_EQ(schema.body["fields"]["gx_platform"]["type"], "String");
}

TEST_F(ParseServer, AWrongRestKeyIsRefusedByTheServerAndOnlyLogged) {
    REQUIRE_SERVER(s);
    const auto before = stats_records(s);
    const std::string wrong = "Wr0ngKeyWr0ngKeyWr0ngKeyWr0ngKeyWr0ngKey";
    // The wrong key goes to the game alone. The test still reads the records with the master key,
    // so it can see that none was added.
    GameRun run = play(dir_ / "wrong", kGames, {{"GORLAX_PARSE_REST_KEY", wrong}});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.game_overs, offline().game_overs);
    EXPECT_EQ(run.trace_digest, offline().trace_digest);
    EXPECT_EQ(stats_records(s).size(), before.size());
    std::vector<std::string> lines = backend_lines(run);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "backend: record refused, status 403");
    expect_no_key(run, wrong);
    expect_no_key(run, s.rest_key);
}

TEST_F(ParseServer, ASavedUserIsKeptWhileTheServerAcceptsItAndForgottenWhenItRejectsIt) {
    REQUIRE_SERVER(s);
    // The process id keeps the user name apart from those of other runs, as Parse refuses a name
    // already taken.
    const std::string name = "dino" + std::to_string(getpid());
    Answer signup = rest(
        s, "POST", "/1/users",
        json{{"username", name}, {"password", "Pw-" + name + "-x9"}, {"gx_name", "Dino"}}.dump(),
        {"X-Parse-REST-API-Key: " + s.rest_key});
    ASSERT_EQ(signup.status, 201) << signup.body.dump();
    const std::string token = signup.body["sessionToken"].get<std::string>();

    struct Case {
        const char* name;
        std::string token;
        bool kept;
        std::string line;
    };
    const Case cases[] = {
        {"accepted", token, true, "backend: the saved user is still signed in"},
        {"rejected", "r:00000000000000000000000000000000", false,
         "backend: the backend refused the saved user's session (status 400, Parse error 209); "
         "forgotten"},
    };
    for (const Case& c : cases) {
        std::filesystem::path dir = dir_ / c.name;
        std::filesystem::create_directories(dir);
        DirectorySecureMapFiles files(dir, app::build_file_key());
        StoreBackendSession saved(files);
        // Puts the token where the game will look for it on starting, so that ten frames, too few
        // for a game over, are enough to see what becomes of it.
        ASSERT_TRUE(saved.save(c.token));
        GameRun run = play(dir, {"--frames", "10"}, {});
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(files.exists(StoreBackendSession::kFile), c.kept) << c.name;
        EXPECT_EQ(backend_lines(run), std::vector<std::string>{c.line}) << c.name;
        expect_no_key(run, c.token);
        expect_no_key(run, s.rest_key);
    }
}

// Not a check but a measurement for the notes: from save() to the record's creation on the
// server, and to the client having its answer.
TEST_F(ParseServer, HowLongARecordTakesToBeStored) {
    REQUIRE_SERVER(s);
    RecordingLog log;
    ParseClient client("", ParseOverrides::from_environment(app::parse_setting_names()), log);
    client.init("", "", "");
    std::vector<double> stored_ms, answered_ms;
    for (int i = 0; i < 20; ++i) {
        const auto before = stats_records(s);
        // The system clock and not a steady one, because t0 is compared with the server's
        // createdAt. Both run on one machine and so share that clock.
        auto t0 = std::chrono::system_clock::now();
        int o = client.create_object("GX_stats");
        client.set_field(o, "gx_score", 1000 + i);
        client.set_field(o, "gx_games_nb", 1);
        client.set_field(o, "gx_jumps_nb", 0);
        client.set_field(o, "gx_time_played", 1);
        client.set_field(o, "gx_platform", std::string("Other"));
        client.save(o);
        client.drain();
        auto t1 = std::chrono::system_clock::now();
        answered_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        for (const auto& [id, r] : stats_records(s)) {
            if (before.count(id)) continue;
            std::tm tm{};
            std::string iso = r["createdAt"].get<std::string>();  // 2026-12-24T22:17:44.744Z
            strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
            // strptime stops at the dot, so the milliseconds are added by hand: in the example
            // above, characters 20 to 22 are 744. timegm reads the time as UTC, which the Z stands
            // for; mktime would shift it by the local time zone.
            double created = static_cast<double>(timegm(&tm)) * 1000 + std::stod(iso.substr(20, 3));
            double saved = std::chrono::duration<double, std::milli>(t0.time_since_epoch()).count();
            stored_ms.push_back(created - saved);
        }
    }
    EXPECT_TRUE(log.lines.empty());
    ASSERT_EQ(stored_ms.size(), 20u);
    std::sort(stored_ms.begin(), stored_ms.end());
    std::sort(answered_ms.begin(), answered_ms.end());
    std::printf(
        "save() to stored on the server: median %.1f ms, max %.1f ms; to the answer: "
        "median %.1f ms, max %.1f ms (20 records)\n",
        stored_ms[10], stored_ms.back(), answered_ms[10], answered_ms.back());
}

// Last, as it stops the server for good.
TEST_F(ParseServer, WithTheServerStoppedTheGameOverReachesThePanelOnTheSameFrames) {
    REQUIRE_SERVER(s);
    pid_t parse = static_cast<pid_t>(std::atol(env("GX_BACKEND_PARSE_PID").c_str()));
    // An unset variable gives 0 here, and the test must stop then: kill with 0 would signal the
    // test's whole process group, and with a negative number other processes.
    ASSERT_GT(parse, 0);
    kill(parse, SIGTERM);
    // The server needs time to shut down. This asks up to 200 times, 50 ms apart, so for at least
    // 10 seconds, and ends early once the health check no longer answers 200; a refused connection
    // gives status 0.
    for (int i = 0; i < 200 && rest(s, "GET", "/1/health").status == 200; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(rest(s, "GET", "/1/health").status, 200);
    GameRun run = play(dir_ / "stopped", kGames, {});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.game_overs, offline().game_overs);
    // The same digest means that failed sends change nothing in any traced frame, not just in the
    // game overs.
    EXPECT_EQ(run.trace_digest, offline().trace_digest);
    std::vector<std::string> lines = backend_lines(run);
    ASSERT_FALSE(lines.empty());
    // Just the beginning is compared, as the rest of the line gives the reason the sending failed.
    EXPECT_EQ(lines[0].rfind("backend: record not sent: ", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace gx

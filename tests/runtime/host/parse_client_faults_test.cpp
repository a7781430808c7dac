// The backend client's settings, its bounds, the saved user, and the faults of a network: a
// server that is not there, that never answers, that fails, that talks nonsense, that hangs up.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <string>

#include "app/backend_setup.h"
#include "runtime/host/parse_client.h"
#include "runtime/host/parse_settings.h"
#include "runtime/host/secure_map_file.h"
#include "storage/backend_session.h"
#include "storage/settings_store.h"
#include "support/loopback_server.h"

namespace gx {
namespace {

using test::LoopbackServer;

const std::string kAppId = "Ap9dK2mQ7xR4tV1wZ8bC3eF6gH0jL5nP2sU4yA7c";
const std::string kRestKey = "Rs3mN6bV9cX2zL5kJ8hG1fD4sA7pO0iU3yT6rE9w";
const std::string kJsKey = "Js8nM2qW5eR7tY0uI3oP6aS9dF1gH4jK7lZ2xC5v";

void expect_no_secret(const RecordingLog& log, const std::string& secret) {
    for (const auto& line : log.lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

void save_record(ParseClient& client, double score = 3) {
    int o = client.create_object("GX_stats");
    client.set_field(o, "gx_score", score);
    client.set_field(o, "gx_platform", std::string("Other"));
    client.save(o);
}

TEST(ParseSettings, OnlyHttpsCarriesTheKeysExceptToThisMachine) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.example.org", true},
        {"https://api.example.org/parse", true},
        {"HTTPS://api.example.org:8443/parse/", true},
        {"https://[2001:db8::1]:443/p", true},
        {"http://127.0.0.1:1337", true},
        {"http://localhost/parse", true},
        {"http://[::1]:8080", true},
        {"http://api.example.org", false},
        {"http://127.0.0.1.example.org", false},
        {"http://localhost.example.org/", false},
        {"http://10.0.0.1", false},
        {"ftp://127.0.0.1", false},
        {"api.example.org", false},
        {"https://", false},
        {"https://user:secret@api.example.org", false},
        {"https://api.example.org/parse?x=1", false},
        {"https://api.example.org/#f", false},
        {"https://api.example.org:0", false},
        {"https://api.example.org:99999", false},
        {"https://api.example.org:", false},
        {"https://api example.org", false},
        {"https://api.example.org/a\r\nX-Evil: 1", false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(parse_url_allowed(c.url, why), c.allowed) << c.url << ": " << why;
        EXPECT_EQ(why.empty(), c.allowed) << c.url;
    }
    EXPECT_TRUE(parse_key_usable(kRestKey));
    EXPECT_FALSE(parse_key_usable(""));
    EXPECT_FALSE(parse_key_usable("two words"));
    EXPECT_FALSE(parse_key_usable("key\r\nX-Evil: 1"));
}

TEST(ParseSettings, TheEnvironmentReplacesTheBuildSettingsItNames) {
    std::map<std::string, std::string> env = {{"GORLAX_PARSE_URL", "http://127.0.0.1:9"},
                                              {"GORLAX_PARSE_REST_KEY", ""}};
    auto get = [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    ParseOverrides o = ParseOverrides::from_environment(app::parse_setting_names(), get);
    EXPECT_EQ(o.url, "http://127.0.0.1:9");
    EXPECT_EQ(o.rest_key, "");  // set, though empty: it still replaces the build's key
    EXPECT_FALSE(o.app_id.has_value());
    EXPECT_FALSE(o.js_key.has_value());
}

TEST(ParseClient, OverriddenAddressAndKeysAreTheOnesUsed) {
    LoopbackServer server(LoopbackServer::Mode::answer);
    RecordingLog log;
    ParseOverrides o;
    o.url = server.url();
    o.app_id = kAppId;
    o.rest_key = kRestKey;
    ParseClient client("https://unused.example.org", o, log);
    client.init(std::string(40, 'a'), kJsKey, std::string(40, 'b'));
    save_record(client);
    client.drain();
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string req = server.requests()[0];
    EXPECT_NE(req.find("X-Parse-Application-Id: " + kAppId + "\r\n"), std::string::npos) << req;
    EXPECT_NE(req.find("X-Parse-REST-API-Key: " + kRestKey + "\r\n"), std::string::npos) << req;
    EXPECT_TRUE(log.lines.empty());
}

TEST(ParseClient, AnAddressOrKeyThatIsRefusedTurnsUploadsOffWithOneLineAndNoSecret) {
    struct Case {
        std::optional<std::string> url, rest_key;
        std::string line;
    };
    LoopbackServer server(LoopbackServer::Mode::answer);
    const Case cases[] = {
        {"http://api.example.org/parse", kRestKey,
         "backend: GORLAX_PARSE_URL is refused: it is not an https:// address (http:// only to "
         "127.0.0.1, [::1] or localhost); statistics records are not uploaded"},
        {"", kRestKey,
         "backend: no backend address is set (GORLAX_PARSE_URL); statistics records are not "
         "uploaded"},
        {"https://" + kRestKey + ":x@api.example.org", kRestKey,
         "backend: GORLAX_PARSE_URL is refused: it names a user (user@host); statistics records "
         "are not uploaded"},
        {server.url(), "",
         "backend: GORLAX_PARSE_REST_KEY is not set; statistics records are not uploaded"},
        {server.url(), "a b",
         "backend: GORLAX_PARSE_REST_KEY is not a usable key; statistics records are not "
         "uploaded"},
        {std::nullopt, std::nullopt,
         "backend: no backend address is set (GORLAX_BACKEND_URL); statistics records are not "
         "uploaded"},
    };
    for (const Case& c : cases) {
        RecordingLog log;
        ParseOverrides o;
        o.names = app::parse_setting_names();
        o.url = c.url;
        o.rest_key = c.rest_key;
        {
            ParseClient client("", o, log);
            client.init(kAppId, kJsKey, kRestKey);
            save_record(client);
            client.drain();
            EXPECT_FALSE(client.enabled());
        }
        ASSERT_EQ(log.lines.size(), 1u) << c.line;
        EXPECT_EQ(log.lines[0], c.line);
        expect_no_secret(log, kRestKey);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(ParseClient, EveryNetworkFaultLosesTheRecordWithOneLogLineAndNoKey) {
    struct Case {
        const char* name;
        std::optional<LoopbackServer::Mode> mode;  // none: nothing listens
        int status;
        std::string line_start;
    };
    const Case cases[] = {
        {"unreachable", std::nullopt, 0, "backend: record not sent: "},
        {"slower than the timeout", LoopbackServer::Mode::silent, 0,
         "backend: record not sent: Timeout was reached"},
        {"server error", LoopbackServer::Mode::answer, 500, "backend: record refused, status 500"},
        {"garbage", LoopbackServer::Mode::garbage, 0, "backend: record not sent: "},
        {"closed mid-answer", LoopbackServer::Mode::cut, 0, "backend: record not sent: "},
    };
    for (const Case& c : cases) {
        std::unique_ptr<LoopbackServer> server;
        std::string url = "http://127.0.0.1:" + std::to_string(LoopbackServer::closed_port());
        if (c.mode) {
            server = std::make_unique<LoopbackServer>(*c.mode, c.status, R"({"error":"x"})");
            url = server->url();
        }
        RecordingLog log;
        ParseLimits limits;
        limits.connect_timeout_ms = 1000;
        limits.total_timeout_ms = 1000;
        ParseClient client(url, {}, log, nullptr, limits);
        client.init(kAppId, kJsKey, kRestKey);
        save_record(client);
        // Saving only queues; a fast answer may already be through by the time this looks.
        EXPECT_LE(client.pending(), 1u) << c.name;
        client.drain();
        ASSERT_EQ(log.lines.size(), 1u) << c.name;
        EXPECT_EQ(log.lines[0].rfind(c.line_start, 0), 0u) << c.name << ": " << log.lines[0];
        expect_no_secret(log, kRestKey);
        expect_no_secret(log, kAppId);
    }
}

TEST(ParseClient, ADeadNetworkHoldsAFewRequestsAndQuittingDoesNotWaitForThem) {
    LoopbackServer server(LoopbackServer::Mode::silent);
    RecordingLog log;
    ParseLimits limits;
    limits.total_timeout_ms = 600000;  // far longer than any test may take
    auto client =
        std::make_unique<ParseClient>(server.url(), ParseOverrides{}, log, nullptr, limits);
    client->init(kAppId, kJsKey, kRestKey);
    for (int i = 0; i < 50; ++i) save_record(*client, i);
    EXPECT_EQ(client->pending(), limits.max_pending);
    ASSERT_TRUE(server.wait_for_requests(1, 10000));
    // One line for the whole burst of drops.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0],
              "backend: 4 requests are waiting already; records are dropped until they are "
              "through");
    // The request in flight is cancelled: the destructor ends long before the server would
    // ever answer (it never does).
    auto quit = std::async(std::launch::async, [&] { client.reset(); });
    ASSERT_EQ(quit.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // At the end, what the burst dropped, what quitting left unsent, and what it all cost.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  log.lines[0], "backend: 46 record(s) were dropped while 4 requests were waiting",
                  "backend: quitting; 4 request(s) not sent",
                  "backend: 50 of 50 record(s) of this launch were lost: 46 dropped with the "
                  "queue full, 4 not sent at quit"}));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(ParseClient, ABurstOfDropsIsCountedWhenTheQueueHasRoomAgain) {
    // A server that never answers holds the one request allowed until its timeout.
    LoopbackServer server(LoopbackServer::Mode::silent);
    RecordingLog log;
    ParseLimits limits;
    limits.max_pending = 1;
    limits.total_timeout_ms = 1000;
    {
        ParseClient client(server.url(), ParseOverrides{}, log, nullptr, limits);
        client.init(kAppId, kJsKey, kRestKey);
        for (int i = 0; i < 3; ++i) save_record(client, i);
        client.drain();
        save_record(client);  // room again
        client.drain();
        ParseLosses l = client.losses();
        EXPECT_EQ(l.saved, 4);
        EXPECT_EQ(l.dropped, 2);
        EXPECT_EQ(l.not_sent, 2);
    }
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "backend: 1 requests are waiting already; records are dropped until they are "
                  "through",
                  "backend: record not sent: Timeout was reached",
                  "backend: 2 record(s) were dropped while 1 requests were waiting",
                  "backend: record not sent: Timeout was reached",
                  "backend: 4 of 4 record(s) of this launch were lost: 2 not sent, 2 dropped with "
                  "the queue full"}));
}

TEST(ParseClient, RepeatedFailuresAreLoggedOnceUntilSomethingChanges) {
    RecordingLog log;
    ParseClient client("http://127.0.0.1:" + std::to_string(LoopbackServer::closed_port()), {},
                       log);
    client.init(kAppId, kJsKey, kRestKey);
    for (int i = 0; i < 3; ++i) {
        save_record(client);
        client.drain();
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("backend: record not sent: ", 0), 0u);
}

TEST(ParseClient, TheRepeatsAndTheLossesAreToldAtTheEndOfALaunch) {
    RecordingLog log;
    {
        ParseClient client("http://127.0.0.1:" + std::to_string(LoopbackServer::closed_port()), {},
                           log);
        client.init(kAppId, kJsKey, kRestKey);
        for (int i = 0; i < 3; ++i) {
            save_record(client);
            client.drain();
        }
    }
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0].rfind("backend: record not sent: ", 0), 0u);
    EXPECT_EQ(log.lines[1], "backend: the line above came 2 more time(s)");
    EXPECT_EQ(log.lines[2], "backend: 3 of 3 record(s) of this launch were lost: 3 not sent");
}

// The saved user, kept in the store's way in a file of its own.
TEST(BackendSession, TheTokenIsKeptEncipheredLikeAStoreValue) {
    MemorySecureMapFiles files;
    StoreBackendSession session(files, "abcdefg");
    const std::string token = "r:0123456789abcdef0123456789abcdef";
    EXPECT_FALSE(session.load().has_value());
    ASSERT_TRUE(session.save(token));
    EXPECT_EQ(session.load(), token);
    const StringMap* saved = files.saved(StoreBackendSession::kFile);
    ASSERT_NE(saved, nullptr);
    for (const auto& [key, value] : *saved)
        EXPECT_EQ(value.find("0123456789abcdef"), std::string::npos);
    // The settings store itself reads it back under the same mix-in.
    SiniState state;
    RecordingLog log;
    SiniContext ctx{state, files, log, "abcdefg"};
    vrk_sini_open(ctx, StoreBackendSession::kFile);
    EXPECT_EQ(vrk_sini_read_string(ctx, "backend", "session_token", ""), token);
    session.forget();
    EXPECT_FALSE(files.exists(StoreBackendSession::kFile));
    EXPECT_FALSE(session.load().has_value());
}

TEST(ParseClient, TheSavedUserIsCheckedAtInitAndForgottenOnlyWhenTheBackendRejectsIt) {
    struct Case {
        const char* name;
        std::optional<LoopbackServer::Mode> mode;
        int status;
        std::string body;
        bool kept;
        std::string line_start;
    };
    const Case cases[] = {
        {"accepted", LoopbackServer::Mode::answer, 200,
         R"({"objectId":"u1","username":"dino","sessionToken":"r:abc"})", true,
         "backend: the saved user is still signed in"},
        {"rejected", LoopbackServer::Mode::answer, 400,
         R"({"code":209,"error":"Invalid session token"})", false,
         "backend: the backend refused the saved user's session (status 400, Parse error 209); "
         "forgotten"},
        {"server error", LoopbackServer::Mode::answer, 500, R"({"code":1,"error":"x"})", true,
         "backend: the saved user's session could not be checked, status 500, Parse error 1; "
         "kept"},
        {"no answer", std::nullopt, 0, "", true,
         "backend: the saved user's session could not be checked: "},
    };
    const std::string token = "r:feedc0de0123456789abcdef01234567";
    for (const Case& c : cases) {
        std::unique_ptr<LoopbackServer> server;
        std::string url = "http://127.0.0.1:" + std::to_string(LoopbackServer::closed_port());
        if (c.mode) {
            server = std::make_unique<LoopbackServer>(*c.mode, c.status, c.body);
            url = server->url();
        }
        MemorySecureMapFiles files;
        StoreBackendSession session(files, "abcdefg");
        ASSERT_TRUE(session.save(token));
        RecordingLog log;
        {
            ParseClient client(url, {}, log, &session);
            client.init(kAppId, kJsKey, kRestKey);
            client.drain();
        }
        EXPECT_EQ(files.exists(StoreBackendSession::kFile), c.kept) << c.name;
        ASSERT_EQ(log.lines.size(), 1u) << c.name;
        EXPECT_EQ(log.lines[0].rfind(c.line_start, 0), 0u) << c.name << ": " << log.lines[0];
        expect_no_secret(log, token);
        expect_no_secret(log, kRestKey);
        if (server) {
            ASSERT_EQ(server->requests().size(), 1u);
            const std::string req = server->requests()[0];
            EXPECT_EQ(req.rfind("GET /1/users/me HTTP/1.1\r\n", 0), 0u) << req;
            EXPECT_NE(req.find("X-Parse-Session-Token: " + token + "\r\n"), std::string::npos);
            EXPECT_NE(req.find("X-Parse-Application-Id: " + kAppId + "\r\n"), std::string::npos);
            EXPECT_NE(req.find("X-Parse-REST-API-Key: " + kRestKey + "\r\n"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace gx

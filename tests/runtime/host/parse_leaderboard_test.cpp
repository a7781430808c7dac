// The leaderboard client against a backend played by the test: the first sign-in from the
// podium, the launches after it, the posts and their proofs, the board, and what is lost.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/host/http_queue.h"
#include "runtime/host/parse_leaderboard.h"
#include "runtime/host/secure_map_file.h"
#include "storage/backend_session.h"
#include "support/loopback_server.h"

namespace gx {
namespace {

using json = nlohmann::json;
using Screen = LeaderboardScreens::Screen;

// Keeps each request until the test answers it; the answer is heard at once, on the test's
// own thread, as the browser hears fetch's between frames.
class ScriptedSender : public HttpSender {
public:
    // Answered entries stay in the list, so a test can still read an earlier request as sent[0].
    struct Sent {
        HttpRequest request;
        std::function<void(const HttpAnswer&)> done;
    };
    // Accepts each request without calling done, so the client sees it as still out until answer()
    // or fail() is called.
    bool send(HttpRequest r, std::function<void(const HttpAnswer&)> done) override {
        sent.push_back({std::move(r), std::move(done)});
        return true;
    }
    std::size_t pending() override { return sent.size() - answered; }
    std::size_t stop() override { return pending(); }
    void set_total_timeout_ms(long) override {}
    // Answers the oldest request still open.
    void answer(long status, const json& body) {
        ASSERT_LT(answered, sent.size());
        HttpAnswer a;
        a.reached = true;
        a.status = status;
        a.body = body.dump();
        sent[answered++].done(a);
    }
    void fail(const std::string& why = "Couldn't connect to server") {
        ASSERT_LT(answered, sent.size());
        HttpAnswer a;
        a.failure = why;
        sent[answered++].done(a);
    }
    // The oldest request not yet answered; at() throws when there is none. The reference points
    // into the vector, so read it before the next send, which may move the entries.
    const HttpRequest& open() const { return sent.at(answered).request; }
    bool has_open() const { return answered < sent.size(); }
    std::vector<Sent> sent;
    std::size_t answered = 0;
};

// Looks for a line that begins with the name, a colon and a space, and returns what follows. A
// missing header and one with an empty value both come back as an empty string.
std::string header(const HttpRequest& r, const std::string& name) {
    for (const std::string& h : r.headers)
        if (h.rfind(name + ": ", 0) == 0) return h.substr(name.size() + 2);
    return {};
}

const char* kUrl = "http://127.0.0.1:9/parse";
const std::string kToken = "r:11112222333344445555666677778888";

// Puts a client together with the scripted sender, an account store in memory and a recorded log.
// The client is given the log and the account by reference, so it is declared after them and
// destroyed before them.
struct Board {
    explicit Board(bool screens = true) {
        auto s = std::make_unique<ScriptedSender>();
        // The pointer is taken before the move below hands ownership to the client; it is good
        // until the client is destroyed.
        sender = s.get();
        client = std::make_unique<ParseLeaderboard>(
            std::move(s), LeaderboardEndpoint{kUrl, "app-id", "rest-key"}, log, &account);
        client->set_screens_drawn(screens);
        // Reads proofs at each call, so a test can switch it between posts. Score 12 gives
        // {"format":1,"score":12}; nullopt stands for a run without a proof. The lambda captures
        // this, so a Board must stay where it was made.
        client->set_proof_source([this](double score) -> std::optional<std::string> {
            if (!proofs) return std::nullopt;
            return R"({"format":1,"score":)" + std::to_string(int(score)) + "}";
        });
    }
    // Destroys the client early, so that what it logs on the way out can be checked while the log
    // still exists. The sender pointer must not be used after this.
    void end() { client.reset(); }
    // Signs in through the name entry, as a player does at the first podium press.
    void sign_up(const std::string& name = "Rex") {
        // The order matters: start() finds no kept account, sign_in() puts up the name entry, and
        // enter_name() sends the sign-up that is answered here. Afterwards sent holds one answered
        // request and nothing is open.
        client->start();
        client->sign_in();
        client->enter_name(name);
        sender->answer(201, {{"objectId", "u1"}, {"sessionToken", kToken}});
    }
    // The password is made up by the client, so it has to be read from the store; while no account
    // is kept, the log is searched for the token alone.
    void expect_no_secret() {
        std::optional<LeaderboardAccount> a = account.load();
        for (const std::string& line : log.lines) {
            EXPECT_EQ(line.find(kToken), std::string::npos) << line;
            if (a) {
                EXPECT_EQ(line.find(a->password), std::string::npos) << line;
            }
        }
    }

    // Tests assign to this after construction to give a Board the files of an earlier launch; the
    // account store, built on it, then loads from them.
    MemorySecureMapFiles files;
    StoreLeaderboardAccount account{files, "mixin"};
    RecordingLog log;
    ScriptedSender* sender = nullptr;
    std::unique_ptr<ParseLeaderboard> client;
    bool proofs = true;
};

TEST(ParseLeaderboard, TheFirstSignInAsksForANameAndKeepsTheAccountEnciphered) {
    Board b;
    b.client->start();
    EXPECT_FALSE(b.client->available());
    EXPECT_TRUE(b.sender->sent.empty());
    b.client->sign_in();
    ASSERT_EQ(b.client->screen(), Screen::name_entry);
    // The client holds names to the server's rule before anything goes out.
    b.client->enter_name("ab");
    EXPECT_EQ(b.client->name_entry().message, kLeaderboardNameRule);
    EXPECT_TRUE(b.sender->sent.empty());
    b.client->enter_name("Rex the 2nd");
    EXPECT_TRUE(b.client->name_entry().busy);
    ASSERT_EQ(b.sender->sent.size(), 1u);
    // The checks that use this reference come before the answer; the user name and password are
    // copied because they are compared again after it.
    const HttpRequest& r = b.sender->open();
    EXPECT_EQ(r.url, std::string(kUrl) + "/1/users");
    EXPECT_EQ(header(r, "X-Parse-Application-Id"), "app-id");
    EXPECT_EQ(header(r, "X-Parse-REST-API-Key"), "rest-key");
    const json body = json::parse(r.body);
    EXPECT_EQ(body["gx_name"], "Rex the 2nd");
    const std::string user = body["username"], password = body["password"];
    EXPECT_EQ(user.size(), 24u);
    EXPECT_GE(password.size(), 32u);
    // Still waiting: not signed in, and the entry stays up.
    EXPECT_FALSE(b.client->available());
    b.sender->answer(201, {{"objectId", "u1"}, {"sessionToken", kToken}});
    EXPECT_TRUE(b.client->available());
    EXPECT_EQ(b.client->screen(), Screen::none);
    EXPECT_EQ(b.client->player_name(), "Rex the 2nd");

    std::optional<LeaderboardAccount> kept = b.account.load();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->username, user);
    EXPECT_EQ(kept->password, password);
    EXPECT_EQ(kept->session_token, kToken);
    EXPECT_EQ(kept->user_id, "u1");
    // saved() gives the map as it was stored, without load()'s deciphering, so the loop can search
    // its values for the password, the token and the user name in plain text.
    const StringMap* file = b.files.saved(StoreLeaderboardAccount::kFile);
    ASSERT_NE(file, nullptr);
    for (const auto& [key, value] : *file)
        for (const std::string& secret : {password, kToken, user})
            EXPECT_EQ(value.find(secret), std::string::npos) << key;
    b.expect_no_secret();
}

TEST(ParseLeaderboard, ANameRefusedOrANetworkDownKeepsTheEntryUpWithTheReason) {
    struct Case {
        const char* name;
        long status;  // 0: no answer
        json body;
        std::string message;
    };
    // The three rows take different paths to a message: code 142 shows the client's own name rule,
    // a failure without an answer says the server is out of reach, and a refusal with code 1 gets
    // the general text.
    const Case cases[] = {
        {"name refused",
         400,
         {{"code", 142}, {"error", "gx_name must be 3 to 16 letters, digits, spaces, - or _"}},
         kLeaderboardNameRule},
        {"offline", 0, {}, "The leaderboard cannot be reached; try again later"},
        {"server error",
         500,
         {{"code", 1}},
         "The leaderboard refused the account; try again later"},
    };
    for (const Case& c : cases) {
        Board b;
        b.client->start();
        b.client->sign_in();
        b.client->enter_name("Rex");
        if (c.status == 0)
            b.sender->fail();
        else
            b.sender->answer(c.status, c.body);
        EXPECT_EQ(b.client->screen(), Screen::name_entry) << c.name;
        EXPECT_FALSE(b.client->name_entry().busy) << c.name;
        EXPECT_EQ(b.client->name_entry().message, c.message) << c.name;
        EXPECT_FALSE(b.client->available()) << c.name;
        // Another try goes out with the same made-up user, so an account that the lost
        // answer did make is found again (Parse: "Account already exists", then a log-in).
        const std::string user = json::parse(b.sender->sent[0].request.body)["username"];
        b.client->enter_name("Rex");
        ASSERT_EQ(b.sender->sent.size(), 2u);
        EXPECT_EQ(json::parse(b.sender->open().body)["username"], user) << c.name;
        // Code 202 is not shown to the player as a refusal: the client goes on to a log-in by
        // itself, and that answer completes the sign-in.
        b.sender->answer(400, {{"code", 202}, {"error", "Account already exists"}});
        ASSERT_TRUE(b.sender->has_open()) << c.name;
        EXPECT_EQ(b.sender->open().url, std::string(kUrl) + "/1/login");
        b.sender->answer(200, {{"objectId", "u1"}, {"sessionToken", kToken}, {"gx_name", "Rex"}});
        EXPECT_TRUE(b.client->available()) << c.name;
        EXPECT_EQ(b.client->screen(), Screen::none) << c.name;
        b.expect_no_secret();
    }
}

TEST(ParseLeaderboard, ALaterLaunchStartsSignedInAndHasItsSessionAgainWhenItIsGone) {
    MemorySecureMapFiles files;
    StoreLeaderboardAccount account(files, "mixin");
    // Saved through a second store with the mixin that Board uses, as an earlier launch would have
    // left it; the load() below checks that the Board's own store can read it.
    ASSERT_TRUE(
        account.save({"user24", "password-of-forty-characters-0123456789", kToken, "u1", "Rex"}));
    Board b;
    b.files = files;
    ASSERT_TRUE(b.account.load());
    b.client->start();
    // A kept account counts as signed in before the server has confirmed it; the session check is
    // still out.
    EXPECT_TRUE(b.client->available());
    ASSERT_EQ(b.sender->sent.size(), 1u);
    EXPECT_EQ(b.sender->open().method, HttpRequest::Method::get);
    EXPECT_EQ(b.sender->open().url, std::string(kUrl) + "/1/users/me");
    EXPECT_EQ(header(b.sender->open(), "X-Parse-Session-Token"), kToken);
    // A score posted now waits behind the check, and goes with the session had again.
    b.client->post_score("board", 7);
    EXPECT_EQ(b.sender->sent.size(), 1u);
    // Code 209 says the session is gone. The client then logs in with the kept user name and
    // password, saves the new token, and sends the waiting score with that token instead of the
    // old one.
    b.sender->answer(400, {{"code", 209}, {"error", "Invalid session token"}});
    ASSERT_TRUE(b.sender->has_open());
    EXPECT_EQ(b.sender->open().url, std::string(kUrl) + "/1/login");
    EXPECT_EQ(
        json::parse(b.sender->open().body),
        (json{{"username", "user24"}, {"password", "password-of-forty-characters-0123456789"}}));
    const std::string fresh = "r:99990000999900009999000099990000";
    b.sender->answer(200, {{"objectId", "u1"}, {"sessionToken", fresh}, {"gx_name", "Rex"}});
    EXPECT_EQ(b.account.load()->session_token, fresh);
    ASSERT_TRUE(b.sender->has_open());
    EXPECT_EQ(b.sender->open().url, std::string(kUrl) + "/1/functions/submitScore");
    EXPECT_EQ(header(b.sender->open(), "X-Parse-Session-Token"), fresh);
    b.sender->answer(200,
                     {{"result", {{"accepted", true}, {"score", 7}, {"best", 7}, {"rank", 1}}}});
    EXPECT_EQ(b.client->losses().sent, 1);
    b.expect_no_secret();

    // An account the backend no longer knows is forgotten.
    Board gone;
    gone.files = files;
    gone.client->start();
    // First the session is refused with 209, then the log-in with 101. After that second answer
    // the client drops the account and its file is removed.
    gone.sender->answer(400, {{"code", 209}});
    gone.sender->answer(404, {{"code", 101}, {"error", "Invalid username/password."}});
    EXPECT_FALSE(gone.client->available());
    EXPECT_FALSE(gone.files.exists(StoreLeaderboardAccount::kFile));
}

// Nine posts are made, and the counts must add up: 1 refused, 1 timed out, 1 without a proof, then
// 6 in a row, of which 4 are taken and 2 dropped. That is 1 + 2 + 2 + 4 = 9, where the last 4 are
// lost when the client goes.
TEST(ParseLeaderboard, EachScoreGoesWithItsProofAndWhatIsLostIsCounted) {
    Board b;
    b.sign_up();
    b.client->post_score("board", 12);
    ASSERT_TRUE(b.sender->has_open());
    const HttpRequest& r = b.sender->open();
    EXPECT_EQ(r.url, std::string(kUrl) + "/1/functions/submitScore");
    EXPECT_EQ(header(r, "X-Parse-Session-Token"), kToken);
    EXPECT_EQ(json::parse(r.body), (json{{"score", 12}, {"proof", R"({"format":1,"score":12})"}}));
    b.sender->answer(400, {{"code", 141}, {"error", "refused: the replay scores 11, not 12"}});
    // Queued behind nothing: each goes as soon as the one before is answered.
    b.client->post_score("board", 3);
    b.sender->fail("Timeout was reached");
    b.proofs = false;
    b.client->post_score("board", 4);
    b.proofs = true;
    // Four wait at most; the rest are dropped.
    for (int i = 0; i < 6; ++i) b.client->post_score("board", 20 + i);
    // Taken before end(), so the 4 requests still waiting are in saved but in no loss count yet;
    // the last log line adds them. The limit of 4 includes the request that is already out.
    const ParseLosses l = b.client->losses();
    EXPECT_EQ(l.saved, 9);
    EXPECT_EQ(l.refused, 1);
    EXPECT_EQ(l.not_sent, 2);
    EXPECT_EQ(l.dropped, 2);
    b.end();
    // The whole log is compared, in order. Two scores were dropped but the warning about waiting
    // requests appears once; the number dropped follows in a line of its own.
    const std::vector<std::string> want = {
        "leaderboard: signed in as Rex (a new account)",
        "leaderboard: score 12 refused: the replay scores 11, not 12",
        "leaderboard: score not sent: Timeout was reached",
        "leaderboard: score 4 not posted: its run has no proof",
        "leaderboard: 4 requests are waiting already; scores are dropped until they are through",
        "leaderboard: 2 score(s) were dropped while 4 requests were waiting",
        "leaderboard: 9 of 9 score(s) of this launch were lost: 2 not sent, 1 refused, 2 dropped "
        "with the queue full, 4 not sent at quit"};
    EXPECT_EQ(b.log.lines, want);
}

TEST(ParseLeaderboard, TheBoardLoadsItsThreeListsAndSaysSoWhenOffline) {
    Board b;
    b.sign_up();
    // The requests go out one at a time: the all-time list, the list for 7 days, then the player's
    // own standing. After an answer open() therefore shows the next one.
    b.client->show_leaderboards();
    EXPECT_EQ(b.client->screen(), Screen::board);
    EXPECT_EQ(b.client->board().status, BoardView::Status::loading);
    EXPECT_EQ(b.client->board().player, "Rex");
    const int before = b.client->revision();
    EXPECT_EQ(json::parse(b.sender->open().body), (json{{"limit", 10}}));
    b.sender->answer(200, {{"result", json::array({{{"name", "Ann"}, {"score", 40}},
                                                   {{"name", "Rex"}, {"score", 31}}})}});
    EXPECT_EQ(json::parse(b.sender->open().body), (json{{"limit", 10}, {"days", 7}}));
    b.sender->answer(200, {{"result", json::array({{{"name", "Rex"}, {"score", 31}}})}});
    EXPECT_EQ(b.sender->open().url, std::string(kUrl) + "/1/functions/myStanding");
    EXPECT_EQ(header(b.sender->open(), "X-Parse-Session-Token"), kToken);
    b.sender->answer(200, {{"result", {{"name", "Rex"}, {"best", 31}, {"rank", 2}}}});
    BoardView v = b.client->board();
    EXPECT_EQ(v.status, BoardView::Status::ready);
    ASSERT_EQ(v.all_time.size(), 2u);
    EXPECT_EQ(v.all_time[0].name, "Ann");
    EXPECT_EQ(v.all_time[1].score, 31);
    ASSERT_EQ(v.week.size(), 1u);
    EXPECT_EQ(v.best, 31);
    EXPECT_EQ(v.rank, 2);
    EXPECT_GT(b.client->revision(), before);
    b.client->close_screen();
    EXPECT_EQ(b.client->screen(), Screen::none);

    // Whatever the server answers, the board shows only what it can: no row without a whole
    // score, nothing out of range.
    b.client->show_leaderboards();
    // Of these four rows one is left: 1e300 is no usable score, "x" is no object and "9" is a
    // string. The row with the number 7 as its name stays, with an empty name, because its score
    // of 5 is good.
    b.sender->answer(200, {{"result", json::array({{{"name", "Big"}, {"score", 1e300}},
                                                   {{"name", 7}, {"score", 5}},
                                                   "x",
                                                   {{"score", "9"}}})}});
    // An answer of the wrong type leaves the week empty but does not stop the standing from being
    // asked for. An unusable best or rank stays without a value rather than turning into 0.
    b.sender->answer(200, {{"result", "not a list"}});
    b.sender->answer(200, {{"result", {{"best", -1e308}, {"rank", nullptr}}}});
    v = b.client->board();
    ASSERT_EQ(v.all_time.size(), 1u);
    EXPECT_EQ(v.all_time[0].name, "");
    EXPECT_EQ(v.all_time[0].score, 5);
    EXPECT_TRUE(v.week.empty());
    EXPECT_FALSE(v.best.has_value());
    EXPECT_FALSE(v.rank.has_value());
    b.client->close_screen();

    // Offline: said at the first failure, and the rest of that board is not asked for.
    b.client->show_leaderboards();
    b.sender->fail();
    EXPECT_EQ(b.client->board().status, BoardView::Status::offline);
    EXPECT_FALSE(b.sender->has_open());
}

TEST(ParseLeaderboard, AHeadlessRunSignsInByNameAndCannotAskForOne) {
    Board b(/*screens=*/false);
    b.client->sign_in();  // nothing to ask with
    EXPECT_EQ(b.client->screen(), Screen::none);
    b.client->start("Autoplay");
    // Signed in at once: the first game over's post goes out behind the sign-up.
    EXPECT_TRUE(b.client->available());
    b.client->post_score("board", 5);
    // The sign-up alone is out, since the score needs the session token that its answer brings;
    // the header checked below shows that the token was put in afterwards.
    ASSERT_EQ(b.sender->sent.size(), 1u);
    EXPECT_EQ(json::parse(b.sender->open().body)["gx_name"], "Autoplay");
    b.sender->answer(201, {{"objectId", "u9"}, {"sessionToken", kToken}});
    ASSERT_TRUE(b.sender->has_open());
    EXPECT_EQ(header(b.sender->open(), "X-Parse-Session-Token"), kToken);
    b.sender->answer(200, {{"result", {{"accepted", true}}}});

    // A later launch with another name renames the same account.
    Board again(false);
    again.files = b.files;
    again.client->start("Autoplay 2");
    // The answer gives the name the server has, "Autoplay", while this launch was started as
    // "Autoplay 2". The difference brings out a PUT to the user's own address, and the new name is
    // shown and kept.
    again.sender->answer(200, {{"objectId", "u9"}, {"gx_name", "Autoplay"}});
    ASSERT_TRUE(again.sender->has_open());
    EXPECT_EQ(again.sender->open().method, HttpRequest::Method::put);
    EXPECT_EQ(again.sender->open().url, std::string(kUrl) + "/1/users/u9");
    EXPECT_EQ(json::parse(again.sender->open().body), (json{{"gx_name", "Autoplay 2"}}));
    again.sender->answer(200, json::object());
    EXPECT_EQ(again.client->player_name(), "Autoplay 2");
    EXPECT_EQ(again.account.load()->name, "Autoplay 2");
}

// The desktop's sender answers on its worker thread while the game thread posts.
TEST(ParseLeaderboard, OnTheDesktopsWorkerThePostsGoOutBehindTheSignUpInOrder) {
    // One fixed answer serves both kinds of request: objectId and sessionToken are for the
    // sign-up, result is for the posts. Its status is 200, so the client has to take that for a
    // sign-up as well as 201.
    test::LoopbackServer server(
        test::LoopbackServer::Mode::answer, 200,
        R"({"objectId":"u1","sessionToken":"r:abcdef0123456789","result":{"accepted":true}})");
    std::string why;
    std::unique_ptr<HttpSender> http = make_http_queue(false, HttpLimits{}, why);
    ASSERT_TRUE(http) << why;
    MemorySecureMapFiles files;
    StoreLeaderboardAccount account(files, "mixin");
    RecordingLog log;
    {
        ParseLeaderboard client(std::move(http), {server.url(), "app-id", "rest-key"}, log,
                                &account);
        client.set_proof_source([](double s) { return std::to_string(int(s)); });
        client.start("Rex");
        // The scores are posted without waiting for the sign-up's answer; drain() lets the queue
        // run empty before the count is read.
        for (int score : {3, 1, 4}) client.post_score("board", score);
        client.drain();
        EXPECT_EQ(client.losses().sent, 3);
    }
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].rfind("POST /1/users HTTP/1.1\r\n", 0), 0u) << requests[0];
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(requests[i].rfind("POST /1/functions/submitScore HTTP/1.1\r\n", 0), 0u);
        EXPECT_NE(requests[i].find("X-Parse-Session-Token: r:abcdef0123456789\r\n"),
                  std::string::npos);
    }
    // requests[0] is the sign-up, so requests[2] is the second score, 1. nlohmann::json writes
    // object keys in alphabetical order, which puts proof before score.
    EXPECT_NE(requests[2].find(R"({"proof":"1","score":1})"), std::string::npos) << requests[2];
    EXPECT_EQ(account.load()->session_token, "r:abcdef0123456789");
}

TEST(ParseLeaderboard, WithoutABackendItIsNeverAvailable) {
    RecordingLog log;
    ParseLeaderboard client(nullptr, {}, log, nullptr);
    // Screens are on here, so it is the missing backend that keeps the name entry and the board
    // from opening. The calls below must be accepted with no sender, no endpoint and no account
    // store.
    client.set_screens_drawn(true);
    client.start("Rex");
    client.sign_in();
    client.post_score("board", 3);
    client.show_leaderboards();
    EXPECT_FALSE(client.available());
    EXPECT_EQ(client.screen(), Screen::none);
}

}  // namespace
}  // namespace gx

#pragma once
// The leaderboard service of the desktop and browser builds, on the same Parse Server as the
// statistics: a player account the player names at the first sign-in (kept enciphered in the
// save folder, so later launches start signed in), each score posted with the proof of its
// run to the Cloud Code function that replays it, and the board read back through the
// functions that list it. Requests go out one at a time, in order, through an HttpSender (a
// worker thread with libcurl, or the browser's fetch), so that a sign-in always comes before
// the posts that need it; nothing the game calls ever waits for them.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "runtime/backend_session.h"
#include "runtime/debug_log.h"
#include "runtime/host/board_screens.h"
#include "runtime/host/http_sender.h"
#include "runtime/host/parse_request.h"
#include "runtime/services.h"

namespace gx {

struct LeaderboardEndpoint {
    std::string base_url;  // the API's address, as the statistics client uses it
    std::string app_id, rest_key;
};

class ParseLeaderboard : public Leaderboard, public LeaderboardScreens {
public:
    // The proof of the run whose score is being posted, or nothing when the run has none.
    using ProofSource = std::function<std::optional<std::string>(double score)>;

    // `sender` null: no backend, and the service is never available. `store` keeps the
    // account between launches (null: for this launch only). The log is written from the
    // sender's thread too.
    ParseLeaderboard(std::unique_ptr<HttpSender> sender, LeaderboardEndpoint endpoint,
                     DebugLog& log, LeaderboardAccountStore* store, HttpLimits limits = {});
    // Stops the sender (requests still waiting are not sent) and writes what was lost.
    ~ParseLeaderboard() override;
    ParseLeaderboard(const ParseLeaderboard&) = delete;
    ParseLeaderboard& operator=(const ParseLeaderboard&) = delete;

    void set_proof_source(ProofSource source) { proof_source_ = std::move(source); }
    // Whether a platform layer draws the screens; without one (headless) sign_in() cannot ask
    // for a name and does nothing.
    void set_screens_drawn(bool drawn) { screens_drawn_ = drawn; }
    // Restores the saved account (checking its session with the backend), or with `name`
    // signs in as that name: the saved account renamed if its name differs, else a new one.
    void start(const std::optional<std::string>& name = std::nullopt);

    // Leaderboard: true while the player has an account.
    bool available() override;
    // Sends the score with its run's proof, in the background.
    void post_score(const std::string& leaderboard_id, double score) override;
    // Without an account: asks the player for a name (the name entry screen).
    void sign_in() override;
    // Opens the board and loads it.
    void show_leaderboards() override;

    // LeaderboardScreens, for the platform layer.
    Screen screen() override;
    int revision() override;
    NameEntryView name_entry() override;
    BoardView board() override;
    void enter_name(const std::string& name) override;
    void close_screen() override;

    bool enabled() const { return sender_ != nullptr; }
    // Waits until every request has been answered or has failed (tests, headless runs).
    void drain();
    // Scores posted, taken, refused, lost.
    ParseLosses losses();
    // Writes the repeats of the last failure and the scores lost so far, if any; the client's
    // end does it by itself (a web page, which never ends, when it is put away).
    void write_losses();
    // The signed-in player's display name, if any.
    std::optional<std::string> player_name();

private:
    enum class Op { sign_up, log_in, check, rename, submit, top_all, top_week, standing };
    struct Job {
        Op op = Op::check;
        std::string name;  // sign_up, rename
        long long score = 0;
        std::string proof;     // submit
        bool retried = false;  // submit: sent again once after a new session
        int board = 0;         // top_*, standing: the board load it belongs to
    };
    static Job make_job(Op op, std::string name = {}) {
        Job j;
        j.op = op;
        j.name = std::move(name);
        return j;
    }
    void queue(Job job);                      // needs the lock
    void pump();                              // needs the lock: sends the next job when none is out
    HttpRequest request_for(const Job& job);  // needs the lock
    void answered(const Job& job, const HttpAnswer& a);
    void account_answer(const Job& job, bool ok, long code, const std::string& error,
                        const std::string& body, const HttpAnswer& a);
    void submit_answer(const Job& job, bool ok, long code, const std::string& error,
                       const std::string& body, const HttpAnswer& a);
    void board_answer(const Job& job, bool ok, const std::string& body);
    void sign_up_failed(const std::string& why);
    void save_account();                    // needs the lock
    void line(const std::string& text);     // needs the lock
    void failure(const std::string& text);  // needs the lock
    void flush_repeats();                   // needs the lock
    void end_drops();                       // needs the lock
    void changed() { ++revision_; }

    std::unique_ptr<HttpSender> sender_;
    LeaderboardEndpoint endpoint_;
    DebugLog& log_;
    LeaderboardAccountStore* store_;
    HttpLimits limits_;
    ProofSource proof_source_;
    bool screens_drawn_ = false;

    std::mutex mutex_;  // all that follows: the game's thread, the platform layer, the sender
    std::condition_variable idle_;
    std::optional<LeaderboardAccount> account_;
    bool signed_in_ = false;  // an account the backend has taken (or a saved one)
    std::deque<Job> jobs_;
    bool out_ = false;  // a request is out
    bool stopping_ = false;
    Screen screen_ = Screen::none;
    int revision_ = 0;
    NameEntryView entry_;
    BoardView board_;
    int board_load_ = 0;     // which board load is current
    int board_answers_ = 0;  // of its three answers, those in
    ParseLosses losses_;
    std::string last_failure_;
    int repeats_ = 0;
    bool failing_ = false;       // posts have failed since one last went through
    long long burst_drops_ = 0;  // dropped since a post last found room
};

}  // namespace gx

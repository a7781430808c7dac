/*
 * Talks to a Parse backend on behalf of the game: it makes and keeps an anonymous account, posts
 * scores with their proof, and fills the name entry and board screens. Calls from the game take
 * mutex_, put a Job in jobs_ and run pump(), which has at most one request out at a time. The
 * sender's callback takes the same mutex, hands the answer to answered() for the job's own
 * handler, then pumps again. A session the backend rejects is renewed by putting a log-in, and
 * then the same job, at the front of the queue. The private helpers that touch the queue, the
 * account, the screens or the log counters take no lock themselves, so they must be called with it
 * held.
 */
#include "runtime/host/parse_leaderboard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "runtime/host/file_cipher.h"

namespace gx {

// The ASCII ranges are spelled out so that the answer does not depend on the locale. Bytes of a
// multi-byte UTF-8 letter match none of them, so accented names are refused.
bool leaderboard_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '_';
}

// Length is counted in bytes, which equals characters here because only ASCII passes. "ab" is too
// short, "a b" passes, and three spaces fail the last test although each character is allowed.
bool leaderboard_name_valid(std::string_view name) {
    if (name.size() < 3 || name.size() > kLeaderboardNameMax) return false;
    if (!std::all_of(name.begin(), name.end(), leaderboard_name_char)) return false;
    return name.find_first_not_of(' ') != std::string_view::npos;
}

namespace {

using json = nlohmann::json;

// Letters and digits from the system's secure source; empty when it has none to give.
std::string random_text(std::size_t size) {
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    // One round of 64 bytes usually covers the 24 or 40 characters asked for; the loop is there
    // for rounds in which too many bytes were passed over. A failing source discards what was
    // gathered, so callers see either the full length or nothing.
    while (out.size() < size) {
        std::uint8_t bytes[64];
        if (!cipher::random_bytes(bytes, sizeof bytes)) return {};
        // 62 * 4 = 248: bytes from 248 up are passed over, so that every character is as likely.
        for (std::uint8_t b : bytes)
            if (b < 248 && out.size() < size) out += kChars[b % 62];
    }
    return out;
}

// A Parse error's code and words ({"code":141,"error":"..."}), or -1.
long error_code(const json& body, std::string& words) {
    // Both a body that did not parse and a code of another type, such as "141" in quotes, end here
    // as -1. `words` is then left as the caller had it.
    if (!body.is_object() || !body.contains("code") || !body["code"].is_number_integer()) return -1;
    if (body.contains("error") && body["error"].is_string()) words = body["error"];
    return body["code"].get<long>();
}

// A missing key, a value of another type and a body that is no object all give the empty string,
// so callers test only for empty.
std::string text_of(const json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>()
                                                                  : std::string();
}

std::optional<long long> whole_of(const json& j, const char* key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_number()) return std::nullopt;
    const double v = j[key].get<double>();
    // Past 2^53 a double is no whole number a board could show, and past 2^63 no long long.
    if (!std::isfinite(v) || std::fabs(v) > 9e15) return std::nullopt;
    // The cast drops the fraction toward zero: 12.9 becomes 12.
    return static_cast<long long>(v);
}

// What a log line may show of a name: the server's words, kept short and on one line.
std::string shown(const std::string& s) {
    std::string out;
    for (char c : s.substr(0, 200)) out += (c >= ' ' && c <= '~') ? c : '?';
    return out;
}

}  // namespace

ParseLeaderboard::ParseLeaderboard(std::unique_ptr<HttpSender> sender, LeaderboardEndpoint endpoint,
                                   DebugLog& log, LeaderboardAccountStore* store, HttpLimits limits)
    : sender_(std::move(sender)),
      endpoint_(std::move(endpoint)),
      log_(log),
      store_(store),
      limits_(limits) {
    while (!endpoint_.base_url.empty() && endpoint_.base_url.back() == '/')
        endpoint_.base_url.pop_back();
}

ParseLeaderboard::~ParseLeaderboard() {
    {
        // The lock is held for the flag alone. A callback under way needs this mutex to finish, so
        // holding it across sender_.reset() could block for good if the sender waits for its
        // worker. With the flag set, answered() ignores late answers and pump() sends nothing
        // more.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Cancels what is out; no answer comes after this.
    sender_.reset();
    write_losses();
}

// The drops and the repeats belong to lines already written, so both are settled before the
// summary of the launch.
void ParseLeaderboard::write_losses() {
    std::lock_guard lock(mutex_);
    end_drops();
    flush_repeats();
    const std::string summary = parse_losses_line("leaderboard: ", "score(s)", losses_);
    if (!summary.empty()) line(summary);
}

void ParseLeaderboard::start(const std::optional<std::string>& name) {
    if (!sender_) return;
    std::lock_guard lock(mutex_);
    if (store_) account_ = store_->load();
    // A saved account without a token has nothing to check and logs in at once. A rename is queued
    // behind either request, so it goes out with a token renewed by then; if there is still none,
    // pump() discards it.
    if (account_) {
        // As a phone's platform service: signed in from the start, the session checked (and
        // had again with the account's password when it has gone) before anything else.
        signed_in_ = true;
        queue(make_job(account_->session_token.empty() ? Op::log_in : Op::check));
        if (name && *name != account_->name) queue(make_job(Op::rename, *name));
        return;
    }
    // With neither a saved account nor a name nothing is sent, and signed_in_ stays as it was;
    // enter_name() can make the account later.
    if (!name) return;
    account_ = LeaderboardAccount{};
    account_->username = random_text(24);
    account_->password = random_text(40);
    account_->name = *name;
    if (account_->username.empty() || account_->password.empty()) {
        line("leaderboard: no secure random numbers for a new account; not signed in");
        account_.reset();
        return;
    }
    // Signed in from the start: the posts wait behind the sign-up.
    signed_in_ = true;
    queue(make_job(Op::sign_up, *name));
}

bool ParseLeaderboard::available() {
    std::lock_guard lock(mutex_);
    return signed_in_;
}

void ParseLeaderboard::post_score(const std::string& /*leaderboard_id*/, double score) {
    if (!sender_) return;
    // The proof is the run's as it stands in this very frame.
    std::optional<std::string> proof = proof_source_ ? proof_source_(score) : std::nullopt;
    // Taken only once the proof source has returned, so that its code never runs under this lock.
    std::lock_guard lock(mutex_);
    if (!signed_in_) return;
    // Counted before the score's fate is known. Each one later adds to not_sent, dropped, sent or
    // refused, except those still waiting or unanswered when the launch ends, which add to none of
    // them.
    ++losses_.saved;
    // Rounds down and keeps negatives at zero: 12.9 posts 12, and -3 posts 0. The order of the
    // arguments matters, since std::max returns its first one, 0.0, when the score is NaN.
    const long long whole = static_cast<long long>(std::floor(std::max(0.0, score)));
    if (!proof) {
        ++losses_.not_sent;
        failure("leaderboard: score " + std::to_string(whole) +
                " not posted: its run has no proof");
        return;
    }
    const auto waiting =
        std::count_if(jobs_.begin(), jobs_.end(), [](const Job& j) { return j.op == Op::submit; });
    // Whatever is out takes a place, even if it is no score: with a limit of 4, three waiting
    // scores and a log-in in flight mean the next score is dropped.
    if (static_cast<std::size_t>(waiting) + (out_ ? 1 : 0) >= limits_.max_pending) {
        ++losses_.dropped;
        // Only the first drop of a burst is written at once; end_drops() gives the total when the
        // queue has emptied.
        if (burst_drops_++ == 0)
            line("leaderboard: " + std::to_string(limits_.max_pending) +
                 " requests are waiting already; scores are dropped until they are through");
        return;
    }
    Job j = make_job(Op::submit);
    j.score = whole;
    j.proof = std::move(*proof);
    queue(std::move(j));
}

void ParseLeaderboard::sign_in() {
    if (!sender_) return;
    std::lock_guard lock(mutex_);
    if (signed_in_ || screen_ != Screen::none) return;
    if (!screens_drawn_) {
        line("leaderboard: no name entry in this run; start it with --leaderboard-name");
        return;
    }
    screen_ = Screen::name_entry;
    entry_ = NameEntryView{};
    changed();
}

void ParseLeaderboard::show_leaderboards() {
    if (!sender_) return;
    std::lock_guard lock(mutex_);
    if (!signed_in_ || !screens_drawn_) return;
    screen_ = Screen::board;
    board_ = BoardView{};
    board_.player = account_ ? account_->name : std::string();
    // Each opening has its own number, carried by its three jobs. An answer still in flight for an
    // earlier board then fails the comparison in board_answer() and cannot fill this one.
    ++board_load_;
    board_answers_ = 0;
    // Whatever an earlier board still waits for is not needed any more.
    std::erase_if(jobs_, [](const Job& j) {
        return j.op == Op::top_all || j.op == Op::top_week || j.op == Op::standing;
    });
    for (Op op : {Op::top_all, Op::top_week, Op::standing}) {
        Job j = make_job(op);
        j.board = board_load_;
        queue(std::move(j));
    }
    changed();
}

LeaderboardScreens::Screen ParseLeaderboard::screen() {
    std::lock_guard lock(mutex_);
    return screen_;
}

int ParseLeaderboard::revision() {
    std::lock_guard lock(mutex_);
    return revision_;
}

NameEntryView ParseLeaderboard::name_entry() {
    std::lock_guard lock(mutex_);
    return entry_;
}

BoardView ParseLeaderboard::board() {
    std::lock_guard lock(mutex_);
    return board_;
}

void ParseLeaderboard::enter_name(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (screen_ != Screen::name_entry || entry_.busy) return;
    if (!leaderboard_name_valid(name)) {
        entry_.message = kLeaderboardNameRule;
        changed();
        return;
    }
    // An account left by a failed try is used again with the same user name. If that try did reach
    // the backend, the sign-up answers 202 and account_answer() logs in instead of making a second
    // account.
    if (!account_) {
        account_ = LeaderboardAccount{};
        account_->username = random_text(24);
        account_->password = random_text(40);
        if (account_->username.empty() || account_->password.empty()) {
            account_.reset();
            entry_.message = "This device cannot make an account";
            changed();
            return;
        }
    }
    // Set before queue(), which can answer within this very call when the sender refuses the
    // request. sign_up_failed() then clears busy and sets a message, and setting these afterwards
    // would undo that.
    entry_.busy = true;
    entry_.message.clear();
    account_->name = name;
    queue(make_job(Op::sign_up, name));
    changed();
}

// Closing cancels no request: a sign-up already out can still complete and sign the player in.
void ParseLeaderboard::close_screen() {
    std::lock_guard lock(mutex_);
    if (screen_ == Screen::none) return;
    screen_ = Screen::none;
    changed();
}

void ParseLeaderboard::drain() {
    std::unique_lock lock(mutex_);
    // The wait releases the mutex, which the callbacks need in order to empty the queue. A job
    // that is put back for a retry keeps the queue busy, so this also waits for the retry.
    idle_.wait(lock, [this] { return stopping_ || (!out_ && jobs_.empty()); });
}

ParseLosses ParseLeaderboard::losses() {
    std::lock_guard lock(mutex_);
    return losses_;
}

// The name is given from the moment signed_in_ is set, which start() does before the backend has
// confirmed anything.
std::optional<std::string> ParseLeaderboard::player_name() {
    std::lock_guard lock(mutex_);
    if (!signed_in_ || !account_) return std::nullopt;
    return account_->name;
}

void ParseLeaderboard::queue(Job job) {
    jobs_.push_back(std::move(job));
    pump();
}

// Reads *account_ without a test; pump() makes sure there is one. Cases that return early go
// without a session token, while those that break get the token header at the end.
HttpRequest ParseLeaderboard::request_for(const Job& job) {
    HttpRequest r;
    r.headers = {"X-Parse-Application-Id: " + endpoint_.app_id,
                 "X-Parse-REST-API-Key: " + endpoint_.rest_key};
    const LeaderboardAccount& a = *account_;
    auto function = [&](const char* name, json body) {
        r.url = endpoint_.base_url + "/1/functions/" + name;
        r.body = body.dump();
    };
    switch (job.op) {
        case Op::sign_up:
            r.url = endpoint_.base_url + "/1/users";
            r.body = json{{"username", a.username}, {"password", a.password}, {"gx_name", job.name}}
                         .dump();
            return r;
        case Op::log_in:
            r.url = endpoint_.base_url + "/1/login";
            r.body = json{{"username", a.username}, {"password", a.password}}.dump();
            return r;
        case Op::check:
            r.method = HttpRequest::Method::get;
            r.url = endpoint_.base_url + "/1/users/me";
            break;
        case Op::rename: {
            r.method = HttpRequest::Method::put;
            // The id is the backend's own, but a path is no place for anything else.
            std::string id;
            // Letters and digits alone are kept, so "ab/../c1" would become "abc1" and could not
            // lead to another path.
            for (char c : a.user_id)
                if (std::isalnum(static_cast<unsigned char>(c))) id += c;
            r.url = endpoint_.base_url + "/1/users/" + id;
            r.body = json{{"gx_name", job.name}}.dump();
            break;
        }
        case Op::submit:
            function("submitScore", json{{"score", job.score}, {"proof", job.proof}});
            break;
        case Op::top_all:
            function("topScores", json{{"limit", 10}});
            return r;
        case Op::top_week:
            function("topScores", json{{"limit", 10}, {"days", 7}});
            return r;
        case Op::standing:
            function("myStanding", json::object());
            break;
    }
    r.headers.push_back("X-Parse-Session-Token: " + a.session_token);
    return r;
}

void ParseLeaderboard::pump() {
    // One request at a time keeps the order: a score behind a sign-up or log-in is built only
    // after that answer, and so with the token it brought.
    while (!out_ && !stopping_ && !jobs_.empty()) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        const bool session = job.op != Op::sign_up && job.op != Op::log_in &&
                             job.op != Op::top_all && job.op != Op::top_week;
        // Tested when a job's turn comes and not when it is queued, since an earlier answer may
        // have brought the token or removed the account.
        if (!account_ || (session && account_->session_token.empty())) {
            // The account did not come to be: what needed it cannot go.
            if (job.op == Op::submit) {
                ++losses_.not_sent;
                failure("leaderboard: score not posted: not signed in");
            } else if (job.op == Op::standing && job.board == board_load_) {
                // A failed standing is enough to turn the whole board offline, so the two score
                // lists need no report of their own here.
                board_answer(job, false, {});
            }
            continue;
        }
        HttpRequest r = request_for(job);
        out_ = true;
        // The callback takes the mutex that pump()'s caller already holds, so the sender must not
        // run it from inside send(). It keeps its own copy of the job, and clears out_ before
        // answered() so that the next pump() can send.
        const bool sent = sender_->send(std::move(r), [this, job](const HttpAnswer& a) {
            std::lock_guard lock(mutex_);
            out_ = false;
            answered(job, a);
            pump();
        });
        // No callback is relied on for a refused request. A made-up failure takes the job through
        // the usual handler, so that a score is still counted and a busy form is released.
        if (!sent) {
            out_ = false;
            HttpAnswer a;
            a.failure = "the network client is busy";
            answered(job, a);
        }
    }
    if (!out_ && jobs_.empty()) {
        // Every post waiting has been answered: the burst of drops, if any, is over.
        end_drops();
        idle_.notify_all();
    }
}

void ParseLeaderboard::answered(const Job& job, const HttpAnswer& a) {
    if (stopping_) return;
    const bool ok = a.reached && a.status >= 200 && a.status < 300;
    // Parsing with exceptions off turns a body that is not JSON, such as a proxy's HTML page, into
    // a discarded value, from which error_code() makes -1.
    const json body = json::parse(a.body, nullptr, false);
    std::string words;
    const long code = ok ? -1 : error_code(body, words);
    if (job.op == Op::submit) return submit_answer(job, ok, code, words, a.body, a);
    if (job.op == Op::top_all || job.op == Op::top_week || job.op == Op::standing) {
        // A session gone stale: had again, and the standing asked again with it.
        if (job.op == Op::standing && code == 209 && !job.retried) {
            Job again = job;
            again.retried = true;
            // Pushed in reverse: the log-in goes in last so that it comes out first. `retried`
            // allows a single repeat, without which a session refused again and again would loop.
            jobs_.push_front(again);
            jobs_.push_front(make_job(Op::log_in));
            return;
        }
        return board_answer(job, ok, a.body);
    }
    account_answer(job, ok, code, words, a.body, a);
}

void ParseLeaderboard::account_answer(const Job& job, bool ok, long code, const std::string& error,
                                      const std::string& body_text, const HttpAnswer& a) {
    const json body = json::parse(body_text, nullptr, false);
    LeaderboardAccount& acc = *account_;
    const std::string why =
        !a.reached  ? a.failure
        : code >= 0 ? "status " + std::to_string(a.status) + ", Parse error " + std::to_string(code)
                    : "status " + std::to_string(a.status);
    switch (job.op) {
        case Op::sign_up:
            if (ok && !text_of(body, "sessionToken").empty()) {
                acc.session_token = text_of(body, "sessionToken");
                acc.user_id = text_of(body, "objectId");
                acc.name = job.name;
                signed_in_ = true;
                save_account();
                line("leaderboard: signed in as " + shown(acc.name) + " (a new account)");
                if (screen_ == Screen::name_entry) screen_ = Screen::none;
                changed();
            } else if (code == 202) {
                // The account was made by an earlier try whose answer was lost: ours to log in.
                Job in = make_job(Op::log_in);
                // The name travels with the log-in because the existing account may carry another
                // one. If the earlier try signed up "Ann" and the player now typed "Anna", the
                // answer says "Ann" and a rename to "Anna" follows.
                in.name = job.name;
                jobs_.push_front(in);
            } else if (code == 142) {
                // The server's rule is the client's: said in the player's words.
                line("leaderboard: the backend refused the name " + shown(job.name) +
                     (error.empty() ? std::string() : ": " + shown(error)));
                sign_up_failed(kLeaderboardNameRule);
            } else {
                line("leaderboard: could not make the account: " + why);
                sign_up_failed(a.reached ? "The leaderboard refused the account; try again later"
                                         : "The leaderboard cannot be reached; try again later");
            }
            return;
        case Op::log_in:
            if (ok && !text_of(body, "sessionToken").empty()) {
                acc.session_token = text_of(body, "sessionToken");
                if (!text_of(body, "objectId").empty()) acc.user_id = text_of(body, "objectId");
                if (!text_of(body, "gx_name").empty()) acc.name = text_of(body, "gx_name");
                // Worked out before screen_ changes below. Log-ins that only renew a session leave
                // the screens alone and cause no rename.
                const bool signing_up = screen_ == Screen::name_entry && entry_.busy;
                signed_in_ = true;
                save_account();
                if (signing_up) {
                    screen_ = Screen::none;
                    if (acc.name != job.name && !job.name.empty())
                        jobs_.push_front(make_job(Op::rename, job.name));
                }
                line("leaderboard: signed in as " + shown(acc.name));
                changed();
            } else if (code == 101) {
                // Parse's "invalid username/password": the account is no more.
                line("leaderboard: the backend no longer knows the saved account; forgotten");
                if (store_) store_->forget();
                // `acc` refers into account_ and must not be used after this. Jobs still queued
                // now meet pump()'s test for an account, where waiting scores are counted as not
                // sent.
                account_.reset();
                signed_in_ = false;
                if (screen_ == Screen::name_entry) sign_up_failed("Please try again");
                changed();
            } else {
                line("leaderboard: could not sign in: " + why + "; kept for the next try");
                if (screen_ == Screen::name_entry && entry_.busy)
                    sign_up_failed("The leaderboard cannot be reached; try again later");
            }
            return;
        case Op::check:
            if (ok) {
                const std::string name = text_of(body, "gx_name");
                if (!name.empty() && name != acc.name) {
                    acc.name = name;
                    save_account();
                }
                line("leaderboard: signed in as " + shown(acc.name));
            } else if (code == 209) {
                // Parse's "invalid session token": a new session with the account's password.
                jobs_.push_front(make_job(Op::log_in));
            } else {
                line("leaderboard: the saved account could not be checked: " + why + "; kept");
            }
            return;
        case Op::rename:
            if (ok) {
                // The local name changes only once the backend has agreed, so a refused rename
                // leaves the old one in the store.
                acc.name = job.name;
                save_account();
                line("leaderboard: now named " + shown(acc.name));
                changed();
            } else if (code == 209 && !job.retried) {
                Job again = job;
                again.retried = true;
                jobs_.push_front(again);
                jobs_.push_front(make_job(Op::log_in));
            } else {
                line("leaderboard: could not rename the account: " + why +
                     (error.empty() ? std::string() : " (" + shown(error) + ")"));
            }
            return;
        default:
            return;
    }
}

// The reason appears only while the form is open; the log line is written by the caller. It also
// copes with an account that has just been reset.
void ParseLeaderboard::sign_up_failed(const std::string& why) {
    if (screen_ == Screen::name_entry) {
        entry_.busy = false;
        entry_.message = why;
    }
    // Without the backend's word the account is not signed in; its made-up user name and
    // password stay for another try, which then finds the account if this one made it.
    if (account_ && account_->session_token.empty()) signed_in_ = false;
    changed();
}

void ParseLeaderboard::submit_answer(const Job& job, bool ok, long code, const std::string& error,
                                     const std::string& body_text, const HttpAnswer& a) {
    const std::string score = std::to_string(job.score);
    if (ok) {
        ++losses_.sent;
        if (failing_) {
            line("leaderboard: scores reach the backend again");
            failing_ = false;
        }
        (void)body_text;
        return;
    }
    // Comes before any counting, so that a score sent twice because of a stale session is counted
    // once, by its final answer.
    if (code == 209 && !job.retried) {
        Job again = job;
        again.retried = true;
        jobs_.push_front(std::move(again));
        jobs_.push_front(make_job(Op::log_in));
        return;
    }
    // Not sent means that no answer came; below this point the backend did answer, and the score
    // counts as refused.
    if (!a.reached) {
        ++losses_.not_sent;
        failure("leaderboard: score not sent: " + a.failure);
        return;
    }
    ++losses_.refused;
    if (code == 141 || code == 1)
        failure("leaderboard: score " + score + " " + (code == 1 ? "" : "refused: ") +
                shown(error.rfind("refused: ", 0) == 0 ? error.substr(9) : error));
    else
        failure("leaderboard: score refused, status " + std::to_string(a.status) +
                (code >= 0 ? ", Parse error " + std::to_string(code) : std::string()));
}

void ParseLeaderboard::board_answer(const Job& job, bool ok, const std::string& body_text) {
    // Besides answers for an earlier board, this ignores any that come after one part has failed,
    // so an offline board never turns ready by itself.
    if (job.board != board_load_ || board_.status == BoardView::Status::offline) return;
    if (!ok) {
        board_.status = BoardView::Status::offline;
        // The rest of this board would only wait for the same network.
        std::erase_if(jobs_, [&](const Job& j) { return j.board == job.board && j.board != 0; });
        changed();
        return;
    }
    const json body = json::parse(body_text, nullptr, false);
    // Cloud functions wrap what they return in "result". Anything else becomes null, which gives
    // no standing or an empty list but still counts as an answer.
    const json result = body.is_object() && body.contains("result") ? body["result"] : json();
    if (job.op == Op::standing) {
        board_.best = whole_of(result, "best");
        board_.rank = whole_of(result, "rank");
        if (!text_of(result, "name").empty()) board_.player = text_of(result, "name");
    } else {
        std::vector<BoardRow>& rows = job.op == Op::top_all ? board_.all_time : board_.week;
        rows.clear();
        if (result.is_array()) {
            for (const json& r : result) {
                std::optional<long long> s = whole_of(r, "score");
                // A row without a usable score is skipped and does not use up one of the ten
                // places; a row without a name is kept with an empty one.
                if (!s) continue;
                rows.push_back(BoardRow{text_of(r, "name"), *s});
                if (rows.size() == 10) break;
            }
        }
    }
    // Ready needs all three answers, in whatever order they come: both lists and the standing.
    if (++board_answers_ == 3) board_.status = BoardView::Status::ready;
    changed();
}

// A failed save is only logged: the account in memory goes on serving this launch.
void ParseLeaderboard::save_account() {
    if (store_ && account_ && !store_->save(*account_))
        line("leaderboard: the account could not be saved; this launch only");
}

// Writes to log_ directly, because line() calls this first and would otherwise call itself.
void ParseLeaderboard::flush_repeats() {
    if (repeats_ > 0)
        log_.line("leaderboard: the line above came " + std::to_string(repeats_) + " more time(s)");
    repeats_ = 0;
}

void ParseLeaderboard::end_drops() {
    if (burst_drops_ == 0) return;
    const long long n = burst_drops_;
    burst_drops_ = 0;
    line("leaderboard: " + std::to_string(n) + " score(s) were dropped while " +
         std::to_string(limits_.max_pending) + " requests were waiting");
}

// Every line but a repeated failure's: the count of the repeats goes first, so that "the line
// above" is the line above.
void ParseLeaderboard::line(const std::string& text) {
    // Forgetting last_failure_ below means that the same failure, coming after some other line, is
    // written in full again instead of being counted against the wrong line.
    flush_repeats();
    log_.line(text);
    last_failure_.clear();
}

void ParseLeaderboard::failure(const std::string& text) {
    failing_ = true;
    // Five equal failures in a row give one line and repeats_ = 4, written when the next different
    // line comes or by write_losses().
    if (text == last_failure_) {
        ++repeats_;
        return;
    }
    line(text);
    // Must follow line(), which clears last_failure_.
    last_failure_ = text;
}

}  // namespace gx

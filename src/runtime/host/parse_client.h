#pragma once
// The client of the hosted backend: the Parse REST API over HTTPS (plain HTTP only to a server
// on this machine), through a worker thread (the desktop's) or the browser's fetch, so that the
// game never waits for the network.
// Its work is bounded: every request has a connect and a total timeout, only a few wait at any
// time, and quitting cancels the one in flight instead of waiting for it.
#include <memory>
#include <mutex>
#include <string>

#include "runtime/backend_session.h"
#include "runtime/debug_log.h"
#include "runtime/host/http_sender.h"
#include "runtime/host/parse_request.h"
#include "runtime/host/parse_settings.h"
#include "runtime/services.h"

namespace gx {

// The desktop's bounds (http_sender.h); the browser's client keeps the same.
using ParseLimits = HttpLimits;

class ParseClient : public ParseApi {
public:
    // `build_url` is the API's address from the build settings ("https://host/parse" or
    // "https://host"); `overrides` replace it and the keys given to init(). An empty address
    // means nothing is ever sent; an address that would carry the keys in clear text to another
    // machine is refused. Either is said once in the log. `session`, when given, is where the
    // signed-in backend user is kept. The log is written from the worker thread too.
    // `make_sender` makes what the requests go through; by default libcurl's worker (a web
    // page gives the browser's fetch).
    ParseClient(std::string build_url, ParseOverrides overrides, DebugLog& log,
                BackendSessionStore* session = nullptr, ParseLimits limits = {},
                HttpSenderMaker make_sender = nullptr);
    // The build address alone, no environment and no saved user.
    ParseClient(std::string url, DebugLog& log) : ParseClient(std::move(url), {}, log) {}
    // Cancels the request in flight and drops those waiting: quitting never waits for the
    // network. Then the log says what the launch lost, if anything.
    ~ParseClient() override;
    ParseClient(const ParseClient&) = delete;
    ParseClient& operator=(const ParseClient&) = delete;

    // Takes the keys (unless overridden), then restores the saved user, if any, and asks the
    // backend whether its session still holds.
    void init(const std::string& app_id, const std::string& js_key,
              const std::string& rest_key) override;
    int create_object(const std::string& class_name) override;
    void set_field(int object, const std::string& name, double value) override;
    void set_field(int object, const std::string& name, const std::string& value) override;
    // Queues the create-object request and returns at once.
    void save(int object) override;

    // True while requests go out: an allowed address and usable keys.
    bool enabled() const { return enabled_; }
    // The address requests go to (empty when none is allowed), its scheme checked.
    const std::string& base_url() const { return base_url_; }
    // Whether that address is https:// (else a plain one on this machine).
    bool secure() const { return secure_; }
    // The keys in force after init(), for a client of the same backend (the leaderboard's).
    const std::string& app_id() const { return app_id_; }
    const std::string& rest_key() const { return rest_key_; }
    // How long the worker may take for one request in all.
    void set_timeout_ms(long ms);
    // Waits until every queued request has been answered or has failed (tests).
    void drain();
    // Requests queued or in flight.
    std::size_t pending();
    ParseLosses losses();
    // Writes the repeats of the last failure and what has been lost so far, if anything; the
    // end of a launch does it by itself (a web page, which never ends, when it is put away).
    void write_losses();

    // The request the client sends for an object: class path and JSON body.
    static std::string object_path(const std::string& class_name);
    using Object = ParseObject;
    static std::string object_body(const Object& object);

private:
    enum class Kind { record, session };
    bool enqueue(Kind kind, HttpRequest r);
    void report(Kind kind, const HttpAnswer& a);
    void report_locked(Kind kind, const HttpAnswer& a);  // needs the lock
    void say(const std::string& line);
    void failure(const std::string& line);
    void flush_repeats();
    void end_drops();

    std::string base_url_;
    std::string url_source_;  // the setting the address came from, for messages
    bool secure_ = true;
    ParseOverrides overrides_;
    DebugLog& log_;
    BackendSessionStore* session_;
    ParseLimits limits_;
    bool enabled_ = false;
    std::string app_id_, rest_key_;  // kept for the request headers only, never logged
    ParseObjects objects_;

    std::mutex mutex_;  // what follows, written by the game's thread and the worker
    // Consecutive failures with the same text are logged once, and then how often they came.
    std::string last_failure_;
    int repeats_ = 0;
    bool failing_ = false;       // records have failed since they last went through
    long long burst_drops_ = 0;  // dropped since the queue was last found with room
    ParseLosses losses_;

    std::unique_ptr<HttpSender> http_;  // last: its worker calls back into what is above
};

}  // namespace gx

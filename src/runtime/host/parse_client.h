#pragma once
// The desktop's client of the hosted backend: the Parse REST API over HTTPS (plain HTTP only to
// a server on this machine), on a worker thread so that the game never waits for the network.
// Its work is bounded: every request has a connect and a total timeout, only a few wait at any
// time, and quitting cancels the one in flight instead of waiting for it.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "runtime/backend_session.h"
#include "runtime/debug_log.h"
#include "runtime/host/parse_request.h"
#include "runtime/host/parse_settings.h"
#include "runtime/services.h"

namespace gx {

struct CurlLibrary;

struct ParseLimits {
    long connect_timeout_ms = 3000;
    long total_timeout_ms = 8000;
    // Requests queued or in flight; one more is dropped, and the log says so once.
    std::size_t max_pending = 4;
};

class ParseClient : public ParseApi {
public:
    // `build_url` is the API's address from the build settings ("https://host/parse" or
    // "https://host"); `overrides` replace it and the keys given to init(). An empty address
    // means nothing is ever sent; an address that would carry the keys in clear text to another
    // machine is refused. Either is said once in the log. `session`, when given, is where the
    // signed-in backend user is kept. The log is written from the worker thread too.
    ParseClient(std::string build_url, ParseOverrides overrides, DebugLog& log,
                BackendSessionStore* session = nullptr, ParseLimits limits = {});
    // The build address alone, no environment and no saved user.
    ParseClient(std::string url, DebugLog& log) : ParseClient(std::move(url), {}, log) {}
    // Cancels the request in flight and drops those waiting: quitting never waits for the
    // network.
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
    // How long the worker may take for one request in all.
    void set_timeout_ms(long ms) { limits_.total_timeout_ms = ms; }
    // Waits until every queued request has been answered or has failed (tests).
    void drain();
    // Requests queued or in flight.
    std::size_t pending();

    // The request the client sends for an object: class path and JSON body.
    static std::string object_path(const std::string& class_name);
    using Object = ParseObject;
    static std::string object_body(const Object& object);

private:
    enum class Kind { record, session };
    struct Request {
        Kind kind = Kind::record;
        std::string url;
        std::string body;
        std::string session_token;  // only for Kind::session
    };
    struct Outcome {
        bool cancelled = false;
        int curl_code = 0;  // CURLcode
        long status = 0;
        std::string body;  // the start of the answer, at most a few kilobytes
    };
    bool enqueue(Request r);
    void run();
    Outcome perform(const Request& r);
    void report(const Request& r, const Outcome& o);
    void failure(const std::string& line);
    void flush_repeats();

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

    // Worker side: consecutive failures with the same text are logged once.
    std::string last_failure_;
    int repeats_ = 0;

    const CurlLibrary* curl_ = nullptr;  // loaded by the first client that sends
    void* multi_ = nullptr;              // CURLM*
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Request> queue_;
    bool busy_ = false;
    bool dropping_ = false;  // a drop has been logged since the queue was last empty
    std::thread worker_;
};

}  // namespace gx

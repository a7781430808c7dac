#pragma once
// How the backend clients send a request and hear its answer, apart from what sends it: a
// worker thread with libcurl on the desktop (http_queue.h), the browser's fetch in a web page
// (runtime/web/fetch_queue.h). Both bound their work the same way: a connect and a total
// timeout, and only a few requests waiting at any time.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gx {

struct HttpLimits {
    long connect_timeout_ms = 3000;
    long total_timeout_ms = 8000;
    // Requests queued or in flight; one more is refused.
    std::size_t max_pending = 4;
};

struct HttpRequest {
    enum class Method { get, post, put };
    Method method = Method::post;
    std::string url;
    // "Name: value" lines; they may hold keys and tokens, so they are never logged.
    std::vector<std::string> headers;
    std::string body;  // JSON, sent with the content type application/json (not with GET)
};

struct HttpAnswer {
    bool reached = false;  // an HTTP answer came, whatever its status
    std::string failure;   // the network's words when none came
    long status = 0;
    std::string body;  // its start, at most kAnswerKept bytes
};

// Enough of an answer for a Parse error or a top list; the rest is not kept.
inline constexpr std::size_t kAnswerKept = 16384;

class HttpSender {
public:
    virtual ~HttpSender() = default;
    // Queues the request and returns at once; `done` hears its answer later, once, on the
    // sender's own thread (desktop) or between frames (browser). False when `max_pending`
    // requests wait already: the request is dropped and `done` never runs. Nor does it for a
    // request cancelled because the sender is going.
    virtual bool send(HttpRequest request, std::function<void(const HttpAnswer&)> done) = 0;
    // Requests queued or out.
    virtual std::size_t pending() = 0;
    // Waits until every request has been answered or has failed, where the sender has a thread
    // of its own to wait for (a web page's cannot wait: the answers come between its frames).
    virtual void drain() {}
    // Cancels what is out and drops what waits, their `done` never to run; how many there
    // were. Later sends are refused.
    virtual std::size_t stop() = 0;
    // How long one request may take in all, from now on.
    virtual void set_total_timeout_ms(long ms) = 0;
};

// Makes the sender a client of the backend sends through: `secure` for https:// only, else
// plain http:// to this machine. Null with `why` when there can be none.
using HttpSenderMaker = std::function<std::unique_ptr<HttpSender>(
    bool secure, const HttpLimits& limits, std::string& why)>;

}  // namespace gx

/*
 * Sends HTTP requests through the browser's fetch. send() files the callback under a new id and
 * starts the fetch; the script later calls http_fetch_done, and answered() finds the id and runs
 * the callback. One map serves all queues, with the owner telling their requests apart. stop()
 * aborts and forgets a queue's own requests without running their callbacks, and from then on
 * send() refuses.
 */
#include "runtime/web/fetch_queue.h"

#include <emscripten.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace gx::web {

namespace {

struct Out {
    // Compared but not followed; the queue's destructor calls stop(), so no entry outlives its
    // owner.
    FetchQueue* owner = nullptr;
    std::function<void(const HttpAnswer&)> done;
};

// Every request out, of every sender, by the id its fetch carries.
std::map<int, Out>& outstanding() {
    static std::map<int, Out> out;
    return out;
}

// clang-format off
// One request: its answer (the start of its body) or its failure goes back to the game through
// http_fetch_done, once. A small body goes with keepalive, so that a record posted as the page
// closes still goes out; the browser allows that only to small bodies.
EM_JS(void, fetch_start, (int id, int method, const char* url, const char* headers,
                          const char* body, int total_ms, int kept), {
    var fetches = Module["fetchesOut"] || (Module["fetchesOut"] = {});
    var controller = typeof AbortController !== "undefined" ? new AbortController() : null;
    var over = false;
    function finish(status, text, failure) {
        // The timeout, the answer and the rejection that an abort causes can all arrive here; the
        // first one wins.
        if (over) return;
        over = true;
        clearTimeout(timer);
        delete fetches[id];
        Module["ccall"]("http_fetch_done", null, ["number", "number", "string", "string"],
                        [id, status, text.slice(0, kept), failure]);
    }
    var timer = setTimeout(function () {
        if (controller) controller.abort();
        finish(0, "", "Timeout was reached");
    }, total_ms);
    fetches[id] = function () {
        // Set before aborting, so the rejection that follows is not reported to the game.
        over = true;
        clearTimeout(timer);
        delete fetches[id];
        if (controller) controller.abort();
    };
    var init = {
        method: ["GET", "POST", "PUT"][method],
        headers: JSON.parse(UTF8ToString(headers)),
        credentials: "omit",
        cache: "no-store"
    };
    if (controller) init.signal = controller.signal;
    if (method !== 0) {
        // Left out for GET, since fetch rejects a GET that has a body.
        init.body = UTF8ToString(body);
        init.headers["Content-Type"] = "application/json";
        if (init.body.length < 60000) init.keepalive = true;
    }
    try {
        fetch(UTF8ToString(url), init).then(function (r) {
            // If the body can't be read, the status still goes back with an empty failure, so
            // answered() counts the server as reached.
            return r.text().then(function (t) { finish(r.status, t, ""); },
                                 function () { finish(r.status, "", ""); });
        }).catch(function (e) {
            finish(0, "", String((e && e.message) || e || "failed"));
        });
    } catch (e) {
        finish(0, "", String((e && e.message) || e || "failed"));
    }
});

EM_JS(void, fetch_abort, (int id), {
    var fetches = Module["fetchesOut"];
    if (fetches && fetches[id]) fetches[id]();
});
// clang-format on

}  // namespace

FetchQueue::~FetchQueue() {
    stop();
}

bool FetchQueue::send(HttpRequest r, std::function<void(const HttpAnswer&)> done) {
    // On refusal `done` is dropped without being called; the false result is the caller's sole
    // notice.
    if (stopped_ || pending() >= limits_.max_pending) return false;
    static int next_id = 0;
    const int id = ++next_id;
    nlohmann::json headers = nlohmann::json::object();
    for (const std::string& h : r.headers) {
        // Splits at the first ": ", so "X-A: b: c" gives the name "X-A" and the value "b: c"; a
        // line without it is left out.
        const std::size_t colon = h.find(": ");
        if (colon != std::string::npos) headers[h.substr(0, colon)] = h.substr(colon + 2);
    }
    // Must come before fetch_start: a fetch that throws at once answers inside that call, so
    // `done` can run before send() returns.
    outstanding()[id] = Out{this, std::move(done)};
    // An index into the script's list of method names; the two orders must match.
    const int method = r.method == HttpRequest::Method::get    ? 0
                       : r.method == HttpRequest::Method::post ? 1
                                                               : 2;
    fetch_start(id, method, r.url.c_str(), headers.dump().c_str(), r.body.c_str(),
                static_cast<int>(std::max(1L, limits_.total_timeout_ms)),
                static_cast<int>(kAnswerKept));
    return true;
}

std::size_t FetchQueue::pending() {
    return static_cast<std::size_t>(
        std::count_if(outstanding().begin(), outstanding().end(),
                      [this](const auto& o) { return o.second.owner == this; }));
}

std::size_t FetchQueue::stop() {
    stopped_ = true;
    std::size_t n = 0;
    for (auto it = outstanding().begin(); it != outstanding().end();) {
        if (it->second.owner != this) {
            ++it;
            continue;
        }
        // Abort while the id is still at hand, then erase; a second stop() finds nothing and
        // returns 0.
        fetch_abort(it->first);
        it = outstanding().erase(it);
        ++n;
    }
    return n;
}

void FetchQueue::answered(int id, int status, const char* body, const char* failure) {
    auto it = outstanding().find(id);
    if (it == outstanding().end()) return;  // stopped meanwhile
    // Moved out and erased before the call, so the request no longer counts as pending and `done`
    // may itself send or stop.
    std::function<void(const HttpAnswer&)> done = std::move(it->second.done);
    outstanding().erase(it);
    HttpAnswer a;
    a.failure = failure ? failure : "";
    a.reached = a.failure.empty();
    a.status = status;
    a.body = body ? body : "";
    // The script cut the text by UTF-16 units, not bytes: 100 "é" take 200 bytes. This second cut
    // holds the limit in bytes and may split a character.
    if (a.body.size() > kAnswerKept) a.body.resize(kAnswerKept);
    if (done) done(a);
}

HttpSenderMaker FetchQueue::maker() {
    return [](bool, const HttpLimits& limits, std::string&) -> std::unique_ptr<HttpSender> {
        return std::make_unique<FetchQueue>(limits);
    };
}

}  // namespace gx::web

// C linkage gives the plain name that the script's ccall looks up, and KEEPALIVE stops the linker
// from removing a function that no C++ code calls.
extern "C" EMSCRIPTEN_KEEPALIVE void http_fetch_done(int id, int status, const char* body,
                                                     const char* failure) {
    gx::web::FetchQueue::answered(id, status, body, failure);
}

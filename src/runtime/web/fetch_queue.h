#pragma once
// The browser's HTTP sender: each request through fetch, with the desktop's bounds: a total
// time limit (the browser gives a page no separate one for connecting), and only a few requests
// out at once. Answers come back between frames, on the page's one thread.
#include <functional>

#include "runtime/host/http_sender.h"

namespace gx::web {

class FetchQueue : public HttpSender {
public:
    explicit FetchQueue(HttpLimits limits) : limits_(limits) {}
    // stop().
    ~FetchQueue() override;
    FetchQueue(const FetchQueue&) = delete;
    FetchQueue& operator=(const FetchQueue&) = delete;

    bool send(HttpRequest request, std::function<void(const HttpAnswer&)> done) override;
    std::size_t pending() override;
    std::size_t stop() override;
    void set_total_timeout_ms(long ms) override { limits_.total_timeout_ms = ms; }

    // The page's script hands each answer here (through http_fetch_done).
    static void answered(int id, int status, const char* body, const char* failure);

    static HttpSenderMaker maker();

private:
    HttpLimits limits_;
    bool stopped_ = false;
};

}  // namespace gx::web

#pragma once
// The desktop's HTTP sender: one worker thread sending one request at a time through libcurl's
// multi interface, so that quitting can cancel the request in flight instead of waiting for it.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "runtime/host/http_sender.h"

namespace gx {

struct CurlLibrary;

class HttpQueue : public HttpSender {
public:
    // `secure`: https:// only; otherwise plain http:// to this machine, never through a proxy.
    HttpQueue(const CurlLibrary& curl, bool secure, HttpLimits limits);
    // stop().
    ~HttpQueue() override;
    HttpQueue(const HttpQueue&) = delete;
    HttpQueue& operator=(const HttpQueue&) = delete;

    // False also when no network client could be started (ok() is false).
    bool send(HttpRequest request, std::function<void(const HttpAnswer&)> done) override;

    bool ok() const { return multi_ != nullptr; }
    void drain() override;
    std::size_t pending() override;
    std::size_t stop() override;
    void set_total_timeout_ms(long ms) override;

private:
    struct Job {
        HttpRequest request;
        std::function<void(const HttpAnswer&)> done;
    };
    void run();
    // False when cancelled by stop().
    bool perform(const HttpRequest& r, HttpAnswer& answer);

    const CurlLibrary& curl_;
    const bool secure_;
    HttpLimits limits_;
    void* multi_ = nullptr;  // CURLM*
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> queue_;
    bool busy_ = false;
    bool stopped_ = false;
    std::thread worker_;
};

// libcurl's sender, the library loaded on first use: null with the reason when it cannot be had.
std::unique_ptr<HttpSender> make_http_queue(bool secure, const HttpLimits& limits,
                                            std::string& why);

}  // namespace gx

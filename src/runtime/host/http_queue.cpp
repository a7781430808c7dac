/*
 * Carries HTTP requests out one at a time on a worker thread. send() puts a job in a bounded queue
 * and wakes run(), which takes it out, has perform() drive it through libcurl and then calls the
 * job's callback on the worker. The mutex guards the queue, the busy and stopped flags and the
 * limits; it is not held during a transfer or a callback, so a callback may itself call send().
 * stop() ends the worker for good, and the multi handle is freed only after that.
 */
#include "runtime/host/http_queue.h"

#include <algorithm>

#include "runtime/host/curl_library.h"

namespace gx {

namespace {

// libcurl takes a count below the bytes offered as a failed write and ends the transfer, so the
// full count is returned even when the excess is discarded. With 16000 bytes kept and 1000
// arriving, 384 are appended and 1000 returned.
size_t keep_start(char* data, size_t size, size_t count, void* out) {
    auto* body = static_cast<std::string*>(out);
    std::size_t n = size * count;
    if (body->size() < kAnswerKept) body->append(data, std::min(n, kAnswerKept - body->size()));
    return n;
}

}  // namespace

HttpQueue::HttpQueue(const CurlLibrary& curl, bool secure, HttpLimits limits)
    : curl_(curl), secure_(secure), limits_(limits) {
    multi_ = curl_.multi_init();
    if (multi_) worker_ = std::thread([this] { run(); });
}

HttpQueue::~HttpQueue() {
    stop();
    if (multi_) curl_.multi_cleanup(static_cast<CURLM*>(multi_));
}

// The flags are set under the lock so that the worker cannot miss them between testing its
// condition and going to sleep. The wakeup cuts short a multi_poll() in progress, which could
// otherwise hold the join for up to a second. Not to be called from a callback: that runs on the
// worker, which cannot join itself.
std::size_t HttpQueue::stop() {
    std::size_t dropped = 0;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return 0;
        stopped_ = true;
        stopping_ = true;
        dropped = queue_.size() + (busy_ ? 1 : 0);
        queue_.clear();
    }
    wake_.notify_all();
    idle_.notify_all();
    if (multi_) curl_.multi_wakeup(static_cast<CURLM*>(multi_));
    if (worker_.joinable()) worker_.join();
    return dropped;
}

void HttpQueue::set_total_timeout_ms(long ms) {
    std::lock_guard lock(mutex_);
    limits_.total_timeout_ms = ms;
}

bool HttpQueue::send(HttpRequest request, std::function<void(const HttpAnswer&)> done) {
    if (!multi_) return false;
    {
        std::lock_guard lock(mutex_);
        // The request in flight takes a place too: with a limit of 4, one out and three queued
        // refuse the next.
        if (stopped_ || queue_.size() + (busy_ ? 1 : 0) >= limits_.max_pending) return false;
        queue_.push_back(Job{std::move(request), std::move(done)});
    }
    wake_.notify_one();
    return true;
}

void HttpQueue::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return (queue_.empty() && !busy_) || stopping_; });
}

std::size_t HttpQueue::pending() {
    std::lock_guard lock(mutex_);
    return queue_.size() + (busy_ ? 1 : 0);
}

void HttpQueue::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
        }
        HttpAnswer answer;
        // The answer is heard while the request still counts as pending, so that whatever
        // the answer sends next is pending before drain() can see the queue empty.
        if (perform(job.request, answer) && job.done) job.done(answer);
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

bool HttpQueue::perform(const HttpRequest& r, HttpAnswer& answer) {
    CURL* curl = curl_.easy_init();
    if (!curl) {
        answer.failure = curl_.easy_strerror(CURLE_FAILED_INIT);
        return true;
    }
    long connect_ms = 0, total_ms = 0;
    {
        // Copied once per request, so a timeout changed meanwhile applies from the next request
        // on.
        std::lock_guard lock(mutex_);
        connect_ms = limits_.connect_timeout_ms;
        total_ms = limits_.total_timeout_ms;
    }
    curl_slist* headers = nullptr;
    for (const std::string& h : r.headers) headers = curl_.slist_append(headers, h.c_str());
    if (r.method != HttpRequest::Method::get)
        headers = curl_.slist_append(headers, "Content-Type: application/json");
    curl_.easy_setopt(curl, CURLOPT_URL, r.url.c_str());
    curl_.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (r.method != HttpRequest::Method::get) {
        if (r.method == HttpRequest::Method::put)
            curl_.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
        else
            curl_.easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the bytes; they live in run()'s job, which
        // outlasts this call.
        curl_.easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.c_str());
        curl_.easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
    }
    curl_.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    curl_.easy_setopt(curl, CURLOPT_TIMEOUT_MS, total_ms);
    curl_.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The keys go out in clear text only to this machine, and never through a proxy.
    curl_.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, secure_ ? "https" : "http");
    if (!secure_) curl_.easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_.easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_start);
    curl_.easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);

    CURLM* multi = static_cast<CURLM*>(multi_);
    curl_.multi_add_handle(multi, curl);
    int running = 1;
    while (running > 0) {
        if (curl_.multi_perform(multi, &running) != CURLM_OK) break;
        if (running == 0) break;
        if (stopping_) break;
        // Sleeps until a socket is ready, a timeout of libcurl's is due, stop() wakes it or 1000
        // ms pass.
        curl_.multi_poll(multi, nullptr, 0, 1000, nullptr);
        if (stopping_) break;
    }
    CURLcode code = CURLE_OK;
    bool done = false;
    int left = 0;
    while (CURLMsg* m = curl_.multi_info_read(multi, &left)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == curl) {
            code = m->data.result;
            done = true;
        }
    }
    // A transfer that finished just as stop() came has left its DONE message, so its answer is
    // still delivered; only one cut off midway counts as cancelled.
    const bool cancelled = !done && stopping_;
    if (!done) code = CURLE_RECV_ERROR;
    curl_.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    // The handle is detached first and the headers freed after it, since libcurl reads the list in
    // place while a transfer may run.
    curl_.multi_remove_handle(multi, curl);
    curl_.slist_free_all(headers);
    curl_.easy_cleanup(curl);
    // A status such as 404 still ends in CURLE_OK, so it counts as reached and the caller judges
    // the status.
    answer.reached = code == CURLE_OK;
    if (!answer.reached) answer.failure = curl_.easy_strerror(code);
    return !cancelled;
}

std::unique_ptr<HttpSender> make_http_queue(bool secure, const HttpLimits& limits,
                                            std::string& why) {
    const CurlLibrary* curl = curl_library(why);
    if (!curl) return nullptr;
    auto queue = std::make_unique<HttpQueue>(*curl, secure, limits);
    if (!queue->ok()) {
        why = "cannot start the network client";
        return nullptr;
    }
    return queue;
}

}  // namespace gx

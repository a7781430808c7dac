/*
 * Sends game records to the backend as JSON POST requests from one worker thread. The caller
 * builds a record in objects_, which has no lock and stays on the calling side; save() turns it
 * into a finished request and hands it over through queue_, guarded by mutex_. The worker reads
 * the keys without that lock, so init() has to come before the first save(). A failed request is
 * logged and not retried.
 */
#include "runtime/desktop/parse_client.h"

#include <curl/curl.h>

#include <chrono>
#include <cmath>

namespace gx {

namespace {

std::once_flag curl_ready;

// Claims the whole reply as consumed: a smaller count would make libcurl abort the transfer, and
// with no callback it would print the reply to stdout.
size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

}  // namespace

ParseClient::ParseClient(std::string base_url, DebugLog& log)
    : base_url_(std::move(base_url)), log_(log) {
    while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
    // Without an address no worker starts, and an unjoinable worker_ is how save() and the
    // destructor recognise this case.
    if (base_url_.empty()) return;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    worker_ = std::thread([this] { run(); });
}

ParseClient::~ParseClient() {
    if (!worker_.joinable()) return;
    {
        std::unique_lock lock(mutex_);
        // A record made just before quitting still deserves its chance to go out.
        idle_.wait_for(lock, std::chrono::seconds(2), [this] { return queue_.empty() && !busy_; });
        // Set under the lock so the worker cannot miss it between testing its condition and going
        // to sleep. A request already in flight is not cut short, so the join can last until its
        // timeout.
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

void ParseClient::init(const std::string& app_id, const std::string& /*js_key*/,
                       const std::string& rest_key) {
    // The REST API authenticates with the application id and the REST key; the browser key is
    // for browser clients. The game never signs a backend user in, so there is none to restore.
    app_id_ = app_id;
    rest_key_ = rest_key;
}

int ParseClient::create_object(const std::string& class_name) {
    int id = next_object_++;
    objects_[id] = Object{class_name, {}};
    return id;
}

void ParseClient::set_field(int object, const std::string& name, double value) {
    auto it = objects_.find(object);
    if (it != objects_.end()) it->second.fields.emplace_back(name, value);
}

void ParseClient::set_field(int object, const std::string& name, const std::string& value) {
    auto it = objects_.find(object);
    if (it != objects_.end()) it->second.fields.emplace_back(name, value);
}

std::string ParseClient::object_path(const std::string& class_name) {
    return parse_object_path(class_name);
}

std::string ParseClient::object_body(const Object& object) {
    return parse_object_body(object);
}

void ParseClient::save(int object) {
    auto it = objects_.find(object);
    if (it == objects_.end()) return;
    Object o = std::move(it->second);
    // Saving uses up the id, even with no backend: later set_field() or save() calls on it do
    // nothing.
    objects_.erase(it);
    if (!worker_.joinable()) return;  // no backend configured: the record stays on the device
    Request r{base_url_ + object_path(o.class_name), object_body(o)};
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(r));
    }
    wake_.notify_one();
}

void ParseClient::drain() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, because the last request leaves it before it is sent; busy_
    // covers that gap.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void ParseClient::run() {
    for (;;) {
        Request r;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            r = std::move(queue_.front());
            queue_.pop_front();
            // Set under the same lock as the pop, so no waiter can see an empty queue and an idle
            // worker while this request is pending.
            busy_ = true;
        }
        // Runs unlocked, so save() can queue more records during a slow transfer.
        send(r);
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

void ParseClient::send(const Request& r) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        log_.line("backend: cannot start a request");
        return;
    }
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("X-Parse-Application-Id: " + app_id_).c_str());
    headers = curl_slist_append(headers, ("X-Parse-REST-API-Key: " + rest_key_).c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps only this pointer, so the body must outlive the transfer; the request held in
    // run() does.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms_);
    // Keeps libcurl from using signals for timeouts, which is unsafe in a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // The record is lost either way; the log says so, without the request's keys.
    if (rc != CURLE_OK)
        log_.line(std::string("backend: record not sent: ") + curl_easy_strerror(rc));
    else if (status < 200 || status >= 300)
        log_.line("backend: record refused, status " + std::to_string(status));
}

}  // namespace gx

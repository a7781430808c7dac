#include "runtime/host/parse_client.h"

#include "runtime/host/curl_library.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

namespace gx {

namespace {

// Enough of an answer to read a Parse error code; the rest is not kept.
constexpr std::size_t kAnswerKept = 4096;

size_t keep_start(char* data, size_t size, size_t count, void* out) {
    auto* body = static_cast<std::string*>(out);
    std::size_t n = size * count;
    if (body->size() < kAnswerKept) body->append(data, std::min(n, kAnswerKept - body->size()));
    return n;
}

// The Parse error code of an answer ({"code":209,"error":"..."}), or -1.
long parse_error_code(const std::string& body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_object() && json.contains("code") && json["code"].is_number_integer())
        return json["code"].get<long>();
    return -1;
}

bool loopback_host(const std::string& url) {
    for (const char* prefix : {"http://127.0.0.1", "http://[::1]", "http://localhost"}) {
        std::string p(prefix);
        if (url.size() >= p.size() && strncasecmp(url.c_str(), p.c_str(), p.size()) == 0) {
            char next = url.size() == p.size() ? '/' : url[p.size()];
            if (next == '/' || next == ':') return true;
        }
    }
    return false;
}

}  // namespace

ParseClient::ParseClient(std::string build_url, ParseOverrides overrides, DebugLog& log,
                         BackendSessionStore* session, ParseLimits limits)
    : overrides_(std::move(overrides)), log_(log), session_(session), limits_(limits) {
    const ParseSettingNames& names = overrides_.names;
    url_source_ = names.url_setting;
    base_url_ = std::move(build_url);
    if (overrides_.url) {
        base_url_ = *overrides_.url;
        url_source_ = names.url_variable;
    }
    while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
    if (base_url_.empty()) {
        log_.line("backend: no backend address is set (" + url_source_ +
                  "); statistics records are not uploaded");
        return;
    }
    std::string why;
    if (!parse_url_allowed(base_url_, why)) {
        // The address itself is not repeated: it may hold what does not belong in a log.
        log_.line("backend: " + url_source_ + " is refused: " + why +
                  "; statistics records are not uploaded");
        base_url_.clear();
        return;
    }
    secure_ = !loopback_host(base_url_);
    std::string no_curl;
    curl_ = curl_library(no_curl);
    if (!curl_) {
        log_.line("backend: " + no_curl + "; statistics records are not uploaded");
        return;
    }
    enabled_ = true;
    multi_ = curl_->multi_init();
    if (!multi_) {
        log_.line("backend: cannot start the network client; statistics records are not uploaded");
        enabled_ = false;
        return;
    }
    worker_ = std::thread([this] { run(); });
}

ParseClient::~ParseClient() {
    if (!worker_.joinable()) return;
    std::size_t dropped = 0;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped = queue_.size() + (busy_ ? 1 : 0);
        queue_.clear();
    }
    wake_.notify_all();
    curl_->multi_wakeup(static_cast<CURLM*>(multi_));
    worker_.join();
    curl_->multi_cleanup(static_cast<CURLM*>(multi_));
    if (dropped > 0)
        log_.line("backend: quitting; " + std::to_string(dropped) + " request(s) not sent");
}

void ParseClient::init(const std::string& app_id, const std::string& /*js_key*/,
                       const std::string& rest_key) {
    // The REST API authenticates with the application id and the REST key; the browser key is
    // for browser clients.
    app_id_ = overrides_.app_id.value_or(app_id);
    rest_key_ = overrides_.rest_key.value_or(rest_key);
    if (!enabled_) return;
    auto check = [&](const std::string& key, bool overridden, const std::string& env_name,
                     const std::string& build_name) {
        if (parse_key_usable(key)) return true;
        // Which setting, never its value.
        log_.line("backend: " + (overridden ? env_name : build_name) +
                  (key.empty() ? " is not set" : " is not a usable key") +
                  "; statistics records are not uploaded");
        return false;
    };
    const ParseSettingNames& names = overrides_.names;
    if (!check(app_id_, overrides_.app_id.has_value(), names.app_id_variable,
               names.app_id_setting) ||
        !check(rest_key_, overrides_.rest_key.has_value(), names.rest_key_variable,
               names.rest_key_setting)) {
        enabled_ = false;
        return;
    }
    // The game never signs a backend user in; one saved by an earlier version is restored and
    // checked with the backend.
    if (!session_) return;
    std::optional<std::string> token = session_->load();
    if (!token) return;
    if (!parse_key_usable(*token)) {
        log_.line("backend: the saved user's session cannot be read; forgotten");
        session_->forget();
        return;
    }
    Request r;
    r.kind = Kind::session;
    r.url = base_url_ + "/1/users/me";
    r.session_token = *token;
    enqueue(std::move(r));
}

int ParseClient::create_object(const std::string& class_name) {
    return objects_.create(class_name);
}

void ParseClient::set_field(int object, const std::string& name, double value) {
    objects_.set(object, name, value);
}

void ParseClient::set_field(int object, const std::string& name, const std::string& value) {
    objects_.set(object, name, value);
}

std::string ParseClient::object_path(const std::string& class_name) {
    return parse_object_path(class_name);
}

std::string ParseClient::object_body(const Object& object) {
    return parse_object_body(object);
}

void ParseClient::save(int object) {
    std::optional<ParseObject> o = objects_.take(object);
    if (!o) return;
    if (!enabled_) return;  // no backend: the record stays on the device
    Request r;
    r.url = base_url_ + object_path(o->class_name);
    r.body = object_body(*o);
    enqueue(std::move(r));
}

bool ParseClient::enqueue(Request r) {
    bool log_drop = false;
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() + (busy_ ? 1 : 0) >= limits_.max_pending) {
            log_drop = !dropping_;
            dropping_ = true;
        } else {
            queue_.push_back(std::move(r));
        }
    }
    if (log_drop) {
        log_.line("backend: " + std::to_string(limits_.max_pending) +
                  " requests are waiting already; records are dropped until they are through");
        return false;
    }
    wake_.notify_one();
    return true;
}

void ParseClient::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return (queue_.empty() && !busy_) || stopping_; });
}

std::size_t ParseClient::pending() {
    std::lock_guard lock(mutex_);
    return queue_.size() + (busy_ ? 1 : 0);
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
            busy_ = true;
        }
        Outcome o = perform(r);
        if (!o.cancelled) report(r, o);
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
            if (queue_.empty()) dropping_ = false;
        }
        idle_.notify_all();
    }
}

ParseClient::Outcome ParseClient::perform(const Request& r) {
    Outcome o;
    CURL* curl = curl_->easy_init();
    if (!curl) {
        o.curl_code = CURLE_FAILED_INIT;
        return o;
    }
    curl_slist* headers = nullptr;
    headers = curl_->slist_append(headers, ("X-Parse-Application-Id: " + app_id_).c_str());
    headers = curl_->slist_append(headers, ("X-Parse-REST-API-Key: " + rest_key_).c_str());
    if (r.kind == Kind::session)
        headers =
            curl_->slist_append(headers, ("X-Parse-Session-Token: " + r.session_token).c_str());
    else
        headers = curl_->slist_append(headers, "Content-Type: application/json");
    curl_->easy_setopt(curl, CURLOPT_URL, r.url.c_str());
    curl_->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (r.kind == Kind::record) {
        curl_->easy_setopt(curl, CURLOPT_POST, 1L);
        curl_->easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.c_str());
        curl_->easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
    }
    curl_->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits_.connect_timeout_ms);
    curl_->easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits_.total_timeout_ms);
    curl_->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The keys go out in clear text only to this machine, and never through a proxy.
    curl_->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, secure_ ? "https" : "http");
    if (!secure_) curl_->easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_->easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_start);
    curl_->easy_setopt(curl, CURLOPT_WRITEDATA, &o.body);

    CURLM* multi = static_cast<CURLM*>(multi_);
    curl_->multi_add_handle(multi, curl);
    int running = 1;
    while (running > 0) {
        if (curl_->multi_perform(multi, &running) != CURLM_OK) break;
        if (running == 0) break;
        if (stopping_) break;
        curl_->multi_poll(multi, nullptr, 0, 1000, nullptr);
        if (stopping_) break;
    }
    o.curl_code = CURLE_OK;
    bool done = false;
    int left = 0;
    while (CURLMsg* m = curl_->multi_info_read(multi, &left)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == curl) {
            o.curl_code = m->data.result;
            done = true;
        }
    }
    if (!done) {
        o.cancelled = stopping_;
        if (!o.cancelled) o.curl_code = CURLE_RECV_ERROR;
    }
    curl_->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &o.status);
    curl_->multi_remove_handle(multi, curl);
    curl_->slist_free_all(headers);
    curl_->easy_cleanup(curl);
    return o;
}

void ParseClient::flush_repeats() {
    if (repeats_ > 0)
        log_.line("backend: the line above came " + std::to_string(repeats_) + " more time(s)");
    repeats_ = 0;
}

void ParseClient::failure(const std::string& line) {
    if (line == last_failure_) {
        ++repeats_;
        return;
    }
    flush_repeats();
    last_failure_ = line;
    log_.line(line);
}

void ParseClient::report(const Request& r, const Outcome& o) {
    bool ok = o.curl_code == CURLE_OK && o.status >= 200 && o.status < 300;
    long code = ok ? -1 : parse_error_code(o.body);
    std::string refusal = "status " + std::to_string(o.status);
    if (code >= 0) refusal += ", Parse error " + std::to_string(code);
    std::string network = curl_->easy_strerror(static_cast<CURLcode>(o.curl_code));

    if (r.kind == Kind::record) {
        if (ok) {
            if (!last_failure_.empty()) {
                flush_repeats();
                log_.line("backend: records reach the backend again");
                last_failure_.clear();
            }
            return;
        }
        // The record is lost either way; the log says so, without the request's keys.
        if (o.curl_code != CURLE_OK)
            failure("backend: record not sent: " + network);
        else
            failure("backend: record refused, " + refusal);
        return;
    }
    // The saved user's session.
    if (ok) {
        log_.line("backend: the saved user is still signed in");
    } else if (o.curl_code == CURLE_OK && code == 209) {
        // Parse's "invalid session token": the backend no longer knows this session.
        session_->forget();
        log_.line("backend: the backend refused the saved user's session (" + refusal +
                  "); forgotten");
    } else if (o.curl_code != CURLE_OK) {
        log_.line("backend: the saved user's session could not be checked: " + network +
                  "; kept for the next start");
    } else {
        log_.line("backend: the saved user's session could not be checked, " + refusal +
                  "; kept for the next start");
    }
}

}  // namespace gx

#include "runtime/host/parse_client.h"

#ifndef __EMSCRIPTEN__
#include "runtime/host/http_queue.h"
#endif

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

namespace gx {

namespace {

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
                         BackendSessionStore* session, ParseLimits limits,
                         HttpSenderMaker make_sender)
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
#ifndef __EMSCRIPTEN__
    if (!make_sender) make_sender = make_http_queue;
#endif
    why = "no network client";
    if (make_sender) http_ = make_sender(secure_, limits_, why);
    if (!http_) {
        log_.line("backend: " + why + "; statistics records are not uploaded");
        return;
    }
    enabled_ = true;
}

ParseClient::~ParseClient() {
    if (!http_) return;
    const std::size_t dropped = http_->stop();
    {
        std::lock_guard lock(mutex_);
        flush_repeats();
        end_drops();
        if (dropped > 0)
            log_.line("backend: quitting; " + std::to_string(dropped) + " request(s) not sent");
    }
    write_losses();
}

void ParseClient::write_losses() {
    std::lock_guard lock(mutex_);
    flush_repeats();
    end_drops();
    const std::string summary = parse_losses_line("backend: ", "record(s)", losses_);
    if (!summary.empty()) log_.line(summary);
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
    HttpRequest r;
    r.method = HttpRequest::Method::get;
    r.url = base_url_ + "/1/users/me";
    r.headers = {"X-Parse-Application-Id: " + app_id_, "X-Parse-REST-API-Key: " + rest_key_,
                 "X-Parse-Session-Token: " + *token};
    enqueue(Kind::session, std::move(r));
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
    HttpRequest r;
    r.url = base_url_ + object_path(o->class_name);
    r.headers = {"X-Parse-Application-Id: " + app_id_, "X-Parse-REST-API-Key: " + rest_key_};
    r.body = object_body(*o);
    {
        std::lock_guard lock(mutex_);
        ++losses_.saved;
    }
    enqueue(Kind::record, std::move(r));
}

bool ParseClient::enqueue(Kind kind, HttpRequest r) {
    const bool sent =
        http_->send(std::move(r), [this, kind](const HttpAnswer& a) { report(kind, a); });
    std::lock_guard lock(mutex_);
    if (sent) return true;
    if (kind == Kind::record) ++losses_.dropped;
    if (burst_drops_++ == 0)
        say("backend: " + std::to_string(limits_.max_pending) +
            " requests are waiting already; records are dropped until they are through");
    return false;
}

// The end of a burst of drops: every request waiting has been answered, or the launch ends.
// Not at every free place: on a dead network the queue frees one now and then and fills again
// at once, and the log must stay a few lines long however long that lasts.
void ParseClient::end_drops() {
    if (burst_drops_ == 0) return;
    say("backend: " + std::to_string(burst_drops_) + " record(s) were dropped while " +
        std::to_string(limits_.max_pending) + " requests were waiting");
    burst_drops_ = 0;
}

void ParseClient::set_timeout_ms(long ms) {
    limits_.total_timeout_ms = ms;
    if (http_) http_->set_total_timeout_ms(ms);
}

void ParseClient::drain() {
    if (http_) http_->drain();
}

std::size_t ParseClient::pending() {
    return http_ ? http_->pending() : 0;
}

ParseLosses ParseClient::losses() {
    std::lock_guard lock(mutex_);
    return losses_;
}

void ParseClient::flush_repeats() {
    if (repeats_ > 0)
        log_.line("backend: the line above came " + std::to_string(repeats_) + " more time(s)");
    repeats_ = 0;
}

// Every line but a repeated failure's: the count of the repeats goes first, so that "the line
// above" is the line above.
void ParseClient::say(const std::string& line) {
    flush_repeats();
    last_failure_.clear();
    log_.line(line);
}

void ParseClient::failure(const std::string& line) {
    failing_ = true;
    if (line == last_failure_) {
        ++repeats_;
        return;
    }
    say(line);
    last_failure_ = line;
}

void ParseClient::report(Kind kind, const HttpAnswer& a) {
    // This answer's request still counts as pending while it is heard.
    const bool last = http_->pending() <= 1;
    std::lock_guard lock(mutex_);
    report_locked(kind, a);
    if (last) end_drops();
}

void ParseClient::report_locked(Kind kind, const HttpAnswer& a) {
    bool ok = a.reached && a.status >= 200 && a.status < 300;
    long code = ok ? -1 : parse_error_code(a.body);
    std::string refusal = "status " + std::to_string(a.status);
    if (code >= 0) refusal += ", Parse error " + std::to_string(code);

    if (kind == Kind::record) {
        if (ok) {
            ++losses_.sent;
            if (failing_) {
                say("backend: records reach the backend again");
                failing_ = false;
            }
            return;
        }
        // The record is lost either way; the log says so, without the request's keys.
        if (!a.reached) {
            ++losses_.not_sent;
            failure("backend: record not sent: " + a.failure);
        } else {
            ++losses_.refused;
            failure("backend: record refused, " + refusal);
        }
        return;
    }
    // The saved user's session.
    if (ok) {
        say("backend: the saved user is still signed in");
    } else if (a.reached && code == 209) {
        // Parse's "invalid session token": the backend no longer knows this session.
        session_->forget();
        say("backend: the backend refused the saved user's session (" + refusal + "); forgotten");
    } else if (!a.reached) {
        say("backend: the saved user's session could not be checked: " + a.failure +
            "; kept for the next start");
    } else {
        say("backend: the saved user's session could not be checked, " + refusal +
            "; kept for the next start");
    }
}

}  // namespace gx

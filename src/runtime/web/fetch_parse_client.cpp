#include "runtime/web/fetch_parse_client.h"

#include <emscripten.h>

namespace gx::web {

namespace {

// The record is lost either way when it fails; the console says so, without the keys.
// clang-format off
EM_JS(void, post_record, (const char* url, const char* app_id, const char* rest_key,
                          const char* body), {
    var init = {
        method: "POST",
        headers: {
            "X-Parse-Application-Id": UTF8ToString(app_id),
            "X-Parse-REST-API-Key": UTF8ToString(rest_key),
            "Content-Type": "application/json"
        },
        body: UTF8ToString(body),
        keepalive: true,
        credentials: "omit"
    };
    try {
        fetch(UTF8ToString(url), init).then(function (r) {
            if (!r.ok) console.log("backend: record refused, status " + r.status);
        }).catch(function (e) {
            console.log("backend: record not sent: " + e);
        });
    } catch (e) {
        console.log("backend: record not sent: " + e);
    }
});
// clang-format on

}  // namespace

FetchParseClient::FetchParseClient(std::string base_url) : base_url_(std::move(base_url)) {
    while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
}

void FetchParseClient::init(const std::string& app_id, const std::string& /*js_key*/,
                            const std::string& rest_key) {
    // The same REST credentials as the desktop's client: the game never signs a user in.
    app_id_ = app_id;
    rest_key_ = rest_key;
}

int FetchParseClient::create_object(const std::string& class_name) {
    return objects_.create(class_name);
}

void FetchParseClient::set_field(int object, const std::string& name, double value) {
    objects_.set(object, name, value);
}

void FetchParseClient::set_field(int object, const std::string& name, const std::string& value) {
    objects_.set(object, name, value);
}

void FetchParseClient::save(int object) {
    std::optional<ParseObject> o = objects_.take(object);
    if (!o || base_url_.empty()) return;  // no backend configured: the record stays on the device
    const std::string url = base_url_ + parse_object_path(o->class_name);
    const std::string body = parse_object_body(*o);
    post_record(url.c_str(), app_id_.c_str(), rest_key_.c_str(), body.c_str());
}

}  // namespace gx::web

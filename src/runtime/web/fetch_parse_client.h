#pragma once
// The browser's client of the hosted backend: the Parse REST API through the browser's fetch.
// A save starts the request and returns; the browser sends it while the game runs on.
#include <string>

#include "runtime/host/parse_request.h"
#include "runtime/services.h"

namespace gx::web {

class FetchParseClient : public ParseApi {
public:
    // `base_url` as for the desktop's client; empty sends nothing, ever.
    explicit FetchParseClient(std::string base_url);

    void init(const std::string& app_id, const std::string& js_key,
              const std::string& rest_key) override;
    int create_object(const std::string& class_name) override;
    void set_field(int object, const std::string& name, double value) override;
    void set_field(int object, const std::string& name, const std::string& value) override;
    void save(int object) override;

private:
    std::string base_url_;
    std::string app_id_, rest_key_;  // for the request headers only, never logged
    ParseObjects objects_;
};

}  // namespace gx::web

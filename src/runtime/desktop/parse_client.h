#pragma once
// The desktop's client of the hosted backend: the Parse REST API over HTTPS, on a worker thread
// so that the game never waits for the network.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "runtime/debug_log.h"
#include "runtime/desktop/parse_request.h"
#include "runtime/services.h"

namespace gx {

class ParseClient : public Backend {
public:
    // `base_url` is the API's address ("https://host/parse" or "https://host"); empty means no
    // backend is configured and nothing is ever sent. The log is written from the worker thread.
    ParseClient(std::string base_url, DebugLog& log);
    // Gives queued saves a moment to go out, then stops the worker.
    ~ParseClient() override;
    ParseClient(const ParseClient&) = delete;
    ParseClient& operator=(const ParseClient&) = delete;

    void init(const std::string& app_id, const std::string& js_key,
              const std::string& rest_key) override;
    int create_object(const std::string& class_name) override;
    void set_field(int object, const std::string& name, double value) override;
    void set_field(int object, const std::string& name, const std::string& value) override;
    // Queues the create-object request and returns at once.
    void save(int object) override;

    // How long the worker may take for one request.
    void set_timeout_ms(long ms) { timeout_ms_ = ms; }
    // Waits until every queued request has been sent or has failed (tests, exit).
    void drain();

    // The request the client sends for an object: class path and JSON body.
    static std::string object_path(const std::string& class_name);
    using Object = ParseObject;
    static std::string object_body(const Object& object);

private:
    struct Request {
        std::string url;
        std::string body;
    };
    void run();
    void send(const Request& r);

    std::string base_url_;
    DebugLog& log_;
    std::string app_id_, rest_key_;  // kept for the request headers only, never logged
    long timeout_ms_ = 10000;
    std::map<int, Object> objects_;
    int next_object_ = 1;

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Request> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace gx

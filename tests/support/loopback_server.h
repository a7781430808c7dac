#pragma once
// A small HTTP server on 127.0.0.1 that misbehaves on request, for the backend client's tests:
// it answers, holds the connection without a word, sends bytes that are no HTTP, or closes in
// the middle of its answer. It serves any number of connections, one after another.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gx::test {

class LoopbackServer {
public:
    enum class Mode {
        answer,   // the status and body below
        silent,   // reads the request and never answers, until the server stops
        garbage,  // bytes that are no HTTP answer, then closes
        cut,      // the start of an answer that promises more, then closes
    };
    explicit LoopbackServer(Mode mode, int status = 201,
                            std::string body = R"({"objectId":"a1b2c3d4e5","createdAt":"x"})");
    // Stops at once, closing every connection it holds.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The requests read so far, whole (head and body).
    std::vector<std::string> requests();
    // Waits up to `ms` for at least `n` requests; false when they did not come.
    bool wait_for_requests(std::size_t n, int ms);

    // A loopback port on which nothing listens (it was free a moment ago).
    static int closed_port();

private:
    void serve();
    void handle(int fd);

    Mode mode_;
    int status_;
    std::string body_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<int> held_;
    std::thread thread_;
};

}  // namespace gx::test

/*
 * Serves one connection at a time on a thread of its own, replying as the mode says. The socket
 * listens before the thread starts, so a client may connect as soon as the constructor returns.
 * Each request is stored under the mutex before the reply goes out, so a client that has its
 * answer finds its request in the list. A byte in the wake pipe ends the loop.
 */
#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace gx::test {

namespace {

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back. The socket is
// bound but not yet listening.
int loopback_socket(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) std::abort();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

void send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes. MSG_NOSIGNAL turns a client that has already hung
        // up into an error here, where SIGPIPE would end the test program.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// Reads one request: the head, then as many body bytes as its Content-Length says. Gives up
// after two seconds of silence so that a client that never sends cannot stall the server.
std::string read_request(int fd) {
    std::string request;
    // npos means the length is still unknown, so the loop goes on until the head is complete.
    std::size_t want = std::string::npos;
    char buf[4096];
    while (request.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) break;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
        auto end = request.find("\r\n\r\n");
        if (end != std::string::npos && want == std::string::npos) {
            std::size_t length = 0;
            // Both names are 16 characters long with the colon and space, hence the offset below.
            // A match past the head's end is body text and does not count.
            for (const char* name : {"Content-Length: ", "content-length: "}) {
                auto at = request.find(name);
                if (at != std::string::npos && at < end)
                    length = std::strtoul(request.c_str() + at + 16, nullptr, 10);
            }
            // A head whose blank line starts at 100 with a length of 20 gives 100 + 4 + 20 = 124
            // bytes.
            want = end + 4 + length;
        }
    }
    return request;
}

}  // namespace

LoopbackServer::LoopbackServer(Mode mode, int status, std::string body)
    : mode_(mode), status_(status), body_(std::move(body)) {
    listen_fd_ = loopback_socket(port_);
    if (listen(listen_fd_, 64) != 0 || pipe2(wake_, O_CLOEXEC) != 0) std::abort();
    thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
    char c = 1;
    [[maybe_unused]] ssize_t n = write(wake_[1], &c, 1);
    // Only the worker touches held_ while it runs, so it needs no lock, but must be closed after
    // the join.
    thread_.join();
    for (int fd : held_) close(fd);
    close(listen_fd_);
    close(wake_[0]);
    close(wake_[1]);
}

int LoopbackServer::closed_port() {
    int port = 0;
    close(loopback_socket(port));
    return port;
}

std::vector<std::string> LoopbackServer::requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackServer::wait_for_requests(std::size_t n, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            // The lock ends before the sleep, so the worker can add a request meanwhile.
            std::lock_guard lock(mutex_);
            if (requests_.size() >= n) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void LoopbackServer::serve() {
    for (;;) {
        pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) handle(fd);
    }
}

void LoopbackServer::handle(int fd) {
    std::string request = read_request(fd);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    switch (mode_) {
        case Mode::answer:
            send_all(fd, "HTTP/1.1 " + std::to_string(status_) +
                             " Whatever\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" +
                             body_);
            break;
        case Mode::silent:
            // Returning here skips the close below; the destructor closes the descriptor.
            held_.push_back(fd);
            return;
        case Mode::garbage: {
            static const char kGarbage[] = "\x00\xff\xfe not an answer at all \x01\x02\r\n\r\n\x7f";
            // The length is passed because the first byte is zero, which would end a plain C
            // string; the 1 taken off is the terminator.
            send_all(fd, std::string(kGarbage, sizeof kGarbage - 1));
            break;
        }
        case Mode::cut:
            // Promises 500 bytes of body and sends 16.
            send_all(fd,
                     "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n"
                     "Content-Length: 500\r\n\r\n{\"objectId\":\"a1b");
            break;
    }
    close(fd);
}

}  // namespace gx::test

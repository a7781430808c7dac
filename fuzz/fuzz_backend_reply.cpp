// What the backend client does with any reply: a server on 127.0.0.1 answers each record with
// the input's bytes, exactly as they come, and closes. The client must come back from every
// reply, and whatever it logs stays short and never carries the request's keys.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz_support.h"
#include "runtime/host/parse_client.h"

namespace {

const std::string kAppId = "FuzzAppIdFuzzAppIdFuzzAppIdFuzzAppId0000";
const std::string kRestKey = "FuzzRestKeyFuzzRestKeyFuzzRestKey0000000";

class CheckedLog : public gx::DebugLog {
public:
    void line(std::string_view text) override {
        GX_FUZZ_CHECK(text.size() <= 4096);
        GX_FUZZ_CHECK(text.find(kRestKey) == std::string_view::npos);
        GX_FUZZ_CHECK(text.find(kAppId) == std::string_view::npos);
    }
};

// Answers one connection at a time with the reply set for it.
class ReplyServer {
public:
    ReplyServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 4) != 0)
            gx::fuzz::broken("cannot listen on 127.0.0.1");
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
        thread_.detach();  // lives as long as the fuzzing process
    }
    int port() const { return port_; }
    void set_reply(std::string_view reply) {
        std::lock_guard lock(mutex_);
        reply_ = reply;
    }

private:
    void serve() {
        for (;;) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            read_request(c);
            std::string reply;
            {
                std::lock_guard lock(mutex_);
                reply = reply_;
            }
            std::size_t done = 0;
            while (done < reply.size()) {
                const ssize_t n = ::send(c, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::shutdown(c, SHUT_WR);
            ::close(c);
        }
    }
    // Reads the headers and as much body as they announce, so that closing never resets.
    static void read_request(int c) {
        std::string request;
        char buf[4096];
        std::size_t want = std::string::npos;
        while (request.size() < want) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<std::size_t>(n));
            const auto end = request.find("\r\n\r\n");
            if (end != std::string::npos && want == std::string::npos) {
                const auto cl = request.find("Content-Length: ");
                want =
                    end + 4 + (cl == std::string::npos ? 0 : std::stoul(request.substr(cl + 16)));
            }
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::string reply_;
    std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ReplyServer server;
    static CheckedLog log;
    static gx::ParseClient* client = [] {
        auto* c = new gx::ParseClient("http://127.0.0.1:" + std::to_string(server.port()), log);
        c->init(kAppId, "", kRestKey);
        c->set_timeout_ms(5000);
        return c;
    }();
    server.set_reply(gx::fuzz::as_text(data, size));
    const int record = client->create_object("GX_stats");
    client->set_field(record, "gx_score", 12.0);
    client->set_field(record, "gx_platform", std::string("linux"));
    client->save(record);
    client->drain();
    return 0;
}

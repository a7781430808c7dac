// The backend client against a small HTTP server on the loopback interface.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/parse_client.h"

namespace gx {
namespace {

// Accepts one connection, keeps the request, answers with `status`.
class OneShotServer {
public:
    explicit OneShotServer(int status) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(fd_, 1);
        thread_ = std::thread([this, status] { serve(status); });
    }
    ~OneShotServer() {
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    int port() const { return port_; }
    std::string request() {
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    void serve(int status) {
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char buf[4096];
        std::size_t want = std::string::npos;
        while (request_.size() < want) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request_.append(buf, static_cast<std::size_t>(n));
            auto end = request_.find("\r\n\r\n");
            if (end != std::string::npos && want == std::string::npos) {
                auto cl = request_.find("Content-Length: ");
                std::size_t length =
                    cl == std::string::npos ? 0 : std::stoul(request_.substr(cl + 16));
                want = end + 4 + length;
            }
        }
        std::string reply = "HTTP/1.1 " + std::to_string(status) +
                            " X\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                            "Connection: close\r\n\r\n{}";
        send(c, reply.data(), reply.size(), 0);
        close(c);
    }
    int fd_ = -1;
    int port_ = 0;
    std::string request_;
    std::thread thread_;
};

const std::string kAppId(40, 'A');
const std::string kJsKey(40, 'j');
const std::string kRestKey = "Rk3mN6bV9cX2zL5kJ8hG1fD4sA7pO0iU3yT6rE9w";

TEST(ParseClient, PostsTheRecordAsOneJsonObjectWithTheApiHeaders) {
    OneShotServer server(201);
    RecordingLog log;
    ParseClient client("http://127.0.0.1:" + std::to_string(server.port()) + "/", log);
    client.init(kAppId, kJsKey, kRestKey);
    int o = client.create_object("GX_stats");
    client.set_field(o, "gx_score", 12);
    client.set_field(o, "gx_games_nb", 1);
    client.set_field(o, "gx_jumps_nb", 30);
    client.set_field(o, "gx_time_played", 4321);
    client.set_field(o, "gx_platform", std::string("Other"));
    client.save(o);  // returns at once
    client.drain();
    std::string req = server.request();
    EXPECT_EQ(req.rfind("POST /1/classes/GX_stats HTTP/1.1\r\n", 0), 0u) << req;
    EXPECT_NE(req.find("X-Parse-Application-Id: " + kAppId + "\r\n"), std::string::npos);
    EXPECT_NE(req.find("X-Parse-REST-API-Key: " + kRestKey + "\r\n"), std::string::npos);
    EXPECT_NE(req.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_EQ(req.find(kJsKey), std::string::npos);
    std::string body = req.substr(req.find("\r\n\r\n") + 4);
    EXPECT_EQ(
        body,
        R"({"gx_score":12,"gx_games_nb":1,"gx_jumps_nb":30,"gx_time_played":4321,"gx_platform":"Other"})");
    EXPECT_TRUE(log.lines.empty());
}

TEST(ParseClient, AFailedOrRefusedUploadIsLoggedWithoutItsKeysAndTheGameGoesOn) {
    RecordingLog log;
    {
        OneShotServer server(401);
        ParseClient client("http://127.0.0.1:" + std::to_string(server.port()), log);
        client.init(kAppId, kJsKey, kRestKey);
        client.save(client.create_object("GX_stats"));
        client.drain();
    }
    {
        // Nothing listens there any more.
        int port = 0;
        {
            OneShotServer gone(200);
            port = gone.port();
            // Let it take one stray connection so its thread ends.
            ParseClient poke("http://127.0.0.1:" + std::to_string(port), log);
            poke.save(poke.create_object("X"));
            poke.drain();
        }
        ParseClient client("http://127.0.0.1:" + std::to_string(port), log);
        client.set_timeout_ms(2000);
        client.init(kAppId, kJsKey, kRestKey);
        client.save(client.create_object("GX_stats"));
        client.drain();
    }
    // Each launch ends with what it lost.
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[0], "backend: record refused, status 401");
    EXPECT_EQ(log.lines[1], "backend: 1 of 1 record(s) of this launch were lost: 1 refused");
    EXPECT_EQ(log.lines[2].rfind("backend: record not sent: ", 0), 0u) << log.lines[2];
    EXPECT_EQ(log.lines[3], "backend: 1 of 1 record(s) of this launch were lost: 1 not sent");
    for (const auto& line : log.lines) {
        EXPECT_EQ(line.find(kRestKey), std::string::npos);
        EXPECT_EQ(line.find(kAppId), std::string::npos);
    }
}

TEST(ParseClient, WithoutAnAddressNothingIsSent) {
    RecordingLog log;
    ParseClient client("", log);
    client.init(kAppId, kJsKey, kRestKey);
    int o = client.create_object("GX_stats");
    client.set_field(o, "gx_score", 1);
    client.save(o);
    client.drain();
    // Said once, at start.
    EXPECT_EQ(log.lines, std::vector<std::string>{"backend: no backend address is set (the "
                                                  "build's address); statistics records are not "
                                                  "uploaded"});
    EXPECT_EQ(ParseClient::object_path("GX_stats/../x"), "/1/classes/GX_statsx");
}

}  // namespace
}  // namespace gx

#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "TemporaryDirectory.hpp"

namespace vistrel::testing {

// A tiny HTTPS server on 127.0.0.1 for fetcher tests. It makes a throwaway
// key and self-signed certificate (subject alternative name IP 127.0.0.1
// only) when it starts and writes the certificate to a PEM file that a
// client can be told to trust. One connection at a time, one request per
// connection, "Connection: close". Paths without a response get a 404 HTML
// page. Stopped and joined by the destructor.
class LoopbackHttpsServer {
public:
    struct Response {
        int status = 200;
        std::string contentType = "application/json";
        std::string body;
    };
    struct Request {
        std::string method;
        std::string target;
        std::vector<std::string> headerLines;
    };

    LoopbackHttpsServer();
    ~LoopbackHttpsServer();
    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

    void respond(const std::string& path, Response response);
    // "https://127.0.0.1:<port>" followed by the path.
    std::string url(std::string_view path) const;
    int port() const { return port_; }
    const std::filesystem::path& certificateFile() const { return certificateFile_; }
    // The requests whose header arrived completely, in order.
    std::vector<Request> requests() const;
    // Connections whose TLS handshake failed (a client that did not trust us).
    int failedHandshakes() const;

    // A loopback port nobody listens on (bound for a moment, then released).
    static int unusedPort();

private:
    struct Tls;
    void serve();
    void handle(int connection);

    TemporaryDirectory directory_;
    std::filesystem::path certificateFile_;
    std::unique_ptr<Tls> tls_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Response> responses_;
    std::vector<Request> requests_;
    int failedHandshakes_ = 0;
    std::thread thread_;
};

}  // namespace vistrel::testing

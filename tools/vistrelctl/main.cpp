// vistrelctl: drives a running Vistrel through its control socket.
//
//   vistrelctl [--socket PATH] COMMAND [ARGUMENT...]
//   vistrelctl --help | --version
//
// Sends {"args": [COMMAND, ARGUMENT...]} and prints the reply. Options are
// read only before COMMAND, so that arguments such as a negative number
// reach the command. Exit status: 0 for a reply with "ok" true, 1 for an
// error reply, 2 when no instance is listening or for an unknown option,
// 3 when the instance closed the connection without a reply, 64 for any
// other usage error.
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "input/ControlRequest.hpp"
#include "platform/SendAll.hpp"
#include "platform/UniqueFd.hpp"

namespace {

enum Exit { kOk = 0, kErrorReply = 1, kNotListening = 2, kUnknownOption = 2, kNoReply = 3, kUsage = 64 };

constexpr int kReplyTimeoutSeconds = 30;

// The path Vistrel itself listens on: VISTREL_SOCKET names another one for
// a second X session of the same user, and the client follows it there.
std::string defaultSocketPath() {
    const char* named = std::getenv("VISTREL_SOCKET");
    if (named != nullptr && *named != '\0') return named;
    return "/tmp/vistrel-" + std::to_string(::getuid()) + ".sock";
}

void usage(std::ostream& out) {
    out << "usage: vistrelctl [--socket PATH] COMMAND [ARGUMENT...]\n"
           "       vistrelctl --help | --version\n"
           "commands: ping, status, toggle, width, box, restore, zoom [FACTOR], chrome [on|off],\n"
           "          pan [locked|edgePush|cursorFollow],\n"
           "          filter [normal|smartInvert|yellowOnBlack|amberNight|grayscale],\n"
           "          scaling [smooth|pixels|edges],\n"
           "          profile [studio|low-vision], halo [on|off], track [focus|caret] [on|off],\n"
           "          announce-values [on|off], autostart [on|off], speak, speak-window, open-window, close-window\n"
           "See vistrelctl(1) for what each does.\n";
}

// Connects to the socket; a message on standard error and nothing on failure.
std::optional<vistrel::UniqueFd> connectTo(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) {
        std::cerr << "vistrelctl: socket path too long: " << path << "\n";
        return std::nullopt;
    }
    vistrel::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        std::cerr << "vistrelctl: cannot create a socket: " << std::strerror(errno) << "\n";
        return std::nullopt;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ECONNREFUSED) {
            std::cerr << "vistrelctl: no Vistrel instance is listening on " << path << "\n";
        } else {
            std::cerr << "vistrelctl: cannot connect to " << path << ": " << std::strerror(error) << "\n";
        }
        return std::nullopt;
    }
    return fd;
}

// Everything the server writes before it closes; a reset counts as the end.
std::string readToEnd(int fd) {
    const timeval limit{kReplyTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    std::string reply;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    return reply;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = defaultSocketPath();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (args.empty() && arg == "--socket") {
            if (i + 1 >= argc) {
                usage(std::cerr);
                return kUsage;
            }
            path = argv[++i];
        } else if (args.empty() && (arg == "--help" || arg == "-h")) {
            usage(std::cout);
            return kOk;
        } else if (args.empty() && arg == "--version") {
            std::cout << "vistrelctl (Vistrel) " << VISTREL_VERSION << "\n";
            return kOk;
        } else if (args.empty() && arg.size() > 1 && arg.front() == '-') {
            std::cerr << "vistrelctl: unknown option '" << arg << "' (see vistrelctl --help)\n";
            return kUnknownOption;
        } else {
            args.push_back(arg);
        }
    }
    if (args.empty()) {
        usage(std::cerr);
        return kUsage;
    }

    const std::string request = nlohmann::json{{"args", args}}.dump(-1, ' ', false,
                                                                    nlohmann::json::error_handler_t::replace);
    if (request.size() > vistrel::ControlRequest::kMaxBytes) {
        std::cerr << "vistrelctl: the request is longer than " << vistrel::ControlRequest::kMaxBytes << " bytes\n";
        return kUsage;
    }
    auto fd = connectTo(path);
    if (!fd) return kNotListening;
    // A refused client may find the connection closed before its request is
    // even sent; to the user that is the same as no reply.
    const bool sent = vistrel::sendAll(fd->get(), request);
    const std::string reply = sent ? readToEnd(fd->get()) : std::string();
    if (reply.empty()) {
        std::cerr << "vistrelctl: Vistrel closed the connection without a reply\n";
        return kNoReply;
    }
    std::cout << reply << std::endl;
    const auto document = nlohmann::json::parse(reply, nullptr, false);
    const auto okMember = document.is_object() ? document.find("ok") : document.end();
    const bool ok = okMember != document.end() && okMember->is_boolean() && okMember->get<bool>();
    return ok ? kOk : kErrorReply;
}

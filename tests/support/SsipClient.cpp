/*
 * Exchanges commands and replies with a speech server over a Unix stream socket, one at a time.
 * The constructor connects and names the client; command() sends a line and blocks in readReply()
 * for the answer, and speak() chains three such exchanges. Bytes read beyond one reply stay in
 * buffered_ for the next.
 */
#include "SsipClient.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace vistrel::testing {

SsipClient::SsipClient(const std::filesystem::path& socket) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0) command("SET SELF CLIENT_NAME \"test:screen-reader:main\"");
}

SsipClient::~SsipClient() {
    if (fd_ >= 0) ::close(fd_);
}

std::string SsipClient::readReply() {
    // A reply is lines "NNN-..." closed by one "NNN ...".
    std::string reply;
    while (true) {
        const std::size_t end = buffered_.find("\r\n");
        if (end != std::string::npos) {
            const std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 2);
            reply += line + "\n";
            // The fourth character decides: "230-" goes on, "230 " ends the reply.
            if (line.size() >= 4 && line[3] == ' ') return reply;
            continue;
        }
        char chunk[4096];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        // End of stream or an error discards a partial reply, so callers see only whole ones.
        if (n <= 0) return {};
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string SsipClient::command(const std::string& line) {
    if (fd_ < 0) return {};
    const std::string sent = line + "\r\n";
    // MSG_NOSIGNAL turns writing to a vanished server into an error return, where SIGPIPE would
    // end the test process.
    if (::send(fd_, sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size())) return {};
    return readReply();
}

bool SsipClient::speak(const std::string& priority, const std::string& text) {
    if (command("SET SELF PRIORITY " + priority).rfind("202", 0) != 0) return false;
    if (command("SPEAK").rfind("230", 0) != 0) return false;
    // The text ends with a line holding only a dot.
    return command(text + "\r\n.").find("225 OK MESSAGE QUEUED") != std::string::npos;
}

}  // namespace vistrel::testing

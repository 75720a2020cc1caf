#pragma once

#include <filesystem>
#include <string>

namespace vistrel::testing {

// Another client of a speech-dispatcher, speaking the server's text protocol
// over its socket the way a screen reader does: it names itself, picks its
// priority and speaks. Each command waits for the server's reply.
class SsipClient {
public:
    explicit SsipClient(const std::filesystem::path& socket);
    ~SsipClient();
    SsipClient(const SsipClient&) = delete;
    SsipClient& operator=(const SsipClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    // The server's whole reply to one command line; empty when it failed.
    std::string command(const std::string& line);
    // Speaks the text at the priority ("message", "text", ...). False when
    // the server did not queue it.
    bool speak(const std::string& priority, const std::string& text);

private:
    std::string readReply();

    int fd_ = -1;
    std::string buffered_;
};

}  // namespace vistrel::testing

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.hpp"

namespace vistrel::testing {

class XTestSession;

// One window of the helper client, in a process of its own.
class TestWindow {
public:
    // Starts the client with the given arguments and waits until its window is
    // mapped. On failure window() is 0.
    // A remote client connects over TCP (the session must accept that), so
    // the server knows no process for it.
    enum class Client { local, remote };
    TestWindow(const XTestSession& session, const std::vector<std::string>& arguments, Client client = Client::local);

    std::uint32_t window() const { return window_; }
    int pid() const { return process_ ? process_->pid() : -1; }
    void close() { process_.reset(); }

private:
    std::optional<ChildProcess> process_;
    std::uint32_t window_ = 0;
};

}  // namespace vistrel::testing

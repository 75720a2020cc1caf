#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "platform/UniqueFd.hpp"

namespace vistrel::testing {

class XTestSession;

// One window of the grid-painting client, in a process of its own, which
// obeys commands (patch, repaint, resize, move, unmap, map) sent through a pipe.
class GridWindow {
public:
    // Starts the client with the given arguments and waits until its window
    // is mapped and painted. On failure window() is 0.
    GridWindow(const XTestSession& session, const std::vector<std::string>& arguments);

    std::uint32_t window() const { return window_; }
    int pid() const { return process_ ? process_->pid() : -1; }
    // Sends one command and waits until the client reports it carried out.
    bool command(const std::string& line);
    void close() { process_.reset(); }

private:
    std::optional<ChildProcess> process_;
    UniqueFd commands_;
    std::uint32_t window_ = 0;
};

}  // namespace vistrel::testing

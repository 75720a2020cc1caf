/*
 * Starts the client with the number of a pipe's read end on its command line, then talks to it in
 * lines: commands go out through the pipe, answers come back on the client's output. The
 * constructor reads the "ready" line first, so that command() finds its own answer next.
 */
#include "GridWindow.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "XTestSession.hpp"

namespace vistrel::testing {

GridWindow::GridWindow(const XTestSession& session, const std::vector<std::string>& arguments) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    UniqueFd readEnd(fds[0]);
    commands_ = UniqueFd(fds[1]);
    std::vector<std::string> argv{VISTREL_GRID_WINDOW_CLIENT, "--commands", std::to_string(readEnd.get())};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    process_ = ChildProcess::start(argv, session.environment(), ChildProcess::Output::pipe, readEnd.get());
    if (!process_) return;
    auto line = process_->readLine(10.0);
    // The window id follows the six characters of "ready ", so "ready 4194305" gives 4194305.
    if (line && line->rfind("ready ", 0) == 0) window_ = static_cast<std::uint32_t>(std::stoul(line->substr(6)));
}

bool GridWindow::command(const std::string& line) {
    if (!process_ || !commands_) return false;
    const std::string text = line + "\n";
    if (::write(commands_.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
    auto answer = process_->readLine(10.0);
    return answer && *answer == "ok";
}

}  // namespace vistrel::testing

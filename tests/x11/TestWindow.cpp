/*
 * Launches the helper client as a child process and takes the window id from its first output
 * line, so "ready 4194305" gives 4194305. If the start fails or another line comes, the id stays
 * zero.
 */
#include "TestWindow.hpp"

#include "XTestSession.hpp"

namespace vistrel::testing {

TestWindow::TestWindow(const XTestSession& session, const std::vector<std::string>& arguments, Client client) {
    std::vector<std::string> argv{VISTREL_TEST_WINDOW_CLIENT};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto environment = client == Client::remote ? session.remoteEnvironment() : session.environment();
    process_ = ChildProcess::start(argv, environment, ChildProcess::Output::pipe);
    if (!process_) return;
    auto line = process_->readLine(10.0);
    if (line && line->rfind("ready ", 0) == 0) window_ = static_cast<std::uint32_t>(std::stoul(line->substr(6)));
}

}  // namespace vistrel::testing

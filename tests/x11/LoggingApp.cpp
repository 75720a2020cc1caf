/*
 * Runs a Python script that opens the window and prints its input as lines, and gathers those
 * lines in lines_. The constructor uses waitFor() to read the "ready" line, which carries the
 * window id and the area. Later calls to collect() and waitFor() append to the same list, which
 * linesStartingWith() searches without reading anything new.
 */
#include "LoggingApp.hpp"

#include <chrono>
#include <sstream>

#include "XTestSession.hpp"

namespace vistrel::testing {

namespace {

std::string script(LoggingApp::Toolkit toolkit) {
    return std::string(VISTREL_TEST_APPS_DIR) +
           (toolkit == LoggingApp::Toolkit::gtk ? "/gtk_input_log.py" : "/qt_input_log.py");
}

}  // namespace

LoggingApp::LoggingApp(const XTestSession& session, Toolkit toolkit, const Rect& rootRect,
                       const std::vector<std::string>& options) {
    // The system interpreter: the toolkit bindings are Debian packages.
    std::vector<std::string> argv{"/usr/bin/python3", script(toolkit),
                                  std::to_string(static_cast<int>(rootRect.minX())),
                                  std::to_string(static_cast<int>(rootRect.minY())),
                                  std::to_string(static_cast<int>(rootRect.width())),
                                  std::to_string(static_cast<int>(rootRect.height()))};
    argv.insert(argv.end(), options.begin(), options.end());
    auto environment = session.environment();
    environment.push_back("NO_AT_BRIDGE=1");
    // Makes Qt talk to the X server of the session even where it would pick another platform, such
    // as Wayland.
    environment.push_back("QT_QPA_PLATFORM=xcb");
    process_ = ChildProcess::start(argv, environment, ChildProcess::Output::pipe);
    if (!process_) return;
    if (auto ready = waitFor("ready ", 20.0)) {
        std::istringstream in(ready->substr(6));
        unsigned long id = 0;
        double x = 0, y = 0, w = 0, h = 0;
        // Both members are set only if all five numbers parse, so window() stays 0 after a
        // malformed line.
        if (in >> id >> x >> y >> w >> h) {
            window_ = static_cast<std::uint32_t>(id);
            area_ = {x, y, w, h};
        }
    }
}

void LoggingApp::collect(double seconds) {
    if (!process_) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        // The time left is worked out anew for each line, so steady output can't stretch the wait:
        // with 0.5 s asked and a line after 0.2 s, the next read gets about 0.3 s.
        const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return;
        auto line = process_->readLine(left);
        if (!line) return;
        lines_.push_back(*line);
    }
}

std::optional<std::string> LoggingApp::waitFor(const std::string& prefix, double seconds) {
    // Lines already kept are searched first, so an old match is returned at once. Call forget()
    // beforehand to wait for a new one.
    for (const auto& line : lines_) {
        if (line.rfind(prefix, 0) == 0) return line;
    }
    if (!process_) return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return std::nullopt;
        auto line = process_->readLine(left);
        if (!line) return std::nullopt;
        lines_.push_back(*line);
        if (line->rfind(prefix, 0) == 0) return line;
    }
}

std::vector<std::string> LoggingApp::linesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& line : lines_) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

}  // namespace vistrel::testing

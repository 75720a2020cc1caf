#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "geometry/Rect.hpp"

namespace vistrel::testing {

class XTestSession;

// A GTK 3 or Qt window in a process of its own that logs what it receives
// (tests/x11/apps): "press B X Y", "release B X Y", "motion X Y",
// "scroll up|down", "key-press NAME", "key-release NAME", "drag-delta DX DY",
// with root coordinates.
class LoggingApp {
public:
    enum class Toolkit { gtk, qt };

    // Starts the app with its window at the root rectangle and waits until it
    // is shown. On failure window() is 0.
    LoggingApp(const XTestSession& session, Toolkit toolkit, const Rect& rootRect,
               const std::vector<std::string>& options = {});

    std::uint32_t window() const { return window_; }
    // The window's content on the root, as the app itself reports it.
    const Rect& area() const { return area_; }
    int pid() const { return process_ ? process_->pid() : -1; }

    // Reads what the app logged for the given time; every line is kept.
    void collect(double seconds);
    // Reads until a line starting with the prefix arrives; the line, or none on time-out.
    std::optional<std::string> waitFor(const std::string& prefix, double seconds = 5.0);
    // Every line so far that starts with the prefix.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const;
    void forget() { lines_.clear(); }

    static const char* name(Toolkit toolkit) { return toolkit == Toolkit::gtk ? "GTK" : "Qt"; }

private:
    std::optional<ChildProcess> process_;
    std::uint32_t window_ = 0;
    Rect area_;
    std::vector<std::string> lines_;
};

}  // namespace vistrel::testing

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "SessionWindowManager.hpp"

namespace vistrel::testing {

// Starts a window manager (and its compositor) on a throwaway X session and
// waits until it manages windows: the manager's EWMH check window names
// itself, and a compositing setup owns the compositor selection. A manager
// that is missing or does not come up is an error, never a quiet skip.
class WindowManagerLauncher {
public:
    // `environment` is the session's (DISPLAY and any bus); `scratchDir` holds
    // the managers' configuration and home, so none reads the user's.
    WindowManagerLauncher(std::string display, std::vector<std::string> environment, std::string scratchDir);

    // The processes of the running manager, absent with error() set on failure.
    std::optional<std::vector<ChildProcess>> start(SessionWindowManager manager);
    const std::string& error() const { return error_; }

    // kwin, mutter and xfwm4 read their settings over D-Bus.
    static bool needsSessionBus(SessionWindowManager manager);

private:
    struct Plan {
        std::vector<std::vector<std::string>> commands;  // started in order, each once the last is up
        bool composites = false;
        // A file the manager's own start-up command makes once it has taken
        // the screen, where its check window comes up before that.
        std::string readyMarker;
    };
    Plan planFor(SessionWindowManager manager) const;
    std::vector<std::string> managerEnvironment() const;
    std::string writeConfig(const std::string& name, const std::string& text) const;
    bool waitUntilUp(std::vector<ChildProcess>& processes, bool needsCompositor, const std::string& readyMarker,
                     const std::string& what);

    std::string display_;
    std::vector<std::string> environment_;
    std::string scratchDir_;
    std::string error_;
};

}  // namespace vistrel::testing

#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "ChildProcess.hpp"
#include "XTestSession.hpp"

namespace vistrel::testing {

// Points this process at the session's display and session bus, so that
// libatspi here finds the session's accessibility bus.
inline void adoptSessionEnvironment(const XTestSession& session) {
    for (const std::string& entry : session.environment()) {
        const auto equals = entry.find('=');
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

// The session's accessibility bus, started at once; empty when it cannot start.
inline std::optional<ChildProcess> startAccessibilityBus(const XTestSession& session) {
    return ChildProcess::start({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, session.environment(),
                               ChildProcess::Output::discard);
}

}  // namespace vistrel::testing

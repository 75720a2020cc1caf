#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/RunningApplication.hpp"

namespace vistrel {

// Running applications and activation. Main thread only.
class DesktopApplications {
public:
    using ActivationHandler = std::function<void(const RunningApplication&)>;

    virtual ~DesktopApplications() = default;

    virtual std::int32_t ownPID() const = 0;
    // The application in front; absent when none can be determined.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // Brings the application forward. False when it is gone or refused.
    virtual bool activate(std::int32_t pid) = 0;
    // Calls the handler on the main thread each time an application becomes
    // active, for the rest of the process. Handlers are never removed.
    virtual void observeActivations(ActivationHandler handler) = 0;
};

}  // namespace vistrel

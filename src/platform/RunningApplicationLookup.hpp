#pragma once

#include <string_view>
#include <vector>

#include "platform/RunningApplication.hpp"

namespace vistrel {

// Finds the running applications that carry an application identifier
// (reverse-DNS, such as "com.ostrand.vistrel").
class RunningApplicationLookup {
public:
    virtual ~RunningApplicationLookup() = default;

    // Main thread. Every running application of the current user with that
    // identifier; empty when there is none or the desktop cannot tell.
    virtual std::vector<RunningApplication> runningApplications(std::string_view appIdentifier) const = 0;
};

}  // namespace vistrel

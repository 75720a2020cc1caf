#pragma once

#include <string>
#include <vector>

#include "platform/RunningApplicationLookup.hpp"

namespace vistrel::testing {

// A fixed list of running applications; the lookup filters it by identifier
// and counts the questions asked.
class FakeRunningApplications final : public RunningApplicationLookup {
public:
    void add(std::int32_t pid, std::string bundleIdentifier) {
        running.push_back(RunningApplication{pid, std::move(bundleIdentifier), "app"});
    }

    std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) const override {
        ++lookups;
        std::vector<RunningApplication> found;
        for (const auto& application : running) {
            if (application.bundleIdentifier == bundleIdentifier) found.push_back(application);
        }
        return found;
    }

    std::vector<RunningApplication> running;
    mutable int lookups = 0;
};

}  // namespace vistrel::testing

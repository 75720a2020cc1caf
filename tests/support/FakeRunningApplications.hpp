#pragma once

#include <string>
#include <vector>

#include "platform/RunningApplicationLookup.hpp"

namespace vistrel::testing {

// A fixed list of running applications; the lookup filters it by identifier
// and counts the questions asked.
class FakeRunningApplications final : public RunningApplicationLookup {
public:
    void add(std::int32_t pid, std::string appIdentifier) {
        running.push_back(RunningApplication{pid, std::move(appIdentifier), "app"});
    }

    std::vector<RunningApplication> runningApplications(std::string_view appIdentifier) const override {
        ++lookups;
        std::vector<RunningApplication> found;
        for (const auto& application : running) {
            if (application.appIdentifier == appIdentifier) found.push_back(application);
        }
        return found;
    }

    std::vector<RunningApplication> running;
    mutable int lookups = 0;
};

}  // namespace vistrel::testing

#pragma once

#include <string>
#include <vector>

#include "platform/ProcessLauncher.hpp"

namespace vistrel::testing {

// Records every launch instead of starting anything; `succeed` decides what
// the launch reports.
class RecordingProcessLauncher final : public ProcessLauncher {
public:
    struct Launch {
        std::string executable;
        std::vector<std::string> arguments;
        friend bool operator==(const Launch&, const Launch&) = default;
    };

    bool launch(const std::string& executable, const std::vector<std::string>& arguments) override {
        launches.push_back({executable, arguments});
        return succeed;
    }

    std::vector<Launch> launches;
    bool succeed = true;
};

}  // namespace vistrel::testing

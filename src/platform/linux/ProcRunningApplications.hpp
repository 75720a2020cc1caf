#pragma once

#include <filesystem>

#include "platform/RunningApplicationLookup.hpp"

namespace vistrel {

// Running applications from /proc. Linux has no registry of application
// identifiers for arbitrary processes, so an identifier such as
// "org.example.Editor" is matched against the command name of the current
// user's processes by its last component, ignoring case ("editor"). The
// command name is cut at 15 bytes by the kernel; the comparison cuts the
// same way.
class ProcRunningApplications final : public RunningApplicationLookup {
public:
    explicit ProcRunningApplications(std::filesystem::path procRoot = "/proc");

    std::vector<RunningApplication> runningApplications(std::string_view appIdentifier) const override;

private:
    std::filesystem::path procRoot_;
};

}  // namespace vistrel

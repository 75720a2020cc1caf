#pragma once

#include <vector>

#include "platform/SystemInfo.hpp"

namespace vistrel {

// SystemInfo on Linux. The home directory is $HOME when it is absolute, else
// the password database's entry. The version text is the os-release
// PRETTY_NAME (the first readable file of `osReleaseFiles`, else "Linux")
// followed by ", kernel " and the kernel release.
class LinuxSystemInfo final : public SystemInfo {
public:
    struct Sources {
        std::vector<std::filesystem::path> osReleaseFiles = {"/etc/os-release", "/usr/lib/os-release"};
        // The kernel release; absent asks the running kernel.
        std::optional<std::string> kernelRelease;
    };

    LinuxSystemInfo() = default;
    explicit LinuxSystemInfo(Sources sources) : sources_(std::move(sources)) {}

    std::optional<std::filesystem::path> homeDirectory() const override;
    std::string operatingSystemVersion() const override;

private:
    Sources sources_;
};

}  // namespace vistrel

#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vistrel {

// Facts about the user and the machine that the product services read.
class SystemInfo {
public:
    virtual ~SystemInfo() = default;

    // The current user's home directory, absolute; absent when unknown.
    virtual std::optional<std::filesystem::path> homeDirectory() const = 0;
    // A human-readable operating-system version for reports, such as
    // "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64". Never empty.
    virtual std::string operatingSystemVersion() const = 0;
};

}  // namespace vistrel

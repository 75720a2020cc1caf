/*
 * Answers come straight from two public fields a test may change at any time; the home directory
 * is absent until one is set.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/SystemInfo.hpp"

namespace vistrel::testing {

// A fixed home directory and version text.
class FakeSystemInfo final : public SystemInfo {
public:
    std::optional<std::filesystem::path> homeDirectory() const override { return home; }
    std::string operatingSystemVersion() const override { return version; }

    std::optional<std::filesystem::path> home;
    std::string version = "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64";
};

}  // namespace vistrel::testing

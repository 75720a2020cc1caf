/*
 * Reading and replacing accept regular files only, and replacing refuses a path that is itself a
 * link, so resolveLinks comes first.
 */
#pragma once

#include "platform/TextFiles.hpp"

namespace vistrel {

// TextFiles on POSIX files.
class PosixTextFiles final : public TextFiles {
public:
    std::optional<std::filesystem::path> resolveLinks(const std::filesystem::path& path) const override;
    std::optional<std::string> read(const std::filesystem::path& path) const override;
    bool replaceAtomically(const std::filesystem::path& path, std::string_view bytes) override;
};

}  // namespace vistrel

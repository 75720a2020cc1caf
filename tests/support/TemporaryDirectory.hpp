#pragma once

#include <filesystem>
#include <string_view>

namespace vistrel::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the owner goes. Move-only.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(TemporaryDirectory&& other) noexcept;
    TemporaryDirectory& operator=(TemporaryDirectory&&) = delete;
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes the bytes to path()/relative, creating the directories on the way.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// The whole file's bytes; throws when it cannot be read (a test fault).
std::string readFileBytes(const std::filesystem::path& path);

}  // namespace vistrel::testing

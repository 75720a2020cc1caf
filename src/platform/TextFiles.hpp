#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

// Whole-file access to small text files the user owns (configuration files
// of other programs, the edition files). Main thread; every failure is an
// absent or false result, never an exception.
class TextFiles {
public:
    virtual ~TextFiles() = default;

    // The path with every symbolic link along it resolved; absent when
    // nothing exists there (a dangling link included).
    virtual std::optional<std::filesystem::path> resolveLinks(const std::filesystem::path& path) const = 0;
    // The file's bytes (following links); absent when it is missing, is not
    // a regular file or cannot be read.
    virtual std::optional<std::string> read(const std::filesystem::path& path) const = 0;
    // Replaces the file at `path` (which must not be a link: resolve it
    // first) with the bytes: written to a temporary file in the same
    // directory, flushed, then renamed over it, so readers see the old or the
    // new text and never a mixture. An existing file keeps its permission
    // bits. False, with the old file untouched, when any step fails.
    virtual bool replaceAtomically(const std::filesystem::path& path, std::string_view bytes) = 0;
};

}  // namespace vistrel

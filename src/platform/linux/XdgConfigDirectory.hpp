#pragma once

#include <filesystem>
#include <optional>

namespace vistrel {

// The user's configuration directory: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config (from HOME, then the password database). Absent only
// when no home directory is known at all.
std::optional<std::filesystem::path> xdgConfigDirectory();

}  // namespace vistrel

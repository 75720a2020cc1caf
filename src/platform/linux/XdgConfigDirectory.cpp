/*
 * Takes the first of three sources that gives an absolute path.
 */
#include "platform/linux/XdgConfigDirectory.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace vistrel {

std::optional<std::filesystem::path> xdgConfigDirectory() {
    // The slash test also turns away an empty value, whose first character is the terminator, so
    // HOME is tried next.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') return config;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home) / ".config";
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/') {
        return std::filesystem::path(entry->pw_dir) / ".config";
    }
    return std::nullopt;
}

}  // namespace vistrel

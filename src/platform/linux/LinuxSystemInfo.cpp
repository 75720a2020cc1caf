/*
 * Answers two questions about the machine by trying sources in a fixed order, where a source that
 * gives nothing simply hands over to the next one.
 */
#include "platform/linux/LinuxSystemInfo.hpp"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/OsRelease.hpp"
#include "platform/linux/PosixTextFiles.hpp"

namespace vistrel {

std::optional<std::filesystem::path> LinuxSystemInfo::homeDirectory() const {
    // An empty HOME fails the test as a relative one does, because its first character is then the
    // terminating zero.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/') {
        return std::filesystem::path(entry->pw_dir);
    }
    return std::nullopt;
}

std::string LinuxSystemInfo::operatingSystemVersion() const {
    std::string name = "Linux";
    const PosixTextFiles files;
    for (const auto& path : sources_.osReleaseFiles) {
        // The first file that exists decides, as the os-release rules say.
        const auto text = files.read(path);
        // A path that is not a regular file also gives no text, so the search moves on.
        if (!text) continue;
        if (auto pretty = OsRelease::value(*text, "PRETTY_NAME")) name = std::move(*pretty);
        break;
    }
    std::string release;
    if (sources_.kernelRelease) {
        release = *sources_.kernelRelease;
    } else if (utsname system {}; ::uname(&system) == 0) {
        release = system.release;
    }
    if (release.empty()) return name;
    // With a name of "Linux" and a release of "6.1.0" this gives "Linux, kernel 6.1.0".
    return name + ", kernel " + release;
}

}  // namespace vistrel

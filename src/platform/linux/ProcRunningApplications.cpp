/*
 * Finds the current user's processes whose command name matches an application identifier. The
 * identifier is reduced once to a short lowercase name, then each numeric entry under the proc
 * root is checked for owner and command name. A root that cannot be opened gives an empty list, so
 * a caller cannot tell that from no match.
 */
#include "platform/linux/ProcRunningApplications.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <fstream>

namespace vistrel {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCommandNameLimit = 15;

std::string lowercasedAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

}  // namespace

ProcRunningApplications::ProcRunningApplications(fs::path procRoot) : procRoot_(std::move(procRoot)) {}

std::vector<RunningApplication> ProcRunningApplications::runningApplications(std::string_view appIdentifier) const {
    std::vector<RunningApplication> found;
    // "org.example.Editor" gives "Editor", an identifier without a dot is used whole, and one
    // ending in a dot matches nothing.
    const auto dot = appIdentifier.rfind('.');
    const std::string_view lastComponent =
        dot == std::string_view::npos ? appIdentifier : appIdentifier.substr(dot + 1);
    if (lastComponent.empty()) return found;
    // Cut before comparing, since a longer name could never equal what comm holds:
    // "DocumentViewerPro" becomes "documentviewerp".
    const std::string wanted = lowercasedAscii(lastComponent.substr(0, kCommandNameLimit));

    std::error_code ec;
    fs::directory_iterator entries(procRoot_, ec);
    if (ec) return found;
    const uid_t ourUid = ::getuid();
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        std::int32_t pid = 0;
        const auto parsed = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The whole name must be a positive number: "self" fails to parse, and "12ab" stops before
        // its end.
        if (parsed.ec != std::errc() || parsed.ptr != name.data() + name.size() || pid <= 0) continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != ourUid) continue;
        std::ifstream commFile(entry.path() / "comm");
        std::string command;
        if (!std::getline(commFile, command)) continue;  // the process ended meanwhile
        if (lowercasedAscii(command) != wanted) continue;
        RunningApplication application;
        application.pid = pid;
        application.appIdentifier = std::string(appIdentifier);
        application.name = command;
        found.push_back(std::move(application));
    }
    return found;
}

}  // namespace vistrel

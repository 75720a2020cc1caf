#include "platform/linux/PosixTextFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/UniqueFd.hpp"

namespace vistrel {

namespace fs = std::filesystem;

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

}  // namespace

std::optional<fs::path> PosixTextFiles::resolveLinks(const fs::path& path) const {
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return resolved;
}

std::optional<std::string> PosixTextFiles::read(const fs::path& path) const {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return std::nullopt;
    struct stat info {};
    // Only regular files: a FIFO or device would block or never end.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

bool PosixTextFiles::replaceAtomically(const fs::path& path, std::string_view bytes) {
    const fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    struct stat existing {};
    const bool exists = ::lstat(path.c_str(), &existing) == 0;
    // Renaming over a link would replace the link itself; callers resolve first.
    if (exists && !S_ISREG(existing.st_mode)) return false;

    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on the
    // concatenation of a literal and a temporary string.
    std::string hiddenName = ".";
    hiddenName += path.filename().string();
    hiddenName += ".vistrel-XXXXXX";
    std::string temporary = (directory / hiddenName).string();
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) return false;
    const auto fail = [&] {
        ::unlink(temporary.c_str());
        return false;
    };
    // The replacement keeps the permissions the user gave the file.
    const mode_t mode = exists ? (existing.st_mode & 07777) : 0644;
    if (::fchmod(fd.get(), mode) != 0) return fail();
    if (!writeAll(fd.get(), bytes)) return fail();
    if (::fsync(fd.get()) != 0) return fail();
    if (!fd.close()) return fail();
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail();
    UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
    return true;
}

}  // namespace vistrel

#include "input/UnixListeningSocket.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace vistrel {

namespace {

bool fitsSocketAddress(const std::string& path) {
    return !path.empty() && path.size() < sizeof(sockaddr_un::sun_path) && path.find('\0') == std::string::npos;
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A private directory, removed with whatever name is left in it when this goes.
class PrivateDirectory {
public:
    explicit PrivateDirectory(const std::string& parent) {
        std::string pattern = parent + (parent.ends_with('/') ? "" : "/") + ".vistrel-bind-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data())) path_ = buffer.data();  // mkdtemp makes it 0700
    }
    ~PrivateDirectory() {
        if (path_.empty()) return;
        ::unlink(entry().c_str());
        ::rmdir(path_.c_str());
    }
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    bool created() const { return !path_.empty(); }
    std::string entry() const { return path_ + "/s"; }

private:
    std::string path_;
};

// Removes a stale socket at the path. False when something else is in the way.
bool clearStaleSocket(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return true;  // nothing there (or nothing we could see)
    if (!S_ISSOCK(info.st_mode)) return false;
    ::unlink(path.c_str());  // a failure shows up as the link failing below
    return true;
}

}  // namespace

UnixListeningSocket::Result UnixListeningSocket::open(const std::string& path, int backlog) {
    Result result;
    if (!fitsSocketAddress(path)) {
        result.failure = Failure::pathTooLong;
        return result;
    }
    if (!clearStaleSocket(path)) {
        result.failure = Failure::pathTaken;
        return result;
    }
    PrivateDirectory directory(directoryOf(path));
    const std::string bindPath = directory.entry();
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!directory.created() || !fd || !fitsSocketAddress(bindPath)) {
        result.failure = Failure::socketFailed;
        return result;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bindPath.c_str(), bindPath.size() + 1);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(bindPath.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd.get(), backlog) != 0) {
        result.failure = Failure::socketFailed;
        return result;
    }
    // Unlike rename, link never replaces what is at the path: whatever took
    // the path since the check above stays, and the server stays off.
    if (::link(bindPath.c_str(), path.c_str()) != 0) {
        result.failure = Failure::socketFailed;
        return result;
    }
    result.fd = std::move(fd);
    return result;
}

}  // namespace vistrel

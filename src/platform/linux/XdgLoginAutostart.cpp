/*
 * Switches start at login on and off by writing or deleting one desktop entry. No flag is kept in
 * memory: the file is read again for each query, and setEnabled compares the request with that
 * reading before it writes or removes. Filesystem errors come back as Failure text.
 */
#include "platform/linux/XdgLoginAutostart.hpp"

#include <system_error>

#include "platform/TextFiles.hpp"
#include "platform/linux/AutostartDesktopEntry.hpp"
#include "platform/linux/XdgConfigDirectory.hpp"

namespace vistrel {

namespace fs = std::filesystem;

XdgLoginAutostart::XdgLoginAutostart(fs::path entryPath, fs::path executable, TextFiles& files)
    : entryPath_(std::move(entryPath)), executable_(std::move(executable)), files_(&files) {}

std::optional<fs::path> XdgLoginAutostart::defaultEntryPath() {
    const std::optional<fs::path> config = xdgConfigDirectory();
    if (!config) return std::nullopt;
    return *config / "autostart" / "vistrel.desktop";
}

fs::path XdgLoginAutostart::runningExecutable() {
    std::error_code error;
    std::string path = fs::read_symlink("/proc/self/exe", error).string();
    constexpr std::string_view replacedMark = " (deleted)";
    // Linux adds this mark once the running file is unlinked: "/usr/bin/vistrel (deleted)" becomes
    // "/usr/bin/vistrel". If the link cannot be read, the path stays empty.
    if (path.size() > replacedMark.size() && path.ends_with(replacedMark)) {
        path.resize(path.size() - replacedMark.size());
    }
    return path;
}

bool XdgLoginAutostart::isEnabled() const {
    const std::optional<std::string> text = files_->read(entryPath_);
    return text && AutostartDesktopEntry::launchesAtLogin(*text);
}

Status XdgLoginAutostart::setEnabled(bool enabled) {
    // An entry that is present but switched off reads as off, so turning off leaves it there,
    // while turning on overwrites it.
    if (enabled == isEnabled()) return Done{};
    return enabled ? writeEntry() : removeEntry();
}

Status XdgLoginAutostart::writeEntry() {
    const std::optional<std::string> text = AutostartDesktopEntry::textFor(executable_.string());
    if (!text) {
        return Failure{"the program's path " + executable_.string() + " cannot be written in a desktop entry"};
    }
    std::error_code error;
    fs::create_directories(entryPath_.parent_path(), error);
    if (error) return Failure{"cannot create " + entryPath_.parent_path().string() + ": " + error.message()};
    // A managed dotfile may link the entry elsewhere: write where it points.
    const fs::path target = files_->resolveLinks(entryPath_).value_or(entryPath_);
    if (!files_->replaceAtomically(target, *text)) return Failure{"cannot write " + target.string()};
    return Done{};
}

Status XdgLoginAutostart::removeEntry() {
    std::error_code error;
    // A missing file is no error here, and a symbolic link is removed itself, leaving its target
    // alone.
    fs::remove(entryPath_, error);
    if (error) return Failure{"cannot remove " + entryPath_.string() + ": " + error.message()};
    return Done{};
}

}  // namespace vistrel

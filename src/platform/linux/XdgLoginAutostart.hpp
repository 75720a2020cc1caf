#pragma once

#include <filesystem>
#include <optional>

#include "platform/LoginAutostart.hpp"

namespace vistrel {

class TextFiles;

// Starting at login the way every X desktop does it: a desktop entry in the
// user's autostart folder, $XDG_CONFIG_HOME/autostart/vistrel.desktop. The
// entry starts the program that is running now, with --background.
//
// The state is the file's: present and not hidden or switched off there is
// on, anything else off. Turning on keeps an entry that already starts
// Vistrel as it is (the user may have edited it); turning off removes the
// entry. Main thread only.
class XdgLoginAutostart final : public LoginAutostart {
public:
    // `files` must outlive this object.
    XdgLoginAutostart(std::filesystem::path entryPath, std::filesystem::path executable, TextFiles& files);

    // The entry in the user's autostart folder; absent when no home is known.
    static std::optional<std::filesystem::path> defaultEntryPath();
    // The absolute path of this process's program, as the kernel knows it.
    // A program replaced on disk while running (a package upgrade) keeps its
    // old path, which is where the new one is.
    static std::filesystem::path runningExecutable();

    const std::filesystem::path& entryPath() const { return entryPath_; }

    bool isEnabled() const override;
    Status setEnabled(bool enabled) override;

private:
    Status writeEntry();
    Status removeEntry();

    std::filesystem::path entryPath_;
    std::filesystem::path executable_;
    TextFiles* files_ = nullptr;
};

}  // namespace vistrel

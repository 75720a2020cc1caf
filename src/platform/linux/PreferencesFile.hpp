#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/PreferencesStore.hpp"

namespace vistrel {

// The user's preferences as one JSON object in a file, by default
// $XDG_CONFIG_HOME/vistrel/preferences.json (~/.config when the variable is
// unset or not absolute). Values keep their JSON types: true/false, numbers,
// strings; values of other JSON types written by hand are kept and rewritten
// untouched, and read as "present, no usable value".
//
// Every write replaces the whole file atomically: a temporary file in the same
// directory is written, flushed to disk and renamed over the old one, so a
// crash leaves either the old or the new file, never a torn one.
//
// A file that cannot be read or is not a JSON object is never overwritten and
// never deleted: it is renamed to a unique "preferences.json.corrupt-<UTC
// time>[-n]" beside it, reported once on standard output, and Vistrel starts
// from empty preferences. When it cannot even be moved aside, values are kept
// in memory only for this run, so the file survives for the user to repair.
// A directory that cannot be created or written is reported once; values are
// then kept in memory and each later write tries again.
//
// Numbers are written and read the same way under every C locale.
// Main thread only.
class PreferencesFile final : public PreferencesStore {
public:
    // Loads the file at `path` (which need not exist yet).
    explicit PreferencesFile(std::filesystem::path path);
    ~PreferencesFile() override;
    PreferencesFile(const PreferencesFile&) = delete;
    PreferencesFile& operator=(const PreferencesFile&) = delete;

    // The file in the user's configuration directory; absent only when
    // neither XDG_CONFIG_HOME nor a home directory is known.
    static std::optional<std::filesystem::path> defaultPath();

    const std::filesystem::path& path() const { return path_; }

    bool hasObject(std::string_view key) const override;
    bool boolValue(std::string_view key) const override;
    double doubleValue(std::string_view key) const override;
    std::optional<std::string> stringValue(std::string_view key) const override;

    void setBool(std::string_view key, bool value) override;
    void setDouble(std::string_view key, double value) override;
    void setString(std::string_view key, std::string_view value) override;

private:
    struct Values;

    void load();
    void moveAside(const std::string& why);
    void persist();
    bool writeFile(std::string& failure) const;
    void reportWriteFailureOnce(const std::string& failure);

    std::filesystem::path path_;
    std::unique_ptr<Values> values_;
    bool persistenceDisabled_ = false;
    bool writeFailureReported_ = false;
};

}  // namespace vistrel

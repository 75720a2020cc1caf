/*
 * Holds preferences as one JSON object in memory and mirrors it to a file. The constructor loads
 * the file once; after that, getters answer from memory, and each setter that accepts its value
 * changes the object first and then goes through persist(), which rewrites the whole file. Loading
 * decides whether saving is allowed: a file that is in the way but cannot be moved aside sets
 * persistenceDisabled_, and nothing here clears it again.
 */
#include "platform/linux/PreferencesFile.hpp"
#include "platform/UniqueFd.hpp"
#include "platform/linux/XdgConfigDirectory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include <nlohmann/json.hpp>

namespace vistrel {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Kept out of the header so that the header needs no JSON library. The object starts as an empty
// object, not null, and load() replaces it only with a parsed object, so lookups and assignments
// by key hold throughout.
struct PreferencesFile::Values {
    Json object = Json::object();

    // The returned pointer refers into the object, so use it before the next setter call. A key
    // stored with JSON null still gives a non-null pointer.
    const Json* find(std::string_view key) const {
        const auto it = object.find(std::string(key));
        return it == object.end() ? nullptr : &*it;
    }
};

namespace {

void reportLine(const std::string& text) {
    std::cout << "[Vistrel] " << text << std::endl;
}

std::string errnoText(int error) { return std::strerror(error); }


enum class ReadOutcome { ok, missing, notRegular, failed };

// Sets error for missing and failed only. On failed, text may already hold part of the file, so
// the caller must not use it.
ReadOutcome readWholeFile(const fs::path& path, std::string& text, int& error) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        error = errno;
        // ENOTDIR: something in the way of the directory; there is no file yet.
        return error == ENOENT || error == ENOTDIR ? ReadOutcome::missing : ReadOutcome::failed;
    }
    struct stat info {};
    // Checked on the open descriptor rather than the path, so the file examined is the one that is
    // read.
    if (::fstat(fd.get(), &info) != 0) {
        error = errno;
        return ReadOutcome::failed;
    }
    if (!S_ISREG(info.st_mode)) return ReadOutcome::notRegular;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return ReadOutcome::failed;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return ReadOutcome::ok;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take fewer bytes than asked; the next round continues from done.
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// mkdir -p, creating missing directories private to the user as the XDG
// base directory rules ask.
bool makeDirectories(const fs::path& directory, std::string& failure) {
    // Grows one component at a time: "/a/b" is tried as "/", "/a", "/a/b".
    fs::path prefix;
    for (const auto& part : directory) {
        prefix /= part;
        struct stat existing {};
        if (::stat(prefix.c_str(), &existing) == 0) continue;
        // EEXIST covers another process creating the directory between the stat and this call. It
        // can also mean a non-directory, which the check after the loop catches.
        if (::mkdir(prefix.c_str(), 0700) == 0 || errno == EEXIST) continue;
        failure = "cannot create " + prefix.string() + ": " + errnoText(errno);
        return false;
    }
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        failure = directory.string() + " is not a directory";
        return false;
    }
    return true;
}

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[64] = {};
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets; time zero gives
    // "19700101T000000Z". The stamp has whole seconds, so two calls can return the same text.
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// Renames without ever replacing an existing file. Returns 0 or an errno value.
int renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors mean the flag or the call is unsupported. Others, EEXIST among them,
    // go back to the caller, which picks another name on EEXIST.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // Filesystems without the flag: a hard link cannot replace either.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    // If this fails, the file has both names and the error is returned, so moveAside() treats the
    // file as still in place.
    if (::unlink(from.c_str()) != 0) return errno;
    return 0;
}

// The number a string starts with, as the platform's preferences read it:
// leading white space skipped, '.' as the decimal point, 0 when none.
double leadingNumber(const std::string& text) {
    std::size_t at = text.find_first_not_of(" \t\n\r\f\v");
    if (at == std::string::npos) return 0.0;
    // from_chars accepts a minus sign but not a plus, so the plus is skipped by hand.
    if (text[at] == '+') ++at;
    double value = 0.0;
    // Stops at the first character that does not fit and ignores the rest: " +12.5px" gives 12.5,
    // while "px" gives 0. It does not depend on the C locale, unlike strtod.
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value,
                                        std::chars_format::general);
    // An out-of-range number reports an error, and "inf" or "nan" parse but are not finite; all of
    // them read as 0.
    if (result.ec != std::errc() || !std::isfinite(value)) return 0.0;
    return value;
}

}  // namespace

PreferencesFile::PreferencesFile(fs::path path) : path_(std::move(path)), values_(std::make_unique<Values>()) {
    load();
}

// Defined here because destroying the unique_ptr needs the complete Values type.
PreferencesFile::~PreferencesFile() = default;

std::optional<fs::path> PreferencesFile::defaultPath() {
    const std::optional<fs::path> config = xdgConfigDirectory();
    if (!config) return std::nullopt;
    return *config / "vistrel" / "preferences.json";
}

void PreferencesFile::load() {
    std::string text;
    int error = 0;
    switch (readWholeFile(path_, text, error)) {
        // Saving stays enabled, so the first setter creates the file.
        case ReadOutcome::missing:
            return;
        case ReadOutcome::notRegular:
            // Not ours to move: leave it alone and do not try to replace it.
            persistenceDisabled_ = true;
            reportLine("Preferences: " + path_.string() +
                       " is not a regular file; settings are kept for this session only");
            return;
        case ReadOutcome::failed:
            moveAside("cannot be read (" + errnoText(error) + ")");
            return;
        case ReadOutcome::ok:
            break;
    }
    // With exceptions off, bad input yields a discarded value instead of a throw. An empty file
    // counts as bad input too.
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        moveAside("is not valid JSON");
        return;
    }
    if (!parsed.is_object()) {
        moveAside("does not hold a JSON object");
        return;
    }
    values_->object = std::move(parsed);
}

void PreferencesFile::moveAside(const std::string& why) {
    const std::string base = path_.string() + ".corrupt-" + utcStamp();
    // Starting at EEXIST lets the loop run its first attempt. Only a taken name is retried, with
    // "-1", "-2" and so on up to "-999"; any other error ends the loop at once.
    int error = EEXIST;
    fs::path target;
    for (int attempt = 0; attempt < 1000 && error == EEXIST; ++attempt) {
        target = attempt == 0 ? fs::path(base) : fs::path(base + "-" + std::to_string(attempt));
        error = renameNoReplace(path_, target);
    }
    if (error == 0) {
        reportLine("Preferences: " + path_.string() + " " + why + "; kept it as " + target.string() +
                   " and starting from the defaults");
        return;
    }
    // Writing now would replace the only copy of the user's settings.
    persistenceDisabled_ = true;
    reportLine("Preferences: " + path_.string() + " " + why + " and could not be moved aside (" +
               errnoText(error) + "); starting from the defaults, settings are kept for this session only");
}

bool PreferencesFile::hasObject(std::string_view key) const { return values_->find(key) != nullptr; }

bool PreferencesFile::boolValue(std::string_view key) const {
    const Json* value = values_->find(key);
    // Numbers and strings are not converted: a stored 1 or "true" reads as false.
    return value && value->is_boolean() && value->get<bool>();
}

double PreferencesFile::doubleValue(std::string_view key) const {
    const Json* value = values_->find(key);
    if (!value) return 0.0;
    if (value->is_number()) return value->get<double>();
    if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
    if (value->is_string()) return leadingNumber(value->get_ref<const std::string&>());
    return 0.0;
}

std::optional<std::string> PreferencesFile::stringValue(std::string_view key) const {
    const Json* value = values_->find(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

void PreferencesFile::setBool(std::string_view key, bool value) {
    values_->object[std::string(key)] = value;
    persist();
}

void PreferencesFile::setDouble(std::string_view key, double value) {
    // JSON cannot express infinity or NaN; the library would write null, which would read back as
    // 0. The earlier value stays.
    if (!std::isfinite(value)) {
        reportLine("Preferences: ignored a value for " + std::string(key) + " that is not a finite number");
        return;
    }
    values_->object[std::string(key)] = value;
    persist();
}

void PreferencesFile::setString(std::string_view key, std::string_view value) {
    values_->object[std::string(key)] = std::string(value);
    persist();
}

void PreferencesFile::persist() {
    if (persistenceDisabled_) return;
    std::string failure;
    // The new value is already in memory, and the next successful write saves the whole object,
    // including changes whose own write failed.
    if (!writeFile(failure)) reportWriteFailureOnce(failure);
}

void PreferencesFile::reportWriteFailureOnce(const std::string& failure) {
    if (writeFailureReported_) return;
    // Stays set even after a later write succeeds, so one run prints this message at most once.
    writeFailureReported_ = true;
    reportLine("Preferences: cannot save to " + path_.string() + " (" + failure +
               "); settings are kept in memory and saving is retried on each change");
}

bool PreferencesFile::writeFile(std::string& failure) const {
    // Write through a symbolic link (a managed dotfile) rather than replace it.
    fs::path target = path_;
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    const fs::path directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (!makeDirectories(directory, failure)) return false;

    // The invalid-UTF-8 handler keeps a bad byte sequence from throwing; it
    // is written as U+FFFD rather than losing the whole file.
    const std::string text = values_->object.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    // The temporary file sits beside the resolved target because rename cannot cross filesystems.
    // mkostemp fills in the X characters in place and creates the file with mode 0600, which the
    // renamed file keeps.
    std::string temporary = (directory / (target.filename().string() + ".tmp-XXXXXX")).string();
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) {
        failure = "cannot create a file in " + directory.string() + ": " + errnoText(errno);
        return false;
    }
    const auto fail = [&](const std::string& what) {
        // errno is read before unlink, which could overwrite it.
        failure = what + ": " + errnoText(errno);
        ::unlink(temporary.c_str());
        return false;
    };
    if (!writeAll(fd.get(), text)) return fail("cannot write " + temporary);
    // Flushed before the rename; otherwise a crash could leave the new name pointing at incomplete
    // data.
    if (::fsync(fd.get()) != 0) return fail("cannot flush " + temporary);
    if (!fd.close()) return fail("cannot close " + temporary);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail("cannot replace " + target.string());
    // Make the rename itself durable; failing here loses nothing already written.
    UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
    return true;
}

}  // namespace vistrel

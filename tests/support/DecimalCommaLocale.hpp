#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vistrel::testing {

// Switches LC_NUMERIC to a German (decimal-comma) locale for one scope, so a
// parser can be shown to read numbers the same way under it. When the system
// has no such locale installed, one is compiled with localedef (package
// `locales`) into a private directory. Check active() and skip otherwise.
class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool active() const { return active_; }

private:
    bool activate();

    bool active_ = false;
    std::filesystem::path generatedDir_;
    std::optional<std::string> savedLocPath_;
};

}  // namespace vistrel::testing

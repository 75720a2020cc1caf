/*
 * Tries the installed locale first, and otherwise compiles one into a temporary directory, points
 * LOCPATH there and tries again. The destructor sets LC_NUMERIC to "C", puts LOCPATH back and
 * deletes the directory.
 */
#include "DecimalCommaLocale.hpp"

#include <clocale>
#include <cstdlib>

namespace vistrel::testing {

namespace fs = std::filesystem;

DecimalCommaLocale::DecimalCommaLocale() {
    if (activate()) return;
    std::string dir = (fs::temp_directory_path() / "vistrel-locale-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return;
    generatedDir_ = dir;
    const std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    // localedef may exit with a failure status over mere warnings, so a non-zero status is
    // accepted when the locale was written all the same.
    if (std::system(command.c_str()) != 0 && !fs::exists(fs::path(dir) / "de_DE.UTF-8")) return;
    if (const char* old = std::getenv("LOCPATH")) savedLocPath_ = old;
    ::setenv("LOCPATH", dir.c_str(), 1);
    activate();
}

DecimalCommaLocale::~DecimalCommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
    if (savedLocPath_) {
        ::setenv("LOCPATH", savedLocPath_->c_str(), 1);
    } else if (!generatedDir_.empty()) {
        ::unsetenv("LOCPATH");
    }
    std::error_code ec;
    if (!generatedDir_.empty()) fs::remove_all(generatedDir_, ec);
}

bool DecimalCommaLocale::activate() {
    active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
              std::string(std::localeconv()->decimal_point) == ",";
    return active_;
}

}  // namespace vistrel::testing

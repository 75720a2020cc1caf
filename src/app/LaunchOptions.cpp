/*
 * Turns the argument list into two independent flags by exact string comparison, so
 * "--background=1" sets neither and a repeated switch changes nothing.
 */
#include "app/LaunchOptions.hpp"

#include <algorithm>

namespace vistrel {

LaunchOptions LaunchOptions::fromArguments(const std::vector<std::string>& arguments) {
    const auto has = [&](const char* flag) {
        return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
    };
    return LaunchOptions{.openWindow = has(openWindowSwitch), .background = has(backgroundSwitch)};
}

}  // namespace vistrel

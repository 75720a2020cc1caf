/*
 * Takes the first line of the kernel's comm file as the name; a non-positive pid, failed read or
 * empty line gives nullopt.
 */
#include "x11/ProcessName.hpp"

#include <fstream>

namespace vistrel::x11 {

std::optional<std::string> processName(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!comm || !std::getline(comm, name) || name.empty()) return std::nullopt;
    return name;
}

}  // namespace vistrel::x11

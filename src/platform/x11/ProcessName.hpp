#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vistrel::x11 {

// The short name of a local process (/proc/<pid>/comm), absent when the
// process is gone or belongs to another machine's client.
std::optional<std::string> processName(std::int32_t pid);

}  // namespace vistrel::x11

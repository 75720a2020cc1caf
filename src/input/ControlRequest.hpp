#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

struct ControlHooks;

// One request of the control socket: a JSON object whose "args" member is an
// array of strings; other members are ignored.
namespace ControlRequest {

// The most a request may hold; a longer one arrives cut off and is refused.
inline constexpr std::size_t kMaxBytes = 4096;

// The "args" of a request, or absent when the bytes are not JSON, the top
// level is not an object, or "args" is missing or holds anything but strings.
std::optional<std::vector<std::string>> parseArgs(std::string_view bytes);

// The whole exchange without the socket: parse, run the command, write the
// reply. Absent where the server closes without a reply. Runs the command on
// the calling thread, which must be the main thread.
std::optional<std::string> answer(std::string_view bytes, const ControlHooks& hooks);

}  // namespace ControlRequest

}  // namespace vistrel

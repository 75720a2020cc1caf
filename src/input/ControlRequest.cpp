/*
 * Takes a request from raw bytes to reply text: parseArgs checks its shape and answer runs the
 * command only when that succeeds.
 */
#include "input/ControlRequest.hpp"

#include <nlohmann/json.hpp>

#include "input/ControlCommandTable.hpp"

namespace vistrel::ControlRequest {

std::optional<std::vector<std::string>> parseArgs(std::string_view bytes) {
    // No exceptions: a malformed request is an ordinary event, not an error.
    const auto document = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    // A failed parse yields a discarded value, which must be ruled out before the lookup.
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto found = document.find("args");
    if (found == document.end() || !found->is_array()) return std::nullopt;
    std::vector<std::string> args;
    args.reserve(found->size());
    for (const auto& element : *found) {
        // One wrong element refuses the whole request: ["zoom", 3] fails, ["zoom", "3"] passes.
        if (!element.is_string()) return std::nullopt;
        args.push_back(element.get<std::string>());
    }
    return args;
}

std::optional<std::string> answer(std::string_view bytes, const ControlHooks& hooks) {
    auto args = parseArgs(bytes);
    // An empty array is not absent; it runs "status".
    if (!args) return std::nullopt;
    return runControlCommand(*args, hooks).toJSONText();
}

}  // namespace vistrel::ControlRequest

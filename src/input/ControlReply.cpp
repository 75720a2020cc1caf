/*
 * Builds a reply as an ordered list of named values and writes it as JSON. The three factories
 * fill it through set, which keeps names unique by a linear search, and toJSONText copies the list
 * into an ordered JSON object so that the order survives.
 */
#include "input/ControlReply.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace vistrel {

ControlReply ControlReply::shortReply(std::string message) {
    ControlReply reply;
    reply.set("ok", true);
    reply.set("message", std::move(message));
    return reply;
}

ControlReply ControlReply::errorReply(std::string error) {
    ControlReply reply;
    reply.set("ok", false);
    reply.set("error", std::move(error));
    return reply;
}

ControlReply ControlReply::statusReply(Members statusDictionary) {
    ControlReply reply;
    // Going through set means that a repeated key keeps its first place and takes the last value.
    for (auto& [key, value] : statusDictionary) reply.set(key, std::move(value));
    return reply;
}

void ControlReply::set(std::string_view key, PreferenceValue value) {
    auto it = std::find_if(members_.begin(), members_.end(), [&](const auto& m) { return m.first == key; });
    if (it != members_.end()) {
        it->second = std::move(value);
        return;
    }
    members_.emplace_back(std::string(key), std::move(value));
}

const PreferenceValue* ControlReply::find(std::string_view key) const {
    auto it = std::find_if(members_.begin(), members_.end(), [&](const auto& m) { return m.first == key; });
    // The pointer leads into the member list, so a later set may invalidate it.
    return it == members_.end() ? nullptr : &it->second;
}

std::optional<std::string> ControlReply::toJSONText() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : members_) {
        // The type held by the variant decides the JSON type, so a bool is written as true, not as
        // text.
        std::visit([&, &key = key](const auto& v) { object[key] = v; }, value);
    }
    try {
        // The writer formats numbers itself (shortest round-trip form with a
        // '.'), never through the C locale.
        return object.dump(2);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace vistrel

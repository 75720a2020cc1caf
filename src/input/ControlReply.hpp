#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/PreferenceValue.hpp"

namespace vistrel {

// One answer of the control socket: a JSON object of flat members. Members
// keep the order they were first set in; setting one again replaces its value
// in place.
class ControlReply {
public:
    using Members = std::vector<std::pair<std::string, PreferenceValue>>;

    // "ok" true and "message".
    static ControlReply shortReply(std::string message);
    // "ok" false and "error".
    static ControlReply errorReply(std::string error);
    // The store's status dictionary (which carries "ok" itself).
    static ControlReply statusReply(Members statusDictionary);

    ControlReply() = default;
    void set(std::string_view key, PreferenceValue value);
    const Members& members() const { return members_; }
    // The value of a member, when present.
    const PreferenceValue* find(std::string_view key) const;

    // Pretty-printed JSON, without a trailing newline. Numbers are written the
    // same whatever the process's locale. Absent when a text is not valid
    // UTF-8 and so cannot be written as JSON.
    std::optional<std::string> toJSONText() const;

private:
    Members members_;
};

}  // namespace vistrel

#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "input/ControlReply.hpp"

namespace vistrel {

class StageCommands;
struct ControlHooks;

// How a command takes element 1 of "args" (further elements are ignored,
// except by trackTarget).
enum class ControlArgument {
    none,         // takes nothing
    factor,       // a number; "2.5" when absent
    toggle,       // "on"/"true" switch on, any other text off; absent flips the setting
    panMode,      // a pan mode's raw value; "locked" when absent
    filter,       // a filter's raw value; "normal" when absent
    scaling,      // a scaling's raw value; absent steps to the next scaling
    profile,      // "low-vision"/"pelko" or studio; "studio" when absent
    trackTarget,  // "focus" or "caret", then a switch as for toggle in element 2; "caret" when absent.
                  // The command sees both as one text, "caret on".
};

// One row of the control socket's command table.
struct ControlCommand {
    std::vector<std::string_view> words;  // lower case
    ControlArgument argument = ControlArgument::none;
    // Runs on the main thread with the store already created. The argument
    // is absent only where the rule has no default.
    ControlReply (*run)(StageCommands& commands, const ControlHooks& hooks, std::optional<std::string_view> argument) =
        nullptr;
};

// In the order the server tests them.
const std::vector<ControlCommand>& controlCommandTable();

// Runs one request's arguments (element 0 the command word, compared in
// lower case; empty means "status") and gives the reply. Main thread only.
ControlReply runControlCommand(std::span<const std::string> args, const ControlHooks& hooks);

// The text of "zoom"'s argument as a factor: the whole text must be a
// decimal number (no spaces; '.' whatever the locale). Absent otherwise,
// and for NaN, which no zoom can be.
std::optional<double> parseZoomFactor(std::string_view text);

// Letters A-Z to a-z; every other byte, UTF-8 sequences included, as it is.
std::string lowerCasedCommandWord(std::string_view word);

}  // namespace vistrel

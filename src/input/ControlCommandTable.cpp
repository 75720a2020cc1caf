/*
 * Turns a request's words into one call on the stage commands, the store, the login entry or a
 * hook, and returns the reply. runControlCommand() finds the first word in kCommands, works out
 * the argument from the row's ControlArgument kind and calls the row's function. Some functions
 * dereference their argument unchecked and rely on defaultArgument() supplying a text for their
 * kind, so a row's kind and function have to be changed together. Functions that change the stage
 * or a setting build their reply after the change, so its status shows the state that resulted.
 */
#include "input/ControlCommandTable.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "input/ControlHooks.hpp"
#include "model/SettingsTable.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "platform/LoginAutostart.hpp"
#include "platform/Platform.hpp"
#include "speech/VisionSpeechReader.hpp"

namespace vistrel {

namespace {

using Argument = std::optional<std::string_view>;

// "zoom" without a number, or with one that does not parse, asks for the default zoom.
constexpr double kDefaultSocketZoom = 2.5;

// Takes its snapshot of the store at once, so a caller has to finish its change before calling
// this.
ControlReply statusWith(const VistrelStore& store, std::string_view key, PreferenceValue value) {
    ControlReply reply = ControlReply::statusReply(store.statusDictionary());
    reply.set(key, std::move(value));
    return reply;
}

// The status line is read only after the operation has returned, so it is the operation's own text.
ControlReply statusWithStatusLine(const VistrelStore& store) {
    return statusWith(store, "message", store.statusLine());
}

const char* onOff(bool on) { return on ? "on" : "off"; }

// Switches are set only by the exact lower-case words; "ON" or "yes" mean off.
bool switchValue(Argument argument, bool current) {
    // Without an argument the switch flips: if the halo is on, "halo" turns it off, while "halo
    // on" leaves it on.
    if (!argument) return !current;
    return *argument == "on" || *argument == "true";
}

// The property must name a table row that holds a bool: the lookup result is dereferenced
// unchecked, and std::get throws on another type. Callers here pass only names written in this
// file.
bool currentFlag(const VistrelStore& store, std::string_view property) {
    return std::get<bool>(findSetting(property)->get(store));
}

// Whether the value was accepted; nothing is assigned when it was not.
bool setSetting(VistrelStore& store, std::string_view property, const PreferenceValue& value) {
    return findSetting(property)->set(store, value);
}

// Its reply takes nothing from the store, although runControlCommand() has already called
// ensureCommands() by this point.
ControlReply ping(StageCommands&, const ControlHooks&, Argument) {
    ControlReply reply;
    reply.set("ok", true);
    reply.set("pong", true);
    return reply;
}

ControlReply toggleFull(StageCommands& commands, const ControlHooks&, Argument) {
    commands.toggleStage(ZoomFitMode::fitScreen, LatchEngine::opticalOnly);
    return statusWithStatusLine(commands.store());
}

ControlReply box(StageCommands& commands, const ControlHooks&, Argument) {
    commands.beginBoxZoomSelection();
    return statusWith(commands.store(), "message", std::string("Box-Zoom selector opened"));
}

ControlReply toggleWidth(StageCommands& commands, const ControlHooks&, Argument) {
    commands.toggleStage(ZoomFitMode::fitHorizontalWidth, LatchEngine::opticalOnly);
    return statusWithStatusLine(commands.store());
}

ControlReply restore(StageCommands& commands, const ControlHooks&, Argument) {
    commands.exitStage();
    return statusWithStatusLine(commands.store());
}

ControlReply zoom(StageCommands& commands, const ControlHooks&, Argument argument) {
    // "zoom 3" passes on 3.0; "zoom" and "zoom abc" pass on 2.5. Only the syntax is checked here:
    // "-1" also parses and reaches setZoomFactor() as it stands.
    commands.setZoomFactor(parseZoomFactor(argument.value_or("")).value_or(kDefaultSocketZoom));
    return statusWithStatusLine(commands.store());
}

ControlReply chrome(StageCommands& commands, const ControlHooks&, Argument argument) {
    const bool on = switchValue(argument, currentFlag(commands.store(), "showStageChrome"));
    setSetting(commands.store(), "showStageChrome", on);
    return statusWith(commands.store(), "message", std::string("Stage border & corner badge: ") + onOff(on));
}

ControlReply pan(StageCommands& commands, const ControlHooks&, Argument argument) {
    // The argument is present because defaultArgument() gives this kind "locked". A refused value
    // returns before the reply is built; otherwise the label is read back from the store, so the
    // message names the mode in force.
    if (!setSetting(commands.store(), "panMode", std::string(*argument))) return ControlReply::errorReply("Unknown pan mode: " + std::string(*argument));
    return statusWith(commands.store(), "message", "Pan mode: " + std::string(label(commands.store().panMode())));
}

ControlReply filter(StageCommands& commands, const ControlHooks&, Argument argument) {
    if (!setSetting(commands.store(), "filterMode", std::string(*argument))) return ControlReply::errorReply("Unknown filter: " + std::string(*argument));
    return statusWith(commands.store(), "message", "Filter: " + std::string(label(commands.store().filterMode())));
}

ControlReply scaling(StageCommands& commands, const ControlHooks&, Argument argument) {
    // defaultArgument() leaves this kind empty, so a bare "scaling" steps through the modes. An
    // unknown word is refused before anything changes.
    if (!argument) {
        commands.cycleScalingMode();
    } else {
        const auto mode = modeFromRaw<StageScalingMode>(*argument);
        if (!mode) return ControlReply::errorReply("Unknown scaling: " + std::string(*argument) + " (smooth, pixels or edges)");
        commands.setScalingMode(*mode);
    }
    return statusWith(commands.store(), "message", "Scaling: " + std::string(label(commands.store().scalingMode())));
}

ControlReply speak(StageCommands& commands, const ControlHooks& hooks, Argument) {
    // The hook may be unset, in which case the call is skipped.
    if (hooks.speakUnderCursor) hooks.speakUnderCursor(commands.stage(), commands.store().stageActive());
    return ControlReply::shortReply("Speaking text under cursor");
}

ControlReply speakWindow(StageCommands& commands, const ControlHooks& hooks, Argument) {
    if (hooks.speakTargetWindow) hooks.speakTargetWindow(commands.stage(), commands.store().stageActive());
    return ControlReply::shortReply("Speaking target window text");
}

ControlReply profile(StageCommands& commands, const ControlHooks&, Argument argument) {
    // Any word but these two selects the studio profile; unlike pan and filter, this command has
    // no error reply.
    const bool lowVision = *argument == "low-vision" || *argument == "pelko";
    commands.applyProfile(lowVision ? ZoomProfile::lowVision : ZoomProfile::studio);
    return statusWithStatusLine(commands.store());
}

ControlReply halo(StageCommands& commands, const ControlHooks&, Argument argument) {
    // The flip looks at cursorHaloEnabled alone, and its one result goes to setHaloAndRail().
    const bool on = switchValue(argument, currentFlag(commands.store(), "cursorHaloEnabled"));
    commands.setHaloAndRail(on);
    return statusWith(commands.store(), "message", std::string("Cursor halo & reading rail: ") + onOff(on));
}

// "focus", "caret", each optionally followed by a switch ("caret on").
ControlReply track(StageCommands& commands, const ControlHooks&, Argument argument) {
    const std::string_view text = *argument;
    // Splits at the first space. "caret on" gives the target "caret" and the switch "on". "caret"
    // has no space, so the target is the whole text and the absent switch means flip. "caret "
    // leaves an empty switch, which is present but is not "on", so it means off.
    const std::size_t space = text.find(' ');
    const std::string_view target = text.substr(0, space);
    const Argument onOrOff = space == std::string_view::npos ? Argument{} : Argument{text.substr(space + 1)};
    const bool focus = target == "focus";
    // Checked before the property is chosen, since everything that is not "focus" is treated as
    // the caret below.
    if (!focus && target != "caret") {
        return ControlReply::errorReply("Unknown tracking target: " + std::string(target) + " (focus or caret)");
    }
    const std::string_view property = focus ? "focusTrackingEnabled" : "caretTrackingEnabled";
    const bool on = switchValue(onOrOff, currentFlag(commands.store(), property));
    setSetting(commands.store(), property, on);
    return statusWith(commands.store(), "message",
                      std::string(focus ? "Focus" : "Caret") + " tracking: " + onOff(on));
}

ControlReply announceValues(StageCommands& commands, const ControlHooks&, Argument argument) {
    const bool on = switchValue(argument, currentFlag(commands.store(), "announceValuesEnabled"));
    setSetting(commands.store(), "announceValuesEnabled", on);
    return statusWith(commands.store(), "message", std::string("Speak values while dragging: ") + onOff(on));
}

// Starting at login is the desktop's state, not a setting: it is read from
// there each time, so a change the user made by hand is what flips.
ControlReply autostart(StageCommands&, const ControlHooks&, Argument argument) {
    LoginAutostart* login = Platform::current().loginAutostart;
    if (login == nullptr) return ControlReply::errorReply("Starting at login is not available here");
    const bool on = switchValue(argument, login->isEnabled());
    const Status change = login->setEnabled(on);
    // A failed change answers with the desktop's own message instead of the state that was asked
    // for.
    if (!change) return ControlReply::errorReply("Start Vistrel at login: " + change.error().message);
    return ControlReply::shortReply(std::string("Start Vistrel at login: ") + onOff(on));
}

ControlReply openWindow(StageCommands&, const ControlHooks& hooks, Argument) {
    if (hooks.showStudioWindow) hooks.showStudioWindow();
    return ControlReply::shortReply("Opened Vistrel Studio");
}

ControlReply closeWindow(StageCommands&, const ControlHooks& hooks, Argument) {
    if (hooks.closeStudioWindow) hooks.closeStudioWindow();
    return ControlReply::shortReply("Closed Vistrel Studio");
}

ControlReply status(StageCommands& commands, const ControlHooks&, Argument) {
    // Has to come before statusWith(), which copies the store's status at that moment.
    commands.refreshPermissions();
    ControlReply reply = statusWith(commands.store(), "json", true);
    // Whether speech reaches the user's Speech Dispatcher or espeak-ng.
    reply.set("speechOutput", VisionSpeechReader::shared().outputName());
    return reply;
}

// The words must be lower case, because the request's word is lower-cased before it is compared.
// If two rows shared a word, the earlier one would run. The kind also decides whether a given
// argument is passed on: under none it is dropped, so "ping x" runs as "ping". The functions pan,
// filter, profile and track need a kind that has a default text.
const std::vector<ControlCommand> kCommands{
    {{"ping"}, ControlArgument::none, ping},
    {{"toggle", "fullscreen"}, ControlArgument::none, toggleFull},
    {{"box", "region"}, ControlArgument::none, box},
    {{"width", "horizontal"}, ControlArgument::none, toggleWidth},
    {{"restore", "exit"}, ControlArgument::none, restore},
    {{"zoom"}, ControlArgument::factor, zoom},
    {{"chrome", "border"}, ControlArgument::toggle, chrome},
    {{"pan"}, ControlArgument::panMode, pan},
    {{"filter"}, ControlArgument::filter, filter},
    {{"scaling"}, ControlArgument::scaling, scaling},
    {{"speak"}, ControlArgument::none, speak},
    {{"speak-window"}, ControlArgument::none, speakWindow},
    {{"profile"}, ControlArgument::profile, profile},
    {{"halo"}, ControlArgument::toggle, halo},
    {{"track"}, ControlArgument::trackTarget, track},
    {{"announce-values"}, ControlArgument::toggle, announceValues},
    {{"autostart"}, ControlArgument::toggle, autostart},
    {{"open-window"}, ControlArgument::none, openWindow},
    {{"close-window"}, ControlArgument::none, closeWindow},
    {{"status"}, ControlArgument::none, status},
};

// The text a command works with when the request gives none.
Argument defaultArgument(ControlArgument rule) {
    // An empty result has its own meaning for each kind: toggle flips, scaling cycles and factor
    // falls back to the default zoom. With no default label, a compiler that checks enum switches
    // can point out a newly added kind.
    switch (rule) {
        case ControlArgument::panMode: return "locked";
        case ControlArgument::filter: return "normal";
        case ControlArgument::profile: return "studio";
        case ControlArgument::trackTarget: return "caret";
        case ControlArgument::none:
        case ControlArgument::factor:
        case ControlArgument::scaling:
        case ControlArgument::toggle: break;
    }
    return std::nullopt;
}

}  // namespace

// The same list that runControlCommand() walks, so what a caller reads here matches what can be
// run.
const std::vector<ControlCommand>& controlCommandTable() { return kCommands; }

// The whole text has to be one number: "2.5" and "+2.5" give 2.5, while "", "+-2", "2.5x" and
// "nan" give nothing.
std::optional<double> parseZoomFactor(std::string_view text) {
    // A leading '+' is a number's sign too; from_chars alone rejects it.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character it cannot use, so "2.5x" is caught
    // only by comparing the end. It also accepts "nan", which needs its own test.
    if (error != std::errc() || end != text.data() + text.size() || std::isnan(value)) return std::nullopt;
    return value;
}

// Changes only the ASCII letters A to Z and keeps other bytes as they are, so the result does not
// depend on the locale.
std::string lowerCasedCommandWord(std::string_view word) {
    std::string lower(word);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

ControlReply runControlCommand(std::span<const std::string> args, const ControlHooks& hooks) {
    // Called before the word is looked up, so an unknown command calls it too; the hook must be
    // set.
    StageCommands& commands = hooks.ensureCommands();
    // An empty request counts as "status". Only this first word is lower-cased: "PAN" finds its
    // row, but the argument after it keeps its case.
    const std::string word = args.empty() ? std::string("status") : lowerCasedCommandWord(args[0]);
    for (const ControlCommand& command : kCommands) {
        if (std::find(command.words.begin(), command.words.end(), word) == command.words.end()) continue;
        Argument argument = defaultArgument(command.argument);
        if (command.argument != ControlArgument::none && args.size() > 1) argument = args[1];
        // Declared outside the block below because argument is only a view: the joined text must
        // live until command.run() returns.
        std::string targetAndSwitch;
        // The switch may come as a word of its own: "track", "caret", "on" is joined to "caret
        // on", the same text track() gets when the request sends "caret on" as one argument. For
        // other kinds, words after the second are ignored.
        if (command.argument == ControlArgument::trackTarget && args.size() > 2) {
            targetAndSwitch = args[1] + " " + args[2];
            argument = targetAndSwitch;
        }
        return command.run(commands, hooks, argument);
    }
    return ControlReply::errorReply("Unknown command: " + word);
}

}  // namespace vistrel

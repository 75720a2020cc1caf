#include "input/ControlCommandTable.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "input/ControlHooks.hpp"
#include "model/SettingsTable.hpp"
#include "model/VistrelStore.hpp"

namespace vistrel {

namespace {

using Argument = std::optional<std::string_view>;

constexpr double kDefaultSocketZoom = 2.5;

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
    if (!argument) return !current;
    return *argument == "on" || *argument == "true";
}

bool currentFlag(const VistrelStore& store, std::string_view property) {
    return std::get<bool>(findSetting(property)->get(store));
}

void setSetting(VistrelStore& store, std::string_view property, const PreferenceValue& value, bool* accepted = nullptr) {
    const bool ok = findSetting(property)->set(store, value);
    if (accepted) *accepted = ok;
}

ControlReply ping(VistrelStore&, const ControlHooks&, Argument) {
    ControlReply reply;
    reply.set("ok", true);
    reply.set("pong", true);
    return reply;
}

ControlReply toggleFull(VistrelStore& store, const ControlHooks&, Argument) {
    store.toggleStage(ZoomFitMode::fitScreen, true);
    return statusWithStatusLine(store);
}

ControlReply box(VistrelStore& store, const ControlHooks&, Argument) {
    store.beginBoxZoomSelection();
    return statusWith(store, "message", std::string("Box-Zoom selector opened"));
}

ControlReply toggleWidth(VistrelStore& store, const ControlHooks&, Argument) {
    store.toggleStage(ZoomFitMode::fitHorizontalWidth, true);
    return statusWithStatusLine(store);
}

ControlReply restore(VistrelStore& store, const ControlHooks&, Argument) {
    store.exitStage();
    return statusWithStatusLine(store);
}

ControlReply zoom(VistrelStore& store, const ControlHooks&, Argument argument) {
    store.setZoomFactor(parseZoomFactor(*argument).value_or(kDefaultSocketZoom));
    return statusWithStatusLine(store);
}

ControlReply chrome(VistrelStore& store, const ControlHooks&, Argument argument) {
    const bool on = switchValue(argument, currentFlag(store, "showStageChrome"));
    setSetting(store, "showStageChrome", on);
    return statusWith(store, "message", std::string("Stage border & corner badge: ") + onOff(on));
}

ControlReply pan(VistrelStore& store, const ControlHooks&, Argument argument) {
    bool accepted = false;
    setSetting(store, "panMode", std::string(*argument), &accepted);
    if (!accepted) return ControlReply::errorReply("Unknown pan mode: " + std::string(*argument));
    return statusWith(store, "message", "Pan mode: " + std::string(label(store.panMode())));
}

ControlReply filter(VistrelStore& store, const ControlHooks&, Argument argument) {
    bool accepted = false;
    setSetting(store, "filterMode", std::string(*argument), &accepted);
    if (!accepted) return ControlReply::errorReply("Unknown filter: " + std::string(*argument));
    return statusWith(store, "message", "Filter: " + std::string(label(store.filterMode())));
}

ControlReply speak(VistrelStore& store, const ControlHooks& hooks, Argument) {
    if (hooks.speakUnderCursor) hooks.speakUnderCursor(store.stageController(), store.stageActive());
    return ControlReply::shortReply("Speaking text under cursor");
}

ControlReply speakWindow(VistrelStore& store, const ControlHooks& hooks, Argument) {
    if (hooks.speakTargetWindow) hooks.speakTargetWindow(store.stageController(), store.stageActive());
    return ControlReply::shortReply("Speaking target window text");
}

ControlReply profile(VistrelStore& store, const ControlHooks&, Argument argument) {
    const bool lowVision = *argument == "low-vision" || *argument == "pelko";
    store.applyProfile(lowVision ? ZoomProfile::lowVision : ZoomProfile::studio);
    return statusWithStatusLine(store);
}

// The rail follows the halo, whatever it was before.
ControlReply halo(VistrelStore& store, const ControlHooks&, Argument argument) {
    const bool on = switchValue(argument, currentFlag(store, "cursorHaloEnabled"));
    setSetting(store, "cursorHaloEnabled", on);
    setSetting(store, "readingRailEnabled", on);
    return statusWith(store, "message", std::string("Cursor halo & reading rail: ") + onOff(on));
}

ControlReply openWindow(VistrelStore&, const ControlHooks& hooks, Argument) {
    if (hooks.showStudioWindow) hooks.showStudioWindow();
    return ControlReply::shortReply("Opened Vistrel Studio");
}

ControlReply closeWindow(VistrelStore&, const ControlHooks& hooks, Argument) {
    if (hooks.closeStudioWindow) hooks.closeStudioWindow();
    return ControlReply::shortReply("Closed Vistrel Studio");
}

ControlReply status(VistrelStore& store, const ControlHooks&, Argument) {
    store.refreshPermissions();
    return statusWith(store, "json", true);
}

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
    {{"speak"}, ControlArgument::none, speak},
    {{"speak-window"}, ControlArgument::none, speakWindow},
    {{"profile"}, ControlArgument::profile, profile},
    {{"halo"}, ControlArgument::toggle, halo},
    {{"open-window"}, ControlArgument::none, openWindow},
    {{"close-window"}, ControlArgument::none, closeWindow},
    {{"status"}, ControlArgument::none, status},
};

// The text a command works with when the request gives none.
Argument defaultArgument(ControlArgument rule) {
    switch (rule) {
        case ControlArgument::factor: return "2.5";
        case ControlArgument::panMode: return "locked";
        case ControlArgument::filter: return "normal";
        case ControlArgument::profile: return "studio";
        case ControlArgument::none:
        case ControlArgument::toggle: break;
    }
    return std::nullopt;
}

}  // namespace

const std::vector<ControlCommand>& controlCommandTable() { return kCommands; }

std::optional<double> parseZoomFactor(std::string_view text) {
    // A leading '+' is a number's sign too; from_chars alone rejects it.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || std::isnan(value)) return std::nullopt;
    return value;
}

std::string lowerCasedCommandWord(std::string_view word) {
    std::string lower(word);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

ControlReply runControlCommand(std::span<const std::string> args, const ControlHooks& hooks) {
    VistrelStore& store = hooks.ensureStore();
    const std::string word = args.empty() ? std::string("status") : lowerCasedCommandWord(args[0]);
    for (const ControlCommand& command : kCommands) {
        if (std::find(command.words.begin(), command.words.end(), word) == command.words.end()) continue;
        Argument argument = defaultArgument(command.argument);
        if (command.argument != ControlArgument::none && args.size() > 1) argument = args[1];
        return command.run(store, hooks, argument);
    }
    return ControlReply::errorReply("Unknown command: " + word);
}

}  // namespace vistrel

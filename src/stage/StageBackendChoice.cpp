/*
 * Decides whether the stage is drawn with OpenGL or on the CPU, and records the reason in words
 * for the log. A recognised override wins outright; otherwise the renderer's name decides, with a
 * missing or software renderer leading to the CPU. An override that is not recognised changes
 * nothing but is mentioned in the reason. The functions keep no state, so the result depends on
 * the arguments alone.
 */
#include "stage/StageBackendChoice.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace vistrel {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    // Taking unsigned char matters: std::tolower is undefined for negative values, which a plain
    // char can hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of blanks alone gives an empty string; " gl\n" gives "gl".
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Mesa's software rasterisers name themselves so in GL_RENDERER.
bool isSoftwareRenderer(std::string_view renderer) {
    static constexpr std::array<std::string_view, 3> kSoftware = {"llvmpipe", "softpipe", "swrast"};
    const std::string name = lowered(renderer);
    // A substring is enough, since the renderer string usually carries more than the name, such as
    // a version in brackets.
    return std::any_of(kSoftware.begin(), kSoftware.end(),
                       [&](std::string_view s) { return name.find(s) != std::string::npos; });
}

}  // namespace

std::optional<StageBackendChoice> StageBackendChoice::forcedChoice(std::optional<std::string_view> forced) {
    if (!forced) return std::nullopt;
    const std::string value = lowered(trimmed(*forced));
    if (value == "gl") return StageBackendChoice{Kind::gl, "VISTREL_STAGE_BACKEND=gl"};
    if (value == "cpu") return StageBackendChoice{Kind::cpu, "VISTREL_STAGE_BACKEND=cpu"};
    return std::nullopt;
}

StageBackendChoice StageBackendChoice::choose(std::optional<std::string_view> forced,
                                              std::optional<std::string_view> glRenderer) {
    if (auto chosen = forcedChoice(forced)) return *chosen;
    std::string ignored;
    // A variable that is set but blank counts as unset and earns no remark.
    if (forced && !trimmed(*forced).empty()) {
        // Quotes the value as it was given, neither trimmed nor lowered, so the log shows what was
        // really set.
        ignored = "; VISTREL_STAGE_BACKEND=" + std::string(*forced) + " is neither gl nor cpu";
    }
    if (!glRenderer) return {Kind::cpu, "no OpenGL ES" + ignored};
    if (isSoftwareRenderer(*glRenderer)) {
        return {Kind::cpu, "OpenGL renderer \"" + std::string(*glRenderer) + "\" is a software one" + ignored};
    }
    return {Kind::gl, "OpenGL renderer \"" + std::string(*glRenderer) + "\"" + ignored};
}

std::string StageBackendChoice::logLine() const {
    return std::string("[Vistrel] Stage drawing: ") + (kind == Kind::gl ? "OpenGL" : "CPU executor") + " (" +
           reason + ")";
}

}  // namespace vistrel

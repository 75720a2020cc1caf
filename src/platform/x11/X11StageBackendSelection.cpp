/*
 * A choice forced by the environment wins; otherwise the GL renderer's name, or its absence when
 * no renderer can be created, decides. The result is computed on first use and kept for the life
 * of the process.
 */
#include "x11/X11StageBackendSelection.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/gl/GlStageRenderer.hpp"

namespace vistrel::x11 {

namespace {

std::optional<std::string> glRendererName() {
    auto renderer = GlStageRenderer::create();
    if (!renderer) return std::nullopt;
    return renderer.value().rendererName();
}

StageBackendChoice decide() {
    const char* forced = std::getenv("VISTREL_STAGE_BACKEND");
    std::optional<std::string_view> forcedValue;
    if (forced != nullptr) forcedValue = forced;
    // The driver is only asked when the variable leaves the choice open.
    if (auto chosen = StageBackendChoice::forcedChoice(forcedValue)) return *chosen;
    // Kept in a local because the view passed below points into this string.
    const std::optional<std::string> renderer = glRendererName();
    return StageBackendChoice::choose(
        forcedValue, renderer ? std::optional<std::string_view>(*renderer) : std::optional<std::string_view>());
}

}  // namespace

const StageBackendChoice& X11StageBackendSelection::choice() {
    // Initialisation of a function-local static runs once, and other threads calling meanwhile
    // wait for it, so the log line is printed once.
    static const StageBackendChoice chosen = [] {
        StageBackendChoice c = decide();
        std::printf("%s\n", c.logLine().c_str());
        std::fflush(stdout);
        return c;
    }();
    return chosen;
}

}  // namespace vistrel::x11

#pragma once

#include <cstdint>
#include <optional>

#include "geometry/Point.hpp"
#include "platform/GlobalHotKeyService.hpp"  // InputVerdict
#include "platform/StageInputEvent.hpp"
#include "stage/StageUniforms.hpp"

namespace vistrel {

// What the stage decided about one intercepted input event: whether the event
// travels on, and the effects to carry out. Nothing here has happened yet;
// LiveStageController::carryOutInputDecision does it (the platform only ever
// sees posts and the re-enable).
struct StageInputDecision {
    // A marked copy of the event for a process, already relocated to the
    // source point and with its deltas in source units.
    struct Post {
        StageInputEvent event;
        std::int32_t pid = 0;
        friend bool operator==(const Post&, const Post&) = default;
    };
    // A wheel zoom, run on the main queue after the callback returns.
    struct Zoom {
        double multiplier = 1.0;
        Point anchorGlobal;
        friend bool operator==(const Zoom&, const Zoom&) = default;
    };
    // A halo/rail move, run on the main queue after the callback returns.
    struct CursorOverlay {
        Point pointInView;
        bool showHalo = false;
        bool showRail = false;
        friend bool operator==(const CursorOverlay&, const CursorOverlay&) = default;
    };

    InputVerdict verdict = InputVerdict::pass;
    bool reenableTap = false;
    std::optional<Post> post;
    // Above 0: a marked Space press and release go to this process (a tap of
    // Space that was not used for a pan).
    std::int32_t spaceReplayPID = 0;
    bool escapeExit = false;
    std::optional<Zoom> zoom;
    std::optional<CursorOverlay> cursorOverlay;
    // New uniforms to hand to the canvas now (the view was panned).
    std::optional<StageUniforms> publish;
};

}  // namespace vistrel

#pragma once

#include <cstdint>
#include <optional>

#include "geometry/Point.hpp"
#include "platform/GlobalHotKeyService.hpp"  // InputVerdict
#include "platform/StageInputEvent.hpp"

namespace vistrel {

// The core's answer about one intercepted input event: the part of the
// stage's decision the input hook carries out itself. Everything else the
// stage decided (zoom, exit, overlays, redraws) stays with the core.
struct StageInputAnswer {
    // A marked copy of the event for a process, already relocated to the
    // source point (top-left points) and with its deltas in source units.
    struct Post {
        StageInputEvent event;
        std::int32_t pid = 0;
        friend bool operator==(const Post&, const Post&) = default;
    };
    // What a click where the pointer now rests would reach.
    enum class Zone {
        free,     // whatever lies under the pointer itself: the pill, a companion window, anything off the stage
        content,  // an application the stage shows, at clickPoint
        blocked,  // nothing: the letter-box, or a stage without a receiver there
    };

    InputVerdict verdict = InputVerdict::pass;
    std::optional<Post> post;
    // Plain moves (mouseMoved) only, so that a platform which keeps the real
    // pointer over what the stage shows knows where to put it; every other
    // event leaves it free.
    Zone zone = Zone::free;
    // The content zone's source point (top-left points): where a click at the
    // pointer is delivered.
    Point clickPoint;

    friend bool operator==(const StageInputAnswer&, const StageInputAnswer&) = default;
};

}  // namespace vistrel

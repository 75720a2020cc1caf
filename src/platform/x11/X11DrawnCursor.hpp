#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "geometry/Point.hpp"

namespace vistrel {

// The cursor Vistrel draws on the stage while the system cursor is hidden.
// The stage's input hook writes it (position from raw motion, image from
// XFixes); the stage's drawing backend reads it on the render thread. Both
// sides only ever hold the lock for a copy.
class X11DrawnCursor {
public:
    // One cursor image, premultiplied ARGB words as XFixes hands them out,
    // rows top to bottom.
    struct Image {
        int width = 0;
        int height = 0;
        int hotspotX = 0;
        int hotspotY = 0;
        std::uint32_t serial = 0;  // XFixes cursor serial
        std::vector<std::uint32_t> argb;
    };
    struct Snapshot {
        // Root-window pixels of the hotspot; nothing while no cursor is drawn.
        std::optional<Point> position;
        std::shared_ptr<const Image> image;
        std::uint64_t version = 0;  // grows with every change
    };
    // Called on the writer's thread after each change, outside the lock.
    using ChangeListener = std::function<void()>;

    void setPosition(std::optional<Point> rootPosition) {
        update([&](Snapshot& s) {
            if (s.position == rootPosition) return false;
            s.position = rootPosition;
            return true;
        });
    }
    void setImage(std::shared_ptr<const Image> image) {
        update([&](Snapshot& s) {
            s.image = std::move(image);
            return true;
        });
    }
    Snapshot snapshot() const {
        std::lock_guard lock(mutex_);
        return state_;
    }
    void setChangeListener(ChangeListener listener) {
        std::lock_guard lock(mutex_);
        listener_ = std::make_shared<ChangeListener>(std::move(listener));
    }

private:
    template <typename Change>
    void update(Change&& change) {
        std::shared_ptr<ChangeListener> listener;
        {
            std::lock_guard lock(mutex_);
            if (!change(state_)) return;
            ++state_.version;
            listener = listener_;
        }
        if (listener && *listener) (*listener)();
    }

    mutable std::mutex mutex_;
    Snapshot state_;
    std::shared_ptr<ChangeListener> listener_;
};

}  // namespace vistrel

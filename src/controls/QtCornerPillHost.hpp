#pragma once

#include <cstdint>
#include <memory>

#include "geometry/Size.hpp"

class QWidget;
class QWindow;

namespace vistrel {
class StageCommands;
}

namespace vistrel::qt {

class QtCornerPillView;

// Puts the corner pill's view into a window made by another part of Vistrel
// (the stage's pill panel, an X window of its own). The view never takes
// the keyboard focus, so clicks on it leave the magnified application
// focused. One pill at a time: embedding again replaces the previous view.
// Main thread only.
class QtCornerPillHost {
public:
    explicit QtCornerPillHost(StageCommands& commands);
    ~QtCornerPillHost();
    QtCornerPillHost(const QtCornerPillHost&) = delete;
    QtCornerPillHost& operator=(const QtCornerPillHost&) = delete;

    // `nativeWindow` is the X window to fill, `size` its size in pixels.
    void embed(std::uint32_t nativeWindow, Size size);
    // The view shown now, if any.
    QtCornerPillView* view() const { return view_; }
    // The embedded window's own id, if any (for tests).
    std::uint32_t embeddedWindow() const;

private:
    void release();

    StageCommands* commands_ = nullptr;
    // Declared before the container, so the container (its child) goes first.
    std::unique_ptr<QWindow> foreignParent_;
    std::unique_ptr<QWidget> container_;
    QtCornerPillView* view_ = nullptr;
};

}  // namespace vistrel::qt

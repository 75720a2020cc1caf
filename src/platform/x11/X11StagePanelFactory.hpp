#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "platform/StagePanelFactory.hpp"
#include "platform/cpu/CpuStageCanvasBackend.hpp"
#include "x11/X11GlCanvasBackend.hpp"

namespace vistrel {
class DesktopScreens;
}

namespace vistrel::x11 {

class XConnection;
class X11PanelWatcher;

// Makes the stage's panels as X windows (see X11StagePanel) and keeps what
// they share: the watcher that re-raises them and asks for redraws on
// Expose, and the hand-over of the drawn cursor to the stage canvases.
// Main thread only, except where noted.
class X11StagePanelFactory final : public StagePanelFactory {
public:
    // Called with each new corner pill window and its size in pixels, so a
    // toolkit can put the pill's view inside it. Main thread.
    using CornerPillContentHook = std::function<void(xcb_window_t window, Size size)>;

    struct Options {
        std::string displayName;
        PresentPacing pacing = PresentPacing::sixtyHertz;
    };

    // `connection` and `screens` are borrowed and must outlive the factory.
    X11StagePanelFactory(const XConnection& connection, const DesktopScreens& screens, Options options);
    ~X11StagePanelFactory() override;
    X11StagePanelFactory(const X11StagePanelFactory&) = delete;
    X11StagePanelFactory& operator=(const X11StagePanelFactory&) = delete;

    std::unique_ptr<StagePanel> makePanel(StagePanelKind kind, const Rect& bottomLeftFrame) override;

    void setCornerPillContentHook(CornerPillContentHook hook) { pillHook_ = std::move(hook); }
    // The cursor the stage input hook writes; stage canvases made from now on
    // draw it and redraw when it changes. Borrowed; null stops it.
    void setDrawnCursor(X11DrawnCursor* cursor);

    // Null when the watcher's connection could not be opened.
    const X11PanelWatcher* watcher() const { return watcher_.get(); }

private:
    void cursorChanged();
    // The panels' _NET_WM_BYPASS_COMPOSITOR under the running manager.
    static std::uint32_t compositorBypassUnder(const std::optional<std::string>& managerName);

    const XConnection& connection_;
    const DesktopScreens& screens_;
    const Options options_;
    std::unique_ptr<X11PanelWatcher> watcher_;
    CornerPillContentHook pillHook_;
    X11DrawnCursor* drawnCursor_ = nullptr;

    std::mutex backendsMutex_;  // the cursor's writer thread reads the list
    std::vector<std::weak_ptr<X11GlCanvasBackend>> stageBackends_;
    std::vector<std::weak_ptr<CpuStageCanvasBackend>> cpuStageBackends_;
};

}  // namespace vistrel::x11

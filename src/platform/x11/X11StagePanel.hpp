#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "platform/StagePanel.hpp"
#include "platform/cpu/CpuStageCanvasBackend.hpp"
#include "x11/X11GlCanvasBackend.hpp"

namespace vistrel::x11 {

class XConnection;
class X11PanelWatcher;

// One stage, beacon or corner-pill panel as an override-redirect X window:
// never managed, never focused, stacked by level through X11WindowStack,
// marked with the no-capture property and Vistrel's class. The stage and
// beacon ignore the mouse (an empty input shape). Without a compositor a
// window cannot be partly transparent, so alpha 0 means unmapped: the panel
// is mapped once it has been ordered front and its alpha is above 0.
//
// Main thread only. The window is destroyed with the panel.
class X11StagePanel final : public StagePanel {
public:
    struct Context {
        const XConnection* connection = nullptr;  // the main thread's
        X11PanelWatcher* watcher = nullptr;       // may be null: no redraw on Expose, no re-raise
        std::string displayName;
        const X11DrawnCursor* drawnCursor = nullptr;
        PresentPacing pacing = PresentPacing::sixtyHertz;
        double primaryScreenHeight = 0.0;  // for bottom-left frames
        // _NET_WM_BYPASS_COMPOSITOR: 1 lets a compositor put a full-screen
        // panel straight on the screen, 2 asks it never to.
        std::uint32_t compositorBypass = 1;
        // Told of every canvas backend made, so the owner can pass on
        // changes of the drawn cursor.
        std::function<void(const std::shared_ptr<X11GlCanvasBackend>&)> backendMade;
        // The same for a stage canvas drawn by the CPU executor.
        std::function<void(const std::shared_ptr<CpuStageCanvasBackend>&)> cpuBackendMade;
    };

    X11StagePanel(const Context& context, StagePanelKind kind, const Rect& bottomLeftFrame);
    ~X11StagePanel() override;
    X11StagePanel(const X11StagePanel&) = delete;
    X11StagePanel& operator=(const X11StagePanel&) = delete;

    StagePanelKind kind() const override { return kind_; }
    StageWindowLevel level() const override;
    Rect frame() const override { return bottomLeftFrame_; }
    void setAlpha(double alpha) override;
    double alpha() const override { return alpha_; }
    void orderFrontRegardless() override;
    void orderOut() override;
    bool isOnScreen() const override { return orderedFront_; }
    std::shared_ptr<StageCanvasBackend> makeCanvasBackend() override;

    xcb_window_t window() const { return window_; }
    bool isMapped() const { return mapped_; }

private:
    enum class Raise { no, yes };
    void createWindow();
    void setProperties();
    void updateMapping(Raise raise);
    std::shared_ptr<CpuStageCanvasBackend> makeCpuCanvasBackendIfChosen();

    const Context context_;
    const StagePanelKind kind_;
    const Rect bottomLeftFrame_;
    Rect rootFrame_;  // root pixels, top-left origin
    xcb_window_t window_ = XCB_WINDOW_NONE;
    double alpha_ = 1.0;
    bool orderedFront_ = false;
    bool mapped_ = false;
    std::weak_ptr<X11GlCanvasBackend> backend_;
};

}  // namespace vistrel::x11

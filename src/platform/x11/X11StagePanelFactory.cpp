/*
 * Builds panels and links one drawn cursor to the stage canvases that show it. makePanel fills a
 * context with the shared connection, watcher, cursor and compositor setting, plus two callbacks
 * through which a panel reports its canvas backends. Stage backends land as weak pointers in two
 * lists, one for OpenGL and one for the CPU, and a cursor change asks every backend still alive to
 * update. One mutex guards both lists, since that change can arrive on another thread.
 */
#include "x11/X11StagePanelFactory.hpp"

#include <cmath>

#include "geometry/DesktopCoords.hpp"
#include "x11/Ewmh.hpp"
#include "x11/X11PanelWatcher.hpp"
#include "x11/X11StagePanel.hpp"
#include "x11/XConnection.hpp"

namespace vistrel::x11 {

X11StagePanelFactory::X11StagePanelFactory(const XConnection& connection, const DesktopScreens& screens,
                                           Options options)
    : connection_(connection),
      screens_(screens),
      options_(std::move(options)),
      watcher_(X11PanelWatcher::start(options_.displayName)) {
    connection_.preloadAtoms({"_VISTREL_NO_CAPTURE", "_NET_WM_BYPASS_COMPOSITOR", "_NET_WM_PID", "_NET_WM_NAME",
                              "UTF8_STRING"});
}

// The listener captures this, so it is taken off the cursor before the lists go. A cursor that is
// still set must therefore still exist here.
X11StagePanelFactory::~X11StagePanelFactory() { setDrawnCursor(nullptr); }

// A compositor may put a full-screen window straight on the screen, which
// spares it a copy of every stage frame. xfwm4 does so for full-screen
// override-redirect windows and then stops painting what lies above them:
// the pill vanishes and a toast keeps its first picture. Under it the panels
// ask never to be unredirected; other compositors keep the cheaper path.
std::uint32_t X11StagePanelFactory::compositorBypassUnder(const std::optional<std::string>& managerName) {
    constexpr std::uint32_t mayUnredirect = 1;
    constexpr std::uint32_t neverUnredirect = 2;
    // An empty optional compares unequal to the name, so an unknown manager gives 1.
    return managerName == "Xfwm4" ? neverUnredirect : mayUnredirect;
}

std::unique_ptr<StagePanel> X11StagePanelFactory::makePanel(StagePanelKind kind, const Rect& bottomLeftFrame) {
    X11StagePanel::Context context;
    context.connection = &connection_;
    context.watcher = watcher_.get();
    context.displayName = options_.displayName;
    context.drawnCursor = drawnCursor_;
    context.pacing = options_.pacing;
    context.primaryScreenHeight = DesktopCoords::primaryScreenHeight(screens_);
    context.compositorBypass = compositorBypassUnder(Ewmh::windowManagerName(connection_));
    // The panel keeps this callback and calls it from makeCanvasBackend, so the factory must still
    // exist then. Beacon backends come through here too and are skipped.
    context.backendMade = [this, kind](const std::shared_ptr<X11GlCanvasBackend>& backend) {
        if (kind != StagePanelKind::stage) return;
        std::lock_guard lock(backendsMutex_);
        std::erase_if(stageBackends_, [](const auto& weak) { return weak.expired(); });
        stageBackends_.push_back(backend);
    };
    context.cpuBackendMade = [this, kind](const std::shared_ptr<CpuStageCanvasBackend>& backend) {
        if (kind != StagePanelKind::stage) return;
        std::lock_guard lock(backendsMutex_);
        std::erase_if(cpuStageBackends_, [](const auto& weak) { return weak.expired(); });
        cpuStageBackends_.push_back(backend);
    };
    auto panel = std::make_unique<X11StagePanel>(context, kind, bottomLeftFrame);
    if (kind == StagePanelKind::cornerPill && pillHook_) {
        pillHook_(panel->window(), Size{std::round(bottomLeftFrame.width()), std::round(bottomLeftFrame.height())});
    }
    return panel;
}

// Each panel copied the pointer when it was made, so a new cursor reaches only panels made
// afterwards.
void X11StagePanelFactory::setDrawnCursor(X11DrawnCursor* cursor) {
    if (drawnCursor_) drawnCursor_->setChangeListener(nullptr);
    drawnCursor_ = cursor;
    if (drawnCursor_) drawnCursor_->setChangeListener([this] { cursorChanged(); });
}

// Strong pointers are gathered under the lock and used after its release: a backend stays alive
// through its call, and none is called with the mutex held.
void X11StagePanelFactory::cursorChanged() {
    std::vector<std::shared_ptr<X11GlCanvasBackend>> backends;
    {
        std::lock_guard lock(backendsMutex_);
        for (const auto& weak : stageBackends_) {
            if (auto backend = weak.lock()) backends.push_back(std::move(backend));
        }
    }
    for (const auto& backend : backends) backend->requestRedraw();
    std::vector<std::shared_ptr<CpuStageCanvasBackend>> cpuBackends;
    {
        std::lock_guard lock(backendsMutex_);
        for (const auto& weak : cpuStageBackends_) {
            if (auto backend = weak.lock()) cpuBackends.push_back(std::move(backend));
        }
    }
    for (const auto& backend : cpuBackends) backend->cursorChanged();
}

}  // namespace vistrel::x11

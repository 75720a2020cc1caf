#include "x11/X11StagePanel.hpp"

#include "x11/X11CpuCanvasBackend.hpp"
#include "x11/X11StageBackendSelection.hpp"

#include <xcb/shape.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

#include "geometry/DesktopCoords.hpp"
#include "x11/VistrelWindowMarks.hpp"
#include "x11/X11PanelWatcher.hpp"
#include "x11/X11WindowStack.hpp"
#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

namespace {

// Calibrated colours as 24-bit TrueColor pixels, for the moments before the
// first draw (and the pill, which Vistrel itself does not draw into).
std::uint32_t pixelOf(double r, double g, double b) {
    auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

const char* titleOf(StagePanelKind kind) {
    switch (kind) {
    case StagePanelKind::stage: return "Vistrel Stage";
    case StagePanelKind::beacon: return "Vistrel Beacon";
    case StagePanelKind::cornerPill: return "Vistrel Pill";
    }
    return "Vistrel";
}

}  // namespace

X11StagePanel::X11StagePanel(const Context& context, StagePanelKind kind, const Rect& bottomLeftFrame)
    : context_(context), kind_(kind), bottomLeftFrame_(bottomLeftFrame) {
    rootFrame_ = DesktopCoords::globalRectFromBottomLeft(bottomLeftFrame_, context_.primaryScreenHeight);
    createWindow();
    setProperties();
}

X11StagePanel::~X11StagePanel() {
    if (context_.watcher) context_.watcher->forget(window_);
    // Whatever still draws into the window finishes and lets go of it first.
    if (auto backend = backend_.lock()) backend->windowClosing();
    X11WindowStack::shared().hide(window_);
    xcb_connection_t* c = context_.connection->get();
    xcb_destroy_window(c, window_);
    xcb_flush(c);
}

StageWindowLevel X11StagePanel::level() const {
    return kind_ == StagePanelKind::cornerPill ? StageWindowLevel::cornerPill : StageWindowLevel::canvas;
}

void X11StagePanel::createWindow() {
    xcb_connection_t* c = context_.connection->get();
    window_ = xcb_generate_id(c);
    // Values in the order of their mask bits.
    std::uint32_t mask = 0;
    std::vector<std::uint32_t> values;
    switch (kind_) {
    case StagePanelKind::stage:
        mask |= XCB_CW_BACK_PIXEL;
        values.push_back(pixelOf(0.03, 0.04, 0.07));
        break;
    case StagePanelKind::beacon:
        // Nothing is painted by the server; only the shaped parts show at all.
        mask |= XCB_CW_BACK_PIXMAP;
        values.push_back(XCB_BACK_PIXMAP_NONE);
        break;
    case StagePanelKind::cornerPill:
        mask |= XCB_CW_BACK_PIXEL;
        values.push_back(pixelOf(0.04, 0.06, 0.10));
        break;
    }
    mask |= XCB_CW_BORDER_PIXEL;
    values.push_back(0);
    mask |= XCB_CW_OVERRIDE_REDIRECT;
    values.push_back(1);
    const auto width = static_cast<std::uint16_t>(std::max(1.0, std::round(rootFrame_.width())));
    const auto height = static_cast<std::uint16_t>(std::max(1.0, std::round(rootFrame_.height())));
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, context_.connection->root(),
                      static_cast<std::int16_t>(std::lround(rootFrame_.minX())),
                      static_cast<std::int16_t>(std::lround(rootFrame_.minY())), width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, mask, values.data());

    if (kind_ != StagePanelKind::cornerPill) {
        // An empty input shape: clicks fall through to whatever is below.
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window_, 0, 0, 0,
                             nullptr);
    }
    if (kind_ == StagePanelKind::beacon) {
        // Invisible until its overlays say which parts to show.
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window_, 0, 0, 0,
                             nullptr);
    }
}

void X11StagePanel::setProperties() {
    const XConnection& x = *context_.connection;
    xcb_connection_t* c = x.get();
    auto setCardinal = [&](const char* name, std::uint32_t value) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, x.atom(name), XCB_ATOM_CARDINAL, 32, 1, &value);
    };
    auto setString = [&](xcb_atom_t property, xcb_atom_t type, const std::string& text) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, property, type, 8,
                            static_cast<std::uint32_t>(text.size()), text.data());
    };
    // WM_CLASS is two NUL-terminated strings: instance, then class.
    std::string wmClass = std::string(kVistrelWmClassInstance) + '\0' + kVistrelWmClassName + '\0';
    setString(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
    setString(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, titleOf(kind_));
    setString(x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"), titleOf(kind_));
    setCardinal(kNoCaptureAtomName, 1);
    setCardinal("_NET_WM_BYPASS_COMPOSITOR", context_.compositorBypass);
    setCardinal("_NET_WM_PID", static_cast<std::uint32_t>(getpid()));
    xcb_flush(c);
}

void X11StagePanel::setAlpha(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    updateMapping(Raise::no);
}

void X11StagePanel::orderFrontRegardless() {
    orderedFront_ = true;
    updateMapping(Raise::yes);
}

void X11StagePanel::orderOut() {
    orderedFront_ = false;
    updateMapping(Raise::no);
}

void X11StagePanel::updateMapping(Raise raise) {
    xcb_connection_t* c = context_.connection->get();
    const bool shouldShow = orderedFront_ && alpha_ > 0.0;
    std::optional<xcb_void_cookie_t> change;
    if (shouldShow && (!mapped_ || raise == Raise::yes)) {
        // Stacked first, then mapped, so it never shows below where it belongs.
        X11WindowStack::shared().show(c, window_, level());
        if (!mapped_) change = xcb_map_window_checked(c, window_);
        mapped_ = true;
    } else if (!shouldShow && mapped_) {
        change = xcb_unmap_window_checked(c, window_);
        X11WindowStack::shared().hide(window_);
        mapped_ = false;
    }
    // Shown or hidden means so for every client once this returns: a still
    // taken right after the stage goes must not find the panel on it. Maps
    // change a few times per stage, so the round trip costs nothing.
    if (change) {
        XError ignored(xcb_request_check(c, *change));
    } else {
        xcb_flush(c);
    }
}

std::shared_ptr<StageCanvasBackend> X11StagePanel::makeCanvasBackend() {
    X11GlCanvasBackend::Options options;
    options.displayName = context_.displayName;
    options.window = window_;
    options.visual = context_.connection->screen().root_visual;
    options.kind = kind_;
    options.windowRootOrigin = rootFrame_.origin;
    options.drawnCursor = kind_ == StagePanelKind::stage ? context_.drawnCursor : nullptr;
    options.pacing = context_.pacing;
    if (kind_ == StagePanelKind::cornerPill) {
        return X11GlCanvasBackend::unavailable(std::move(options), "the corner pill has no canvas");
    }
    if (kind_ == StagePanelKind::stage) {
        if (auto cpu = makeCpuCanvasBackendIfChosen()) return cpu;
    }
    if (kind_ == StagePanelKind::beacon) {
        // The backend may outlive the panel; a shape request on a destroyed
        // window is discarded, never fatal.
        options.setVisibleArea = [c = context_.connection, window = window_](
                                     const std::vector<xcb_rectangle_t>& rectangles) {
            const auto cookie = xcb_shape_rectangles_checked(
                c->get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
            xcb_discard_reply(c->get(), cookie.sequence);
            xcb_flush(c->get());
        };
    }
    auto backend = X11GlCanvasBackend::create(std::move(options));
    backend_ = backend;
    if (context_.backendMade) context_.backendMade(backend);
    if (context_.watcher && backend->isReady()) {
        // Without a compositor nobody keeps the window's pixels: when the
        // server shows it again (on map, or when a window above goes), it
        // must be drawn again.
        context_.watcher->watchExposure(window_, [weak = std::weak_ptr<X11GlCanvasBackend>(backend)] {
            if (auto strong = weak.lock()) strong->requestRedraw();
        });
    }
    return backend;
}

// On a software OpenGL driver the CPU executor draws the stage several times
// faster than the driver runs the program (see X11StageBackendSelection).
std::shared_ptr<CpuStageCanvasBackend> X11StagePanel::makeCpuCanvasBackendIfChosen() {
    if (X11StageBackendSelection::choice().kind != StageBackendChoice::Kind::cpu) return nullptr;
    auto backend = X11CpuCanvasBackend::create(
        {context_.displayName, window_, rootFrame_.origin, context_.drawnCursor, context_.pacing});
    if (!backend) {
        std::printf("[Vistrel] The stage window cannot take CPU-drawn pictures; it is drawn with OpenGL\n");
        std::fflush(stdout);
        return nullptr;
    }
    if (context_.cpuBackendMade) context_.cpuBackendMade(backend);
    if (context_.watcher) {
        // An exposed window has lost its pixels; the picture is presented whole again.
        context_.watcher->watchExposure(window_, [weak = std::weak_ptr<CpuStageCanvasBackend>(backend)] {
            if (auto strong = weak.lock()) strong->invalidate();
        });
    }
    return backend;
}

}  // namespace vistrel::x11

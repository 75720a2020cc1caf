/*
 * Builds the X11 backend in dependency order and lends out pointers to its services. open()
 * connects twice, once for requests and once for the event thread, and creates the object only if
 * both succeed. The constructor then probes the server and passes the connections, the probe's
 * result, the queue and earlier services into later ones. platform() copies the resulting pointers
 * into a plain record, and the destructor halts the input hook and the event thread before the
 * remaining services are freed.
 */
#include "x11/X11Desktop.hpp"

#include <cstdio>

#include "x11/X11Applications.hpp"
#include "x11/X11CaptureService.hpp"
#include "x11/X11EventThread.hpp"
#include "x11/X11HotKeys.hpp"
#include "x11/X11KeyMonitors.hpp"
#include "x11/X11MotionPreference.hpp"
#include "x11/X11Screens.hpp"
#include "x11/X11StageInputHook.hpp"
#include "x11/X11StagePanelFactory.hpp"
#include "x11/X11WindowControl.hpp"
#include "x11/X11WindowList.hpp"
#include "x11/XConnection.hpp"

namespace vistrel::x11 {

namespace {

// Interned up front with one round trip, so list reads never wait on an atom.
void preloadAtoms(const XConnection& c) {
    c.preloadAtoms({"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING",
                    "_NET_ACTIVE_WINDOW", "_NET_CURRENT_DESKTOP", "_NET_WORKAREA", "_NET_WM_PID", "_NET_WM_NAME",
                    "UTF8_STRING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_WINDOW_OPACITY",
                    "_NET_WM_DESKTOP", "_NET_FRAME_EXTENTS", "_GTK_FRAME_EXTENTS", "_NET_WM_WINDOW_TYPE_DESKTOP",
                    "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_UTILITY",
                    "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE_ABOVE",
                    "_NET_WM_STATE_HIDDEN", "_NET_MOVERESIZE_WINDOW", "_NET_RESTACK_WINDOW", "_XSETTINGS_SETTINGS"});
}

}  // namespace

std::unique_ptr<X11Desktop> X11Desktop::open(MainQueue& queue, const std::string& displayName) {
    auto connection = XConnection::open(displayName);
    if (!connection) return nullptr;
    auto events = X11EventThread::start(displayName);
    if (!events) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<X11Desktop>(new X11Desktop(queue, std::move(connection), std::move(events)));
}

X11Desktop::X11Desktop(MainQueue& queue, std::unique_ptr<XConnection> connection,
                       std::unique_ptr<X11EventThread> events)
    : queue_(queue), connection_(std::move(connection)), events_(std::move(events)) {
    preloadAtoms(*connection_);
    preloadAtoms(events_->connection());
    // Must come before the services below, several of which are handed the result.
    capabilities_ = X11Capabilities::probe(*connection_);
    if (auto report = capabilities_.missingReport(); !report.empty()) {
        std::printf("%s\n", report.c_str());
        // Stdout is block-buffered when it is a pipe or a file; flushing makes the report appear
        // at once.
        std::fflush(stdout);
    }
    screens_ = std::make_unique<X11Screens>(*connection_, capabilities_);
    windows_ = std::make_unique<X11WindowList>(*connection_);
    // Dereferences windows_, and applications_ dereferences both windows_ and control_, so these
    // three keep this order.
    control_ = std::make_unique<X11WindowControl>(*connection_, capabilities_, *windows_, queue_);
    applications_ = std::make_unique<X11Applications>(*connection_, *windows_, *control_, *events_, queue_);
    keyMonitors_ = std::make_unique<X11KeyMonitors>(*events_, queue_);
    hotKeys_ = std::make_unique<X11HotKeys>(*events_, queue_);
    motion_ = std::make_unique<X11MotionPreference>(*connection_);
    // May come back null, and platform() then passes that null on as stageInput.
    stageInput_ = X11StageInputHook::open(queue_, drawnCursor_, connection_->displayName());
    stagePanels_ = std::make_unique<X11StagePanelFactory>(
        *connection_, *screens_, X11StagePanelFactory::Options{connection_->displayName()});
    stagePanels_->setDrawnCursor(&drawnCursor_);
    capture_ = std::make_unique<X11CaptureService>(connection_->displayName(), *connection_, capabilities_, *screens_);
}

// After this body the members go in reverse order of declaration. Stopping the thread does not
// free events_, so services destroyed before it can still use its connection.
X11Desktop::~X11Desktop() {
    // The hook's thread hands work to the queue and writes the drawn cursor: it goes first.
    stageInput_.reset();
    // The services' listeners run on the event thread: stop it before any of them goes.
    events_->stop();
}

// The record owns nothing: its pointers are valid only while this object lives.
Platform X11Desktop::platform() const {
    Platform p;
    p.mainQueue = &queue_;
    p.screens = screens_.get();
    p.windows = windows_.get();
    p.accessibility = control_.get();
    p.applications = applications_.get();
    p.keyMonitors = keyMonitors_.get();
    p.hotKeys = hotKeys_.get();
    p.stageInput = stageInput_.get();
    p.capture = capture_.get();
    p.stagePanels = stagePanels_.get();
    p.motion = motion_.get();
    return p;
}

}  // namespace vistrel::x11

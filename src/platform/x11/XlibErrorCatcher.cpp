/*
 * Ties Xlib's process-wide error callback to the catcher objects through one map keyed by display.
 * The constructor adds a display's entry, handleError fills it, takeError reads and clears it, and
 * the destructor removes it. The registry's mutex guards the map and the saved previous handler,
 * because errors may arrive on any thread that uses a display.
 */
#include "x11/XlibErrorCatcher.hpp"

#include <X11/Xlib.h>

#include <map>
#include <mutex>

namespace vistrel::x11 {

namespace {

// The displays with a catcher, each with its first error not yet taken.
struct Registry {
    std::mutex mutex;
    std::map<Display*, std::uint8_t> firstErrors;
    XErrorHandler previous = nullptr;
};

Registry& registry() {
    static Registry r;
    return r;
}

int handleError(Display* display, XErrorEvent* event) {
    XErrorHandler previous = nullptr;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        if (auto it = r.firstErrors.find(display); it != r.firstErrors.end()) {
            // Zero marks an empty slot, so later errors don't overwrite the first: codes 8 and
            // then 3 before a take leave 8.
            if (it->second == 0) it->second = event->error_code;
            return 0;
        }
        previous = r.previous;
    }
    // Called after the lock is released, so a previous handler that reaches this registry again
    // cannot deadlock.
    return previous != nullptr ? previous(display, event) : 0;
}

void installHandlerOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        XErrorHandler previous = XSetErrorHandler(&handleError);
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.previous = previous;
    });
}

}  // namespace

XlibErrorCatcher::XlibErrorCatcher(_XDisplay* display) : display_(display) {
    installHandlerOnce();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.firstErrors[display_] = 0;
}

XlibErrorCatcher::~XlibErrorCatcher() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.firstErrors.erase(display_);
}

std::uint8_t XlibErrorCatcher::syncAndTakeError() {
    // Not under the registry's lock: the handler takes it while XSync runs.
    XSync(display_, False);
    return takeError();
}

std::uint8_t XlibErrorCatcher::takeError() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.firstErrors.find(display_);
    if (it == r.firstErrors.end()) return 0;
    const std::uint8_t code = it->second;
    it->second = 0;
    return code;
}

}  // namespace vistrel::x11

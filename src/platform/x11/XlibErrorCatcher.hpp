#pragma once

#include <cstdint>

struct _XDisplay;

namespace vistrel::x11 {

// Keeps the X errors of one Xlib display (GLX speaks to the server through
// Xlib) away from the process's Xlib error handler, whose default ends the
// process, and lets the owner attribute them to its requests.
//
// Xlib has only a process-wide handler. The first catcher installs one that
// takes the errors of displays with a catcher and hands every other error to
// the handler that was there before (Qt's, or Xlib's default), and leaves it
// installed for the life of the process. A handler installed later by
// someone else wins: errors of our displays then reach it instead, and are
// not counted here.
//
// One catcher per display, created after the display is opened and destroyed
// before it is closed; any thread, but the display's own rules apply (one
// thread at a time uses it).
class XlibErrorCatcher {
public:
    explicit XlibErrorCatcher(_XDisplay* display);
    ~XlibErrorCatcher();
    XlibErrorCatcher(const XlibErrorCatcher&) = delete;
    XlibErrorCatcher& operator=(const XlibErrorCatcher&) = delete;

    // Waits until the server has handled every request sent so far, then
    // returns the first error code since the last take (0 for none) and
    // forgets it.
    std::uint8_t syncAndTakeError();
    // The first error code that arrived since the last take, without asking
    // the server; 0 for none. Forgets it.
    std::uint8_t takeError();

private:
    _XDisplay* display_ = nullptr;
};

}  // namespace vistrel::x11

#pragma once

#include <functional>

namespace vistrel::qt {

// When its X connection breaks (the server ended, the session was logged
// out), Qt writes one warning and calls exit(1). exit() runs the destructors
// of every static object while Vistrel's own threads (capture, input, the
// control socket) still use them, which crashes the process on its way out
// instead of ending it. This watch sees that warning first, through Qt's
// message handler, and runs the callback instead: it ends the process
// itself, and the process ends with status 1 right after it should the
// callback return.
//
// Every other message goes on to the handler that was installed before.
// One instance per process, made on the main thread before the event loop
// runs; it stays in place for the life of the process.
class QtDisplayLossWatch {
public:
    using Callback = std::function<void()>;

    explicit QtDisplayLossWatch(Callback onDisplayLost);
    QtDisplayLossWatch(const QtDisplayLossWatch&) = delete;
    QtDisplayLossWatch& operator=(const QtDisplayLossWatch&) = delete;
};

}  // namespace vistrel::qt

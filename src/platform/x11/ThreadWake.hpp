#pragma once

#include "platform/UniqueFd.hpp"

namespace vistrel::x11 {

// A descriptor that one thread polls beside its X connection and any thread
// raises: how the X event threads hear of work that does not come from the
// server (a stop, events left queued by a main-thread reply, a reader that
// wants pixels again). Raises before a drain count as one.
class ThreadWake {
public:
    // Test with operator bool: the kernel may refuse the descriptor.
    ThreadWake();

    explicit operator bool() const { return static_cast<bool>(fd_); }
    // For poll() with POLLIN.
    int fd() const { return fd_.get(); }
    // Any thread.
    void raise() const;
    // The polling thread, after poll() reported it readable.
    void drain() const;

private:
    UniqueFd fd_;
};

}  // namespace vistrel::x11

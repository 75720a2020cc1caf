#pragma once

#include <csignal>

namespace vistrel {

// Keeps SIGPIPE from ending the process while a library writes to a socket
// whose peer may have gone, on the calling thread only: the signal is
// blocked for the scope's life, and one raised meanwhile is taken off the
// thread's pending set before the old mask comes back, so the write just
// fails with EPIPE. Ignoring SIGPIPE for the whole process instead would
// also reach every program it starts.
class ScopedSigpipeBlock {
public:
    ScopedSigpipeBlock();
    ~ScopedSigpipeBlock();
    ScopedSigpipeBlock(const ScopedSigpipeBlock&) = delete;
    ScopedSigpipeBlock& operator=(const ScopedSigpipeBlock&) = delete;

private:
    sigset_t previous_{};
    bool wasBlocked_ = false;
};

}  // namespace vistrel

/*
 * Blocks SIGPIPE for the calling thread and restores the saved mask at scope end, so construction
 * and destruction must happen on the same thread.
 */
#include "platform/linux/ScopedSigpipeBlock.hpp"

#include <pthread.h>

#include <ctime>

namespace vistrel {

namespace {

sigset_t onlySigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

}  // namespace

ScopedSigpipeBlock::ScopedSigpipeBlock() {
    const sigset_t block = onlySigpipe();
    pthread_sigmask(SIG_BLOCK, &block, &previous_);
    wasBlocked_ = sigismember(&previous_, SIGPIPE) == 1;
}

ScopedSigpipeBlock::~ScopedSigpipeBlock() {
    // A caller that already had it blocked keeps whatever is pending.
    if (wasBlocked_) return;
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        const sigset_t wanted = onlySigpipe();
        // Zero timeout: if another thread has meanwhile taken a process-wide SIGPIPE, the call
        // returns at once instead of waiting.
        const timespec now{0, 0};
        sigtimedwait(&wanted, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace vistrel

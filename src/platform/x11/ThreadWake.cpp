#include "x11/ThreadWake.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace vistrel::x11 {

ThreadWake::ThreadWake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void ThreadWake::raise() const {
    if (!fd_) return;
    const std::uint64_t one = 1;
    // A full counter already wakes the poller, so a failed write loses nothing.
    [[maybe_unused]] const auto written = ::write(fd_.get(), &one, sizeof one);
}

void ThreadWake::drain() const {
    if (!fd_) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(fd_.get(), &count, sizeof count);
}

}  // namespace vistrel::x11

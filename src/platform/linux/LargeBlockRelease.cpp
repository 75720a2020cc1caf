#include "platform/linux/LargeBlockRelease.hpp"

#include <malloc.h>

namespace vistrel {

namespace {

constexpr int kLargeBlockBytes = 1 << 20;

}  // namespace

void releaseLargeBlocksWhenFreed() {
    // Setting the threshold also ends its adjustment on every free.
    ::mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
}

}  // namespace vistrel

/*
 * Holds one process-wide record, built on first use with null pointers.
 */
#include "platform/Platform.hpp"

namespace vistrel {

namespace {
Platform& installed() {
    static Platform platform;
    return platform;
}
}  // namespace

const Platform& Platform::current() { return installed(); }

// Overwrites in place, so references from current() see the new pointers.
void Platform::install(const Platform& platform) { installed() = platform; }

}  // namespace vistrel

#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vistrel::testing {

// Asks again every 40 ms until the condition holds; false once the time is up.
inline bool waitFor(const std::function<bool()>& condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return true;
}

}  // namespace vistrel::testing

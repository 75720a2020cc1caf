#pragma once

#include <optional>

#include "TestDisplay.hpp"

namespace vistrel::testing {

// Moves made while this lives are not accelerated, so a relative move of
// the server's mouse moves the stage's pointer by exactly that much.
class UnacceleratedPointer {
public:
    explicit UnacceleratedPointer(TestDisplay& display) : display_(display), saved_(display.pointerAcceleration()) {
        display_.setPointerAcceleration({1, 1, 0});
    }
    ~UnacceleratedPointer() {
        if (saved_) display_.setPointerAcceleration(*saved_);
    }
    UnacceleratedPointer(const UnacceleratedPointer&) = delete;
    UnacceleratedPointer& operator=(const UnacceleratedPointer&) = delete;

private:
    TestDisplay& display_;
    std::optional<TestDisplay::PointerAcceleration> saved_;
};

}  // namespace vistrel::testing

#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/CaptureSurface.hpp"

namespace vistrel::testing {

// A capture surface of a given size whose current picture the test sets. It
// remembers whether pixels are wanted, as a stream would act on it.
class FakeCaptureSurface final : public CaptureSurface {
public:
    FakeCaptureSurface(int width, int height) : width_(width), height_(height) {}

    int width() const override { return width_; }
    int height() const override { return height_; }
    void setPixelsWanted(bool wanted) override { pixelsWanted_.store(wanted); }
    bool pixelsWanted() const override { return pixelsWanted_.load(); }
    void setAreaOfInterest(std::optional<FrameBox> area) override {
        std::lock_guard lock(mutex_);
        area_ = area;
    }
    std::optional<FrameBox> areaOfInterest() const override {
        std::lock_guard lock(mutex_);
        return area_;
    }
    SharedPixelBuffer readPixels() const override {
        std::lock_guard lock(mutex_);
        ++reads_;
        return picture_;
    }

    // Test controls.
    void setPicture(SharedPixelBuffer picture) {
        std::lock_guard lock(mutex_);
        picture_ = std::move(picture);
    }
    int readCount() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    const int width_;
    const int height_;
    std::atomic<bool> pixelsWanted_{true};
    mutable std::mutex mutex_;
    SharedPixelBuffer picture_;
    std::optional<FrameBox> area_;
    mutable int reads_ = 0;
};

}  // namespace vistrel::testing

#include "x11/X11FramePool.hpp"

namespace vistrel::x11 {

std::optional<X11FramePool::Entry> X11FramePool::take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return std::nullopt;
    // The newest returned buffer needs the least catching up.
    Entry entry = std::move(free_.back());
    free_.pop_back();
    return entry;
}

SharedPixelBuffer X11FramePool::publish(std::unique_ptr<PixelBuffer> buffer, std::uint64_t serial) {
    // The deleter keeps the pool alive, so a frame may outlive its stream.
    std::shared_ptr<X11FramePool> self = shared_from_this();
    return SharedPixelBuffer(buffer.release(),
                             [self, serial](const PixelBuffer* b) { self->giveBack(const_cast<PixelBuffer*>(b), serial); });
}

void X11FramePool::giveBack(PixelBuffer* buffer, std::uint64_t serial) {
    std::unique_ptr<PixelBuffer> owned(buffer);
    std::lock_guard lock(mutex_);
    if (free_.size() >= capacity_) return;
    // Keep the list ordered by serial so take() hands out the newest.
    auto it = free_.begin();
    while (it != free_.end() && it->serial < serial) ++it;
    free_.insert(it, Entry{std::move(owned), serial});
}

}  // namespace vistrel::x11

#pragma once

#include <string>

namespace vistrel::testing {

class XTestSession;

// The server's own key auto-repeat, quickened for the life of this object
// (100 ms delay, 50 repeats a second) so a key held for half a second
// repeats many times, as a person's held key does. Restores the default.
class FastKeyRepeat {
public:
    explicit FastKeyRepeat(const XTestSession& session);
    ~FastKeyRepeat();
    FastKeyRepeat(const FastKeyRepeat&) = delete;
    FastKeyRepeat& operator=(const FastKeyRepeat&) = delete;

    bool isSet() const { return set_; }
    // Holds the key down long enough for a dozen repeats, then lets it go.
    static constexpr double kHoldSeconds = 0.4;

private:
    const XTestSession& session_;
    bool set_ = false;
};

}  // namespace vistrel::testing

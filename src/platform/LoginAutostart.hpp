#pragma once

#include "platform/Result.hpp"

namespace vistrel {

// Whether Vistrel starts with the user's desktop session. The desktop keeps
// that state itself (an entry in the user's autostart folder), and the user
// may change it there behind Vistrel's back, so it is read afresh on every
// call and never cached.
//
// Main thread only. Failures come back as a result; nothing throws.
class LoginAutostart {
public:
    virtual ~LoginAutostart() = default;

    virtual bool isEnabled() const = 0;
    // Switches starting at login on or off. A failure says why, for a person
    // to read, and leaves the state as it was.
    virtual Status setEnabled(bool enabled) = 0;
};

}  // namespace vistrel

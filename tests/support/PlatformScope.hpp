#pragma once

#include "platform/Platform.hpp"

namespace vistrel::testing {

// Installs a platform record for the lifetime of a test and puts the previous
// one back afterwards, so no test sees another's fakes.
class PlatformScope {
public:
    explicit PlatformScope(const Platform& platform) : previous_(Platform::current()) {
        Platform::install(platform);
    }
    ~PlatformScope() { Platform::install(previous_); }
    PlatformScope(const PlatformScope&) = delete;
    PlatformScope& operator=(const PlatformScope&) = delete;

private:
    Platform previous_;
};

}  // namespace vistrel::testing

#pragma once

#include "platform/ProcessLauncher.hpp"

namespace vistrel {

// ProcessLauncher with posix_spawn. The child inherits the environment but
// not Vistrel's descriptors (all of ours are close-on-exec) and is reaped by
// a small detached thread, so it never lingers as a zombie.
class PosixProcessLauncher final : public ProcessLauncher {
public:
    bool launch(const std::string& executable, const std::vector<std::string>& arguments) override;
};

}  // namespace vistrel

#pragma once

#include <string>
#include <vector>

namespace vistrel {

// Starts other programs.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // Starts the executable (an absolute path, not looked up on PATH) with the
    // arguments (argv[1] onwards) and returns without waiting for it to end.
    // True when the process was started; false when it could not be.
    virtual bool launch(const std::string& executable, const std::vector<std::string>& arguments) = 0;
};

}  // namespace vistrel

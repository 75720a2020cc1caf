#pragma once

#include <string>
#include <vector>

#include "platform/UrlOpener.hpp"

namespace vistrel::testing {

// Records every address handed to the desktop, in order.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& address) override {
        opened.push_back(address);
        return accept;
    }

    std::vector<std::string> opened;
    bool accept = true;
};

}  // namespace vistrel::testing

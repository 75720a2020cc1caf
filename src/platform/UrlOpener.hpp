#pragma once

#include <string>

namespace vistrel {

// Hands an address (mail, web, settings) to the desktop's default handler.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Main thread. Returns at once; true when a handler accepted the address.
    // Whether the handler then shows anything is not observed.
    virtual bool open(const std::string& address) = 0;
};

}  // namespace vistrel

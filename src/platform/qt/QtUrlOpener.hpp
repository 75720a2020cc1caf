#pragma once

#include "platform/UrlOpener.hpp"

namespace vistrel::qt {

// Hands addresses to the desktop's default handler (xdg-open on X11 desktops
// without a richer Qt platform theme).
class QtUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& address) override;
};

}  // namespace vistrel::qt

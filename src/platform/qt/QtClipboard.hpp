#pragma once

#include "platform/Clipboard.hpp"

namespace vistrel::qt {

// The desktop's CLIPBOARD selection through Qt. On X11 the text stays
// available while Vistrel runs (X11 clipboards live in their owner).
class QtClipboard final : public Clipboard {
public:
    void setPlainText(const std::string& text) override;
};

}  // namespace vistrel::qt

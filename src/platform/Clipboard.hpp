#pragma once

#include <string>

namespace vistrel {

// The desktop's general clipboard.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Main thread. Clears the clipboard and puts the text on it as plain
    // text, replacing whatever it held.
    virtual void setPlainText(const std::string& text) = 0;
};

}  // namespace vistrel

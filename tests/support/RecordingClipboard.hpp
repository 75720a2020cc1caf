#pragma once

#include <string>
#include <vector>

#include "platform/Clipboard.hpp"

namespace vistrel::testing {

// A clipboard that keeps its one text and counts the writes.
class RecordingClipboard final : public Clipboard {
public:
    void setPlainText(const std::string& text) override {
        contents = text;
        ++writes;
    }

    std::string contents;
    int writes = 0;
};

}  // namespace vistrel::testing

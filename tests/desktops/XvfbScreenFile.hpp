#pragma once

#include <filesystem>

namespace vistrel::testing {

// The screen file Xvfb keeps with -fbdir (XWD, header fields big-endian),
// software cursor included: what a person would see. Read afresh on each
// question, since the server writes it as it draws.
class XvfbScreenFile {
public:
    explicit XvfbScreenFile(std::filesystem::path folder) : path_(std::move(folder) / "Xvfb_screen0") {}

    // How many pixels are not black in the square of 2·half around the root
    // point; -1 when the file cannot be read. Over the bare black root (-br)
    // what lights up is the cursor.
    int litPixelsAround(int x, int y, int half = 12) const;

private:
    std::filesystem::path path_;
};

}  // namespace vistrel::testing

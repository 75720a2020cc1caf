#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel::testing {

class TestDisplay;

// Which of Vistrel's own windows are on the screen now, found by their names
// among the root's children and their children (a managed window sits in
// its frame): the stage canvas, the corner pill and the toast.
struct VistrelWindowScan {
    bool stage = false;
    bool pill = false;
    bool toast = false;
    // The pill's and the toast's windows while they show; 0 otherwise.
    std::uint32_t pillWindow = 0;
    std::uint32_t toastWindow = 0;
    // The names of every viewable window of Vistrel's, for messages.
    std::vector<std::string> shown;

    static VistrelWindowScan of(TestDisplay& display);

    bool anyPanel() const { return stage || pill; }
};

}  // namespace vistrel::testing

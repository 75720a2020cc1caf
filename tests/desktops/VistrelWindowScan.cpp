/*
 * Folds every viewable window titled with the "Vistrel" prefix into one result, through one lambda
 * that serves both levels of the window tree.
 */
#include "VistrelWindowScan.hpp"

#include "TestDisplay.hpp"

namespace vistrel::testing {

namespace {

// The titles Vistrel gives its windows.
constexpr const char* kStageName = "Vistrel Stage";
constexpr const char* kPillName = "Vistrel Pill";
constexpr const char* kToastName = "Vistrel Toast";

}  // namespace

VistrelWindowScan VistrelWindowScan::of(TestDisplay& display) {
    VistrelWindowScan scan;
    const auto note = [&](xcb_window_t window) {
        const std::string name = display.windowName(window);
        // A name such as "Vistrel Controls" passes too: it is listed in shown but sets no flag.
        if (name.rfind("Vistrel", 0) != 0 || !display.isViewable(window)) return;
        scan.shown.push_back(name);
        scan.stage = scan.stage || name == kStageName;
        if (name == kPillName) {
            scan.pill = true;
            scan.pillWindow = window;
        }
        if (name == kToastName) {
            scan.toast = true;
            scan.toastWindow = window;
        }
    };
    for (xcb_window_t topLevel : display.children(display.root())) {
        // X calls a window viewable only when its ancestors are mapped too, so nothing inside this
        // one could pass.
        if (!display.isViewable(topLevel)) continue;
        note(topLevel);
        for (xcb_window_t inside : display.children(topLevel)) note(inside);
    }
    return scan;
}

}  // namespace vistrel::testing

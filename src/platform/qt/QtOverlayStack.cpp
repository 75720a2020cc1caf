#include "platform/qt/QtOverlayStack.hpp"

#include <algorithm>

#include <QWidget>

namespace vistrel::qt {

std::vector<QtOverlayStack::Entry>& QtOverlayStack::entries() {
    static std::vector<Entry> registered;
    return registered;
}

void QtOverlayStack::raise(QWidget& window, StageWindowLevel level) {
    auto& all = entries();
    auto found = std::find_if(all.begin(), all.end(), [&](const Entry& e) { return e.window == &window; });
    if (found == all.end()) all.push_back(Entry{&window, level});
    else found->level = level;

    window.raise();
    // Stable by registration order, so equal levels keep their relative order.
    std::vector<Entry> above;
    std::copy_if(all.begin(), all.end(), std::back_inserter(above), [&](const Entry& e) {
        return e.window != &window && e.level > level && e.window->isVisible();
    });
    std::stable_sort(above.begin(), above.end(), [](const Entry& a, const Entry& b) { return a.level < b.level; });
    for (const Entry& e : above) e.window->raise();
}

void QtOverlayStack::forget(QWidget& window) {
    auto& all = entries();
    all.erase(std::remove_if(all.begin(), all.end(), [&](const Entry& e) { return e.window == &window; }), all.end());
}

}  // namespace vistrel::qt

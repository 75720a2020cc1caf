#pragma once

#include <memory>
#include <vector>

#include "platform/KeyboardFocusEvents.hpp"
#include "platform/linux/AtspiConnection.hpp"

namespace vistrel {

// Where the keyboard goes, from AT-SPI events: a widget taking the focus
// ("object:state-changed:focused"), the text caret ("object:text-caret-moved",
// then the extents of the character at the caret), a menu item being
// selected ("object:state-changed:selected"). Only events from the active
// window count. Places of zero size are not told.
//
// The events arrive on the connection's worker, inside its D-Bus dispatch;
// they are read after the dispatch, on the same worker, so the main thread
// and the stage's input never wait for an application. Of a burst, only the
// newest event of each kind is read.
class AtspiFocusWatcher final : public KeyboardFocusEvents {
public:
    explicit AtspiFocusWatcher(AtspiConnection& connection);
    // Waits until the worker no longer calls the handler.
    ~AtspiFocusWatcher() override;
    AtspiFocusWatcher(const AtspiFocusWatcher&) = delete;
    AtspiFocusWatcher& operator=(const AtspiFocusWatcher&) = delete;

    void watch(Handler handler) override;
    void stopWatching() override;

    struct Listener;

private:
    AtspiConnection& connection_;
    // Worker only. A stopped listener is kept until the watcher goes, since
    // events noted before it stopped may still be waiting to be read.
    std::unique_ptr<Listener> listener_;
    std::vector<std::unique_ptr<Listener>> retired_;
};

}  // namespace vistrel

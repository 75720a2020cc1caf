/*
 * Passes raw key events to registered observers on the main queue. The constructor adds a single
 * listener that drops key releases and queues one task per remaining event; the task picks the
 * list for the event type and calls each observer in it.
 */
#include "x11/X11KeyMonitors.hpp"

#include "platform/MainQueue.hpp"
#include "x11/X11EventThread.hpp"

namespace vistrel::x11 {

X11KeyMonitors::X11KeyMonitors(X11EventThread& events, MainQueue& queue) : events_(events) {
    // The shared observer lists are captured instead of this object, so queued tasks keep them
    // alive.
    events_.addKeyListener([observers = observers_, &queue](const KeyboardEvent& e) {
        if (e.type == KeyboardEvent::Type::keyUp) return;
        queue.async([observers, e] {
            const auto& list = e.type == KeyboardEvent::Type::flagsChanged ? observers->flagsChanged : observers->keyDown;
            // Copied, so an observer that adds another does not disturb this walk.
            const auto handlers = list;
            for (const auto& h : handlers) h(e);
        });
    });
}

void X11KeyMonitors::observeFlagsChanged(Handler handler) { observers_->flagsChanged.push_back(std::move(handler)); }

void X11KeyMonitors::observeKeyDown(Handler handler) { observers_->keyDown.push_back(std::move(handler)); }

bool X11KeyMonitors::isObserving() const { return events_.observesRawKeys(); }

}  // namespace vistrel::x11

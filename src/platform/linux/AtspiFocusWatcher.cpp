#include "platform/linux/AtspiFocusWatcher.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/GlibOwned.hpp"

namespace vistrel {

namespace {

struct EventFree {
    void operator()(AtspiEvent* event) const { g_boxed_free(ATSPI_TYPE_EVENT, event); }
};

constexpr const char* kFocusEvent = "object:state-changed:focused";
constexpr const char* kCaretEvent = "object:text-caret-moved";
constexpr const char* kSelectedEvent = "object:state-changed:selected";

std::optional<Rect> usable(AtspiRect* raw, bool failed) {
    GOwned<AtspiRect> rect(raw);
    if (failed || !rect || (rect->width <= 0 && rect->height <= 0)) return std::nullopt;
    return Rect{static_cast<double>(rect->x), static_cast<double>(rect->y), static_cast<double>(rect->width),
                static_cast<double>(rect->height)};
}

std::optional<Rect> extentsOf(AtspiAccessible* accessible) {
    GRef<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
    if (!component) return std::nullopt;
    CallError error;
    AtspiRect* rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.slot());
    return usable(rect, error.failed());
}

std::optional<Rect> characterAt(AtspiText* text, gint offset) {
    if (offset < 0) return std::nullopt;
    CallError error;
    AtspiRect* rect = atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, error.slot());
    return usable(rect, error.failed());
}

// The caret's place: the character at it; at the end of a line, where
// toolkits give none, just right of the character before; failing both, the
// text widget itself.
std::optional<Rect> caretPlace(AtspiAccessible* accessible, gint offset) {
    GRef<AtspiText> text(atspi_accessible_get_text_iface(accessible));
    if (text) {
        if (auto at = characterAt(text.get(), offset)) return at;
        if (auto before = characterAt(text.get(), offset - 1)) {
            return Rect{before->maxX(), before->minY(), before->width(), before->height()};
        }
    }
    return extentsOf(accessible);
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
    GRef<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
    return states && atspi_state_set_contains(states.get(), state);
}

AtspiRole roleOf(AtspiAccessible* accessible) {
    CallError error;
    const AtspiRole role = atspi_accessible_get_role(accessible, error.slot());
    return error.failed() ? ATSPI_ROLE_INVALID : role;
}

bool isWindow(AtspiRole role) {
    return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG ||
           role == ATSPI_ROLE_ALERT || role == ATSPI_ROLE_FILE_CHOOSER;
}

// Whether the element's window is the active one. A menu's window is a popup
// that the toolkit may not mark active: menus count while they show. The
// window is the first ancestor with a window's role, or else the one just
// below the application: Qt gives a main window that is a plain widget the
// role of a filler, and marks that active.
bool inActiveWindow(AtspiAccessible* accessible) {
    constexpr int kMaxDepth = 64;
    GRef<AtspiAccessible> at(static_cast<AtspiAccessible*>(g_object_ref(accessible)));
    for (int depth = 0; depth < kMaxDepth && at; ++depth) {
        const AtspiRole role = roleOf(at.get());
        if (role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU) return hasState(at.get(), ATSPI_STATE_SHOWING);
        if (isWindow(role)) return hasState(at.get(), ATSPI_STATE_ACTIVE);
        CallError error;
        GRef<AtspiAccessible> parent(atspi_accessible_get_parent(at.get(), error.slot()));
        if (error.failed() || !parent || parent.get() == at.get()) break;
        if (roleOf(parent.get()) == ATSPI_ROLE_APPLICATION) return hasState(at.get(), ATSPI_STATE_ACTIVE);
        at = std::move(parent);
    }
    return false;
}

bool isMenuItem(AtspiRole role) {
    return role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_MENU_ITEM ||
           role == ATSPI_ROLE_MENU;
}

}  // namespace

// The libatspi listener and the handler it feeds; worker only.
//
// Reading an event's place takes a dozen calls to its application. A burst
// of keystrokes brings a caret event each, and reading them all in turn put
// the last, the only one that matters, half a second behind. So only the
// newest event of each kind waits to be read, and one read takes them all.
struct AtspiFocusWatcher::Listener {
    enum Kind { focus, caret, selected, kindCount };
    struct Noted {
        Kind kind = focus;
        GRef<AtspiAccessible> source;
        gint detail1 = 0;
        std::uint64_t order = 0;
        bool retried = false;
    };
    // How long a place whose window was not active yet waits to be read again.
    static constexpr guint kRetryMilliseconds = 120;

    Handler handler;
    GRef<AtspiEventListener> atspi;
    GMainContext* context = nullptr;
    std::array<std::optional<Noted>, kindCount> newest;
    std::uint64_t notedCount = 0;
    // The read waiting to run, held so that a listener going first takes
    // it along: the worker's tasks outrank idle sources, so the task that
    // drops a stopped listener may well come before its read.
    GSource* queuedRead = nullptr;
    bool queuedLater = false;  // the queued read waits for a retry's delay

    Listener() = default;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener() {
        if (!queuedRead) return;
        g_source_destroy(queuedRead);
        g_source_unref(queuedRead);
    }

    // Which kind of place the event tells; none for one that tells none. A
    // widget losing the focus or a selection tells nothing, and must not
    // replace the gain noted before it.
    static std::optional<Kind> kindOf(std::string_view type, gint detail1) {
        if (type.rfind(kCaretEvent, 0) == 0) return caret;
        if (detail1 != 1) return std::nullopt;
        if (type.rfind(kFocusEvent, 0) == 0) return focus;
        if (type.rfind(kSelectedEvent, 0) == 0) return selected;
        return std::nullopt;
    }

    static void onEvent(AtspiEvent* event, void* data) {
        // The event is ours to free.
        const std::unique_ptr<AtspiEvent, EventFree> owned(event);
        // Inside the bus's dispatch: only note it; reading the element here
        // would make D-Bus calls from within the dispatch.
        auto* self = static_cast<Listener*>(data);
        if (!event || !event->source || !event->type) return;
        const auto kind = kindOf(event->type, event->detail1);
        if (!kind) return;
        GRef<AtspiAccessible> source(static_cast<AtspiAccessible*>(g_object_ref(event->source)));
        self->newest[*kind] = Noted{*kind, std::move(source), event->detail1, ++self->notedCount};
        self->queueRead(0);
    }

    // Reads what waits now (no delay) or after the delay; a read already
    // queued takes whatever waits when it runs, and a new event does not
    // wait for a later read.
    void queueRead(guint delayMilliseconds) {
        if (queuedRead && queuedLater && delayMilliseconds == 0) {
            g_source_destroy(queuedRead);
            g_source_unref(std::exchange(queuedRead, nullptr));
        }
        if (queuedRead) return;
        queuedLater = delayMilliseconds != 0;
        queuedRead = queuedLater ? g_timeout_source_new(delayMilliseconds) : g_idle_source_new();
        g_source_set_callback(
            queuedRead,
            [](gpointer p) -> gboolean {
                static_cast<Listener*>(p)->readNewest();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(queuedRead, context);
    }

    // A window passes through "focused but not active" as it takes the
    // focus, and a loaded application may not answer in time: such a place
    // is read once more a moment later, since with only the newest event
    // kept nothing else would show it. A newer event of its kind wins.
    void readAgainLater(const Noted& noted) {
        if (noted.retried || newest[noted.kind]) return;
        GRef<AtspiAccessible> source(static_cast<AtspiAccessible*>(g_object_ref(noted.source.get())));
        Noted again{noted.kind, std::move(source), noted.detail1, noted.order, true};
        newest[noted.kind] = std::move(again);
        queueRead(kRetryMilliseconds);
    }

    void readNewest() {
        // The loop holds the source while it runs; this lets go of ours.
        g_source_unref(std::exchange(queuedRead, nullptr));
        std::vector<Noted> due;
        for (auto& slot : newest) {
            if (slot) due.push_back(std::move(*std::exchange(slot, std::nullopt)));
        }
        // In the order they came: the last told is the newest wish.
        std::sort(due.begin(), due.end(), [](const Noted& a, const Noted& b) { return a.order < b.order; });
        for (const Noted& noted : due) read(noted);
    }

    void read(const Noted& noted) {
        if (!handler) return;
        AtspiAccessible* element = noted.source.get();
        std::optional<TrackedTarget> target;
        switch (noted.kind) {
            case caret:
                // Qt also tells the caret of the field the focus is leaving,
                // as it goes: only the focused text's caret is where the user types.
                if (!hasState(element, ATSPI_STATE_FOCUSED)) break;
                if (!inActiveWindow(element)) {
                    readAgainLater(noted);
                    break;
                }
                if (auto place = caretPlace(element, noted.detail1)) target = TrackedTarget{TrackedKind::caret, *place};
                break;
            case focus:
                if (!inActiveWindow(element)) {
                    readAgainLater(noted);
                    break;
                }
                if (auto place = extentsOf(element)) target = TrackedTarget{TrackedKind::focus, *place};
                break;
            case selected:
                if (isMenuItem(roleOf(element)) && inActiveWindow(element)) {
                    if (auto place = extentsOf(element)) target = TrackedTarget{TrackedKind::menuItem, *place};
                }
                break;
            case kindCount: break;
        }
        if (target) handler(*target);
    }
};

AtspiFocusWatcher::AtspiFocusWatcher(AtspiConnection& connection) : connection_(connection) {}

AtspiFocusWatcher::~AtspiFocusWatcher() {
    stopWatching();
    // Listeners go on the worker, after every event noted for them was read.
    connection_.run([this] { retired_.clear(); });
    connection_.waitUntilIdle();
}

void AtspiFocusWatcher::watch(Handler handler) {
    connection_.run([this, handler = std::move(handler)]() mutable {
        if (!connection_.ready()) return;
        if (listener_) {
            listener_->handler = std::move(handler);
            return;
        }
        auto listener = std::make_unique<Listener>();
        listener->handler = std::move(handler);
        listener->context = g_main_context_get_thread_default();
        listener->atspi.reset(atspi_event_listener_new(&Listener::onEvent, listener.get(), nullptr));
        for (const char* type : {kFocusEvent, kCaretEvent, kSelectedEvent}) {
            CallError error;
            atspi_event_listener_register(listener->atspi.get(), type, error.slot());
        }
        listener_ = std::move(listener);
    });
}

void AtspiFocusWatcher::stopWatching() {
    connection_.run([this] {
        if (!listener_) return;
        for (const char* type : {kFocusEvent, kCaretEvent, kSelectedEvent}) {
            CallError error;
            atspi_event_listener_deregister(listener_->atspi.get(), type, error.slot());
        }
        // Events noted but not read yet still point at the listener: they
        // find no handler and tell nothing.
        listener_->handler = nullptr;
        retired_.push_back(std::move(listener_));
    });
}

}  // namespace vistrel

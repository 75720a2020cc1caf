#include "platform/linux/AtspiFocusWatcher.hpp"

#include <atspi/atspi.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
struct AtspiFocusWatcher::Listener {
    struct Pending {
        Listener* listener;
        GRef<AtspiAccessible> source;
        std::string type;
        gint detail1;
    };

    Handler handler;
    GRef<AtspiEventListener> atspi;
    GMainContext* context = nullptr;

    static void onEvent(AtspiEvent* event, void* data) {
        // The event is ours to free.
        const std::unique_ptr<AtspiEvent, EventFree> owned(event);
        // Inside the bus's dispatch: only note it; reading the element here
        // would make D-Bus calls from within the dispatch.
        auto* self = static_cast<Listener*>(data);
        if (!event || !event->source || !event->type) return;
        auto* pending = new Pending{
            self, GRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(event->source))), event->type,
            event->detail1};
        GSource* source = g_idle_source_new();
        g_source_set_callback(
            source,
            [](gpointer p) -> gboolean {
                static_cast<Pending*>(p)->listener->read(*static_cast<Pending*>(p));
                return G_SOURCE_REMOVE;
            },
            pending, [](gpointer p) { delete static_cast<Pending*>(p); });
        g_source_attach(source, self->context);
        g_source_unref(source);
    }

    void read(const Pending& pending) {
        if (!handler) return;
        AtspiAccessible* element = pending.source.get();
        const std::string_view type = pending.type;
        std::optional<TrackedTarget> target;
        if (type.rfind(kCaretEvent, 0) == 0) {
            // Qt also tells the caret of the field the focus is leaving, as
            // it goes: only the focused text's caret is where the user types.
            if (hasState(element, ATSPI_STATE_FOCUSED) && inActiveWindow(element)) {
                if (auto place = caretPlace(element, pending.detail1)) {
                    target = TrackedTarget{TrackedKind::caret, *place};
                }
            }
        } else if (type.rfind(kFocusEvent, 0) == 0) {
            if (pending.detail1 == 1 && inActiveWindow(element)) {
                if (auto place = extentsOf(element)) target = TrackedTarget{TrackedKind::focus, *place};
            }
        } else if (type.rfind(kSelectedEvent, 0) == 0) {
            if (pending.detail1 == 1 && isMenuItem(roleOf(element)) && inActiveWindow(element)) {
                if (auto place = extentsOf(element)) target = TrackedTarget{TrackedKind::menuItem, *place};
            }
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

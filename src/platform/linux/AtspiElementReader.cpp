#include "platform/linux/AtspiElementReader.hpp"

#include <atspi/atspi.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <string>

#include "platform/linux/GlibOwned.hpp"

namespace vistrel {

namespace {

AccessibleAttributeValue stringAttribute(gchar* raw, bool failed) {
    GOwned<gchar> owned(raw);
    if (failed || !owned) return std::monostate{};
    return std::string(owned.get());
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
    GRef<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
    return states && atspi_state_set_contains(states.get(), state);
}

bool isShowing(AtspiAccessible* accessible) { return hasState(accessible, ATSPI_STATE_SHOWING); }

// The deepest descendant of `start` holding the point; `start` itself when
// no child does. Loops are cut off: a broken tree must not hang the worker.
GRef<AtspiAccessible> deepestAt(GRef<AtspiAccessible> start, gint x, gint y) {
    constexpr int kMaxDepth = 64;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(start.get()));
        if (!component) break;
        CallError error;
        GRef<AtspiAccessible> child(
            atspi_component_get_accessible_at_point(component.get(), x, y, ATSPI_COORD_TYPE_SCREEN, error.slot()));
        if (error.failed() || !child || child.get() == start.get()) break;
        start = std::move(child);
    }
    return start;
}

// The showing top-level window of the application that holds the point, the
// active one first when several overlap.
GRef<AtspiAccessible> windowAt(AtspiAccessible* application, gint x, gint y) {
    GRef<AtspiAccessible> fallback;
    CallError countError;
    const gint count = atspi_accessible_get_child_count(application, countError.slot());
    for (gint i = 0; !countError.failed() && i < count; ++i) {
        CallError error;
        GRef<AtspiAccessible> window(atspi_accessible_get_child_at_index(application, i, error.slot()));
        if (error.failed() || !window || !isShowing(window.get())) continue;
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(window.get()));
        if (!component) continue;
        CallError containsError;
        if (!atspi_component_contains(component.get(), x, y, ATSPI_COORD_TYPE_SCREEN, containsError.slot()) ||
            containsError.failed()) {
            continue;
        }
        if (hasState(window.get(), ATSPI_STATE_ACTIVE)) return window;
        if (!fallback) fallback = std::move(window);
    }
    return fallback;
}

AccessibleAttributes readAttributes(AtspiAccessible* element) {
    AccessibleAttributes attributes;
    {
        CallError error;
        gchar* name = atspi_accessible_get_name(element, error.slot());
        attributes.title = stringAttribute(name, error.failed());
    }
    {
        CallError error;
        gchar* description = atspi_accessible_get_description(element, error.slot());
        attributes.description = stringAttribute(description, error.failed());
    }
    if (GRef<AtspiValue> value{atspi_accessible_get_value_iface(element)}) {
        CallError error;
        const gdouble current = atspi_value_get_current_value(value.get(), error.slot());
        if (!error.failed() && std::isfinite(current)) attributes.value = static_cast<double>(current);
    }
    {
        CallError error;
        gchar* role = atspi_accessible_get_localized_role_name(element, error.slot());
        attributes.roleDescription = stringAttribute(role, error.failed());
    }
    return attributes;
}

// The element at the point, read from the applications' trees. Worker only.
std::optional<AccessibleAttributes> queryElementAt(Point globalPoint, std::optional<std::int32_t> pid) {
    const gint x = static_cast<gint>(std::floor(globalPoint.x));
    const gint y = static_cast<gint>(std::floor(globalPoint.y));
    // The library's default cache mask stays: turning the state cache off
    // makes its own signal handling fetch states from inside a D-Bus
    // dispatch, which deadlocks the connection.
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) return std::nullopt;
    CallError countError;
    const gint count = atspi_accessible_get_child_count(desktop.get(), countError.slot());
    if (countError.failed()) return std::nullopt;
    // Applications listed later started later; none of them says which
    // window is in front, so the newest application holding the point
    // answers unless the caller named the owner of the front window.
    for (gint i = count - 1; i >= 0; --i) {
        CallError error;
        GRef<AtspiAccessible> application(atspi_accessible_get_child_at_index(desktop.get(), i, error.slot()));
        if (error.failed() || !application) continue;
        if (pid) {
            CallError pidError;
            const guint owner = atspi_accessible_get_process_id(application.get(), pidError.slot());
            if (pidError.failed() || static_cast<std::int64_t>(owner) != *pid) continue;
        }
        GRef<AtspiAccessible> window = windowAt(application.get(), x, y);
        if (!window) continue;
        GRef<AtspiAccessible> element = deepestAt(std::move(window), x, y);
        return readAttributes(element.get());
    }
    return std::nullopt;
}

}  // namespace

AtspiElementReader::AtspiElementReader(AtspiConnection& connection) : connection_(connection) {}

// A question still queued holds only the connection, which outlives the reader.
AtspiElementReader::~AtspiElementReader() = default;

std::optional<AccessibleAttributes> AtspiElementReader::attributesOfElementAt(
    Point globalPoint, std::optional<std::int32_t> applicationPID) {
    auto answer = std::make_shared<std::promise<std::optional<AccessibleAttributes>>>();
    std::future<std::optional<AccessibleAttributes>> future = answer->get_future();
    connection_.run([&connection = connection_, answer, globalPoint, applicationPID] {
        answer->set_value(connection.ready() ? queryElementAt(globalPoint, applicationPID) : std::nullopt);
    });
    if (future.wait_for(std::chrono::duration<double>(answerTimeoutSeconds)) != std::future_status::ready) {
        return std::nullopt;
    }
    return future.get();
}

void AtspiElementReader::readAttributesOfElementAt(Point globalPoint, std::optional<std::int32_t> applicationPID,
                                                   AttributesCompletion completion) {
    // The D-Bus calls have their own short time-outs, so a hung application
    // delays this answer and those queued after it, never the caller.
    connection_.run([&connection = connection_, globalPoint, applicationPID, completion = std::move(completion)] {
        completion(connection.ready() ? queryElementAt(globalPoint, applicationPID) : std::nullopt);
    });
}

}  // namespace vistrel

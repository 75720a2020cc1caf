#pragma once

#include <QDBusConnection>

#include "platform/AccessibilityBus.hpp"

namespace vistrel::qt {

// The accessibility bus's switch on the session bus: the IsEnabled property
// of org.a11y.Status, which the desktop's accessibility service publishes
// at /org/a11y/bus (started on demand by the session bus).
class QtAccessibilityBus final : public AccessibilityBus {
public:
    // The user's session bus unless another connection is given.
    QtAccessibilityBus();
    explicit QtAccessibilityBus(const QDBusConnection& connection);

    std::optional<bool> isEnabled() const override;
    bool enable() override;

private:
    QDBusConnection connection_;
};

}  // namespace vistrel::qt

/*
 * Reads and sets the desktop's accessibility switch through blocking D-Bus property calls. Both
 * methods address the same object and property and differ in the call and in how they judge the
 * reply. The calling thread may wait up to the reply timeout, and a missing connection is reported
 * at once.
 */
#include "platform/qt/QtAccessibilityBus.hpp"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace vistrel::qt {

namespace {

const QString kService = QStringLiteral("org.a11y.Bus");
const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kEnabled = QStringLiteral("IsEnabled");
// Starting the service on demand takes a moment; a desktop without one
// answers at once with an error.
constexpr int kReplyTimeoutMs = 3000;

}  // namespace

QtAccessibilityBus::QtAccessibilityBus() : connection_(QDBusConnection::sessionBus()) {}

QtAccessibilityBus::QtAccessibilityBus(const QDBusConnection& connection) : connection_(connection) {}

std::optional<bool> QtAccessibilityBus::isEnabled() const {
    QDBusConnection bus = connection_;
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    get << kStatus << kEnabled;
    const QDBusMessage reply = bus.call(get, QDBus::Block, kReplyTimeoutMs);
    // No answer, an error or an empty reply means the state is unknown, which is kept apart from a
    // switch that is off.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // Get wraps the property's value in a D-Bus variant, so it is unwrapped before its type is
    // checked.
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    if (value.metaType().id() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
}

bool QtAccessibilityBus::enable() {
    QDBusConnection bus = connection_;
    if (!bus.isConnected()) return false;
    QDBusMessage set = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Set"));
    // Set expects a variant as its third argument; a bare bool would give the call a different
    // signature.
    set << kStatus << kEnabled << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = bus.call(set, QDBus::Block, kReplyTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace vistrel::qt

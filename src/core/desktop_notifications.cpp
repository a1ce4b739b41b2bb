#include "core/desktop_notifications.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

namespace kasro {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 3000;
}  // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus) : m_bus(bus) {}

QCoro::Task<bool> DesktopNotifications::init(ClickHandler onClick) {
    m_onClick = std::move(onClick);
    QDBusConnection bus = m_bus;
    if (!bus.isConnected()) co_return false;
    if (!m_listening) {
        m_listening = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                  SLOT(actionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint)));
    }
    // The service must answer, not merely be named: a bus without one would swallow every notice.
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
    const QDBusMessage reply = co_await bus.asyncCall(call, kCallTimeoutMs);
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<> DesktopNotifications::show(int id, QString title, QString body, QString payload) {
    QDBusConnection bus = m_bus;
    if (!bus.isConnected()) co_return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // A notice replaces the last one shown with the same id.
    call << QStringLiteral("Kasro") << m_serverIds.value(id, 0u) << QString() << title << body
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << QVariantMap() << qint32(-1);
    const QDBusMessage reply = co_await bus.asyncCall(call, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return;
    const uint serverId = reply.arguments().constFirst().toUInt();
    if (const auto old = m_serverIds.constFind(id); old != m_serverIds.cend() && *old != serverId)
        m_payloads.remove(*old);
    m_serverIds.insert(id, serverId);
    m_payloads.insert(serverId, payload);
}

void DesktopNotifications::actionInvoked(uint serverId, const QString& actionKey) {
    // Only our own notices: the service tells every listener about every application's clicks.
    const auto found = m_payloads.constFind(serverId);
    if (found == m_payloads.cend() || actionKey != QLatin1String("default")) return;
    if (m_onClick) m_onClick(*found);
}

void DesktopNotifications::notificationClosed(uint serverId, uint) {
    // The payload stays until the id is reused: the click may arrive after the close.
    Q_UNUSED(serverId);
}

}  // namespace kasro

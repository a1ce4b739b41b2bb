// The Linux desktop's notification service (org.freedesktop.Notifications on the session bus),
// made by the application itself and installed into the platform registry at start.
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>

#include "platform/notifications.h"

namespace kasro {

class DesktopNotifications : public QObject, public Notifications {
    Q_OBJECT
public:
    // The session bus unless another connection is given (tests run their own bus).
    explicit DesktopNotifications(const QDBusConnection& bus = QDBusConnection::sessionBus());
    QCoro::Task<bool> init(ClickHandler onClick) override;
    QCoro::Task<> show(int id, QString title, QString body, QString payload) override;

private Q_SLOTS:
    void actionInvoked(uint serverId, const QString& actionKey);
    void notificationClosed(uint serverId, uint reason);

private:
    QDBusConnection m_bus;
    ClickHandler m_onClick;
    bool m_listening = false;
    // Our id -> the service's id of the last notice shown with it (its replace id).
    QHash<int, uint> m_serverIds;
    // The service's id -> the payload of that notice.
    QHash<uint, QString> m_payloads;
};

}  // namespace kasro

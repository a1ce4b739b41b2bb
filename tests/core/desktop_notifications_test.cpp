// The desktop notification backend against a stand-in notification service on a private message bus.
#include "core/desktop_notifications.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>

#include "support/coro.h"

namespace kasro {
namespace {

using test::pump;
using test::runTask;

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kName = QStringLiteral("org.freedesktop.Notifications");

// Answers GetServerInformation and Notify as a desktop's service does, numbering its notices.
class StandInService : public QDBusVirtualObject {
public:
    // One Notify call, read by argument position: 1 is the id to replace, 3 the summary, 4 the
    // body and 5 the action list; positions 0 and 2 are not kept.
    struct Call {
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
    };
    // Gives no introspection data; handleMessage tells calls apart by member name only.
    QString introspect(const QString&) const override { return {}; }
    // Returns true only for the two members it answers; any other member is reported as unhandled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("GetServerInformation")) {
            // The four strings follow GetServerInformation's reply: name, vendor, version and spec
            // version.
            connection.send(message.createReply(QVariantList{QStringLiteral("Stand-in"), QStringLiteral("Kasro tests"),
                                                             QStringLiteral("1.0"), QStringLiteral("1.2")}));
            return true;
        }
        if (message.member() == QLatin1String("Notify")) {
            const QVariantList a = message.arguments();
            // QVariantList::value gives an invalid variant past the end, so a short message is
            // recorded with 0 and empty texts instead of failing.
            calls << Call{a.value(1).toUInt(), a.value(3).toString(), a.value(4).toString(), a.value(5).toStringList()};
            // A nonzero replacesId is echoed back; otherwise ids count up from 100. Example:
            // Notify(0) gets 100, then Notify(0) gets 101, then Notify(100) gets 100 and nextId
            // stays 102.
            const uint id = calls.last().replacesId ? calls.last().replacesId : nextId++;
            connection.send(message.createReply(QVariant::fromValue(id)));
            return true;
        }
        return false;
    }
    QList<Call> calls;
    uint nextId = 100;
};

// A message bus of its own for one test, stopped when the test ends.
class PrivateBusTest : public ::testing::Test {
protected:
    // Starts a session daemon of its own and reads its address. When dbus-daemon is not on the
    // path, the test is skipped instead of failed.
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
        // --nofork keeps the daemon a child that TearDown can kill; --print-address=1 writes the
        // bus address to stdout.
        m_daemon.start(daemon,
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted(5000));
        ASSERT_TRUE(m_daemon.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        // Two named connections make the client and the service separate peers on the bus, so the
        // notices cross it as real messages.
        client =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("kasro-client")));
        service =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("kasro-service")));
        ASSERT_TRUE(client->isConnected());
        ASSERT_TRUE(service->isConnected());
    }
    // The connection objects are released before disconnectFromBus drops the named connections,
    // and the daemon is killed last.
    void TearDown() override {
        client.reset();
        service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("kasro-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("kasro-service"));
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    // Tests that skip this see a bus where no one owns the notification name.
    void startService() {
        ASSERT_TRUE(service->registerVirtualObject(kPath, &standIn));
        ASSERT_TRUE(service->registerService(kName));
    }
    // Sends ActionInvoked with the notice id and action key, which is how a desktop reports a
    // click on a notice.
    void click(uint id, const QString& action) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kName, QStringLiteral("ActionInvoked"));
        signal << id << action;
        service->send(signal);
    }

    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<QDBusConnection> service;
    StandInService standIn;

private:
    QProcess m_daemon;
};

TEST_F(PrivateBusTest, ABusWithoutTheServiceIsNotReady) {
    DesktopNotifications notices(*client);
    EXPECT_FALSE(runTask(notices.init({})));
    runTask(notices.show(1, "Title", "Body", "out"));  // nothing to send to, nothing fails
}

TEST_F(PrivateBusTest, NoticesReplaceTheirOwnIdAndClicksCarryThePayload) {
    startService();
    DesktopNotifications notices(*client);
    QStringList clicks;
    ASSERT_TRUE(runTask(notices.init([&](const QString& payload) { clicks << payload; })));

    runTask(notices.show(1, "A product is now out of stock", "Sugar 1 kg", "out"));
    runTask(notices.show(3, "1 more batch now expires within 30 days", "Open Kasro to see them.", "expiry"));
    runTask(notices.show(1, "2 more products are now out of stock", "Tea, Rice", "out"));
    ASSERT_EQ(standIn.calls.size(), 3);
    EXPECT_EQ(standIn.calls[0].replacesId, 0u);
    EXPECT_EQ(standIn.calls[0].summary, "A product is now out of stock");
    EXPECT_EQ(standIn.calls[0].body, "Sugar 1 kg");
    EXPECT_EQ(standIn.calls[0].actions, QStringList({"default", "Open"}));
    EXPECT_EQ(standIn.calls[1].replacesId, 0u);    // another id: a notice of its own
    EXPECT_EQ(standIn.calls[2].replacesId, 100u);  // the same id replaces the last one shown

    // 101 maps to the "expiry" payload and 100 to "out". The other two signals must be ignored.
    click(101, QStringLiteral("default"));
    click(100, QStringLiteral("default"));
    click(100, QStringLiteral("other"));  // not the notice's own action
    click(7, QStringLiteral("default"));  // another application's notice
    // Waits for the two expected clicks, then pumps a little longer so that a wrongly accepted
    // third click would also show up.
    test::waitUntil([&] { return clicks.size() >= 2; });
    pump(20);
    EXPECT_EQ(clicks, QStringList({"expiry", "out"}));
}

}  // namespace
}  // namespace kasro

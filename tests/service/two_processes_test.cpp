// Two devices of one online shop as two processes, each with its own data folder, syncing through the
// running service: what one device writes through the store arrives on the other.
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include "service_fixture.h"

namespace kasro::test {
namespace {

// One headless device program; commands go in one line at a time, each answers one line.
class DeviceProcess {
public:
    DeviceProcess(const QString& dataDir, const QString& apiBase) {
        QDir().mkpath(dataDir);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KASRO_DATA_DIR"), dataDir);
        env.insert(QStringLiteral("KASRO_API_BASE"), apiBase);
        m_proc.setProcessEnvironment(env);
        m_proc.setProgram(QStringLiteral(KASRO_DEVICE_FILE));
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start();
        m_started = m_proc.waitForStarted(-1) && readLine() == "ready";
    }
    ~DeviceProcess() {
        if (m_proc.state() == QProcess::NotRunning) return;
        m_proc.write("quit\n");
        if (!m_proc.waitForFinished(30000)) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    bool started() const { return m_started; }

    // The command's JSON answer; a failed command fails the test and answers null.
    Json ask(const QString& command) {
        m_proc.write(command.toUtf8() + '\n');
        const std::string line = readLine();
        if (line.rfind("ok ", 0) == 0) return Json::parse(line.substr(3));
        ADD_FAILURE() << command.toStdString() << ": " << line;
        return Json();
    }

private:
    // As long as it takes (a hung device is a hung test, which the per-test time-out stops and
    // names); a device that ended answers "no answer" at once.
    std::string readLine() {
        while (!m_buffer.contains('\n')) {
            if (!m_proc.waitForReadyRead(-1)) return "no answer";
            m_buffer += m_proc.readAllStandardOutput();
        }
        const qsizetype end = m_buffer.indexOf('\n');
        const std::string line = m_buffer.left(end).toStdString();
        m_buffer.remove(0, end + 1);
        return line;
    }

    QProcess m_proc;
    QByteArray m_buffer;
    bool m_started = false;
};

class TwoProcesses : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        ASSERT_FALSE(signUp(QStringLiteral("two@shop.pk")).token.isEmpty());
        const QString base = QStringLiteral("http://127.0.0.1:%1/api").arg(port);
        a = std::make_unique<DeviceProcess>(tempPath(QStringLiteral("a")), base);
        b = std::make_unique<DeviceProcess>(tempPath(QStringLiteral("b")), base);
        ASSERT_TRUE(a->started() && b->started());
        for (DeviceProcess* d : {a.get(), b.get()})
            ASSERT_EQ(d->ask(QStringLiteral("signin two@shop.pk secret-pass")), true);
    }
    void TearDown() override {
        a.reset();
        b.reset();
        ServiceTest::TearDown();
    }

    std::unique_ptr<DeviceProcess> a;
    std::unique_ptr<DeviceProcess> b;
};

TEST_F(TwoProcesses, ACustomerDeletedOnOneGoesFromTheOther) {
    const QString ali = a->ask(QStringLiteral("customer Ali 0300")).get<QString>();
    EXPECT_EQ(a->ask(QStringLiteral("sync")), 0);
    EXPECT_EQ(b->ask(QStringLiteral("sync")), 0);
    const QString rows = QStringLiteral("rows SELECT uid FROM customers");
    EXPECT_EQ(b->ask(rows), Json::parse(R"([{"uid": ")" + ali.toStdString() + R"("}])"));
    b->ask(QStringLiteral("forget ") + ali);
    EXPECT_EQ(b->ask(QStringLiteral("sync")), 0);  // the deletion went: nothing waits
    EXPECT_EQ(a->ask(QStringLiteral("sync")), 0);
    for (DeviceProcess* d : {a.get(), b.get()}) {
        EXPECT_EQ(d->ask(rows), Json::array());
        EXPECT_EQ(d->ask(QStringLiteral("rows SELECT COUNT(*) AS n FROM sync_tombstones")),
                  Json::parse(R"([{"n": 0}])"));
    }
}

TEST_F(TwoProcesses, ASaleArrivesNumberedAndAnEditMadeOnBothSettlesNewerWins) {
    const QString tea = a->ask(QStringLiteral("product Tea 10")).get<QString>();
    const QString sale = a->ask(QStringLiteral("sell ") + tea + QStringLiteral(" 3")).get<QString>();
    EXPECT_EQ(a->ask(QStringLiteral("sale ") + sale)["ref"], "S-new");
    EXPECT_EQ(a->ask(QStringLiteral("sync")), 0);
    EXPECT_EQ(a->ask(QStringLiteral("sale ") + sale)["ref"], "S-00001");

    EXPECT_EQ(b->ask(QStringLiteral("sync")), 0);
    const Json doc = b->ask(QStringLiteral("sale ") + sale);
    EXPECT_EQ(doc["ref"], "S-00001");
    ASSERT_EQ(doc["items"].size(), 1u);
    EXPECT_EQ(doc["items"][0]["qty"], 3.0);
    EXPECT_EQ(b->ask(QStringLiteral("rows SELECT CAST(SUM(qty_delta) AS INTEGER) AS n FROM stock_moves")),
              Json::parse(R"([{"n": 7}])"));

    // B's edit is older than A's, by ten minutes (far beyond what the devices' estimates of the
    // service's clock may be off): after both have synced, A's name stands on both.
    b->ask(QStringLiteral("rename ") + tea + QStringLiteral(" Green"));
    EXPECT_EQ(b->ask(QStringLiteral("age ") + tea + QStringLiteral(" 600000")), 1);  // still to be sent
    a->ask(QStringLiteral("rename ") + tea + QStringLiteral(" Black"));
    for (DeviceProcess* d : {a.get(), b.get(), a.get()}) EXPECT_EQ(d->ask(QStringLiteral("sync")), 0);
    const QString name = QStringLiteral("rows SELECT name, dirty FROM medicines");
    for (DeviceProcess* d : {a.get(), b.get()})
        EXPECT_EQ(d->ask(name), Json::parse(R"([{"name": "Black", "dirty": 0}])"));
}

}  // namespace
}  // namespace kasro::test

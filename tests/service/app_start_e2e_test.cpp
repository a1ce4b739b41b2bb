// The built program, started offscreen on an empty data folder against the local service.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "service/service_fixture.h"

namespace kasro::test {
namespace {

class AppStartTest : public ServiceTest {
protected:
    // Everything the program could write or reach stays in the test's folder: no keyring, no bus.
    QProcessEnvironment isolated() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* dir : {"home", "config", "data", "cache", "runtime", "appdata"})
            QDir().mkpath(tempPath(QString::fromLatin1(dir)));
        QFile::setPermissions(tempPath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("HOME"), tempPath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tempPath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), tempPath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), tempPath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tempPath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + tempPath(QStringLiteral("runtime/no-bus")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KASRO_DATA_DIR"), tempPath(QStringLiteral("appdata")));
        env.insert(QStringLiteral("KASRO_API_BASE"), QStringLiteral("http://127.0.0.1:%1/api").arg(port));
        return env;
    }
};

TEST_F(AppStartTest, TheBuiltProgramReachesTheSignInPageAndExitsCleanly) {
    QProcess program;
    QProcessEnvironment env = isolated();
    env.insert(QStringLiteral("KASRO_QUIT_AT"), QStringLiteral("sign-in"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(tempDir());
    program.start(QStringLiteral(KASRO_PROGRAM_FILE), QStringList());
    ASSERT_TRUE(program.waitForStarted());
    // The program ends itself once the sign-in page is up; one that hangs is stopped and named by the
    // per-test time-out, so no deadline here races a loaded machine.
    if (!program.waitForFinished(-1)) {
        program.kill();
        program.waitForFinished();
        FAIL() << "Kasro did not end: " << program.readAllStandardError().toStdString();
    }
    const QString log = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << log.toStdString();
    // The splash first, then the sign-in page, and nothing failed on the way.
    const qsizetype splash = log.indexOf(QStringLiteral("Root gate: splash page"));
    const qsizetype signIn = log.indexOf(QStringLiteral("Root gate: sign-in page"));
    EXPECT_GE(splash, 0) << log.toStdString();
    EXPECT_GT(signIn, splash) << log.toStdString();
    for (const char* failure : {"Uncaught error", "Zone error", "Widget build error", "start-up error page"})
        EXPECT_FALSE(log.contains(QLatin1String(failure))) << failure << "\n" << log.toStdString();
    // The database was made in the data folder given.
    EXPECT_TRUE(QFile::exists(tempPath(QStringLiteral("appdata/kasro.db"))));
}

}  // namespace
}  // namespace kasro::test

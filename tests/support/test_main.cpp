// The one test main: Qt's offscreen platform, a QApplication, and a data folder inside a temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/notify.h"
#include "data/settings_seams.h"
#include "sync/store_hooks.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv(kasro::Notify::kTestRunVariable, "1");  // no desktop notices from a test run
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dataDir;
    qputenv("KASRO_DATA_DIR", dataDir.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kasro"));
    kasro::installSettingsSeams();  // as the application does at start
    kasro::installNumberingSeam();
    kasro::installSessionSync();
    return RUN_ALL_TESTS();
}

// The one test main: Qt's offscreen platform, a QApplication, and a data folder inside a temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "data/settings_seams.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dataDir;
    qputenv("KASRO_DATA_DIR", dataDir.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kasro"));
    kasro::installSettingsSeams();  // as the application does at start
    return RUN_ALL_TESTS();
}

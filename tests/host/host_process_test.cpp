// The built program, started in a temporary folder with its data folder beside it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "support/temp_dir.h"

namespace kasro {
namespace {

// Result of one run of the program. Standard output and error are split into lines with empty
// lines dropped, and exitCode stays -1 when the program never ended.
struct ProgramRun {
    int exitCode = -1;
    bool crashed = false;
    QStringList out;
    QStringList errLines;

    // Returns the rest of the first "key=" line. "<missing>" is returned instead of an empty
    // string, so a key that was never printed cannot match an expected empty value.
    QString value(const QString& key) const {
        for (const QString& line : out) {
            if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
        }
        return QStringLiteral("<missing>");
    }
};

class HostProcessTest : public test::TempDirTest {
protected:
    // The runtime folder is limited to its owner because Qt warns on standard error about a
    // runtime folder with wider permissions, and such a line would break the checks that expect
    // exactly one error line.
    void SetUp() override {
        QDir(tempDir()).mkpath(QStringLiteral("data"));
        QDir(tempDir()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(tempPath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A copy, not a link: the program finds its data folder beside its own file.
        ASSERT_TRUE(QFile::copy(QStringLiteral(KASRO_PROGRAM_FILE), program()));
    }

    // The program is copied as "Kasro" into the temporary folder, and data() names files in the
    // data folder beside it.
    QString program() const { return tempPath(QStringLiteral("Kasro")); }
    QString data(const QString& name) const { return tempPath(QStringLiteral("data/") + name); }

    // Whatever library is given is installed under the name app.so, the file the program looks for
    // in its data folder.
    void installLibrary(const QString& file) { ASSERT_TRUE(QFile::copy(file, data(QStringLiteral("app.so")))); }

    // Copies only the manifest and the brand mark, which are the files the start tests need
    // present or remove one by one.
    void installAssets() {
        const QDir source(QStringLiteral(KASRO_ASSETS_DIR));
        QDir target(data(QStringLiteral("assets")));
        target.mkpath(QStringLiteral("brand"));
        for (const QString& name : {QStringLiteral("manifest.json"), QStringLiteral("brand/kasro_mark.svg")})
            ASSERT_TRUE(QFile::copy(source.filePath(name), target.filePath(name))) << name.toStdString();
    }

    // KASRO_DATA_DIR and XDG_RUNTIME_DIR point into the temporary folder, so a run writes nothing
    // outside it. A run that is still going after 30 seconds is killed and reaped, a failure is
    // recorded, and the run comes back with exit code -1 and no output.
    ProgramRun start(const QStringList& arguments = {}, const QString& platform = QStringLiteral("offscreen")) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tempPath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("KASRO_DATA_DIR"), tempPath(QStringLiteral("appdata")));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(tempDir());
        process.start(program(), arguments);
        ProgramRun run;
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "Kasro did not end";
            return run;
        }
        // An abnormal exit status counts as a crash, whatever exit code the process reports.
        run.crashed = process.exitStatus() != QProcess::NormalExit;
        run.exitCode = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        run.errLines = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return run;
    }

    // Exit code 1, exactly one error line naming the cause, and nothing of the application ran.
    void expectFailedStart(const ProgramRun& run, const QString& cause) {
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.errLines.size(), 1) << run.errLines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(run.errLines.first().startsWith(QStringLiteral("Kasro cannot start: ")));
        EXPECT_TRUE(run.errLines.first().contains(cause)) << run.errLines.first().toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
};

// With assets present but no app.so, the missing library must be the cause that is named.
TEST_F(HostProcessTest, WithoutTheApplicationLibraryItExitsWithOneErrorLine) {
    installAssets();
    expectFailedStart(start(), QStringLiteral("app.so is missing"));
}

TEST_F(HostProcessTest, DamagedApplicationLibrariesExitWithOneErrorLine) {
    installAssets();
    {
        QFile damaged(data(QStringLiteral("app.so")));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // The file begins like an ELF file but holds only text, so loading it fails and "cannot be
        // loaded" is reported.
        damaged.write(
            "\x7f"
            "ELF but not really a library");
    }
    expectFailedStart(start(), QStringLiteral("cannot be loaded"));

    // A real library that is no application library.
    QFile::remove(data(QStringLiteral("app.so")));
    // A genuine shared library from beside the program loads, but it is no application library, so
    // the start reports it as damaged.
    installLibrary(QFileInfo(QStringLiteral(KASRO_PROGRAM_FILE))
                       .dir()
                       .filePath(QStringLiteral("libkasro_plugin_link_launcher.so")));
    expectFailedStart(start(), QStringLiteral("damaged"));
}

// The steps build on each other. First no assets folder exists, then one listed file is missing,
// and then the manifest lists a path outside the assets folder.
TEST_F(HostProcessTest, MissingAssetsStopTheStartWithOneErrorLine) {
    installLibrary(QStringLiteral(KASRO_PROBE_APP_FILE));
    expectFailedStart(start(), QStringLiteral("assets folder"));

    installAssets();
    QFile::remove(data(QStringLiteral("assets/brand/kasro_mark.svg")));
    expectFailedStart(start(), QStringLiteral("kasro_mark.svg is missing"));

    QFile manifest(data(QStringLiteral("assets/manifest.json")));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // From data/assets, "../../Kasro" reaches the program file itself, so a manifest entry that
    // leaves the assets folder must make the start fail as damaged.
    manifest.write("{\"files\": [\"../../Kasro\"]}");
    manifest.close();
    expectFailedStart(start(), QStringLiteral("damaged"));
}

// The real application library is also stopped by the asset check before any of its code runs.
TEST_F(HostProcessTest, RealApplicationLibraryWithMissingAssetsNeverStarts) {
    installLibrary(QStringLiteral(KASRO_APP_FILE));
    expectFailedStart(start(), QStringLiteral("assets folder"));
}

// An unknown platform name leaves Qt without a window system. The run must still end with code 1,
// not crash.
TEST_F(HostProcessTest, NoDisplayForTheWindowExitsWithOneAndNoCrash) {
    installLibrary(QStringLiteral(KASRO_PROBE_APP_FILE));
    installAssets();
    const ProgramRun run = start({}, QStringLiteral("no-such-display"));
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    // Qt's own warnings come first; the program's error line is the last.
    ASSERT_FALSE(run.errLines.isEmpty());
    EXPECT_TRUE(run.errLines.last().startsWith(QStringLiteral("Kasro cannot start: ")))
        << run.errLines.last().toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}

TEST_F(HostProcessTest, ShowsTheWindowAfterTheFirstFrameAndExitsZeroWhenClosed) {
    installLibrary(QStringLiteral(KASRO_PROBE_APP_FILE));
    installAssets();
    // A 1366x768 screen: the 1366x820 window is fitted to it.
    QFile screens(tempPath(QStringLiteral("screens.json")));
    ASSERT_TRUE(screens.open(QIODevice::WriteOnly));
    screens.write(R"({"screens":[{"name":"S","x":0,"y":0,"width":1366,"height":768,"logicalDpi":96,"dpr":1}]})");
    screens.close();
    // Besides a plain argument, the arguments include one with a space and one empty string, to
    // check that each arrives unchanged and in place.
    const ProgramRun run = start({QStringLiteral("--demo"), QStringLiteral("two words"), QString()},
                                 QStringLiteral("offscreen:configfile=") + screens.fileName());
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.errLines.isEmpty()) << run.errLines.join(QLatin1Char('|')).toStdString();

    // At least one frame was drawn while the window was still hidden, so the window appeared only
    // after content was ready.
    EXPECT_GE(run.value(QStringLiteral("frames_before_shown")).toInt(), 1);
    EXPECT_EQ(run.value(QStringLiteral("visible_at_first_frame")), QStringLiteral("0"));
    // The program's own path is never passed; order and empty arguments are kept.
    EXPECT_EQ(run.value(QStringLiteral("arguments")), QStringLiteral("[\"--demo\",\"two words\",\"\"]"));
    EXPECT_EQ(run.value(QStringLiteral("plugins")),
              QStringLiteral("short_sounds,camera,file_picker,secure_storage,printing,sharing,link_launcher"));
    EXPECT_EQ(run.value(QStringLiteral("title")), QStringLiteral("Kasro"));
    // The window with its frame (2 px a side on this platform) fills the screen.
    EXPECT_EQ(run.value(QStringLiteral("size")), QStringLiteral("1362x764"));
    EXPECT_EQ(run.value(QStringLiteral("minimum")), QStringLiteral("420x600"));
    EXPECT_EQ(run.value(QStringLiteral("content_fills")), QStringLiteral("1"));
    EXPECT_EQ(run.value(QStringLiteral("icon_sizes")), QStringLiteral("16,24,32,48,64,128,256"));
    EXPECT_EQ(run.value(QStringLiteral("application")), QStringLiteral("Kasro 1.1.3+14"));
}

// With no arguments at all, the report must still be a valid JSON array, not a missing value.
TEST_F(HostProcessTest, NoArgumentsGiveAnEmptyList) {
    installLibrary(QStringLiteral(KASRO_PROBE_APP_FILE));
    installAssets();
    const ProgramRun run = start();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.value(QStringLiteral("arguments")), QStringLiteral("[]"));
}

}  // namespace
}  // namespace kasro

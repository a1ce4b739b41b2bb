// The service's publish-update command and its downloads: the feed it writes, the installer it serves
// byte for byte, and what it refuses.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "core/records.h"
#include "service/service_fixture.h"

namespace kasro::test {
namespace {

using PublishUpdate = ServiceTest;

TEST_F(PublishUpdate, TheFeedNamesTheCopiedInstallerWithItsSizeAndDigest) {
    // The installer is 700,004 bytes, 700000 'q' followed by "tail", so a copy that is cut short
    // or padded changes both the size and the SHA-256 checked below.
    const QByteArray bytes = QByteArray(700000, 'q') + QByteArray("tail");
    const QString setup = tempPath(QStringLiteral("in.exe"));
    {
        QFile f(setup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // admin runs the program a second time on the same data folder and returns its exit code; zero
    // means the command published.
    ASSERT_EQ(admin({"publish-update", setup, "--version", "1.2.0", "--build", "15", "--min-build", "13", "--notes",
                     "Faster bills."}),
              0);
    const Reply feed = get("/downloads/latest-windows.json");
    ASSERT_EQ(feed.status, 200) << feed.raw;
    EXPECT_EQ(asStr(feed.body["version"]), "1.2.0");
    EXPECT_EQ(asInt(feed.body["build"]), 15);
    EXPECT_EQ(asInt(feed.body["min_build"]), 13);
    EXPECT_EQ(asStr(feed.body["notes"]), "Faster bills.");
    // The served name comes from the version, not from the input file: in.exe is published as
    // Kasro-Setup-1.2.0.exe.
    EXPECT_EQ(asStr(feed.body["url"]), "/downloads/Kasro-Setup-1.2.0.exe");
    EXPECT_EQ(asStr(feed.body["platform"]), "windows");  // a computer of another kind does not install it
    EXPECT_EQ(asInt(feed.body["size"]), bytes.size());
    EXPECT_EQ(asStr(feed.body["sha256"]),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    const Reply file = get("/downloads/Kasro-Setup-1.2.0.exe");
    ASSERT_EQ(file.status, 200);
    // raw holds the whole body as a std::string, so this compares every byte and not only the
    // length.
    EXPECT_TRUE(file.raw == bytes.toStdString());
    // A setup name that was never published gets 404, not some other installer.
    EXPECT_EQ(get("/downloads/Kasro-Setup-9.exe").status, 404);
}

TEST_F(PublishUpdate, BadArgumentsPublishNothing) {
    const QString setup = tempPath(QStringLiteral("in.exe"));
    {
        QFile f(setup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Each case differs from a valid call by one flaw: a path separator in the version, a trailing
    // newline in it, no build at all, a build that is not a whole number, or an installer file
    // that does not exist.
    const QList<QStringList> cases = {
        {"publish-update", setup, "--version", "../1.2.0", "--build", "15"},
        {"publish-update", setup, "--version", "1.2.0\n", "--build", "15"},
        {"publish-update", setup, "--version", "1.2.0"},
        {"publish-update", setup, "--version", "1.2.0", "--build", "15.0"},
        {"publish-update", tempPath(QStringLiteral("missing.exe")), "--version", "1.2.0", "--build", "15"},
    };
    for (const QStringList& args : cases) EXPECT_NE(admin(args), 0) << args.join(' ').toStdString();
    // Besides the non-zero exit codes, no feed file may exist afterwards, so a refused command may
    // not leave part of a publish behind.
    EXPECT_FALSE(
        QDir(QDir(dataDir()).filePath(QStringLiteral("downloads"))).exists(QStringLiteral("latest-windows.json")));
}

}  // namespace
}  // namespace kasro::test

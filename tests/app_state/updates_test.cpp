// The update service: reading the feed, the versions it offers, what the user skipped or put off, and
// the installer's download, checksum and start, over a small web host of the test's own.
#include "app_state/updates.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <mutex>
#include <thread>

#include "core/detached_task.h"
#include "core/records.h"
#include "data/api_client.h"
#include "data/store.h"
#include "data/store_fixture.h"
#include "support/api_error.h"
#include "support/coro.h"
#include "support/fake_service.h"
#include "support/manual_timers.h"

namespace kasro::test {
namespace {

// A web host with the feed and one installer; the installer may come with or without a length, and
// may stop after its first piece until the test releases it.
class WebHost {
public:
    // Registers the feed, redirect and installer routes, binds to a free loopback port, runs the
    // server on its own thread and spins until it is running, so the first request a test makes
    // always finds it listening.
    WebHost() {
        // Only this computer's feed: a check that asked for another computer's would find nothing.
        m_server.Get(Updates::feedPath().toStdString(), [this](const httplib::Request& req, httplib::Response& res) {
            // Handlers run on the server's threads, so the request log, the token flag and the
            // file count that the test reads back are kept under m_mutex.
            std::lock_guard lock(m_mutex);
            // Records the "t" query value of each feed request; httplib gives an empty string when
            // the parameter is absent, which the check test would catch.
            m_feedQueries.push_back(req.get_param_value("t"));
            // Sticky: once any request carries an Authorization header the flag stays true, so one
            // leaked token anywhere fails the test.
            m_sawToken = m_sawToken || req.has_header("Authorization");
            res.status = feedStatus;
            res.set_content(feedBody, "application/json");
        });
        // Answers 302 with whatever redirectTo holds, so a test can steer a download towards an
        // unsafe address or back to this host.
        m_server.Get("/moved", [this](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", redirectTo);
        });
        // Counts the request, optionally parks before answering, then streams the installer in
        // pieces of at most 4096 bytes, with or without a length.
        m_server.Get("/files/setup.exe", [this](const httplib::Request& req, httplib::Response& res) {
            // The hold is the request's own: the test drops its copy once it has released it.
            std::shared_ptr<AnswerHold> held;
            {
                std::lock_guard lock(m_mutex);
                ++m_fileRequests;
                m_sawToken = m_sawToken || req.has_header("Authorization");
                // Copied under the lock because setAnswerHold may swap or clear it from the test
                // thread; the local shared_ptr keeps the hold alive while this request waits on
                // it.
                held = answerHold;
            }
            // The predicate reads m_stopping, which the destructor sets before it releases the
            // holds.
            if (held) held->wait([this] { return m_stopping.load(); });
            res.status = fileStatus;
            // A non-200 answer carries no body at all.
            if (fileStatus != 200) return;
            const auto piece = [this](size_t offset, size_t length, httplib::DataSink& sink) {
                // The smallest of what was asked, 4096, and what is left: for the 50009-byte
                // installer at offset 49152 that is min(857, 4096, 857) = 857.
                const size_t n = std::min<size_t>({length, 4096, size_t(file.size()) - offset});
                // Only pieces after the first wait, so the first 4096 bytes arrive and received()
                // turns positive before the download stalls.
                if (offset > 0 && hold) hold->wait([this] { return m_stopping.load(); });
                if (offset > 0 && cutAfterFirstPiece) return false;  // the connection breaks off
                return sink.write(file.constData() + offset, n);
            };
            // A length lets the client count progress from the header; the chunked branch leaves
            // only the feed's size to go by.
            if (announceLength) {
                res.set_content_provider(size_t(file.size()), "application/octet-stream", piece);
            } else {
                res.set_chunked_content_provider("application/octet-stream",
                                                 [this, piece](size_t offset, httplib::DataSink& sink) {
                                                     // Once the offset reaches the end, done() closes the
                                                     // chunked body; returning true keeps the stream from
                                                     // being treated as broken.
                                                     if (offset >= size_t(file.size())) {
                                                         sink.done();
                                                         return true;
                                                     }
                                                     // Offers everything left; piece still caps it at
                                                     // 4096 bytes.
                                                     return piece(offset, size_t(file.size()) - offset, sink);
                                                 });
            }
        });
        m_server.set_keep_alive_max_count(1);  // no connection outlives its answer: the host stops at once
        // Binding to any port on loopback returns the port that was chosen, which origin() then
        // reports.
        port = m_server.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks on this thread until stop() is called from the destructor.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Order matters: m_stopping is set first so any parked handler's wait predicate is true, then
    // both holds are released, then the server stops and the thread is joined; a handler still
    // parked on a hold could otherwise keep the join waiting.
    ~WebHost() {
        m_stopping = true;
        if (hold) hold->release();
        if (answerHold) answerHold->release();
        m_server.stop();
        m_thread.join();
    }
    // SetUp points the client at this origin plus "/api", and entry() points downloads at this
    // origin's installer route.
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    int fileRequests() {
        std::lock_guard lock(m_mutex);
        return m_fileRequests;
    }
    bool sawToken() {
        std::lock_guard lock(m_mutex);
        return m_sawToken;
    }
    std::vector<std::string> feedQueries() {
        std::lock_guard lock(m_mutex);
        return m_feedQueries;
    }

    // Filled in from the bound port by the constructor.
    int port = 0;
    // The fields below are set by the test between requests and read by the handlers.
    int feedStatus = 200;
    std::string feedBody = "{}";
    int fileStatus = 200;
    QByteArray file;
    bool announceLength = true;
    // Atomic because the test flips it while the server thread reads it inside piece.
    std::atomic<bool> cutAfterFirstPiece{false};
    std::string redirectTo;
    std::shared_ptr<AnswerHold> hold;        // after the first piece
    std::shared_ptr<AnswerHold> answerHold;  // before the answer starts
    // Taken under the same lock the installer route uses when it copies answerHold.
    void setAnswerHold(std::shared_ptr<AnswerHold> h) {
        std::lock_guard lock(m_mutex);
        answerHold = std::move(h);
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::mutex m_mutex;
    std::atomic<bool> m_stopping{false};
    int m_fileRequests = 0;
    bool m_sawToken = false;
    std::vector<std::string> m_feedQueries;
};

// QByteArray::toHex gives lower-case hex, the form the feed normally carries; one test upper-cases
// it.
QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Each test gets a store from StoreTest, a web host of its own and an update service whose
// launcher and exit only record what they were given.
class UpdatesTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The feed route sits at feedPath on the host's root, not under "/api", so a successful
        // check shows the feed is read from the origin itself.
        ApiClient::instance().setBaseUrl(host.origin() + QStringLiteral("/api"));
        // A token is set so the sawToken checks prove neither the feed nor the download sends it.
        ApiClient::instance().token = QStringLiteral("secret-token");
        // 50000 bytes plus the 9 of "installer" make 50009 bytes, the size the progress test gives
        // the feed; it spans more than one 4096-byte piece, so the hold after the first piece can
        // stall it.
        host.file = QByteArray(50000, 'k') + QByteArray("installer");
        arm();
    }
    // The update service from its start, with the launcher and the exit as seams.
    void arm() {
        // Each test and each loop case starts from a fresh service; the seams are set after the
        // reset.
        Updates::instance()._reset();
        Updates& u = Updates::instance();
        // Instead of starting a process, records the file and switches and reads the bytes right
        // away, while the installer's folder still exists.
        u.launcher = [this](const QString& file, const QStringList& switches) {
            launchedFile = file;
            launchedSwitches = switches;
            launchedBytes = QFile(file).open(QIODevice::ReadOnly) ? readAll(file) : QByteArray();
            return true;
        };
        // Records the exit code instead of quitting; a set exitCode means the app would have left.
        u.exitApp = [this](int code) { exitCode = code; };
        // No delay, so most tests see the exit as soon as the launcher has run; the delay test
        // sets its own.
        u.timing.exitDelay = std::chrono::milliseconds(0);
    }
    // The started installer's folder stays for the installer; the test removes it.
    void forgetInstaller() {
        // Removes the whole folder the installer was started from; with nothing launched the path
        // is empty and nothing is removed.
        if (!launchedFile.isEmpty()) QDir(QFileInfo(launchedFile).absolutePath()).removeRecursively();
        launchedFile.clear();
        launchedBytes.clear();
        // Cleared so the next case's exit check starts empty.
        exitCode.reset();
    }
    // The installer folder goes first, then the service, token and base address, and the store's
    // teardown runs last.
    void TearDown() override {
        forgetInstaller();
        Updates::instance()._reset();
        ApiClient::instance().token.reset();
        ApiClient::instance().setBaseUrl(QString());
        StoreTest::TearDown();
    }
    // Answers an empty array when the file cannot be opened.
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Only the body changes; the status stays whatever the test last set.
    void feed(const Json& doc) { host.feedBody = doc.dump(); }
    // Version 1.2.0 at build 15 counts as newer than this app's 1.1.3 at build 14, so only the
    // digest varies between tests.
    UpdateInfo entry(const QString& sha) const {
        return UpdateInfo{.version = QStringLiteral("1.2.0"),
                          .build = 15,
                          .url = host.origin() + QStringLiteral("/files/setup.exe"),
                          .sha256 = sha};
    }
    // Runs install and answers its failure text (empty when it succeeded).
    std::string installFails(const UpdateInfo& info) {
        // Only ApiException is turned into text; any other exception escapes and fails the test.
        try {
            runTask(Updates::instance().install(info));
        } catch (const ApiException& e) {
            return e.message.toStdString();
        }
        return {};
    }
    QString setting(const QString& key) {
        // Reads the whole settings map through a Repo job; a missing key is looked up with an
        // empty Json default.
        const Json map = runTask(Repo::job(&Repo::getSettings));
        return asStr(map.value(key.toStdString(), Json()));
    }

    // Constructed with the fixture, before SetUp runs, so origin() already has a port.
    WebHost host;
    QString launchedFile;
    QStringList launchedSwitches;
    QByteArray launchedBytes;
    std::optional<int> exitCode;
};

// Versions compare part by part as numbers: 1.1.10 is above 1.1.3, missing parts count as zero,
// text after '+' is ignored, a non-numeric part counts as 0, spaces are trimmed and an empty
// version equals "0".
TEST(UpdateInfo, VersionsCompareByTheirNumbers) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {{"1.1.10", "1.1.3", 1}, {"1.2", "1.2.0", 0},   {"1.1.4+7", "1.1.4", 0},
                 {"1.1.3", "1.1.4", -1}, {"2", "1.9.9", 1},     {"1.x.5", "1.0.5", 0},
                 {" 1 . 2 ", "1.2", 0},  {"1.2.0.1", "1.2", 1}, {"", "0", 0}};
    // The pair is streamed so a failure names the versions.
    for (const auto& c : cases)
        EXPECT_EQ(UpdateInfo::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order)
            << c.a << " vs " << c.b;
}

// Both must rise: 1.1.3 at build 15 keeps the version, 1.2.0 at build 14 keeps the build, and
// 1.1.2 at build 20 has an older version, so none of them is newer.
TEST(UpdateInfo, NewerTakesBothABuildAndAVersionAboveThisApp) {
    ASSERT_EQ(appVersion(), "1.1.3");
    ASSERT_EQ(appBuild(), 14);
    const struct {
        const char* version;
        qint64 build;
        bool newer;
    } cases[] = {
        {"1.1.3", 15, false}, {"1.2.0", 14, false}, {"1.2.0", 15, true}, {"1.1.10", 20, true}, {"1.1.2", 20, false}};
    for (const auto& c : cases)
        EXPECT_EQ((UpdateInfo{.version = QString::fromLatin1(c.version), .build = c.build}).isNewer(), c.newer)
            << c.version << " build " << c.build;
    // Required only when minBuild is above this app's build of 14.
    EXPECT_TRUE(UpdateInfo{.minBuild = 15}.isRequired());
    EXPECT_FALSE(UpdateInfo{.minBuild = 14}.isRequired());
}

TEST(UpdateInfo, FeedValuesAreReadFromTheirTextForm) {
    const QString web = QStringLiteral("https://kasro.app");
    // Build accepts the text "15", min_build rejects the fraction 15.0, notes are trimmed and the
    // digest is lower-cased.
    const UpdateInfo a = UpdateInfo::fromJson(Json{{"version", "1.2.0"},
                                                   {"build", "15"},
                                                   {"size", 2048},
                                                   {"min_build", 15.0},
                                                   {"notes", "  Faster bills \n"},
                                                   {"sha256", "ABCDEF"}},
                                              web);
    EXPECT_EQ(a.build, 15);
    EXPECT_EQ(a.size, 2048);
    EXPECT_EQ(a.minBuild, 0);  // "15.0" is not a whole number
    EXPECT_EQ(a.notes, "Faster bills");
    EXPECT_EQ(a.sha256, "abcdef");
    // An empty object gives an empty version and build 0.
    const UpdateInfo none = UpdateInfo::fromJson(Json::object(), web);
    EXPECT_EQ(none.version, "");
    EXPECT_EQ(none.build, 0);
    // The text "15.0" is refused just like the number 15.0.
    EXPECT_EQ(UpdateInfo::fromJson(Json{{"build", "15.0"}}, web).build, 0);

    // A relative address with or without leading "/" gives one address; an absolute one stays.
    for (const char* url :
         {"downloads/Kasro-Setup-1.2.0.exe", "/downloads/Kasro-Setup-1.2.0.exe", "///downloads/Kasro-Setup-1.2.0.exe"})
        EXPECT_EQ(UpdateInfo::fromJson(Json{{"url", url}}, web + QStringLiteral("/")).url,
                  "https://kasro.app/downloads/Kasro-Setup-1.2.0.exe")
            << url;
    // An absolute address is kept even when its host differs from the base.
    EXPECT_EQ(UpdateInfo::fromJson(Json{{"url", "https://cdn.kasro.app/x.exe"}}, web).url,
              "https://cdn.kasro.app/x.exe");
}

TEST(UpdateInfo, OnlySafeVersionsAndAddressesPass) {
    // A path, a space, markup, a trailing newline, an empty string and a 33-character string are
    // all refused as versions.
    for (const char* v : {"1.2.0", "1.2.0+15", "2.0-beta.1", "A1"}) EXPECT_TRUE(UpdateInfo::validVersion(v)) << v;
    for (const char* v :
         {"", "../../x", "1.2 0", "1.2.0/evil", "<b>1</b>", "123456789012345678901234567890123", "1.2.0\n"})
        EXPECT_FALSE(UpdateInfo::validVersion(v)) << v;
    for (const char* u :
         {"https://kasro.app/x.exe", "http://127.0.0.1:8080/x.exe", "http://localhost/x", "http://[::1]:9/x"})
        EXPECT_TRUE(UpdateInfo::safeAddress(u)) << u;
    // Plain http to another host, other schemes, relative paths, empty text and user credentials
    // in the address are refused.
    for (const char* u : {"http://kasro.app/x.exe", "ftp://127.0.0.1/x", "file:///tmp/x.exe", "", "/downloads/x",
                          "https://user:pw@kasro.app/x"})
        EXPECT_FALSE(UpdateInfo::safeAddress(u)) << u;
    // A digest is exactly 64 hex characters in either case; 63, non-hex letters or a trailing
    // newline fail.
    EXPECT_TRUE(UpdateInfo::validDigest(QString(64, QLatin1Char('A'))));
    EXPECT_FALSE(UpdateInfo::validDigest(QString(63, QLatin1Char('a'))));
    EXPECT_FALSE(UpdateInfo::validDigest(QString(64, QLatin1Char('g'))));
    EXPECT_FALSE(UpdateInfo::validDigest(QString(64, QLatin1Char('a')) + QLatin1Char('\n')));
}

TEST_F(UpdatesTest, ACheckReadsTheFeedWithoutTheTokenAndOffersANewerBuild) {
    Updates& u = Updates::instance();
    // Before any check there is neither a latest entry nor a check time.
    EXPECT_FALSE(u.latest());
    EXPECT_FALSE(u.lastChecked());
    feed(Json{{"version", "1.2.0"}, {"build", 15}, {"url", "downloads/Kasro-Setup-1.2.0.exe"}, {"notes", "New"}});
    const auto found = runTask(u.check());
    ASSERT_TRUE(found);
    // The relative download address is resolved against the host's origin, not against "/api".
    EXPECT_EQ(found->url, host.origin() + QStringLiteral("/downloads/Kasro-Setup-1.2.0.exe"));
    EXPECT_TRUE(u.lastChecked());
    EXPECT_EQ(u.error(), "");
    EXPECT_EQ(u.stage(), UpdateStage::idle);
    ASSERT_TRUE(Updates::available());
    EXPECT_EQ(Updates::available()->version, "1.2.0");
    ASSERT_EQ(host.feedQueries().size(), 1u);
    EXPECT_FALSE(host.feedQueries()[0].empty());  // "?t=" keeps caches out
    // No Authorization header reached the host even though SetUp set a token.
    EXPECT_FALSE(host.sawToken());

    // The same version at this build is offered no more.
    feed(Json{{"version", "1.2.0"}, {"build", 14}});
    // The check itself still succeeds; only the offer goes away, since build 14 is not above this
    // app's build.
    ASSERT_TRUE(runTask(u.check()));
    EXPECT_FALSE(Updates::available());
}

TEST_F(UpdatesTest, AnUnreadableOrUnsafeFeedFailsAndKeepsWhatWasRead) {
    Updates& u = Updates::instance();
    feed(Json{{"version", "1.2.0"}, {"build", 15}});
    ASSERT_TRUE(runTask(u.check()));
    // Kept so each failed read can be shown to leave the check time untouched.
    const QDateTime first = *u.lastChecked();
    const struct {
        int status;
        std::string body;
    } cases[] = {{200, "not json"},
                 {200, "[1, 2]"},
                 {200, "{\"version\": \"1.3\xff\", \"build\": 16}"},
                 {200, R"({"version": "../../1.3.0", "build": 16})"},
                 {200, R"({"build": 16})"},
                 {200, R"({"version": "1.3.0", "build": 16, "url": "http://kasro.app/setup.exe"})"}};
    for (const auto& c : cases) {
        host.feedStatus = c.status;
        host.feedBody = c.body;
        EXPECT_FALSE(runTask(u.check())) << c.body;
        EXPECT_EQ(u.error(), "The update information could not be read. Try again later.") << c.body;
        // Only the 404 case below sets notPublished.
        EXPECT_FALSE(u.notPublished());
        // The 1.2.0 entry from the first good read stays as latest.
        EXPECT_EQ(u.latest()->version.toStdString(), "1.2.0") << c.body;
        EXPECT_EQ(*u.lastChecked(), first);
        ASSERT_TRUE(Updates::available());
        EXPECT_EQ(Updates::available()->version, "1.2.0");
    }
    // The next good read clears the error.
    host.feedStatus = 200;
    feed(Json{{"version", "1.2.0"}, {"build", 15}});
    ASSERT_TRUE(runTask(u.check()));
    EXPECT_EQ(u.error(), "");
}

TEST_F(UpdatesTest, NothingPublishedNoConnectionAndAnotherComputersEntryEachSaySo) {
    Updates& u = Updates::instance();
    // The feed's name is built from the platform name.
    EXPECT_EQ(Updates::feedPath(), "/downloads/latest-" + Updates::platformName() + ".json");
#if defined(Q_OS_LINUX)
    EXPECT_EQ(Updates::platformName(), "linux");
#endif
    // Any platform name other than this computer's serves as the foreign one.
    const QString other =
        Updates::platformName() == QLatin1String("windows") ? QStringLiteral("linux") : QStringLiteral("windows");
    const struct {
        const char* what;
        int status;
        Json body;
        const char* error;
        bool notPublished;
    } cases[] = {
        {"nothing published", 404, Json{{"message", "Not found."}}, "No update is published for this computer yet.",
         true},
        {"service fault", 500, Json::object(), "Could not check for updates. Check the internet and try again.", false},
        {"another computer's", 200, Json{{"version", "1.3.0"}, {"build", 16}, {"platform", toStd(other)}},
         "The published update is for another kind of computer. It cannot be installed here.", false},
    };
    for (const auto& c : cases) {
        host.feedStatus = c.status;
        feed(c.body);
        EXPECT_FALSE(runTask(u.check())) << c.what;
        EXPECT_EQ(u.error(), c.error) << c.what;
        EXPECT_EQ(u.notPublished(), c.notPublished) << c.what;
        // No failed case leaves an entry as latest or on offer.
        EXPECT_FALSE(u.latest()) << c.what;
        EXPECT_FALSE(Updates::available()) << c.what;
    }
    // One feed request per case, each for this computer's path; the connection case below never
    // reaches the host.
    EXPECT_EQ(host.feedQueries().size(), 3u);  // each asked for this computer's feed

    // With the web host gone, it is the connection.
    ApiClient::instance().setBaseUrl(QStringLiteral("http://127.0.0.1:1/api"));
    EXPECT_FALSE(runTask(u.check()));
    EXPECT_EQ(u.error(), "Could not check for updates. Check the internet and try again.");
    EXPECT_FALSE(u.notPublished());

    // This computer's entry, named or not, is read.
    ApiClient::instance().setBaseUrl(host.origin() + QStringLiteral("/api"));
    host.feedStatus = 200;
    // An entry naming this computer's platform is accepted like one that names none.
    feed(Json{{"version", "1.3.0"}, {"build", 16}, {"platform", toStd(Updates::platformName())}});
    ASSERT_TRUE(runTask(u.check()));
    EXPECT_EQ(u.error(), "");

    // An entry for another computer is never downloaded nor started.
    UpdateInfo foreign = entry(sha256Of(host.file));
    foreign.platform = other;
    EXPECT_EQ(installFails(foreign),
              "The published update is for another kind of computer. It cannot be installed here.");
    EXPECT_EQ(host.fileRequests(), 0);
    EXPECT_TRUE(launchedFile.isEmpty());
    EXPECT_FALSE(exitCode);
}

TEST_F(UpdatesTest, TheAppLeavesNoSoonerThanTheDelayAfterTheInstallerStarted) {
    // With manual timers the exit delay only passes when the test advances it.
    ManualTimers timers;
    Updates& u = Updates::instance();
    u.timing.exitDelay = std::chrono::milliseconds(800);
    bool ended = false;
    // The coroutine is detached, so install can wait out the delay while the test drives the
    // timers; ended is set only after install returns.
    startDetached([](Updates* updates, UpdateInfo info, bool* done) -> QCoro::Task<> {
        auto installing = updates->install(info);
        co_await std::move(installing);
        *done = true;
    }(&u, entry(sha256Of(host.file)), &ended));
    ASSERT_TRUE(waitUntil([&] { return !launchedFile.isEmpty(); }, 10000));
    settle();
    // 799 of the 800 milliseconds have passed: still no exit.
    timers.advance(799);
    EXPECT_FALSE(exitCode);
    timers.advance(1);
    EXPECT_EQ(exitCode, 0);
    // install finishes only after the exit has been requested.
    EXPECT_TRUE(ended);
}

TEST_F(UpdatesTest, SkippedPutOffAndRequiredUpdates) {
    Updates& u = Updates::instance();
    const UpdateInfo optional{.version = QStringLiteral("1.2.0"), .build = 15};
    const UpdateInfo required{.version = QStringLiteral("1.2.0"), .build = 15, .minBuild = 15};
    // An optional newer update prompts; the same version as this app does not, despite its higher
    // build.
    EXPECT_TRUE(runTask(Updates::shouldPrompt(optional)));
    EXPECT_FALSE(runTask(Updates::shouldPrompt(UpdateInfo{.version = QStringLiteral("1.1.3"), .build = 15})));

    // The skipped version is stored in the update_skip setting.
    runTask(u.skip(optional));
    EXPECT_EQ(setting(QStringLiteral("update_skip")), "1.2.0");
    EXPECT_FALSE(runTask(Updates::shouldPrompt(optional)));
    EXPECT_TRUE(runTask(Updates::shouldPrompt(required)));  // skipped and put off, yet required
    feed(Json{{"version", "1.2.0"}, {"build", 15}});
    ASSERT_TRUE(runTask(u.check()));
    EXPECT_FALSE(Updates::available());  // skipped
    // min_build 15 is above this app's build, so the entry is required.
    feed(Json{{"version", "1.2.0"}, {"build", 15}, {"min_build", 15}});
    ASSERT_TRUE(runTask(u.check()));
    ASSERT_TRUE(Updates::available());  // required beats skipped
    Updates::dismiss();
    EXPECT_TRUE(Updates::available());  // a required update stays

    // "Show it again": skipping an empty version clears the setting.
    runTask(u.skip(UpdateInfo{}));
    EXPECT_EQ(setting(QStringLiteral("update_skip")), "");
    EXPECT_FALSE(Updates::available());

    // "Later" puts an optional update off for this run only.
    Updates::instance()._reset();
    const UpdateInfo other{.version = QStringLiteral("1.3.0"), .build = 16};
    // Dismissing an optional update hides it and records its version as put off, which also stops
    // the prompt.
    Updates::setAvailable(other);
    Updates::dismiss();
    EXPECT_FALSE(Updates::available());
    EXPECT_TRUE(u.isPutOff(QStringLiteral("1.3.0")));
    EXPECT_FALSE(runTask(Updates::shouldPrompt(other)));
}

TEST_F(UpdatesTest, AutomaticChecksFollowTheSetting) {
    Updates& u = Updates::instance();
    const struct {
        const char* stored;
        bool on;
    } cases[] = {{nullptr, true}, {"0", false}, {"1", true}, {"off", true}, {"", true}};
    // Each case saves over the last, so the absent case must come first; only "0" turns checks
    // off, while "off" and "" leave them on.
    for (const auto& c : cases) {
        if (c.stored) runTask(Repo::job(&Repo::saveSettings, Json{{"update_auto", c.stored}}));
        EXPECT_EQ(runTask(Updates::autoCheck()), c.on) << (c.stored ? c.stored : "absent");
    }
    // The setter stores "0" or "1".
    runTask(u.setAutoCheck(false));
    EXPECT_EQ(setting(QStringLiteral("update_auto")), "0");
    runTask(u.setAutoCheck(true));
    EXPECT_EQ(setting(QStringLiteral("update_auto")), "1");
    // Not under the test runner unless a test says so: start() then arms nothing.
    EXPECT_FALSE(Updates::supported());
    Updates::start();
    // start() is recorded as having run even though it arms nothing here.
    EXPECT_TRUE(Updates::started());
}

TEST_F(UpdatesTest, AVerifiedInstallerStartsWithItsSwitchesFromAPrivateFolderThenTheAppLeaves) {
    // The feed gives the digest in upper case.
    const QString sha = sha256Of(host.file).toUpper();
    const QString name = QStringLiteral("Kasro-Setup-1.2.0.exe");
    const std::string installer = installFails(entry(sha));
    EXPECT_EQ(installer, "");
    ASSERT_FALSE(launchedFile.isEmpty());
    // The file name is built from the entry's version.
    EXPECT_EQ(QFileInfo(launchedFile).fileName(), name);
    EXPECT_EQ(launchedBytes, host.file);
    // The switches are passed exactly, in this order.
    EXPECT_EQ(launchedSwitches, (QStringList{"/SILENT", "/SP-", "/NOCANCEL", "/CLOSEAPPLICATIONS"}));
    const QFileInfo folder(QFileInfo(launchedFile).absolutePath());
    // The folder grants no read to group or others and no write or execute to others.
    EXPECT_EQ(folder.permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_EQ(exitCode, 0);
    // After the launch the stage stays at installing.
    EXPECT_EQ(Updates::instance().stage(), UpdateStage::installing);
    EXPECT_FALSE(host.sawToken());
}

TEST_F(UpdatesTest, AFileThatDoesNotMatchIsDeletedAndNeverStarted) {
    // No digest, another content's digest and a malformed one each lead to a download that is then
    // refused.
    for (const QString& sha : {QString(), sha256Of("something else"), QStringLiteral("zz")}) {
        const int before = host.fileRequests();
        EXPECT_EQ(installFails(entry(sha)), "The downloaded file is damaged. Please try again.") << sha.toStdString();
        EXPECT_EQ(host.fileRequests(), before + 1);  // downloaded, then refused
        // The refused file is deleted, leaving the download folder empty.
        EXPECT_TRUE(QDir(Updates::instance()._downloadFolder()).isEmpty());
        EXPECT_TRUE(launchedFile.isEmpty());
        EXPECT_FALSE(exitCode);
        EXPECT_EQ(Updates::instance().stage(), UpdateStage::idle);
    }
}

TEST_F(UpdatesTest, FailedDownloadsSayWhy) {
    const QString sha = sha256Of(host.file);
    host.fileStatus = 503;
    // The HTTP status appears in the message.
    EXPECT_EQ(installFails(entry(sha)), "The download failed (error 503). Try again later.");
    host.fileStatus = 200;

    // Nothing listens on a closed port of this computer.
    UpdateInfo gone = entry(sha);
    {
        // Listening picks a free port; closing again leaves that port known and unused.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        gone.url = QStringLiteral("http://127.0.0.1:%1/files/setup.exe").arg(port);
    }
    EXPECT_EQ(installFails(gone), "No internet connection. Check the network and try again.");

    // An answer that does not start in time.
    auto answerHold = std::make_shared<AnswerHold>();
    // The host parks before answering while the service waits only 100 ms for the answer to start.
    host.setAnswerHold(answerHold);
    Updates::instance().timing.answer = std::chrono::milliseconds(100);
    EXPECT_EQ(installFails(entry(sha)), "The download is taking too long. Try again later.");
    // Released and cleared so later requests are answered at once, then the usual answer time is
    // restored.
    answerHold->release();
    host.setAnswerHold(nullptr);
    Updates::instance().timing.answer = std::chrono::milliseconds(30000);

    // A connection that breaks off mid-way leaves nothing behind, whether or not the disk writer waited.
    // The network layer reports the cut as a lost connection or, at times, as a download that ended
    // early, which the checksum then refuses.
    const QByteArray installer = host.file;
    // 614400 bytes, so a cut after the first 4096-byte piece leaves most of the file missing.
    host.file = QByteArray(600 * 1024, 'k');
    host.cutAfterFirstPiece = true;
    // A limit of 1 makes the disk writer hold back from the first piece; the default limit lets it
    // run freely.
    for (const qint64 limit : {qint64(1), Updates::kWriteQueueLimit}) {
        Updates::instance().writeQueueLimit = limit;
        const std::string failed = installFails(entry(sha256Of(host.file)));
        EXPECT_TRUE(failed == "No internet connection. Check the network and try again." ||
                    failed == "The downloaded file is damaged. Please try again.")
            << failed;
        EXPECT_TRUE(QDir(Updates::instance()._downloadFolder()).isEmpty()) << limit;
        EXPECT_TRUE(launchedFile.isEmpty());
        EXPECT_EQ(Updates::instance().stage(), UpdateStage::idle);
    }
    // Restored so the remaining cases download the 50009-byte installer in full.
    host.cutAfterFirstPiece = false;
    host.file = installer;
    Updates::instance().writeQueueLimit = Updates::kWriteQueueLimit;

    // Outside the safe form nothing is asked for at all, and no redirect leads there.
    const int before = host.fileRequests();
    UpdateInfo plain = entry(sha);
    plain.url = QStringLiteral("http://kasro.app/setup.exe");
    EXPECT_EQ(installFails(plain), "This update cannot be downloaded safely.");
    UpdateInfo badName = entry(sha);
    badName.version = QStringLiteral("../1.2.0");
    EXPECT_EQ(installFails(badName), "This update cannot be downloaded safely.");
    // Neither the plain-http address nor the version with path parts led to a request.
    EXPECT_EQ(host.fileRequests(), before);
    host.redirectTo = "http://kasro.app/setup.exe";
    UpdateInfo moved = entry(sha);
    moved.url = host.origin() + QStringLiteral("/moved");
    // Following the redirect would leave the safe form, so it is refused.
    EXPECT_EQ(installFails(moved), "This update cannot be downloaded safely.");
    // A redirect to this computer is followed.
    host.redirectTo = QString(host.origin() + QStringLiteral("/files/setup.exe")).toStdString();
    EXPECT_EQ(installFails(moved), "");
    EXPECT_EQ(launchedBytes, host.file);
}

// The disk writer works beside the UI thread; a download that outruns it pauses and still arrives whole,
// every piece in its place, with or without an announced length.
TEST_F(UpdatesTest, ADownloadThatOutrunsTheDiskPausesAndArrivesWhole) {
    // 163840 bytes whose letter depends on both the byte and its 4096-byte block, so a misplaced
    // or repeated piece changes the digest.
    host.file.clear();
    for (int i = 0; i < 160 * 1024; ++i) host.file.append(char('a' + (i * 7 + i / 4096) % 26));
    const struct {
        qint64 limit;
        bool announce;
    } cases[] = {{1, true}, {1, false}, {64 * 1024, true}, {Updates::kWriteQueueLimit, false}};
    for (const auto& c : cases) {
        Updates::instance().writeQueueLimit = c.limit;
        host.announceLength = c.announce;
        EXPECT_EQ(installFails(entry(sha256Of(host.file))), "") << c.limit;
        EXPECT_EQ(launchedBytes, host.file) << c.limit;
        // Every byte was counted as received, no more and no fewer.
        EXPECT_EQ(Updates::instance().received(), host.file.size());
        // Each case launches, so the folder is removed and the service armed afresh before the
        // next one.
        forgetInstaller();
        arm();
    }
}

TEST_F(UpdatesTest, ProgressFollowsTheLengthOrTheFeedSizeAndStaysZeroWithoutEither) {
    const struct {
        bool announce;
        qint64 size;
        bool counts;
    } cases[] = {{true, 0, true}, {false, 50009, true}, {false, 0, false}};
    for (const auto& c : cases) {
        host.announceLength = c.announce;
        // A new hold each case lets the first piece through and stalls the rest.
        host.hold = std::make_shared<AnswerHold>();
        UpdateInfo info = entry(sha256Of(host.file));
        info.size = c.size;
        bool done = false;
        Updates& u = Updates::instance();
        auto install = u.install(info);
        startDetached(awaitThenSet(std::move(install), &done));
        // The first piece has arrived and the rest is parked, so progress is read mid-download.
        ASSERT_TRUE(waitUntil([&] { return u.received() > 0; }));
        EXPECT_EQ(u.stage(), UpdateStage::downloading);
        if (c.counts) {
            EXPECT_GT(u.progress(), 0.0);
            EXPECT_LT(u.progress(), 1.0);
        } else {
            EXPECT_EQ(u.progress(), 0.0);
        }
        // Releasing the hold lets the download finish; the exit then shows the installer was
        // started.
        host.hold->release();
        ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
        EXPECT_TRUE(done);
        EXPECT_EQ(launchedBytes, host.file);
        forgetInstaller();
        arm();
    }
}

}  // namespace
}  // namespace kasro::test

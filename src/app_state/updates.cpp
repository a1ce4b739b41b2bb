#include "app_state/updates.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUrl>
#include <QtConcurrent>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "app_state/session.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/kit_timer.h"
#include "core/records.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/parse_json.h"
#include "data/store.h"

namespace kasro {

namespace {

const char* const kCheckFailed = "Could not check for updates. Check the internet and try again.";
const char* const kNotPublished = "No update is published for this computer yet.";
const char* const kUnreadable = "The update information could not be read. Try again later.";
const char* const kOtherComputer = "The published update is for another kind of computer. It cannot be installed here.";
const char* const kDamaged = "The downloaded file is damaged. Please try again.";
const char* const kOffline = "No internet connection. Check the network and try again.";
const char* const kTooLong = "The download is taking too long. Try again later.";

ApiException failure(const QString& message) { return ApiException(message, QStringLiteral("update"), 0); }

// The text form of a feed value: numbers as JSON writes them ("15", "15.0"), texts as they are.
QString textOf(const Json& map, const char* key, const QString& missing) {
    if (!map.is_object()) return missing;
    const auto found = map.find(key);
    if (found == map.end() || found->is_null()) return missing;
    if (found->is_string()) return toQString(found->get_ref<const std::string&>());
    return toQString(found->dump());
}

// A whole decimal number, else 0 (so "15.0" reads 0).
qint64 versionNumber(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch()) return 0;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok ? n : 0;
}

// Lets a redirect through only to an address as safe as the first one may be.
void guardRedirects(QNetworkReply* reply) {
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& to) {
        if (UpdateInfo::safeAddress(to.toString())) {
            Q_EMIT reply->redirectAllowed();
        } else {
            reply->setProperty("refusedRedirect", true);
            reply->abort();
        }
    });
}

QNetworkRequest plainRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    return request;
}

// Ends a reply after the wait unless `stop` fires first; `fired` tells which.
struct Deadline {
    Deadline(QNetworkReply* reply, std::chrono::milliseconds wait) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, reply, [this, reply] {
            fired = true;
            reply->abort();
        });
        timer.start(wait);
    }
    QTimer timer;
    bool fired = false;
};

bool isConnectionFailure(QNetworkReply::NetworkError e) {
    switch (e) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            return true;
        default:
            return false;
    }
}

// Worker: the file's SHA-256 as read back from the disk, lower-case hex; empty when unreadable.
QString digestOf(QString path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

// The installer's pieces go to the disk on a worker thread, in the order they came: a busy disk (the
// kernel makes a writer wait while much is still to be flushed) never holds up the UI thread. The UI
// thread hands pieces over and stops taking more from the network while `limit` bytes wait; the
// worker wakes it once half of that is written, or when a write failed.
class PieceWriter {
public:
    PieceWriter(const QString& path, qint64 limit) : m_file(path), m_limit(std::max<qint64>(limit, 1)) {}

    // UI thread, before anything is handed over.
    bool open() {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        m_file.moveToThread(nullptr);  // written, closed and freed on whichever thread ends last
        return true;
    }
    // `wake` runs on the context's thread; it is never called once `finish` or `abandon` returned.
    void setWake(QObject* context, std::function<void()> wake) {
        std::lock_guard lock(m_mutex);
        m_context = context;
        m_wake = std::move(wake);
    }
    // False while the queue is full (the worker wakes the caller when there is room) or after a failure.
    bool hasRoom() {
        std::lock_guard lock(m_mutex);
        if (m_failed) return true;  // the next put says so
        if (m_waiting < m_limit) return true;
        m_full = true;
        return false;
    }
    // False once a write failed: the piece is not kept.
    bool put(QByteArray piece) {
        if (piece.isEmpty()) return !failed();
        {
            std::lock_guard lock(m_mutex);
            if (m_failed) return false;
            m_waiting += piece.size();
            m_pieces.push_back(std::move(piece));
        }
        m_ready.notify_one();
        return true;
    }
    bool failed() {
        std::lock_guard lock(m_mutex);
        return m_failed;
    }
    // No more pieces. Kept: every queued piece is written, then the file closed; else what waits is
    // dropped and the file removed. The worker's future tells whether the whole file is on the disk.
    void finish(bool keep) {
        {
            std::lock_guard lock(m_mutex);
            m_context = nullptr;
            m_wake = {};
            m_closed = true;
            m_dropped = m_dropped || !keep;
        }
        m_ready.notify_one();
    }
    // The download's frame goes without finishing: nothing is kept.
    void abandon() { finish(false); }

    // Worker thread: writes until finished.
    static bool run(std::shared_ptr<PieceWriter> self) { return self->writeAll(); }

private:
    bool writeAll() {
        for (;;) {
            QByteArray piece;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_pieces.empty() || m_closed; });
                if (m_dropped || m_failed || m_pieces.empty()) break;
                piece = std::move(m_pieces.front());
                m_pieces.pop_front();
            }
            const bool ok = m_file.write(piece) == piece.size();
            std::lock_guard lock(m_mutex);
            m_waiting -= piece.size();
            if (!ok) m_failed = true;
            if (m_full && (!ok || m_waiting <= m_limit / 2)) {
                m_full = false;
                if (m_context) QMetaObject::invokeMethod(m_context, m_wake, Qt::QueuedConnection);
            }
        }
        const bool flushed = m_file.isOpen() && m_file.flush();
        m_file.close();
        std::lock_guard lock(m_mutex);
        if (!flushed) m_failed = true;
        m_pieces.clear();
        m_waiting = 0;
        if (m_failed && m_context) QMetaObject::invokeMethod(m_context, m_wake, Qt::QueuedConnection);
        const bool whole = !m_failed && !m_dropped;
        if (!whole) m_file.remove();
        return whole;
    }

    QFile m_file;
    const qint64 m_limit;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<QByteArray> m_pieces;
    qint64 m_waiting = 0;
    bool m_full = false;
    bool m_closed = false;
    bool m_dropped = false;
    bool m_failed = false;
    QObject* m_context = nullptr;
    std::function<void()> m_wake;
};

// Tells the writer to stop when the download's frame goes, however it goes.
struct AbandonOnExit {
    std::shared_ptr<PieceWriter> writer;
    ~AbandonOnExit() { writer->abandon(); }
};

bool platformLaunch(const QString& file, const QStringList& switches) {
#ifdef Q_OS_WIN
    return QProcess::startDetached(file, switches);
#else
    (void)switches;  // the silent-install switches belong to the Windows installer
    if (!QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    return QProcess::startDetached(file, {});
#endif
}

QCoro::Task<Json> readSettings() {
    try {
        auto read = Repo::job(&Repo::getSettings);
        Json map = co_await std::move(read);
        co_return map.is_object() ? map : Json::object();
    } catch (...) {
        co_return Json::object();  // unreadable settings count as none
    }
}

QCoro::Task<> storeSetting(QString key, QString value) {
    Json map = Json::object();
    map[key.toStdString()] = value;
    auto save = Repo::job(&Repo::saveSettings, map);
    co_await std::move(save);
}

}  // namespace

// ---------------------------------------------------------------- UpdateInfo

bool UpdateInfo::isNewer() const { return build > appBuild() && compareVersions(version, appVersion()) > 0; }

UpdateInfo UpdateInfo::fromJson(const Json& map, const QString& webHost) {
    UpdateInfo info;
    info.version = textOf(map, "version", QString());
    info.build = versionNumber(textOf(map, "build", QStringLiteral("0")));
    info.size = versionNumber(textOf(map, "size", QStringLiteral("0")));
    info.minBuild = versionNumber(textOf(map, "min_build", QStringLiteral("0")));
    QString url = textOf(map, "url", QString());
    if (!url.startsWith(QLatin1String("http"))) {
        qsizetype from = 0;
        while (from < url.size() && url[from] == QLatin1Char('/')) ++from;
        QString host = webHost;
        while (host.endsWith(QLatin1Char('/'))) host.chop(1);
        url = host + QLatin1Char('/') + url.mid(from);
    }
    info.url = url;
    info.notes = textOf(map, "notes", QString()).trimmed();
    info.sha256 = textOf(map, "sha256", QString()).toLower();
    info.platform = textOf(map, "platform", QString()).trimmed().toLower();
    return info;
}

int UpdateInfo::compareVersions(const QString& a, const QString& b) {
    const auto parts = [](const QString& v) {
        QList<qint64> out;
        for (const QString& p : v.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'))) out << versionNumber(p);
        return out;
    };
    const QList<qint64> pa = parts(a);
    const QList<qint64> pb = parts(b);
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qint64 x = i < pa.size() ? pa[i] : 0;
        const qint64 y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool UpdateInfo::validVersion(const QString& version) {
    static const QRegularExpression re(QStringLiteral("^[0-9A-Za-z.+-]{1,32}\\z"));
    return re.match(version).hasMatch();
}

bool UpdateInfo::validDigest(const QString& sha256) {
    static const QRegularExpression re(QStringLiteral("^[0-9a-fA-F]{64}\\z"));
    return re.match(sha256).hasMatch();
}

bool UpdateInfo::safeAddress(const QString& url) {
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty() || !u.userInfo().isEmpty()) return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    if (u.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(u.host());
    return !address.isNull() && address.isLoopback();
}

// ---------------------------------------------------------------- Updates

Updates& Updates::instance() {
    static Updates one;
    return one;
}

bool Updates::supported() {
    if (s_supported) return *s_supported;
    return qEnvironmentVariableIsEmpty("KASRO_TEST_RUN");
}

QString Updates::webHost() {
    QString base = ApiClient::instance().baseUrl().trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (base.endsWith(QLatin1String("/api"))) base.chop(4);
    return base;
}

QStringList Updates::installSwitches() {
    return {QStringLiteral("/SILENT"), QStringLiteral("/SP-"), QStringLiteral("/NOCANCEL"),
            QStringLiteral("/CLOSEAPPLICATIONS")};
}

QString Updates::platformName() {
    if (s_platform) return *s_platform;
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

bool Updates::forThisComputer(const UpdateInfo& info) {
    return info.platform.isEmpty() || info.platform == platformName();
}

QNetworkAccessManager& Updates::net() {
    if (!m_net) {
        m_net = new QNetworkAccessManager(this);
        m_net->setCookieJar(nullptr);
    }
    return *m_net;
}

void Updates::setAvailable(std::optional<UpdateInfo> info) {
    Updates& self = instance();
    self.m_available = std::move(info);
    Q_EMIT self.availableChanged();
}

void Updates::start() {
    Updates& self = instance();
    self.m_started = true;
    if (!supported() || self.m_timer) return;
    QTimer::singleShot(self.timing.firstCheck, &self, &Updates::_autoCheck);
    self.m_timer = new QTimer(&self);
    connect(self.m_timer, &QTimer::timeout, &self, &Updates::_autoCheck);
    self.m_timer->start(self.timing.period);
}

void Updates::_autoCheck() {
    startDetached([]() -> QCoro::Task<> {
        auto on = autoCheck();
        if (!co_await std::move(on)) co_return;
        auto run = instance().check();
        co_await std::move(run);
    }());
}

QCoro::Task<std::optional<UpdateInfo>> Updates::check() {
    // A copy: the task's return step moves from what it is given.
    std::optional<UpdateInfo> last = m_latest;
    if (m_stage != UpdateStage::idle) co_return last;
    m_stage = UpdateStage::checking;
    m_error.clear();
    m_notPublished = false;
    notify();
    bool ok = false;
    QString why = QString::fromLatin1(kCheckFailed);  // until the web host answered
    try {
        const QString host = webHost();
        if (!UpdateInfo::safeAddress(host)) throw failure(QString::fromLatin1(kCheckFailed));
        QUrl url(host + feedPath());
        url.setQuery(QStringLiteral("t=") + QString::number(QDateTime::currentMSecsSinceEpoch()));
        QNetworkReply* reply = net().get(plainRequest(url));
        guardRedirects(reply);
        Deadline deadline(reply, timing.feed);
        if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        if (status == 404) {
            // The web host answered: it has no feed for this computer, which is no connection fault.
            m_notPublished = true;
            why = QString::fromLatin1(kNotPublished);
        }
        if (status != 200) throw failure(QStringLiteral("HTTP ") + QString::number(status));
        why = QString::fromLatin1(kUnreadable);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)QString(utf8(body));
        if (utf8.hasError()) throw failure(QStringLiteral("not UTF-8"));
        const Json doc = parseJson(body);
        if (doc.is_discarded() || !doc.is_object()) throw failure(QStringLiteral("not an object"));
        const UpdateInfo info = UpdateInfo::fromJson(doc, host);
        // Outside the safe form nothing of the entry is shown or kept.
        if (!UpdateInfo::validVersion(info.version) || !UpdateInfo::safeAddress(info.url))
            throw failure(QStringLiteral("unsafe entry"));
        if (!forThisComputer(info)) {
            why = QString::fromLatin1(kOtherComputer);
            throw failure(why);
        }
        auto readSkip = skipped();
        const QString skip = co_await std::move(readSkip);
        m_latest = info;
        m_lastChecked = Clock::now();
        if (!info.isNewer() || (!info.isRequired() && skip == info.version))
            setAvailable(std::nullopt);
        else
            setAvailable(info);
        ok = true;
    } catch (...) {
        m_error = why;
    }
    m_stage = UpdateStage::idle;
    notify();
    if (!ok) co_return std::nullopt;
    last = m_latest;
    co_return last;
}

QCoro::Task<bool> Updates::shouldPrompt(UpdateInfo info) {
    if (!info.isNewer()) co_return false;
    if (info.isRequired()) co_return true;
    if (instance().isPutOff(info.version)) co_return false;
    auto read = skipped();
    const QString skip = co_await std::move(read);
    co_return skip != info.version;
}

void Updates::later(const UpdateInfo& info) {
    m_putOff.insert(info.version);
    notify();
}

QCoro::Task<> Updates::skip(UpdateInfo info) {
    auto save = storeSetting(QStringLiteral("update_skip"), info.version);
    co_await std::move(save);
    m_putOff.insert(info.version);
    setAvailable(std::nullopt);
    notify();
}

void Updates::dismiss() {
    Updates& self = instance();
    if (!self.m_available || self.m_available->isRequired()) return;
    self.later(*self.m_available);
    setAvailable(std::nullopt);
}

QCoro::Task<bool> Updates::autoCheck() {
    auto read = readSettings();
    const Json map = co_await std::move(read);
    co_return asStr(map.value("update_auto", Json())) != QLatin1String("0");
}

QCoro::Task<> Updates::setAutoCheck(bool on) {
    auto save = storeSetting(QStringLiteral("update_auto"), on ? QStringLiteral("1") : QStringLiteral("0"));
    co_await std::move(save);
    notify();
}

QCoro::Task<QString> Updates::skipped() {
    auto read = readSettings();
    const Json map = co_await std::move(read);
    co_return asStr(map.value("update_skip", Json()));
}

QString Updates::_downloadFolder() const { return m_dir ? m_dir->path() : QString(); }

QCoro::Task<> Updates::install(UpdateInfo info) {
    m_stage = UpdateStage::downloading;
    m_progress = 0;
    m_received = 0;
    notify();
    try {
        // Refused before a byte is written: a version that cannot name a file, an address that is not safe.
        if (!UpdateInfo::validVersion(info.version) || !UpdateInfo::safeAddress(info.url))
            throw failure(QStringLiteral("This update cannot be downloaded safely."));
        if (!forThisComputer(info)) throw failure(QString::fromLatin1(kOtherComputer));
        m_dir = std::make_unique<QTemporaryDir>();  // made for this user alone
        if (!m_dir->isValid()) throw failure(QStringLiteral("Could not save the update. Please try again."));
        const QString file =
            QDir(m_dir->path()).filePath(QStringLiteral("Kasro-Setup-") + info.version + QStringLiteral(".exe"));
        auto download = _download(info, file);
        co_await std::move(download);

        QFuture<QString> hashing = QtConcurrent::run(&digestOf, file);
        const QString digest = co_await hashing;
        if (!UpdateInfo::validDigest(info.sha256) || digest.isEmpty() || digest != info.sha256.toLower()) {
            QFile::remove(file);
            throw failure(QString::fromLatin1(kDamaged));
        }
        m_stage = UpdateStage::installing;
        notify();
        if (!_launch(file)) {
            QFile::remove(file);
            throw failure(QStringLiteral("Could not start the update. Please try again."));
        }
        // The installer reads the file after this process ends.
        m_dir->setAutoRemove(false);
        // Never sooner than the delay: Qt's default coarse timer may fire up to a twentieth early. Tests
        // move the wait on their manual clock.
        if (KitTimer::manualClock()) {
            KitTimer wait;
            wait.start(int(timing.exitDelay.count()));
            co_await qCoro(&wait, &KitTimer::timeout);
        } else {
            QTimer wait;
            wait.setTimerType(Qt::PreciseTimer);
            wait.setSingleShot(true);
            wait.start(timing.exitDelay);
            co_await wait;  // the timer awaiter: awaiting the private timeout signal is undefined
        }
        if (exitApp)
            exitApp(0);
        else
            QCoreApplication::exit(0);
    } catch (const ApiException&) {
        m_stage = UpdateStage::idle;
        notify();
        throw;
    } catch (...) {
        m_stage = UpdateStage::idle;
        notify();
        throw failure(QStringLiteral("Could not save the update. Please try again."));
    }
}

bool Updates::_launch(const QString& file) {
    try {
        return launcher ? launcher(file, installSwitches()) : platformLaunch(file, installSwitches());
    } catch (...) {
        return false;
    }
}

QCoro::Task<> Updates::_download(UpdateInfo info, QString path) {
    auto writer = std::make_shared<PieceWriter>(path, writeQueueLimit);
    if (!writer->open()) throw failure(QStringLiteral("Could not save the update. Please try again."));
    QNetworkReply* reply = net().get(plainRequest(QUrl(info.url)));
    reply->setReadBufferSize(256 * 1024);  // the download never sits in memory whole
    guardRedirects(reply);
    Deadline deadline(reply, timing.answer);
    qint64 total = -1;
    qint64 received = 0;
    int shownStep = -1;
    bool writeFailed = false;
    int status = 0;
    bool ended = false;  // a wake still queued when the reply is gone does nothing
    // Connections live as long as this frame: a frame that goes never leaves a handler behind.
    QObject scope;
    const AbandonOnExit stopWriter{writer};  // declared after the scope: the writer forgets it first
    const auto started = [&] {
        if (total >= 0) return true;
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A redirect's own answer is not the download's start.
        if (status == 0 || (status >= 300 && status < 400)) return false;
        deadline.timer.stop();  // the answer started: the time-out covered only the wait for it
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        total = length.isValid() && length.toLongLong() > 0 ? length.toLongLong() : std::max<qint64>(info.size, 0);
        return true;
    };
    // Takes what the reply holds unless the writer's queue is full; the writer calls again when it has room.
    const auto take = [&] {
        if (ended || !started() || writeFailed) return;
        if (status != 200) {
            reply->readAll();
            return;
        }
        if (!writer->hasRoom()) return;
        const QByteArray chunk = reply->readAll();
        if (!writer->put(chunk)) {
            writeFailed = true;
            reply->abort();
            return;
        }
        received += chunk.size();
        m_received = received;
        if (total > 0) {
            m_progress = std::min(1.0, double(received) / double(total));
            // Listeners redraw a bar of a thousand steps: a piece that moves it less tells nobody.
            const int step = int(m_progress * 1000);
            if (step != shownStep) {
                shownStep = step;
                notify();
            }
        }
    };
    writer->setWake(&scope, take);
    QFuture<bool> writing = QtConcurrent::run(&PieceWriter::run, writer);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &scope, [&] { started(); });
    QObject::connect(reply, &QNetworkReply::readyRead, &scope, take);
    if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
    ended = true;
    started();
    status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 200 && !writeFailed) {
        const QByteArray rest = reply->readAll();
        if (!writer->put(rest)) writeFailed = true;
        received += rest.size();
        m_received = received;
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const bool refused = reply->property("refusedRedirect").toBool();
    reply->disconnect();
    reply->deleteLater();
    const bool whole = status == 200 && error == QNetworkReply::NoError && !refused && !deadline.fired && !writeFailed;
    // Every piece is on the disk (or, after a failure, the file is gone) before anything reads it.
    writer->finish(whole);
    const bool written = co_await writing;
    if (writeFailed || (whole && !written))
        throw failure(QStringLiteral("Could not save the update. Please try again."));
    if (refused) throw failure(QStringLiteral("This update cannot be downloaded safely."));
    if (deadline.fired) throw failure(QString::fromLatin1(kTooLong));
    if (status != 0 && status != 200)
        throw failure(QStringLiteral("The download failed (error ") + QString::number(status) +
                      QStringLiteral("). Try again later."));
    if (error != QNetworkReply::NoError || status == 0)
        throw failure(isConnectionFailure(error) || status == 0 ? QString::fromLatin1(kOffline) : errorText);
}

void Updates::_reset() {
    m_available.reset();
    m_started = false;
    m_latest.reset();
    m_lastChecked.reset();
    m_error.clear();
    m_notPublished = false;
    m_stage = UpdateStage::idle;
    m_progress = 0;
    m_received = 0;
    delete m_timer;
    m_timer = nullptr;
    m_putOff.clear();
    launcher = {};
    exitApp = {};
    timing = Timing{};
    writeQueueLimit = kWriteQueueLimit;
    m_dir.reset();
    s_supported.reset();
    s_platform.reset();
}

bool deviceDataWaitingUpload() {
    const Session& s = Session::instance();
    return s.isOnlineMode() && s.uploadPending();
}

}  // namespace kasro

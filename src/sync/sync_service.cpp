#include "sync/sync_service.h"

#include <QCoroSignal>
#include <QRegularExpression>
#include <exception>

#include "app_state/bill_book.h"
#include "app_state/session.h"
#include "app_state/stock_alerts.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "data/api_client.h"
#include "data/books.h"
#include "data/store.h"
#include "data/sync_tables.h"
#include "sync/online_gate.h"

namespace kasro {

namespace {

// Thrown inside a pass that stop() told to end: it unwinds the pass without a verdict.
struct PassStopped {};

}  // namespace

std::atomic<bool> SyncService::serviceNumbering{false};

SyncService& SyncService::instance() {
    static SyncService* service = new SyncService;
    return *service;
}

SyncService::SyncService() {
    m_periodicTimer.setSingleShot(false);
    connect(&m_changeTimer, &KitTimer::timeout, this, [this] { startDetached(sync()); });
    connect(&m_periodicTimer, &KitTimer::timeout, this, [this] { startDetached(sync()); });
}

void SyncService::setTiming(Timing timing) { m_timing = std::move(timing); }

QDateTime SyncService::_now() const { return m_timing.now ? m_timing.now() : Clock::now(); }

QString SyncService::_setting(const QString& key) { return Session::instance().setting(key); }

void SyncService::_setFlag(Db& db, int value) {
    db.run(QStringLiteral("UPDATE sync_flag SET applying = ?"), Json::array({value}));
}

void SyncService::_checkLive() const {
    if (m_cancel) throw PassStopped{};
}

QString SyncService::_lastText(const QDateTime& moment) {
    // Qt keeps milliseconds only, so the microsecond part is always zero and never written.
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> SyncService::_readLast(const QString& text) {
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,6}))?)?(Z|[+-]\d{2}:?\d{2})?$)"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QString fraction = m.captured(7);
    const int ms = fraction.isEmpty() ? 0 : QString(fraction + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) return QDateTime(date, time);
    int offset = 0;
    if (zone != QLatin1String("Z")) {
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        offset = (digits.mid(1, 2).toInt() * 60 + digits.mid(3, 2).toInt()) * 60;
        if (digits.startsWith(QLatin1Char('-'))) offset = -offset;
    }
    const QDateTime moment(date, time, Qt::OffsetFromUTC, offset);
    if (!moment.isValid()) return std::nullopt;
    return moment.toLocalTime();
}

void SyncService::_reset() {
    m_changeTimer.stop();
    m_periodicTimer.stop();
    m_steps = {};
    m_books = {};
    m_timing = {};
    m_state = State::Offline;
    m_lastError.clear();
    m_lastSync.reset();
    m_pending = 0;
    m_clockOffset = 0;
    m_again = false;
    m_running = false;
    m_lastCatalogAt.reset();
    serviceNumbering = false;
}

// ---------------------------------------------------------------- start and stop

QCoro::Task<> SyncService::init() {
    m_lastSync = _readLast(_setting(QStringLiteral("sync_last")));
    Session& session = Session::instance();
    if (session.signedIn() && session.isOnlineMode() && !session.uploadPending()) {
        co_await start();
        co_return;
    }
    m_state = State::Offline;
    co_await _countPending();
    Q_EMIT updated();
    startDetached(syncCatalog());
}

QCoro::Task<> SyncService::start() {
    m_running = true;
    serviceNumbering = true;
    m_state = State::Idle;
    m_periodicTimer.stop();
    m_periodicTimer.start(int(m_timing.periodic.count()));
    Q_EMIT updated();
    co_await sync();
}

QCoro::Task<> SyncService::stop(bool flush) {
    ++m_stopping;
    // No timer may start a pass between the one in flight and the last one.
    m_changeTimer.stop();
    m_periodicTimer.stop();
    if (!flush && m_busy) m_cancel = true;
    while (m_busy) co_await qCoro(this, &SyncService::passEnded);
    m_again = false;
    if (flush && m_running) {
        try {
            co_await _pass(true);
        } catch (...) {
        }
        while (m_busy) co_await qCoro(this, &SyncService::passEnded);
    }
    // A books upload started by a pass runs on its own; what follows a stop (a move to another shop,
    // a wipe) must not meet it: after entering a branch it would post this shop's books into that one.
    while (m_booksBusy) co_await qCoro(this, &SyncService::booksEnded);
    --m_stopping;
    m_cancel = false;
    m_running = false;
    serviceNumbering = false;
    m_changeTimer.stop();
    m_periodicTimer.stop();
    m_state = State::Offline;
    // The count is read right after a stop (shop switch, sign-out): make it current.
    co_await _countPending();
    Q_EMIT updated();
}

// ---------------------------------------------------------------- the pass

QCoro::Task<> SyncService::sync(bool throwErrors) {
    if (!m_running || m_stopping > 0) co_return;
    if (m_busy) {
        m_again = true;
        co_return;
    }
    co_await _pass(throwErrors);
}

QCoro::Task<> SyncService::_pass(bool throwErrors) {
    m_busy = true;
    m_state = State::Syncing;
    Q_EMIT updated();

    std::exception_ptr failure;
    try {
        const auto& token = ApiClient::instance().token;
        if (!token || token->isEmpty())
            throw ApiException(QStringLiteral("Please sign in again."), QStringLiteral("error"), 401);
        // Named tasks throughout: GCC 12 destroys temporaries inside co_await twice.
        if (m_steps.push) {
            auto push = m_steps.push();
            co_await std::move(push);
        }
        _checkLive();
        if (m_steps.pull) {
            auto pull = m_steps.pull();
            co_await std::move(pull);
        }
        _checkLive();
        auto catalog = syncCatalog();
        co_await std::move(catalog);
        _checkLive();
        startDetached(_sendBooks());
        const QDateTime now = _now();
        auto save = Session::instance().saveSettings(oneSetting(QStringLiteral("sync_last"), _lastText(now)));
        co_await std::move(save);
        m_lastSync = now;
        m_lastError.clear();
        m_state = State::Idle;
        OnlineGate::instance().reported(true);
    } catch (const PassStopped&) {
        // Told to stop: no verdict, nothing more written; stop() sets the state.
    } catch (const ApiException& e) {
        m_lastError = e.message;
        // The pass's own error says whether the service answered; a refusal by a reachable service
        // is not an outage.
        OnlineGate::instance().reported(e.isNetwork() ? false : e.answeredJson);
        m_state = e.status == 401 ? State::SignedOut : State::Error;
        if (throwErrors) failure = std::current_exception();
    } catch (const std::exception& e) {
        m_lastError = QString::fromUtf8(e.what());
        m_state = State::Error;
        if (throwErrors) failure = std::current_exception();
    } catch (...) {
        m_lastError = ApiException::generalMessage();
        m_state = State::Error;
        if (throwErrors) failure = std::current_exception();
    }

    m_busy = false;
    co_await _countPending();
    Q_EMIT updated();
    Q_EMIT passEnded();
    if (failure) std::rethrow_exception(failure);
    if (m_again && m_stopping == 0) {
        m_again = false;
        startDetached(sync());
    }
}

QCoro::Task<> SyncService::syncCatalog() {
    const auto& token = ApiClient::instance().token;
    if (m_catalogBusy || !token || token->isEmpty()) co_return;
    m_catalogBusy = true;
    try {
        // A copy: the steps may be replaced while the pull waits.
        if (const auto step = m_steps.catalog) {
            auto pull = step();
            co_await std::move(pull);
        }
        m_lastCatalogAt = _now();
    } catch (...) {
        // The shared catalogue is a convenience: its failure never fails a pass.
    }
    m_catalogBusy = false;
}

QCoro::Task<> SyncService::_sendBooks() {
    if (m_booksBusy || !Session::instance().isOwner() || Session::instance().uploadPending()) co_return;
    if (!m_books.hasPendingUpload || !m_books.uploadTo) co_return;
    co_await _uploadBooks(true);
}

QCoro::Task<> SyncService::_uploadBooks(bool onlyWhenPending) {
    m_booksBusy = true;
    try {
        bool wanted = true;
        if (onlyWhenPending) {
            auto ask = m_books.hasPendingUpload();
            wanted = co_await std::move(ask);
        }
        if (wanted) {
            auto upload = m_books.uploadTo(ApiClient::instance());
            co_await std::move(upload);
        }
    } catch (...) {
        // The books are sent again after the next pass.
    }
    m_booksBusy = false;
    Q_EMIT booksEnded();
}

// ---------------------------------------------------------------- counts and changes

QCoro::Task<> SyncService::_countPending() {
    try {
        m_pending = co_await Repo::call([](Db& db) {
            qint64 n = db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_tombstones")).get<qint64>();
            for (const SyncTable& t : syncTables())
                n += db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t.name + QStringLiteral(" WHERE dirty = 1"))
                         .get<qint64>();
            return n;
        });
    } catch (...) {
        // An unreadable database keeps the last count; the next change counts again.
    }
}

QCoro::Task<> SyncService::recount() {
    co_await _countPending();
    Q_EMIT updated();
}

void SyncService::changed() {
    if (!m_running) return;
    m_changeTimer.stop();
    m_changeTimer.start(int(m_timing.change.count()));
    startDetached(recount());
}

void SyncService::resumed() {
    if (m_running) {
        startDetached(sync());
        return;
    }
    if (!m_lastCatalogAt || m_lastCatalogAt->msecsTo(_now()) > qint64(m_timing.catalogAge.count()))
        startDetached(syncCatalog());
}

QCoro::Task<> SyncService::wipeLocal(bool shopGone) {
    Session::Settings cursors;
    for (const char* key : {"sync_cursor", "profile_at", "profile_pushed"})
        cursors.insert(QString::fromLatin1(key), QStringLiteral("0"));
    Session::Settings emptied = cursors;
    // The book notes the shop it holds bills of, so that it lets them go once the shop id is emptied;
    // a save it had waiting would write the gone shop's bills back after the wipe below.
    if (shopGone)
        if (BillBook* book = BillBook::existing()) {
            book->checkShop();
            book->_saveTimer().stop();
        }
    if (shopGone)
        for (const QString& key : Session::shopDataKeys()) emptied.insert(key, QString());
    auto wipe = Repo::call([pairs = settingPairs(emptied), shopGone](Db& db) {
        db.transaction([&] {
            // The triggers stay quiet while applying is 1; a rollback restores the 0 as well.
            _setFlag(db, 1);
            const auto& tables = syncTables();
            for (auto it = tables.rbegin(); it != tables.rend(); ++it)
                db.run(QStringLiteral("DELETE FROM ") + it->name);
            for (const char* table : {"sync_tombstones", "catalog_hidden", "move_costs"})
                db.run(QStringLiteral("DELETE FROM ") + QLatin1String(table));
            Txn txn(db);
            Books::wipe(txn);
            // With the rows gone the cursors start again, in the same commit: a stop before the
            // caller's own save must not leave a cursor past rows this database no longer has.
            Repo::saveSettings(db, pairs);
            if (shopGone) db.run(QStringLiteral("DELETE FROM settings WHERE substr(key, 1, 11) = 'alert_seen_'"));
            _setFlag(db, 0);
        });
    });
    co_await std::move(wipe);
    Session::instance()._adopt(emptied);
    if (shopGone) {
        // The bills of the selling screen were the shop's too; the emptied "pos_bills" stays empty.
        if (BillBook* book = BillBook::existing()) {
            book->checkShop();
            book->_saveTimer().stop();
        }
    }
    m_pending = 0;
    Repo::notifyChanged();
    Q_EMIT updated();
}

}  // namespace kasro

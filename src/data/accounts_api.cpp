/*
 * Routes accounting paths either to the remote service or to the Books route table, depending on
 * the server seam. An online shop's reads first give waiting changes a bounded chance to sync,
 * then ask the service. On a network error they fall back to this device's books, and showingLocal
 * records which source answered. Writes check rights, then go to the service when online, where
 * network failures become the offline-write error, or run the matching local route. Seams and
 * Service are static function slots set from outside, and empty slots mean local mode or an
 * unreachable service.
 */
#include "data/accounts_api.h"

#include <QCoroSignal>
#include <QTimer>
#include <memory>

#include "core/detached_task.h"
#include "core/perms.h"
#include "data/api_exception.h"
#include "data/books.h"
#include "data/data_bus.h"
#include "data/local_api.h"
#include "data/store.h"

namespace kasro {

// Every slot starts empty, so until set, reads and writes use this device's books.
AccountsApi::Seams AccountsApi::seams;
AccountsApi::Service AccountsApi::service;
std::chrono::milliseconds AccountsApi::flushLimit{20000};

// Emits only on a real change, so setting the same value again wakes no listener.
void LocalFigures::set(bool value) {
    if (m_value == value) return;
    m_value = value;
    Q_EMIT changed(value);
}

LocalFigures& AccountsApi::showingLocal() {
    static LocalFigures flag;
    return flag;
}

// An empty first segment, as for "/", is never handled; any resource the Books table serves counts
// besides money-accounts.
bool AccountsApi::handles(const QString& path) {
    const QString resource = firstSegment(path);
    if (resource.isEmpty()) return false;
    return resource == QLatin1String("money-accounts") || _table().serves(resource);
}

// ---------------------------------------------------------------- helpers

std::optional<qint64> AccountsApi::_int(const std::optional<QString>& text) { return LocalApi::_int(text); }

qint64 AccountsApi::_id(const QStringList& segments) {
    const auto id = _int(segments.size() > 2 ? std::optional<QString>(segments[2]) : std::nullopt);
    // A missing or non-numeric third segment raises not-found, not a bad-request error.
    if (!id) throw LocalApi::notFound();
    return *id;
}

Json AccountsApi::_body(const Json& body) { return LocalApi::_body(body); }

// Every accounting call needs the accounts right; put, for example, also needs accountsEdit.
void AccountsApi::_perm(const Caller& who, const QString& right) {
    if (!who.can(perm::accounts())) throw LocalApi::_forbidden();
    if (!right.isEmpty() && !who.can(right)) throw LocalApi::_forbidden();
}

// An unset seam counts as not online, which selects the local books.
bool AccountsApi::_server() { return seams.server && seams.server(); }

ApiException AccountsApi::_offlineWrite() {
    return {QStringLiteral("Connect to the internet to add or change entries. Your shop is on an Online plan, so its "
                           "books are kept online."),
            QStringLiteral("network"), 0};
}

namespace {

// Outside the coroutine: an initializer list's lifetime inside one is not to be trusted on GCC 12.
void moneyRight(const Caller& who) {
    LocalApi::_perm({QStringLiteral("sales"), QStringLiteral("customers"), QStringLiteral("purchases"),
                     QStringLiteral("suppliers")},
                    who);
}

// With no caller hook set, an empty Caller is checked instead.
Caller callerNow() { return LocalApi::caller ? LocalApi::caller() : Caller{}; }

QCoro::Task<Json> remoteGet(QString path, AccountsApi::Query query) {
    if (!AccountsApi::service.get) throw ApiException::offline();
    auto task = AccountsApi::service.get(std::move(path), std::move(query));
    co_return co_await std::move(task);
}

// The sync of a flush, run to its end on its own; it fires the race once it is over.
QCoro::Task<> runFlushSync(std::shared_ptr<FlushRace> race, std::shared_ptr<bool> over,
                           std::function<QCoro::Task<>()> sync) {
    // Errors are swallowed so the race always fires; over is set first so a _flush that has not
    // yet suspended skips its wait.
    try {
        co_await sync();
    } catch (...) {
        // The read goes on with whatever reached the service.
    }
    *over = true;
    Q_EMIT race->done();
}

}  // namespace

QCoro::Task<> AccountsApi::_flush() {
    // Nothing to wait for without both seams or with no changes pending.
    if (!seams.pending || !seams.sync || seams.pending() == 0) co_return;
    auto race = std::make_shared<FlushRace>();
    auto over = std::make_shared<bool>(false);
    // The timer uses race as its context object, so it is dropped if race is freed first; the
    // shared pointers keep both objects alive for the detached sync.
    QTimer::singleShot(flushLimit, race.get(), [raw = race.get(), over] {
        *over = true;
        Q_EMIT raw->done();
    });
    startDetached(runFlushSync(race, over, seams.sync));
    // If the sync already ended inside startDetached, waiting would only sit until the timer
    // fired.
    if (!*over) co_await qCoro(race.get(), &FlushRace::done);
}

QCoro::Task<Json> AccountsApi::_remote(QString method, QString path, Json body) {
    Json answer;
    try {
        if (!service.send) throw ApiException::offline();
        auto task = service.send(std::move(method), std::move(path), std::move(body));
        answer = co_await std::move(task);
    } catch (const ApiException& e) {
        if (e.isNetwork()) throw _offlineWrite();
        throw;
    }
    // Bumped only after the service accepted the write.
    DataBus::instance().bump();
    co_return answer;
}

QCoro::Task<Json> AccountsApi::_moneyAccounts(Caller who) {
    // money-accounts is checked against the sales, customers, purchases and suppliers rights
    // through LocalApi::_perm rather than against the accounts right.
    moneyRight(who);
    if (_server()) {
        try {
            co_return co_await remoteGet(QStringLiteral("/money-accounts"), {});
        } catch (const ApiException& e) {
            // An unreachable service, or one that does not know the path yet: this device's list.
            if (!e.isNetwork() && e.status != 404) throw;
        }
    }
    co_return co_await Repo::job(&Books::moneyAccounts);
}

const RouteTable& AccountsApi::_table() {
    // Built once and shared by handles, the local reads and the writes.
    static const RouteTable table(Books::routes());
    return table;
}

QCoro::Task<Json> AccountsApi::_local(QStringList segments, Query query) {
    Call call;
    call.seg = std::move(segments);
    // No caller is set on this call; get has already checked the rights.
    const Route* row = _table().find(QStringLiteral("GET"), call.seg, false);
    if (!row) throw LocalApi::notFound();
    call.query = std::move(query);
    co_return co_await row->run(std::move(call));
}

// ---------------------------------------------------------------- the four methods

QCoro::Task<Json> AccountsApi::get(QString path, Query query) {
    const QStringList segments = LocalApi::_segments(path);
    const Caller who = callerNow();
    // money-accounts skips the flush and leaves showingLocal as it was.
    if (segments.value(0) == QLatin1String("money-accounts")) co_return co_await _moneyAccounts(who);
    _perm(who);
    if (_server()) {
        // Gives the changes on this device up to flushLimit to reach the service before it is
        // read.
        co_await _flush();
        try {
            Json answer = co_await remoteGet(path, query);
            showingLocal().set(false);
            co_return answer;
        } catch (const ApiException& e) {
            if (!e.isNetwork()) throw;  // the service's own refusal reaches the caller
        }
        // Reached only after a network error: the figures now come from this device.
        showingLocal().set(true);
    } else {
        showingLocal().set(false);
    }
    co_return co_await _local(segments, std::move(query));
}

QCoro::Task<Json> AccountsApi::post(QString path, Json body) {
    Call call;
    call.seg = LocalApi::_segments(path);
    // Unlike put and del, post finds the row first and uses the row's own rights check, so a path
    // with no row fails even when online.
    const Route* row = _table().find(QStringLiteral("POST"), call.seg, false);
    if (!row) throw LocalApi::notFound();  // never sent, whoever asks
    call.body = _body(body);
    call.who = callerNow();
    call.staff = seams.staff ? seams.staff() : QString();
    row->check(call.who);
    // Online, the row only validated the path and rights; the copied body goes to the service.
    if (_server()) co_return co_await _remote(QStringLiteral("POST"), path, std::move(call.body));
    co_return co_await row->run(std::move(call));
}

QCoro::Task<Json> AccountsApi::put(QString path, Json body) {
    // Rights are checked before any routing, so when online even a path with no local row reaches
    // the service.
    _perm(callerNow(), perm::accountsEdit());
    Json copy = _body(body);
    if (_server()) co_return co_await _remote(QStringLiteral("PUT"), path, std::move(copy));
    co_return co_await _write(QStringLiteral("PUT"), path, std::move(copy));
}

QCoro::Task<Json> AccountsApi::del(QString path) {
    _perm(callerNow(), perm::accountsDelete());
    if (_server()) co_return co_await _remote(QStringLiteral("DELETE"), path, Json());
    // The service gets a null body, which DELETE does not send; the local route gets an empty map.
    co_return co_await _write(QStringLiteral("DELETE"), path, Json::object());
}

QCoro::Task<Json> AccountsApi::_write(QString method, QString path, Json body) {
    // No caller or staff is set here, unlike post; put and del checked the rights already.
    Call call;
    call.seg = LocalApi::_segments(path);
    const Route* row = _table().find(method, call.seg, false);
    if (!row) throw LocalApi::notFound();
    call.body = std::move(body);
    co_return co_await row->run(std::move(call));
}

}  // namespace kasro

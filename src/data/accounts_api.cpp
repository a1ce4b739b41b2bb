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

AccountsApi::Seams AccountsApi::seams;
AccountsApi::Service AccountsApi::service;
std::chrono::milliseconds AccountsApi::flushLimit{20000};

void LocalFigures::set(bool value) {
    if (m_value == value) return;
    m_value = value;
    Q_EMIT changed(value);
}

LocalFigures& AccountsApi::showingLocal() {
    static LocalFigures flag;
    return flag;
}

bool AccountsApi::handles(const QString& path) {
    const QStringList segments = LocalApi::_segments(path);
    if (segments.isEmpty()) return false;
    return segments.first() == QLatin1String("accounts") || segments.first() == QLatin1String("money-accounts");
}

// ---------------------------------------------------------------- helpers

std::optional<qint64> AccountsApi::_int(const std::optional<QString>& text) { return LocalApi::_int(text); }

qint64 AccountsApi::_id(const QStringList& segments) {
    const auto id = _int(segments.size() > 2 ? std::optional<QString>(segments[2]) : std::nullopt);
    if (!id) throw LocalApi::notFound();
    return *id;
}

Json AccountsApi::_body(const Json& body) { return LocalApi::_body(body); }

void AccountsApi::_perm(const Caller& who, const QString& right) {
    if (!who.can(perm::accounts())) throw LocalApi::_forbidden();
    if (!right.isEmpty() && !who.can(right)) throw LocalApi::_forbidden();
}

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

Caller callerNow() { return LocalApi::caller ? LocalApi::caller() : Caller{}; }

QCoro::Task<Json> remoteGet(QString path, AccountsApi::Query query) {
    if (!AccountsApi::service.get) throw ApiException::offline();
    auto task = AccountsApi::service.get(std::move(path), std::move(query));
    co_return co_await std::move(task);
}

// The sync of a flush, run to its end on its own; it fires the race once it is over.
QCoro::Task<> runFlushSync(std::shared_ptr<FlushRace> race, std::shared_ptr<bool> over,
                           std::function<QCoro::Task<>()> sync) {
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
    if (!seams.pending || !seams.sync || seams.pending() == 0) co_return;
    auto race = std::make_shared<FlushRace>();
    auto over = std::make_shared<bool>(false);
    QTimer::singleShot(flushLimit, race.get(), [raw = race.get(), over] {
        *over = true;
        Q_EMIT raw->done();
    });
    startDetached(runFlushSync(race, over, seams.sync));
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
    DataBus::instance().bump();
    co_return answer;
}

QCoro::Task<Json> AccountsApi::_moneyAccounts(Caller who) {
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

// Every read is one store job on named values (Repo::job copies them into the job): a lambda with
// captures built inside the co_await expression is destroyed twice by GCC 12 (src/README.md, "Async
// code").
QCoro::Task<Json> AccountsApi::_local(QStringList segments, Query query) {
    const QString what = segments.value(1);
    const auto opt = [&query](const char* key) -> std::optional<QString> {
        const auto it = query.constFind(QString::fromLatin1(key));
        if (it == query.cend()) return std::nullopt;
        return *it;
    };
    const auto from = opt("from");
    const auto to = opt("to");
    const bool paged = query.value(QStringLiteral("paged")) == QLatin1String("1");
    const QString q = query.value(QStringLiteral("q"));
    if (what == QLatin1String("chart")) co_return co_await Repo::job(&Books::chart);
    if (what == QLatin1String("loans")) co_return co_await Repo::job(&Books::loans, from, to);
    if (what == QLatin1String("vouchers")) {
        Books::VoucherQuery v;
        v.account = _int(opt("account"));
        v.from = from;
        v.kind = opt("kind");
        v.party = opt("party");
        v.to = to;
        v.q = q;
        v.limit = _int(opt("limit"));
        v.offset = _int(opt("offset"));
        v.paged = paged;
        co_return co_await Repo::job(&Books::vouchers, v);
    }
    if (what == QLatin1String("journal")) {
        Books::JournalQuery j;
        j.account = _int(opt("account"));
        j.from = from;
        j.to = to;
        j.refType = query.value(QStringLiteral("ref_type"));
        j.q = q;
        j.limit = _int(opt("limit"));
        j.offset = _int(opt("offset"));
        j.paged = paged;
        co_return co_await Repo::job(&Books::journal, j);
    }
    if (what == QLatin1String("ledger")) {
        const qint64 id = _id(segments);
        Books::LedgerQuery l;
        l.from = from;
        l.to = to;
        l.limit = _int(opt("limit"));
        l.offset = _int(opt("offset"));
        l.paged = paged;
        co_return co_await Repo::job(&Books::ledger, id, l);
    }
    const auto asAt = opt("as_at");
    if (what == QLatin1String("trial-balance")) co_return co_await Repo::job(&Books::trialBalance, asAt);
    if (what == QLatin1String("balance-sheet")) co_return co_await Repo::job(&Books::balanceSheet, asAt);
    if (what == QLatin1String("profit-loss")) co_return co_await Repo::job(&Books::profitLoss, from, to);
    if (what == QLatin1String("summary")) co_return co_await Repo::job(&Books::summary, from, to);
    if (what == QLatin1String("check")) co_return co_await Repo::job(&Books::check);
    throw LocalApi::notFound();
}

// ---------------------------------------------------------------- the four methods

QCoro::Task<Json> AccountsApi::get(QString path, Query query) {
    const QStringList segments = LocalApi::_segments(path);
    const Caller who = callerNow();
    if (segments.value(0) == QLatin1String("money-accounts")) co_return co_await _moneyAccounts(who);
    _perm(who);
    if (_server()) {
        co_await _flush();
        try {
            Json answer = co_await remoteGet(path, query);
            showingLocal().set(false);
            co_return answer;
        } catch (const ApiException& e) {
            if (!e.isNetwork()) throw;  // the service's own refusal reaches the caller
        }
        showingLocal().set(true);
    } else {
        showingLocal().set(false);
    }
    co_return co_await _local(segments, std::move(query));
}

QCoro::Task<Json> AccountsApi::post(QString path, Json body) {
    const QStringList segments = LocalApi::_segments(path);
    const QString what = segments.value(1);
    Json copy = _body(body);
    const Caller who = callerNow();
    const QString staff = seams.staff ? seams.staff() : QString();
    const bool restore =
        what == QLatin1String("chart") && segments.size() >= 4 && segments[3] == QLatin1String("restore");
    if (what == QLatin1String("rebuild")) {
        if (who.role != QLatin1String("owner")) throw LocalApi::_forbidden();
    } else if (restore) {
        _perm(who, perm::accountsEdit());
    } else if (what == QLatin1String("chart") || what == QLatin1String("vouchers")) {
        _perm(who, perm::accountsAdd());
    } else {
        throw LocalApi::notFound();  // never sent, whoever asks
    }
    if (_server()) co_return co_await _remote(QStringLiteral("POST"), path, std::move(copy));
    if (what == QLatin1String("rebuild")) co_return co_await Repo::job(&Books::check);
    if (restore) co_return co_await Repo::job(&Books::restoreAccount, _id(segments));
    if (what == QLatin1String("chart"))
        co_return co_await Repo::job(&Books::saveAccount, copy, std::optional<qint64>());
    co_return co_await Repo::job(&Books::saveVoucher, copy, std::optional<qint64>(), staff);
}

QCoro::Task<Json> AccountsApi::put(QString path, Json body) {
    _perm(callerNow(), perm::accountsEdit());
    const QStringList segments = LocalApi::_segments(path);
    const QString what = segments.value(1);
    Json copy = _body(body);
    if (_server()) co_return co_await _remote(QStringLiteral("PUT"), path, std::move(copy));
    if (what == QLatin1String("chart"))
        co_return co_await Repo::job(&Books::saveAccount, copy, std::optional<qint64>(_id(segments)));
    if (what == QLatin1String("vouchers"))
        co_return co_await Repo::job(&Books::saveVoucher, copy, std::optional<qint64>(_id(segments)), QString());
    throw LocalApi::notFound();
}

QCoro::Task<Json> AccountsApi::del(QString path) {
    _perm(callerNow(), perm::accountsDelete());
    const QStringList segments = LocalApi::_segments(path);
    const QString what = segments.value(1);
    if (_server()) co_return co_await _remote(QStringLiteral("DELETE"), path, Json());
    if (what == QLatin1String("chart")) co_return co_await Repo::job(&Books::deleteAccount, _id(segments));
    if (what == QLatin1String("vouchers")) co_return co_await Repo::job(&Books::deleteVoucher, _id(segments));
    throw LocalApi::notFound();
}

}  // namespace kasro

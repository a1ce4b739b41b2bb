// The upload of the local chart and vouchers to the service. The service ids are kept in remote_id,
// so a later edit goes to the same record and a deleted voucher is removed there too.
#include <QHash>

#include "core/days.h"
#include "core/records.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/books.h"
#include "data/store.h"

namespace kasro {

namespace {

// A day key from the first ten characters of a stored date, none when they are not one.
std::optional<QString> uploadDay(const QString& text) {
    if (text.size() < 10) return std::nullopt;
    const QString head = text.left(10);
    const auto key = Days::keyOf(head);
    if (!key || *key != head) return std::nullopt;
    return head;
}

bool isBuiltInCode(const QString& code) {
    for (const BuiltInAccount& a : Books::builtIns())
        if (code == QLatin1String(a.code)) return true;
    return false;
}

// A path ending in a service id: only ids above 0 ever reach one.
QString idPath(const char* base, qint64 id) { return QLatin1String(base) + QString::number(id); }

// Marks are written straight: they are not part of the books, so no gate, no signal, no revision.
// `remoteId` null keeps the service id already known.
QCoro::Task<> mark(const QString& table, qint64 id, const Json& remoteId) {
    const QString sql = QStringLiteral("UPDATE ") + table +
                        QStringLiteral(" SET uploaded = 1, remote_id = COALESCE(?, remote_id) WHERE id = ?");
    Json params = Json::array();
    params.push_back(remoteId);
    params.push_back(id);
    return Repo::call([sql, params](Db& db) { db.run(sql, params); });
}

ApiException noIdAnswer() { return ApiException::general(QStringLiteral("bad_answer")); }

}  // namespace

QCoro::Task<bool> Books::hasPendingUpload() {
    co_return co_await Repo::call([](Db& db) {
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM acc_vouchers WHERE uploaded = 0 AND (deleted = 0 OR "
                                     "(remote_id IS NOT NULL AND remote_id > 0))"))
                .get<qint64>() > 0)
            return true;
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM acc_accounts WHERE uploaded = 0")).get<qint64>() > 0;
    });
}

Json Books::_accountBody(const Json& a) {
    Json body = Json::object();
    body["name"] = asStr(fieldOf(a, "name"));
    body["account_type"] = asStr(fieldOf(a, "account_type"));
    body["is_money"] = asInt(fieldOf(a, "is_money")) != 0;
    const QString kind = asStr(fieldOf(a, "money_kind"));
    if (!kind.isEmpty()) body["money_kind"] = kind;
    body["opening_balance"] = isDerived(asStr(fieldOf(a, "code"))) ? 0.0 : asDouble(fieldOf(a, "opening_balance"));
    if (const auto day = uploadDay(asStr(fieldOf(a, "opening_date")))) body["opening_date"] = *day;
    for (const char* key : {"note", "account_title", "account_no", "branch"}) body[key] = asStr(a[key]);
    return body;
}

Json Books::_voucherBody(const Json& v, qint64 debitId, qint64 creditId, qint64 moneyId) {
    Json body = Json::object();
    const QString kind = asStr(fieldOf(v, "kind"));
    body["kind"] = kind;
    if (const auto day = uploadDay(asStr(fieldOf(v, "date")))) body["date"] = *day;
    body["debit_account_id"] = debitId;
    body["credit_account_id"] = creditId;
    body["amount"] = asDouble(fieldOf(v, "amount"));
    body["note"] = asStr(fieldOf(v, "note"));
    // The service applies the same loan rules as this device: it needs the person and the money side.
    body["party"] = asStr(fieldOf(v, "party"));
    if (isLoan(kind)) body["money_account_id"] = moneyId;
    return body;
}

QCoro::Task<qint64> Books::uploadTo(ApiClient& client) {
    const Json accounts = co_await Repo::call([](Db& db) {
        ensureChart(db);
        return db.query(QStringLiteral(
            "SELECT id, code, name, account_type, is_system, is_money, money_kind, status, opening_balance, "
            "opening_date, note, account_title, account_no, branch, uploaded, remote_id FROM acc_accounts ORDER BY "
            "code"));
    });

    // The service's chart, by id, by code and by lower-case name; a later element wins.
    Json answer = co_await client.remoteGet(QStringLiteral("/accounts/chart"));
    const Json remote = asList(answer);
    QHash<qint64, Json> byId;
    QHash<QString, Json> byCode;
    QHash<QString, Json> byName;
    for (const Json& s : remote) {
        if (asInt(fieldOf(s, "id")) <= 0) continue;  // no usable id: it cannot be matched to anything
        byId.insert(asInt(fieldOf(s, "id")), s);
        byCode.insert(textOf(fieldOf(s, "code")), s);
        byName.insert(asStr(fieldOf(s, "name")).toLower(), s);
    }

    QHash<qint64, qint64> serviceId;  // local account id -> service id
    QHash<qint64, QString> codeOf;
    for (const Json& a : accounts) {
        const qint64 id = asInt(fieldOf(a, "id"));
        const QString code = asStr(fieldOf(a, "code"));
        codeOf.insert(id, code);
        const Json body = _accountBody(a);
        std::optional<Json> found;
        const qint64 known = asInt(fieldOf(a, "remote_id"));
        if (known > 0 && byId.contains(known)) found = byId.value(known);
        if (!found && isBuiltInCode(code) && byCode.contains(code)) found = byCode.value(code);
        if (!found && !isBuiltInCode(code) && byName.contains(asStr(fieldOf(a, "name")).toLower()))
            found = byName.value(asStr(fieldOf(a, "name")).toLower());

        qint64 sid = 0;
        if (!found) {
            Json made = co_await client.remotePost(QStringLiteral("/accounts/chart"), body);
            sid = asInt(fieldOf(made, "id"));
            if (sid <= 0) throw noIdAnswer();  // without it neither the account nor its vouchers can be sent
        } else {
            const Json& s = *found;
            sid = asInt(fieldOf(s, "id"));
            if (asInt(fieldOf(a, "uploaded")) == 0) {
                const bool differs = asStr(fieldOf(s, "name")) != body["name"].get<std::string>().c_str() ||
                                     asDouble(fieldOf(s, "opening_balance")) != body["opening_balance"].get<double>() ||
                                     (!asBool(fieldOf(s, "is_system")) &&
                                      asBool(fieldOf(s, "is_money")) != body["is_money"].get<bool>());
                if (differs) co_await client.remotePut(idPath("/accounts/chart/", sid), body);
                if (asInt(fieldOf(a, "status")) != 0 && !asBool(fieldOf(s, "active")))
                    co_await client.remotePost(idPath("/accounts/chart/", sid) + QStringLiteral("/restore"),
                                               Json::object());
            }
        }
        serviceId.insert(id, sid);
        co_await mark(QStringLiteral("acc_accounts"), id, Json(sid));
    }

    // Vouchers by date, then id; each is marked as soon as the service has it.
    const Json vouchers = co_await Repo::call([](Db& db) {
        return db.query(QStringLiteral(
            "SELECT id, kind, date, debit_account_id, credit_account_id, amount, note, party, remote_id FROM "
            "acc_vouchers WHERE deleted = 0 AND uploaded = 0 ORDER BY date, id"));
    });
    qint64 sent = 0;
    for (const Json& v : vouchers) {
        const qint64 debit = asInt(fieldOf(v, "debit_account_id"));
        const qint64 credit = asInt(fieldOf(v, "credit_account_id"));
        if (!serviceId.contains(debit) || !serviceId.contains(credit)) continue;  // waits for its accounts
        const QString kind = asStr(fieldOf(v, "kind"));
        qint64 money = 0;
        if (isLoan(kind)) {
            const bool moneyIsDebit = kind == QLatin1String("loan_taken") || kind == QLatin1String("loan_back");
            const qint64 side = moneyIsDebit ? debit : credit;
            money = codeOf.value(side) == QLatin1String("9001") ? 0 : serviceId.value(side);
        }
        const Json body = _voucherBody(v, serviceId.value(debit), serviceId.value(credit), money);
        const qint64 known = asInt(fieldOf(v, "remote_id"));
        Json rid;
        if (known > 0) {
            const QString path = idPath("/accounts/vouchers/", known);
            co_await client.remotePut(path, body);
        } else {
            Json made = co_await client.remotePost(QStringLiteral("/accounts/vouchers"), body);
            const qint64 got = asInt(fieldOf(made, "id"));
            if (got > 0) rid = got;
        }
        co_await mark(QStringLiteral("acc_vouchers"), asInt(fieldOf(v, "id")), rid);
        ++sent;
    }

    // Vouchers deleted here after they were sent leave the service too; one already gone there is done.
    const Json gone = co_await Repo::call([](Db& db) {
        return db.query(
            QStringLiteral("SELECT id, remote_id FROM acc_vouchers WHERE deleted = 1 AND uploaded = 0 AND "
                           "remote_id IS NOT NULL AND remote_id > 0 ORDER BY id"));
    });
    for (const Json& v : gone) {
        std::optional<ApiException> failed;
        try {
            const QString path = idPath("/accounts/vouchers/", asInt(fieldOf(v, "remote_id")));
            co_await client.remoteDelete(path);
        } catch (const ApiException& e) {
            if (e.status != 404) failed = e;
        }
        if (failed) throw *failed;
        co_await mark(QStringLiteral("acc_vouchers"), asInt(fieldOf(v, "id")), Json());
    }

    // Archived user accounts of this upload are archived on the service by removing them there.
    for (const Json& a : accounts) {
        if (asInt(fieldOf(a, "uploaded")) != 0 || asInt(fieldOf(a, "status")) != 0 ||
            asInt(fieldOf(a, "is_system")) != 0)
            continue;
        const qint64 sid = serviceId.value(asInt(fieldOf(a, "id")));
        if (sid > 0) co_await client.remoteDelete(idPath("/accounts/chart/", sid));
    }
    co_return sent;
}

}  // namespace kasro

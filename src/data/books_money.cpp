// The money accounts: the chart's cash, bank and wallet accounts, as the store's documents choose
// them and as the cash and bank page lists them.
#include <QHash>

#include "core/records.h"
#include "data/books.h"
#include "data/repo.h"

namespace kasro {

Json Books::moneyAccounts(Db& db) {
    ensureChart(db);
    const Json rows = db.query(QStringLiteral(
        "SELECT id, code, name, money_kind FROM acc_accounts WHERE is_money = 1 AND status = 1 ORDER BY code"));
    QHash<QString, double> balances;
    for (const Json& a : chart(db)) balances.insert(textOf(a["code"]), RepoFrame::_n(a["balance"]));
    Json out = Json::array();
    for (const Json& r : rows) {
        const QString code = textOf(r["code"]);
        Json m = Json::object();
        m["id"] = r["id"];
        m["code"] = code;
        m["name"] = r["name"];
        m["kind"] = moneyKind(code, textOf(r["money_kind"]));
        m["balance"] = balances.value(code, 0.0);
        out.push_back(std::move(m));
    }
    return out;
}

QString Books::moneyAccount(Txn& txn, const Json& code) { return moneyAccount(txn.db, code); }

QString Books::moneyAccount(Db& db, const Json& code) {
    const QString c = textOf(code).trimmed();
    if (c.isEmpty()) return {};  // no account chosen: the caller uses its default
    ensureChart(db);
    const Json found =
        db.scalar(QStringLiteral("SELECT code FROM acc_accounts WHERE code = ? AND is_money = 1 AND status = 1"),
                  Json::array({c}));
    if (found.is_null())
        throw RepoFrame::_bad(QStringLiteral("Choose a cash, bank or wallet account from the chart of accounts"));
    return textOf(found);
}

}  // namespace kasro

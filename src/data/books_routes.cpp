// The books' rows of the accounting router (data/accounts_api.h): the local answers of the paths
// under "accounts". The router checks the accounting rights and asks the service first for an online
// shop; a row answers from this device's books.
#include "data/books.h"
#include "data/repo.h"

namespace kasro {

// Builds the ledger filter from the call's query: only the two period bounds, then the paging keys
// through readPage.
Books::LedgerQuery Books::LedgerQuery::read(const Query& query) {
    LedgerQuery l;
    l.from = opt(query, "from");
    l.to = opt(query, "to");
    l.readPage(query);
    return l;
}

// The journal filter adds an account number, a reference type and a search text to the period
// bounds, then reads the paging keys last, as every query here does.
Books::JournalQuery Books::JournalQuery::read(const Query& query) {
    JournalQuery j;
    j.account = num(query, "account");
    j.from = opt(query, "from");
    j.to = opt(query, "to");
    j.refType = text(query, "ref_type");
    j.q = text(query, "q");
    j.readPage(query);
    return j;
}

// The voucher filter reads account, from, kind, party, to and a search text, then the paging keys;
// the ledger, journal and voucher rows build their filter this way before handing it to the store
// job.
Books::VoucherQuery Books::VoucherQuery::read(const Query& query) {
    VoucherQuery v;
    v.account = num(query, "account");
    v.from = opt(query, "from");
    v.kind = opt(query, "kind");
    v.party = opt(query, "party");
    v.to = opt(query, "to");
    v.q = text(query, "q");
    v.readPage(query);
    return v;
}

// Every row is one store job on named values (RepoFrame::job copies them into the job): a lambda with
// captures built inside a co_await expression is destroyed twice by GCC 12 (src/README.md, "Async
// code").
// clang-format off
std::vector<Route> Books::routes() {
    // Reading needs only the accounting right; add, edit and remove each hold two lists, the read
    // list and their own right, so every write row names both.
    const QStringList read{QStringLiteral("accounts")};
    const std::vector<QStringList> add{read, {QStringLiteral("accounts.add")}};
    const std::vector<QStringList> edit{read, {QStringLiteral("accounts.edit")}};
    const std::vector<QStringList> remove{read, {QStringLiteral("accounts.delete")}};
    // Each row gives method, path, rights, a flag and the job. Rows with {id} in the third path
    // segment all read it with idAt(2). The rebuild row names no rights, carries one extra
    // trailing true, and runs the same check job as "accounts/check". The create rows pass an
    // empty optional id, so saveAccount and saveVoucher insert a new row.
    return {
        {"GET", "accounts/chart", {read}, false, [](Call) { return RepoFrame::job(&Books::chart); }},
        {"GET", "accounts/loans", {read}, false,
            [](Call c) { return RepoFrame::job(&Books::loans, c.opt("from"), c.opt("to")); }},
        {"GET", "accounts/vouchers", {read}, false,
            [](Call c) { return RepoFrame::job(&Books::vouchers, VoucherQuery::read(c.query)); }},
        {"GET", "accounts/journal", {read}, false,
            [](Call c) { return RepoFrame::job(&Books::journal, JournalQuery::read(c.query)); }},
        {"GET", "accounts/ledger/{id}", {read}, false,
            [](Call c) { return RepoFrame::job(&Books::ledger, c.idAt(2), LedgerQuery::read(c.query)); }},
        {"GET", "accounts/trial-balance", {read}, false,
            [](Call c) { return RepoFrame::job(&Books::trialBalance, c.opt("as_at")); }},
        {"GET", "accounts/balance-sheet", {read}, false,
            [](Call c) { return RepoFrame::job(&Books::balanceSheet, c.opt("as_at")); }},
        {"GET", "accounts/profit-loss", {read}, false,
            [](Call c) { return RepoFrame::job(&Books::profitLoss, c.opt("from"), c.opt("to")); }},
        {"GET", "accounts/summary", {read}, false,
            [](Call c) { return RepoFrame::job(&Books::summary, c.opt("from"), c.opt("to")); }},
        {"GET", "accounts/check", {read}, false, [](Call) { return RepoFrame::job(&Books::check); }},
        {"POST", "accounts/rebuild", {}, false, [](Call) { return RepoFrame::job(&Books::check); }, true},
        {"POST", "accounts/chart/{id}/restore", edit, false,
            [](Call c) { return RepoFrame::job(&Books::restoreAccount, c.idAt(2)); }},
        {"POST", "accounts/chart", add, false,
            [](Call c) { return RepoFrame::job(&Books::saveAccount, c.body, std::optional<qint64>()); }},
        {"POST", "accounts/vouchers", add, false,
            [](Call c) { return RepoFrame::job(&Books::saveVoucher, c.body, std::optional<qint64>(), c.staff); }},
        {"PUT", "accounts/chart/{id}", edit, false,
            [](Call c) { return RepoFrame::job(&Books::saveAccount, c.body, std::optional<qint64>(c.idAt(2))); }},
        {"PUT", "accounts/vouchers/{id}", edit, false, [](Call c) {
            // An edit passes a set id, which sends saveVoucher down its update branch, and an
            // empty staff text: that update never writes the staff column, so the voucher keeps
            // the staff it was created with.
            return RepoFrame::job(&Books::saveVoucher, c.body, std::optional<qint64>(c.idAt(2)), QString()); }},
        {"DELETE", "accounts/chart/{id}", remove, false,
            [](Call c) { return RepoFrame::job(&Books::deleteAccount, c.idAt(2)); }},
        {"DELETE", "accounts/vouchers/{id}", remove, false,
            [](Call c) { return RepoFrame::job(&Books::deleteVoucher, c.idAt(2)); }},
    };
}
// clang-format on

}  // namespace kasro

// The books paths of an online shop: the same worker-side books functions a device runs, on the shop's file.
#include "data/books.h"

#include <httplib.h>

#include "core/records.h"
#include "data/store.h"
#include "service.h"

namespace kasro::service {

namespace {

// Query values as the app's accounting router reads them: texts as given, whole numbers or nothing.
std::optional<QString> textParam(const httplib::Request& req, const char* key) {
    if (!req.has_param(key)) return std::nullopt;
    return QString::fromStdString(req.get_param_value(key));
}

std::optional<qint64> intParam(const httplib::Request& req, const char* key) {
    bool ok = false;
    const qint64 v = textParam(req, key).value_or(QString()).toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

bool pagedParam(const httplib::Request& req) { return textParam(req, "paged") == QStringLiteral("1"); }

}  // namespace

void Service::booksRoutes() {
    // Each shop has its own file; the book-line cache belongs to whichever file was read last.
    auto books = [this](const Caller& c) -> Db& {
        Db& shop = shopDb(c.shopId);  // the shop's chain lock first, then the books lock: always in this order
        // A no-op when this thread already holds the books lock, as it does when shopDb has just
        // opened the file for the first time.
        lockBooks();
        Books::resetCache();
        return shop;
    };
    // Throws noPermission unless the caller holds the "accounts" right; an owner always passes,
    // because can returns true for the owner role.
    auto needAccounts = [this](const Caller& c) { need(c, QStringLiteral("accounts")); };

    on("GET", "/money-accounts", [this, books](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        // Money accounts are readable by anyone who may trade, not only by holders of "accounts":
        // for example a role granted only "sales" passes this check.
        if (c.role != QLatin1String("owner") && !can(c, QStringLiteral("sales")) &&
            !can(c, QStringLiteral("customers")) && !can(c, QStringLiteral("purchases")) &&
            !can(c, QStringLiteral("suppliers")))
            throw noPermission();
        // The books lock is taken only after the permission check, so a refused caller never waits
        // on it or resets the cache.
        return Books::moneyAccounts(books(c));
    });

    on("GET", "/accounts/chart", [this, books, needAccounts](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needAccounts(c);
        return Books::chart(books(c));
    });

    on("GET", "/accounts/trial-balance", [this, books, needAccounts](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needAccounts(c);
        // The date text is passed on as given, or as nothing when the query has no as_at; its
        // format is read by Books.
        return Books::trialBalance(books(c), textParam(req, "as_at"));
    });
    on("GET", "/accounts/balance-sheet", [this, books, needAccounts](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needAccounts(c);
        return Books::balanceSheet(books(c), textParam(req, "as_at"));
    });
    on("GET", "/accounts/profit-loss", [this, books, needAccounts](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needAccounts(c);
        // Either bound may be missing; each is passed on as nothing rather than as an empty text.
        return Books::profitLoss(books(c), textParam(req, "from"), textParam(req, "to"));
    });
    on("GET", "/accounts/summary", [this, books, needAccounts](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needAccounts(c);
        return Books::summary(books(c), textParam(req, "from"), textParam(req, "to"));
    });
    on("GET", R"(/accounts/ledger/(\d+))",
       [this, books, needAccounts](const httplib::Request& req, httplib::Response&) {
           const Caller c = auth(req);
           needAccounts(c);
           bool ok = false;
           // The route only matches digits, but a number too long for qint64 (twenty digits, say)
           // fails the conversion and answers 404 instead of reaching Books with a wrong id.
           const qint64 id = QString::fromStdString(req.matches[1]).toLongLong(&ok);
           if (!ok) throw notFound();
           Books::LedgerQuery q;
           q.from = textParam(req, "from");
           q.to = textParam(req, "to");
           // Absent or non-numeric limit and offset stay empty, so Books chooses its own defaults
           // for them.
           q.limit = intParam(req, "limit");
           q.offset = intParam(req, "offset");
           q.paged = pagedParam(req);
           return Books::ledger(books(c), id, q);
       });
    on("GET", "/accounts/journal", [this, books, needAccounts](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needAccounts(c);
        Books::JournalQuery q;
        q.account = intParam(req, "account");
        q.from = textParam(req, "from");
        q.to = textParam(req, "to");
        // Type filter and search text turn absence into an empty text, while the account and the
        // dates keep their absence as nothing.
        q.refType = textParam(req, "ref_type").value_or(QString());
        q.q = textParam(req, "q").value_or(QString());
        q.limit = intParam(req, "limit");
        q.offset = intParam(req, "offset");
        q.paged = pagedParam(req);
        return Books::journal(books(c), q);
    });
    on("GET", "/accounts/vouchers", [this, books, needAccounts](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needAccounts(c);
        Books::VoucherQuery q;
        q.account = intParam(req, "account");
        q.from = textParam(req, "from");
        // Kind and party stay optional here, unlike the search text below, which becomes an empty
        // text when absent.
        q.kind = textParam(req, "kind");
        q.party = textParam(req, "party");
        q.to = textParam(req, "to");
        q.q = textParam(req, "q").value_or(QString());
        q.limit = intParam(req, "limit");
        q.offset = intParam(req, "offset");
        q.paged = pagedParam(req);
        return Books::vouchers(books(c), q);
    });

    on("GET", "/accounts/loans", [this, books, needAccounts](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needAccounts(c);
        return Books::loans(books(c), textParam(req, "from"), textParam(req, "to"));
    });
    on("GET", "/accounts/check", [this, books, needAccounts](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needAccounts(c);
        return Books::check(books(c));
    });

    // Writes: the accounts right and the route's action; a closed branch keeps its books as they are.
    auto writer = [this, books](const httplib::Request& req, const char* action) -> std::pair<Caller, Db*> {
        const Caller c = auth(req);
        need(c, QStringLiteral("accounts"));
        need(c, QStringLiteral("accounts.") + QLatin1String(action));
        // shopRow throws 404 if the shop's row has gone; the read paths above never check the
        // closed flag.
        if (asInt(shopRow(c.shopId)["closed"]) == 1)
            throw fail(403, QStringLiteral("This branch is closed: you can view its records, not change them."),
                       QStringLiteral("BRANCH_CLOSED"));
        return {c, &books(c)};
    };
    // Reads the numeric id from the route, answering 404 on the same overflow case as the ledger
    // route.
    auto idOf = [](const httplib::Request& req) {
        bool ok = false;
        const qint64 id = QString::fromStdString(req.matches[1]).toLongLong(&ok);
        if (!ok) throw notFound();
        return id;
    };

    // Restoring an account needs the edit right, not the add right.
    on("POST", R"(/accounts/chart/(\d+)/restore)", [writer, idOf](const httplib::Request& req, httplib::Response&) {
        const auto [c, db] = writer(req, "edit");
        return Books::restoreAccount(*db, idOf(req));
    });
    on("POST", "/accounts/chart", [writer](const httplib::Request& req, httplib::Response&) {
        const auto [c, db] = writer(req, "add");
        // Passing no id saves a new account; the PUT route below passes the id from the path to
        // save over an existing one.
        return Books::saveAccount(*db, parseObject(req.body), std::nullopt);
    });
    on("POST", "/accounts/vouchers", [writer](const httplib::Request& req, httplib::Response&) {
        const auto [c, db] = writer(req, "add");
        // Only a new voucher is given the caller's name; an edit passes an empty name.
        return Books::saveVoucher(*db, parseObject(req.body), std::nullopt, c.name);
    });
    on("PUT", R"(/accounts/chart/(\d+))", [writer, idOf](const httplib::Request& req, httplib::Response&) {
        const auto [c, db] = writer(req, "edit");
        return Books::saveAccount(*db, parseObject(req.body), idOf(req));
    });
    on("PUT", R"(/accounts/vouchers/(\d+))", [writer, idOf](const httplib::Request& req, httplib::Response&) {
        const auto [c, db] = writer(req, "edit");
        // The id taken from the path selects which voucher is saved over.
        return Books::saveVoucher(*db, parseObject(req.body), idOf(req), QString());
    });
    on("DELETE", R"(/accounts/chart/(\d+))", [writer, idOf](const httplib::Request& req, httplib::Response&) {
        const auto [c, db] = writer(req, "delete");
        return Books::deleteAccount(*db, idOf(req));
    });
    on("DELETE", R"(/accounts/vouchers/(\d+))", [writer, idOf](const httplib::Request& req, httplib::Response&) {
        const auto [c, db] = writer(req, "delete");
        return Books::deleteVoucher(*db, idOf(req));
    });

    // Rebuild needs only the owner role: no accounts right, and a closed branch is not refused.
    on("POST", "/accounts/rebuild", [this, books](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needOwner(c);
        // The lines are derived from the records on every read: a rebuild is the books check.
        return Books::check(books(c));
    });
}

}  // namespace kasro::service

// The books paths of an online shop: the same worker-side books functions a device runs, on the shop's file.
#include "data/books.h"

#include <httplib.h>

#include "data/records.h"
#include "data/store.h"
#include "service.h"

namespace kasro::service {

void Service::booksRoutes() {
    // Each shop has its own file; the book-line cache belongs to whichever file was read last.
    auto books = [this](const Caller& c) -> Db& {
        Books::resetCache();
        return shopDb(c.shopId);
    };
    auto needAccounts = [this](const Caller& c) { need(c, QStringLiteral("accounts")); };

    on("GET", "/money-accounts", [this, books](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        if (c.role != QLatin1String("owner") && !can(c, QStringLiteral("sales")) &&
            !can(c, QStringLiteral("customers")) && !can(c, QStringLiteral("purchases")) &&
            !can(c, QStringLiteral("suppliers")))
            throw noPermission();
        return Repo::moneyAccounts(books(c));
    });

    on("GET", "/accounts/chart", [this, books, needAccounts](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needAccounts(c);
        return Books::chart(books(c));
    });

    on("POST", "/accounts/rebuild", [this, books](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needOwner(c);
        // The lines are derived from the records on every read; a rebuild only drops the cache.
        books(c);
        return Json{{"ok", true}};
    });
}

}  // namespace kasro::service

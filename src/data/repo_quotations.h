// Quotations: priced offers to a customer that take no stock and no money, listed, read, turned into a
// sale in one step, and deleted.
#pragma once

#include <QString>
#include <optional>

#include "data/repo.h"
#include "data/repo_sales.h"

namespace kasro {

struct QuotationsRepo : RepoFrame {
    // This family's rows of the local router (data/local_api.h).
    static std::vector<Route> routes();
    // The list's filters: the router's query keys "status", "q", "limit", "offset".
    struct QuotationsQuery : PageQuery {
        QString status;  // "open" or "converted"; anything else lists all
        QString q;
        bool count = true;

        static QuotationsQuery read(const Query& query);
    };

    // {uid, no}. Takes no stock: a quotation may offer more than the shop holds.
    static Json createQuotation(Db& db, const Json& body, const SaleRights& rights);
    static Json quotationsPage(Db& db, const QuotationsQuery& query);
    // {n, total} of the quotations of a status ("" for all) whose customer, phone or number the trimmed
    // text names, kept until the data changes. Up to this many quotations holding the text are read
    // from the text index; more are counted by testing each of the status's quotations.
    static constexpr qint64 kNarrowSearch = 8000;
    static Json searchSums(Db& db, const QString& status, const QString& q);
    static Json quotations(Db& db, QuotationsQuery query);
    static Json quotation(Db& db, const QString& uid);
    // Writes the sale the quotation becomes, at its quoted prices and discount; credit only with the
    // caller's own right. Answers the sale's reply {uid, no, duplicate}.
    static Json convertQuotation(Db& db, const QString& uid, const Json& body, bool udhaar);
    // Removes the quotation and its items; a sale it became stays.
    static Json deleteQuotation(Db& db, const QString& uid);
};

}  // namespace kasro

// Sales: saving a sale (lines, batches, totals, the payment taken with it), the sales history, the sale
// document and deleting a sale.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "data/repo.h"

namespace kasro {

struct SalesRepo : RepoFrame {
    // This family's rows of the local router (data/local_api.h).
    static std::vector<Route> routes();
    // The history list's filters: the router's query keys "customer", "from", "to", "q", "limit", "offset".
    struct SalesQuery : PageQuery {
        QString customer;
        QString from;
        QString to;
        QString q;
        bool count = true;

        static SalesQuery read(const Query& query);
    };

    // ---- bill figures (pure, any thread) ----
    // Amount of qty base units at a unit price; whole packs are priced by the rounded pack price.
    static double lineAmount(double qty, double price, const Json& packSize);
    // {subtotal, discount, tax, total} of lines of {qty, price, pack_size}.
    static Json totals(const Json& lines, const QString& discountType, double discount, double taxPercent);

    // ---- saving a sale (worker only) ----
    static Json createSale(Db& db, const Json& body, const SaleRights& rights);
    // createSale's answer with the stored sale under "sale", read in the same job: the bill saving prints
    // from it without asking again.
    static Json saveSale(Db& db, const Json& body, const SaleRights& rights);
    // The whole sale inside a given transaction; a quotation becoming a sale uses it too.
    static Json _saleIn(Txn& txn, const Json& body, const SaleRights& rights);
    // Whether a sale of this uid was deleted here or pulled as deleted (the schema keeps the list of
    // deleted sales' uids by a trigger on every deletion).
    static bool _saleDeleted(Db& db, const QString& uid);
    // Readable, merged lines of a sale or quotation body; quotations fill a missing price from stock.
    static Json _cleanLines(Txn& txn, const Json& lines, bool quotation);
    // The bill's customer name and phone: the typed ones, each filled from the customer's record when left
    // empty and a customer is named (an unknown customer is refused). A quotation's bill uses it too.
    struct BillCustomer {
        QString name;
        QString phone;
    };
    static BillCustomer _billCustomer(Txn& txn, const QString& customerUid, QString name, QString phone);
    // The stored extras text ({order_type, lines}) or null.
    static Json _saleExtrasJson(const Json& body, const Json& cleaned);

    // ---- reads and deletion (worker only, except the pure helpers) ----
    static Json salesPage(Db& db, const SalesQuery& query);
    static Json sales(Db& db, SalesQuery query);
    // Sale uid -> "2 x Tea, 1.5 x Sugar".
    static Json _itemsText(Db& db, const QStringList& saleUids);
    // The same texts in a hash, for a caller that looks up thousands of them (a ledger); order, when
    // given, receives the sale uids in the order _itemsText lists them.
    static QHash<QString, QString> _itemsTexts(Db& db, const QStringList& saleUids, QStringList* order = nullptr);
    static Json sale(Db& db, const QString& uid);
    static Json deleteSale(Db& db, const QString& uid);
    static Json _saleNums(const Json& row);
    static Json _extrasOf(const Json& stored);
    // Months added to a date, an out-of-range day rolling over into the next month.
    static QString _addMonths(const QString& date, qint64 months);
};

}  // namespace kasro

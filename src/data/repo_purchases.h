// Purchases: stock bought in from a supplier (the purchase, its lines, its batches and moves, the payment
// made with it), the purchase list with what is still owed, the purchase document and deleting a
// purchase while its stock is untouched.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "data/repo.h"

namespace kasro {

struct PurchasesRepo : RepoFrame {
    // This family's rows of the local router (data/local_api.h).
    static std::vector<Route> routes();
    // The list's filters: the router's query keys "from", "to", "supplier", "q", "limit", "offset".
    struct PurchaseQuery : PageQuery {
        QString from;
        QString to;
        QString supplier;
        QString q;
        bool count = true;

        static PurchaseQuery read(const Query& query);
    };

    // Checks the lines and the money account, then writes the whole purchase in one transaction: {uid, no}.
    static Json createPurchase(Db& db, const Json& body);
    static Json purchasesPage(Db& db, const PurchaseQuery& query);
    static Json purchases(Db& db, PurchaseQuery query);
    static Json purchase(Db& db, const QString& uid);
    static Json deletePurchase(Db& db, const QString& uid);

    // Purchase uid -> "2 x Tea, 1.5 x Sugar", every line listed by itself.
    static Json _purItemsText(Db& db, const QStringList& purchaseUids);
    // The same texts by purchase uid; `order`, when given, receives the uids in _purItemsText's order.
    static QHash<QString, QString> _purItemsTexts(Db& db, const QStringList& purchaseUids,
                                                  QStringList* order = nullptr);
    // The money check of a payment: refuses an amount above what its money account holds. The account is
    // the code given, else the pay method's cash or bank account.
    static void _paidFrom(Db& db, const Json& accountCode, const Json& method, double amount);
};

}  // namespace kasro

// A store for buying: purchases, suppliers and supplier payments written through the store, money put
// in cash as a receipt row so that the money check has something to pass.
#pragma once

#include "sales_fixture.h"

namespace kasro::test {

class PurchasesTest : public SalesTest {
protected:
    Json buy(const Json& body) { return runTask(Repo::job(&Repo::createPurchase, body)); }
    ApiException buyError(const Json& body) {
        return apiErrorOf([&] { buy(body); });
    }
    // A purchase line; extra keys are laid over it.
    static Json line(const QString& medicine, double qty, double cost, Json extra = Json::object()) {
        Json l = Json::object({{"medicine_uid", toStd(medicine)}, {"qty", qty}, {"cost", cost}});
        for (auto it = extra.begin(); it != extra.end(); ++it) l[it.key()] = it.value();
        return l;
    }
    static Json purchaseBody(const Json& lines, Json extra = Json::object()) {
        Json b = Json::object({{"lines", lines}});
        for (auto it = extra.begin(); it != extra.end(); ++it) b[it.key()] = it.value();
        return b;
    }
    QString supplier(const QString& name, double opening = 0, Json extra = Json::object()) {
        Json b = Json::object({{"name", toStd(name)}, {"opening_balance", opening}});
        for (auto it = extra.begin(); it != extra.end(); ++it) b[it.key()] = it.value();
        return textOf(runTask(Repo::job(&Repo::saveSupplier, b, std::nullopt))["uid"]);
    }
    Json pay(const Json& body) { return runTask(Repo::job(&Repo::addSupplierPayment, body)); }
    // Money received into cash in hand, so payments from it pass the money check.
    void cash(double amount) {
        sql(QStringLiteral("INSERT INTO payments(uid, no, date, amount, method, note, created_at) "
                           "VALUES (?, 900, '2024-05-01 09:00:00', ?, 'cash', '', '2024-05-01 09:00:00')"),
            Json::array({Repo::newUid(), amount}));
        write([](Txn&) {});  // a committed change: the books see the new row
    }
    // Everything a purchase writes, counted.
    QString footprint() {
        QStringList out;
        for (const char* t : {"purchases", "purchase_items", "batches", "stock_moves", "supplier_payments"})
            out << QString::number(count(QString::fromLatin1(t)));
        return out.join(QLatin1Char('/'));
    }
    Json supplierRecord(const QString& uid) { return runTask(Repo::job(&Repo::supplier, uid)); }
    Json ledger(const QString& uid) { return runTask(Repo::job(&Repo::supplierLedger, uid)); }
    Json purchaseDoc(const QString& uid) { return runTask(Repo::job(&Repo::purchase, uid)); }
    Json deletePurchase(const QString& uid) { return runTask(Repo::job(&Repo::deletePurchase, uid)); }
    Json purchasePage(Repo::PurchaseQuery q = {}) { return runTask(Repo::job(&Repo::purchasesPage, q)); }
    // The batch that a purchase's first line filled.
    QString batchOf(const Json& saved) {
        return textOf(value("SELECT batch_uid FROM purchase_items WHERE purchase_uid = ? ORDER BY rowid LIMIT 1",
                            Json::array({saved["uid"]})));
    }
};

}  // namespace kasro::test

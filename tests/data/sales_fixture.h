// A store with products and stock for selling: sales saved through the store, customers and later
// payments as plain rows until their own operations exist.
#pragma once

#include "catalogue_fixture.h"

namespace kasro::test {

class SalesTest : public CatalogueTest {
protected:
    static SaleRights allRights() { return {true, true, true}; }

    Json sell(const Json& body, SaleRights rights = {true, true, true}) {
        return runTask(Repo::job(&Repo::createSale, body, rights));
    }
    // A sale body of one line each: {medicine, qty} pairs.
    static Json lines(std::initializer_list<std::pair<QString, double>> items) {
        Json out = Json::array();
        for (const auto& [uid, qty] : items) out.push_back(Json::object({{"medicine_uid", toStd(uid)}, {"qty", qty}}));
        return out;
    }
    QString customer(const QString& name, const QString& phone = QStringLiteral("0300"), double opening = 0) {
        const QString uid = Repo::newUid();
        sql(QStringLiteral("INSERT INTO customers(uid, name, phone, address, opening_balance, active, created_at) "
                           "VALUES (?, ?, ?, 'Mall Road', ?, 1, '2024-01-01 10:00:00')"),
            Json::array({uid, name, phone, opening}));
        return uid;
    }
    // A payment received later, tied to no sale.
    void payment(const QString& customerUid, double amount,
                 const QString& date = QStringLiteral("2024-05-30 10:00:00")) {
        sql(QStringLiteral("INSERT INTO payments(uid, customer_uid, date, amount, method, note, created_at) "
                           "VALUES (?, ?, ?, ?, 'cash', '', ?)"),
            Json::array({Repo::newUid(), customerUid, date, amount, date}));
    }
    Json salesPage(Repo::SalesQuery q = {}) { return runTask(Repo::job(&Repo::salesPage, q)); }
    Json saleDoc(const QString& uid) { return runTask(Repo::job(&Repo::sale, uid)); }
    double stockOf(const QString& batch) {
        return asDouble(
            value("SELECT IFNULL(SUM(qty_delta), 0) FROM stock_moves WHERE batch_uid = ?", Json::array({batch})));
    }
    qint64 count(const QString& table) { return asInt(value(QStringLiteral("SELECT COUNT(*) FROM ") + table)); }
};

}  // namespace kasro::test

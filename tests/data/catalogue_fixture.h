// A store with a small catalogue: products saved through the store, batches received through its
// own move writer, shared-list rows as the catalogue sync would leave them.
#pragma once

#include <QStringList>

#include "core/records.h"
#include "store_fixture.h"
#include "support/api_error.h"

namespace kasro::test {

class CatalogueTest : public StoreTest {
protected:
    // Saves a new product; extra keys are laid over a plain body.
    QString product(const QString& name, Json extra = Json::object()) {
        Json body = Json::object({{"name", toStd(name)}, {"price", 10}});
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
        return textOf(runTask(Repo::job(&Repo::saveMedicine, body, std::nullopt))["uid"]);
    }

    // Receives qty units of a product into a new batch (expiry: a day key or empty).
    QString receive(const QString& medicine, double qty, const QString& expiry = {}, double cost = 5, double price = 0,
                    const QString& batchNo = {}) {
        return write([=](Txn& t) {
            Json b = Json::object({{"medicine_uid", toStd(medicine)},
                                   {"batch_no", toStd(batchNo)},
                                   {"expiry", toStd(expiry)},
                                   {"cost", cost},
                                   {"price", price},
                                   {"received_at", toStd(Repo::toDb())}});
            const QString uid = t.insert(QStringLiteral("batches"), b);
            Repo::_move(t, medicine, uid, QStringLiteral("purchase"), Repo::toDb(), QStringLiteral("P-00001"), qty);
            return uid;
        });
    }

    // A product of the shared list, as the catalogue sync stores it.
    void sharedProduct(const QString& uid, const QString& name, const QString& sku = {}, const QString& category = {},
                       double price = 7, int active = 1) {
        sql(QStringLiteral("INSERT INTO catalog_medicines(uid, name, generic, category_uid, sku, unit, price, active) "
                           "VALUES (?, ?, '', ?, ?, '', ?, ?)"),
            Json::array({uid, name, category.isEmpty() ? Json() : Json(category), sku, price, active}));
    }
    void sharedCategory(const QString& uid, const QString& name) {
        sql(QStringLiteral("INSERT INTO catalog_categories(uid, name) VALUES (?, ?)"), Json::array({uid, name}));
    }

    Json detail(const QString& uid) { return runTask(Repo::job(&Repo::medicine, uid)); }
    Json page(Repo::MedicineQuery q) { return runTask(Repo::job(&Repo::medicinesPage, std::move(q))); }

    Json rows(const QString& statement, const Json& params = Json::array()) {
        return job([=](Db& c) { return c.query(statement, params); });
    }
    Json value(const QString& statement, const Json& params = Json::array()) {
        return job([=](Db& c) { return c.scalar(statement, params); });
    }

    static QStringList names(const Json& records) {
        QStringList out;
        for (const Json& r : records) out << textOf(r["name"]);
        return out;
    }

    // Moves the fixed clock to another day, same time.
    static void setToday(const QDate& day) { Clock::setFixed(QDateTime(day, QTime(8, 9, 10))); }
};

}  // namespace kasro::test

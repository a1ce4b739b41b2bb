// The selling fixture signed in as the owner, with products in stock in the real store and sales
// stored through the local router.
#pragma once

#include <QElapsedTimer>
#include <functional>
#include <future>
#include <memory>

#include "core/records.h"
#include "data/api_client.h"
#include "data/data_bus.h"
#include "data/store.h"
#include "selling_fixture.h"
#include "support/coro.h"

namespace kasro::test {

// Keeps the database worker busy until released (at the latest when it goes), so that a save waits.
class WorkerHold {
public:
    WorkerHold() : m_released(m_gate.get_future().share()) {
        std::shared_future<void> released = m_released;
        m_job = std::make_unique<QCoro::Task<>>(Repo::call([released](Db&) { released.wait(); }));
    }
    ~WorkerHold() { release(); }
    void release() {
        if (m_done) return;
        m_done = true;
        m_gate.set_value();
        runTask(std::move(*m_job));
    }

private:
    std::promise<void> m_gate;
    std::shared_future<void> m_released;
    std::unique_ptr<QCoro::Task<>> m_job;
    bool m_done = false;
};

class StoreSellingTest : public SellingTest {
protected:
    void SetUp() override {
        SellingTest::SetUp();
        signInAs(R"({"role":"owner","name":"Asad"})");
    }

    // A product with one batch of `stock` units; answers its record as the selling screen reads it.
    Json stocked(const QString& name, double price, double stock, Json extra = Json::object()) {
        Json body = Json::object({{"name", toStd(name)}, {"price", price}});
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
        const QString uid = textOf(runTask(Repo::job(&Repo::saveMedicine, body, std::optional<QString>()))["uid"]);
        const QString batch = write([=](Txn& t) {
            Json b = Json::object({{"medicine_uid", toStd(uid)},
                                   {"batch_no", ""},
                                   {"expiry", ""},
                                   {"cost", price / 2},
                                   {"price", price},
                                   {"received_at", toStd(Repo::toDb())}});
            const QString made = t.insert(QStringLiteral("batches"), b);
            Repo::_move(t, uid, made, QStringLiteral("purchase"), Repo::toDb(), QStringLiteral("P-00001"), stock);
            return made;
        });
        Json p = body;
        p["uid"] = uid;
        p["stock"] = stock;
        p["batches"] = Json::array({Json{{"uid", toStd(batch)}, {"qty", stock}, {"price", price}}});
        return p;
    }
    QString customer(const QString& name, const QString& phone) {
        const QString uid = Repo::newUid();
        sql(QStringLiteral("INSERT INTO customers(uid, name, phone, address, opening_balance, active, created_at) "
                           "VALUES (?, ?, ?, '', 0, 1, '2024-01-01 10:00:00')"),
            Json::array({uid, name, phone}));
        return uid;
    }
    // Stores a sale through the router and reads it back as the receipt pages get it.
    Json storeSale(const Json& body) {
        const Json answer = runTask(ApiClient::instance().post(QStringLiteral("/sales"), body));
        return runTask(ApiClient::instance().get(QStringLiteral("/sales/") + textOf(answer["uid"])));
    }
    static Json saleLine(const Json& product, double qty) {
        return Json::object({{"medicine_uid", product["uid"]}, {"qty", qty}});
    }
    Json salesRows() { return rows(QStringLiteral("SELECT uid, ref, total FROM sales ORDER BY ref")); }
    Json rows(const QString& statement, const Json& params = Json::array()) {
        return job([=](Db& c) { return c.query(statement, params); });
    }
    // Handles events until the condition holds (answers of the database worker); a wait that never
    // ends is stopped by the per-test time-out.
    static bool until(const std::function<bool()>& done) {
        waitUntil(done);
        settle();
        return done();
    }
    static void bumpData() {
        DataBus::instance().bump();
        QApplication::processEvents();
    }
};

}  // namespace kasro::test

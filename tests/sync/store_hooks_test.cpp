// The store's two hooks as start-up installs them: the data bus and the sync service hear of every
// committed change exactly once, and of nothing else.
#include "sync/store_hooks.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "data/data_bus.h"
#include "data/store.h"
#include "support/api_error.h"
#include "sync/sync_fixture.h"
#include "sync/sync_service.h"

namespace kasro::test {
namespace {

class StoreHooksTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        installStoreHooks();
        Json body = Json::object({{"name", "Panadol"}, {"price", 10}});
        product = textOf(runTask(Repo::job(&Repo::saveMedicine, body, std::optional<QString>()))["uid"]);
        write([this](Txn& t) {
            Json batch = Json::object({{"medicine_uid", toStd(product)}, {"cost", 5}, {"price", 10}});
            const QString uid = t.insert(QStringLiteral("batches"), batch);
            Repo::_move(t, product, uid, QStringLiteral("purchase"), Repo::toDb(), QStringLiteral("P-00001"), 5);
        });
        // The set-up's own changes are told (the pending count renewed) before the test counts.
        settle();
        ASSERT_TRUE(detachedEnded());
    }
    Json sale(double qty) {
        Json body = Json::object();
        body["lines"] = Json::array({Json::object({{"medicine_uid", toStd(product)}, {"qty", qty}})});
        return runTask(Repo::job(&Repo::createSale, body, SaleRights{true, true, true}));
    }
    QString product;
};

TEST_F(StoreHooksTest, ACommittedSaleBumpsTheBusOnceAndTellsSyncOnce) {
    ASSERT_TRUE(sync().running());
    const qint64 revision = DataBus::instance().revision();
    const qint64 pendingBefore = sync().pending();
    QSignalSpy bus(&DataBus::instance(), &DataBus::changed);
    QSignalSpy told(&sync(), &SyncService::updated);

    sale(2);
    settle();
    ASSERT_TRUE(detachedEnded());  // the change told and the pending count renewed
    EXPECT_EQ(bus.count(), 1);
    EXPECT_EQ(DataBus::instance().revision(), revision + 1);
    // SyncService::changed: the one-shot pass is armed and the pending count renewed once.
    EXPECT_EQ(told.count(), 1);
    EXPECT_TRUE(sync().changeTimer().isActive());
    EXPECT_GT(sync().pending(), pendingBefore);

    // A sale the store refuses (more than the stock) rolls back and tells nobody.
    EXPECT_EQ(apiErrorOf([&] { sale(50); }).status, 400);
    settle();
    ASSERT_TRUE(detachedEnded());
    EXPECT_EQ(bus.count(), 1);
    EXPECT_EQ(told.count(), 1);
}

}  // namespace
}  // namespace kasro::test

// The least forms of the near-expiry report and the filtered product list: they list what the local
// router answers for their filter.
#include <QLineEdit>
#include <QTest>

#include "screens/products/medicines_view.h"
#include "screens/stock/near_expiry_screen.h"
#include "sync/session_fixture.h"
#include "widgets/kit_button.h"
#include "widgets/kit_fixture.h"
#include "widgets/kit_text.h"
#include "widgets/search_field.h"

namespace kasro::test {
namespace {

class StockPagesTest : public SessionTest {
protected:
    // A product with one batch of qty units (expiry: a day key or empty); the local router answers
    // the pages from these rows.
    QString stocked(const char* name, double qty, const QString& expiry = {}, double reorder = 0) {
        const Json body = Json::object({{"name", name}, {"price", 10}, {"reorder_level", reorder}});
        const QString uid = textOf(runTask(Repo::job(&Repo::saveMedicine, body, std::nullopt))["uid"]);
        write([&](Txn& t) {
            const QString batch =
                t.insert(QStringLiteral("batches"), Json::object({{"medicine_uid", toStd(uid)},
                                                                  {"expiry", toStd(expiry)},
                                                                  {"cost", 5},
                                                                  {"received_at", toStd(Repo::toDb())}}));
            Repo::_move(t, uid, batch, QStringLiteral("purchase"), Repo::toDb(), QStringLiteral("P-00001"), qty);
        });
        return uid;
    }
    static QString firstName(PagedList* list) {
        waitUntil([&] { return !list->view()->loading() && !list->data().rows().empty(); });
        const auto& rows = list->data().rows();
        return rows.empty() ? QString() : asStr(rows.front().value("name", Json()));
    }
    bool waitForName(PagedList* list, const QString& name) {
        for (int i = 0; i < 400; ++i) {
            if (!list->view()->loading() && firstName(list) == name) return true;
            pump(5);
        }
        return false;
    }
};

TEST_F(StockPagesTest, NearExpiryListsExpiringThenExpiredBatches) {
    sql("INSERT INTO settings(key, value) VALUES ('expiry_alert_days', '45')");
    stocked("Expiring syrup", 3, QStringLiteral("2024-07-01"));  // within 45 days of 2024-06-01
    stocked("Old drops", 2, QStringLiteral("2024-05-01"));
    stocked("Fresh tablets", 9, QStringLiteral("2025-06-01"));
    KitWindow window(1280, 800);
    auto* screen = new NearExpiryScreen;
    window.add(screen);
    EXPECT_TRUE(waitForName(screen->list(), "Expiring syrup"));
    EXPECT_EQ(screen->list()->data().total, 1);
    waitUntil([&] { return screen->days() != 0; });
    EXPECT_EQ(screen->days(), 45);
    EXPECT_EQ(screen->windowText()->shownText(),
              "Batches in stock that expire within 45 days, and those already expired");
    QTest::mouseClick(screen->expiredButton(), Qt::LeftButton);
    EXPECT_EQ(screen->shown(), "expired");
    EXPECT_TRUE(waitForName(screen->list(), "Old drops"));
    EXPECT_EQ(screen->list()->data().total, 1);
}

TEST_F(StockPagesTest, MedicinesViewKeepsItsFilterWhileSearching) {
    stocked("Low sugar", 2, {}, 10);
    stocked("Low tea", 1, {}, 10);
    stocked("Full tea", 50, {}, 10);
    KitWindow window(600, 800);
    auto* view = new MedicinesView(QStringLiteral("low"), QStringLiteral("alertMedslow"));
    window.add(view);
    EXPECT_TRUE(waitForName(view->list(), "Low sugar"));
    EXPECT_EQ(view->list()->data().total, 2);
    QTest::keyClicks(view->search()->lineEdit(), "tea");
    QTest::keyClick(view->search()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(waitForName(view->list(), "Low tea"));
    EXPECT_EQ(view->list()->data().total, 1);  // "Full tea" is not low
}

}  // namespace
}  // namespace kasro::test

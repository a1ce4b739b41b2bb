// The least forms of the near-expiry report and the filtered product list: they list what the data
// layer answers for their filter.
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
    void SetUp() override {
        SessionTest::SetUp();
        service.setHandler([](const FakeRequest& r) {
            Json rows = Json::array();
            const std::string filter = r.param("filter").value_or("");
            const std::string q = r.param("q").value_or("");
            rows.push_back(Json{{"name", filter + (q.empty() ? "" : ":" + q)}, {"stock", 0}, {"qty", 3}});
            return FakeAnswer::json(Json{{"rows", rows}, {"total", 1}});
        });
    }
    static QString firstName(PagedList* list) {
        for (int i = 0; i < 400 && (list->view()->loading() || list->data().rows().empty()); ++i) pump(5);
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
    KitWindow window(1280, 800);
    auto* screen = new NearExpiryScreen;
    window.add(screen);
    EXPECT_TRUE(waitForName(screen->list(), "expiring"));
    EXPECT_EQ(service.lastRequest().path, "/api/inventory/batches");
    for (int i = 0; i < 200 && screen->days() == 0; ++i) pump(5);
    EXPECT_EQ(screen->days(), 45);
    EXPECT_EQ(screen->windowText()->shownText(),
              "Batches in stock that expire within 45 days, and those already expired");
    QTest::mouseClick(screen->expiredButton(), Qt::LeftButton);
    EXPECT_EQ(screen->shown(), "expired");
    EXPECT_TRUE(waitForName(screen->list(), "expired"));
}

TEST_F(StockPagesTest, MedicinesViewKeepsItsFilterWhileSearching) {
    KitWindow window(600, 800);
    auto* view = new MedicinesView(QStringLiteral("low"), QStringLiteral("alertMedslow"));
    window.add(view);
    EXPECT_TRUE(waitForName(view->list(), "low"));
    EXPECT_EQ(service.lastRequest().path, "/api/medicines");
    QTest::keyClicks(view->search()->lineEdit(), "tea");
    QTest::keyClick(view->search()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(waitForName(view->list(), "low:tea"));
}

}  // namespace
}  // namespace kasro::test

// A new shop's first days from the signed-in shell, over the real store: document numbers that arrive
// after the sale, and stock alarms that tell only about products that ran out.
#include <QTest>

#include "app_state/updates.h"
#include "core/detached_task.h"
#include "screens/common/alerts_center.h"
#include "screens/common/tab_strip.h"
#include "screens/screens.h"
#include "screens/shell/shell_fixture.h"
#include "screens/stock/inventory_screen.h"
#include "screens/sync/updates_screen.h"
#include "sync/sync_service.h"
#include "widgets/kit_button.h"
#include "widgets/kit_views.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

class NewShopShellTest : public ShellTest {
protected:
    void TearDown() override {
        SyncService::serviceNumbering = false;
        ShellTest::TearDown();
    }
    static Json product(const char* name, double opening) {
        Json body{{"name", name}, {"price", 350}};
        if (opening > 0) body["opening"] = Json{{"qty", opening}, {"cost", 200}};
        return runTask(ApiClient::instance().post("/medicines", body));
    }
    static Json sell(const Json& item, double qty) {
        return runTask(ApiClient::instance().post(
            "/sales", Json{{"lines", Json::array({Json{{"medicine_uid", item["uid"]}, {"qty", qty}}})}}));
    }
    static bool until(const std::function<bool()>& done) { return waitUntil(done, 10000); }
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    template <class Page>
    static Page* onTop(QWidget* window) {
        for (Page* p : window->findChildren<Page*>()) {
            PageStack* stack = PageStack::of(p);
            if (p->isVisible() && stack && stack->top() == p) return p;
        }
        return nullptr;
    }
    // Inventory (F7), "Stock history": the subtitles of its rows, newest first.
    static QStringList stockHistory(ShellWindow& w) {
        w.key(Qt::Key_F7);
        InventoryScreen* inventory = nullptr;
        EXPECT_TRUE(until([&] { return (inventory = onTop<InventoryScreen>(w.window)) != nullptr; }));
        if (!inventory) return {};
        StockMovesView* history = nullptr;
        for (int i = 0; i < inventory->tabs()->count(); ++i)
            if (auto* v = qobject_cast<StockMovesView*>(inventory->tabs()->view(i))) {
                click(inventory->tabs()->tab(i));
                history = v;
            }
        EXPECT_NE(history, nullptr);
        if (!history) return {};
        EXPECT_TRUE(
            until([&] { return !history->list()->view()->loading() && !history->list()->data().rows().empty(); }));
        QStringList out;
        for (const Json& row : history->list()->data().rows()) out << MoveTile::subtitle(row, true);
        return out;
    }
};

TEST_F(NewShopShellTest, ASaleNumberedAfterItWasMadeShowsThatNumberInTheStockHistory) {
    signIn(kOwner);
    const Json tea = product("Tapal Tea", 10);
    SyncService::serviceNumbering = true;  // synchronisation runs: the service gives the numbers
    const Json sale = sell(tea, 2);
    EXPECT_EQ(asStr(sale["no"]), "S-new");
    const Json other = sell(tea, 1);
    SyncService::serviceNumbering = false;
    // The pull brings the first sale's number back; the second still waits for its own.
    sql("UPDATE sales SET no = 7 WHERE uid = ?", Json::array({sale["uid"]}));

    ShellWindow w({1366, 768});
    const QStringList rows = stockHistory(w);
    ASSERT_EQ(rows.size(), 3);  // two sales and the opening stock
    EXPECT_TRUE(rows[1].endsWith("S-00007")) << rows[1].toStdString();
    EXPECT_TRUE(rows[0].endsWith("S-new")) << rows[0].toStdString();
}

TEST_F(NewShopShellTest, OnlyAProductThatHadStockAndLostItRaisesTheOutOfStockAlarm) {
    signIn(kOwner);
    const Json tea = product("Tapal Tea", 2);
    ShellWindow w({1366, 768});
    AlertsCenter::attach(w.frame);
    StockAlerts& alerts = StockAlerts::instance();
    ASSERT_TRUE(until([&] { return alerts.lastCounts().has_value(); }));  // the shell's first look: the baseline

    // A product added without stock, and five more at once: nothing ran out.
    product("Surf Excel", 0);
    for (const char* name : {"Lux Soap", "Dalda Ghee", "Rooh Afza", "Shan Masala", "Sooper Biscuit"}) product(name, 0);
    ASSERT_TRUE(until([&] { return alerts.outOfStock() == 6; }));
    pump(20);
    EXPECT_FALSE(w.toast().contains("out of stock")) << w.toast().toStdString();

    // The tea sells out: that is news, and it names the tea alone.
    sell(tea, 2);
    ASSERT_TRUE(until([&] { return w.toast().contains("out of stock"); })) << w.toast().toStdString();
    EXPECT_EQ(w.toast(), "A product is now out of stock: Tapal Tea");
}

TEST_F(NewShopShellTest, TheUpdatesPageShowsWhatTheStartUpCheckFound) {
    signIn(kOwner);
    Updates::setSupported(true);
    Updates::instance().timing.firstCheck = std::chrono::milliseconds(0);
    // The web host has no update for this computer.
    route("GET " + Updates::feedPath().toStdString(), FakeAnswer::json(Json{{"message", "Not found."}}, 404));
    ShellWindow w({1366, 768});
    ASSERT_TRUE(until([&] { return Updates::instance().notPublished(); }));
    startDetached([](QWidget* shell) -> QCoro::Task<> {
        auto opening = openScreen(shell, QStringLiteral("sync.updates"));
        co_await std::move(opening);
    }(w.shell));
    UpdatesScreen* page = nullptr;
    ASSERT_TRUE(until([&] { return (page = onTop<UpdatesScreen>(w.window)) != nullptr; }));
    EXPECT_EQ(page->lineText()->shownText(), "No update is published for this computer yet.");
}

}  // namespace
}  // namespace kasro::test

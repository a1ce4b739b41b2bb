// The stock pages over the real store behind the local router: the near-expiry page (groups, cards,
// headings), the Inventory page (summary cards, tabs, low stock, history) and the filtered product
// list; pictures in build/gallery/near-expiry-*.png and inventory-*.png.
#include <QLineEdit>
#include <QTest>

#include "core/clock.h"
#include "core/fmt.h"
#include "screens/common/batches_view.h"
#include "screens/common/tab_strip.h"
#include "screens/products/medicines_view.h"
#include "screens/products/product_form_fixture.h"
#include "screens/shell/shell_fixture.h"
#include "screens/stock/inventory_screen.h"
#include "screens/stock/near_expiry_screen.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/kit_button.h"
#include "widgets/kit_fixture.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"

namespace kasro::test {
namespace {

// TearDown switches the language back to English before the base teardown, so a language set while
// rendering the gallery does not carry into later tests.
class StockPagesTest : public ShellTest {
protected:
    void TearDown() override {
        runTask(Lang::instance().set(QStringLiteral("en")));
        ShellTest::TearDown();
    }
    // A product with one batch of qty units (expiry: a day key or empty); the local router answers
    // the pages from these rows.
    QString stocked(const char* name, double qty, const QString& expiry = {}, double reorder = 0) {
        const Json body = Json::object({{"name", name}, {"price", 10}, {"reorder_level", reorder}});
        const QString uid = textOf(runTask(Repo::job(&Repo::saveMedicine, body, std::nullopt))["uid"]);
        if (qty > 0) addBatch(uid, qty, expiry);
        return uid;
    }
    // Inserts the batch row directly inside one write transaction, with cost 5 and received now.
    // The row itself carries no quantity: qty goes only into the "purchase" move recorded against
    // it under ref P-00001.
    void addBatch(const QString& uid, double qty, const QString& expiry) {
        write([&](Txn& t) {
            const QString batch =
                t.insert(QStringLiteral("batches"), Json::object({{"medicine_uid", toStd(uid)},
                                                                  {"expiry", toStd(expiry)},
                                                                  {"cost", 5},
                                                                  {"received_at", toStd(Repo::toDb())}}));
            Repo::_move(t, uid, batch, QStringLiteral("purchase"), Repo::toDb(), QStringLiteral("P-00001"), qty);
        });
    }
    // A day key counted from Clock::today. For example, inDays(-30) gives the date thirty days
    // back, and inDays(365) a year ahead.
    static QString inDays(int days) { return Fmt::ymd(Clock::today().addDays(days)); }
    // Waits for a load that has rows, then returns the first row's name. It returns an empty
    // string if the wait ends with no rows.
    static QString firstName(PagedList* list) {
        waitUntil([&] { return !list->view()->loading() && !list->data().rows().empty(); });
        const auto& rows = list->data().rows();
        return rows.empty() ? QString() : asStr(rows.front().value("name", Json()));
    }
    // Polls up to 400 times with pump(5) between tries. firstName waits on its own as well, so
    // each try can take longer than the pump.
    bool waitForName(PagedList* list, const QString& name) {
        for (int i = 0; i < 400; ++i) {
            if (!list->view()->loading() && firstName(list) == name) return true;
            pump(5);
        }
        return false;
    }
    // Returns true once the view has finished loading and holds data, and false if the wait runs
    // out.
    static bool loaded(AsyncViewBase* view) {
        return waitUntil([view] { return !view->loading() && view->hasData(); });
    }
    static QStringList labels(const QList<_SummaryStrip::Card>& cards) {
        QStringList out;
        for (const auto& c : cards) out << c.label;
        return out;
    }
};

// Cases: an expired batch is group 0 whatever its days_left (3 or 90). A days_left of 7, 0, −4 or
// none at all is group 1. Values 8 to 30 are group 2, and 31 is group 3.
TEST(NearExpiryRules, EveryBatchLandsInOneGroupByItsDaysLeft) {
    struct Case {
        Json batch;
        int group;
    };
    for (const Case& c : {Case{{{"days_left", 7}}, 1}, Case{{{"days_left", 8}}, 2}, Case{{{"days_left", 30}}, 2},
                          Case{{{"days_left", 31}}, 3}, Case{{{"days_left", 0}}, 1}, Case{{{"days_left", -4}}, 1},
                          Case{Json::object(), 1}, Case{{{"expired", true}, {"days_left", 3}}, 0},
                          Case{{{"expired", true}, {"days_left", 90}}, 0}})
        EXPECT_EQ(NearExpiryScreen::groupOf(c.batch), c.group) << c.batch.dump();
    // The last group is labelled by the alert days passed in, here 20.
    EXPECT_EQ(NearExpiryScreen::groupLabel(3, 20), "Within 20 days");

    // 120 batches: 70 within a week, 50 later. A page of 50 that starts inside a group has no heading
    // on top; each group opens once.
    Json batches = Json::array();
    // 70 batches with 3 days left and 50 with 20, each worth 10, so group 1 sums to 70 × 10 = 700.
    for (int i = 0; i < 120; ++i) batches.push_back(Json{{"days_left", i < 70 ? 3 : 20}, {"value", 10}, {"uid", i}});
    const NearExpiryScreen::Grouped g = NearExpiryScreen::group(batches);
    EXPECT_EQ(g.counts, (std::array<int, 4>{0, 70, 50, 0}));
    EXPECT_EQ(g.worth[1], 700);
    int headings = 0;
    // opensGroup is true only at the first index of each non-empty group, here 0 and 70. Index 50,
    // where a second page of 50 would start, sits inside group 1 and gets no heading.
    for (int i = 0; i < 120; ++i) headings += NearExpiryScreen::opensGroup(g, i) ? 1 : 0;
    EXPECT_EQ(headings, 2);
    EXPECT_TRUE(NearExpiryScreen::opensGroup(g, 0));
    EXPECT_FALSE(NearExpiryScreen::opensGroup(g, 50));
    EXPECT_TRUE(NearExpiryScreen::opensGroup(g, 70));

    // A load puts the expired answer's records before the expiring ones and drops anything else.
    const NearExpiryScreen::SharedLoad load =
        NearExpiryScreen::loadOf(Json::array({Json{{"uid", "old"}, {"expired", true}}, 5}),
                                 Json::array({Json{{"uid", "soon"}, {"days_left", 9}}, Json::array()}));
    EXPECT_EQ(load->batches,
              Json::array({Json{{"uid", "old"}, {"expired", true}}, Json{{"uid", "soon"}, {"days_left", 9}}}));
    EXPECT_EQ(load->grouped.counts, (std::array<int, 4>{1, 0, 1, 0}));
    // Answers that are not arrays give no batches.
    EXPECT_TRUE(NearExpiryScreen::loadOf(Json::object(), Json())->batches.empty());
}

// With 45 alert days, the −30 batch is expired, the 5-day batch is within 7 and the 20-day batch
// is within 30. The 365-day batch falls outside 45, so three rows load and the last card counts 0.
TEST_F(StockPagesTest, NearExpiryGroupsTheExpiredThenTheExpiringBatches) {
    signIn(kOwner, {{"expiry_alert_days", "45"}, {"biz_kind", "pharmacy"}});
    stocked("Expiring syrup", 3, inDays(20));
    stocked("Soon drops", 4, inDays(5));
    stocked("Old drops", 2, inDays(-30));
    stocked("Fresh tablets", 9, inDays(365));
    KitWindow window(1280, 800);
    auto* screen = new NearExpiryScreen;
    window.add(screen);
    ASSERT_TRUE(loaded(screen->live()));
    EXPECT_EQ(screen->days(), 45);
    EXPECT_EQ(screen->line()->shownText(),
              "Expired stock and batches expiring within 45 days. Change the days in Settings.");
    ASSERT_EQ(screen->grouped().rows.size(), 3u);
    EXPECT_EQ(screen->headingAt(0), "Expired (1)");
    EXPECT_EQ(screen->headingAt(1), "Within 7 days (1)");
    EXPECT_EQ(screen->headingAt(2), "Within 30 days (1)");
    QStringList counts;
    for (_GroupCard* c : screen->cards()) counts << c->label() + "=" + QString::number(c->count());
    EXPECT_EQ(counts, (QStringList{"Expired=1", "Within 7 days=1", "Within 30 days=1", "Within 45 days=0"}));
    // The owner sees worth: 2 units at cost 5.
    EXPECT_EQ(screen->cards()[0]->worth().value_or(""), "Rs 10");
    EXPECT_EQ(screen->cards()[0]->countColor(), AppColors::danger());
    EXPECT_EQ(screen->cards()[2]->countColor(), QColor(0xFFB77D00u));
    EXPECT_EQ(screen->cards()[3]->countColor(), AppColors::ink());

    // Typing filters both lists at once, without a pause.
    QTest::keyClicks(screen->search()->lineEdit(), "drops");
    ASSERT_TRUE(waitUntil([&] { return !screen->live()->loading() && screen->grouped().rows.size() == 2; }));
    EXPECT_EQ(screen->query(), "drops");
}

TEST_F(StockPagesTest, NearExpiryWithNothingDueShowsZerosAndTheStoresDays) {
    // Costs without reports: counts only.
    signIn(R"({"role":"cashier","name":"Sana","perms":["inventory","cost.view"]})");
    // The alert days are written straight into the settings table, and the wait below checks the
    // page took 20 from the store.
    sql("INSERT OR REPLACE INTO settings(key, value) VALUES ('expiry_alert_days', '20')");
    stocked("Fresh tablets", 9, inDays(365));
    KitWindow window(600, 900);
    auto* screen = new NearExpiryScreen;
    window.add(screen);
    ASSERT_TRUE(loaded(screen->live()));
    ASSERT_TRUE(waitUntil([&] { return screen->days() == 20; }));
    // Only a batch a year out exists, so nothing is due within 20 days. Every card is zero, and
    // the fourth is labelled with 20.
    EXPECT_TRUE(screen->batches().empty());
    for (_GroupCard* c : screen->cards()) {
        EXPECT_EQ(c->count(), 0);
        EXPECT_EQ(c->countColor(), AppColors::ink());
        // No worth is shown for this cashier.
        EXPECT_FALSE(c->worth().has_value());
        EXPECT_EQ(c->background(), AppColors::panel());
    }
    EXPECT_EQ(screen->cards()[3]->label(), "Within 20 days");
    EXPECT_TRUE(screen->emptyView()->isVisibleTo(screen));
    EXPECT_EQ(screen->emptyView()->titleLabel()->shownText(), "Nothing expires within 20 days");
}

TEST_F(StockPagesTest, NearExpiryRefusedShowsItsRetryAndNoBatches) {
    // Both batch reads and the days are asked at once: the first refusal ends the load while the
    // others are still out, and the page shows its retry.
    signIn(R"({"role":"cashier","name":"Sana","perms":["medicines"]})");
    stocked("Old drops", 2, inDays(-3));
    KitWindow window(1280, 800);
    auto* screen = new NearExpiryScreen;
    window.add(screen);
    // started() is checked so that a view which has not begun loading is not taken as finished.
    ASSERT_TRUE(waitUntil([&] { return screen->live()->started() && !screen->live()->loading(); }));
    EXPECT_EQ(screen->live()->showing(), AsyncViewBase::Showing::Error);
    ASSERT_TRUE(screen->live()->error().has_value());
    EXPECT_EQ(screen->live()->error()->status, 403);
    EXPECT_TRUE(screen->batches().empty());
}

// A summary with low 0, out 2, medicines 12, expiring 3 at 45 days, and 4 expired batches worth
// 120.
TEST(InventoryRules, SummaryCardsByRightAndFeature) {
    const Json summary{{"stock_value", 5000},
                       {"retail_value", 8000},
                       {"low", 0},
                       {"medicines", 12},
                       {"out", 2},
                       {"expiring", 3},
                       {"alert_days", 45},
                       {"expired_batches", 4},
                       {"expired_value", 120}};
    const QString rs = QStringLiteral("Rs");
    struct Case {
        Json summary;
        bool costs, expiry;
        QStringList labels;
    };
    Json noExpired = summary;
    noExpired["expired_batches"] = 0;
    // Without costs, "Stock value" is dropped. Without the expiry feature, "Expiring soon" is
    // dropped. "Expired" stays when expired_batches is above 0 (last case) and goes when it is 0
    // without the feature (third case).
    for (const Case& c :
         {Case{summary,
               true,
               true,
               {"Stock value", "Retail value", "Low stock", "Out of stock", "Expiring soon", "Expired"}},
          Case{summary, false, true, {"Retail value", "Low stock", "Out of stock", "Expiring soon", "Expired"}},
          Case{noExpired, true, false, {"Stock value", "Retail value", "Low stock", "Out of stock"}},
          Case{summary, true, false, {"Stock value", "Retail value", "Low stock", "Out of stock", "Expired"}}}) {
        const auto cards = _SummaryStrip::cards(c.summary, c.costs, c.expiry, 60, rs);
        QStringList shown;
        for (const auto& card : cards) shown << card.label;
        EXPECT_EQ(shown, c.labels);
    }
    const auto withCosts = _SummaryStrip::cards(summary, true, true, 60, rs);
    // Card 2 is "Low stock": with low at 0 its tone is ok and its line counts the 12 products.
    // Card 3 has 2 out of stock, so its tone is bad. Card 4's line uses the summary's 45 days.
    // Card 5 shows the expired value Rs 120 and its 4 batches.
    EXPECT_EQ(withCosts[0].value, "Rs 5,000");
    EXPECT_EQ(withCosts[2].tone, Tone::ok);
    EXPECT_EQ(withCosts[2].line, "12 products");
    EXPECT_EQ(withCosts[3].tone, Tone::bad);
    EXPECT_EQ(withCosts[4].line, "batches in 45 days");
    EXPECT_EQ(withCosts[5].value, "Rs 120");
    EXPECT_EQ(withCosts[5].line, "4 batches");
    const auto noCosts = _SummaryStrip::cards(summary, false, true, 60, rs);
    // Without costs the expired card shows the batch count 4 instead of a value.
    EXPECT_EQ(noCosts.last().value, "4");
    EXPECT_EQ(noCosts.last().line, "batches");
    EXPECT_EQ(noCosts.last().tone, Tone::bad);
    // No alert days in the summary: the shop's; a failed summary (an empty map) shows zeros.
    const auto empty = _SummaryStrip::cards(Json::object(), true, true, 60, rs);
    EXPECT_EQ(empty[4].line, "batches in 60 days");
    EXPECT_EQ(empty[0].value, "Rs 0");
    EXPECT_EQ(empty[2].value, "0");
    EXPECT_EQ(_SummaryStrip::valueColor(Tone::ok), AppColors::teal800());
}

TEST(InventoryRules, TheFirstTabWithoutTheExpiryFeature) {
    struct Case {
        int tab;
        bool expiry;
        int shown;
    };
    // Without the expiry feature, tab 4 maps to 2, tabs 3 and 2 fall back to 0, and tabs 1 and 0
    // stay. With the feature, tabs 3 and 4 are unchanged.
    for (const Case& c : {Case{4, false, 2}, Case{3, false, 0}, Case{2, false, 0}, Case{1, false, 1}, Case{0, false, 0},
                          Case{3, true, 3}, Case{4, true, 4}})
        EXPECT_EQ(InventoryScreen::firstTab(c.tab, c.expiry), c.shown) << c.tab << c.expiry;
}

TEST_F(StockPagesTest, InventoryTabsFollowTheFeatureAndTheLowStockRowsTheirStock) {
    // A salon has no expiry feature, so only three tabs appear. Shampoo (3 units, reorder at 10)
    // and Hair oil (no batch, reorder at 5) are low. Soap (50 units, reorder at 5) is not.
    signIn(kOwner, {{"biz_kind", "salon"}});
    stocked("Shampoo", 3, {}, 10);
    stocked("Hair oil", 0, {}, 5);
    stocked("Soap", 50, {}, 5);
    // Tab 4 lands on "Stock history" (index 2), and tab 3 falls back to "In stock".
    for (const auto& [tab, label] : {std::pair{4, "Stock history"}, std::pair{3, "In stock"}}) {
        KitWindow window(1280, 800);
        auto* page = new InventoryScreen(tab);
        window.add(page);
        EXPECT_EQ(page->tabs()->labels(), (QStringList{"In stock", "Low stock", "Stock history"}));
        EXPECT_EQ(page->tabs()->labels().value(page->tabs()->current()), label);
        ASSERT_TRUE(loaded(page->summary()));
        EXPECT_EQ(labels(page->strip()->shown()),
                  (QStringList{"Stock value", "Retail value", "Low stock", "Out of stock"}));
        // At 1280 wide the page's own add-stock button shows. At 600 wide the bar's button shows
        // instead, as checked below.
        EXPECT_TRUE(page->addStock()->isVisible());
    }
    KitWindow window(600, 900);
    auto* page = new InventoryScreen(1);
    window.add(page);
    EXPECT_TRUE(page->barAddStock()->isVisible());
    auto* low = qobject_cast<_LowStockView*>(page->tabs()->view(1));
    ASSERT_NE(low, nullptr);
    // Only Shampoo and Hair oil are below their reorder levels, so two rows.
    ASSERT_TRUE(waitUntil([&] { return !low->list()->view()->loading() && low->list()->data().rows().size() == 2; }));
    for (const Json& row : low->list()->data().rows()) {
        // Tone is bad at stock ≤ 0 (Hair oil) and warn otherwise (Shampoo).
        const bool empty = asDouble(row.value("stock", Json())) <= 0;
        EXPECT_EQ(_LowStockView::tone(row), empty ? Tone::bad : Tone::warn) << row.dump();
    }
    const Json shampoo{{"name", "Shampoo"}, {"stock", 3}, {"reorder_level", 10}, {"unit", "Unit"}};
    EXPECT_EQ(_LowStockView::line(shampoo), "3 Unit left · reorder at 10 Unit");
    EXPECT_TRUE(low->mayReorder());
}

TEST_F(StockPagesTest, InventoryByRight) {
    // Without "inventory": only the lock, nothing loaded.
    signIn(R"({"role":"cashier","name":"Sana","perms":["medicines"]})");
    {
        KitWindow window(1280, 800);
        auto* page = new InventoryScreen(0);
        window.add(page);
        // Without "inventory" the page builds no summary view at all, yet still titles its bar.
        EXPECT_FALSE(page->allowed());
        EXPECT_EQ(page->summary(), nullptr);
        EXPECT_EQ(page->bar()->titleText()->shownText(), "Inventory");
    }
    // Without "purchases.add" and "cost.view": no way to add stock, an "Expired" card of batches.
    signIn(R"({"role":"cashier","name":"Sana","perms":["inventory"]})", {{"biz_kind", "pharmacy"}});
    stocked("Old drops", 2, inDays(-3));
    KitWindow window(1280, 800);
    auto* page = new InventoryScreen(0);
    window.add(page);
    EXPECT_EQ(page->addStock(), nullptr);
    EXPECT_EQ(page->barAddStock(), nullptr);
    EXPECT_EQ(page->tabs()->count(), 5);
    ASSERT_TRUE(waitUntil([&] { return !page->summary()->loading() && page->summary()->hasData(); }));
    const auto cards = page->strip()->shown();
    EXPECT_EQ(labels(cards), (QStringList{"Retail value", "Low stock", "Out of stock", "Expiring soon", "Expired"}));
    EXPECT_EQ(cards.last().value, "1");
    EXPECT_EQ(cards.last().line, "batches");
    auto* low = qobject_cast<_LowStockView*>(page->tabs()->view(1));
    ASSERT_NE(low, nullptr);
    // Without "purchases.add" the low-stock view offers no reorder.
    EXPECT_FALSE(low->mayReorder());
}

TEST_F(StockPagesTest, MedicinesViewKeepsItsFilterWhileSearching) {
    signIn(kOwner);
    stocked("Low sugar", 2, {}, 10);
    stocked("Low tea", 1, {}, 10);
    stocked("Full tea", 50, {}, 10);
    KitWindow window(600, 800);
    // A list filtered to low stock: "Low sugar" (2) and "Low tea" (1) are under their reorder
    // level of 10, and "Full tea" (50) is not.
    auto* view = new MedicinesView(QStringLiteral("low"), QStringLiteral("alertMedslow"));
    window.add(view);
    EXPECT_TRUE(waitForName(view->list(), "Low sugar"));
    EXPECT_EQ(view->list()->data().total, 2);
    // The search runs inside the "low" filter, so "tea" finds only "Low tea".
    QTest::keyClicks(view->search()->lineEdit(), "tea");
    QTest::keyClick(view->search()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(waitForName(view->list(), "Low tea"));
    EXPECT_EQ(view->list()->data().total, 1);  // "Full tea" is not low
}

TEST_F(StockPagesTest, Gallery) {
    // With 60 alert days, the batches fall expired (−5), within 7 (4), within 30 (25) and within
    // 60 (50). "Hair oil" has no batch.
    signIn(kOwner, {{"biz_kind", "pharmacy"}, {"expiry_alert_days", "60"}});
    stocked("Brufen syrup", 3, inDays(-5), 10);
    stocked("Panadol", 120, inDays(4), 20);
    stocked("Amoxil", 40, inDays(25));
    stocked("Surbex Z", 12, inDays(50));
    stocked("Hair oil", 0, {}, 5);
    {
        product_form::ProductFormWindow w({1280, 800});
        auto* page = new NearExpiryScreen;
        w.stack->push(page);
        // Each look waits for the page to load before it is drawn. In the "ur" look, every shown
        // text must also be translated.
        renderGallery(w.window, QStringLiteral("near-expiry"), kGallerySizes, [&](const GalleryLook& look) {
            waitUntil([&] { return !page->live()->loading() && page->live()->hasData(); });
            if (look.lang == QLatin1String("ur")) {
                EXPECT_TRUE(fullyTranslated(page));
            }
        });
    }
    product_form::ProductFormWindow w({1280, 800});
    auto* page = new InventoryScreen(0);
    w.stack->push(page);
    renderGallery(w.window, QStringLiteral("inventory"), kGallerySizes, [&](const GalleryLook& look) {
        // The inventory page is rendered the same way, waiting on its summary.
        waitUntil([&] { return !page->summary()->loading() && page->summary()->hasData(); });
        if (look.lang == QLatin1String("ur")) {
            EXPECT_TRUE(fullyTranslated(page));
        }
    });
}

}  // namespace
}  // namespace kasro::test

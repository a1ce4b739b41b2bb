// The purchases list in both layouts and a purchase's page over the real store: the rules of rows,
// totals and dates, the cost and sale texts of the lines, the payable colour, deleting and its
// refusal; pictures in build/gallery/purchases-*.png.
#include <QTest>

#include "core/clock.h"
#include "core/theme.h"
#include "data/books.h"
#include "data/store.h"
#include "screens/products/medicine_detail_screen.h"
#include "screens/purchases/purchase_detail_screen.h"
#include "screens/purchases/purchase_form_fixture.h"
#include "screens/purchases/purchases_screen.h"
#include "screens/purchases/sheet_steps.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/choice_chip.h"
#include "widgets/floating_button.h"
#include "widgets/kit_views.h"
#include "widgets/page_stack.h"
#include "widgets/paged.h"
#include "widgets/range_chips.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"
#include "widgets/stock_kit.h"
#include "widgets/web_table.h"

namespace kasro::test {
namespace {

// Cash in Hand opened with the amount, so that purchases can be paid from it.
Json openCash(Db& db, double amount) {
    // The chart must exist before the lookup, so that the account with code 1001 is there to be
    // found; its id is then passed to saveAccount so the save names that account and sets its
    // opening balance.
    Books::ensureChart(db);
    const qint64 id = asInt(db.scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = '1001'")));
    return Books::saveAccount(
        db, Json{{"name", "Cash in Hand"}, {"account_type", "asset"}, {"opening_balance", amount}}, id);
}

// Every test in this fixture runs under a fixed clock with cash opened at Rs 100,000, so purchases
// that pay something have a cash account to draw from.
class PurchasesListTest : public PurchaseFormTest {
protected:
    void SetUp() override {
        PurchaseFormTest::SetUp();
        // With the clock at 10 Mar 2026, "This month" runs from 2026-03-01 to 2026-03-10, the
        // dates the list keys below expect; a purchase dated 2025-11-20 falls outside it.
        Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        // openCash runs as a store job with the fixture's database, before any test signs in or
        // posts a purchase.
        runTask(Repo::job(&openCash, 100000.0));
    }
    // A purchase of qty base units of the product at cost, paying `paid`; its uid.
    static QString buy(const QString& product, double qty, double cost, double paid, const QString& date,
                       const QString& supplierUid = {}, const QString& invoice = {}) {
        // An empty supplier uid goes as JSON null, not as an empty string. The single line has
        // pack_size 1, so qty counts base units, and the sale price is half again the cost: a cost
        // of 20 sells at 30.
        const Json body{{"supplier_uid", supplierUid.isEmpty() ? Json() : Json(toStd(supplierUid))},
                        {"invoice_no", toStd(invoice)},
                        {"date", toStd(date)},
                        {"lines", Json::array({Json{{"medicine_uid", toStd(product)},
                                                    {"pack_size", 1},
                                                    {"qty", qty},
                                                    {"cost", cost},
                                                    {"price", cost * 1.5},
                                                    {"batch_no", ""},
                                                    {"expiry", ""},
                                                    {"batch_uid", nullptr}}})},
                        {"paid", paid}};
        // The store's answer carries the new purchase's uid, which the tests use to open or delete
        // it.
        return asStr(post("/purchases", body)["uid"]);
    }
    // A paged view counts as loaded once it has stopped loading and holds a result; like the other
    // overload, this returns false if waitUntil gives up first.
    static bool loaded(PagedView* view) {
        return waitUntil([view] { return !view->loading() && view->result(); });
    }
    // An async view counts as loaded once it has stopped loading and has data.
    static bool loaded(AsyncViewBase* view) {
        return waitUntil([view] { return !view->loading() && view->hasData(); });
    }
    // Dotted grants are taken as they are (an area alone would bring its everyday rights).
    static constexpr const char* kViewer = R"({"role":"cashier","name":"Sana","perms":["purchases","sales.add"]})";
    // Holds "sales" but nothing under purchases, so the list shows only its no-access state.
    static constexpr const char* kNothing = R"({"role":"cashier","name":"Sana","perms":["sales"]})";
};

// ---- the rules of the rows

TEST(PurchaseRows, TheTextsOfARowByWhatThePurchaseHolds) {
    // The invoice number equals the store's own ref, the supplier name is empty, and the due of
    // 0.009 is under one paisa.
    const Json own{{"ref", "P-00001"},
                   {"date", "2026-03-05 10:00:00"},
                   {"supplier_name", ""},
                   {"invoice_no", "P-00001"},
                   {"items_text", "10 x Tea"},
                   {"total", 1500},
                   {"due", 0.009}};
    // An empty supplier name shows as "No supplier" in the title.
    EXPECT_EQ(_PurchaseTile::title(own), "P-00001 · No supplier");
    EXPECT_TRUE(_PurchaseTile::subtitle(own).endsWith(" · Inv P-00001 · 10 x Tea"));
    // The store's own number as the invoice: no "Bill" on the desktop row.
    EXPECT_EQ(PurchasesScreen::wideSubtitle(own), "P-00001 · 05 Mar · 10 x Tea");
    // The same purchase with a typed invoice and a named supplier: the wide subtitle now adds
    // "Bill INV-7".
    Json typed = own;
    typed["invoice_no"] = "INV-7";
    typed["supplier_name"] = "Ali Traders";
    EXPECT_EQ(_PurchaseTile::title(typed), "P-00001 · Ali Traders");
    EXPECT_EQ(PurchasesScreen::wideSubtitle(typed), "P-00001 · 05 Mar · Bill INV-7 · 10 x Tea");
    Json blank{{"ref", "P-00002"}};
    // A row holding nothing but its ref has "-" as subtitle.
    EXPECT_EQ(_PurchaseTile::subtitle(blank), "-");
    // Dues under 0.01, including zero and negative, read "Paid"; 0.01 is already due, and 1250.5
    // is shown with a thousands comma and two decimals.
    for (const auto& [due, text] : std::vector<std::pair<double, const char*>>{
             {0.009, "Paid"}, {0, "Paid"}, {-5, "Paid"}, {0.01, "Due Rs 0.01"}, {1250.5, "Due Rs 1,250.50"}}) {
        EXPECT_EQ(_PurchaseTile::dueText(Json{{"due", due}}, "Rs"), text) << due;
    }
    // Counts switch to the plural from two, and group thousands: 1234 reads "1,234".
    EXPECT_EQ(PurchasesScreen::countText(1), "1 purchase");
    EXPECT_EQ(PurchasesScreen::countText(1234), "1,234 purchases");
    EXPECT_EQ(PurchasesScreen::billsText(1), "1 bill");
    EXPECT_EQ(PurchasesScreen::billsText(1234), "1,234 bills");
}

TEST(PurchaseRows, TotalsComeFromTheAnswersSumsElseFromTheRowsShown) {
    // The rows shown add up to 150.5 of total and 40 of due.
    const Json rows = Json::array({Json{{"total", 100}, {"due", 40}}, Json{{"total", 50.5}, {"due", 0}}});
    PagedData withSums;
    // An answer with 7 rows in all whose own sums give 900 of total and 300 of due.
    withSums.result = std::make_shared<PageResult>(
        PageResult::from(Json{{"rows", rows}, {"total", 7}, {"sum", {{"total", 900}, {"due", 300}}}}, 0));
    withSums.rowsShared = std::make_shared<const Json>(rows);
    // The same rows, but with an answer that carries no sums.
    PagedData without = withSums;
    without.result = std::make_shared<PageResult>(PageResult::from(Json{{"rows", rows}, {"total", 7}}, 0));
    bool whole = false;
    // With the answer's sums, sumOf takes 900 and sets whole to true.
    EXPECT_EQ(PurchasesScreen::sumOf(withSums, "total", &whole), 900);
    EXPECT_TRUE(whole);
    // Without them it adds the rows shown, 100 + 50.5 = 150.5, and sets whole to false.
    EXPECT_EQ(PurchasesScreen::sumOf(without, "total", &whole), 150.5);
    EXPECT_FALSE(whole);
    // The due falls back to the rows in the same way: 40 + 0 = 40; the whole flag may be left out.
    EXPECT_EQ(PurchasesScreen::sumOf(without, "due"), 40);
}

// ---- the list

TEST_F(PurchasesListTest, TheNarrowListOpensOnThisMonthAndAllReachesEveryDate) {
    signIn(kOwner);
    const QString tea = product(Json{{"name", "Tea"}, {"price", 30}});
    const QString sup = supplier("Ali Traders");
    // March, 10 at 20 = Rs 200, fully paid, with a supplier and an invoice.
    buy(tea, 10, 20, 200, "2026-03-02", sup, "INV-9");
    // November 2025, 5 at 20 = Rs 100, unpaid and without supplier; outside this month.
    buy(tea, 5, 20, 0, "2025-11-20");
    // At 600 wide the screen takes its narrow layout.
    ShellWindow w({600, 900});
    auto* page = new PurchasesScreen;
    w.stack->push(page);
    ASSERT_TRUE(loaded(page->list()->view()));
    EXPECT_FALSE(page->wide());
    EXPECT_EQ(page->range().label, "This month");
    // The list key carries the range label and both dates from the fixed clock.
    EXPECT_EQ(page->listKey(false), "pur||This month|2026-03-01|2026-03-10");
    EXPECT_TRUE(page->floatingAdd()->isVisible());
    // Only the March purchase falls in this month.
    ASSERT_EQ(page->list()->data().rows().size(), 1u);
    EXPECT_EQ(page->totalBar()->labelText()->text(), "1 purchase");
    EXPECT_EQ(page->totalBar()->valueText()->text(), "Rs 200");

    // All: no dates sent, both purchases, newest first.
    click(page->chips()->presetChips().at(3));
    // The fourth preset chip is "All"; the wait holds until its reload is over.
    ASSERT_TRUE(waitUntil([&] { return page->range().label == "All" && !page->list()->view()->loading(); }));
    // "All" leaves both date fields of the key empty, so no dates are sent.
    EXPECT_EQ(page->listKey(false), "pur||All||");
    EXPECT_FALSE(page->range().hasDates());
    ASSERT_EQ(page->list()->data().rows().size(), 2u);
    // Newest first, so the November purchase comes second; the total becomes 200 + 100 = 300.
    EXPECT_EQ(asStr(page->list()->data().rows()[1]["date"]).left(10), "2025-11-20");
    EXPECT_EQ(page->totalBar()->labelText()->text(), "2 purchases");
    EXPECT_EQ(page->totalBar()->valueText()->text(), "Rs 300");

    // The search text goes as a value: quotes and percent signs find nothing, harm nothing.
    for (const char* odd : {"%' OR 1=1 --", "_"}) {
        page->setQuery(odd);
        ASSERT_TRUE(loaded(page->list()->view()));
        EXPECT_TRUE(page->list()->data().rows().empty()) << odd;
        EXPECT_FALSE(page->totalBar()->isVisibleTo(page)) << odd;
        EXPECT_EQ(page->list()->emptyState()->titleLabel()->text(), "No purchases");
    }
    // The lower-case "ali" still finds "Ali Traders" by its supplier name.
    page->setQuery("ali");
    ASSERT_TRUE(waitUntil([&] { return !page->list()->view()->loading() && page->list()->data().rows().size() == 1; }));
    EXPECT_EQ(asStr(page->list()->data().rows()[0]["supplier_name"]), "Ali Traders");

    // A tap opens the purchase.
    const int before = w.stack->depth();
    RowList* rows = page->list()->list();
    // A click at the middle of the first row's rectangle opens it.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return w.stack->depth() == before + 1; }));
    EXPECT_TRUE(dynamic_cast<PurchaseDetailScreen*>(w.stack->top()));
}

TEST_F(PurchasesListTest, TheDesktopTotalsAndTheRightsToTheList) {
    signIn(kOwner);
    const QString tea = product(Json{{"name", "Tea"}, {"price", 30}});
    buy(tea, 10, 20, 200, "2026-03-02");
    buy(tea, 5, 20, 40, "2026-03-03");
    // At 1280 wide the screen takes its desktop layout with its own paged view.
    ShellWindow w({1280, 800});
    auto* page = new PurchasesScreen;
    w.stack->push(page);
    ASSERT_TRUE(loaded(page->wideView()));
    EXPECT_TRUE(page->wide());
    EXPECT_TRUE(page->addButton()->isVisible());
    // 200 + 100 = Rs 300 over two bills.
    EXPECT_EQ(page->purchasesTotal()->valueText()->text(), "Rs 300");
    EXPECT_EQ(page->purchasesTotal()->noteText()->text(), "2 bills");
    // Payable is 0 from the first purchase plus 100 - 40 = 60 from the second, shown in red ink.
    EXPECT_EQ(page->payableTotal()->valueText()->text(), "Rs 60");
    EXPECT_EQ(page->payableTotal()->valueText()->currentColor(), AppColors::redInk());
    // The desktop list keeps its own key, with the "purw" prefix, beside the narrow one.
    EXPECT_EQ(page->listKey(true), "purw||This month|2026-03-01|2026-03-10");
    // Adding opens the form without product or supplier.
    click(page->addButton());
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PurchaseFormScreen*>(w.stack->top()) != nullptr; }));
    auto* form = dynamic_cast<PurchaseFormScreen*>(w.stack->top());
    // The form opened from the list has no supplier chosen.
    EXPECT_TRUE(form->supplierUid().isEmpty());
    // The form is closed and events are pumped before the next sign-in pushes new pages.
    PageStack::closePage(form);
    pump(10);

    // Seeing without adding: no "Add stock"; without the right, only the lock.
    signIn(kViewer);
    // kViewer can see purchases but holds no adding right, so neither add button shows.
    auto* viewer = new PurchasesScreen;
    w.stack->push(viewer);
    ASSERT_TRUE(loaded(viewer->wideView()));
    EXPECT_FALSE(viewer->addButton()->isVisible());
    EXPECT_FALSE(viewer->floatingAdd()->isVisible());
    signIn(kNothing);
    auto* closed = new PurchasesScreen;
    w.stack->push(closed);
    // The wait's result is not asserted; the check after it does the asserting.
    waitUntil([&] { return closed->noAccess()->isVisible(); });
    EXPECT_TRUE(closed->noAccess()->isVisible());
    EXPECT_EQ(closed->noAccessState()->titleLabel()->text(), "No access");
    EXPECT_EQ(closed->noAccessState()->messageLabel()->text(), "Ask the owner for Purchases access.");
    // The bar keeps the page title even when access is refused.
    EXPECT_EQ(closed->bar()->titleText()->text(), "Purchases");
}

// ---- a purchase's page

TEST(PurchaseLines, TheCostAndSaleTextsOfALine) {
    // 20 tablets in boxes of 10 give 2 Box; a cost of 5 per tablet gives Rs 50 per box, and a
    // price of 6 sells at Rs 60 per box.
    const Json boxes{{"qty", 20},          {"cost", 5},           {"price", 6},      {"unit", "Tablet"},
                     {"pack_unit", "Box"}, {"med_pack_size", 10}, {"pack_size", 10}, {"amount", 100}};
    // 23 tablets bought singly still split into 2 Box + 3 Tablet by the product's pack size of 10,
    // but cost and sale stay per tablet.
    Json mixed = boxes;
    mixed["qty"] = 23;
    mixed["pack_size"] = 1;
    // Without a pack unit the line reads plainly in its own unit.
    const Json single{{"qty", 10}, {"cost", 5}, {"price", 8}, {"unit", "Bottle"}, {"pack_size", 1}};
    // Without a cost the cost text is empty while the sale text stays.
    Json stripped = single;
    stripped.erase("cost");
    // Each case holds references to the lines above, which outlive the loop.
    struct Case {
        const Json& line;
        const char* cost;
        const char* sell;
    };
    for (const Case& c : {Case{boxes, "2 Box x Rs 50", "sell Rs 60 per Box"},
                          Case{mixed, "2 Box + 3 Tablet x Rs 5 per Tablet", "sell Rs 6 per Tablet"},
                          Case{single, "10 Bottle x Rs 5", "sell Rs 8"}, Case{stripped, "", "sell Rs 8"}}) {
        EXPECT_EQ(_itemCostText(c.line, "Rs"), c.cost) << c.line.dump();
        EXPECT_EQ(_itemSellText(c.line, "Rs"), c.sell) << c.line.dump();
    }
    // A line without cost shows no made-up cost; without batch and expiry it says so.
    EXPECT_EQ(_itemSubtitle(stripped, "Rs"), "sell Rs 8 · Batch - · No expiry");
    Json dated = single;
    dated["batch_no"] = "B7";
    dated["expiry"] = "2027-01-31";
    // With a batch and an expiry the subtitle names both, the date written out as "31 Jan 2027".
    EXPECT_EQ(_itemSubtitle(dated, "Rs"), "10 Bottle x Rs 5 · sell Rs 8 · Batch B7 · Exp 31 Jan 2027");
}

TEST_F(PurchasesListTest, ThePageShowsSupplierRowsAndPayableByWhatIsDue) {
    signIn(kOwner);
    ShellWindow w({1280, 800});
    // The uid matches no purchase; each case is drawn straight through showPurchase.
    auto* page = new PurchaseDetailScreen("none");
    w.stack->push(page);
    struct Case {
        Json supplier;
        Json phone;
        double due;
        const char* shown;
        QColor color;
    };
    // A due under 0.01 counts as paid and is shown in teal; from 0.01 up it is amber.
    for (const Case& c : {Case{Json(), Json(), 0.009, "No supplier", AppColors::teal800()},
                          Case{"", "0300-1234567", 0.01, "No supplier", AppColors::amberInk()},
                          Case{"Ali Traders", "0300-1234567", 250, "Ali Traders", AppColors::amberInk()}}) {
        page->showPurchase(Json{{"ref", "P-00004"},
                                {"date", "2026-03-05 10:00:00"},
                                {"supplier_name", c.supplier},
                                {"supplier_phone", c.phone},
                                {"invoice_no", "P-00004"},
                                {"total", 500},
                                {"paid", 250},
                                {"due", c.due},
                                {"items", Json::array()}});
        EXPECT_EQ(page->row("Supplier")->valueText()->text(), c.shown);
        // The phone row is hidden only when the supplier is null; an empty supplier name with a
        // phone still shows it.
        EXPECT_EQ(page->row("Phone")->isHidden(), c.supplier.is_null()) << c.due;
        EXPECT_EQ(page->row("Payable")->valueText()->currentColor(), c.color) << c.due;
        EXPECT_TRUE(page->row("Note")->isHidden());
        EXPECT_EQ(page->row("Total")->valueText()->text(), "Rs 500");
        // An empty items array still gives the header with a count of zero.
        EXPECT_EQ(page->itemsHeader()->titleLabel()->text(), "Items (0)");
    }
}

TEST_F(PurchasesListTest, DeletingIsRefusedOnceStockLeftAndElseClosesThePage) {
    signIn(kOwner);
    const QString tea = product(Json{{"name", "Tea"}, {"price", 30}});
    // The first purchase becomes P-00001, the ref the delete sheet names below.
    const QString used = buy(tea, 10, 20, 200, "2026-03-02");
    const QString fresh = buy(tea, 4, 20, 80, "2026-03-03");
    const QString batch = asStr(get("/purchases/" + used)["items"][0]["batch_uid"]);
    // Adjusting the first purchase's batch to 7 moves its stock, which is what makes deleting that
    // purchase refused.
    post("/inventory/batches/" + batch + "/adjust", Json{{"qty", 7}, {"note", "counted"}});
    ShellWindow w({1280, 800});
    const int base = w.stack->depth();
    auto* page = new PurchaseDetailScreen(used);
    w.stack->push(page);
    ASSERT_TRUE(loaded(page->view()));
    ASSERT_EQ(page->lines().size(), 1);
    EXPECT_EQ(page->lines()[0]->titleText()->text(), "Tea");
    EXPECT_EQ(page->itemsHeader()->titleLabel()->text(), "Items (1)");
    ASSERT_TRUE(page->deleteButton()->isVisible());
    click(page->deleteButton());
    ASSERT_TRUE(waitUntil([&] { return sheetShows(w.window, "Delete P-00001?"); }));
    ASSERT_TRUE(pressInSheet(w.window, "Delete"));
    ASSERT_TRUE(waitUntil([&] { return !w.toast().isEmpty(); }));
    // The refusal leaves the page open and both purchases in the store.
    EXPECT_EQ(w.toast(), "Some of this stock has already been sold or adjusted, so the purchase cannot be deleted");
    EXPECT_EQ(w.stack->top(), page);
    EXPECT_EQ(purchaseCount(), 2);

    // A line opens its product.
    click(page->lineCards()[0]);
    // A line card opens its product's page, which is closed again before the next delete.
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<MedicineDetailScreen*>(w.stack->top()) != nullptr; }));
    PageStack::closePage(w.stack->top());
    pump(10);

    auto* other = new PurchaseDetailScreen(fresh);
    w.stack->push(other);
    ASSERT_TRUE(loaded(other->view()));
    click(other->deleteButton());
    ASSERT_TRUE(pressInSheet(w.window, "Delete"));
    // Deleting closes the second page, leaving the refused one at base + 1.
    ASSERT_TRUE(waitUntil([&] { return w.stack->depth() == base + 1; }));
    EXPECT_EQ(w.toast(), "Purchase deleted.");
    EXPECT_EQ(purchaseCount(), 1);

    // Without the delete right there is no button.
    signIn(kViewer);
    // After signing in without the delete right, the page already open hides its button.
    pump(5);
    EXPECT_FALSE(page->deleteButton()->isVisible());
}

// ---- pictures

TEST_F(PurchasesListTest, Gallery) {
    signIn(kOwner);
    const QString panadol = product(tablets("Panadol", Json{{"price", 2}}));
    const QString syrup = product(Json{{"name", "Cough syrup"}, {"unit", "Bottle"}, {"price", 120}});
    const QString sup = supplier("Ali Traders");
    // Two lines: Panadol in packs of 100 with a batch and expiry, and syrup singly without either,
    // partly paid, with a note that the page shows.
    Json body{{"supplier_uid", toStd(sup)},
              {"invoice_no", "INV-204"},
              {"date", "2026-03-05"},
              {"note", "Second delivery this week"},
              {"lines", Json::array({Json{{"medicine_uid", toStd(panadol)},
                                          {"pack_size", 100},
                                          {"qty", 300},
                                          {"cost", 1},
                                          {"price", 1.5},
                                          {"batch_no", "PX-11"},
                                          {"expiry", "2027-06-30"},
                                          {"batch_uid", nullptr}},
                                     Json{{"medicine_uid", toStd(syrup)},
                                          {"pack_size", 1},
                                          {"qty", 12},
                                          {"cost", 80},
                                          {"price", 120},
                                          {"batch_no", ""},
                                          {"expiry", ""},
                                          {"batch_uid", nullptr}}})},
              {"paid", 500}};
    const QString uid = asStr(post("/purchases", body)["uid"]);
    // A second, fully paid purchase gives the list more than one row.
    buy(syrup, 6, 80, 480, "2026-03-07");
    // Each gallery size gets a fresh window, so the width decides which layout is drawn.
    for (const auto& size : kGallerySizes) {
        ShellWindow w(size.size);
        auto* list = new PurchasesScreen;
        w.stack->push(list);
        // Narrow and wide sizes load through different views, so the wait picks the one in use.
        ASSERT_TRUE(list->wide() ? loaded(list->wideView()) : loaded(list->list()->view()));
        renderGallery(w.window, "purchases-list", {size}, [&](const GalleryLook& look) {
            // In the Urdu look every text of the list must be translated.
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(list)) << size.name.toStdString();
        });
        // The detail page of the two-line purchase is pushed over the list and drawn in turn.
        auto* page = new PurchaseDetailScreen(uid);
        w.stack->push(page);
        ASSERT_TRUE(loaded(page->view()));
        renderGallery(w.window, "purchases-detail", {size}, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(page)) << size.name.toStdString();
        });
    }
}

}  // namespace
}  // namespace kasro::test

// The suppliers list and a supplier's page over the real store: the rules of rows and totals, the
// balance row, the buttons of each right, the ledger's taps and deleting a payment; pictures in
// build/gallery/suppliers-*.png.
#include <QTest>

#include "core/clock.h"
#include "core/theme.h"
#include "data/accounts_api.h"
#include "data/books.h"
#include "data/store.h"
#include "screens/common/pay_sheet.h"
#include "screens/common/record_sheet.h"
#include "screens/customers/customer_detail_screen.h"
#include "screens/purchases/purchase_detail_screen.h"
#include "screens/purchases/purchase_form_fixture.h"
#include "screens/purchases/sheet_steps.h"
#include "screens/suppliers/supplier_detail_screen.h"
#include "screens/suppliers/suppliers_screen.h"
#include "support/gallery.h"
#include "support/manual_timers.h"
#include "support/translation.h"
#include "widgets/floating_button.h"
#include "widgets/kit_views.h"
#include "widgets/page_stack.h"
#include "widgets/paged.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

// Tests of the suppliers list and the supplier page, run against the real store through a
// purchase-form fixture. Each test signs a user in and seeds suppliers, purchases and payments
// through post(). It then pushes a screen on a ShellWindow's page stack and waits for the screen's
// async view to load before reading its labels, buttons and ledger actions. fundCash gives the
// cash account an opening balance, so supplier payments draw from a known amount; SetUp runs it
// after fixing the clock. The permission strings decide which buttons and ledger taps each user
// gets.
Json fundCash(Db& db, double amount) {
    // The chart must exist before the lookup below, or account '1001' would have no row to find.
    Books::ensureChart(db);
    const qint64 id = asInt(db.scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = '1001'")));
    // The found id goes with the fields, so the account coded '1001' is the one given this name
    // and opening balance.
    return Books::saveAccount(
        db, Json{{"name", "Cash in Hand"}, {"account_type", "asset"}, {"opening_balance", amount}}, id);
}

class SuppliersTest : public PurchaseFormTest {
protected:
    void SetUp() override {
        PurchaseFormTest::SetUp();
        // A fixed clock keeps the dates the screens print, such as the one in a payment's sheet,
        // the same on every run.
        Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        // Cash in Hand starts at 100000, so the ordinary payments below fit and the 150000 payment
        // in the short-account test does not.
        runTask(Repo::job(&fundCash, 100000.0));
    }
    // A positive opening is owed to the supplier and a negative one is paid ahead, which is how
    // the list and balance row below read it.
    static QString supplierWith(const char* name, const char* phone, double opening) {
        return asStr(post("/suppliers", Json{{"name", name}, {"phone", phone}, {"opening_balance", opening}})["uid"]);
    }
    // A purchase of the product from the supplier, paying `paid` with it.
    static QString buyFrom(const QString& sup, const QString& product, double qty, double cost, double paid) {
        // Only supplier, product, quantity, cost and paid matter here; the price is 1.5 times
        // cost, so 50 becomes 75, and invoice, batch and expiry stay blank with a pack size of 1.
        return asStr(post("/purchases", Json{{"supplier_uid", toStd(sup)},
                                             {"invoice_no", ""},
                                             {"date", "2026-03-02"},
                                             {"lines", Json::array({Json{{"medicine_uid", toStd(product)},
                                                                         {"pack_size", 1},
                                                                         {"qty", qty},
                                                                         {"cost", cost},
                                                                         {"price", cost * 1.5},
                                                                         {"batch_no", ""},
                                                                         {"expiry", ""},
                                                                         {"batch_uid", nullptr}}})},
                                             {"paid", paid}})["uid"]);
    }
    // Waits until the paged list has finished loading and holds a result; false if that never
    // happens within waitUntil's time.
    static bool loaded(PagedView* view) {
        return waitUntil([view] { return !view->loading() && view->result(); });
    }
    // The same wait for single-record views such as the supplier page, which report hasData
    // instead of a result.
    static bool loaded(AsyncViewBase* view) {
        return waitUntil([view] { return !view->loading() && view->hasData(); });
    }
    // Dotted grants are taken as they are (an area alone would bring its everyday rights).
    static constexpr const char* kStockOnly =
        R"({"role":"cashier","name":"Sana","perms":["suppliers","purchases","purchases.add"]})";
    // May see suppliers but holds no purchase or pay right, so the supplier page shows none of its
    // action buttons.
    static constexpr const char* kLooker = R"({"role":"cashier","name":"Sana","perms":["suppliers","sales.add"]})";
    // No suppliers right at all: the list shows only its no-access state.
    static constexpr const char* kNothing = R"({"role":"cashier","name":"Sana","perms":["sales"]})";
};

// The pure text helpers of a row and of the header, with no store or window.
TEST(SupplierRows, TheTextsOfARow) {
    EXPECT_EQ(SuppliersScreen::subtitle(Json{{"purchases", 0}}), "0 purchase(s)");
    // The phone is trimmed before it is joined to the count with a middle dot.
    EXPECT_EQ(SuppliersScreen::subtitle(Json{{"phone", " 0300-1234567 "}, {"purchases", 3}}),
              "0300-1234567 · 3 purchase(s)");
    // Zero, paid-ahead and sub-0.01 balances show nothing: 0.008 gives an empty text while 0.01
    // already reads as owed, and larger amounts get thousands separators.
    for (const auto& [balance, text] : std::vector<std::pair<double, const char*>>{
             {0.008, ""}, {0, ""}, {-250, ""}, {0.01, "Owe Rs 0.01"}, {1200, "Owe Rs 1,200"}})
        EXPECT_EQ(SuppliersScreen::oweText(Json{{"balance", balance}}, "Rs"), text) << balance;
    // Singular only for exactly 1, and the number is grouped, as in 1,250.
    EXPECT_EQ(SuppliersScreen::countText(1), "1 supplier");
    EXPECT_EQ(SuppliersScreen::countText(1250), "1,250 suppliers");
    // An empty query means there are no suppliers at all; any query means the search found
    // nothing.
    EXPECT_EQ(SuppliersScreen::emptyTitle(""), "No suppliers yet");
    EXPECT_EQ(SuppliersScreen::emptyTitle("zz"), "No match");
}

TEST_F(SuppliersTest, TheListHeaderCountsAndWhatIsOwed) {
    signIn(kOwner);
    ShellWindow w({600, 900});
    auto* page = new SuppliersScreen;
    w.stack->push(page);
    ASSERT_TRUE(loaded(page->list()->view()));
    EXPECT_EQ(page->list()->emptyState()->titleLabel()->text(), "No suppliers yet");
    // The total bar stays hidden while there are no rows, and in this 600-wide window the floating
    // add button is the one shown.
    EXPECT_FALSE(page->totalBar()->isVisibleTo(page));
    EXPECT_TRUE(page->floatingAdd()->isVisible());
    EXPECT_FALSE(page->addButton()->isVisible());

    // Balances of 0 or paid ahead: no amount, the default colour.
    supplierWith("Ali Traders", "0300-1111112", 0);
    supplierWith("Bilal Pharma", "0300-2222223", -250);
    // Rows arrive through the list's own reload, so the wait is on the row count and the end of
    // loading, not on the post.
    ASSERT_TRUE(waitUntil([&] { return page->list()->data().rows().size() == 2 && !page->list()->view()->loading(); }));
    EXPECT_EQ(page->totalBar()->labelText()->text(), "2 suppliers");
    EXPECT_EQ(page->totalBar()->valueText()->text(), "");
    // Neither 0 nor the -250 paid ahead counts as owing, so the value is empty and owesAny is
    // false.
    EXPECT_FALSE(page->owesAny());
    // One owed: the amount, amber.
    supplierWith("Zara Foods", "0300-3333334", 500);
    ASSERT_TRUE(waitUntil([&] { return page->list()->data().rows().size() == 3 && !page->list()->view()->loading(); }));
    // Only positive balances are summed: 500 alone, since Bilal's -250 would otherwise have
    // brought it to 250.
    EXPECT_EQ(page->totalBar()->valueText()->text(), "You owe Rs 500");
    EXPECT_TRUE(page->owesAny());

    page->setQuery("zara");
    ASSERT_TRUE(loaded(page->list()->view()));
    // The key joins "sup" and the query with a bar, and the header then counts only the one match.
    EXPECT_EQ(page->listKey(), "sup|zara");
    EXPECT_EQ(page->totalBar()->labelText()->text(), "1 supplier");
    page->setQuery("nobody");
    // A search with no rows hides the total bar and switches the empty title to "No match".
    ASSERT_TRUE(waitUntil([&] { return page->list()->data().rows().empty() && !page->list()->view()->loading(); }));
    EXPECT_EQ(page->list()->emptyState()->titleLabel()->text(), "No match");
    EXPECT_FALSE(page->totalBar()->isVisibleTo(page));
    // Clearing the query brings all 3 rows back before the tap below.
    page->setQuery("");
    ASSERT_TRUE(waitUntil([&] { return page->list()->data().rows().size() == 3 && !page->list()->view()->loading(); }));

    // A tap opens the supplier; without the right there is only the lock.
    const int before = w.stack->depth();
    RowList* rows = page->list()->list();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return w.stack->depth() == before + 1; }));
    EXPECT_TRUE(dynamic_cast<SupplierDetailScreen*>(w.stack->top()));
    // A fresh list is pushed after the new sign-in to see the lock that this user's rights
    // produce.
    signIn(kNothing);
    auto* closed = new SuppliersScreen;
    w.stack->push(closed);
    // The wait's result is not asserted; the check below reports any failure instead.
    waitUntil([&] { return closed->noAccess()->isVisible(); });
    EXPECT_TRUE(closed->noAccess()->isVisible());
    EXPECT_EQ(closed->noAccess()->state()->messageLabel()->text(), "Ask the owner for Suppliers access.");
}

TEST_F(SuppliersTest, TheBalanceRowAndTheButtonsOfEachRight) {
    signIn(kOwner);
    ShellWindow w({1280, 800});
    // A page for a uid with no record: each ledger below is fed straight to showLedger, so nothing
    // has to load.
    auto* page = new SupplierDetailScreen("none");
    w.stack->push(page);
    struct Case {
        double balance;
        const char* label;
        const char* value;
        QColor color;
    };
    // -0.009 is too small to count as paid ahead, so it reads "You owe", yet its size rounds to Rs
    // 0.01; only the 800 owed turns amber.
    for (const Case& c :
         {Case{-250, "Paid in advance", "Rs 250", AppColors::teal800()},
          Case{0, "You owe", "Rs 0", AppColors::teal800()}, Case{-0.009, "You owe", "Rs 0.01", AppColors::teal800()},
          Case{800, "You owe", "Rs 800", AppColors::amberInk()}}) {
        page->showLedger(Json{{"supplier", Json{{"uid", "none"}, {"name", "Ali"}, {"balance", c.balance}}},
                              {"entries", Json::array()}});
        EXPECT_EQ(page->balanceRow()->labelText()->text(), c.label) << c.balance;
        EXPECT_EQ(page->balanceRow()->valueText()->text(), c.value) << c.balance;
        EXPECT_EQ(page->balanceRow()->valueText()->currentColor(), c.color) << c.balance;
    }
    // With an empty entry list the title carries no count.
    EXPECT_EQ(page->ledgerHeader()->titleLabel()->text(), "Ledger");
    // Pumping after the close lets the page go before the next pages are pushed onto the same
    // stack.
    PageStack::closePage(page);
    pump(5);

    // A new supplier: its opening entry alone.
    const QString uid = supplierWith("Ali Traders", "0300-1111112", 0);
    // Pay and add stock share the first row of buttons; edit and delete are checked on their own.
    struct Rights {
        const char* user;
        bool pay, addStock, edit, del;
    };
    // The owner sees all four; the stock-only user, holding purchases.add, sees only Add stock;
    // the looker sees none.
    for (const Rights& r : {Rights{kOwner, true, true, true, true}, Rights{kStockOnly, false, true, false, false},
                            Rights{kLooker, false, false, false, false}}) {
        signIn(r.user);
        auto* one = new SupplierDetailScreen(uid);
        w.stack->push(one);
        ASSERT_TRUE(loaded(one->view()));
        // A few more event turns let the layout settle before visibility and widths are read.
        pump(5);
        // Even an opening of 0 leaves one ledger entry, the opening itself.
        EXPECT_EQ(one->ledgerHeader()->titleLabel()->text(), "Ledger (1)");
        EXPECT_EQ(one->payButton()->isVisible(), r.pay) << r.user;
        EXPECT_EQ(one->addStockButton()->isVisible(), r.addStock) << r.user;
        // The first row hides only when both of its buttons are hidden.
        EXPECT_EQ(one->firstButtons()->isVisible(), r.pay || r.addStock) << r.user;
        EXPECT_EQ(one->editButton()->isVisible(), r.edit) << r.user;
        EXPECT_EQ(one->deleteButton()->isVisible(), r.del) << r.user;
        // "Add stock" alone takes the whole row.
        if (r.addStock && !r.pay) EXPECT_EQ(one->addStockButton()->width(), one->firstButtons()->width()) << r.user;
        PageStack::closePage(one);
        pump(5);
    }
}

TEST_F(SuppliersTest, TheLedgerOpensPurchasesAndDeletesOnlyStandalonePayments) {
    signIn(kOwner);
    const QString tea = product(Json{{"name", "Tea"}, {"price", 30}});
    const QString sup = supplierWith("Ali Traders", "0300-1111112", 100);
    // The balance works out as the opening 100, plus 10 at 50 = 500 bought, less 200 paid with the
    // purchase, less the 150 paid later: 250.
    buyFrom(sup, tea, 10, 50, 200);
    post("/supplier-payments", Json{{"supplier_uid", sup}, {"amount", 150}, {"method", "cash"}});
    ShellWindow w({1280, 800});
    auto* page = new SupplierDetailScreen(sup);
    w.stack->push(page);
    ASSERT_TRUE(loaded(page->view()));
    // Newest first: the standalone payment, the payment made with the purchase, the purchase, the opening.
    ASSERT_EQ(page->entries().size(), 4u);
    using A = SupplierDetailScreen::EntryAction;
    EXPECT_EQ(page->ledgerHeader()->titleLabel()->text(), "Ledger (4)");
    std::vector<A> actions;
    // Only the standalone payment can be deleted and only the purchase opens; both
    // payment-with-purchase and opening rows do nothing.
    for (int i = 0; i < 4; ++i) actions.push_back(page->actionOf(i));
    EXPECT_EQ(actions, (std::vector<A>{A::deletePayment, A::none, A::openPurchase, A::none}));
    EXPECT_EQ(page->balanceRow()->valueText()->text(), "Rs 250");

    // Without the delete right a standalone payment does nothing either.
    signIn(kStockOnly);
    EXPECT_EQ(page->actionOf(0), A::none);
    EXPECT_EQ(page->actionOf(2), A::openPurchase);
    signIn(kOwner);

    const int before = w.stack->depth();
    RowList* rows = page->ledger()->list();
    // Row 2 is the purchase; its tap pushes that purchase's own page.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(2).center());
    ASSERT_TRUE(waitUntil([&] { return w.stack->depth() == before + 1; }));
    EXPECT_TRUE(dynamic_cast<PurchaseDetailScreen*>(w.stack->top()));
    PageStack::closePage(w.stack->top());
    pump(10);

    // Row 0 is the standalone payment; its tap first asks in a sheet that names the amount and the
    // date.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return sheetShows(w.window, "Rs 150 paid on "); }));
    ASSERT_TRUE(pressInSheet(w.window, "Delete"));
    // Deleting the 150 brings the balance back to 100 + 500 - 200 = 400, and the supplier page
    // stays on top.
    ASSERT_TRUE(waitUntil([&] { return page->entries().size() == 3; }));
    EXPECT_EQ(w.toast(), "Payment deleted.");
    EXPECT_EQ(page->balanceRow()->valueText()->text(), "Rs 400");
    EXPECT_EQ(w.stack->top(), page);
}

TEST_F(SuppliersTest, PayingAndDeletingFromThePage) {
    signIn(kOwner);
    // An opening of 600 owed, so paying 250 leaves 350.
    const QString sup = supplierWith("Ali Traders", "0300-1111112", 600);
    ShellWindow w({1280, 800});
    const int base = w.stack->depth();
    auto* page = new SupplierDetailScreen(sup);
    w.stack->push(page);
    ASSERT_TRUE(loaded(page->view()));
    click(page->payButton());
    _PaySheet* pay = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        if (AppSheet* s = newestSheet(w.window)) pay = s->findChild<_PaySheet*>();
        return pay != nullptr;
    }));
    // body(100) is the request the sheet would send for 100, and it carries this supplier's uid.
    EXPECT_EQ(pay->body(100)["supplier_uid"], toStd(sup));
    type(pay->amountEdit(), "250");
    click(pay->saveButton());
    ASSERT_TRUE(waitUntil([&] { return page->balanceRow()->valueText()->text() == "Rs 350"; }));

    // A supplier with history is hidden, and the page closes. The toast stays until the test moves
    // the clock on, however long the closing takes on a busy machine.
    ManualTimers clock;
    // The supplier now has a payment, so deleting it hides it instead, and the page leaves the
    // stack.
    click(page->deleteButton());
    ASSERT_TRUE(waitUntil([&] { return sheetShows(w.window, "Delete Ali Traders?"); }));
    ASSERT_TRUE(pressInSheet(w.window, "Delete"));
    // The depth back at base means the supplier page was popped.
    ASSERT_TRUE(waitUntil([&] { return w.stack->depth() == base; }));
    EXPECT_EQ(w.toast(), "It has history, so it was hidden instead.");
}

// Paying more than Cash in Hand holds: when this device's books take the payment they refuse it
// whatever the user answers, so the warning offers no way on; books kept by the service may still
// take it, so there "Save anyway" stays.
TEST_F(SuppliersTest, AShortAccountOffersSaveAnywayOnlyWhenOtherBooksTakeThePayment) {
    // server says the service keeps the books; showingLocal says this device's books are shown
    // even so.
    struct Case {
        bool server, showingLocal;
        const char* confirm;
    };
    // Only books kept by the service and not shown locally get "Save anyway"; both other cases
    // show a lone OK.
    for (const Case& c : {Case{false, false, "OK"}, Case{true, true, "OK"}, Case{true, false, "Save anyway"}}) {
        SCOPED_TRACE(testing::Message() << c.server << c.showingLocal);
        // The shop is offline in every case, so only the seam below makes the service keep the
        // books.
        signIn(kOwner, {{"shop_mode", "offline"}});
        // A supplier of its own per case: the names are unique.
        const QString sup =
            supplierWith(c.server ? (c.showingLocal ? "Shown here" : "Kept online") : "Offline", "0300-1111112", 600);
        // The seam makes AccountsApi report server-kept books for this case only; the end of the
        // loop resets it.
        if (c.server) AccountsApi::seams.server = [] { return true; };
        AccountsApi::showingLocal().set(c.showingLocal);
        ShellWindow w({1280, 800});
        auto* page = new SupplierDetailScreen(sup);
        w.stack->push(page);
        ASSERT_TRUE(loaded(page->view()));
        click(page->payButton());
        _PaySheet* pay = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            if (AppSheet* s = newestSheet(w.window)) pay = s->findChild<_PaySheet*>();
            return pay != nullptr;
        }));
        // The sheet must have settled on account '1001', Cash in Hand, so the check runs against
        // the 100000 from SetUp.
        ASSERT_TRUE(waitUntil([&] { return pay->accountCode() == "1001"; }));
        // 150000 is more than the 100000 held, which brings up the notice.
        type(pay->amountEdit(), "150000");
        click(pay->saveButton());
        ASSERT_TRUE(waitUntil([&] { return sheetShows(w.window, "Not enough in Cash in Hand"); }));
        AppSheet* notice = newestSheet(w.window);
        EXPECT_EQ(notice->findChild<KitButton*>(QStringLiteral("confirmOk"))->shownLabel(), c.confirm);
        const bool choice = c.confirm == std::string("Save anyway");
        EXPECT_EQ(notice->findChild<KitButton*>(QStringLiteral("confirmCancel"))->isVisibleTo(notice), choice);
        // Cancel where there is a choice, OK where there is none; either way nothing is saved.
        ASSERT_TRUE(pressInSheet(w.window, choice ? "Cancel" : "OK"));
        // The notice closes back to the pay sheet, now idle, rather than to a saved payment.
        ASSERT_TRUE(waitUntil(
            [&] { return newestSheet(w.window) && newestSheet(w.window)->findChild<_PaySheet*>() && !pay->busy(); }));
        pump(5);
        // The balance stays at the opening 600 and no toast appears.
        EXPECT_EQ(page->balanceRow()->valueText()->text(), "Rs 600");
        EXPECT_EQ(w.toast(), "");
        // Seams and the shown-local flag are static, so they are cleared before the next case and
        // the next test.
        AccountsApi::seams = {};
        AccountsApi::showingLocal().set(false);
    }
}

TEST_F(SuppliersTest, Gallery) {
    signIn(kOwner);
    const QString tea = product(Json{{"name", "Tea"}, {"price", 30}});
    // Ali's balance is 1200 opening + 20 × 45 = 900 bought - 300 paid - 500 paid later = 1300.
    const QString sup = supplierWith("Ali Traders", "0300-1111112", 1200);
    supplierWith("Bilal Pharma", "0321-2222223", -250);
    supplierWith("Zara Foods", "0333-3333334", 0);
    buyFrom(sup, tea, 20, 45, 300);
    post("/supplier-payments", Json{{"supplier_uid", sup}, {"amount", 500}, {"method", "cash"}});
    // Each size gets its own window: the list first, then the supplier page pushed over it.
    for (const auto& size : kGallerySizes) {
        ShellWindow w(size.size);
        auto* list = new SuppliersScreen;
        w.stack->push(list);
        ASSERT_TRUE(loaded(list->list()->view()));
        renderGallery(w.window, "suppliers-list", {size}, [&](const GalleryLook& look) {
            // In Urdu every text on screen must have a translation.
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(list)) << size.name.toStdString();
        });
        auto* page = new SupplierDetailScreen(sup);
        w.stack->push(page);
        ASSERT_TRUE(loaded(page->view()));
        renderGallery(w.window, "suppliers-supplier", {size}, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(page)) << size.name.toStdString();
        });
    }
}

}  // namespace
}  // namespace kasro::test

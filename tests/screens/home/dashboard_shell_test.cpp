// The dashboard end to end from the signed-in shell over the real store: two cash sales on the selling
// screen show on the home tab, a sale opened from its recent sales and deleted leaves it again, and
// the gallery of both layouts.
#include <QLineEdit>
#include <QTest>

#include "screens/common/customer_picker.h"
#include "screens/home/dashboard_screen.h"
#include "screens/sales/sale_detail_screen.h"
#include "screens/selling/pos_screen.h"
#include "screens/selling/sale_done.h"
#include "screens/shell/shell_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/ancestor.h"
#include "widgets/charts.h"
#include "widgets/error_box.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_views.h"
#include "widgets/page_stack.h"
#include "widgets/search_field.h"
#include "widgets/web_table.h"

namespace kasro::test {
namespace dashboard_shell_tests {

class DashboardShellTest : public ShellTest {
protected:
    // Polls the condition for up to 10000 ms through waitUntil and returns false on timeout, so
    // callers wrap it in ASSERT_TRUE to stop the test there.
    static bool until(const std::function<bool()>& done) { return waitUntil(done, 10000); }
    static void click(QWidget* w) {
        // ASSERT_NE inside a void helper only returns from the helper, so the calling test keeps
        // going after a missing widget and later steps fail as well.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // The home tab's page is either the dashboard itself or a widget holding one, so both are
    // tried; null comes back when the shell has no home page.
    static DashboardScreen* home(ShellWindow& w) {
        QWidget* page = w.shell->page(QStringLiteral("home"));
        if (auto* d = qobject_cast<DashboardScreen*>(page)) return d;
        return page ? page->findChild<DashboardScreen*>() : nullptr;
    }
    template <class Page>
    static Page* onTop(QWidget* window) {
        // Only a visible page that sits at the top of its own PageStack counts, so pages covered
        // by a pushed page are skipped even though they are still in the widget tree.
        for (Page* p : window->findChildren<Page*>()) {
            PageStack* stack = PageStack::of(p);
            if (p->isVisible() && stack && stack->top() == p) return p;
        }
        return nullptr;
    }
    // Matches the shown label only inside an AppSheet that is not finished and only where the
    // button is visible within that sheet, so a closed sheet left in the tree cannot answer for
    // the open one.
    static KitButton* openButton(QWidget* window, const QString& label) {
        for (KitButton* b : window->findChildren<KitButton*>()) {
            auto* sheet = findAncestor<AppSheet>(b);
            if (sheet && !sheet->isFinished() && b->shownLabel() == label && b->isVisibleTo(sheet)) return b;
        }
        return nullptr;
    }
    // Tiles are matched by the label they show; null comes back before the first body is built or
    // when no tile bears the label.
    static StatTile* stat(DashboardScreen* d, const QString& label) {
        if (!d->body()) return nullptr;
        for (StatTile* t : d->body()->findChildren<StatTile*>())
            if (t->labelText()->shownText() == label) return t;
        return nullptr;
    }
    // Reads today's card by object name; the card sits in the narrow body, so this is read after
    // resizing to 600; an empty string means the body or the text is absent.
    static QString todayValue(DashboardScreen* d) {
        KitText* t = d->body() ? d->body()->findChild<KitText*>("todayValue") : nullptr;
        return t ? t->shownText() : QString();
    }
    static QString todayBills(DashboardScreen* d) {
        KitText* t = d->body() ? d->body()->findChild<KitText*>("todayBills") : nullptr;
        return t ? t->shownText() : QString();
    }
    // The amount the chart shows for its last bar once picked.
    static QString lastBar(DashboardScreen* d) {
        // Without a chart in the body, an empty string comes back, which fails the endsWith check
        // below.
        auto* chart = d->body() ? d->body()->findChild<SalesChart*>() : nullptr;
        if (!chart) return {};
        const QRectF area = chart->chartArea();
        // Picking at one pixel short of the chart area's width lands on the rightmost bar; the
        // pick changes the chart's state, and headline() then carries that bar's amount.
        chart->_pick(area.width() - 1, area.width());
        return chart->headline();
    }
    // Scans the product on the selling screen and saves the bill paid in cash.
    void sell(ShellWindow& w, PosScreen* pos, const QString& sku) {
        QLineEdit* edit = pos->searchField()->lineEdit();
        // The field needs focus before the typed keys and Return reach it as a scan.
        edit->setFocus();
        QTest::keyClicks(edit, sku);
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
        // The bill panel appears once the scanned product is in the bill; without it there is no
        // save button to click.
        ASSERT_NE(pos->billPanel(), nullptr);
        click(pos->billPanel()->saveButton());
        SaleReceiptScreen* done = nullptr;
        // The receipt page on top means the sale was saved; on timeout the toast text is printed
        // to show why.
        ASSERT_TRUE(until([&] { return (done = onTop<SaleReceiptScreen>(w.window)) != nullptr; }))
            << w.toast().toStdString();
        click(done->closeButton());
        // Waiting for the receipt to leave the top keeps the next sell() from finding this receipt
        // instead of its own.
        ASSERT_TRUE(until([&] { return onTop<SaleReceiptScreen>(w.window) == nullptr; }));
    }
};

TEST_F(DashboardShellTest, TwoCashSalesShowOnHomeAndADeletedOneLeavesAgain) {
    // Products are posted through the API as the signed-in owner, so sign-in comes first.
    signIn(kOwner);
    // Both products get 10 in opening stock; 350 + 1275.5 = 1625.5, the total the home tab must
    // show after both sales.
    const Json tea = runTask(ApiClient::instance().post(
        "/medicines",
        Json{{"name", "Tapal Tea"}, {"price", 350}, {"sku", "5001"}, {"opening", Json{{"qty", 10}, {"cost", 200}}}}));
    const Json oil = runTask(ApiClient::instance().post(
        "/medicines",
        Json{
            {"name", "Dalda Oil"}, {"price", 1275.5}, {"sku", "5002"}, {"opening", Json{{"qty", 10}, {"cost", 900}}}}));
    // A width of 1600 gives the wide desktop layout, checked through wide() below.
    ShellWindow w({1600, 900});
    // The window is made active so the function keys sent through w.key reach the shell.
    QApplication::setActiveWindow(w.window);

    // The first page after sign-in is the dashboard.
    EXPECT_EQ(w.shell->currentTab(), "home");
    DashboardScreen* d = home(w);
    ASSERT_NE(d, nullptr);
    // The body is built only after the first load finishes, so the test waits before reading it.
    ASSERT_TRUE(until([&] { return d->body() != nullptr; }));
    EXPECT_TRUE(d->wide());

    w.key(Qt::Key_F2);
    // The selling page either holds the PosScreen or is it; both are tried.
    auto* pos = w.shell->page(QStringLiteral("sell"))->findChild<PosScreen*>();
    if (!pos) pos = qobject_cast<PosScreen*>(w.shell->page(QStringLiteral("sell")));
    ASSERT_NE(pos, nullptr);
    // Scanning before the catalogue holds both uids could miss a product, so the test waits until
    // loading ends and both are listed.
    ASSERT_TRUE(until([&] {
        return !pos->loading() && pos->catalogue().indexOf(asStr(tea["uid"])) >= 0 &&
               pos->catalogue().indexOf(asStr(oil["uid"])) >= 0;
    }));
    // Each sale holds one unit and is paid in cash through the bill panel's save button.
    sell(w, pos, QStringLiteral("5001"));
    sell(w, pos, QStringLiteral("5002"));

    w.key(Qt::Key_F1);
    ASSERT_EQ(w.shell->currentTab(), "home");
    // 1625.5 is shown with a thousands comma and two decimals as "Rs 1,625.50"; the wait lets the
    // dashboard take in the two new sales.
    ASSERT_TRUE(until([&] {
        StatTile* today = stat(d, "Today's sales");
        return today && today->valueText()->shownText() == "Rs 1,625.50";
    }));
    EXPECT_EQ(stat(d, "Today's sales")->subText()->shownText(), "2 bills");
    EXPECT_EQ(stat(d, "Sales, last 7 days")->valueText()->shownText(), "Rs 1,625.50");
    // The last bar is today, so its picked headline ends with today's total; on failure the whole
    // headline is printed.
    EXPECT_TRUE(lastBar(d).endsWith("Rs 1,625.50")) << lastBar(d).toStdString();
    // The recent list comes newest first: the second sale, ref S-00002 for 1275.5, leads.
    const Json recent = asList((*d->view()->data())["recent"]);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(asStr(recent[0]["ref"]), "S-00002");
    EXPECT_EQ(asDouble(recent[0]["total"]), 1275.5);

    // The narrow layout reads the same through today's card.
    w.resize({600, 900});
    ASSERT_FALSE(d->wide());
    EXPECT_EQ(todayValue(d), "Rs 1,625.50");
    EXPECT_EQ(todayBills(d), "2 bills");
    KitText* firstRow = nullptr;
    // The first text starting with the ref prefix is the top recent row; an empty customer reads
    // "Walk-in", two spaces after the ref.
    for (KitText* t : d->body()->findChildren<KitText*>())
        if (t->shownText().startsWith("S-0000") && !firstRow) firstRow = t;
    ASSERT_NE(firstRow, nullptr);
    EXPECT_EQ(firstRow->shownText(), "S-00002  Walk-in");

    // Back on the desktop: the first recent sale opens its page; deleting it leaves the figures.
    w.resize({1600, 900});
    // The table is looked up again after the resize, because the wide body is a different widget
    // from the narrow one.
    auto* table = d->body()->findChild<WebTable*>("recentTable");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    QTest::mouseClick(table, Qt::LeftButton, {}, table->rowRect(0).center());
    settle();
    SaleDetailScreen* sale = nullptr;
    ASSERT_TRUE(until([&] { return (sale = onTop<SaleDetailScreen>(w.window)) != nullptr; }));
    // The sale's document is read only once its view shows content, since doc() is filled by that
    // load.
    ASSERT_TRUE(until([&] { return sale->view()->showing() == AsyncViewBase::Showing::Content; }));
    EXPECT_EQ(asStr(sale->doc().value("ref", Json())), "S-00002");
    click(sale->deleteButton());
    // Delete first opens a confirming sheet; its own "Delete" button is found by label in the open
    // sheet.
    click(openButton(w.window, QStringLiteral("Delete")));
    // Once the deletion is done, the detail page leaves the top and the home tab shows again.
    ASSERT_TRUE(until([&] { return onTop<SaleDetailScreen>(w.window) == nullptr; }));
    EXPECT_EQ(w.shell->currentTab(), "home");
    // Only the 350 sale is left, and the count takes the singular "1 bill".
    EXPECT_TRUE(until([&] {
        StatTile* today = stat(d, "Today's sales");
        return today && today->valueText()->shownText() == "Rs 350" && today->subText()->shownText() == "1 bill";
    }));
    w.resize({600, 900});
    EXPECT_EQ(todayValue(d), "Rs 350");
    EXPECT_EQ(todayBills(d), "1 bill");
}

TEST_F(DashboardShellTest, ReceivePaymentLetsTheOwnerChooseTheCustomerAndRefusesNone) {
    signIn(kOwner);
    // The customer starts out owing an opening balance of 1500, which later fills the payment
    // amount.
    const Json owed = runTask(ApiClient::instance().post(
        "/customers", Json{{"name", "Ahmed Ali"}, {"phone", ""}, {"address", ""}, {"opening_balance", 1500}}));
    ShellWindow w({1366, 768});
    QApplication::setActiveWindow(w.window);
    DashboardScreen* d = home(w);
    ASSERT_NE(d, nullptr);
    // At 1366 wide the dashboard is expected to take its wide layout; the test waits for both the
    // body and wide().
    ASSERT_TRUE(until([&] { return d->body() != nullptr && d->wide(); }));
    // A lambda, so each check reads the stored count afresh.
    auto paymentsStored = [this] { return count(QStringLiteral("payments")); };
    KitButton* receive = nullptr;
    for (KitButton* b : d->body()->findChildren<KitButton*>())
        if (b->shownLabel() == "Receive payment" && b->isVisible()) receive = b;
    click(receive);

    // The sheet opens with no customer and a way to choose one.
    PaymentSheet* sheet = nullptr;
    ASSERT_TRUE(until([&] {
        for (PaymentSheet* s : w.window->findChildren<PaymentSheet*>())
            if (auto* host = findAncestor<AppSheet>(s); host && !host->isFinished()) sheet = s;
        return sheet != nullptr;
    }));
    EXPECT_EQ(sheet->customerName()->shownText(), "Choose customer");
    EXPECT_EQ(sheet->amountField()->text(), "");

    // Saving without a customer is refused before anything is sent.
    sheet->amountField()->setText("500");
    click(sheet->saveButton());
    EXPECT_EQ(sheet->errorBox()->message(), "Choose a customer");
    // Nothing was stored, which shows the refusal happened before any request.
    EXPECT_EQ(paymentsStored(), 0);

    // The customer is chosen in the customer sheet; what is owed fills the amount.
    click(sheet->customerCard());
    CustomerSheet* picker = nullptr;
    ASSERT_TRUE(until([&] {
        for (CustomerSheet* s : w.window->findChildren<CustomerSheet*>())
            if (auto* host = findAncestor<AppSheet>(s); host && !host->isFinished()) picker = s;
        // Exactly one customer exists, so the loaded picker shows one row.
        return picker && !picker->loading() && picker->rows().size() == 1;
    }));
    // Picking the row fills the name and, from the balance of 1500, the amount.
    picker->pick(0);
    settle();
    EXPECT_EQ(sheet->customerName()->shownText(), "Ahmed Ali");
    EXPECT_EQ(sheet->amountField()->text(), "1500");
    // Saving waits for the account code, which arrives after the pick.
    ASSERT_TRUE(until([&] { return !sheet->accountCode().isEmpty(); }));
    click(sheet->saveButton());
    // The first stored payment gets ref R-00001; on timeout the toast is printed.
    ASSERT_TRUE(until([&] { return w.toast() == "Payment R-00001 saved."; })) << w.toast().toStdString();
    EXPECT_EQ(paymentsStored(), 1);
    // The customer's balance falls from 1500 to 1500 - 1500 = 0.
    EXPECT_DOUBLE_EQ(asDouble(runTask(ApiClient::instance().get("/customers/" + asStr(owed["uid"])))["balance"]), 0);
    // The udhaar tile follows.
    EXPECT_TRUE(until([&] {
        StatTile* udhaar = stat(d, "Udhaar to receive");
        return udhaar && udhaar->valueText()->shownText() == "Rs 0";
    }));
}

TEST_F(DashboardShellTest, Gallery) {
    // The alert window is set to 30 days through the owner's settings.
    signIn(kOwner, {{QStringLiteral("expiry_alert_days"), QStringLiteral("30")}});
    const Json tea = runTask(ApiClient::instance().post(
        "/medicines",
        Json{{"name", "Tapal Tea"}, {"price", 350}, {"sku", "5001"}, {"opening", Json{{"qty", 10}, {"cost", 200}}}}));
    // This product has a reorder level of 5 and no opening stock, so stock alerts show in the
    // pictures.
    runTask(
        ApiClient::instance().post("/medicines", Json{{"name", "Surf Excel"}, {"price", 120}, {"reorder_level", 5}}));
    // A sale of 2 units gives the pictures non-zero today figures and a recent sale.
    runTask(ApiClient::instance().post("/sales",
                                       Json{{"lines", Json::array({Json{{"medicine_uid", tea["uid"]}, {"qty", 2}}})}}));
    // Each gallery size gets its own shell window.
    for (const auto& size : kGallerySizes) {
        ShellWindow w(size.size);
        DashboardScreen* d = home(w);
        ASSERT_NE(d, nullptr);
        // The test waits until the load has finished, so no picture catches the spinner.
        ASSERT_TRUE(until([&] { return d->body() != nullptr && !d->view()->loading(); }));
        renderGallery(w.window, "dashboard", {size}, [&](const GalleryLook& look) {
            // The lambda runs for each look; for the Urdu look, every text on the dashboard must
            // be translated.
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(d)) << size.name.toStdString();
        });
    }
}

}  // namespace dashboard_shell_tests
}  // namespace kasro::test

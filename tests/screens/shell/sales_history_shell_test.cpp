// The sales history, items sold and reports end to end from the signed-in shell: two sales made on
// the selling screen show in the Sales tab and on the Reports page, and a deleted sale leaves both.
#include <QLineEdit>
#include <QTest>

#include "core/clock.h"
#include "screens/common/items_sold_view.h"
#include "screens/reports/report_cards.h"
#include "screens/reports/reports_screen.h"
#include "screens/sales/sale_detail_screen.h"
#include "screens/sales/sales_screen.h"
#include "screens/selling/pos_screen.h"
#include "screens/selling/sale_done.h"
#include "screens/shell/shell_fixture.h"
#include "widgets/ancestor.h"
#include "widgets/charts.h"
#include "widgets/choice_chip.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"

namespace kasro::test {
namespace {

// Fixture for the sales history test; the clock is fixed so both sales land in the "Today" range
// and in one hour of the day.
class SalesHistoryShellTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Both bills are stamped at 15:20, which is why the rush-hours line later expects "3pm to
        // 4pm (2 bills)".
        Clock::setFixed(QDateTime(QDate(2025, 6, 14), QTime(15, 20, 5)));
    }
    void TearDown() override {
        // Resets before the base teardown so the fixed time does not reach later tests.
        Clock::reset();
        ShellTest::TearDown();
    }
    // Polls for up to 10000 ms and returns false on time-out, so an ASSERT_TRUE around it fails
    // instead of hanging.
    static bool until(const std::function<bool()>& done) { return waitUntil(done, 10000); }
    // The ASSERT_NE in this void helper only leaves the helper on a null widget; the calling test
    // goes on with the failure recorded.
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // Returns -1 when the uid is not in the loaded catalogue, so waits for a real stock value (20,
    // 15) keep polling until it loads.
    static double shownStock(PosScreen* pos, const QString& uid) {
        const int at = pos->catalogue().indexOf(uid);
        return at < 0 ? -1 : asDouble(pos->catalogue().at(at).value("stock", Json()));
    }
    // Each pass types the SKU and presses Return, as a barcode scanner does. Focus is set again on
    // every pass so the keys reach the search field.
    static void scan(PosScreen* pos, const QString& code, int times) {
        for (int i = 0; i < times; ++i) {
            QLineEdit* edit = pos->searchField()->lineEdit();
            edit->setFocus();
            QTest::keyClicks(edit, code);
            QTest::keyClick(edit, Qt::Key_Return);
            settle();
        }
    }
    // Saves the bill from the panel and closes the receipt page it leads to.
    static void save(QWidget* window, PosScreen* pos) {
        click(pos->billPanel()->saveButton());
        SaleReceiptScreen* done = nullptr;
        // The lambda stores the found receipt page in done, which the next step clicks through.
        ASSERT_TRUE(until([&] { return (done = window->findChild<SaleReceiptScreen*>()) != nullptr; }));
        click(done->doneBar()->newSaleButton());
        // Waits for the receipt to close so the next scan reaches the selling screen.
        ASSERT_TRUE(until([&] { return !window->findChild<SaleReceiptScreen*>(); }));
    }
    // Keeps the list's row order, so a comparison also checks newest-first ordering.
    static QStringList refs(SalesScreen* s) {
        QStringList out;
        for (const Json& row : s->data().rows()) out << asStr(row.value("ref", Json()));
        return out;
    }
    // Keyed by product name; two rows with the same name would keep only the last.
    static QMap<QString, double> sold(ItemsSoldView* v) {
        QMap<QString, double> out;
        for (const Json& row : v->rows()) out[asStr(row.value("name", Json()))] = asDouble(row.value("sold", Json()));
        return out;
    }
    // Adds up the bars of the money-in chart, or gives 0 when there is no chart.
    static double received(ReportsScreen* r) {
        double sum = 0;
        if (r->moneyIn())
            for (const BarItem& i : r->moneyIn()->items()) sum += i.value;
        return sum;
    }
    template <class Page>
    static Page* onTop(QWidget* window) {
        for (Page* p : window->findChildren<Page*>()) {
            PageStack* stack = PageStack::of(p);
            if (p->isVisible() && stack && stack->top() == p) return p;
        }
        return nullptr;
    }
    // Finds the labelled button in a sheet that is still open, such as the confirmation shown
    // after pressing delete.
    static KitButton* openButton(QWidget* window, const QString& label) {
        for (KitButton* b : window->findChildren<KitButton*>()) {
            auto* sheet = findAncestor<AppSheet>(b);
            if (sheet && !sheet->isFinished() && b->shownLabel() == label && b->isVisibleTo(sheet)) return b;
        }
        return nullptr;
    }
};

// Amounts used below: tea 2 × 80 = 160 paid in cash, soap 5 × 40 = 200 on credit with 50 paid. The
// total is 360, 150 is owed and 210 is received.
TEST_F(SalesHistoryShellTest, TwoSalesShowInTheHistoryAndTheReportsAndADeletedOneLeavesBoth) {
    signIn(kOwner);
    // Each product is created through the API with opening stock, and its uid is read from the
    // reply.
    const QString tea = asStr(
        runTask(ApiClient::instance().post("/medicines", Json{{"name", "Tapal Tea"},
                                                              {"price", 80},
                                                              {"sku", "5001"},
                                                              {"opening", Json{{"qty", 10}, {"cost", 60}}}}))["uid"]);
    const QString soap = asStr(
        runTask(ApiClient::instance().post("/medicines", Json{{"name", "Lux Soap"},
                                                              {"price", 40},
                                                              {"sku", "5002"},
                                                              {"opening", Json{{"qty", 20}, {"cost", 30}}}}))["uid"]);
    const QString zara = asStr(runTask(
        ApiClient::instance().post("/customers", Json{{"name", "Zara Ahmed"}, {"phone", "03001234567"}}))["uid"]);
    ShellWindow w({1600, 900});
    QApplication::setActiveWindow(w.window);

    // F2: two of the tea for cash, then five of the soap on credit to Zara, who pays 50 of 200.
    w.key(Qt::Key_F2);
    auto* pos = w.shell->page(QStringLiteral("sell"))->findChild<PosScreen*>();
    // The "sell" page is either the PosScreen itself or a holder around it.
    if (!pos) pos = qobject_cast<PosScreen*>(w.shell->page(QStringLiteral("sell")));
    ASSERT_NE(pos, nullptr);
    // Waits until the catalogue shows the soap's opening stock, so scans can match both SKUs.
    ASSERT_TRUE(until([&] { return !pos->loading() && shownStock(pos, soap) == 20; }));
    scan(pos, "5001", 2);
    // Two scans of one SKU add up to a single line with quantity 2.
    ASSERT_EQ(pos->_bill()->qtyOf(tea), 2);
    save(w.window, pos);
    scan(pos, "5002", 5);
    ASSERT_EQ(pos->_bill()->qtyOf(soap), 5);
    // With a customer, partial pay mode and 50 paid, the 200 bill leaves 150 owed.
    pos->_bill()->setCustomer(zara, QStringLiteral("Zara Ahmed"), QStringLiteral("03001234567"));
    pos->_bill()->setPayMode(QStringLiteral("partial"));
    pos->_bill()->setPaidText(QStringLiteral("50"));
    // Lets the panel take in the changes before saving.
    settle();
    save(w.window, pos);
    // Saving the credit bill takes the soap from 20 to 15.
    ASSERT_TRUE(until([&] { return shownStock(pos, soap) == 15; }));

    // F3: today's two bills, newest first, with their totals and what is owed.
    w.key(Qt::Key_F3);
    SalesScreen* sales = w.shell->page(QStringLiteral("sales"))->findChild<SalesScreen*>();
    if (!sales) sales = qobject_cast<SalesScreen*>(w.shell->page(QStringLiteral("sales")));
    ASSERT_NE(sales, nullptr);
    // S-00002 is the credit bill, made second, so it is listed first.
    ASSERT_TRUE(until([&] { return refs(sales) == QStringList({"S-00002", "S-00001"}); }));
    EXPECT_EQ(sales->range().label, "Today");
    EXPECT_EQ(sales->tileValues()[0]->shownText(), "Rs 360");
    EXPECT_EQ(sales->tileNotes()[0]->shownText(), "2 bills");
    // The third tile is what is still owed: 200 − 50 = 150.
    EXPECT_EQ(sales->tileValues()[2]->shownText(), "Rs 150");
    EXPECT_TRUE(sales->newSaleButton()->isVisibleTo(sales));

    // The customer's phone leaves the credit bill alone.
    sales->search()->lineEdit()->setFocus();
    QTest::keyClicks(sales->search()->lineEdit(), QStringLiteral("03001234567"));
    QTest::keyClick(sales->search()->lineEdit(), Qt::Key_Return);
    // Only the credit bill carries Zara's phone.
    ASSERT_TRUE(until([&] { return !sales->view()->loading() && refs(sales) == QStringList{"S-00002"}; }));

    // Items sold: the tea sold 2 and the soap 5.
    click(sales->itemsChip());
    ItemsSoldView* items = sales->itemsView();
    ASSERT_NE(items, nullptr);
    ASSERT_TRUE(until([&] { return items->loader()->showing() == ReportLoader::Showing::Content; }));
    // Both products show although the bill list was narrowed to one bill, so the items view does
    // not use the phone search.
    EXPECT_EQ(sold(items), (QMap<QString, double>{{"Tapal Tea", 2}, {"Lux Soap", 5}}));

    // F8: the same total, both best sellers, the money received and the hour of the sales.
    w.key(Qt::Key_F8);
    ReportsScreen* reports = nullptr;
    ASSERT_TRUE(until([&] {
        reports = w.window->findChild<ReportsScreen*>();
        return reports && reports->isVisible() && reports->view() &&
               reports->view()->showing() == AsyncViewBase::Showing::Content;
    }));
    // Becomes null if the reports page is deleted once F8 is left; the check near the end uses
    // this.
    QPointer<ReportsScreen> reportsPage(reports);
    EXPECT_EQ(reports->shownSalesTiles()[0].value, "Rs 360");
    ASSERT_NE(reports->bestSelling(), nullptr);
    EXPECT_EQ(reports->bestSelling()->items().size(), 2);
    // 160 cash + 50 paid on credit = 210.
    EXPECT_DOUBLE_EQ(received(reports), 210);
    ASSERT_TRUE(until([&] { return reports->rushHours()->loader()->showing() == ReportLoader::Showing::Content; }));
    EXPECT_EQ(reports->rushHours()->busiestLine()->shownText(), "Busiest: 3pm to 4pm (2 bills)");

    // Back on F3: open the credit bill and delete it.
    w.key(Qt::Key_F3);
    click(sales->billsChip());
    // Going back to the bills chip clears the search, so both bills load again.
    EXPECT_EQ(sales->search()->text(), "");
    ASSERT_TRUE(until([&] { return !sales->view()->loading() && refs(sales).size() == 2; }));
    RowList* rows = sales->rows();
    // Row 0 is the newest bill, S-00002, the credit sale.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    SaleDetailScreen* sale = nullptr;
    ASSERT_TRUE(until([&] { return (sale = onTop<SaleDetailScreen>(w.window)) != nullptr; }));
    ASSERT_TRUE(until([&] { return sale->view()->showing() == AsyncViewBase::Showing::Content; }));
    click(sale->deleteButton());
    click(openButton(w.window, QStringLiteral("Delete")));
    // The detail page leaves the stack once the delete is confirmed.
    ASSERT_TRUE(until([&] { return onTop<SaleDetailScreen>(w.window) == nullptr; }));

    // Everything drops it without being opened again, and the soap is back on the selling screen.
    EXPECT_TRUE(until([&] { return !sales->view()->loading() && refs(sales) == QStringList{"S-00001"}; }));
    // 360 − 200 = 160, and with the credit bill gone nothing is owed.
    EXPECT_EQ(sales->tileValues()[0]->shownText(), "Rs 160");
    EXPECT_EQ(sales->tileValues()[2]->shownText(), "Rs 0");
    click(sales->itemsChip());
    items = sales->itemsView();
    EXPECT_TRUE(until([&] { return sold(items) == QMap<QString, double>{{"Tapal Tea", 2}}; }));
    // A reports page that is still alive must update by itself; otherwise it is opened again and
    // checked once it loads.
    if (reportsPage) {
        EXPECT_TRUE(until([&] { return reportsPage->shownSalesTiles()[0].value == "Rs 160"; }));
    } else {
        w.key(Qt::Key_F8);
        ASSERT_TRUE(until([&] {
            reports = w.window->findChild<ReportsScreen*>();
            return reports && reports->view() && reports->view()->showing() == AsyncViewBase::Showing::Content;
        }));
        EXPECT_EQ(reports->shownSalesTiles()[0].value, "Rs 160");
    }
    // Deleting the sale returns the five soaps, so stock goes from 15 back to 20.
    EXPECT_TRUE(until([&] { return shownStock(pos, soap) == 20; }));
}

}  // namespace
}  // namespace kasro::test

// Customers end to end from the signed-in shell over the real store: a customer added from F6, a
// sale on udhaar from F2, two payments from the customer's page, and what every place shows after.
#include <QLineEdit>
#include <QTest>

#include "core/detached_task.h"
#include "core/records.h"
#include "data/api_client.h"
#include "screens/common/customer_picker.h"
#include "screens/common/pay_sheet.h"
#include "screens/common/record_sheet.h"
#include "screens/customers/customer_detail_screen.h"
#include "screens/customers/customers_screen.h"
#include "screens/selling/pos_screen.h"
#include "screens/shell/shell_fixture.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_views.h"
#include "widgets/row_list.h"

namespace kasro::test {
namespace customers_flow {

// Clicks the widget's centre, then pumps events so its handlers run before the caller checks. A
// null widget fails the ASSERT, which returns from this helper only.
void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    pump(5);
}

// Sheets that have finished can still be children of the window, so they are skipped. Returns null
// when no sheet is open, which callers wait for to know a sheet closed.
AppSheet* openSheet(QWidget* window) {
    for (AppSheet* s : window->findChildren<AppSheet*>())
        if (!s->isFinished()) return s;
    return nullptr;
}

// Polls until an open sheet holds a T. It returns null if waitUntil times out, so callers ASSERT
// on the result.
template <class T>
T* inSheet(QWidget* window) {
    T* found = nullptr;
    waitUntil([&] {
        if (AppSheet* s = openSheet(window)) found = s->findChild<T*>();
        return found != nullptr;
    });
    return found;
}

// The page of that type on screen now.
template <class T>
T* onScreen(QWidget* window) {
    // Every visible page of type T overwrites found, so the last visible one in child order wins.
    T* found = nullptr;
    waitUntil([&] {
        for (T* page : window->findChildren<T*>())
            if (page->isVisible()) found = page;
        return found != nullptr;
    });
    return found;
}

void tapRow(RowList* rows, int row) {
    ASSERT_TRUE(rows);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(row).center());
    pump(5);
}

class CustomersFlowTest : public ShellTest {
protected:
    // Reads the store through the API, apart from any screen, to confirm what the UI saved.
    static Json get(const QString& path) { return runTask(ApiClient::instance().get(path)); }
    static bool listed(CustomersScreen* list) {
        // Done only once the wide view has stopped loading and holds a result.
        return waitUntil([list] { return !list->wideView()->loading() && list->wideView()->result(); });
    }
    // Receives part of the balance from the customer's page; the toast.
    static void receive(ShellWindow& w, CustomerDetailScreen* page, const QString& amount) {
        click(page->receiveButton());
        auto* sheet = inSheet<_PaySheet>(w.window);
        ASSERT_TRUE(sheet);
        if (!amount.isEmpty()) {
            sheet->amountEdit()->selectAll();
            QTest::keyClicks(sheet->amountEdit(), amount);
        }
        click(sheet->saveButton());
        // The sheet closing marks the save as finished, so the toast can be read next.
        ASSERT_TRUE(waitUntil([&] { return !openSheet(w.window); }));
    }
};

TEST_F(CustomersFlowTest, ACustomerAddedSoldToOnUdhaarAndPaidUpFromTheShell) {
    signIn(kOwner);
    // Posted before the shell opens, so the selling screen's catalogue has exactly this one
    // product.
    runTask(ApiClient::instance().post(
        "/medicines", Json{{"name", "Tapal Danedar"}, {"price", 500}, {"opening", Json{{"qty", 20}, {"cost", 300}}}}));
    // This size gives the wide layouts that wideView and pos->wide() rely on.
    ShellWindow w({1600, 1000});

    // F6, "Add customer": name and phone, "Added." and the row.
    w.key(Qt::Key_F6);
    auto* list = onScreen<CustomersScreen>(w.window);
    ASSERT_TRUE(list);
    ASSERT_TRUE(listed(list));
    click(list->addButton());
    auto* sheet = inSheet<_RecordSheet>(w.window);
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->field("name")->lineEdit(), "Ahmed Ali");
    QTest::keyClicks(sheet->field("phone")->lineEdit(), "0300-1234567");
    click(sheet->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !openSheet(w.window); }));
    EXPECT_EQ(w.toast(), "Added.");
    // The new row appears only after the list reloads.
    ASSERT_TRUE(waitUntil([&] { return list->wideView()->rows().size() == 1; }));
    const QString uid = asStr(list->wideView()->rows()[0]["uid"]);
    EXPECT_EQ(asStr(list->wideView()->rows()[0]["name"]), "Ahmed Ali");

    // F2 sells on udhaar to that customer, chosen in the selling screen's chooser.
    w.key(Qt::Key_F2);
    auto* pos = onScreen<PosScreen>(w.window);
    ASSERT_TRUE(pos);
    ASSERT_TRUE(waitUntil([&] { return !pos->loading() && pos->catalogue().size() == 1; }));
    ASSERT_TRUE(pos->wide());
    // Puts the product on the bill directly, at its price of 500.
    pos->_add(pos->catalogue().at(0));
    QTest::mouseClick(pos->billPanel()->customerCard(), Qt::LeftButton);
    auto* chooser = inSheet<CustomerSheet>(w.window);
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(waitUntil([&] { return !chooser->loading() && chooser->rows().size() == 1; }));
    chooser->pick(0);
    // Waiting for the sheet to close and the customer to be set keeps the save from running on a
    // walk-in bill.
    ASSERT_TRUE(waitUntil([&] { return !openSheet(w.window) && pos->_bill()->customerUid() == uid; }));
    // Udhaar leaves the whole 500 due.
    pos->_bill()->setPayMode(QStringLiteral("udhaar"));
    click(pos->billPanel()->saveButton());
    // The sale is stored asynchronously, so the test polls until the paged total counts it.
    ASSERT_TRUE(waitUntil([&] { return asInt(get("/sales?paged=1&limit=1")["total"]) == 1; }));
    const Json sale = asList(get("/sales?paged=1&limit=1")["rows"])[0];
    const QString saleUid = asStr(sale["uid"]);
    EXPECT_DOUBLE_EQ(asDouble(get("/sales/" + saleUid)["due"]), 500);

    // F6 shows what is owed; the drawer's "Udhaar & payments" lists the customer.
    w.key(Qt::Key_F6);
    list = onScreen<CustomersScreen>(w.window);
    ASSERT_TRUE(waitUntil([&] {
        return list->wideView()->rows().size() == 1 && asDouble(list->wideView()->rows()[0]["balance"]) == 500;
    }));
    EXPECT_EQ(CustomersScreen::pillText(list->wideView()->rows()[0], "Rs"), "Owes Rs 500");
    // The drawer tile opens the customers list already filtered to udhaar.
    QTest::mouseClick(w.shell->fixedDrawer()->tile(QStringLiteral("Udhaar & payments")), Qt::LeftButton);
    pump(10);
    auto* udhaar = onScreen<CustomersScreen>(w.window);
    ASSERT_TRUE(udhaar);
    EXPECT_EQ(udhaar->filter(), "udhaar");
    ASSERT_TRUE(listed(udhaar));
    ASSERT_EQ(udhaar->wideView()->rows().size(), 1u);
    EXPECT_EQ(asStr(udhaar->wideView()->rows()[0]["uid"]), uid);
    // The owed sum over the filtered list matches the one sale's due.
    EXPECT_DOUBLE_EQ(*udhaar->wideView()->result()->sum("owed"), 500);

    // The customer's page: part of it received.
    tapRow(udhaar->wideList(), 0);
    auto* page = onScreen<CustomerDetailScreen>(w.window);
    ASSERT_TRUE(page);
    // Two entries before any payment, three after.
    ASSERT_TRUE(waitUntil([&] { return page->view()->hasData() && page->entries().size() == 2; }));
    EXPECT_EQ(page->balanceRow()->valueText()->text(), "Rs 500");
    // 500 less 200 leaves 300, and the first receipt is numbered R-00001.
    receive(w, page, "200");
    EXPECT_EQ(w.toast(), "Payment saved (R-00001).");
    ASSERT_TRUE(waitUntil([&] { return page->entries().size() == 3; }));
    EXPECT_EQ(page->balanceRow()->valueText()->text(), "Rs 300");
    // The newest entry comes first: the payment, then the sale.
    EXPECT_EQ(_LedgerTile::title(page->entries()[0]), "Payment R-00001");
    EXPECT_EQ(_LedgerTile::balance(page->entries()[0], "Rs"), "Balance Rs 300");
    EXPECT_EQ(_LedgerTile::title(page->entries()[1]).left(6), "Sale S");

    // Back on the list, the pill; the selling screen's chooser; the sale's due through the router.
    PageStack::closePage(page);
    ASSERT_TRUE(waitUntil([&] {
        return !udhaar->wideView()->rows().empty() && asDouble(udhaar->wideView()->rows()[0]["balance"]) == 300;
    }));
    EXPECT_EQ(CustomersScreen::pillText(udhaar->wideView()->rows()[0], "Rs"), "Owes Rs 300");
    // The payment also lowers the sale's own due from 500 to 300.
    EXPECT_DOUBLE_EQ(asDouble(get("/sales/" + saleUid)["due"]), 300);
    w.key(Qt::Key_F2);
    pos = onScreen<PosScreen>(w.window);
    pos->_add(pos->catalogue().at(0));
    QTest::mouseClick(pos->billPanel()->customerCard(), Qt::LeftButton);
    chooser = inSheet<CustomerSheet>(w.window);
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(waitUntil([&] { return !chooser->loading() && chooser->rows().size() == 1; }));
    // The chooser's pill reflects the same 300 balance.
    EXPECT_EQ(customerUdhaarPill(chooser->rows()[0]), "Udhaar Rs 300");
    // Dismissed without picking, so the bill's customer is left as it was.
    openSheet(w.window)->dismiss();
    ASSERT_TRUE(waitUntil([&] { return !openSheet(w.window); }));

    // Paying the rest (the sheet offers it) empties "Udhaar & payments".
    QTest::mouseClick(w.shell->fixedDrawer()->tile(QStringLiteral("Udhaar & payments")), Qt::LeftButton);
    pump(10);
    udhaar = onScreen<CustomersScreen>(w.window);
    ASSERT_TRUE(waitUntil([&] { return udhaar->wideView()->rows().size() == 1 && !udhaar->wideView()->loading(); }));
    tapRow(udhaar->wideList(), 0);
    page = onScreen<CustomerDetailScreen>(w.window);
    ASSERT_TRUE(waitUntil([&] { return page->view()->hasData() && page->entries().size() == 3; }));
    // With no amount typed, the offered remainder of 300 is paid, bringing the balance to 0.
    receive(w, page, QString());
    EXPECT_EQ(w.toast(), "Payment saved (R-00002).");
    ASSERT_TRUE(waitUntil([&] { return page->balanceRow()->valueText()->text() == "Rs 0"; }));
    PageStack::closePage(page);
    // With nothing owed, the udhaar list empties and shows its empty card.
    ASSERT_TRUE(waitUntil([&] { return udhaar->wideView()->rows().empty() && !udhaar->wideView()->loading(); }));
    EXPECT_TRUE(udhaar->wideEmpty()->isVisible());
    EXPECT_EQ(udhaar->wideEmpty()->titleLabel()->text(), "No udhaar");
    EXPECT_DOUBLE_EQ(asDouble(get("/sales/" + saleUid)["due"]), 0);
}

}  // namespace customers_flow
}  // namespace kasro::test

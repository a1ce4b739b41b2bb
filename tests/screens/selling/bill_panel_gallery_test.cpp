// The bill panel's pieces for the eye: lines, totals and cards, wide and narrow, light and dark,
// English and Roman Urdu, to build/gallery/bill-panel-*.png.
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/api_client.h"
#include "screens/common/customer_picker.h"
#include "screens/selling/bill_cards.h"
#include "screens/selling/bill_lines.h"
#include "selling_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/pay_account_chips.h"

namespace kasro {
namespace {

// Adds sampleBill to the selling fixture. The tests here only build widgets and render them, so
// most checks happen inside renderGallery's callback.
class BillPanelGallery : public test::SellingTest {
protected:
    // Builds one bill that fills most of the panel. It has a Panadol line with two batches, a
    // plain soap line, a discount, a partial payment of 300 and a named customer with a 2400
    // balance. Tax is set to 5% first, so the totals carry a tax row.
    Bill sampleBill() {
        settings({{"tax_percent", "5"}});
        Bill bill = book->current();
        bill->add(Json::parse(R"({"uid":"pan","name":"Panadol 500mg","unit":"Tablet","strip_size":10,
            "strip_unit":"Strip","sell_unit":"strip","price":4,"stock":200,
            "batches":[{"uid":"A","batch_no":"P-22","expiry":"2026-09-01","qty":15,"price":4},
                       {"uid":"B","batch_no":"P-31","expiry":"2027-02-01","qty":185,"price":4}]})"));
        bill->add(product("soap", "Lux soap", 40, 120));
        // Lines are looked up again by index after each add, so index 0 is the Panadol line
        // because it was added first. Each setter is keyed by the line's key, not by the CartLine
        // copy.
        bill->setQty(bill->lines()[0].key(), 30);
        bill->setBatch(bill->lines()[0].key(), "A");
        bill->setQty(bill->lines()[1].key(), 3);
        bill->setDiscount(false, 50);
        bill->setPayMode("partial");
        bill->setPaidText("300");
        bill->setCustomer(QString("c1"), "Ayesha Khan", "0301 5550000", 2400);
        return bill;
    }
};

// Puts the line rows, the line tiles and the totals in the left column and the BillForm in the
// right column. An outer scroll area wraps the whole page, so the small gallery sizes scroll
// instead of squeezing the widgets.
TEST_F(BillPanelGallery, LinesTotalsAndCards) {
    Bill bill = sampleBill();
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto* lines = new QVBoxLayout;
    // Each line appears twice: first as the desk row, then, in the next loop, as the tile, so both
    // looks are rendered from the same bill.
    for (const CartLine& line : bill->lines()) lines->addWidget(new DeskBillLine(bill, line));
    for (const CartLine& line : bill->lines()) lines->addWidget(new BillLineTile(bill, line));
    lines->addWidget(new BillTotals(bill));
    lines->addStretch(1);
    // Both columns get stretch 1, so the lines and the form split the width evenly.
    row->addLayout(lines, 1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(new BillForm(bill));
    row->addWidget(scroll, 1);
    auto* outer = new QScrollArea;
    outer->setWidgetResizable(true);
    outer->setFrameShape(QFrame::NoFrame);
    outer->setWidget(page);
    window->add(outer);
    // renderGallery runs the callback once per look. Only the Roman Urdu looks check that every
    // visible text was translated.
    test::renderGallery(window->window, QStringLiteral("bill-panel-lines-cards"), test::kGallerySizes,
                        [&](const test::GalleryLook& look) {
                            if (look.lang != QLatin1String("ur")) return;
                            EXPECT_TRUE(test::fullyTranslated(window->window));
                        });
}

// Turns on tables for a restaurant with one room, "Roof", holding table R1. One card is rendered
// for a bill seated at R1 and one for an open bill without a table.
TEST_F(BillPanelGallery, OrderCardWithAndWithoutATable) {
    settings({{"biz_kind", "restaurant"}, {"tables_on", "1"}, {"rooms_json", R"([{"name":"Roof","tables":["R1"]}])"}});
    Bill seated = billWithTea();
    seated->setTable("Roof", "R1");
    Bill open = book->open();
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(16);
    col->addWidget(new BillOrderCard(seated));
    col->addWidget(new BillOrderCard(open));
    col->addStretch(1);
    window->add(page);
    test::renderGallery(window->window, QStringLiteral("bill-panel-order-card"), test::kGallerySizes,
                        [&](const test::GalleryLook& look) {
                            if (look.lang != QLatin1String("ur")) return;
                            EXPECT_TRUE(test::fullyTranslated(window->window));
                        });
}

// Opens the quantity dialog and then the batch sheet for the Panadol line. The returned tasks stay
// in locals for the rest of the test.
TEST_F(BillPanelGallery, NumberDialogAndBatchSheet) {
    Bill bill = sampleBill();
    auto* line = new DeskBillLine(bill, bill->lines()[0]);
    window->add(line);
    auto qty = bill_line::editQty(line, bill, bill->lines()[0]);
    // The number dialog is rendered at the first gallery size only.
    test::renderGallery(window->window, QStringLiteral("bill-panel-number-dialog"), {test::kGallerySizes[0]});
    // The first sheet is dismissed and settled before the batch sheet opens, so the later
    // findChild<AppSheet> reaches the batch sheet.
    window->window->findChild<AppSheet*>()->dismiss();
    test::settle();
    auto batch = bill_line::pickBatch(line, bill, bill->lines()[0]);
    test::renderGallery(window->window, QStringLiteral("bill-panel-batches"), test::kGallerySizes);
    window->window->findChild<AppSheet*>()->dismiss();
    test::settle();
}

TEST_F(BillPanelGallery, CustomerSheetNewCustomerAndPayment) {
    // Each row holds a name, a phone and an opening balance written as text for std::stod. The
    // long name, the empty phone and the fractional balance test how the list lays out.
    const char* people[][3] = {{"Ayesha Khan", "0301 5550000", "2400"},
                               {"Ali Raza", "0300 1234567", "0"},
                               {"Bilal Ahmed Siddiqui and Sons General Store", "", "12.25"},
                               {"Zainab", "0333 7654321", "0"}};
    Json first;
    for (const auto& p : people) {
        Json body{{"name", p[0]}, {"phone", p[1]}, {"address", ""}, {"opening_balance", std::stod(p[2])}, {"note", ""}};
        const Json added = test::runTask(ApiClient::instance().post("/customers", body));
        // Only the first customer added, Ayesha Khan, is read back by uid. receivePayment needs
        // that full record later.
        if (first.is_null()) first = test::runTask(ApiClient::instance().get("/customers/" + asStr(added["uid"])));
    }
    // The walk-in customer card the sheets open from.
    Bill walkIn = book->open();
    walkIn->setWalkIn(QStringLiteral("Zara"), QStringLiteral("0345 1112223"));
    auto* host = new BillCustomerCard(walkIn);
    host->setMaximumWidth(520);
    window->add(host);
    window->column->addStretch(1);
    test::renderGallery(window->window, QStringLiteral("bill-panel-customer-card"), test::kGallerySizes,
                        [&](const test::GalleryLook& look) {
                            if (look.lang != QLatin1String("ur")) return;
                            EXPECT_TRUE(test::fullyTranslated(host));
                        });
    // Sheets take their shape (dialog or bottom sheet) when they open: each size opens its own.
    auto scene = [&](const QString& name, const std::function<QWidget*()>& open) {
        for (const test::GallerySize& size : test::kGallerySizes) {
            window->window->resize(size.size);
            test::settle();
            QWidget* shown = open();
            test::pump(50);
            ASSERT_NE(shown, nullptr) << name.toStdString();
            test::renderGallery(window->window, name, {size}, [&](const test::GalleryLook& look) {
                if (look.lang != QLatin1String("ur")) return;
                EXPECT_TRUE(test::fullyTranslated(shown)) << name.toStdString();
            });
            for (AppSheet* s : window->window->findChildren<AppSheet*>())
                if (!s->isFinished()) s->dismiss();
            test::settle();
        }
    };
    // The coroutine tasks for customer picks and payments collect here, one per size per scene,
    // and live until the test ends.
    std::vector<QCoro::Task<std::optional<Json>>> picks;
    std::vector<QCoro::Task<bool>> payments;
    scene(QStringLiteral("bill-panel-customer-sheet"), [&]() -> QWidget* {
        picks.push_back(pickSaleCustomer(host));
        return openSheet<CustomerSheet>();
    });
    scene(QStringLiteral("bill-panel-new-customer"), [&]() -> QWidget* {
        // The quick-add dialog opens prefilled with "Zara" and "0345". Clearing the name and
        // pressing save makes the error box appear in the picture.
        picks.push_back(addCustomerQuick(host, QStringLiteral("Zara"), QStringLiteral("0345")));
        auto* dialog = openSheet<NewCustomerDialog>();
        if (!dialog) return nullptr;
        dialog->nameField()->clear();
        dialog->saveButton()->click();  // the error box shows
        return dialog;
    });
    scene(QStringLiteral("bill-panel-payment-sheet"), [&]() -> QWidget* {
        payments.push_back(receivePayment(host, first));
        return openSheet<PaymentSheet>();
    });
}

}  // namespace
}  // namespace kasro

// The bill panel's pieces for the eye: lines, totals and cards, wide and narrow, light and dark,
// English and Roman Urdu, to build/gallery/bill-panel-*.png.
#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/selling/bill_cards.h"
#include "screens/selling/bill_lines.h"
#include "selling_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/pay_account_chips.h"

namespace kasro {
namespace {

class BillPanelGallery : public test::SellingTest {
protected:
    void SetUp() override {
        test::SellingTest::SetUp();
        MoneyAccountField::resetCache();
    }
    void TearDown() override {
        MoneyAccountField::resetCache();
        test::SellingTest::TearDown();
    }
    Bill sampleBill() {
        settings({{"tax_percent", "5"}});
        Bill bill = book->current();
        bill->add(Json::parse(R"({"uid":"pan","name":"Panadol 500mg","unit":"Tablet","strip_size":10,
            "strip_unit":"Strip","sell_unit":"strip","price":4,"stock":200,
            "batches":[{"uid":"A","batch_no":"P-22","expiry":"2026-09-01","qty":15,"price":4},
                       {"uid":"B","batch_no":"P-31","expiry":"2027-02-01","qty":185,"price":4}]})"));
        bill->add(product("soap", "Lux soap", 40, 120));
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

TEST_F(BillPanelGallery, LinesTotalsAndCards) {
    Bill bill = sampleBill();
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto* lines = new QVBoxLayout;
    for (const CartLine& line : bill->lines()) lines->addWidget(new DeskBillLine(bill, line));
    for (const CartLine& line : bill->lines()) lines->addWidget(new BillLineTile(bill, line));
    lines->addWidget(new BillTotals(bill));
    lines->addStretch(1);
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
    test::renderGallery(window->window, QStringLiteral("bill-panel-lines-cards"), test::kGallerySizes,
                        [&](const test::GalleryLook& look) {
                            if (look.lang != QLatin1String("ur")) return;
                            EXPECT_TRUE(test::fullyTranslated(window->window));
                        });
}

TEST_F(BillPanelGallery, NumberDialogAndBatchSheet) {
    Bill bill = sampleBill();
    auto* line = new DeskBillLine(bill, bill->lines()[0]);
    window->add(line);
    auto qty = bill_line::editQty(line, bill, bill->lines()[0]);
    test::renderGallery(window->window, QStringLiteral("bill-panel-number-dialog"), {test::kGallerySizes[0]});
    window->window->findChild<AppSheet*>()->dismiss();
    test::settle();
    auto batch = bill_line::pickBatch(line, bill, bill->lines()[0]);
    test::renderGallery(window->window, QStringLiteral("bill-panel-batches"), test::kGallerySizes);
    window->window->findChild<AppSheet*>()->dismiss();
    test::settle();
}

}  // namespace
}  // namespace kasro

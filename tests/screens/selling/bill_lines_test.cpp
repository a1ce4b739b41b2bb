// Bill lines and totals: rows edit the bill in place, the totals follow it.
#include "screens/selling/bill_lines.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "core/theme.h"
#include "selling_fixture.h"
#include "widgets/app_style.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"

namespace kasro {
namespace {

class BillLinesTest : public test::SellingTest {
protected:
    // Panadol in strips of 6 tablets, sold by the strip.
    static Json panadol() {
        // Each tablet costs 5 and a strip holds 6 tablets, so a strip costs 30. The quantity is
        // counted in tablets.
        return Json::parse(R"({"uid":"pan","name":"Panadol","unit":"Tablet","strip_size":6,"strip_unit":"Strip",
                               "sell_unit":"strip","price":5,"stock":120})");
    }
    // Types into the open number dialog and saves it.
    void answer(const QString& text) {
        // Settles first so the number dialog has opened. The dialog's field and save button are
        // found by their object names.
        test::settle();
        auto* field = window->window->findChild<QLineEdit*>("numberField");
        ASSERT_NE(field, nullptr);
        field->setText(text);
        click(window->window->findChild<KitButton*>("numberSave"));
    }
};

TEST_F(BillLinesTest, StepperMovesWholePacksAndLessAtOneRemovesTheLine) {
    Bill bill = book->current();
    ASSERT_FALSE(bill->add(panadol()));
    const QString key = bill->lines()[0].key();
    // 12 tablets make 2 strips, so the row shows 2 and, beside it, the tablet count.
    ASSERT_FALSE(bill->setQty(key, 12));
    auto* row = new DeskBillLine(bill, bill->lines()[0]);
    window->add(row);
    EXPECT_EQ(row->qtyButton()->text(), "2");
    EXPECT_EQ(row->baseQtyText()->text(), "= 12 Tablet");
    // The plus button adds a whole strip, taking 12 tablets to 18.
    click(row->moreButton());
    EXPECT_EQ(bill->lines()[0].qty, 18);
    // The row shows the line it was last given, so setLine is called to show the new quantity of 3
    // strips.
    row->setLine(bill->lines()[0]);
    EXPECT_EQ(row->qtyButton()->text(), "3");

    auto* tile = new BillLineTile(bill, bill->lines()[0]);
    window->add(tile);
    EXPECT_EQ(tile->stepper()->valueButton()->text(), "3");
    EXPECT_TRUE(tile->levelButton()->isVisibleTo(tile));
    EXPECT_EQ(tile->levelButton()->text(), "Strip of 6");
    // The level label is translated as soon as the language changes.
    test::setLang("ur");
    EXPECT_EQ(tile->levelButton()->text(), "6 ka Patta");
    test::setLang("en");
    EXPECT_EQ(tile->priceText()->text(), "Rs 30 per Strip  ✎");
    // At 6 tablets, a single strip, the minus button turns into Remove, and pressing it empties
    // the bill.
    ASSERT_FALSE(bill->setQty(key, 6));
    tile->setLine(bill->lines()[0]);
    EXPECT_EQ(tile->stepper()->lessButton()->toolTip(), "Remove");
    click(tile->stepper()->lessButton());
    EXPECT_TRUE(bill->isEmpty());
}

TEST_F(BillLinesTest, APriceChangedByLessThanHalfAPaisaIsIgnored) {
    Bill bill = book->current();
    ASSERT_FALSE(bill->add(panadol()));
    const CartLine line = bill->lines()[0];  // Rs 30 a strip
    struct Case {
        double typed;
        std::optional<double> applied;
    };
    // A typed price within half a paisa of the current 30 (30.004 or 29.996) is ignored. 30.005
    // and 29.995 are applied, and so is 0.
    for (const Case& c : {Case{30.004, std::nullopt}, Case{29.996, std::nullopt}, Case{30.005, 30.005},
                          Case{29.995, 29.995}, Case{0, 0.0}})
        EXPECT_EQ(bill_line::priceChange(line, c.typed), c.applied) << c.typed;

    // Through the row: the dialog's answer per strip becomes a price per tablet.
    auto* row = new DeskBillLine(bill, line);
    window->add(row);
    click(row->priceButton());
    answer("30.004");
    EXPECT_DOUBLE_EQ(bill->lines()[0].price, 5);
    click(row->priceButton());
    answer("36");
    EXPECT_DOUBLE_EQ(bill->lines()[0].price, 6);
    row->setLine(bill->lines()[0]);
    EXPECT_EQ(row->priceButton()->text(), "Rs 36 a Strip");
}

TEST_F(BillLinesTest, WithoutThePriceRightThePriceIsNotTappable) {
    signInAs(R"({"role":"cashier","perms":["sales.add"]})");
    Bill bill = book->current();
    ASSERT_FALSE(bill->add(product("tea", "Tea", 100, 50)));
    auto* row = new DeskBillLine(bill, bill->lines()[0]);
    window->add(row);
    // Without the price right no number dialog opens.
    click(row->priceButton());
    EXPECT_EQ(window->window->findChild<QLineEdit*>("numberField"), nullptr);
    auto* tile = new BillLineTile(bill, bill->lines()[0]);
    window->add(tile);
    EXPECT_EQ(tile->priceText()->text(), "Rs 50 each");  // a single level: "each", no level choice
    EXPECT_FALSE(tile->levelButton()->isVisibleTo(tile));
    EXPECT_FALSE(row->levels());
}

TEST_F(BillLinesTest, TheQuantityDialogTakesOnlyANumberAndRefusalsToast) {
    Bill bill = book->current();
    ASSERT_FALSE(bill->add(product("tea", "Tea", 10, 50)));
    auto* row = new DeskBillLine(bill, bill->lines()[0]);
    window->add(row);
    click(row->qtyButton());
    // The dialog opens holding the current quantity, and that text is already acceptable input.
    EXPECT_TRUE(window->window->findChild<QLineEdit*>("numberField")->hasAcceptableInput());
    answer("4");
    EXPECT_EQ(bill->lines()[0].qty, 4);
    click(row->qtyButton());
    // 99 is more than the stock of 10, so the bill keeps the quantity at 10.
    answer("99");
    EXPECT_EQ(bill->lines()[0].qty, 10);  // the bill keeps to the stock and says so
    EXPECT_FALSE(toast().isEmpty());

    // readNumber accepts a leading dot and refuses empty text, letters and a second dot.
    for (const auto& [text, value] : std::vector<std::pair<QString, std::optional<double>>>{
             {"2.5", 2.5}, {"2.5.1", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt}, {".5", 0.5}, {"12", 12}})
        EXPECT_EQ(readNumber(text), value) << text.toStdString();
}

TEST_F(BillLinesTest, EnterInTheQuantityDialogSavesAndEscapeCancels) {
    // The app moves the focus on with Enter in forms; in a dialog the last field's Enter saves.
    const bool had = EnterMovesFocus::installed();
    EnterMovesFocus::install();
    Bill bill = book->current();
    ASSERT_FALSE(bill->add(product("tea", "Tea", 10, 50)));
    auto* row = new DeskBillLine(bill, bill->lines()[0]);
    window->add(row);
    click(row->qtyButton());
    test::settle();
    auto* field = window->window->findChild<QLineEdit*>("numberField");
    ASSERT_NE(field, nullptr);
    // The window is activated so the field can take focus in the test run.
    window->window->activateWindow();
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    // Selects all the text so that typing 3 replaces the quantity already shown instead of adding
    // to it.
    field->selectAll();
    QTest::keyClicks(field, "3");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return bill->lines()[0].qty == 3; }));

    click(row->qtyButton());
    test::settle();
    field = window->window->findChild<QLineEdit*>("numberField");
    ASSERT_NE(field, nullptr);
    window->window->activateWindow();
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, "7");
    // Escape closes the dialog without saving, so the quantity stays at 3.
    QTest::keyClick(field, Qt::Key_Escape);
    test::settle();
    EXPECT_EQ(bill->lines()[0].qty, 3);
    if (!had) EnterMovesFocus::uninstall();
}

TEST_F(BillLinesTest, BatchLabelsAndTheBatchChooser) {
    // The expiry is shown as day, short month and year. A batch with no number and no expiry gets
    // its own wording.
    EXPECT_EQ(batchLabel({.uid = "A", .batchNo = "a1", .expiry = "2026-01-01", .qty = 1, .price = 1}),
              "Batch a1, exp 01 Jan 2026");
    EXPECT_EQ(batchLabel({.uid = "B", .batchNo = "", .expiry = "", .qty = 1, .price = 1}), "No batch no, no expiry");
    Bill bill = book->current();
    Json tea = Json::parse(R"({"uid":"tea","name":"Tea","unit":"Pcs","price":7,"stock":48,
        "batches":[{"uid":"A","batch_no":"a1","expiry":"2026-01-01","qty":8,"price":5},{"uid":"B","qty":40,"price":6}]})");
    ASSERT_FALSE(bill->add(tea));
    auto* tile = new BillLineTile(bill, bill->lines()[0]);
    window->add(tile);
    ASSERT_TRUE(tile->batchButton()->isVisibleTo(tile));
    click(tile->batchButton());
    auto* title = window->window->findChild<KitText*>("batchSheetTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->shownText(), "Batches of Tea");
    test::setLang("ur");
    EXPECT_EQ(title->shownText(), "Tea ke batch");
    test::setLang("en");
    // Each batch's add button is named after the batch uid. Adding batch B puts a second line on
    // the bill.
    auto* plus = window->window->findChild<QAbstractButton*>("batchAdd:B");
    ASSERT_NE(plus, nullptr);
    click(plus);
    EXPECT_EQ(bill->lines().size(), 2u);
}

TEST_F(BillLinesTest, SegButtonsReportEveryTapInOrder) {
    QVariantList seen;
    auto* seg = new SegButtons(QString("full"), {{QString("full"), "Paid in full"}, {QString("udhaar"), "Udhaar"}},
                               [&](const QVariant& v) { seen << v; });
    window->add(seg);
    ASSERT_EQ(seg->buttons().size(), 2);
    click(seg->buttons()[1]);
    click(seg->buttons()[0]);
    click(seg->buttons()[0]);
    EXPECT_EQ(seen, (QVariantList{"udhaar", "full", "full"}));
}

TEST_F(BillLinesTest, TotalsShowTaxOnlyWhenSetAndCreditOnlyOnASale) {
    Bill bill = book->current();
    ASSERT_FALSE(bill->add(product("tea", "Tea", 100, 100)));
    bill->setQty(bill->lines()[0].key(), 4);
    auto* totals = new BillTotals(bill);
    window->add(totals);
    using Rows = QList<std::pair<QString, QString>>;
    EXPECT_EQ(totals->rows(), (Rows{{"Subtotal", "Rs 400"}, {"Total", "Rs 400"}}));
    bill->setPayMode("partial");
    // Paid 900 on a total of 400 shows Paid now as Rs 400 and Udhaar as Rs 0.
    bill->setPaidText("900");
    EXPECT_EQ(totals->rows(),
              (Rows{{"Subtotal", "Rs 400"}, {"Total", "Rs 400"}, {"Paid now", "Rs 400"}, {"Udhaar", "Rs 0"}}));
    // Paid 250 leaves Rs 150 owed.
    bill->setPaidText("250");
    EXPECT_EQ(totals->rows().last(), (std::pair<QString, QString>{"Udhaar", "Rs 150"}));
    // A quote drops the paid and udhaar rows.
    bill->setQuote(true);
    EXPECT_EQ(totals->rows().size(), 2);
    bill->setQuote(false);
    bill->setDiscount(false, 40);
    settings({{"tax_percent", "10"}});
    bill->setNote("n");  // any change redraws
    // The discount row comes right after the subtotal, followed by the tax row with its percent.
    EXPECT_EQ(totals->rows()[1], (std::pair<QString, QString>{"Discount", "- Rs 40"}));
    EXPECT_EQ(totals->rows()[2].first, "Tax (10%)");
}

TEST_F(BillLinesTest, EveryThemeDrawsTheLinesAndTotalsInAnInkThatStandsOffItsBackground) {
    AppStyle::install();  // as the application runs: its palette follows the theme
    Bill bill = book->current();
    ASSERT_FALSE(bill->add(panadol()));
    ASSERT_FALSE(bill->add(product("soap", "Lux soap", 40, 120)));
    bill->setDiscount(false, 10);
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    QList<QAbstractButton*> quantities;
    for (const CartLine& line : bill->lines()) {
        auto* desk = new DeskBillLine(bill, line);
        auto* tile = new BillLineTile(bill, line);
        col->addWidget(desk);
        col->addWidget(tile);
        quantities << desk->qtyButton() << tile->stepper()->valueButton();
    }
    col->addWidget(new BillTotals(bill));
    // The panel scrolls, as on the selling screen: the scroll area's page takes the theme's colour.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    window->add(scroll);
    // For each theme, faintTexts lists every text that does not stand out enough from its
    // background. Any entry fails the test and names the theme.
    for (const ShopTheme& theme : shopThemes()) {
        test::setTheme(theme.id);
        const QString faint = test::faintTexts(window->window, page, quantities).join(QStringLiteral("; "));
        EXPECT_TRUE(faint.isEmpty()) << theme.id.toStdString() << ": " << faint.toStdString();
    }
    // Removes the style again so later tests run without it.
    AppStyle::uninstall();
}

}  // namespace
}  // namespace kasro

/*
 * Drives the quotation screens over the real store: the list with its status chips, search and
 * new-quotation button, the detail page with its stock and sold states, and the conversion sheet's
 * payment rules. Quotations are stored through the router before a screen opens, and detail pages
 * are pushed on the fixture's page stack. Every store write bumps the data bus, so an open list
 * reloads itself after a conversion or a sale deletion. The end-to-end case converts a quotation
 * to a sale, deletes the sale, and checks that both stock and quotation return.
 */
#include <QLineEdit>

#include "documents_fixture.h"
#include "screens/common/doc_card.h"
#include "screens/sales/quotation_detail_screen.h"
#include "screens/sales/quotations_screen.h"
#include "screens/sales/sale_detail_screen.h"
#include "widgets/choice_chip.h"
#include "widgets/error_box.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/paged.h"
#include "widgets/search_field.h"

namespace kasro {
namespace {

using test::DocumentsTest;
using test::runTask;
using test::settle;

class QuotationsTest : public DocumentsTest {
protected:
    // Reads the rows the list holds at this moment, in order, without waiting, so it can be polled
    // inside `until`.
    static QStringList refsNow(QuotationsScreen* screen) {
        QStringList out;
        for (const Json& row : screen->list()->data().rows()) out << asStr(row.value("ref", Json()));
        return out;
    }
    // A failed wait is recorded as a test failure, but the refs held at that point are still
    // returned.
    QStringList refs(QuotationsScreen* screen) {
        EXPECT_TRUE(until([&] { return !screen->list()->view()->loading(); }));
        return refsNow(screen);
    }
    // Waits until the list shows these numbers (it reloads by itself on data changes).
    bool listShows(QuotationsScreen* screen, const QStringList& wanted) {
        // Both conditions are checked together because, while a reload runs, the old rows can
        // still be held.
        return until([&] { return !screen->list()->view()->loading() && refsNow(screen) == wanted; });
    }
    // Returns whatever quotation the page holds, even if the wait failed; the failure is still
    // recorded.
    Json loaded(QuotationDetailScreen* page) {
        EXPECT_TRUE(until([&] { return page->view()->showing() == AsyncViewBase::Showing::Content; }));
        return page->quotation();
    }
    // Opens the conversion sheet of the page; its content.
    ConvertSheet* convertSheet(QuotationDetailScreen* page) {
        click(page->convertButton());
        return openSheet<ConvertSheet>();
    }
    // Filled inside the udhaar sheet action, so the account and method read before tapping udhaar
    // can be compared with the body after the sheet closes.
    std::optional<Json> lastBody;
};

TEST_F(QuotationsTest, TheListFiltersBySearchAndStatus) {
    const Json tea = stocked("Tea", 100, 50);
    // Seven one-line quotations, then an eighth with four lines, so the newest row shows "4 items"
    // and the next "1 item".
    for (int i = 0; i < 7; ++i) quote(Json::array({saleLine(tea, 1)}));
    quote(Json::array({saleLine(tea, 1), saleLine(stocked("Rusk", 40, 50), 2), saleLine(stocked("Milk", 90, 50), 3),
                       saleLine(stocked("Sugar", 150, 50), 4)}));
    // Q-00001 is sold.
    const Json first = asList(runTask(ApiClient::instance().get(QStringLiteral("/quotations"))))[7];
    // Paid null with cash to account 1001 is the same body the sheet sends for paying in full.
    runTask(
        ApiClient::instance().post(QStringLiteral("/quotations/") + textOf(first["uid"]) + "/convert",
                                   Json::object({{"paid", nullptr}, {"method", "cash"}, {"account_code", "1001"}})));

    auto* screen = new QuotationsScreen;
    window->add(screen);
    // The screen starts on the first chip, "open", which hides the sold Q-00001 and leaves seven
    // rows.
    EXPECT_EQ(screen->status(), "open");
    EXPECT_TRUE(screen->chips()[0]->isChecked());
    EXPECT_EQ(refs(screen).size(), 7);
    EXPECT_FALSE(refs(screen).contains("Q-00001"));
    const Json& rows = screen->list()->data().rows();
    EXPECT_EQ(QuotationsScreen::detailOf(rows[0]), "4 items, 14 Jun");
    EXPECT_EQ(QuotationsScreen::detailOf(rows[1]), "1 item, 14 Jun");

    click(screen->chips()[1]);
    EXPECT_EQ(screen->status(), "converted");
    EXPECT_EQ(refs(screen), QStringList{"Q-00001"});
    EXPECT_EQ(asStr(screen->list()->data().rows()[0]["status"]), "converted");

    click(screen->chips()[2]);
    // The third chip clears the status filter, so all eight quotations come back.
    EXPECT_EQ(screen->status(), "");
    EXPECT_EQ(refs(screen).size(), 8);

    // Search applies on Return across every status, so "007" leaves only Q-00007.
    QTest::keyClicks(screen->search()->lineEdit(), "007");
    QTest::keyClick(screen->search()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(refs(screen), QStringList{"Q-00007"});

    // No callback: no way to start a quotation.
    EXPECT_TRUE(screen->barNewButton()->isHidden());
    EXPECT_TRUE(screen->floatingNewButton()->isHidden());
}

// The new button needs both a callback and the right. Its place depends on width: in the bar when
// wide, floating at 600 pixels.
TEST_F(QuotationsTest, NewQuotationNeedsTheCallbackAndTheRight) {
    int started = 0;
    auto* wide = new QuotationsScreen([&] { ++started; });
    window->add(wide);
    EXPECT_FALSE(wide->barNewButton()->isHidden());
    EXPECT_TRUE(wide->floatingNewButton()->isHidden());
    click(wide->barNewButton());
    EXPECT_EQ(started, 1);
    delete wide;

    // A cashier holding only these two rights still gets no new button, on either placement.
    signInAs(R"({"role":"cashier","perms":["quotations","sales.add"]})");
    auto* refused = new QuotationsScreen([&] { ++started; });
    window->add(refused);
    EXPECT_TRUE(refused->barNewButton()->isHidden());
    EXPECT_TRUE(refused->floatingNewButton()->isHidden());
    delete refused;

    signInAs(R"({"role":"owner","name":"Asad"})");
    window->window->resize(600, 900);
    auto* narrow = new QuotationsScreen([&] { ++started; });
    window->add(narrow);
    EXPECT_TRUE(narrow->barNewButton()->isHidden());
    EXPECT_FALSE(narrow->floatingNewButton()->isHidden());
    EXPECT_TRUE(until([&] { return !narrow->list()->view()->loading(); }));
    // The store has no quotations here, so the narrow list ends on its empty state.
    EXPECT_EQ(narrow->list()->emptyState()->titleLabel()->shownText(), "No quotations");
}

// 200 tablets are asked for and 140 are in stock. The notice words 140 as 1 Box of 100 plus 4
// Strips of 10.
TEST_F(QuotationsTest, AShortLineStopsTheConversionAndNamesTheStockInPacks) {
    const Json pills = stocked("Panadol", 5, 140,
                               Json::object({{"unit", "Tablet"},
                                             {"strip_unit", "Strip"},
                                             {"strip_size", 10},
                                             {"pack_unit", "Box"},
                                             {"pack_size", 100}}));
    const Json q = quote(Json::array({saleLine(pills, 200)}));
    auto* page = openPage(new QuotationDetailScreen(textOf(q["uid"])));
    loaded(page);
    EXPECT_FALSE(page->shortNotice()->isHidden());
    EXPECT_EQ(page->shortNotice()->textLabel()->shownText(),
              "Not enough stock: Panadol (only 1 Box + 4 Strip in stock). Add stock first.");
    // The short line disables converting, and the status still says nothing has left stock.
    EXPECT_FALSE(page->convertButton()->isEnabled());
    EXPECT_EQ(page->statusText()->shownText(), "Open quotation. No stock has left the shop.");
}

TEST_F(QuotationsTest, TheSheetChecksThePaymentBeforeItSends) {
    const Json tea = stocked("Tea", 100, 50);
    const QString zara = customer("Zara", "03001234567");
    // Both quotations are read back from the router so the sheet gets the stored form. The
    // customer one totals 3 × 100 = 300.
    const Json walkIn = runTask(ApiClient::instance().get(QStringLiteral("/quotations/") +
                                                          textOf(quote(Json::array({saleLine(tea, 3)}))["uid"])));
    const Json saved = runTask(ApiClient::instance().get(QStringLiteral("/quotations/") +
                                                         textOf(quote(Json::array({saleLine(tea, 3)}), zara)["uid"])));
    EXPECT_EQ(asDouble(saved["total"]), 300);

    // Opens the sheet for the map; the body it closes with, none while it stays open.
    auto run = [&](const Json& quotation, const std::function<void(ConvertSheet*)>& act) -> std::optional<Json> {
        std::optional<Json> body;
        AppSheet* sheet = openAppSheet(context(), [quotation](AppSheet* s) { return new ConvertSheet(quotation, s); });
        QObject::connect(sheet, &AppSheet::finished, [&body](const QVariant& v) {
            if (v.isValid()) body = Json::parse(v.toString().toStdString());
        });
        auto* content = openSheet<ConvertSheet>();
        EXPECT_NE(content, nullptr);
        if (content) act(content);
        settle();
        if (!body && sheet && !sheet->isFinished()) sheet->dismiss();
        settle();
        return body;
    };

    // A walk-in quotation is paid in full only.
    auto body = run(walkIn, [&](ConvertSheet* s) {
        // A walk-in has no customer to owe, so neither the partial nor the udhaar chip exists.
        EXPECT_EQ(s->partialChip(), nullptr);
        EXPECT_EQ(s->udhaarChip(), nullptr);
        // Account chips load on their own; saving before they load would not carry the account.
        ASSERT_TRUE(until([&] { return s->accountChips()->loaded(); }));
        click(s->saveButton());
    });
    ASSERT_TRUE(body.has_value());
    // The exact body: paid null stands for paid in full, in cash, to the default account.
    EXPECT_EQ(QString::fromStdString(body->dump()), R"({"paid":null,"method":"cash","account_code":"1001"})");

    // Partial: not a number, or empty, is refused; above the total sends the total.
    for (const QString& typed : {QString(), QStringLiteral("2..5")}) {
        body = run(saved, [&](ConvertSheet* s) {
            click(s->partialChip());
            type(s->paidField(), typed);
            click(s->saveButton());
            EXPECT_EQ(s->error(), std::optional<QString>("Enter the amount paid"));
            EXPECT_FALSE(s->errorBox()->isHidden());
        });
        EXPECT_FALSE(body.has_value());
    }
    body = run(saved, [&](ConvertSheet* s) {
        click(s->partialChip());
        // The field keeps only the digits, so "ab-5000" becomes 5000. Above the 300 total, the
        // body sends 300.
        type(s->paidField(), "ab-5000");
        EXPECT_EQ(s->paidField()->text(), "5000");
        click(s->saveButton());
    });
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(asDouble((*body)["paid"]), 300);

    // Udhaar sends 0 with the account chosen before.
    body = run(saved, [&](ConvertSheet* s) {
        ASSERT_TRUE(until([&] { return s->accountChips()->loaded(); }));
        const QList<PayAccountChip*> chips = s->accountChips()->chips();
        ASSERT_GE(chips.size(), 2);
        // Choosing the second account makes the body's account differ from 1001. Account and
        // method are read before udhaar hides the chips, and the body must still carry them with
        // paid 0.
        click(chips[1]);
        const QString account = s->account();
        const QString method = s->method();
        click(s->udhaarChip());
        EXPECT_TRUE(s->accountChips()->isHidden());
        click(s->saveButton());
        lastBody = Json::object({{"account_code", toStd(account)}, {"method", toStd(method)}});
    });
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ((*body)["paid"], Json(0));
    EXPECT_EQ((*body)["account_code"], (*lastBody)["account_code"]);
    EXPECT_EQ((*body)["method"], (*lastBody)["method"]);
    EXPECT_NE((*body)["account_code"], Json("1001"));

    // Without the udhaar right: the note, and only "Paid in full".
    signInAs(R"({"role":"cashier","perms":["quotations","sales","sales.add"]})");
    body = run(saved, [&](ConvertSheet* s) {
        EXPECT_EQ(s->partialChip(), nullptr);
        EXPECT_EQ(s->udhaarChip(), nullptr);
        ASSERT_NE(s->noUdhaarNote(), nullptr);
        EXPECT_EQ(s->noUdhaarNote()->shownText(),
                  "The full amount is paid now. Ask the owner if you need to sell on udhaar.");
    });
    EXPECT_FALSE(body.has_value());
}

TEST_F(QuotationsTest, AnAlreadySoldQuotationShowsTheStoresMessageAndThePageStays) {
    const Json tea = stocked("Tea", 100, 50);
    const Json q = quote(Json::array({saleLine(tea, 3)}));
    auto* page = openPage(new QuotationDetailScreen(textOf(q["uid"])));
    loaded(page);
    ConvertSheet* sheet = convertSheet(page);
    ASSERT_NE(sheet, nullptr);
    // Sold elsewhere while the sheet is open.
    runTask(
        ApiClient::instance().post(QStringLiteral("/quotations/") + textOf(q["uid"]) + "/convert",
                                   Json::object({{"paid", nullptr}, {"method", "cash"}, {"account_code", "1001"}})));
    // The conversion is now stale. The store's refusal appears as a toast, the page stays on top
    // with no result, and only the earlier sale exists.
    click(sheet->saveButton());
    ASSERT_TRUE(until([&] { return toast() == "This quotation was already turned into a sale"; }));
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(stack->top(), page);
    EXPECT_EQ(countOf("sales"), 1);
}

// The whole path: a quotation of 3 out of 10 becomes a sale, the sale is deleted, and the stock and
// the quotation are as they were.
TEST_F(QuotationsTest, AQuotationBecomesASaleAndComesBackWhenTheSaleIsDeleted) {
    // 10 in stock at 100 each, so the quotation of 3 totals 300 and selling it leaves 7.
    const Json tea = stocked("Tea", 100, 10);
    const Json q = quote(Json::array({saleLine(tea, 3)}));
    auto* list = new QuotationsScreen;
    window->add(list);
    EXPECT_EQ(refs(list), QStringList{"Q-00001"});
    EXPECT_EQ(asDouble(list->list()->data().rows()[0]["total"]), 300);

    auto* page = openPage(new QuotationDetailScreen(textOf(q["uid"])));
    loaded(page);
    EXPECT_EQ(page->statusText()->shownText(), "Open quotation. No stock has left the shop.");
    EXPECT_TRUE(page->card()->shownTexts().contains("Prices are valid subject to stock."));
    ConvertSheet* sheet = convertSheet(page);
    ASSERT_NE(sheet, nullptr);
    // Paying in full is preselected, so saving sends the full-payment body.
    EXPECT_TRUE(sheet->fullChip()->isChecked());
    click(sheet->saveButton());
    // A successful conversion puts the new sale's page on top of the stack.
    ASSERT_TRUE(until([&] { return qobject_cast<SaleDetailScreen*>(stack->top()) != nullptr; }));
    EXPECT_EQ(toast(), "Sale S-00001 saved.");
    EXPECT_EQ(stockOf(tea), 7);
    auto* sale = qobject_cast<SaleDetailScreen*>(stack->top());
    ASSERT_TRUE(until([&] { return sale->view()->showing() == AsyncViewBase::Showing::Content; }));
    // The data bus bump reloads the list, and the converted quotation drops out of the open
    // filter.
    EXPECT_TRUE(listShows(list, {}));

    click(sale->deleteButton());
    // The confirmation sheet's Delete button; the delete sends only after this confirmation.
    click(sheetButton("Delete"));
    // Deleting the sale pops back to the quotation page, and its 3 return to stock: 7 + 3 = 10.
    ASSERT_TRUE(until([&] { return stack->top() == page; }));
    EXPECT_EQ(toast(), "Sale deleted. Stock is back.");
    EXPECT_EQ(stockOf(tea), 10);
    // The page reloads after the change, so the check waits until it is open and idle.
    ASSERT_TRUE(until([&] { return page->isOpen() && !page->busy(); }));
    EXPECT_TRUE(listShows(list, {"Q-00001"}));
    EXPECT_FALSE(page->convertButton()->isHidden());
}

TEST_F(QuotationsTest, ASoldQuotationOffersItsSale) {
    const Json tea = stocked("Tea", 100, 10);
    const Json q = quote(Json::array({saleLine(tea, 3)}));
    runTask(
        ApiClient::instance().post(QStringLiteral("/quotations/") + textOf(q["uid"]) + "/convert",
                                   Json::object({{"paid", nullptr}, {"method", "cash"}, {"account_code", "1001"}})));
    auto* page = openPage(new QuotationDetailScreen(textOf(q["uid"])));
    loaded(page);
    // A sold quotation names its sale, hides convert and offers the sale instead. It shows no
    // stock notice.
    EXPECT_EQ(page->statusText()->shownText(), "Sold as S-00001.");
    EXPECT_TRUE(page->convertButton()->isHidden());
    EXPECT_FALSE(page->viewSaleButton()->isHidden());
    EXPECT_EQ(page->viewSaleButton()->shownLabel(), "View sale S-00001");
    EXPECT_TRUE(page->shortNotice()->isHidden());
    click(page->viewSaleButton());
    // The sale page is pushed onto the same stack.
    EXPECT_NE(qobject_cast<SaleDetailScreen*>(stack->top()), nullptr);
}

}  // namespace
}  // namespace kasro

/*
 * Checks the sale page in two ways. First, which udhaar and action controls it shows for a given
 * document and user, fed directly through `showDoc`. Second, how deletion behaves: a confirmation
 * that can be cancelled, a busy state that blocks repeat taps, and a failure that keeps the page.
 * The deletion cases use stored sales on the page stack, so stock levels and the stack result can
 * be checked.
 */
#include "documents_fixture.h"
#include "screens/common/doc_card.h"
#include "screens/sales/sale_detail_screen.h"

namespace kasro {
namespace {

using test::DocumentsTest;
using test::runTask;
using test::settle;

// One row of the table: the user and document JSON, and whether the udhaar card, receive button
// and delete button should be visible.
struct OwedCase {
    const char* name;
    const char* user;
    const char* doc;
    bool card;
    bool receive;
    bool remove;
};

TEST_F(DocumentsTest, TheSalePageShowsWhatIsOwedAndWhatTheUserMayDo) {
    const char* owner = R"({"role":"owner","name":"Asad"})";
    const char* seller = R"({"role":"cashier","perms":["sales","customers","sales.add"]})";
    // A due of 0.009 counts as nothing owed. A walk-in owing has no customer to take payment from.
    // The seller's rights allow neither receiving nor deleting.
    const std::vector<OwedCase> cases = {
        {"within a cent", owner, R"({"ref":"S-00001","due":0.009,"customer_uid":"c1"})", false, false, true},
        {"walk-in owing", owner, R"({"ref":"S-00001","due":50})", true, false, true},
        {"customer owing", owner, R"({"ref":"S-00001","due":50,"customer_uid":"c1"})", true, true, true},
        {"no right to take payments", seller, R"({"ref":"S-00001","due":50,"customer_uid":"c1"})", true, false, false},
    };
    for (const OwedCase& c : cases) {
        SCOPED_TRACE(c.name);
        signInAs(c.user);
        // `showDoc` puts the document on the page directly, so no stored sale is needed for these
        // cases.
        auto* page = new SaleDetailScreen(QStringLiteral("none"));
        window->add(page);
        page->showDoc(Json::parse(c.doc));
        EXPECT_EQ(!page->udhaarCard()->isHidden(), c.card);
        EXPECT_EQ(!page->receiveButton()->isHidden(), c.receive);
        EXPECT_EQ(!page->deleteButton()->isHidden(), c.remove);
        if (c.card) {
            EXPECT_EQ(page->udhaarText()->shownText(), "Udhaar Rs 50 on this sale");
        }
        // Each case builds a fresh page, so the next sign-in takes effect.
        delete page;
    }
}

TEST_F(DocumentsTest, DeletingASaleAsksOnceAndPutsTheStockBack) {
    const Json tea = stocked("Tea", 100, 10);
    // Selling 3 of 10 leaves 7; deleting the sale should restore 10.
    const Json sale = storeSale(Json::object({{"lines", Json::array({saleLine(tea, 3)})}}));
    EXPECT_EQ(stockOf(tea), 7);
    auto* page = openPage(new SaleDetailScreen(textOf(sale["uid"])));
    ASSERT_TRUE(until([&] { return page->view()->showing() == AsyncViewBase::Showing::Content; }));
    EXPECT_TRUE(page->card()->shownTexts().contains("S-00001"));

    // Cancelling sends nothing.
    click(page->deleteButton());
    // Cancel closes the confirmation without sending: the sale remains and the page is not busy.
    ASSERT_NE(sheetButton("Cancel"), nullptr);
    click(sheetButton("Cancel"));
    EXPECT_EQ(countOf("sales"), 1);
    EXPECT_FALSE(page->busy());

    {
        // While the hold lives, the delete stays in flight, as the busy and disabled-button checks
        // show.
        test::WorkerHold hold;
        click(page->deleteButton());
        click(sheetButton("Delete"));
        EXPECT_TRUE(page->busy());
        EXPECT_FALSE(page->deleteButton()->isEnabled());
        // A second tap while the delete runs asks nothing and sends nothing.
        click(page->deleteButton());
        // A tap during the delete opens no second confirmation.
        EXPECT_EQ(openSheets(), 0);
    }
    // Once the hold ends the delete finishes and the page closes with true, which `openPage`
    // stores in `result`.
    ASSERT_TRUE(until([&] { return result.has_value(); }));
    EXPECT_TRUE(result->toBool());
    EXPECT_EQ(toast(), "Sale deleted. Stock is back.");
    EXPECT_EQ(countOf("sales"), 0);
    EXPECT_EQ(stockOf(tea), 10);
}

TEST_F(DocumentsTest, AFailedDeleteKeepsThePageAndShowsTheStoresMessage) {
    const Json tea = stocked("Tea", 100, 10);
    const Json sale = storeSale(Json::object({{"lines", Json::array({saleLine(tea, 1)})}}));
    auto* page = openPage(new SaleDetailScreen(textOf(sale["uid"])));
    ASSERT_TRUE(until([&] { return page->view()->showing() == AsyncViewBase::Showing::Content; }));
    // Gone behind the page's back.
    runTask(ApiClient::instance().del(QStringLiteral("/sales/") + textOf(sale["uid"])));
    click(page->deleteButton());
    click(sheetButton("Delete"));
    // After the failure the page stays open, is idle and can delete again. It shows the store's
    // message instead of the success toast.
    ASSERT_TRUE(until([&] { return !page->busy(); }));
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(page->deleting());
    EXPECT_TRUE(page->deleteButton()->isEnabled());
    EXPECT_FALSE(toast().isEmpty());
    EXPECT_NE(toast(), "Sale deleted. Stock is back.");
}

}  // namespace
}  // namespace kasro

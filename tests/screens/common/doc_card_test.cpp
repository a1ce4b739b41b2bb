/*
 * Checks that DocCard shows the right texts for a parsed document, using a table of cases that
 * each list texts that must appear and texts that must not. Each card is added to the
 * DocumentsTest fixture's window, read through shownTexts, then deleted before the next case. A
 * second test compares where the first InfoRow starts with and without a saved shop name. A third
 * checks that the static helpers _serials and orderTypeLabel accept only the shapes they read and
 * return empty for the rest.
 */
#include "screens/common/doc_card.h"

#include "screens/sales/documents_fixture.h"
#include "widgets/kit_views.h"

namespace kasro {
namespace {

using test::DocumentsTest;
using test::runTask;
using test::settle;

// Matching is by whole string, so "Paid" can be absent while "Paid (card)" is shown.
struct CardCase {
    const char* name;
    const char* doc;
    QStringList shown;
    QStringList absent;
};

TEST_F(DocumentsTest, TheCardShowsWhatTheDocumentSays) {
    // Worked example from "sale line": qty 2 at price 30 gives "2 x Rs 30" and a line total of "Rs
    // 60". The serials [" 3512 ", "", " ", 7] are trimmed, the blanks dropped and the number
    // turned into text, giving "3512, 7". A balance of -0.009 is within a cent and shows no udhaar
    // row, while -75.5 shows "Rs -75.50". A date without a time keeps its two trailing spaces.
    const std::vector<CardCase> cases = {
        {"no number", R"({"total":10})", {"Invoice", "-", "Walk-in", "Paid"}, {"Due", "Total udhaar"}},
        {"number not given yet", R"({"ref":"S-new"})", {"Number after sync"}, {}},
        {"quotation",
         R"({"doc_label":"Quotation","ref":"Q-00004","paid":100,"due":50,"customer_balance":50,
             "items":[{"name":"Tea","qty":1,"price":10,"batch_no":"B1"}]})",
         {"Quotation", "Q-00004", "Prices are valid subject to stock."},
         {"Paid", "Due", "Total udhaar", "Batch B1", "Thank you for your visit!"}},
        {"paid by card", R"({"paid":100,"method":"card"})", {"Paid (card)", "Rs 100"}, {"Paid"}},
        {"paid in cash", R"({"paid":100,"method":"cash"})", {"Paid (Cash)"}, {}},
        {"nothing paid", R"({"paid":0,"method":"cash"})", {"Paid"}, {"Paid (Cash)"}},
        {"balance within a cent", R"({"customer_balance":-0.009})", {}, {"Total udhaar"}},
        {"balance owed back", R"({"customer_balance":-75.5})", {"Total udhaar", "Rs -75.50"}, {}},
        {"date without time", R"({"date":"2025-06-14"})", {"14 Jun 2025  "}, {}},
        {"date and time", R"({"date":"2025-06-14 09:07:33"})", {"14 Jun 2025  09:07"}, {}},
        {"sale line",
         R"({"due":20,"items":[{"name":"Phone","name_ur":"فون","qty":2,"price":30,"note":"gift wrap",
             "serials":[" 3512 ",""," ",7],"warranty_until":"2026-01-31","batch_no":"B9","expiry":"2027-03-01"}]})",
         {"Phone", "فون", "2 x Rs 30", "gift wrap", "IMEI or serial: 3512, 7", "Warranty until 31 Jan 2026",
          "Batch B9, Exp 01 Mar 2027", "Rs 60", "Due", "Rs 20"},
         {}},
        {"blank serials", R"({"items":[{"name":"Tea","qty":1,"price":5,"serials":[" ",""]}]})", {"Rs 5"}, {}},
        {"table and order",
         R"({"table_name":"T4","order_type":"dine_in","staff":"Asad","customer_phone":"0300","discount":5,"tax":2})",
         {"Table", "T4", "Order", "Dine in", "Served by", "Asad", "Phone", "0300", "- Rs 5", "Tax", "Rs 2"},
         {}},
    };
    for (const CardCase& c : cases) {
        // The case name tags any failure below, since one test runs every case.
        SCOPED_TRACE(c.name);
        auto* card = new DocCard(Json::parse(c.doc));
        window->add(card);
        // Read once per case; the failure message joins the texts with " | " to show what was
        // there instead.
        const QStringList shown = card->shownTexts();
        for (const QString& s : c.shown)
            EXPECT_TRUE(shown.contains(s)) << s.toStdString() << " in " << shown.join(" | ").toStdString();
        for (const QString& s : c.absent) EXPECT_FALSE(shown.contains(s)) << s.toStdString();
        // Checked for every case: no serial line may end in ": " with nothing after it, as with
        // "blank serials".
        EXPECT_FALSE(std::any_of(shown.begin(), shown.end(),
                                 [](const QString& s) { return s.startsWith("IMEI") && s.endsWith(": "); }));
        // Deleting a child widget removes it from its parent, so each case reads a lone card.
        delete card;
    }
}

TEST_F(DocumentsTest, AShopWithoutNameOrContactsLeavesNoEmptyBlockAtTheTop) {
    // Where the first row (the document's number) starts inside the card.
    const auto firstRowTop = [&] {
        // A document with only a ref still yields an InfoRow for the number.
        auto* card = new DocCard(Json::parse(R"({"ref":"S-00001"})"));
        window->add(card);
        // Layout must settle before positions are read.
        settle();
        const QList<InfoRow*> rows = card->findChildren<InfoRow*>();
        // -1 when no InfoRow exists, which the ASSERT below rejects.
        const int y = rows.isEmpty() ? -1 : rows.first()->mapTo(card, QPoint()).y();
        delete card;
        return y;
    };
    const int bare = firstRowTop();
    // Saving the name through the session changes what the next card built shows.
    runTask(session().saveSettings(Session::Settings{{"shop_name", "Noor Mart"}}));
    const int named = firstRowTop();
    ASSERT_GE(bare, 0);
    // The name and the rule under it come only with a name.
    EXPECT_GT(named - bare, 24);
}

TEST_F(DocumentsTest, SerialsAndOrderTypesReadLeniently) {
    // Each element is trimmed, empty ones are dropped and numbers are turned into text.
    EXPECT_EQ(DocCard::_serials(Json::parse(R"({"serials":[" a ", "", 5, "b"]})")), (QStringList{"a", "5", "b"}));
    // A comma string is not split: only an array is read.
    EXPECT_TRUE(DocCard::_serials(Json::parse(R"({"serials":"a,b"})")).isEmpty());
    EXPECT_TRUE(DocCard::_serials(Json::object()).isEmpty());
    EXPECT_EQ(orderTypeLabel(Json("takeaway")), "Takeaway");
    EXPECT_EQ(orderTypeLabel(Json("delivery")), "Delivery");
    // An unknown type or a null maps to an empty label, not to the raw value.
    EXPECT_EQ(orderTypeLabel(Json("drive")), "");
    EXPECT_EQ(orderTypeLabel(Json()), "");
}

}  // namespace
}  // namespace kasro

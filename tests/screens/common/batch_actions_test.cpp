// A batch's card, its sheet and the count and write-off on it, offscreen over the real store.
#include "screens/common/batch_actions.h"

#include "core/theme.h"
#include "screens/products/product_detail_fixture.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_text.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

using namespace product_detail;
using product_form::press;
using product_form::typeOver;

// A box of 10 tablets: 25 tablets left at Rs 5 a tablet, cost Rs 4.
Json boxBatch() {
    // Per tablet the batch costs 4 and sells at 5, so a box of 10 reads Rs 40 cost and Rs 50 sale,
    // and the 25 tablets left read 2 Box + 5 Tablet. The value 100 is 25 × 4. The expiry, 10
    // days_left and received time feed the dates, tone and pill the tests expect.
    return Json{{"uid", "b1"},
                {"medicine_uid", "m1"},
                {"name", "Panadol"},
                {"batch_no", "B7"},
                {"expiry", "2024-06-11"},
                {"days_left", 10},
                {"expired", false},
                {"qty", 25},
                {"unit", "Tablet"},
                {"pack_unit", "Box"},
                {"pack_size", 10},
                {"cost", 4},
                {"price", 5},
                {"value", 100},
                {"supplier", "Ali Traders"},
                {"received_at", "2024-05-02 10:00:00"}};
}

class BatchActionsTest : public DetailTest {};

TEST_F(BatchActionsTest, ABoxOfTenReadsInBoxesOnTheTileAndPerLevelOnTheSheet) {
    signIn(kOwner);
    // With the flag set, the tile's title becomes the product name, so the batch number moves to
    // the front of the subtitle. The rest follows from the fixture: 25 = 2 × 10 + 5, and the
    // per-tablet 4 and 5 become Rs 40 and Rs 50 per box.
    EXPECT_EQ(BatchTile::subtitle(boxBatch(), true),
              "Batch B7 · 2 Box + 5 Tablet left · Sale: Rs 50 / Box · Cost: Rs 40 / Box · Value: Rs 100 · Ali Traders");
    EXPECT_EQ(BatchTile::title(boxBatch(), false), "Batch B7");
    EXPECT_EQ(BatchTile::title(boxBatch(), true), "Panadol");

    DetailWindow w;
    // The sheet is shown inside a DetailWindow, and w.sheet<T>() finds whichever sheet of that
    // type is open, or null.
    w.run(showBatchSheet(w.stack, boxBatch()));
    auto* sheet = w.sheet<_BatchSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->titleText()->shownText(), "Panadol");
    // Dates are reformatted from the stored ISO text. Cost and sale each get a row per level, box
    // and tablet. "In Tablet" is the raw qty in the smallest unit.
    const QList<QPair<QString, QString>> expected{{"Batch no", "B7"},
                                                  {"Expiry", "11 Jun 2024"},
                                                  {"Left", "2 Box + 5 Tablet"},
                                                  {"In Tablet", "25"},
                                                  {"Cost per Box", "Rs 40"},
                                                  {"Cost per Tablet", "Rs 4"},
                                                  {"Sale price per Box", "Rs 50"},
                                                  {"Sale price per Tablet", "Rs 5"},
                                                  {"Supplier", "Ali Traders"},
                                                  {"Received", "02 May 2024"}};
    EXPECT_EQ(sheet->rows(), expected);
    // No open-product callback is passed here, and without one the sheet offers no button to open
    // the product; the next test passes one and gets it.
    EXPECT_FALSE(sheet->openButton());
}

TEST_F(BatchActionsTest, RightsDecideCostsAndActionsOpenProductStays) {
    struct Case {
        const char* user;
        bool costs, actions;
    };
    // The owner sees both costs and actions. inventory.edit alone gives the count and write-off
    // buttons but hides costs and value. cost.view alone shows costs but no actions. Sale price
    // shows in all three.
    const Case cases[] = {
        {kOwner, true, true},
        {R"({"role":"cashier","perms":["inventory","inventory.edit"]})", false, true},
        {R"({"role":"cashier","perms":["inventory","cost.view"]})", true, false},
    };
    for (const Case& c : cases) {
        signIn(c.user);
        const QString sub = BatchTile::subtitle(boxBatch(), false);
        EXPECT_EQ(sub.contains("Cost: "), c.costs) << c.user;
        EXPECT_EQ(sub.contains("Value: "), c.costs) << c.user;
        EXPECT_TRUE(sub.contains("Sale: Rs 50 / Box")) << c.user;
        DetailWindow w;
        bool opened = false;
        w.run(showBatchSheet(w.stack, boxBatch(), [&] { opened = true; }));
        auto* sheet = w.sheet<_BatchSheet>();
        ASSERT_TRUE(sheet) << c.user;
        EXPECT_EQ(sheet->valueOf("Cost per Box") != nullptr, c.costs) << c.user;
        EXPECT_TRUE(sheet->valueOf("Sale price per Box")) << c.user;
        EXPECT_EQ(sheet->countButton() != nullptr, c.actions) << c.user;
        EXPECT_EQ(sheet->writeOffButton() != nullptr, c.actions) << c.user;
        // Open product is offered to every role here: it runs the callback and then ends the
        // sheet.
        press(sheet->openButton());
        EXPECT_TRUE(opened) << c.user;
        EXPECT_TRUE(waitUntil([&] { return *w.ended; })) << c.user;
    }
}

TEST_F(BatchActionsTest, TheExpiryGivesTheCardItsColourAndThePillItsWords) {
    struct Case {
        const char* bizKind;
        const char* alertDays;
        std::optional<int> daysLeft;
        QColor (*card)();  // none: the normal card
        const char* pill;  // empty: no pill
        Tone tone;
    };
    // expiry_alert_days sets the warning window. 10 and 3 days sit inside 30 and 60, so they are
    // amber. 45 is past 30, so the tone is ok on the normal card. -2 is expired and red. With no
    // expiry, a pharmacy still shows a neutral "No expiry" pill, a hardware shop shows none, and 0
    // days warns in either kind.
    const Case cases[] = {
        {"pharmacy", "30", 10, &AppColors::amber100, "10d left", Tone::warn},
        {"pharmacy", "60", 3, &AppColors::amber100, "3d left", Tone::warn},
        {"pharmacy", "30", 45, nullptr, "45d left", Tone::ok},
        {"pharmacy", "30", -2, &AppColors::red100, "Expired", Tone::bad},
        {"pharmacy", "30", std::nullopt, nullptr, "No expiry", Tone::neutral},
        {"hardware", "30", std::nullopt, nullptr, "", Tone::neutral},
        {"hardware", "30", 0, &AppColors::amber100, "Expires today", Tone::warn},
    };
    for (const Case& c : cases) {
        signIn(kOwner, {{QStringLiteral("biz_kind"), QString::fromLatin1(c.bizKind)},
                        {QStringLiteral("expiry_alert_days"), QString::fromLatin1(c.alertDays)}});
        Json batch = boxBatch();
        // A case without daysLeft removes days_left and blanks expiry, which makes a batch with no
        // expiry at all.
        if (c.daysLeft) {
            batch["days_left"] = *c.daysLeft;
        } else {
            batch.erase("days_left");
            batch["expiry"] = "";
        }
        // 999 only names the no-expiry cases in failure output; it never reaches the batch.
        const std::string label = std::string(c.bizKind) + " " + std::to_string(c.daysLeft.value_or(999));
        EXPECT_EQ(BatchTile::tone(batch), c.tone) << label;
        // An invalid QColor from cardColor means the tile keeps its normal card colour.
        EXPECT_EQ(BatchTile::cardColor(BatchTile::tone(batch)), c.card ? c.card() : QColor()) << label;
        BatchTile tile(batch, true);
        // An empty pill string in the table means the tile builds no pill widget at all, not an
        // empty one.
        ASSERT_EQ(tile.pill() != nullptr, c.pill[0] != 0) << label;
        if (tile.pill()) {
            EXPECT_EQ(tile.pill()->text(), c.pill) << label;
            EXPECT_EQ(tile.pill()->tone(), c.tone) << label;
            EXPECT_EQ(tile.expiryText()->shownText(), c.daysLeft ? "11 Jun 2024" : "") << label;
        }
    }
}

TEST_F(BatchActionsTest, ACountIsSentForAnyUnitsFromNoneUpAndRefusedWhenEmpty) {
    signIn(kOwner);
    struct Case {
        const char* typed;
        bool sent;
        double stockAfter;
    };
    // "10" equals the opening stock, so it is sent but moves nothing. "4.5" shows fractional units
    // are accepted, and "0" shows an empty shelf is a valid count. "" and "." are refused, and
    // stock stays at 10.
    const Case cases[] = {{"10", true, 10}, {"4.5", true, 4.5}, {"0", true, 0}, {"", false, 10}, {".", false, 10}};
    for (const Case& c : cases) {
        // Each case adds its own product, named after the typed text, with an opening of 10. Cases
        // never share a batch, and every count starts from 10.
        const QString uid =
            product(Json{{"name", std::string("Tea ") + c.typed}, {"price", 10}, {"opening", Json{{"qty", 10}}}});
        DetailWindow w;
        w.run(showBatchSheet(w.stack, firstBatch(uid)));
        auto* sheet = w.sheet<_BatchSheet>();
        ASSERT_TRUE(sheet) << c.typed;
        press(sheet->countButton());
        auto* dialog = w.sheet<_CountDialog>();
        ASSERT_TRUE(dialog) << c.typed;
        // The units field starts filled with the batch's current quantity.
        EXPECT_EQ(dialog->unitsEdit()->text(), "10");
        EXPECT_EQ(dialog->question()->shownText(),
                  "How many units of batch " + asStr(firstBatch(uid)["batch_no"]) + " are on the shelf?");
        typeOver(dialog->unitsEdit(), c.typed);
        // Typing an empty string over the field does not by itself guarantee it is empty, so the
        // empty case clears it outright.
        if (QString(c.typed).isEmpty()) dialog->unitsEdit()->clear();
        typeOver(dialog->noteEdit(), "Shelf count");
        press(dialog->saveButton());
        if (c.sent) {
            ASSERT_TRUE(waitUntil([&] { return *w.ended; })) << c.typed;
            EXPECT_EQ(w.toast(), "Stock count saved.");
            // A count of what the batch holds changes nothing, so it leaves no move.
            if (c.stockAfter != 10) {
                // The count is recorded as an "adjust" move, and its reference is the typed note.
                const Json first = moves(uid).at(0);
                EXPECT_EQ(asStr(first["reason"]), "adjust") << c.typed;
                EXPECT_EQ(asStr(first["ref"]), "Shelf count") << c.typed;
            }
        } else {
            EXPECT_TRUE(waitUntil([&] { return w.toast() == "Enter the units on the shelf."; })) << c.typed;
            EXPECT_TRUE(w.toastIsError());
            EXPECT_FALSE(*w.ended) << "the sheet stays open";
            // The single move left is the opening stock, so a refused count added none.
            EXPECT_EQ(moves(uid).size(), 1u) << c.typed;
        }
        EXPECT_DOUBLE_EQ(asDouble(stored(uid)["stock"]), c.stockAfter) << c.typed;
    }
    // What a count field reads: a plain decimal of no units or more, nothing else.
    for (const char* bad : {"", " ", ".", "1.2.3", "-3", "1e3", "abc"}) EXPECT_FALSE(_countOf(bad)) << bad;
    // Surrounding spaces are trimmed before the text is read.
    EXPECT_EQ(_countOf(" 7.25 "), 7.25);
    EXPECT_EQ(_countOf("0"), 0.0);
}

TEST_F(BatchActionsTest, AWriteOffStartsOnItsReasonAndSendsTheOneChosen) {
    signIn(kOwner);
    Json expired = boxBatch();
    expired["expired"] = true;
    // An expired batch opens the dialog on the "expired" reason and any other batch on "damaged",
    // so both starting points are covered.
    for (const auto& [batch, reason] : {std::pair{expired, "expired"}, std::pair{boxBatch(), "damaged"}}) {
        DetailWindow w;
        // _writeOff is awaited for a bool, and runBool stores that bool in w.answer.
        w.runBool(_writeOff(w.stack, batch));
        auto* dialog = w.sheet<_WriteOffDialog>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->reason(), reason);
        EXPECT_TRUE(dialog->reasons()->chip(reason)->isChecked());
        // The sentence counts what is left in the smallest unit, 25 Tablet, not in boxes.
        EXPECT_EQ(dialog->sentence()->shownText(), "All 25 Tablet left in batch B7 will be removed from stock.");
        press(dialog->cancelButton());
        ASSERT_TRUE(waitUntil([&] { return w.answer->has_value(); }));
        // Cancel answers false, so nothing is written off.
        EXPECT_FALSE(**w.answer);
    }

    // Over the store: "Returned" is sent; a second write-off of the emptied batch is refused and the
    // sheet stays open.
    const QString uid = product(Json{{"name", "Rice"}, {"price", 10}, {"opening", Json{{"qty", 6}}}});
    // The batch JSON is read once, before both rounds. The second round therefore opens on the
    // stale 6 units, and only the store knows the batch is empty.
    const Json batch = firstBatch(uid);
    for (int round = 0; round < 2; ++round) {
        DetailWindow w;
        w.run(showBatchSheet(w.stack, batch));
        press(w.sheet<_BatchSheet>()->writeOffButton());
        auto* dialog = w.sheet<_WriteOffDialog>();
        ASSERT_TRUE(dialog);
        // Choosing the return chip replaces the default reason, and that choice is what gets sent.
        press(dialog->reasons()->chip("return"));
        EXPECT_EQ(dialog->reason(), "return");
        press(dialog->writeOffButton());
        if (round == 0) {
            ASSERT_TRUE(waitUntil([&] { return *w.ended; }));
            EXPECT_EQ(w.toast(), "Batch written off.");
            EXPECT_EQ(asStr(moves(uid).at(0)["reason"]), "return");
            EXPECT_DOUBLE_EQ(asDouble(stored(uid)["stock"]), 0);
        } else {
            // The second write-off is refused with an error toast, and the sheet stays open for
            // another choice.
            ASSERT_TRUE(waitUntil([&] { return w.toastIsError(); }));
            EXPECT_EQ(w.toast(), "Nothing left in this batch");
            EXPECT_FALSE(*w.ended);
            EXPECT_TRUE(w.sheet<_BatchSheet>());
        }
    }
}

}  // namespace
}  // namespace kasro::test

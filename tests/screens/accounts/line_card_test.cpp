// The book line card laid out once and kept: what it keeps must follow the width, what the card
// holds and the language, never answer for another line or an older text.
#include <gtest/gtest.h>

#include "core/json.h"
#include "core/lang.h"
#include "screens/accounts/ledger_parts.h"
#include "support/coro.h"

namespace kasro::test {
namespace {

// Every test line is the same sale, with a debit of 1250 and a balance of -40. Only the
// description changes.
Json lineOf(const std::string& description) {
    return Json{{"description", description},
                {"date", "2025-03-05"},
                {"ref_type", "sale"},
                {"debit", 1250},
                {"credit", 0},
                {"balance", -40},
                {"code", "1001"},
                {"account", "Cash in Hand"}};
}

// Long enough to wrap at narrow widths but to fit on one line at 1200.
const std::string kLong =
    "Sale INV-000123 to a walk-in customer with a long note about the order that never fits one line";

TEST(LineCardTest, TheLaidOutCardFollowsWidthAndKind) {
    struct Case {
        const char* name;
        std::string description;
        bool showBalance;
        bool showAccount;
        int width;
        int titleLines;
        int subtitleLines;
        int height;
    };
    // Ledger tiles show the balance, and journal tiles show the account. A narrow width wraps the
    // long title to two lines, and on the journal tile it also wraps the subtitle. Each case fixes
    // the line counts and the height expected at that width.
    const Case cases[] = {
        {"short ledger line", "Sale INV-1", true, false, 900, 1, 1, 38},
        {"long ledger line, wide", kLong, true, false, 1200, 1, 1, 38},
        {"long ledger line, narrow", kLong, true, false, 360, 2, 1, 57},
        {"long journal line, narrow", kLong, false, true, 300, 2, 2, 74},
        {"short journal line", "Sale INV-1", false, true, 900, 1, 1, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json line = lineOf(c.description);
        const _LineTile tile{line, c.showBalance, c.showAccount};
        // Lays the tile out at the given width. The card it returns holds the wrapped title and
        // subtitle along with the amount and balance text.
        const auto card = _laidOut(tile, c.width);
        EXPECT_EQ(card->title.size(), c.titleLines) << card->title.join(" | ").toStdString();
        EXPECT_EQ(card->subtitle.size(), c.subtitleLines) << card->subtitle.join(" | ").toStdString();
        EXPECT_EQ(tile.height(c.width), c.height);
        EXPECT_EQ(card->amount, tile.amount());
        // A tile without a balance leaves the card's balance empty.
        EXPECT_EQ(card->balance, c.showBalance ? tile.balance() : QString());
        // A title cut to two lines ends its last line with an ellipsis (U+2026).
        if (c.titleLines == 2) EXPECT_TRUE(card->title.last().endsWith(QChar(0x2026)));
    }
}

TEST(LineCardTest, AKeptCardIsNeverAnotherLinesOrAnOlderLanguages) {
    // Both lines share a description but differ in their amounts. A card kept for the first must
    // not answer for the second.
    const Json first = lineOf("Sale INV-1");
    Json other = lineOf("Sale INV-1");
    other["debit"] = 0;
    other["credit"] = 75;
    other["balance"] = 900;
    const auto a = _laidOut(_LineTile{first, true, false}, 600);
    const auto b = _laidOut(_LineTile{other, true, false}, 600);
    EXPECT_EQ(a->amount, "Debit (in) Rs 1,250");
    EXPECT_EQ(b->amount, "Credit (out) Rs 75");
    EXPECT_EQ(b->balance, "Rs 900");

    // Lays out the same line in Urdu, then switches back. The Urdu amount must differ, and the
    // next English layout must not reuse the Urdu card.
    runTask(Lang::instance().set(QStringLiteral("ur")));
    const auto urdu = _laidOut(_LineTile{first, true, false}, 600);
    runTask(Lang::instance().set(QStringLiteral("en")));
    EXPECT_NE(urdu->amount, a->amount);
    EXPECT_TRUE(urdu->amount.startsWith("Debit (aaya)")) << urdu->amount.toStdString();
    EXPECT_EQ(_laidOut(_LineTile{first, true, false}, 600)->amount, "Debit (in) Rs 1,250");
}

}  // namespace
}  // namespace kasro::test

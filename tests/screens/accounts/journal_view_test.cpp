// The journal offscreen over the real books: the filters and what counts as one, the totals card
// over every matching line, paging past 50 lines, the empty period, and the chart that fills the
// account drop-down (or does not).
#include "screens/accounts/journal_view.h"

#include "accounts_forms_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/range_chips.h"
#include "widgets/search_field.h"

namespace kasro::test {
namespace {

// Offscreen journal tests over the fixture's books, with a window opened by each test.
class JournalViewTest : public AccountsFormsTest {
protected:
    // Pushes a new JournalView onto the window's stack and waits for its first load before handing
    // it back.
    JournalView* open() {
        auto* view = new JournalView;
        win->stack->push(view);
        settled(view);
        return view;
    }
    static void settled(JournalView* v) {
        // A load is settled once the list's view holds a result and is no longer loading. The
        // short pump then lets the totals card and list redraw.
        EXPECT_TRUE(waitUntil([&] { return v->list()->view()->result() && !v->list()->view()->loading(); }, 10000));
        pump(5);
    }
    // Selects the item carrying this data, failing if there is none. Qt's setCurrentIndex does not
    // emit activated, which fires only on a user's pick, so the test emits it itself to act as the
    // user.
    static void pick(KitCombo* box, const QVariant& value) {
        const int at = box->findData(value);
        ASSERT_GE(at, 0) << value.toString().toStdString();
        box->setCurrentIndex(at);
        Q_EMIT box->activated(at);
    }
    // Expenses of the amounts from Cash in Hand, dated that day.
    void expenses(const QList<double>& amounts, const QString& day = QStringLiteral("2024-01-05")) {
        // Builds the books for a test. It adds Rent, funds Cash in Hand with a 100,000 journal
        // from Owner, then posts one expense per amount. Each voucher makes two lines, so n
        // amounts give 2 + 2n lines: {300, 50} gives 6, and 30 amounts give 62.
        const qint64 rent = addAccount({{"name", "Rent"}, {"account_type", "expense"}});
        const qint64 cash = asInt(byCode("1001")["id"]);
        addAccount({{"name", "Owner"}, {"account_type", "equity"}});
        addVoucher({{"kind", "journal"},
                    {"debit_account_id", cash},
                    {"credit_account_id", asInt(byName("Owner")["id"])},
                    {"amount", 100000},
                    {"date", toStd(day)}});
        for (double a : amounts)
            addVoucher({{"kind", "expense"},
                        {"debit_account_id", rent},
                        {"credit_account_id", cash},
                        {"amount", a},
                        {"date", toStd(day)}});
    }
};

TEST_F(JournalViewTest, TheFiltersDecideThePillAndTheNoteAndBlanksAreNoFilter) {
    signInAs(kOwner);
    openWindow();
    expenses({300, 50});
    JournalView* v = open();
    EXPECT_EQ(v->range().label, "All");
    EXPECT_FALSE(v->filtered());
    _JournalTotals* t = v->totals();
    EXPECT_TRUE(t->pill()->isVisibleTo(t));
    EXPECT_EQ(t->pill()->shownText(), "Equal");
    // Debits are 100,000 + 300 + 50 = 100,350, matching the credits, hence "Equal".
    EXPECT_EQ(t->debitRow()->valueText()->text(), "Rs 100,350");
    EXPECT_FALSE(t->filteredNote()->isVisibleTo(t));
    // Three vouchers of two lines each.
    EXPECT_EQ(v->list()->data().rows().size(), 6u);

    // The chart fills the account drop-down once it arrives.
    ASSERT_TRUE(waitUntil([&] { return v->accountBox()->count() > 1; }, 10000));
    EXPECT_EQ(v->accountBox()->itemText(0), "All accounts");
    EXPECT_EQ(v->accountBox()->itemText(1), "1001 Cash in Hand");
    EXPECT_EQ(v->sourceBox()->itemText(0), "All sources");
    // "All sources" comes first, among ten entries in all.
    EXPECT_EQ(v->sourceBox()->count(), 10);

    // One account: its lines, no pill, the note.
    pick(v->accountBox(), QVariant(asInt(byName("Rent")["id"])));
    settled(v);
    EXPECT_TRUE(v->filtered());
    EXPECT_EQ(v->list()->data().rows().size(), 2u);
    EXPECT_FALSE(t->pill()->isVisibleTo(t));
    EXPECT_TRUE(t->filteredNote()->isVisibleTo(t));
    EXPECT_EQ(t->creditRow()->valueText()->text(), "Rs 0");
    // This tile has no balance but shows the account, which is the journal's shape. Its subtitle
    // ends with the account name and "Entry".
    const QString sub = _LineTile{v->list()->data().rows()[0], false, true}.subtitle();
    EXPECT_TRUE(sub.endsWith(" Rent · Entry")) << sub.toStdString();

    // "All accounts" brings the pill back; a search of blanks is no filter.
    pick(v->accountBox(), QVariant(qint64(0)));
    settled(v);
    EXPECT_FALSE(v->account().has_value());
    EXPECT_TRUE(t->pill()->isVisibleTo(t));
    // A search of only spaces, sent with Return, leaves the view unfiltered.
    typeText(v->searchField()->lineEdit(), "   ");
    QTest::keyClick(v->searchField()->lineEdit(), Qt::Key_Return);
    settled(v);
    EXPECT_FALSE(v->filtered());
    EXPECT_TRUE(t->pill()->isVisibleTo(t));

    // A source: its lines only; a search of the descriptions.
    pick(v->sourceBox(), QVariant(QStringLiteral("sale")));
    settled(v);
    EXPECT_EQ(v->source(), "sale");
    EXPECT_TRUE(v->list()->data().rows().empty());
    EXPECT_FALSE(t->pill()->isVisibleTo(t));
    // Clears the source back to all first, so that only the search decides the next count.
    pick(v->sourceBox(), QVariant(QString()));
    typeText(v->searchField()->lineEdit(), "jv-");
    QTest::keyClick(v->searchField()->lineEdit(), Qt::Key_Return);
    settled(v);
    EXPECT_EQ(v->searchText(), "jv-");
    EXPECT_EQ(v->list()->data().rows().size(), 2u);
}

TEST_F(JournalViewTest, PastFiftyLinesTheTotalsStayThoseOfAllAndAnEmptyPeriodShowsZeroAndEqual) {
    signInAs(kOwner);
    openWindow();
    QList<double> amounts;
    // Amounts 1 to 30 add up to 465. Debits are then 100,000 + 465 = 100,465, over 2 + 60 = 62
    // lines.
    for (int i = 1; i <= 30; ++i) amounts << i;
    expenses(amounts);  // 62 lines
    JournalView* v = open();
    // The first page holds 50 of the 62 lines, while total still reports all 62.
    EXPECT_EQ(v->list()->data().rows().size(), 50u);
    EXPECT_EQ(v->list()->data().total, 62);
    EXPECT_EQ(v->list()->view()->id(), "acc_journal");
    EXPECT_EQ(v->totals()->debitRow()->valueText()->text(), "Rs 100,465");
    // The next page holds the remaining 12. The totals card is unchanged because it sums every
    // matching line, not just the page shown.
    v->list()->view()->ctrl()->next();
    settled(v);
    EXPECT_EQ(v->list()->data().rows().size(), 12u);
    EXPECT_EQ(v->totals()->debitRow()->valueText()->text(), "Rs 100,465");

    // Today holds none of them.
    tapOn(v->chips()->presetChips().value(0));
    settled(v);
    EXPECT_EQ(v->range().label, "Today");
    EXPECT_TRUE(v->list()->data().rows().empty());
    EXPECT_EQ(v->totals()->debitRow()->valueText()->text(), "Rs 0");
    EXPECT_EQ(v->totals()->pill()->shownText(), "Equal");
    EXPECT_TRUE(v->totals()->isVisible());
    EXPECT_TRUE(v->list()->emptyState()->isVisible());
    EXPECT_EQ(v->list()->emptyState()->titleLabel()->text(), "No entries in this period");
}

TEST_F(JournalViewTest, AChartThatCannotBeReadLeavesOnlyAllAccounts) {
    // An online shop sends its reads to the fake service, so the routes below decide the answers.
    signInAs(kOwner, {{"shop_mode", "online"}});
    openWindow();
    // A chart that fails with 500 leaves the account box holding only "All accounts", and no toast
    // is raised.
    route("GET /api/accounts/chart", FakeAnswer::json(Json{{"message", "No"}}, 500));
    // A journal answer whose totals are not an object reads as zero on both sides, so the pill
    // shows "Equal".
    route("GET /api/accounts/journal",
          FakeAnswer::json(Json{{"rows", Json::array()}, {"total", 0}, {"totals", "unreadable"}}));
    JournalView* v = open();
    // Waits until both the chart and the journal have been asked for.
    ASSERT_TRUE(waitUntil([&] { return service.requestCount() >= 2; }, 10000));
    pump(10);
    EXPECT_EQ(v->accountBox()->count(), 1);
    EXPECT_EQ(win->toast(), "");
    EXPECT_EQ(v->totals()->pill()->shownText(), "Equal");
    EXPECT_EQ(v->totals()->creditRow()->valueText()->text(), "Rs 0");
}

// Totals a cent apart are not equal, also when the doubles put the cent a hair under 0.01
// (10.1 - 10.09); less than a cent is the same amount.
TEST_F(JournalViewTest, TotalsACentApartAreNotEqual) {
    signInAs(kOwner);
    _JournalTotals totals;
    const struct {
        double debit, credit;
        const char* pill;
    } cases[] = {{10.1, 10.09, "Not equal"}, {0.3, 0.29, "Not equal"}, {0.1 + 0.2, 0.3, "Equal"}, {5, 5, "Equal"}};
    for (const auto& c : cases) {
        totals.set(Json{{"debit", c.debit}, {"credit", c.credit}}, false);
        EXPECT_EQ(totals.pill()->shownText(), c.pill) << c.debit << " " << c.credit;
    }
}

TEST_F(JournalViewTest, Gallery) {
    signInAs(kOwner);
    openWindow();
    expenses({300, 50});
    JournalView* v = open();
    // Renders the journal at every gallery size and language. For Urdu, it also checks that no
    // text on the view is left untranslated.
    renderGallery(win->window, "journal", kGallerySizes, [&](const GalleryLook& look) {
        if (look.lang == "ur") EXPECT_TRUE(fullyTranslated(v)) << look.size.toStdString();
    });
}

}  // namespace
}  // namespace kasro::test

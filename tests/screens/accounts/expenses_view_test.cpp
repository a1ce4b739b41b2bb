// The expenses view over the real books of an offline shop: the period, the search, the total of
// every matching voucher (not only the page's), the add buttons by layout and right, and the rows
// opening the voucher form; pictures in build/gallery/expenses-*.png.
#include "screens/accounts/expenses_view.h"

#include <QTest>

#include "accounts_forms_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/floating_button.h"
#include "widgets/kit_views.h"
#include "widgets/range_chips.h"
#include "widgets/search_field.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

class ExpensesViewTest : public AccountsFormsTest {
protected:
    void SetUp() override {
        AccountsFormsTest::SetUp();
        // Clears PagedView's shared _sizes so a page size kept from an earlier test cannot change
        // the 50-row first page that the totals test counts on.
        PagedView::_sizes().clear();
    }
    // A till with money in it and two expense accounts.
    void seedBooks() {
        // Opens with 100,000 dated 2020, so the till already exists before every expense these
        // tests date in 2024.
        till = addAccount({{"name", "Till"},
                           {"account_type", "asset"},
                           {"is_money", true},
                           {"money_kind", "cash"},
                           {"opening_balance", 100000},
                           {"opening_date", "2020-01-01"}});
        rent = addAccount({{"name", "Rent"}, {"account_type", "expense"}});
        bills = addAccount({{"name", "Electricity"}, {"account_type", "expense"}});
    }
    // Books an expense that debits the given account and credits the till. The note is empty
    // unless given.
    Json expense(qint64 account, double amount, const char* date, const char* note = "") {
        return addVoucher({{"kind", "expense"},
                           {"debit_account_id", account},
                           {"credit_account_id", till},
                           {"amount", amount},
                           {"date", date},
                           {"note", note}});
    }
    ExpensesView* place(QSize size = {1280, 800}) {
        openWindow(size);
        view = new ExpensesView;
        auto* col = new QVBoxLayout(win->page);
        // No margins, so the floating button's geometry is measured against the view alone.
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(view);
        pump(10);
        loaded();
        return view;
    }
    // Waits up to ten seconds until a result exists and loading has stopped.
    void loaded() {
        EXPECT_TRUE(
            waitUntil([&] { return view->list()->view()->result() && !view->list()->view()->loading(); }, 10000));
        pump(5);
    }
    QStringList notes() const {
        QStringList out;
        for (const Json& row : view->list()->data().rows()) out << asStr(row["note"]);
        return out;
    }
    void search(const QString& q) {
        QLineEdit* edit = view->search()->lineEdit();
        // Focusing and selecting all makes the typed text replace the old query instead of adding
        // to it.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, q);
        QTest::keyClick(edit, Qt::Key_Return);  // reported at once
        pump(5);
        loaded();
    }
    // Ids set by seedBooks. They stay zero in tests that seed nothing.
    qint64 till = 0, rent = 0, bills = 0;
    ExpensesView* view = nullptr;
};

TEST_F(ExpensesViewTest, OpensOnAllNewestFirstAndASearchWithoutMatchesShowsTheEmptyStateAlone) {
    signInAs(kOwner);
    seedBooks();
    expense(rent, 100, "2024-01-05", "January rent");
    expense(bills, 40, "2024-03-01", "March bill");
    expense(rent, 60, "2024-02-10", "February rent");
    // Other kinds are not listed.
    addVoucher({{"kind", "income"},
                {"debit_account_id", till},
                {"credit_account_id", asInt(byName("Other Income")["id"])},
                {"amount", 5}});
    place();
    EXPECT_EQ(view->range().label, "All");
    EXPECT_TRUE(view->range().isAllTime);
    EXPECT_EQ(view->query(), "");
    // Judging by this key and the one after the search, the query is the third field and the range
    // label the fourth, and a new key restarts the list.
    EXPECT_EQ(view->key(), "v|expense||All||");
    // Rows come newest first by date, not by the order they were entered: March was entered
    // second.
    EXPECT_EQ(notes(), (QStringList{"March bill", "February rent", "January rent"}));
    EXPECT_TRUE(view->totalBox()->isVisible());
    EXPECT_EQ(view->totalBar()->labelText()->text(), "Total expense (3)");
    // 100 + 40 + 60 = 200 across all three vouchers.
    EXPECT_EQ(view->totalBar()->valueText()->text(), "Rs 200");

    // Account names and notes are searched; the list starts again on a new key.
    search("electric");
    EXPECT_EQ(view->key(), "v|expense|electric|All||");
    EXPECT_EQ(notes(), QStringList{"March bill"});
    EXPECT_EQ(view->totalBar()->labelText()->text(), "Total expense (1)");

    view->search()->lineEdit()->clear();
    search("nothing like this");
    EXPECT_TRUE(notes().isEmpty());
    EXPECT_FALSE(view->totalBox()->isVisible());
    ASSERT_TRUE(view->list()->emptyState()->isVisible());
    EXPECT_EQ(view->list()->emptyState()->titleLabel()->text(), "No entries in this period");
    ASSERT_TRUE(view->list()->emptyState()->messageLabel());
    EXPECT_EQ(view->list()->emptyState()->messageLabel()->text(), "Add one with \"Add expense\".");

    // Today's range: none of these old vouchers.
    view->search()->lineEdit()->clear();
    // Submitting the empty query brings back the full list before the range is narrowed.
    search("");
    // Every voucher is dated 2024, so the today range matches none of them.
    view->setRange(DateRangeChoice::today());
    loaded();
    EXPECT_TRUE(notes().isEmpty());
    EXPECT_EQ(view->rangeChips()->value().label, "Today");
}

TEST_F(ExpensesViewTest, TheTotalCountsAndSumsEveryMatchingVoucherNotOnlyThePage) {
    signInAs(kOwner);
    seedBooks();
    double sum = 0;
    for (int i = 1; i <= 75; ++i) {
        // Odd amounts go to rent and even ones to bills. The amounts 1 to 75 sum to 75 × 76 / 2 =
        // 2,850.
        expense(i % 2 ? rent : bills, i, "2024-01-05");
        sum += i;
    }
    place();
    // Only the first page of 50 rows is loaded, yet the count and total cover all 75 vouchers.
    EXPECT_EQ(view->list()->data().rows().size(), 50u);
    EXPECT_EQ(view->list()->data().total, 75);
    EXPECT_EQ(view->totalBar()->labelText()->text(), "Total expense (75)");
    EXPECT_EQ(view->totalBar()->valueText()->text(), _money(sum));
    EXPECT_EQ(view->totalBar()->valueText()->text(), "Rs 2,850");
}

TEST_F(ExpensesViewTest, TheAddButtonStandsAboveOnWideFloatsOnNarrowAndNeedsTheRight) {
    signInAs(kOwner);
    place({1280, 800});
    ASSERT_TRUE(view->addButton());
    ASSERT_TRUE(view->floatingAdd());
    EXPECT_TRUE(view->addButton()->isVisible());
    EXPECT_EQ(view->addButton()->label(), "Add expense");
    EXPECT_FALSE(view->floatingAdd()->isVisible());
    EXPECT_EQ(view->search()->width(), 300);
    // At 600 px wide the layout is narrow, so the top button hides and the floating one shows.
    win->window->resize(600, 900);
    pump(20);
    EXPECT_FALSE(view->addButton()->isVisible());
    EXPECT_TRUE(view->floatingAdd()->isVisible());
    EXPECT_EQ(view->floatingAdd()->label(), "Add expense");
    // The floating button sits at the bottom right of the view.
    const QRect fab = view->floatingAdd()->geometry();
    // Being past half the width and half the height puts the button in the view's bottom-right
    // quarter.
    EXPECT_GT(fab.left(), view->width() / 2);
    EXPECT_GT(fab.top(), view->height() / 2);
    tapOn(view->floatingAdd());
    auto* d = waitDialog<_VoucherDialog>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->kind(), "expense");
    // Not stored means the form opens for a new expense rather than an existing one.
    EXPECT_FALSE(d->stored());
    tapOn(d->cancelButton());
    ASSERT_TRUE(waitClosed<_VoucherDialog>());
}

TEST_F(ExpensesViewTest, WithoutTheRightToAddNoButtonAndAnEmptyListSaysNothingMore) {
    // This cashier holds sales.add but no right to add expenses.
    signInAs(R"({"role":"cashier","name":"Sana","perms":["accounts","sales.add"]})");
    for (const QSize size : {QSize(1280, 800), QSize(600, 900)}) {
        place(size);
        EXPECT_EQ(view->addButton(), nullptr);
        EXPECT_EQ(view->floatingAdd(), nullptr);
        EXPECT_TRUE(view->list()->emptyState()->isVisible());
        EXPECT_TRUE(!view->list()->emptyState()->messageLabel() ||
                    !view->list()->emptyState()->messageLabel()->isVisible());
        // Deletes the window so the next size gets a fresh one from place().
        delete win;
        win = nullptr;
    }
}

TEST_F(ExpensesViewTest, ARowShowsItsVoucherAndOpensItInTheVoucherForm) {
    signInAs(kOwner);
    seedBooks();
    expense(rent, 1500, "2024-01-05", "January");
    place();
    ASSERT_EQ(view->list()->data().rows().size(), 1u);
    const Json& row = view->list()->data().rows()[0];
    // For an expense, the title is the voucher number, then the debit account, then "from" the
    // credit account.
    EXPECT_EQ(_VoucherTile::title(row), asStr(row["no"]) + " · Rent · from Till");
    EXPECT_EQ(_VoucherTile::subtitle(row), dayText(Json("2024-01-05")) + " · January");
    struct Title {
        const char* kind;
        QString title;
    };
    // Income puts the credit account first with "into" the debit, a transfer reads credit "to"
    // debit, and loan_taken falls back to plain debit and credit names.
    for (const Title& c : {Title{"income", "INC-1 · Till · into Rent"}, Title{"transfer", "INC-1 · Till to Rent"},
                           Title{"loan_taken", "INC-1 · Debit Rent · Credit Till"}})
        EXPECT_EQ(_VoucherTile::title(
                      Json{{"kind", c.kind}, {"no", "INC-1"}, {"debit_name", "Rent"}, {"credit_name", "Till"}}),
                  c.title)
            << c.kind;

    // A tap on the row opens the stored voucher.
    RowList* list = view->list()->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
    auto* d = waitDialog<_VoucherDialog>();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->stored());
    EXPECT_EQ(d->kind(), "expense");
    // The stored amount comes back with a thousands separator.
    EXPECT_EQ(d->amountField()->text(), "1,500");
    tapOn(d->cancelButton());
    ASSERT_TRUE(waitClosed<_VoucherDialog>());
}

TEST_F(ExpensesViewTest, Gallery) {
    signInAs(kOwner);
    seedBooks();
    expense(rent, 25000, "2024-01-05", "January rent");
    // A fractional amount and an empty note, so the pictures show both cases.
    expense(bills, 4200.5, "2024-02-10", "");
    place();
    renderGallery(win->window, "expenses", kGallerySizes, [&](const GalleryLook& look) {
        // Waits for the load again in each look before any check on that look.
        loaded();
        if (look.lang == "ur") EXPECT_TRUE(fullyTranslated(view)) << look.size.toStdString();
    });
}

}  // namespace
}  // namespace kasro::test

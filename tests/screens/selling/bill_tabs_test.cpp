// Bill tabs: one tab per open bill, kept while the bill stays open; switching, closing and the
// ten-bill limit.
#include "screens/selling/bill_tabs.h"

#include <QScrollArea>
#include <QScrollBar>

#include "screens/selling/sale_done.h"
#include "selling_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"

namespace kasro {
namespace {

// Selling fixture with helpers that fill a bill, drive the close question and read each tab's
// subtitle.
class BillTabsTest : public test::SellingTest {
protected:
    // Two lines making Rs 480.
    static void fill(const Bill& bill) {
        // Each add puts in one unit, so the bill holds two lines totalling 200 + 280 = 480.
        bill->add(product("tea", "Tea", 100, 200));
        bill->add(product("rusk", "Rusk", 100, 280));
    }
    // The screen's close action as the selling screen words it: ask, then close in the book.
    QCoro::Task<> closeAsking(Bill bill) {
        QCoro::Task<bool> asked = confirmCloseBill(window->page, bill);
        if (co_await asked) book->close(bill);
    }
    // Settles first, then returns the KitText with this object name inside a sheet that has not
    // finished. This skips texts left in dismissed dialogs. It returns null when no such text is
    // open.
    KitText* confirmText(const char* name) const {
        test::settle();
        for (auto* t : window->window->findChildren<KitText*>(name))
            if (findAncestor<AppSheet>(t) && !findAncestor<AppSheet>(t)->isFinished()) return t;
        return nullptr;
    }
    QStringList subtitles(const BillTabStrip* strip) const {
        QStringList out;
        for (BillTab* tab : strip->tabs()) out << tab->subtitle();
        return out;
    }
};

// Sets up four bills: two lines for Rs 480, one line for Rs 50, an empty quotation and an empty
// bill. The narrow strip joins count and total with a comma; the wide strip uses a middle dot.
TEST_F(BillTabsTest, TabsNameEachBillWithItsLinesAndTotalNarrowAndWide) {
    Bill first = book->current();
    fill(first);
    Bill one = book->open();
    one->add(product("tea", "Tea", 100, 50));
    Bill quote = book->open(true);
    // The bill opened last becomes the current one, which is why tab 3 starts out selected.
    book->open();
    auto* narrow = new BillTabs(*book, {}, {});
    auto* wide = new DeskBillTabs(*book, {}, {});
    window->add(narrow);
    window->add(wide);
    EXPECT_EQ(subtitles(narrow), (QStringList{"2 items, Rs 480", "1 item, Rs 50", "Quotation", "Empty"}));
    EXPECT_EQ(subtitles(wide), (QStringList{"2 items · Rs 480", "1 item · Rs 50", "Quotation", "Empty"}));
    EXPECT_EQ(narrow->tabs()[0]->title(), "Bill 1");
    // Each strip brings its held-bills button, hidden while nothing is held.
    auto* narrowHeld = qobject_cast<HeldBillsButton*>(narrow->heldButton());
    auto* wideHeld = qobject_cast<HeldBillsButton*>(wide->heldButton());
    ASSERT_TRUE(narrowHeld && wideHeld);
    // The narrow strip's held button shows only an icon, while the wide strip's shows text. Both
    // stay hidden because no bill is on hold.
    EXPECT_TRUE(narrowHeld->iconOnly());
    EXPECT_FALSE(wideHeld->iconOnly());
    EXPECT_FALSE(narrowHeld->isVisibleTo(narrow));
    // The tabs follow the bills' changes and the current bill.
    quote->add(product("oil", "Oil", 10, 900));
    // When the quotation gains a line, its subtitle switches from "Quotation" to the count and
    // total.
    EXPECT_EQ(narrow->tabs()[2]->subtitle(), "1 item, Rs 900");
    EXPECT_TRUE(narrow->tabs()[3]->selected());
    // Both strips watch the same book, so a click on a narrow tab selects the bill in the book and
    // moves the selection in the wide strip too.
    click(narrow->tabs()[1]);
    EXPECT_EQ(book->current(), one);
    EXPECT_TRUE(narrow->tabs()[1]->selected());
    EXPECT_TRUE(wide->tabs()[1]->selected());
    EXPECT_FALSE(narrow->tabs()[3]->selected());
    EXPECT_EQ(narrow->tabs()[0]->closeButton()->toolTip(), "Close bill (Ctrl+W)");
}

TEST_F(BillTabsTest, ClosingABillWithLinesAsksAndTheOnlyBillIsLeftEmptyAsBillOne) {
    std::vector<QCoro::Task<>> closing;
    // The close callback keeps each closeAsking task in closing, so the coroutine survives until
    // the dialog is answered.
    auto* tabs = new BillTabs(*book, {}, [&](const Bill& b) { closing.push_back(closeAsking(b)); });
    window->add(tabs);
    book->open();
    book->open();
    Bill fourth = book->open();
    fill(fourth);
    // The book starts with one bill, so the third bill opened here is labelled Bill 4.
    ASSERT_EQ(fourth->label(), "Bill 4");
    // The first bill's tab is kept as a pointer, to prove later that closing another bill does not
    // rebuild the others.
    BillTab* kept = tabs->tabOf(book->bills()[0]->id());

    click(tabs->tabOf(fourth->id())->closeButton());
    KitText* title = confirmText("confirmTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Close Bill 4?");
    EXPECT_EQ(confirmText("confirmMessage")->text(), "2 items on this bill will be removed.");
    click(window->window->findChild<KitButton*>("confirmCancel"));
    EXPECT_EQ(book->bills().size(), 4);

    click(tabs->tabOf(fourth->id())->closeButton());
    click(window->window->findChild<KitButton*>("confirmOk"));
    test::settle();
    EXPECT_EQ(book->bills().size(), 3);
    EXPECT_EQ(tabs->tabOf(fourth->id()), nullptr);
    EXPECT_EQ(tabs->tabs().size(), 3);
    EXPECT_EQ(tabs->tabOf(book->bills()[0]->id()), kept);  // the others keep their tabs

    // Empty bills close without a question, down to the last one, which stays as an empty Bill 1.
    while (book->bills().size() > 1) click(tabs->tabs().last()->closeButton());
    Bill last = book->bills()[0];
    // The last bill gets lines, so closing it asks first. Once confirmed, the book keeps one empty
    // bill, named Bill 1 again.
    fill(last);
    click(tabs->tabs()[0]->closeButton());
    click(window->window->findChild<KitButton*>("confirmOk"));
    test::settle();
    ASSERT_EQ(book->bills().size(), 1);
    EXPECT_TRUE(book->current()->isEmpty());
    EXPECT_EQ(tabs->tabs()[0]->title(), "Bill 1");
    EXPECT_EQ(tabs->tabs()[0]->subtitle(), "Empty");
    // The tab's texts follow the language.
    test::runTask(Lang::instance().set(QStringLiteral("ur")));
    EXPECT_EQ(tabs->tabs()[0]->subtitle(), "Khali");
    fill(book->current());
    EXPECT_TRUE(tabs->tabs()[0]->subtitle().startsWith("2 cheezein")) << tabs->tabs()[0]->subtitle().toStdString();
    test::runTask(Lang::instance().set(QStringLiteral("en")));
}

TEST_F(BillTabsTest, TheNewBillButtonStopsAtTenBills) {
    int asked = 0;
    // The new-bill callback counts its calls and opens a bill. Starting from one bill, reaching
    // nine takes eight clicks.
    auto* narrow = new BillTabs(*book,
                                [&] {
                                    ++asked;
                                    book->open();
                                },
                                {});
    auto* wide = new DeskBillTabs(*book, {}, {});
    window->add(narrow);
    window->add(wide);
    while (book->bills().size() < 9) click(narrow->newButton());
    EXPECT_EQ(asked, 8);
    EXPECT_TRUE(narrow->newButton()->isEnabled());
    EXPECT_EQ(narrow->newButton()->toolTip(), "New bill (Ctrl+T)");
    click(narrow->newButton());
    ASSERT_EQ(book->bills().size(), 10);
    EXPECT_FALSE(narrow->newButton()->isEnabled());
    EXPECT_EQ(narrow->newButton()->toolTip(), "Up to 10 bills can be open");
    EXPECT_FALSE(wide->newButton()->isEnabled());
    // At ten bills the button is disabled, so this click does not reach the callback and asked
    // stays at 9.
    click(narrow->newButton());
    EXPECT_EQ(asked, 9);
    // Closing any one bill brings the count under ten and re-enables both strips' buttons.
    book->close(book->current());
    EXPECT_TRUE(narrow->newButton()->isEnabled());
    EXPECT_TRUE(wide->newButton()->isEnabled());
}

TEST_F(BillTabsTest, TheHeldButtonShowsWhileABillIsHeldAndTheCurrentTabScrollsIntoView) {
    // A 600 px window is too narrow for ten tabs, so the tab row has to scroll.
    window->window->resize(600, 900);
    auto* tabs = new BillTabs(*book, {}, {});
    auto* held = new QWidget;
    held->setFixedSize(44, 44);
    // A plain 44 px widget stands in as the held button, to test its visibility only.
    tabs->setHeldButton(held);
    window->add(tabs);
    EXPECT_FALSE(held->isVisibleTo(tabs));
    Bill bill = book->current();
    fill(bill);
    book->open();
    ASSERT_TRUE(book->hold(bill));
    EXPECT_TRUE(held->isVisibleTo(tabs));
    // The full-screen button sits at the far right, outside the scrolling tabs.
    auto* trailing = new QWidget;
    trailing->setFixedSize(40, 40);
    tabs->setTrailing(trailing);
    test::settle();
    EXPECT_FALSE(tabs->scrollArea()->isAncestorOf(trailing));
    EXPECT_TRUE(trailing->isVisibleTo(tabs));
    EXPECT_GE(trailing->geometry().left(), tabs->scrollArea()->geometry().right());
    // The QPointer shows that replacing the trailing widget with nullptr deletes the old one.
    QPointer<QWidget> gone(trailing);
    tabs->setTrailing(nullptr);
    test::settle();
    EXPECT_TRUE(gone.isNull());

    for (int i = 0; i < 8; ++i) book->open();
    test::settle();
    QScrollArea* strip = tabs->scrollArea();
    // Converts the tab's x into viewport coordinates by subtracting the scroll offset. The tab
    // counts as shown only if it fits fully inside the viewport. For example, a tab at x 500 and
    // 120 wide, with scroll 300 and a 400 px viewport, sits at 200..320 and is shown.
    auto shows = [&](BillTab* tab) {
        const int x = tab->x() - strip->horizontalScrollBar()->value();
        return x >= 0 && x + tab->width() <= strip->viewport()->width();
    };
    // Each new bill becomes current, so after the opens the strip has scrolled to the last tab and
    // the first is out of view.
    EXPECT_TRUE(shows(tabs->tabs().last()));
    EXPECT_FALSE(shows(tabs->tabs().first()));
    book->select(0);
    test::settle();
    EXPECT_TRUE(shows(tabs->tabs().first()));
    // Narrowing the window keeps the current tab in view.
    book->select(5);
    test::settle();
    ASSERT_TRUE(shows(tabs->tabs()[5]));
    // Halving the width shrinks the viewport. The strip has to scroll again to keep tab 5 fully
    // inside.
    window->window->resize(window->window->width() / 2, window->window->height());
    test::settle();
    EXPECT_TRUE(shows(tabs->tabs()[5]));
}

// Builds one of each kind of tab: lines, a quotation with a long name, an empty quotation, a
// walk-in named customer, an empty bill and a held bill. It then selects the named bill so the
// picture shows a selected tab.
TEST_F(BillTabsTest, Gallery) {
    settings({{"tax_percent", "5"}});
    fill(book->current());
    Bill quote = book->open(true);
    quote->add(product("oil", "Sunflower Oil 5 litre", 20, 2450));
    book->open(true);
    Bill named = book->open();
    named->setWalkIn(QStringLiteral("Ayesha Khan"), QString());
    named->add(product("soap", "Lux soap", 40, 120));
    book->open();
    Bill held = book->open();
    held->add(product("rice", "Basmati rice", 50, 300));
    ASSERT_TRUE(book->hold(held));
    book->select(3);
    auto* narrow = new BillTabs(*book, {}, {});
    auto* wide = new DeskBillTabs(*book, {}, {});
    window->add(narrow);
    window->column->addSpacing(24);
    window->add(wide);
    window->column->addStretch(1);
    test::renderGallery(window->window, QStringLiteral("pos-tabs"), test::kGallerySizes,
                        [&](const test::GalleryLook& look) {
                            if (look.lang != QLatin1String("ur")) return;
                            EXPECT_TRUE(test::fullyTranslated(narrow));
                            EXPECT_TRUE(test::fullyTranslated(wide));
                        });
}

}  // namespace
}  // namespace kasro

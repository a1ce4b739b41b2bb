// The selling screen in the signed-in shell at laptop and desktop windows, with the side menu open:
// one header, the bill of two lines with its total, payment choice and save button in view; the
// keyring notice closed for the session; after "New sale" the bill panel starts from the customer.
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "screens/common/account_button.h"
#include "screens/selling/bill_cards.h"
#include "screens/selling/bill_lines.h"
#include "screens/selling/pos_screen.h"
#include "screens/selling/sale_done.h"
#include "screens/shell/desktop_header.h"
#include "screens/shell/shell_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/pay_account_chips.h"
#include "widgets/seg_buttons.h"
#include "widgets/shell_nav.h"

namespace kasro::test {
namespace {

class SellingWidthsTest : public ShellTest {
protected:
    static bool until(const std::function<bool()>& done) { return waitUntil(done, 10000); }
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // Shown whole inside the window: nothing between it and the window (a scroll area, the window's
    // edge) cuts it.
    static ::testing::AssertionResult whole(QWidget* w, QWidget* window) {
        if (!w || !w->isVisible()) return ::testing::AssertionFailure() << "not shown";
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!window->rect().contains(at))
            return ::testing::AssertionFailure() << "at " << at.y() << "+" << at.height() << " of " << window->height();
        // Every holder up to the window holds it whole (a scroll area's viewport clips what it holds).
        for (QWidget* a = w->parentWidget(); a && a != window; a = a->parentWidget()) {
            const QRect room(a->mapTo(window, QPoint(0, 0)), a->size());
            if (!room.contains(at))
                return ::testing::AssertionFailure()
                       << "cut by a " << a->metaObject()->className() << " at " << room.y() << "+" << room.height()
                       << ", it at " << at.y() << "+" << at.height();
        }
        return ::testing::AssertionSuccess();
    }
    static int shown(const QList<UserMenuButton*>& buttons) {
        int n = 0;
        for (UserMenuButton* b : buttons) n += b->isVisible() ? 1 : 0;
        return n;
    }
};

TEST_F(SellingWidthsTest, OneHeaderAndTheWholeBillAtEveryLaptopWidthInBothLanguages) {
    // A sign-in this computer cannot keep: the shell shows the keyring notice above every page.
    platform.secureStorage->reachable = false;
    route("POST /api/auth/login",
          FakeAnswer::json(answer(7, "offline", Json::parse(R"({"role":"owner","name":"Ali Raza"})"))));
    runTask(session().signIn("a", "b"));
    ASSERT_TRUE(session().tokenInMemoryOnly());
    for (const char* name : {"Head & Shoulders Shampoo - 185ml", "Head & Shoulders Shampoo - 360ml"})
        runTask(ApiClient::instance().post("/medicines",
                                           Json{{"name", name}, {"price", 450}, {"opening", Json{{"qty", 20}}}}));
    ShellWindow w({1366, 768});
    QApplication::setActiveWindow(w.window);
    w.key(Qt::Key_F2);
    PosScreen* pos = w.shell->page(QStringLiteral("sell"))->findChild<PosScreen*>();
    if (!pos) pos = qobject_cast<PosScreen*>(w.shell->page(QStringLiteral("sell")));
    ASSERT_NE(pos, nullptr);
    ASSERT_TRUE(until([&] { return !pos->loading() && pos->catalogue().size() == 2; }));
    pos->_add(pos->catalogue().at(0));
    pos->_add(pos->catalogue().at(1));
    ASSERT_TRUE(until([&] {
        auto* chips = pos->billPanel() ? pos->billPanel()->findChild<PayAccountChips*>() : nullptr;
        return chips && chips->loaded();
    }));
    ASSERT_NE(w.shell->keyringBanner(), nullptr);

    const std::vector<GallerySize> sizes{{QStringLiteral("1024x768"), {1024, 768}},
                                         {QStringLiteral("1180x768"), {1180, 768}},
                                         {QStringLiteral("1280x720"), {1280, 720}},
                                         {QStringLiteral("1366x768"), {1366, 768}},
                                         {QStringLiteral("1920x1080"), {1920, 1080}}};
    renderGallery(w.window, QStringLiteral("width-selling"), sizes, [&](const GalleryLook& look) {
        SCOPED_TRACE(look.size.toStdString() + " " + look.lang.toStdString());
        settle();
        EXPECT_TRUE(w.shell->fixedDrawer()->isVisible());
        EXPECT_TRUE(w.shell->keyringBanner() && w.shell->keyringBanner()->isVisible());
        // One header: the shell's, with one account menu; the screen's own narrow bar stays away, and
        // so does a menu button that has nothing to open beside the docked menu.
        ASSERT_TRUE(pos->wide());
        EXPECT_TRUE(w.shell->header()->isVisible());
        EXPECT_FALSE(pos->appBar()->isVisible());
        EXPECT_EQ(shown(w.window->findChildren<UserMenuButton*>()), 1);
        for (MenuButton* menu : pos->findChildren<MenuButton*>()) EXPECT_FALSE(menu->isVisible());
        // The bill: its total and the save button always; from 768 high also both lines and
        // Paid / Partial / Udhaar, without scrolling.
        PosBillPanel* panel = pos->billPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(whole(panel->findChild<BillTotals*>(), w.window));
        EXPECT_TRUE(whole(panel->saveButton(), w.window));
        ASSERT_EQ(panel->lineRows().size(), 2);
        if (w.window->height() >= 768) {
            for (QWidget* line : panel->lineRows()) EXPECT_TRUE(whole(line, w.window));
            auto* pay = panel->findChild<BillPaymentCard*>();
            ASSERT_NE(pay, nullptr);
            EXPECT_TRUE(whole(pay->modes(), w.window));
        }
        // The two sizes of one product read differently on the bill, each with its size in view.
        QStringList names;
        for (QWidget* line : panel->lineRows())
            names << static_cast<DeskBillLine*>(line)
                         ->nameText()
                         ->linesFor(static_cast<DeskBillLine*>(line)->nameText()->width())
                         .join(QLatin1Char(' '));
        ASSERT_EQ(names.size(), 2);
        EXPECT_NE(names[0], names[1]);
        for (const QString& name : names)
            EXPECT_TRUE(name.endsWith(QStringLiteral("185ml")) || name.endsWith(QStringLiteral("360ml")))
                << name.toStdString();
        // No cut button text anywhere on the screen.
        for (KitButton* b : pos->findChildren<KitButton*>()) {
            if (!b->isVisible() || b->label().isEmpty()) continue;
            EXPECT_GE(b->width() + 1, b->sizeHint().width()) << b->label().toStdString();
        }
        if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(w.window));
    });

    // The notice closes for the rest of the session: a resize or a tab visit brings it not back.
    w.resize({1366, 768});
    auto* close = w.shell->keyringBanner()->findChild<KitButton*>(QStringLiteral("keyringClose"));
    click(close);
    EXPECT_EQ(w.shell->keyringBanner(), nullptr);
    w.key(Qt::Key_F1);
    w.resize({1280, 720});
    w.key(Qt::Key_F2);
    EXPECT_EQ(w.shell->keyringBanner(), nullptr);
    EXPECT_FALSE(w.shell->bannerBox()->isVisible());
}

TEST_F(SellingWidthsTest, AfterNewSaleTheBillPanelStartsAtTheCustomer) {
    signIn(kOwner, {{QStringLiteral("shop_mode"), QStringLiteral("offline")}});
    for (const char* name : {"Tea", "Sugar", "Milk", "Rusk"})
        runTask(ApiClient::instance().post("/medicines",
                                           Json{{"name", name}, {"price", 100}, {"opening", Json{{"qty", 20}}}}));
    ShellWindow w({1024, 640});
    QApplication::setActiveWindow(w.window);
    w.key(Qt::Key_F2);
    PosScreen* pos = w.shell->page(QStringLiteral("sell"))->findChild<PosScreen*>();
    if (!pos) pos = qobject_cast<PosScreen*>(w.shell->page(QStringLiteral("sell")));
    ASSERT_NE(pos, nullptr);
    ASSERT_TRUE(until([&] { return !pos->loading() && pos->catalogue().size() == 4; }));
    for (int i = 0; i < 4; ++i) pos->_add(pos->catalogue().at(i));
    ASSERT_TRUE(until([&] {
        auto* chips = pos->billPanel() ? pos->billPanel()->findChild<PayAccountChips*>() : nullptr;
        return chips && chips->loaded();
    }));
    // Four lines on a short window: the cashier scrolls down to the payment.
    QScrollBar* bar = pos->billPanel()->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    settle();
    EXPECT_FALSE(whole(pos->billPanel()->customerCard(), w.window));

    click(pos->billPanel()->saveButton());
    SaleReceiptScreen* done = nullptr;
    ASSERT_TRUE(until([&] { return (done = w.window->findChild<SaleReceiptScreen*>()) && done->isVisible(); }));
    click(done->doneBar()->newSaleButton());
    ASSERT_TRUE(until([&] { return !w.window->findChild<SaleReceiptScreen*>(); }));
    ASSERT_TRUE(pos->book().current()->isEmpty());
    EXPECT_EQ(pos->billPanel()->scrollArea()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(whole(pos->billPanel()->customerCard(), w.window));
}

}  // namespace
}  // namespace kasro::test

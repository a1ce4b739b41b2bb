// The selling screen on a real store: finding, adding, scanning, bill commands, saving, both layouts.
#include "screens/selling/pos_screen.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTest>

#include "app_state/receipt_session.h"
#include "core/detached_task.h"
#include "core/receipt/receipt.h"
#include "data/data_bus.h"
#include "screens/common/pos_fullscreen.h"
#include "screens/products/medicine_form_screen.h"
#include "screens/screens.h"
#include "screens/selling/bill_lines.h"
#include "screens/selling/bill_tabs.h"
#include "screens/selling/checkout_screen.h"
#include "screens/selling/sale_done.h"
#include "selling_fixture.h"
#include "support/coro.h"
#include "support/gallery.h"
#include "support/painted_text.h"
#include "support/translation.h"
#include "widgets/barcode_box.h"
#include "widgets/error_box.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/page_stack.h"
#include "widgets/scanner.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"

namespace kasro {
namespace {

using Kind = PosProductDelegate::Kind;

// Handles what is posted until the condition holds: for work on the database worker. No deadline (a
// second argument, once one, is ignored): a wait that never ends is stopped by the per-test time-out.
bool until(const std::function<bool()>& done, int = 0) {
    // Always returns true: a wait that never ends stops the test by time-out rather than through
    // the assertion wrapped around it.
    test::waitUntil(done);
    test::settle();
    return true;
}

// A scanner gun's burst: fast keys with the keyboard's own time stamps, then Enter.
void burst(QWidget* window, const QString& code, ulong startMs) {
    // Key time stamps start at startMs and step 10 ms per key.
    ulong at = startMs;
    auto send = [&](int key, const QString& text) {
        // Each key goes to the focused widget, or to the window when none has focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        e.setTimestamp(at);
        QApplication::sendEvent(target, &e);
        at += 10;
    };
    // Digits get their own key codes; any other character is sent as Key_A carrying its real text.
    for (QChar c : code) send(c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c));
    // Enter ends the burst, as a scanner gun does.
    send(Qt::Key_Return, QStringLiteral("\r"));
    test::settle();
}

// A page that closes itself right after it opens.
QWidget* closingPage() {
    auto* page = new QWidget;
    // The zero-delay timer runs only once the event loop turns, after whoever opened the page has
    // shown it.
    QTimer::singleShot(0, page, [page] { PageStack::closePage(page, true); });
    return page;
}

class PosScreenTest : public test::SellingTest {
protected:
    void SetUp() override {
        test::SellingTest::SetUp();
        signInAs(R"({"role":"owner","name":"Asad"})");
        // Shortcuts and key events reach widgets only in the active window, so each test waits for
        // it.
        window->window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window));
    }
    void TearDown() override {
        while (!standIns.empty()) standIns.pop_back();
        // Leaves full screen so the next test does not start in it.
        if (PosFullScreen::active().value()) PosFullScreen::exit();
        test::SellingTest::TearDown();
    }
    // A product at price 10 by default; each key of extra is added or overrides.
    QString product(const QString& name, Json extra = Json::object()) {
        Json body = Json::object({{"name", toStd(name)}, {"price", 10}});
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
        return textOf(test::runTask(Repo::job(&Repo::saveMedicine, body, std::nullopt))["uid"]);
    }
    QString category(const char* name) {
        const Json body = Json{{"name", name}};
        return textOf(test::runTask(Repo::job(&Repo::saveCategory, body, std::nullopt))["uid"]);
    }
    // Tablets in boxes of 60 and strips of 6, 600 in stock, Rs 10 a tablet.
    QString tablets() {
        // Unit, strip and box each carry their own barcode, so a scan picks the level.
        return product("Panadol", Json{{"pack_size", 60},
                                       {"strip_size", 6},
                                       {"sku", "111111"},
                                       {"strip_barcode", "222222"},
                                       {"pack_barcode", "333333"},
                                       {"opening", Json{{"qty", 600}}}});
    }
    // The default 1280 × 800 gives the wide layout; open(…) waits until the first load ends.
    PosScreen* open(int width = 1280, int height = 800) {
        window->window->resize(width, height);
        screen = new PosScreen(*book);
        window->add(screen);
        EXPECT_TRUE(until([&] { return !screen->loading(); }));
        return screen;
    }
    // Names in the product model's row order, which is what the view shows.
    QStringList shownNames() const {
        QStringList out;
        for (int row = 0; row < screen->productModel()->rowCount(); ++row)
            out << asStr(screen->productModel()->product(row).value("name", Json()));
        return out;
    }
    // Gives -1 when the name is not on screen.
    int rowOf(const QString& name) const { return int(shownNames().indexOf(name)); }
    // The cell's rectangle in viewport coordinates, where the delegate's hit rectangles are
    // measured.
    QRect cell(int row) const { return screen->productView()->visualRect(screen->productModel()->index(row)); }
    void tap(const QPoint& at) {
        QTest::mouseClick(screen->productView()->viewport(), Qt::LeftButton, {}, at);
        test::settle();
    }
    // Clears the field and types key by key, so the field reacts as to a user; Enter is optional.
    void typeSearch(const QString& text, bool enter) {
        QLineEdit* edit = screen->searchField()->lineEdit();
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
        if (enter) QTest::keyClick(edit, Qt::Key_Return);
        test::settle();
    }
    // The sequence goes to the focused widget, or to the screen when none has focus.
    void keys(QKeySequence seq) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : screen;
        QTest::keySequence(target, seq);
        test::settle();
    }
    // Counts every played sound whose URL equals the given one.
    int beeps(const char* which) const {
        int n = 0;
        for (const QUrl& u : platform.sounds->played) n += u.toString() == QLatin1String(which) ? 1 : 0;
        return n;
    }
    // Each line row of the wide panel is cast to DeskBillLine.
    QList<DeskBillLine*> deskLines() const {
        QList<DeskBillLine*> out;
        for (QWidget* w : screen->billPanel()->lineRows()) out << static_cast<DeskBillLine*>(w);
        return out;
    }
    // Stock is the sum of qty_delta over the product's stock moves, 0 with none.
    qint64 stockOf(const QString& uid) {
        return job([uid](Db& db) {
            return asInt(db.scalar("SELECT COALESCE(SUM(qty_delta), 0) FROM stock_moves WHERE medicine_uid = ?",
                                   Json::array({uid})));
        });
    }

    // The row `id` makes stand-in pages until the test ends.
    void standIn(const char* id, std::function<QWidget*(const ScreenContext&)> make) {
        standIns.push_back(std::make_unique<ScreenStandIn>(QString::fromLatin1(id), std::move(make)));
    }

    std::vector<std::unique_ptr<ScreenStandIn>> standIns;
    PosScreen* screen = nullptr;
};

TEST_F(PosScreenTest, SearchMatchesNamesGenericNamesAndBarcodesAfterTheCategory) {
    // Categories are made Grocery first, Auto second.
    const QString grocery = category("Grocery"), autos = category("Auto");
    product("Sunflower Oil", Json{{"category_uid", grocery}, {"opening", Json{{"qty", 5}}}});
    // Kitchen Blend can match "oil" only through its generic name.
    product("Kitchen Blend", Json{{"generic", "olive oil blend"}, {"category_uid", grocery}});
    // Oil Filter matches "oil" but sits in Auto, outside the Grocery chip.
    product("Oil Filter", Json{{"category_uid", autos}, {"opening", Json{{"qty", 5}}}});
    // Green Tea has no category, so it adds no chip.
    product("Green Tea", Json{{"strip_size", 10}, {"strip_barcode", "8901234"}, {"opening", Json{{"qty", 5}}}});
    open();
    ASSERT_EQ(screen->catalogue().size(), 4);
    const QStringList chips = [&] {
        QStringList out;
        for (PosChip* c : screen->categoryRow()->chips()) out << c->label();
        return out;
    }();
    // After All the chips read Auto then Grocery, not in the order the categories were made.
    EXPECT_EQ(chips, (QStringList{"All", "Auto", "Grocery"}));

    // One sale makes a top seller; the row shows it until a search text is typed.
    standIn("sell.receipt", [](const ScreenContext&) { return closingPage(); });
    screen->_add(screen->catalogue().at(screen->catalogue().visible("sunflower", {}).first()));
    test::runTask(screen->_save(book->current()));
    // The reload after the sale is what brings the top-seller row.
    test::runTask(screen->_load(true));
    ASSERT_EQ(screen->topRow()->chips().size(), 1);
    EXPECT_EQ(screen->topRow()->chips()[0]->label(), "Sunflower Oil");
    EXPECT_TRUE(screen->topRow()->isVisibleTo(screen));

    // The search waits on a timer; manual timers and a 120 ms advance let it run without real
    // waiting.
    test::ManualTimers clock;
    // Chip 2 is Grocery.
    click(screen->categoryRow()->chips()[2]);
    // "OIL" in capitals still matches, so matching ignores case.
    typeSearch("OIL", false);
    clock.advance(120);
    // Oil Filter stays out though its name matches, being in Auto.
    EXPECT_EQ(shownNames(), (QStringList{"Kitchen Blend", "Sunflower Oil"}));
    EXPECT_FALSE(screen->topRow()->isVisibleTo(screen));

    // Chip 0, All, lifts the category so every product is searched.
    click(screen->categoryRow()->chips()[0]);
    typeSearch("9012", false);
    clock.advance(120);
    EXPECT_EQ(shownNames(), QStringList{"Green Tea"});  // part of a strip barcode
    // Enter with no match shows the no-match view with the typed text quoted.
    typeSearch("qqq", true);
    EXPECT_EQ(screen->productArea()->currentWidget(), screen->noMatchView());
    EXPECT_EQ(screen->noMatchView()->messageLabel()->shownText(), "Nothing found for \"qqq\".");
}

TEST_F(PosScreenTest, CategoryChipsReadInRomanUrduAsTheRowsDo) {
    const QString drinks = category("Drinks"), food = category("Food");
    product("Pepsi", Json{{"category_uid", drinks}, {"opening", Json{{"qty", 5}}}});
    product("Rice", Json{{"category_uid", food}, {"opening", Json{{"qty", 5}}}});
    open();
    // Two products in two categories make the chips All, Drinks and Food.
    ASSERT_EQ(screen->catalogue().size(), 2);
    const auto labels = [&] {
        QStringList out;
        for (PosChip* c : screen->categoryRow()->chips()) out << c->label();
        return out;
    };
    EXPECT_EQ(labels(), (QStringList{"All", "Drinks", "Food"}));
    test::setLang(QStringLiteral("ur"));
    // The category names go through the same translation as the rows; All uses the app's tr.
    EXPECT_EQ(labels(), (QStringList{kasro::tr("All"), "Mashroobat", "Khana"}));
    // Choosing a chip still chooses its category.
    click(screen->categoryRow()->chips()[1]);
    EXPECT_EQ(shownNames(), (QStringList{"Pepsi"}));
    // Back to English so later tests read English texts.
    test::setLang(QStringLiteral("en"));
}

TEST_F(PosScreenTest, AChosenCategoryGoneFromTheReloadedListShowsAllProductsAgain) {
    const QString filter =
        product("Oil Filter", Json{{"category_uid", category("Auto")}, {"opening", Json{{"qty", 5}}}});
    product("Green Tea", Json{{"category_uid", category("Grocery")}, {"opening", Json{{"qty", 5}}}});
    open();
    // Chip 1 is Auto, the first category after All.
    click(screen->categoryRow()->chips()[1]);
    ASSERT_EQ(screen->category(), "Auto");
    EXPECT_EQ(shownNames(), QStringList{"Oil Filter"});
    // Deleting the only Auto product leaves Auto out of the reloaded list.
    test::runTask(Repo::job(&Repo::deleteMedicine, filter));
    test::runTask(screen->_load(true));
    // With its category gone the choice is cleared, so every product shows again.
    EXPECT_TRUE(screen->category().isEmpty());
    EXPECT_EQ(shownNames(), QStringList{"Green Tea"});
    QStringList chips;
    // A star marks the selected chip.
    for (PosChip* c : screen->categoryRow()->chips()) chips << c->label() + (c->selected() ? "*" : "");
    EXPECT_EQ(chips, (QStringList{"All*", "Grocery"}));
}

TEST_F(PosScreenTest, EnterAddsByBarcodeOrFirstMatchAndWordsWhatMatchesNothing) {
    const QString uid = tablets();
    open();
    struct Case {
        const char* typed;
        int lines;          // lines on the bill after Enter
        double qty;         // of the tablets' last line
        const char* toast;  // empty: none
        int ok, bad;        // beeps after Enter
        const char* field;  // the search text after Enter
    };
    // The cases run in order on one bill, so the quantity adds up: the strip barcode gives 6,
    // "pana" one more strip for 12, and the rest add nothing.
    const Case cases[] = {
        {"222222", 1, 6, "", 1, 0, ""},  // a strip barcode: one strip
        {"pana", 1, 12, "", 1, 0, ""},   // a name part: what add chooses (a strip)
        {"zzz", 1, 12, "Nothing found for \"zzz\".", 1, 0, "zzz"},
        {"98765", 1, 12, "No product with barcode 98765", 1, 1, "98765"},
    };
    for (const Case& c : cases) {
        typeSearch(c.typed, true);
        const Bill bill = book->current();
        EXPECT_EQ(bill->lines().size(), c.lines) << c.typed;
        EXPECT_DOUBLE_EQ(bill->qtyOf(uid), c.qty) << c.typed;
        EXPECT_EQ(toast(), QString::fromUtf8(c.toast)) << c.typed;
        EXPECT_EQ(beeps(Beep::kOk), c.ok) << c.typed;
        EXPECT_EQ(beeps(Beep::kBad), c.bad) << c.typed;
        // After an add the search text is cleared; when nothing is added it stays for the user to
        // fix.
        EXPECT_EQ(screen->searchField()->text(), c.field) << c.typed;
        // Hiding the toast keeps the next case from reading this one's.
        window->frame->hideToast();
    }

    // The unknown barcode offers "Add" to a user who may add products; the form gets the barcode,
    // and the screen reloads when it closes.
    typeSearch("98765", true);
    Toast* t = window->frame->currentToast();
    // An owner, who may add products, gets an action on the toast.
    ASSERT_TRUE(t && t->actionButton());
    click(t->actionButton());
    auto* form = window->window->findChild<MedicineFormScreen*>();
    ASSERT_NE(form, nullptr);
    // The new product's unit barcode box starts with the scanned code.
    EXPECT_EQ(form->barcodeBox("unit")->field()->text(), "98765");
    EXPECT_TRUE(form->model().args().withOpening);
    QTest::keyClicks(form->nameField()->lineEdit(), "ginger biscuits");
    // The form's model capitalises each word of the typed name.
    EXPECT_EQ(form->model()._name, "Ginger Biscuits");
    test::runTask(form->_save());
    // The form's save makes the screen reload; the list grows to two.
    ASSERT_TRUE(until([&] { return screen->catalogue().size() == 2; }));

    // A cashier with only sales.add gets the toast with no action button.
    signInAs(R"({"role":"cashier","perms":["sales.add"]})");
    typeSearch("98766", true);
    t = window->frame->currentToast();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->actionButton(), nullptr);
}

TEST_F(PosScreenTest, BillCommandsAndTheirRefusals) {
    product("Tea", Json{{"opening", Json{{"qty", 50}}}});
    open();
    // Ctrl+W on the only, empty bill leaves "Bill 1" open and empty, without asking.
    keys(QKeySequence(Qt::CTRL | Qt::Key_W));
    ASSERT_EQ(book->bills().size(), 1);
    EXPECT_EQ(book->current()->label(), "Bill 1");

    // Ctrl+T fires with the focus in the search field, and stops at ten bills.
    screen->searchField()->lineEdit()->setFocus();
    // Twelve presses from one bill stop at ten, the last two refused with a toast.
    for (int i = 0; i < 12; ++i) keys(QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_EQ(book->bills().size(), 10);
    EXPECT_EQ(toast(), "Up to 10 bills can be open. Save or close one first.");
    // At ten bills the tab row's new button is disabled too.
    EXPECT_FALSE(screen->deskTabs()->newButton()->isEnabled());

    // Closing a bill with lines asks first.
    book->select(3);
    const Json tea = screen->catalogue().at(0);
    screen->_add(tea);
    // A second line added straight to the bill, from a product the catalogue lacks.
    book->current()->add(Json{{"uid", "x"}, {"name", "Biscuits"}, {"stock", 9}, {"price", 20}});
    ASSERT_EQ(book->current()->label(), "Bill 4");
    keys(QKeySequence(Qt::CTRL | Qt::Key_W));
    auto* confirm = window->window->findChild<AppSheet*>();
    ASSERT_NE(confirm, nullptr);
    QStringList texts;
    for (KitText* k : confirm->findChildren<KitText*>()) texts << k->shownText();
    EXPECT_TRUE(texts.contains("Close Bill 4?")) << texts.join(" | ").toStdString();
    // The question counts the bill's lines: 2 items.
    EXPECT_TRUE(texts.contains("2 items on this bill will be removed."));
    confirm->dismiss();
    test::settle();
    // Dismissing the sheet keeps the bill, so ten stay open.
    EXPECT_EQ(book->bills().size(), 10);
    // The same question, and the unknown-barcode refusal, read in Roman Urdu as whole sentences.
    test::setLang(QStringLiteral("ur"));
    keys(QKeySequence(Qt::CTRL | Qt::Key_W));
    confirm = window->window->findChild<AppSheet*>();
    ASSERT_NE(confirm, nullptr);
    texts.clear();
    for (KitText* k : confirm->findChildren<KitText*>()) texts << k->shownText();
    EXPECT_TRUE(texts.contains("Bill 4 band karein?")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Is bill ki 2 cheezein hata di jayengi."));
    confirm->dismiss();
    test::settle();
    // The unknown-code handler is called directly, in Roman Urdu.
    screen->_unknownCode("98765");
    EXPECT_EQ(toast(), "Is barcode 98765 ka koi product nahi");
    window->frame->hideToast();
    test::setLang(QStringLiteral("en"));

    // Ctrl+Tab moves on, wrapping.
    keys(QKeySequence(Qt::CTRL | Qt::Key_Tab));
    // From index 3, Ctrl+Tab moves to index 4.
    EXPECT_EQ(book->index(), 4);
    // The tab of a bill with lines reads count and total.
    book->select(3);
    test::settle();
    // Tea at 10 and Biscuits at 20 make Rs 30; the desk tab joins with " · ", the phone tab with
    // ", ".
    EXPECT_EQ(screen->deskTabs()->tabs()[3]->subtitle(), "2 items · Rs 30");
    EXPECT_EQ(screen->phoneTabs()->tabs()[3]->subtitle(), "2 items, Rs 30");

    // A user who may only quote works on quotations.
    for (const Bill& b : book->bills()) book->close(b);
    // A cashier who may only add quotations gets quotations from Ctrl+T.
    signInAs(R"({"role":"cashier","perms":["quotations.add"]})");
    keys(QKeySequence(Qt::CTRL | Qt::Key_T));
    test::settle();
    EXPECT_TRUE(book->current()->quote());
    EXPECT_EQ(screen->deskTitle()->text(), "New Quotation");
    // No mode switch shows, since sales are not allowed to this user.
    EXPECT_FALSE(screen->modeSwitch()->isVisibleTo(screen));
}

TEST_F(PosScreenTest, RowsStepperAndOneLessTakeOffOneLevel) {
    const QString uid = tablets();
    // Soap with no stock lets the test meet the out-of-stock refusal.
    product("Soap", Json{{"opening", Json{{"qty", 0}}}});
    // 700 px is under the 900 the wide layout needs, so the rows use the phone kind.
    open(700, 900);  // narrow: phone rows
    ASSERT_FALSE(screen->wide());
    const int row = rowOf("Panadol");
    // The add icon's centre must hit the add action in the phone row geometry.
    EXPECT_EQ(PosProductDelegate::hitAt(Kind::phone, cell(row),
                                        PosProductDelegate::addIconRect(Kind::phone, cell(row)).center(), false),
              PosProductDelegate::Hit::add);
    tap(PosProductDelegate::addIconRect(Kind::phone, cell(row)).center());
    tap(PosProductDelegate::moreRect(Kind::phone, cell(row)).center());
    // The add icon and the more control each add one strip: 6 + 6 = 12 tablets.
    EXPECT_DOUBLE_EQ(book->current()->qtyOf(uid), 12);  // two strips
    // 12 tablets in Panadol's levels read as 2 Strip.
    EXPECT_EQ(Fmt::levelsQty(Json(12), Fmt::levelsOf(screen->catalogue().at(0))), "2 Strip");
    EXPECT_TRUE(screen->cartBar()->isVisibleTo(screen));
    // The cart bar counts lines, so 12 tablets on one line is "1 item".
    EXPECT_EQ(screen->cartCount()->text(), "1 item");

    // The grid draws tiles, so the less rectangle is taken for the tile kind.
    screen->_setGrid(true);
    test::settle();
    EXPECT_EQ(screen->productView()->viewMode(), QListView::IconMode);
    tap(PosProductDelegate::lessRect(Kind::tile, cell(rowOf("Panadol"))).center());
    // Less takes one strip off: 12 − 6 = 6.
    EXPECT_DOUBLE_EQ(book->current()->qtyOf(uid), 6);
    // The choice is remembered by a save on the database worker: wait for it rather than for time.
    EXPECT_TRUE(test::waitUntil([] { return Session::instance().setting("pos_view") == "grid"; }));

    // Out of stock: the bill refuses, in a toast.
    tap(cell(rowOf("Soap")).center());
    EXPECT_FALSE(toast().isEmpty());
    EXPECT_EQ(book->current()->lines().size(), 1);
}

TEST_F(PosScreenTest, SaveProblemsStayWithTheirBillAndTheWidePanelFollowsTheWindow) {
    product("Tea", Json{{"opening", Json{{"qty", 50}}}});
    // At 1599 px the bill panel is 400 wide; from 1600 px it is 440.
    open(1599);
    EXPECT_EQ(screen->billPanel()->parentWidget()->width(), 400);
    window->window->resize(1600, 800);
    test::settle();
    EXPECT_EQ(screen->billPanel()->parentWidget()->width(), 440);
    window->window->resize(1599, 800);
    test::settle();
    EXPECT_EQ(screen->billPanel()->parentWidget()->width(), 400);
    window->window->resize(1600, 800);
    // Adding a line keeps the 440 panel.
    screen->_add(screen->catalogue().at(0));
    test::settle();
    EXPECT_EQ(screen->billPanel()->parentWidget()->width(), 440);

    Bill first = book->current();
    // Partial payment with no amount paid makes Ctrl+Return's save fail.
    first->setPayMode("partial");
    keys(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // The saving set empties once the attempt has ended.
    ASSERT_TRUE(until([&] { return screen->saving().isEmpty(); }));
    EXPECT_EQ(screen->billPanel()->problemBox()->message(), "Enter the amount paid.");
    EXPECT_TRUE(screen->billPanel()->problemBox()->isVisibleTo(screen));

    // A new bill in front hides the problem box, since the problem belongs to the first bill.
    screen->_newBill();
    test::settle();
    EXPECT_FALSE(screen->billPanel()->problemBox()->isVisibleTo(screen));
    // Back on the first bill its problem shows again.
    book->select(0);
    test::settle();
    EXPECT_TRUE(screen->billPanel()->problemBox()->isVisibleTo(screen));
    // Entering the amount paid clears the problem without another save.
    first->setPaidText("20");
    test::settle();
    EXPECT_FALSE(screen->billPanel()->problemBox()->isVisibleTo(screen));
    EXPECT_TRUE(screen->problems().isEmpty());
}

// At the narrowest panel the level choice of a line wraps rather than hiding behind a scroll bar.
TEST_F(PosScreenTest, EveryControlOfAWideLineFitsTheNarrowestPanelInBothLanguages) {
    tablets();
    open(1280);
    // At 1280 px the panel is at its narrowest, 400.
    ASSERT_EQ(screen->billPanel()->parentWidget()->width(), 400);
    screen->_add(screen->catalogue().at(0));
    test::settle();
    // The widest case: a strip line also shows its base units.
    ASSERT_EQ(deskLines().size(), 1);
    // The clicked button outlives its own click: the choice moves, the buttons stay.
    QPointer<SegButtons> choice = deskLines().first()->levels();
    QTest::mouseClick(choice->buttons().at(1), Qt::LeftButton);
    test::settle();
    // Button 1 chose the strip level, size 6.
    ASSERT_EQ(book->current()->lines().first().lineSize, 6);
    // After the click the line holds the same button set, not a rebuilt one.
    EXPECT_EQ(deskLines().first()->levels(), choice.data());
    for (const char* lang : {"en", "ur"}) {
        SCOPED_TRACE(lang);
        test::setLang(QString::fromLatin1(lang));
        test::settle();
        ASSERT_EQ(deskLines().size(), 1);
        DeskBillLine* line = deskLines().first();
        ASSERT_TRUE(line->levels());
        QList<QWidget*> controls{line->lessButton(),  line->qtyButton(),    line->moreButton(),
                                 line->priceButton(), line->removeButton(), line->baseQtyText()};
        for (QAbstractButton* b : line->levels()->buttons()) controls << b;
        // Three buttons: unit, strip and box.
        EXPECT_EQ(line->levels()->buttons().size(), 3);
        for (QWidget* w : controls) {
            ASSERT_TRUE(w->isVisibleTo(line));
            // Each control mapped into the line's coordinates must lie inside the line.
            const QRect at(w->mapTo(line, QPoint(0, 0)), w->size());
            EXPECT_TRUE(line->rect().contains(at)) << w->metaObject()->className() << " " << at.x() << "," << at.y()
                                                   << " " << at.width() << "x" << at.height();
            // Nothing between the control and the line cuts it off.
            EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect()) << w->metaObject()->className();
        }
        // No scroll bar inside the line may show.
        for (QScrollBar* bar : line->findChildren<QScrollBar*>()) EXPECT_FALSE(bar->isVisibleTo(line));
    }
}

TEST_F(PosScreenTest, ABurstDuringASaveLandsOnANewBillAndTheSaleKeepsItsLines) {
    const QString uid = tablets();
    product("Tea", Json{{"sku", "5555"}, {"opening", Json{{"qty", 50}}}});
    open();
    QList<std::pair<Json, QString>> receipts;
    standIn("sell.receipt", [&](const ScreenContext& context) {
        receipts.append({context.args.value("sale", Json()), context.text("no")});
        return closingPage();
    });
    // A strip barcode burst puts one line on the bill to be saved.
    burst(window->window, "222222", 1000);
    Bill saving = book->current();
    ASSERT_EQ(saving->lines().size(), 1);

    // Hold the database worker while the save waits behind it.
    QSemaphore gate;
    std::atomic<bool> held{false};
    // The blocker holds the database worker until the gate is released, so the save that follows
    // queues behind it.
    auto blocker = Repo::call([&gate, &held](Db&) {
        held = true;
        gate.acquire();
        return 0;
    });
    // Waiting until the blocker runs makes sure it is ahead of the save on the worker.
    ASSERT_TRUE(until([&] { return held.load(); }));
    // Focus moves off the search field onto the scanner button.
    screen->scannerButton()->setFocus();
    keys(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // While queued, the bill's id sits in the saving set.
    ASSERT_TRUE(screen->saving().contains(saving->id()));
    PosBillPanel* panel = screen->billPanel();
    // During a save the save button is busy, hold and clear are disabled, and the slip can still
    // print.
    EXPECT_TRUE(panel->saveButton()->isBusy());
    EXPECT_FALSE(panel->holdButton()->isEnabled());
    EXPECT_FALSE(panel->clearButton()->isEnabled());
    EXPECT_TRUE(panel->slipButton()->isEnabled());

    screen->scannerButton()->setFocus();
    // The bill being saved takes no more lines, so the scan opens a second bill for the Tea.
    burst(window->window, "5555", 3000);
    ASSERT_EQ(book->bills().size(), 2);
    EXPECT_NE(book->current(), saving);
    EXPECT_EQ(book->current()->lines().size(), 1);
    // The saving bill keeps its one line.
    EXPECT_EQ(saving->lines().size(), 1);

    gate.release();
    // Releasing the gate lets the blocker finish and the queued save run.
    test::runTask(std::move(blocker));
    ASSERT_TRUE(until([&] { return receipts.size() == 1; }));
    // Once its sale is stored the saved bill closes, leaving the Tea bill.
    EXPECT_EQ(book->bills().size(), 1);
    const Json items = job([](Db& db) { return db.query("SELECT medicine_uid, qty FROM sale_items"); });
    // Only the strip was sold: one item of 6 tablets, in base units.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(asStr(items[0]["medicine_uid"]), uid);
    EXPECT_DOUBLE_EQ(asDouble(items[0]["qty"]), 6);
}

TEST_F(PosScreenTest, WideThenNarrowFromScansToTheStoredSale) {
    // Amoxil boxes hold 20, so its box barcode adds a 20-unit line.
    const QString box =
        product("Amoxil",
                Json{{"pack_size", 20}, {"strip_size", 10}, {"pack_barcode", "7001"}, {"opening", Json{{"qty", 100}}}});
    const QString strip = tablets();
    const QString unit = product("Water", Json{{"sku", "7003"}, {"price", 40}, {"opening", Json{{"qty", 24}}}});
    open();

    screen->scannerButton()->setFocus();
    burst(window->window, "7001", 1000);
    burst(window->window, "222222", 2000);
    burst(window->window, "7003", 3000);
    const QList<CartLine> lines = book->current()->lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].lineSize, 20);
    EXPECT_EQ(lines[1].lineSize, 6);
    // The box, strip and unit barcodes give line sizes 20, 6 and 1.
    EXPECT_EQ(lines[2].lineSize, 1);
    EXPECT_EQ(deskLines().size(), 3);
    EXPECT_EQ(beeps(Beep::kOk), 3);

    // In the wide layout Ctrl+Return saves at once and the receipt page opens.
    keys(QKeySequence(Qt::CTRL | Qt::Key_Return));
    SaleReceiptScreen* done = nullptr;
    ASSERT_TRUE(until([&] { return (done = window->window->findChild<SaleReceiptScreen*>()) != nullptr; }));
    EXPECT_EQ(done->titleText()->text(), "Sale saved");
    const Json sale = done->view()->sale();
    EXPECT_FALSE(done->view()->ref().isEmpty());
    EXPECT_TRUE(done->view()->numberLine()->shownText().startsWith(done->view()->ref()));
    EXPECT_EQ(asList(sale.value("items", Json())).size(), 3u);
    EXPECT_EQ(job([](Db& db) { return asInt(db.scalar("SELECT COUNT(*) FROM sales")); }), 1);
    EXPECT_EQ(job([](Db& db) { return asInt(db.scalar("SELECT COUNT(*) FROM sale_items")); }), 3);
    // Each stock falls by its line: 100 − 20 = 80, 600 − 6 = 594, 24 − 1 = 23.
    EXPECT_EQ(stockOf(box), 80);
    EXPECT_EQ(stockOf(strip), 594);
    EXPECT_EQ(stockOf(unit), 23);
    // After the save the bill in front is empty.
    EXPECT_TRUE(book->current()->isEmpty());
    const QByteArray pdf = Receipt::pdf(sale, PageFormat::roll80(), sessionReceiptEnv());
    // Latin-1 maps each PDF byte to one character, so the text can be searched.
    const QString raw = QString::fromLatin1(pdf);
    const qsizetype at = raw.indexOf(QStringLiteral("/MediaBox"));
    // 80 mm is 226.8 points.
    EXPECT_TRUE(raw.mid(at, 40).startsWith(QStringLiteral("/MediaBox [0 0 227"))) << raw.mid(at, 60).toStdString();
    // The receipt's new-sale button closes the page.
    click(done->doneBar()->newSaleButton());
    ASSERT_TRUE(until([&] { return !window->window->findChild<SaleReceiptScreen*>(); }));

    // Narrow: the same road ends on the checkout page.
    ASSERT_TRUE(until([&] { return !screen->loading(); }));
    // Text typed in the wide layout must stay after the change to narrow.
    typeSearch("amo", false);
    window->window->resize(600, 900);
    test::settle();
    ASSERT_FALSE(screen->wide());
    EXPECT_EQ(screen->searchField()->text(), "amo");
    // The narrow layout has no bill panel.
    EXPECT_FALSE(screen->billPanel());
    // Focus on the screen, outside the search field, for the bursts.
    screen->setFocus();
    burst(window->window, "7003", 5000);
    burst(window->window, "222222", 6000);
    // Water and one Panadol strip: two lines.
    ASSERT_EQ(book->current()->lines().size(), 2);
    EXPECT_TRUE(screen->cartBar()->isVisibleTo(screen));
    EXPECT_EQ(screen->cartCount()->text(), "2 items");
    // In the narrow layout Ctrl+Return opens the checkout page instead of saving.
    keys(QKeySequence(Qt::CTRL | Qt::Key_Return));
    CheckoutScreen* checkout = nullptr;
    ASSERT_TRUE(until([&] { return (checkout = window->window->findChild<CheckoutScreen*>()) != nullptr; }));
    // Checkout works on the same bill object as the screen.
    EXPECT_EQ(checkout->cart(), book->current());
    // The second Ctrl+Return, now in checkout, stores the sale.
    keys(QKeySequence(Qt::CTRL | Qt::Key_Return));
    ASSERT_TRUE(until([&] { return checkout->sale().has_value(); }));
    QTest::keyClick(checkout, Qt::Key_Escape);
    // Back from checkout, the search field is cleared.
    ASSERT_TRUE(until([&] { return screen->searchField()->text().isEmpty(); }));
    EXPECT_EQ(job([](Db& db) { return asInt(db.scalar("SELECT COUNT(*) FROM sales")); }), 2);
    // Water falls again: 23 − 1 = 22.
    EXPECT_EQ(stockOf(unit), 22);
    // The catalogue's stock follows the stored sale once it reloads.
    EXPECT_TRUE(until([&] {
        return asDouble(screen->catalogue().at(screen->catalogue().indexOf(unit)).value("stock", Json())) == 22;
    }));
}

TEST_F(PosScreenTest, TheWideLayoutNeedsRoomForTheProductsAndThePanel) {
    product("Tea", Json{{"opening", Json{{"qty", 50}}}});
    open();
    // The widths run from well under the 900 threshold to well over it.
    for (const int width : {600, 760, 900, 940, 1024, 1180, 1280, 1366, 1920, 2560}) {
        window->window->resize(width, 800);
        test::settle();
        // Wide needs both a window of at least 900 and a screen at least kWideMinWidth wide.
        const bool room = width >= 900 && screen->width() >= PosScreen::kWideMinWidth;
        EXPECT_EQ(screen->wide(), room) << width;
        if (!screen->wide()) continue;
        // Side by side, the product area keeps more than the bill panel's width beside it.
        EXPECT_GE(screen->productView()->width(), 400) << width;
    }
}

TEST_F(PosScreenTest, GallerySweepAtEveryWidthWithWholeButtonTexts) {
    product("Paracetamol 500mg tablets", Json{{"opening", Json{{"qty", 50}}}});
    product("Tea", Json{{"opening", Json{{"qty", 50}}}});
    open();
    screen->_add(screen->catalogue().at(0));
    test::settle();
    std::vector<test::GallerySize> sizes;
    // Each size is named w<width>, all at height 800.
    for (const int width : {600, 760, 900, 1024, 1180, 1280, 1366, 1920})
        sizes.push_back({QStringLiteral("w%1").arg(width), {width, 800}});
    // The check runs for every size and language the gallery renders.
    test::renderGallery(window->window, QStringLiteral("pos-sweep"), sizes, [&](const test::GalleryLook& look) {
        for (KitButton* b : screen->findChildren<KitButton*>()) {
            if (!b->isVisible() || b->label().isEmpty()) continue;
            // One pixel of slack allows for rounding between width and size hint.
            EXPECT_GE(b->width() + 1, b->sizeHint().width())
                << look.size.toStdString() << " " << look.lang.toStdString() << " " << b->label().toStdString();
        }
        // The long name shows at least its first twelve letters, on one line or two.
        const QString drawn = test::paintedTexts(screen->productView()->viewport()).join(QLatin1Char(' '));
        EXPECT_TRUE(drawn.contains(QStringLiteral("Paracetamol 5")))
            << look.size.toStdString() << " " << look.lang.toStdString() << ": " << drawn.toStdString();
        // In Roman Urdu every shown text must be translated at each size.
        if (look.lang == QLatin1String("ur"))
            EXPECT_TRUE(test::fullyTranslated(window->window)) << look.size.toStdString();
    });
}

// Adding to the bill in front repaints the tile whose quantity changed, not the whole grid; a
// switch to another bill repaints them all.
TEST_F(PosScreenTest, AnAddRepaintsOnlyTheTileWhoseQuantityChanged) {
    for (const char* name : {"Bread", "Milk", "Tea"}) product(name, Json{{"opening", Json{{"qty", 50}}}});
    open();
    test::settle();
    // Adds up the regions of paint events on the viewport; returning false lets the painting go
    // on.
    struct PaintedRegion : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } painted;
    QWidget* viewport = screen->productView()->viewport();
    const auto cellOf = [&](const char* name) { return cell(rowOf(name)); };
    // The first add makes the line, before the filter is on, so only quantity changes are counted.
    screen->_add(screen->productModel()->product(rowOf("Milk")));
    test::settle();
    viewport->installEventFilter(&painted);
    // Two further adds, each checked on its own region.
    for (const int step : {1, 2}) {
        painted.region = {};
        screen->_add(screen->productModel()->product(rowOf("Milk")));
        test::settle();
        EXPECT_TRUE(painted.region.contains(cellOf("Milk").center())) << step;
        EXPECT_FALSE(painted.region.contains(cellOf("Bread").center())) << step;
        EXPECT_FALSE(painted.region.contains(cellOf("Tea").center())) << step;
    }
    painted.region = {};
    // Opening another bill changes the bill in front, which repaints every tile.
    book->open(false);
    test::settle();
    EXPECT_TRUE(painted.region.contains(cellOf("Bread").center()));
    viewport->removeEventFilter(&painted);
}

TEST_F(PosScreenTest, TheViewToggleShowsTheChosenView) {
    product("Tea", Json{{"opening", Json{{"qty", 50}}}});
    open();
    // Filled (no border) marks the chosen view's button.
    auto chosen = [](KitButton* b) { return b->buttonStyle().borderWidth == 0; };
    // True, false, true switches both ways and back.
    for (const bool grid : {true, false, true}) {
        click(grid ? screen->gridButton() : screen->listButton());
        EXPECT_EQ(screen->productView()->viewMode(), grid ? QListView::IconMode : QListView::ListMode);
        EXPECT_EQ(chosen(screen->gridButton()), grid);
        EXPECT_EQ(chosen(screen->listButton()), !grid);
    }
}

TEST_F(PosScreenTest, CrossingTheWidthKeepsBillsTextFocusAndViewAndFullScreenFollows) {
    product("Tea", Json{{"opening", Json{{"qty", 50}}}});
    open();
    // Grid view, a line, a second bill and a search text: each must outlive the change of width.
    screen->_setGrid(true);
    screen->_add(screen->catalogue().at(0));
    screen->_newBill();
    test::settle();
    typeSearch("te", false);
    QLineEdit* edit = screen->searchField()->lineEdit();
    ASSERT_TRUE(edit->hasFocus());
    // 700 px is narrow, 1280 px wide.
    for (int width : {700, 1280}) {
        window->window->resize(width, 800);
        test::settle();
        EXPECT_EQ(screen->wide(), width >= 900);
        EXPECT_EQ(book->bills().size(), 2);
        EXPECT_EQ(edit->text(), "te");
        EXPECT_TRUE(edit->hasFocus()) << width;
        EXPECT_EQ(screen->productView()->viewMode(), QListView::IconMode);
        // Narrow shows the app bar, wide the desk header.
        EXPECT_EQ(screen->appBar()->isVisibleTo(screen), width < 900);
        EXPECT_EQ(screen->deskHeader()->isVisibleTo(screen), width >= 900);
    }

    // Esc does nothing out of full screen; F11 and Esc switch it while typing in the search field.
    keys(QKeySequence(Qt::Key_Escape));
    EXPECT_FALSE(PosFullScreen::active().value());
    // F11 turns full screen on, and the button's label follows.
    keys(QKeySequence(Qt::Key_F11));
    EXPECT_TRUE(PosFullScreen::active().value());
    EXPECT_EQ(screen->fullScreenButton()->label(), "Exit full screen");
    // Narrow in full screen hides the app bar and shows the full-screen button in the tab row.
    window->window->resize(700, 800);
    test::settle();
    EXPECT_FALSE(screen->appBar()->isVisibleTo(screen));
    EXPECT_TRUE(screen->tabFullScreenButton()->isVisibleTo(screen));
    // Esc with focus in the search field ends full screen and brings the app bar back.
    edit->setFocus();
    keys(QKeySequence(Qt::Key_Escape));
    EXPECT_FALSE(PosFullScreen::active().value());
    EXPECT_TRUE(screen->appBar()->isVisibleTo(screen));

    // Hidden while full screen is on, the screen ends it right after.
    PosFullScreen::active().setValue(true);
    screen->hide();
    test::settle();
    EXPECT_FALSE(PosFullScreen::active().value());
}

TEST_F(PosScreenTest, TheCameraPageSellsContinuouslyAndCoversTheScreensScanner) {
    const QString uid = tablets();
    open();
    // The scanner button opens the camera page.
    click(screen->scannerButton());
    ScannerPage* page = nullptr;
    ASSERT_TRUE(until([&] { return (page = window->window->findChild<ScannerPage*>()) != nullptr; }));
    QStringList texts;
    for (KitText* t : page->findChildren<KitText*>()) texts << t->shownText();
    EXPECT_TRUE(texts.contains("Scan to sell"));
    test::runTask(page->handle("222222", true));
    test::runTask(page->handle("333333", true));
    // A strip, then a box: 6 + 60 = 66.
    EXPECT_DOUBLE_EQ(book->current()->qtyOf(uid), 66);  // a strip, then a box
    ASSERT_TRUE(page->lastResult().has_value());
    EXPECT_EQ(page->lastResult()->message, "Added 1 Box: Panadol");
    // The page covers the screen: a burst is the page's, added once, not the screen's too.
    burst(window->window, "111111", 1000);
    EXPECT_DOUBLE_EQ(book->current()->qtyOf(uid), 67);
    // The guard reads null if closing deletes the page.
    QPointer<ScannerPage> guard(page);
    page->close();
    EXPECT_TRUE(until([&] { return !guard || !guard->isVisible(); }));
}

TEST_F(PosScreenTest, TheWidePanelShowsOnlyWhatTheUserMayGive) {
    // The cashier may only add sales, with no right to give discounts or set prices.
    signInAs(R"({"role":"cashier","perms":["sales.add"]})");
    Bill bill = book->current();
    bill->add(Json{{"uid", "t"}, {"name", "Tea"}, {"stock", 50}, {"price", 100}});
    bill->setDiscount(false, 30);
    // A 30 discount and a hand price of 80 are set before the screen opens.
    bill->setPrice(bill->lines()[0].key(), 80);
    open();
    test::settle();
    // On opening, the screen clears what the user may not give: no discount, the list price again.
    EXPECT_DOUBLE_EQ(bill->discount(), 0);
    EXPECT_FALSE(bill->lines()[0].priceSetByHand());
    // So the total is 1 × 100, shown on the save button.
    EXPECT_EQ(screen->billPanel()->saveButton()->label(), "Save sale · Rs 100");
    EXPECT_FALSE(screen->billPanel()->discountBox()->isVisibleTo(screen));
    EXPECT_FALSE(screen->newProductButton()->isVisibleTo(screen));
}

TEST_F(PosScreenTest, PullingTheNarrowListDownReloadsWithoutAdding) {
    product("Tea", Json{{"opening", Json{{"qty", 50}}}});
    open(600, 900);
    // Rusk is saved after the first load, so only a reload can show it.
    product("Rusk", Json{{"opening", Json{{"qty", 5}}}});
    QWidget* viewport = screen->productView()->viewport();
    const QPoint from = cell(0).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The move is sent directly, with the left button held, 100 px down from the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, 100)),
                     QPointF(viewport->mapToGlobal(from + QPoint(0, 100))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, 100));
    // The pull reloads, and Rusk shows.
    ASSERT_TRUE(until([&] { return screen->catalogue().size() == 2; }));
    // The press and release on a cell did not add it to the bill.
    EXPECT_TRUE(book->current()->isEmpty());
}

TEST_F(PosScreenTest, ReloadsQuietlyOnEverySellTabVisitAndDataChange) {
    product("Tea", Json{{"opening", Json{{"qty", 50}}}});
    window->window->resize(600, 900);
    screen = new PosScreen(*book);
    // The shell's navigation wraps the screen, as in the app.
    auto* nav = new ShellNav(screen);
    window->add(nav);
    ASSERT_TRUE(until([&] { return screen->catalogue().size() == 1; }));
    EXPECT_TRUE(screen->appBar()->findChild<MenuButton*>()->isVisibleTo(screen));
    // Room under the last row: clear of the docked sell button until the cart bar takes its place.
    EXPECT_EQ(screen->productView()->bottomSpace(), 16);
    nav->setSellButton(true);
    test::settle();
    // With the docked sell button showing, the room grows to 44.
    EXPECT_EQ(screen->productView()->bottomSpace(), 44);
    screen->_add(screen->catalogue().at(0));
    test::settle();
    // Once the cart bar shows, the room returns to 16 and the cart bar takes a 36 px bottom
    // margin.
    EXPECT_EQ(screen->productView()->bottomSpace(), 16);
    EXPECT_EQ(screen->cartBar()->layout()->contentsMargins().bottom(), 36);
    product("Rusk", Json{{"opening", Json{{"qty", 5}}}});
    // A new tick value counts as a visit to the sell tab, which reloads.
    nav->tick()->set(1);
    ASSERT_TRUE(until([&] { return screen->catalogue().size() == 2; }));
    EXPECT_EQ(screen->productArea()->currentWidget(), screen->productView());
    product("Cake", Json{{"opening", Json{{"qty", 5}}}});
    // A bump on the data bus also reloads.
    DataBus::instance().bump();
    ASSERT_TRUE(until([&] { return screen->catalogue().size() == 3; }));

    // A visit with nothing changed on the bus keeps the list it has: a rename written past the store
    // shows only once the bus says the data changed.
    test::runTask(Repo::call(
        [](Db& db) { return db.run(QStringLiteral("UPDATE medicines SET name = 'Chai' WHERE name = 'Tea'")); }));
    const auto names = [&] {
        QStringList out;
        for (const Json& p : screen->catalogue().products()) out << asStr(p.value("name", Json()));
        return out;
    };
    // A visit with no bus change since the last load.
    nav->tick()->set(2);
    // A read the visit started would be queued on the database worker before this one.
    test::runTask(Repo::call([](Db&) { return 0; }));
    test::settle();
    // The old name is still listed: the visit did not reload.
    EXPECT_TRUE(names().contains("Tea"));
    DataBus::instance().bump();
    // The bump reloads and the new name shows.
    ASSERT_TRUE(until([&] { return names().contains("Chai"); }));
}

TEST_F(PosScreenTest, TheBarcodeIndexAnswersAsTheLookupOverTheList) {
    Json list = Json::array();
    // Codes overlap: 555 is A's strip barcode and B's sku, and A's sku is B's box barcode with a
    // leading zero.
    list.push_back(
        Json{{"uid", "a"}, {"name", "A"}, {"sku", "0123456789012"}, {"strip_size", 10}, {"strip_barcode", "555"}});
    list.push_back(Json{{"uid", "b"},
                        {"name", "B"},
                        {"sku", "555"},
                        {"pack_size", 20},
                        {"strip_size", 10},
                        {"pack_barcode", "123456789012"}});
    // C's sku is a number, not a string.
    list.push_back(Json{{"uid", "c"}, {"name", "C"}, {"sku", 987654}});
    PosCatalogue catalogue;
    catalogue.set(list);
    QStringList found;
    // Known codes, one with spaces round it, an unknown one, an empty one, and one shorter by a
    // digit.
    for (const char* code : {"555", "123456789012", "0123456789012", "987654", " 987654 ", "999", "", "12345678901"}) {
        const auto mine = catalogue.find(code);
        const auto theirs = findBarcode(list, code);
        // The catalogue index must agree with the list lookup on whether a code is found, on the
        // product and on the level.
        ASSERT_EQ(mine.has_value(), theirs.has_value()) << code;
        if (!mine) continue;
        found << QString::fromLatin1(code);
        EXPECT_EQ(asStr(mine->product["uid"]), asStr(theirs->product["uid"])) << code;
        EXPECT_EQ(mine->level, theirs->level) << code;
    }
    // Both answering nothing would agree too: the codes on the list are found, the others are not.
    EXPECT_EQ(found, QStringList({"555", "123456789012", "0123456789012", "987654", " 987654 "}));
    // The search text holds the uid and codes separated by spaces; fields with no value leave
    // double spaces, and C's numeric sku appears as text.
    EXPECT_EQ(catalogue.searchTextOf(0), "a  0123456789012 555 ");
    EXPECT_EQ(catalogue.searchTextOf(2), "c  987654  ");
}

// A list longer than a screenful: the first rows show while the rest loads behind them. A scan the
// first rows hold is answered at once; one they do not hold waits for the whole list, never "No product
// with barcode"; a search they hold nothing for shows the loading view, not "Nothing found".
TEST_F(PosScreenTest, AQuickReloadThatFailsWhileTheFirstLoadRunsLeavesTheFirstAnswerToShow) {
    tablets();
    product("Chai");
    // The worker waits first. Behind it queue the screen's first read, a table that hides the
    // products, the quick reload's read (which fails on it) and the table's removal.
    QSemaphore gate;
    std::atomic<bool> held{false};
    // The blocker holds the worker so the screen's first read queues behind it.
    auto holding = Repo::call([&gate, &held](Db&) {
        held = true;
        gate.acquire();
        return 0;
    });
    ASSERT_TRUE(until([&] { return held.load(); }));
    screen = new PosScreen(*book);
    window->add(screen);
    test::settle();
    // A temp table named medicines shadows the real one for unqualified names in SQLite, so the
    // reload queued after it fails.
    auto hide = Repo::call([](Db& db) {
        db.run("CREATE TEMP TABLE medicines(x)");
        return 0;
    });
    // The reload is started and not awaited, so its read queues behind the temp table.
    startDetached(screen->_load(true));
    test::settle();
    // Dropping the temp table lets later reads see the real products.
    auto show = Repo::call([](Db& db) {
        db.run("DROP TABLE temp.medicines");
        return 0;
    });
    // Releasing the gate runs the worker's queue in order: first read, temp table, failing reload,
    // drop.
    gate.release();
    test::runTask(std::move(holding));
    test::runTask(std::move(hide));
    test::runTask(std::move(show));

    // The failure may land before or after the first answer: either way the products show.
    ASSERT_TRUE(until([&] { return screen->catalogue().size() == 2; }));
    EXPECT_FALSE(screen->loading());
    EXPECT_EQ(screen->productArea()->currentWidget(), screen->productView());
    QStringList names = shownNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Chai", "Panadol"}));
}

TEST_F(PosScreenTest, FirstRowsShowWhileTheRestLoadsAndScansWaitForIt) {
    // Three hundred active products, Item 001 to Item 300, each with sku 5000 plus its three
    // digits.
    job([](Db& db) {
        db.run(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
            "INSERT INTO medicines(uid, name, sku, price, cost, active) "
            "SELECT printf('m%03d', i), printf('Item %03d', i), printf('5000%03d', i), 10, 4, 1 FROM n");
        // One batch for each product.
        db.run(
            "INSERT INTO batches(uid, medicine_uid, batch_no, expiry, cost, price) "
            "SELECT 'b' || uid, uid, '', '', 4, 0 FROM medicines");
        // Each batch opens with 50 in stock.
        db.run(
            "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason) "
            "SELECT 's' || uid, medicine_uid, uid, '2025-06-01', 50, 'purchase' FROM batches");
    });
    // The worker waits first, so the screen's first read queues behind it; a second wait queued after
    // that read holds the rest of the list.
    QSemaphore first, rest;
    std::atomic<bool> held{false};
    auto holding = Repo::call([&first, &held](Db&) {
        held = true;
        first.acquire();
        return 0;
    });
    ASSERT_TRUE(until([&] { return held.load(); }));
    screen = new PosScreen(*book);
    window->add(screen);
    test::settle();
    // Queued after the screen's first read, this stalls the read of the rest.
    auto holdingRest = Repo::call([&rest](Db&) {
        rest.acquire();
        return 0;
    });
    first.release();
    test::runTask(std::move(holding));
    ASSERT_TRUE(until([&] { return !screen->loading(); }));
    ASSERT_TRUE(screen->restLoading());
    // The first rows are more than 20 products but fewer than all 300.
    const int shown = screen->catalogue().size();
    EXPECT_GT(shown, 20);
    EXPECT_LT(shown, 300);
    EXPECT_EQ(shownNames().first(), "Item 001");
    EXPECT_EQ(screen->productArea()->currentWidget(), screen->productView());

    // Item 002 is among the first rows, so its scan adds a line at once.
    screen->_scanned("5000002");
    ASSERT_EQ(book->current()->lines().size(), 1);
    // Item 290 is not loaded yet: no line, and no bad beep.
    screen->_scanned("5000290");
    EXPECT_EQ(book->current()->lines().size(), 1);
    EXPECT_EQ(beeps(Beep::kBad), 0);
    test::ManualTimers clock;
    // "Item 29" matches nothing in the first rows, so the loading view shows, not the no-match
    // view.
    typeSearch("Item 29", false);
    clock.advance(120);
    EXPECT_EQ(screen->productArea()->currentWidget(), screen->loadingView());

    // Releasing rest lets the whole list load.
    rest.release();
    test::runTask(std::move(holdingRest));
    ASSERT_TRUE(until([&] { return !screen->restLoading(); }));
    EXPECT_EQ(screen->catalogue().size(), 300);
    QStringList lines;
    for (const CartLine& l : book->current()->lines()) lines << l.name;
    // The scan that waited is added after Item 002.
    EXPECT_EQ(lines, (QStringList{"Item 002", "Item 290"}));
    // Two ok beeps, one for each scan, and no bad ones.
    EXPECT_EQ(beeps(Beep::kOk), 2);
    EXPECT_EQ(beeps(Beep::kBad), 0);
    // "Item 29" matches Item 290 to Item 299, ten products; Item 029 does not contain it.
    EXPECT_EQ(shownNames().size(), 10);
    EXPECT_EQ(shownNames().first(), "Item 290");
}

}  // namespace
}  // namespace kasro

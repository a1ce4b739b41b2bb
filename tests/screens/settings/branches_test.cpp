// The Branches page with its branch sheet, the move to another shop, the branch banner and the shop
// switcher, over a fake service; pictures in build/gallery/branches-*.png.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "app_state/session_fixture.h"
#include "core/records.h"
#include "screens/common/branch_banner.h"
#include "screens/common/branch_switcher.h"
#include "screens/settings/branches_screen.h"
#include "support/coro.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "sync/sync_service.h"
#include "widgets/feedback.h"
#include "widgets/floating_button.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_switch.h"
#include "widgets/kit_views.h"
#include "widgets/page_stack.h"

namespace kasro::test {
// Named, not anonymous: the test files of an area are built together.
namespace branches_tests {

// A window as the application has it: a frame (toasts, sheets) over a page stack.
struct PageWindow {
    // The frame holds toasts and sheets over a page stack that starts with a blank page. The
    // window is shown and events are pumped so the layout settles before a test reads it.
    explicit PageWindow(QSize size) {
        window = new QWidget;
        auto* outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack(new QWidget);
        frame = new AppFrame(stack, window);
        outer->addWidget(frame);
        window->resize(size);
        window->show();
        pump(10);
    }
    // The frame is laid out in the window, and deleting the window deletes it along with its
    // children.
    ~PageWindow() { delete window; }
    void open(QWidget* page) {
        stack->push(page);
        pump(10);
    }
    // Empty when no toast is up.
    QString toast() const { return frame->currentToast() ? frame->currentToast()->message() : QString(); }
    bool toastIsError() const { return frame->currentToast() && frame->currentToast()->isError(); }
    // Sheets already finished are skipped, so a dismissed sheet reads as none.
    AppSheet* openSheet() const {
        for (AppSheet* s : window->findChildren<AppSheet*>())
            if (!s->isFinished()) return s;
        return nullptr;
    }
    QWidget* window;
    PageStack* stack;
    AppFrame* frame;
};

// The press lands at the widget's centre. ASSERT_TRUE inside this void helper only returns from
// the helper, not from the calling test.
void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    pump(5);
}

// Handles events until the condition holds: a wait that never ends is stopped by the per-test time-out.
bool until(const std::function<bool()>& done) {
    // done() is checked once more after settle(), so the answer reflects events still pending when
    // the wait ended.
    waitUntil(done);
    settle();
    return done();
}

// The confirmation on screen: its confirm button (the last kit button that is not "Cancel").
KitButton* confirmButton(AppSheet* sheet) {
    // Buttons are scanned in child order and the last match wins. Cancel and buttons with no label
    // are never picked.
    KitButton* found = nullptr;
    for (KitButton* b : sheet->findChildren<KitButton*>())
        if (b->label() != QLatin1String("Cancel") && !b->label().isEmpty()) found = b;
    return found;
}
QString sheetTitle(AppSheet* sheet) {
    // The title is the first KitText found in the sheet. A null sheet gives an empty string.
    return sheet ? sheet->findChildren<KitText*>().value(0)->shownText() : QString();
}

// A record with every field a shop card reads. Figures and counts are zero, the last sale is null,
// and the shop is neither closed nor suspended.
Json shopRecord(qint64 id, const char* name, bool main = false) {
    return Json{
        {"id", id},         {"name", name},     {"main", main},     {"closed", false},         {"suspended", false},
        {"address", ""},    {"phone", ""},      {"phone2", ""},     {"last_sale_at", nullptr}, {"sales_today", 0},
        {"bills_today", 0}, {"sales_month", 0}, {"bills_month", 0}, {"products", 0},           {"staff", 0}};
}

// The shape of the GET /api/branches answer: the main shop map, the list of branches and the id
// the device works in.
Json listAnswer(Json main, Json branches, qint64 current) {
    return Json{{"main", std::move(main)}, {"branches", std::move(branches)}, {"current_id", current}};
}

class BranchesTest : public SessionTest {
protected:
    // The language is put back to English, since the gallery test switches it.
    void TearDown() override {
        runTask(Lang::instance().set(QStringLiteral("en")));
        SessionTest::TearDown();
    }
    // The owner of shop `shopId` ("online" unless told), with a branch map.
    void signIn(bool online = true, Json branch = Json::object(), const QString& shopId = QStringLiteral("1")) {
        // Settings first: shop id, online or offline mode, and the "Rs" currency that the figures
        // below are expected in.
        Session::Settings s;
        s.insert(QStringLiteral("shop_id"), shopId);
        s.insert(QStringLiteral("shop_mode"), online ? QStringLiteral("online") : QStringLiteral("offline"));
        s.insert(QStringLiteral("currency"), QStringLiteral("Rs"));
        runTask(session().saveSettings(s));
        // The account is an owner with the given branch map. The token is set so that requests go
        // out as a signed-in client.
        Json a = Json::object();
        a["user"] = Json{{"role", "owner"}, {"name", "Ali"}};
        a["branch"] = std::move(branch);
        a["shop"] = Json{{"name", "Bilal Store"}};
        runTask(session()._keepAccount(a));
        ApiClient::instance().token = "t";
        pump(5);
    }
    // Requests the fake service recorded for this method and path, in the order they were made.
    std::vector<FakeRequest> requestsTo(const std::string& method, const std::string& path) {
        std::vector<FakeRequest> out;
        for (const FakeRequest& r : service.requests())
            if (r.method == method && r.path == path) out.push_back(r);
        return out;
    }
    // The list answer is routed before the screen is built, so its first load receives it. The
    // call returns once the view has data and is no longer loading.
    BranchesScreen* openPage(PageWindow& w, const Json& answer) {
        route("GET /api/branches", FakeAnswer::json(answer));
        auto* page = new BranchesScreen;
        w.open(page);
        EXPECT_TRUE(until([page] { return page->view()->hasData() && !page->view()->loading(); }));
        return page;
    }
    // Card names in the order the page shows them.
    static QStringList names(BranchesScreen* page) {
        QStringList out;
        for (_ShopCard* c : page->cards()) out << c->nameText()->shownText();
        return out;
    }
    static QStringList tagsOf(_ShopCard* card) {
        QStringList out;
        for (Pill* p : card->tags()) out << p->shownText();
        return out;
    }
};

// ---- the list

TEST_F(BranchesTest, TheListTakesTheMainShopFirstAndSaysWhenThereAreNoBranches) {
    signIn();
    struct Case {
        const char* what;
        Json answer;
        QStringList shown;
        bool noBranches;
    };
    // Three cases. With an empty main map only the branches are listed. With no branches only the
    // main shop shows, and the no-branches card is visible. A non-object "junk" entry among the
    // branches is not shown as a card.
    const std::vector<Case> cases = {
        {"no main map",
         listAnswer(Json::object(), Json::array({shopRecord(2, "Gulberg"), shopRecord(3, "DHA")}), 2),
         {"Gulberg", "DHA"},
         false},
        {"no branches", listAnswer(shopRecord(1, "Bilal Store", true), Json::array(), 1), {"Bilal Store"}, true},
        {"both",
         listAnswer(shopRecord(1, "Bilal Store", true), Json::array({shopRecord(2, "Gulberg"), "junk"}), 1),
         {"Bilal Store", "Gulberg"},
         false},
    };
    for (const Case& c : cases) {
        // A fresh window for each case, so no page is left over from the case before.
        PageWindow w({1280, 800});
        BranchesScreen* page = openPage(w, c.answer);
        EXPECT_EQ(names(page), c.shown) << c.what;
        EXPECT_EQ(page->noBranchesCard()->isVisible(), c.noBranches) << c.what;
        // The intro sentence stays the same in every case.
        EXPECT_EQ(page->introText()->shownText(),
                  "Each branch keeps its own products, stock, sales, customers and staff.");
    }
}

TEST_F(BranchesTest, EachCardShowsItsTagsBadgeAndButtons) {
    signIn();
    Json closedHere = shopRecord(2, "Gulberg");
    closedHere["closed"] = true;
    Json closedOther = shopRecord(3, "DHA");
    closedOther["closed"] = true;
    Json suspended = shopRecord(4, "Johar");
    suspended["suspended"] = true;
    struct Expect {
        QStringList tags;
        Tone badge;
        bool edit, close, reopen, open;
    };
    // The current id is 2 here. The main shop can only be opened. The closed branch the device
    // works in can be edited and reopened but not opened again. A closed branch elsewhere can also
    // be opened. A suspended branch keeps the ok badge and can still be closed.
    const std::vector<std::pair<Json, Expect>> cases = {
        // current id 2: the closed branch this device works in
        {shopRecord(1, "Bilal Store", true), {{"Main shop"}, Tone::ok, false, false, false, true}},
        {closedHere, {{"Closed", "You are here"}, Tone::neutral, true, false, true, false}},
        {closedOther, {{"Closed"}, Tone::neutral, true, false, true, true}},
        {suspended, {{"Suspended"}, Tone::ok, true, true, false, true}},
    };
    // Entry 0 is the main shop, so only entries 1 to 3 go into the branches list.
    Json branches = Json::array();
    for (size_t i = 1; i < cases.size(); ++i) branches.push_back(cases[i].first);
    PageWindow w({1280, 800});
    BranchesScreen* page = openPage(w, listAnswer(cases[0].first, branches, 2));
    ASSERT_EQ(page->cards().size(), 4);
    for (size_t i = 0; i < cases.size(); ++i) {
        _ShopCard* card = page->cards()[int(i)];
        const Expect& e = cases[i].second;
        const std::string name = card->nameText()->shownText().toStdString();
        EXPECT_EQ(tagsOf(card), e.tags) << name;
        EXPECT_EQ(card->badge()->tone(), e.badge) << name;
        EXPECT_EQ(card->editButton() != nullptr, e.edit) << name;
        EXPECT_EQ(card->closeButton() != nullptr, e.close) << name;
        EXPECT_EQ(card->reopenButton() != nullptr, e.reopen) << name;
        EXPECT_EQ(card->openButton() != nullptr, e.open) << name;
    }
    // The main shop's badge uses the "store" icon and a branch's uses "storefront".
    EXPECT_EQ(page->cards()[0]->badge()->iconName(), "store");
    EXPECT_EQ(page->cards()[1]->badge()->iconName(), "storefront");
    // The current card alone has its accent border; its figures and texts are those of the record.
    EXPECT_TRUE(page->cards()[1]->current());
    EXPECT_FALSE(page->cards()[0]->current());
}

TEST_F(BranchesTest, FiguresCountsAndTheLastSaleReadLeniently) {
    signIn();
    Json shop = shopRecord(2, "Gulberg");
    // The address is trimmed, and a phone of spaces only leaves the card with no phone text.
    shop["address"] = "  12 Main Boulevard  ";
    shop["phone"] = "   ";
    shop["sales_today"] = 12345.6;
    shop["bills_today"] = 7;
    // Text where numbers belong reads as zero: "lots" and "many" give "Rs 0" and "0 bills", and
    // "x" gives "0 Staff".
    shop["sales_month"] = "lots";
    shop["bills_month"] = "many";
    shop["products"] = 2;
    shop["staff"] = "x";
    shop["last_sale_at"] = "2026-03-05 15:07:00";
    Json unreadable = shopRecord(3, "DHA");
    unreadable["last_sale_at"] = "yesterday";
    PageWindow w({1280, 800});
    BranchesScreen* page = openPage(w, listAnswer(Json::object(), Json::array({shop, unreadable}), 1));
    ASSERT_EQ(page->cards().size(), 2);
    _ShopCard* card = page->cards()[0];
    // 12345.6 is rounded to a whole rupee and grouped: "Rs 12,346".
    EXPECT_EQ(card->todayFigure()->valueText()->shownText(), "Rs 12,346");
    EXPECT_EQ(card->todayFigure()->labelText()->shownText(), "Today's sales");
    EXPECT_EQ(card->todayFigure()->noteText()->shownText(), "7 bills today");
    EXPECT_EQ(card->monthFigure()->valueText()->shownText(), "Rs 0");
    EXPECT_EQ(card->monthFigure()->noteText()->shownText(), "0 bills");
    EXPECT_EQ(card->productsText()->shownText(), "2 Products");
    EXPECT_EQ(card->staffText()->shownText(), "0 Staff");
    ASSERT_TRUE(card->addressText());
    EXPECT_EQ(card->addressText()->shownText(), "12 Main Boulevard");
    EXPECT_EQ(card->phoneText(), nullptr);
    // 15:07 is written on a twelve-hour clock as "3:07 pm".
    EXPECT_EQ(card->lastSaleText()->shownText(), "Last sale 05 Mar 2026, 3:07 pm");
    // A last-sale value that cannot be read as a date-time, such as "yesterday", reads as "No
    // sales yet". An empty address shows no address text.
    EXPECT_EQ(page->cards()[1]->lastSaleText()->shownText(), "No sales yet");
    EXPECT_EQ(page->cards()[1]->addressText(), nullptr);
}

TEST(BranchesWhen, TheHourOnATwelveHourClock) {
    // Midnight and noon both read as 12, with am for 0:05 and pm for 12:00. Hours below 10 have no
    // leading zero, but minutes and the day always have two digits.
    const std::vector<std::pair<QTime, const char*>> cases = {
        {QTime(0, 5), "05 Mar 2026, 12:05 am"},   {QTime(12, 0), "05 Mar 2026, 12:00 pm"},
        {QTime(23, 59), "05 Mar 2026, 11:59 pm"}, {QTime(9, 30), "05 Mar 2026, 9:30 am"},
        {QTime(11, 59), "05 Mar 2026, 11:59 am"}, {QTime(13, 1), "05 Mar 2026, 1:01 pm"},
    };
    for (const auto& [time, text] : cases)
        EXPECT_EQ(BranchesScreen::_when(QDateTime(QDate(2026, 3, 5), time)), text) << time.toString().toStdString();
}

TEST_F(BranchesTest, ThreeCardsARowFrom1100PixelsOfListWidthOnTheWideLayout) {
    signIn();
    // The wide layout gives 3 columns from 1100 pixels and 2 at 1099. The narrow layout gives 1
    // even at 1400.
    EXPECT_EQ(_ShopGrid::columnsFor(1100, true), 3);
    EXPECT_EQ(_ShopGrid::columnsFor(1099, true), 2);
    EXPECT_EQ(_ShopGrid::columnsFor(1400, false), 1);
    // A grid of four cards in a wide window: the first row's cards stand side by side, equally tall.
    QWidget window;
    window.resize(1500, 800);
    auto* grid = new _ShopGrid(&window);
    QList<_ShopCard*> cards;
    for (int i = 1; i <= 4; ++i) {
        Json shop = shopRecord(i + 1, "Branch");
        // The second card gets a long address, so equal heights in the first row show that cards
        // in a row are made as tall as the tallest.
        if (i == 2) shop["address"] = "An address that makes this card taller";
        cards << new _ShopCard(shop, false, {});
    }
    grid->setCards(cards);
    window.show();
    // The width goes from 1100 down to 1099 and back up, so the grid has to re-lay itself out in
    // both directions.
    for (const auto& [width, columns] : std::vector<std::pair<int, int>>{{1100, 3}, {1099, 2}, {1100, 3}}) {
        grid->setFixedWidth(width);
        grid->adjustSize();
        pump(10);
        EXPECT_EQ(grid->columns(), columns) << width;
        // The first row: `columns` cards at the same height and top; the next card below them.
        for (int c = 1; c < columns; ++c) {
            EXPECT_EQ(cards[c]->mapTo(grid, QPoint()).y(), cards[0]->mapTo(grid, QPoint()).y()) << width;
            EXPECT_EQ(cards[c]->height(), cards[0]->height()) << width;
        }
        // With 4 cards, cards[columns] is always present and is the first card of the second row.
        EXPECT_GT(cards[columns]->mapTo(grid, QPoint()).y(), cards[0]->mapTo(grid, QPoint()).y()) << width;
    }
}

// An offline shop sees the plan notice in place of the list. Neither add button shows, and the
// list is never requested.
TEST_F(BranchesTest, AnOfflineShopSeesTheOnlinePlanNoticeAndNoAdd) {
    signIn(false);
    PageWindow w({1280, 800});
    auto* page = new BranchesScreen;
    w.open(page);
    EXPECT_TRUE(page->offlineState()->isVisible());
    EXPECT_EQ(page->offlineState()->titleLabel()->shownText(), "Branches need an Online plan.");
    EXPECT_FALSE(page->addButton()->isVisible());
    EXPECT_FALSE(page->floatingAdd()->isVisible());
    EXPECT_TRUE(requestsTo("GET", "/api/branches").empty());
}

TEST_F(BranchesTest, AddIsATopBarButtonOnWideAndAFloatingOneOnNarrow) {
    signIn();
    // 1280 wide gives the top-bar button; 600 wide gives the floating one.
    for (const auto& [size, wide] : std::vector<std::pair<QSize, bool>>{{{1280, 800}, true}, {{600, 900}, false}}) {
        PageWindow w(size);
        BranchesScreen* page = openPage(w, listAnswer(shopRecord(1, "Bilal Store", true), Json::array(), 1));
        EXPECT_EQ(page->addButton()->isVisible(), wide);
        EXPECT_EQ(page->floatingAdd()->isVisible(), !wide);
        // The two buttons differ in type, so one side is cast for the conditional expression.
        click(wide ? static_cast<QWidget*>(page->addButton()) : page->floatingAdd());
        AppSheet* sheet = w.openSheet();
        ASSERT_TRUE(sheet);
        // Either button opens the branch form in adding mode.
        EXPECT_TRUE(sheet->findChild<_BranchForm*>()->adding());
        sheet->dismiss();
        pump(10);
    }
}

// ---- the sheet

TEST_F(BranchesTest, TheSheetRefusesAShortNameAndSendsCopyProductsOnlyWhenAdding) {
    signIn();
    PageWindow w({1280, 800});
    Json gulberg = shopRecord(2, "Gulberg");
    gulberg["phone"] = "042 111";
    BranchesScreen* page = openPage(w, listAnswer(shopRecord(1, "Bilal Store", true), Json::array({gulberg}), 1));
    // Answers are routed before saving. The add returns id 3, and the edit targets branch 2.
    route("POST /api/branches", FakeAnswer::json(Json{{"ok", true}, {"id", 3}}));
    route("PUT /api/branches/2", FakeAnswer::json(Json{{"ok", true}}));

    // Adding: a one-character name after trimming sends nothing.
    click(page->addButton());
    AppSheet* sheet = w.openSheet();
    ASSERT_TRUE(sheet);
    auto* form = sheet->findChild<_BranchForm*>();
    EXPECT_EQ(form->titleText()->shownText(), "New branch");
    // Only a new branch shows the phone hint and the copy-products switch, and the switch starts
    // on.
    EXPECT_TRUE(form->phoneHint());
    ASSERT_TRUE(form->copySwitch());
    EXPECT_TRUE(form->copySwitch()->isChecked());
    // "  A  " trims down to one character. The form then shows the example name as its message and
    // posts nothing.
    form->nameField()->setText(QStringLiteral("  A  "));
    click(form->saveButton());
    EXPECT_EQ(form->message()->text(), "For example Gulberg Branch");
    EXPECT_TRUE(requestsTo("POST", "/api/branches").empty());

    // With copying off, the body still says so.
    form->nameField()->setText(QStringLiteral("  Johar Town  "));
    form->phoneField()->setText(QStringLiteral(" 0300-1 "));
    form->addressField()->setText(QStringLiteral("Main road"));
    // Clicking the switch turns copying off. The body still carries "copy_products": false rather
    // than leaving the key out.
    click(form->copySwitch());
    click(form->saveButton());
    ASSERT_TRUE(until([&] { return !requestsTo("POST", "/api/branches").empty(); }));
    ASSERT_TRUE(until([&] { return w.toast() == "Branch added. Open it from here to work in it."; }));
    // Name and phone are sent trimmed, address as typed, and the unused second phone as an empty
    // string.
    EXPECT_EQ(requestsTo("POST", "/api/branches")[0].json(), (Json{{"name", "Johar Town"},
                                                                   {"address", "Main road"},
                                                                   {"phone", "0300-1"},
                                                                   {"phone2", ""},
                                                                   {"copy_products", false}}));
    // A successful add closes the sheet and loads the list again, which makes the second GET.
    EXPECT_EQ(w.openSheet(), nullptr);
    ASSERT_TRUE(until([&] { return requestsTo("GET", "/api/branches").size() == 2; }));

    // Editing: filled from the record, PUT without copy_products.
    ASSERT_TRUE(until([&] { return !page->view()->loading(); }));
    // cards()[1] is the Gulberg branch.
    click(page->cards()[1]->editButton());
    sheet = w.openSheet();
    ASSERT_TRUE(sheet);
    form = sheet->findChild<_BranchForm*>();
    EXPECT_EQ(form->titleText()->shownText(), "Edit branch");
    // Editing fills the form from the record and shows neither the phone hint nor the copy switch.
    EXPECT_EQ(form->phoneHint(), nullptr);
    EXPECT_EQ(form->copySwitch(), nullptr);
    EXPECT_EQ(form->nameField()->text(), "Gulberg");
    EXPECT_EQ(form->phoneField()->text(), "042 111");
    click(form->saveButton());
    ASSERT_TRUE(until([&] { return w.toast() == "Branch saved"; }));
    const Json sent = requestsTo("PUT", "/api/branches/2").at(0).json();
    // The PUT body leaves copy_products out entirely.
    EXPECT_FALSE(sent.contains("copy_products"));
    EXPECT_EQ(sent["name"], "Gulberg");
}

TEST_F(BranchesTest, ARefusedSaveStaysInTheSheetWithTheTypedValues) {
    signIn();
    PageWindow w({1280, 800});
    BranchesScreen* page = openPage(w, listAnswer(shopRecord(1, "Bilal Store", true), Json::array(), 1));
    // The hold keeps the 409 answer back until it is released, so the form can be seen in its
    // saving state.
    auto held = std::make_shared<AnswerHold>();
    route("POST /api/branches",
          FakeAnswer::json(Json{{"message", "A branch with this name exists."}}, 409).heldBy(held));
    click(page->addButton());
    auto* form = w.openSheet()->findChild<_BranchForm*>();
    form->nameField()->setText(QStringLiteral("Gulberg"));
    click(form->saveButton());
    ASSERT_TRUE(until([&] { return !requestsTo("POST", "/api/branches").empty(); }));
    // While saving, a second save sends nothing more and Cancel is off.
    EXPECT_TRUE(form->saving());
    EXPECT_FALSE(form->cancelButton()->isEnabled());
    // A second save while the first is still waiting must send nothing; the POST count below stays
    // at 1.
    startDetached(form->save());
    held->release();
    ASSERT_TRUE(until([&] { return !form->saving(); }));
    EXPECT_EQ(requestsTo("POST", "/api/branches").size(), 1u);
    // The service's refusal text appears in the form. The typed name stays and the sheet stays
    // open. With no reload, the GET count stays at 1.
    EXPECT_EQ(form->message()->text(), "A branch with this name exists.");
    EXPECT_EQ(form->nameField()->text(), "Gulberg");
    EXPECT_TRUE(w.openSheet());
    EXPECT_EQ(requestsTo("GET", "/api/branches").size(), 1u);
}

// ---- close, reopen and the busy id

TEST_F(BranchesTest, CloseAsksReopenDoesNotAndEitherRefusalIsAToast) {
    signIn();
    Json closed = shopRecord(3, "DHA");
    closed["closed"] = true;
    PageWindow w({1280, 800});
    BranchesScreen* page =
        openPage(w, listAnswer(shopRecord(1, "Bilal Store", true), Json::array({shopRecord(2, "Gulberg"), closed}), 1));
    auto held = std::make_shared<AnswerHold>();
    // The close answer is held so the busy state can be read. The reopen is refused with 402.
    route("POST /api/branches/2/close", FakeAnswer::json(Json{{"ok", true}}).heldBy(held));
    route("POST /api/branches/3/reopen", FakeAnswer::json(Json{{"message", "Your plan allows 2 branches."}}, 402));

    click(page->cards()[1]->closeButton());
    AppSheet* ask = w.openSheet();
    ASSERT_TRUE(ask);
    EXPECT_EQ(sheetTitle(ask), "Close Gulberg?");
    // Close asks first, with the branch's name in the question. Its body is an empty object.
    click(confirmButton(ask));
    ASSERT_TRUE(until([&] { return !requestsTo("POST", "/api/branches/2/close").empty(); }));
    EXPECT_EQ(requestsTo("POST", "/api/branches/2/close")[0].json(), Json::object());
    // While it runs every Open and Reopen is off.
    EXPECT_EQ(page->busyId(), 2);
    for (_ShopCard* c : page->cards()) {
        if (c->openButton()) EXPECT_FALSE(c->openButton()->isEnabled());
        if (c->reopenButton()) EXPECT_FALSE(c->reopenButton()->isEnabled());
    }
    held->release();
    ASSERT_TRUE(until([&] { return page->busyId() == 0; }));
    // A successful close reloads the list, which makes the second GET.
    EXPECT_EQ(requestsTo("GET", "/api/branches").size(), 2u);

    // Reopen runs without asking; the refusal is an error toast and no reload follows.
    ASSERT_TRUE(until([&] { return !page->view()->loading(); }));
    // cards()[2] is the closed DHA branch. Reopen asks nothing, so no sheet opens.
    click(page->cards()[2]->reopenButton());
    EXPECT_EQ(w.openSheet(), nullptr);
    ASSERT_TRUE(until([&] { return w.toast() == "Your plan allows 2 branches."; }));
    EXPECT_TRUE(w.toastIsError());
    EXPECT_EQ(page->busyId(), 0);
    // After the refusal the busy id is cleared and no reload follows; GET stays at 2.
    EXPECT_EQ(requestsTo("GET", "/api/branches").size(), 2u);
}

// ---- the move to another shop

TEST_F(BranchesTest, OpenCancelledSendsNothingAndUnsentChangesKeepTheDeviceInItsShop) {
    signIn();
    PageWindow w({1280, 800});
    BranchesScreen* page =
        openPage(w, listAnswer(shopRecord(1, "Bilal Store", true), Json::array({shopRecord(2, "Gulberg")}), 1));
    // Sync is started and the recorded requests are cleared, so the counts below cover only what
    // the switch sends.
    runTask(SyncService::instance().start());
    service.clearRequests();

    // Cancelled: false, nothing sent.
    bool result = true;
    bool done = false;
    // The coroutine gets its pointers as parameters, which are copied into its frame. A lambda's
    // captures live in the temporary lambda object, which ends before the coroutine resumes.
    startDetached([](QWidget* context, bool* result, bool* done) -> QCoro::Task<> {
        *result = co_await openShop(context, 2, QStringLiteral("Gulberg"));
        *done = true;
    }(page, &result, &done));
    AppSheet* ask = w.openSheet();
    ASSERT_TRUE(ask);
    EXPECT_EQ(sheetTitle(ask), "Open Gulberg?");
    ask->dismiss();
    ASSERT_TRUE(until([&] { return done; }));
    EXPECT_FALSE(result);
    // Dismissing the question makes openShop return false and send no request at all.
    EXPECT_EQ(service.requestCount(), 0u);

    // A change not sent yet: the switch refuses, the dialog goes, sync runs again.
    sql("INSERT INTO categories(uid, name) VALUES ('c1', 'Tea')");
    route("POST /api/branches/2/enter", FakeAnswer::json(Json::object()));
    click(page->cards()[1]->openButton());
    ask = w.openSheet();
    ASSERT_TRUE(ask);
    click(confirmButton(ask));
    // The switch is refused with an error toast and the dialog goes. The device stays in shop 1,
    // sync is running again, and the enter request is never sent.
    ASSERT_TRUE(until([&] { return w.toast().startsWith("Some changes on this device are not sent yet."); }));
    EXPECT_TRUE(w.toastIsError());
    EXPECT_EQ(w.openSheet(), nullptr);
    EXPECT_EQ(session().shopId(), "1");
    EXPECT_TRUE(SyncService::instance().running());
    EXPECT_TRUE(requestsTo("POST", "/api/branches/2/enter").empty());
    ASSERT_TRUE(until([&] { return page->busyId() == 0; }));
}

TEST_F(BranchesTest, TheWorkingDialogStaysUntilTheMoveEnds) {
    signIn();
    PageWindow w({1280, 800});
    BranchesScreen* page =
        openPage(w, listAnswer(shopRecord(1, "Bilal Store", true), Json::array({shopRecord(2, "Gulberg")}), 1));
    auto held = std::make_shared<AnswerHold>();
    // The enter answer is held and then refused with 403, so the working dialog can be checked
    // while it waits.
    route("POST /api/branches/2/enter",
          FakeAnswer::json(Json{{"message", "This branch is suspended."}}, 403).heldBy(held));
    click(page->cards()[1]->openButton());
    click(confirmButton(w.openSheet()));
    ASSERT_TRUE(until([&] { return !requestsTo("POST", "/api/branches/2/enter").empty(); }));
    AppSheet* working = w.openSheet();
    ASSERT_TRUE(working);
    auto* body = working->findChild<_Working*>();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->titleText()->shownText(), "Opening Gulberg...");
    // Neither Escape nor a dismissal closes it.
    QTest::keyClick(working, Qt::Key_Escape);
    working->dismiss();
    pump(10);
    EXPECT_FALSE(working->isFinished());
    // The card shows its spinner beside the Open button, and the button keeps the label "Open".
    EXPECT_TRUE(page->cards()[1]->openSpinner()->isVisible());
    EXPECT_EQ(page->cards()[1]->openButton()->shownLabel(), "Open");
    held->release();
    // Once the refusal arrives, the toast shows the service's text, the dialog closes and the shop
    // id stays "1".
    ASSERT_TRUE(until([&] { return w.toast() == "This branch is suspended."; }));
    EXPECT_EQ(w.openSheet(), nullptr);
    EXPECT_EQ(session().shopId(), "1");
    EXPECT_TRUE(until([&] { return page->busyId() == 0; }));
}

// ---- the banner

TEST_F(BranchesTest, TheBannerShowsForABranchWorkedInOrClosed) {
    struct Case {
        Json branch;
        bool shows, acting, closed;
    };
    // Only is_branch set to true counts, not 1. A branch shows the banner only when it is acting
    // or closed. The acting text and the back button follow acting, and the closed text follows
    // closed.
    const std::vector<Case> cases = {
        {Json{{"is_branch", false}, {"acting", true}, {"closed", true}}, false, false, false},
        {Json::object(), false, false, false},
        {Json{{"is_branch", 1}, {"acting", true}}, false, false, false},
        {Json{{"is_branch", true}}, false, false, false},
        {Json{{"is_branch", true}, {"acting", true}, {"main_name", "Bilal Store"}}, true, true, false},
        {Json{{"is_branch", true}, {"closed", true}}, true, false, true},
        {Json{{"is_branch", true}, {"acting", true}, {"closed", true}, {"main_name", "Bilal Store"}}, true, true, true},
    };
    for (const Case& c : cases) {
        // Each case signs in again, so the account carries only that case's branch map.
        signIn(true, c.branch);
        const std::string what = c.branch.dump();
        EXPECT_EQ(BranchBanner::shows(), c.shows) << what;
        if (!c.shows) continue;
        PageWindow w({1280, 800});
        auto* banner = new BranchBanner;
        w.open(banner);
        EXPECT_EQ(banner->actingText()->isVisible(), c.acting) << what;
        EXPECT_EQ(banner->closedText()->isVisible(), c.closed) << what;
        EXPECT_EQ(banner->backButton()->isVisible(), c.acting) << what;
        if (c.acting)
            EXPECT_EQ(banner->actingText()->shownText(), "You are working in Bilal Store, a branch of Bilal Store.");
    }
}

TEST_F(BranchesTest, BackToTheMainShopNamesItMainShopWhenTheNameIsMissing) {
    // An empty main_name makes the back question read "Main shop". The device works in shop 2
    // here.
    signIn(true, Json{{"is_branch", true}, {"acting", true}, {"main_id", 1}, {"main_name", ""}}, "2");
    PageWindow w({1280, 800});
    auto* banner = new BranchBanner;
    w.open(banner);
    click(banner->backButton());
    AppSheet* ask = w.openSheet();
    ASSERT_TRUE(ask);
    EXPECT_EQ(sheetTitle(ask), "Open Main shop?");
    // While the question is open the banner is busy and Back is disabled. Dismissing ends both and
    // sends nothing.
    EXPECT_TRUE(banner->busy());
    EXPECT_FALSE(banner->backButton()->isEnabled());
    ask->dismiss();
    ASSERT_TRUE(until([&] { return !banner->busy(); }));
    EXPECT_TRUE(banner->backButton()->isEnabled());
    EXPECT_EQ(service.requestCount(), 0u);
}

// ---- the switcher

TEST_F(BranchesTest, TheSwitcherListsTheShopsAndPicksOnlyAnotherOne) {
    signIn();
    Json closed = shopRecord(3, "DHA");
    closed["closed"] = true;
    closed["address"] = "Phase 5";
    Json gulberg = shopRecord(2, "Gulberg");
    gulberg["address"] = "Main Boulevard";
    route("GET /api/branches",
          FakeAnswer::json(listAnswer(shopRecord(1, "Bilal Store", true), Json::array({gulberg, closed}), 1)));
    PageWindow w({1280, 800});
    int managed = 0;
    // The callback counts how many times Manage is chosen.
    auto* switcher = new BranchSwitcher([&managed] { ++managed; });
    w.open(switcher);
    EXPECT_EQ(switcher->toolTip(), "Switch shop");
    click(switcher);
    ASSERT_TRUE(switcher->menu());
    _ShopsEntry* entry = switcher->entry();
    ASSERT_TRUE(until([&] { return !entry->loading(); }));
    const QList<QWidget*> rows = entry->rows();
    ASSERT_EQ(rows.size(), 3);
    const std::vector<std::tuple<QString, QString, bool>> shown = {
        {"Bilal Store", "Main shop", true}, {"Gulberg", "Main Boulevard", false}, {"DHA", "Closed", false}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(_ShopsEntry::rowName(rows[i])->shownText(), std::get<0>(shown[i]));
        EXPECT_EQ(_ShopsEntry::rowLine(rows[i])->shownText(), std::get<1>(shown[i]));
        EXPECT_EQ(_ShopsEntry::rowChecked(rows[i]), std::get<2>(shown[i]));
    }
    EXPECT_EQ(switcher->currentId(), 1);
    // names() maps a shop id to its name, so id 3 gives "DHA".
    EXPECT_EQ(switcher->names().value(3), "DHA");

    // The current shop: the menu closes and nothing is asked.
    click(rows[0]);
    pump(10);
    EXPECT_EQ(w.openSheet(), nullptr);
    // Another shop: "Open DHA?".
    switcher->_picked(3);
    AppSheet* ask = w.openSheet();
    ASSERT_TRUE(ask);
    EXPECT_EQ(sheetTitle(ask), "Open DHA?");
    ask->dismiss();
    pump(10);
    // The Manage entry calls the callback given to the switcher.
    switcher->_picked(BranchSwitcher::kManage);
    EXPECT_EQ(managed, 1);
    // Every opening loads the list again.
    const size_t loads = requestsTo("GET", "/api/branches").size();
    click(switcher);
    ASSERT_TRUE(until([&] { return switcher->entry() && !switcher->entry()->loading(); }));
    EXPECT_EQ(requestsTo("GET", "/api/branches").size(), loads + 1);
    switcher->menu()->close();
}

TEST_F(BranchesTest, AnUnreachableServiceShowsWhyAndManageStillWorks) {
    signIn();
    // A dropped connection gives the network message and no rows, while Manage still calls its
    // callback.
    route("GET /api/branches", FakeAnswer::dropped());
    PageWindow w({1280, 800});
    int managed = 0;
    auto* switcher = new BranchSwitcher([&managed] { ++managed; });
    w.open(switcher);
    click(switcher);
    _ShopsEntry* entry = switcher->entry();
    ASSERT_TRUE(until([&] { return !entry->loading(); }));
    EXPECT_EQ(entry->statusText()->shownText(), "No internet connection. Check your network and try again.");
    EXPECT_TRUE(entry->rows().isEmpty());
    switcher->manageAction()->trigger();
    EXPECT_EQ(managed, 1);
    switcher->menu()->close();
}

// ---- pictures

TEST_F(BranchesTest, Gallery) {
    // Signed in with an empty branch map, so this part has no banner.
    signIn(true, Json::object());
    Json main = shopRecord(1, "Bilal Store", true);
    main["address"] = "Liberty Market, Lahore";
    main["phone"] = "0300 1234567";
    main["sales_today"] = 45200;
    main["bills_today"] = 38;
    main["sales_month"] = 1250000;
    main["bills_month"] = 911;
    main["products"] = 420;
    main["staff"] = 3;
    main["last_sale_at"] = "2026-12-14 18:42:00";
    Json gulberg = shopRecord(2, "Gulberg Branch");
    gulberg["address"] = "Main Boulevard, Gulberg III";
    gulberg["products"] = 2;
    Json dha = shopRecord(3, "DHA Branch");
    dha["closed"] = true;
    dha["last_sale_at"] = "2026-11-30 09:05:00";
    dha["bills_month"] = 12;
    {
        PageWindow w({1280, 800});
        BranchesScreen* page = openPage(w, listAnswer(main, Json::array({gulberg, dha}), 1));
        // Every look is rendered, and the page is checked for full translation in the Urdu looks.
        renderGallery(w.window, "branches", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(page)) << look.size.toStdString();
        });
        click(page->cards()[1]->editButton());
        AppSheet* sheet = w.openSheet();
        ASSERT_TRUE(sheet);
        renderGallery(w.window, "branches-sheet", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(sheet)) << look.size.toStdString();
        });
        sheet->dismiss();
        pump(10);
        click(page->addButton());
        sheet = w.openSheet();
        ASSERT_TRUE(sheet);
        renderGallery(w.window, "branches-new", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(sheet)) << look.size.toStdString();
        });
        sheet->dismiss();
        pump(10);
        // The question names the branch, filled in when it opens: asked afresh in each language.
        AppSheet* ask = nullptr;
        renderGallery(w.window, "branches-close", kGallerySizes, [&](const GalleryLook& look) {
            if (ask) ask->dismiss();
            pump(10);
            click(page->cards()[1]->closeButton());
            ask = w.openSheet();
            ASSERT_TRUE(ask);
            if (look.lang == QLatin1String("ur")) {
                QStringList shown;
                for (KitText* t : ask->findChildren<KitText*>()) shown << t->shownText();
                EXPECT_TRUE(shown.contains("Gulberg Branch band karein?")) << shown.join('|').toStdString();
                // The body text is compared through kasro::tr, so its Urdu wording is not written
                // out here.
                EXPECT_TRUE(shown.contains(kasro::tr(QStringLiteral(
                    "Its records stay and can be viewed, but nothing new can be added while it is closed. You can "
                    "reopen it at any time."))))
                    << shown.join(QLatin1Char('|')).toStdString();
            }
        });
        // The last question left open by the loop is closed before the window goes.
        ask->dismiss();
        pump(10);
    }
    {
        PageWindow w({1280, 800});
        BranchesScreen* page = openPage(w, listAnswer(main, Json::array(), 1));
        renderGallery(w.window, "branches-none", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(page)) << look.size.toStdString();
        });
    }
    {
        // The working dialog over the page.
        PageWindow w({1280, 800});
        auto* page = new QWidget;
        w.open(page);
        // The working dialog is built directly with the confirm look and a 380-pixel width,
        // without starting a move.
        auto* sheet = new AppSheet(w.frame, AppSheet::Look::Confirm, {.maxWidth = 380});
        sheet->setContent(new _Working(QStringLiteral("Gulberg Branch")));
        sheet->show();
        renderGallery(w.window, "branches-working", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(sheet)) << look.size.toStdString();
        });
    }
    {
        // An acting branch that is also closed, in shop 3. The banner shows both texts and the
        // back button.
        signIn(
            true,
            Json{{"is_branch", true}, {"acting", true}, {"closed", true}, {"main_id", 1}, {"main_name", "Bilal Store"}},
            "3");
        // The shop_name setting gives the switcher a shop name to show.
        runTask(session().saveSettings(oneSetting(QStringLiteral("shop_name"), QStringLiteral("DHA Branch"))));
        PageWindow w({1280, 800});
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        auto* banner = new BranchBanner;
        col->addWidget(banner);
        // An empty callback is enough, since Manage is never chosen here.
        auto* switcher = new BranchSwitcher({});
        col->addWidget(switcher, 0, Qt::AlignRight);
        col->addStretch(1);
        w.open(box);
        renderGallery(w.window, "branches-banner", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(box)) << look.size.toStdString();
        });
    }
}

}  // namespace branches_tests
}  // namespace kasro::test

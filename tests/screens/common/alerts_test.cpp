// The alerts panel, the bell, the notification switch and where alerts lead; pictures of the panel
// and the bell in build/gallery/alerts-*.png.
#include <QTest>

#include "app_state/session_fixture.h"
#include "app_state/stock_alerts.h"
#include "core/notify.h"
#include "core/theme.h"
#include "screens/common/alerts_center.h"
#include "screens/common/alerts_panel.h"
#include "screens/products/filtered_medicines.h"
#include "screens/products/medicines_view.h"
#include "screens/stock/near_expiry_screen.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/app_style.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_fixture.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_switch.h"
#include "widgets/kit_text.h"
#include "widgets/page_stack.h"
#include "widgets/shell_nav.h"

namespace kasro::test {
namespace {

// A window as the shell will hold it: an application frame with a header row carrying both bells.
struct AlertsWindow {
    explicit AlertsWindow(QSize size) {
        window = new QWidget;
        auto* outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        page = new QWidget;
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(16, 10, 16, 10);
        auto* header = new QHBoxLayout;
        header->addWidget(new KitText(QStringLiteral("Dashboard"), TextStyle{20, 700}), 1);
        // The bell built with true is read through its button and badge, and the one built with
        // false through its chip.
        icon = new AlertBell(true);
        chip = new AlertBell(false);
        header->addWidget(icon);
        header->addWidget(chip);
        col->addLayout(header);
        col->addStretch(1);
        frame = new AppFrame(page, window);
        outer->addWidget(frame);
        window->resize(size);
        window->show();
        // One round of events lets the window lay out before tests measure where sheets land.
        QApplication::processEvents();
    }
    // Deleting the window takes its child widgets with it, including any sheets opened inside the
    // frame.
    ~AlertsWindow() { delete window; }
    // Sheets that are finished are skipped. After a close or a row tap this returns nullptr even
    // while the finished sheet is still a child of the frame.
    AlertsPanel* panel() const {
        const auto sheets = frame->findChildren<AppSheet*>();
        for (AppSheet* s : sheets)
            if (!s->isFinished())
                if (auto* p = s->findChild<AlertsPanel*>()) return p;
        return nullptr;
    }
    QWidget* window;
    QWidget* page;
    AppFrame* frame;
    AlertBell* icon;
    AlertBell* chip;
};

class AlertsTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // Notice and alert state are reset first, so no count or mute carries over from an earlier
        // test.
        Notify::_reset();
        StockAlerts::instance()._reset();
        // The counts are scripted through the fake service; the routed read has its own test.
        StockAlerts::fetchForTests = [](QString path, ApiClient::Query query) {
            return ApiClient::instance().remoteGet(path, query);
        };
        signIn(R"({"role":"owner","name":"Asad"})");
        // Empty product and batch lists answer the pages that a row tap opens.
        route("GET /api/medicines", FakeAnswer::json(Json{{"rows", Json::array()}, {"total", 0}}));
        route("GET /api/inventory/batches", FakeAnswer::json(Json{{"rows", Json::array()}, {"total", 0}}));
    }
    void TearDown() override {
        StockAlerts::fetchForTests = nullptr;
        StockAlerts::instance()._reset();
        AlertsCenter::messenger = nullptr;
        Notify::_reset();
        // Setting the test-run variable again undoes showsNotices, so later tests once more hide
        // the notification switch.
        qputenv(Notify::kTestRunVariable, "1");
        SessionTest::TearDown();
    }
    // Saves a shop id, keeps the account with an empty branch and sets a token so requests go out
    // signed in. The cashier test calls it a second time to switch roles.
    void signIn(const char* user) {
        runTask(session().saveSettings(oneSetting(QStringLiteral("shop_id"), QStringLiteral("7"))));
        Json a = Json::object();
        a["user"] = Json::parse(user);
        a["branch"] = Json::object();
        runTask(session()._keepAccount(a));
        ApiClient::instance().token = "t";
    }
    // Scripts the inventory summary with a 30-day alert window and refreshes the stock alerts at
    // once. settle then lets the bells and any open panel redraw from the new counts.
    void summary(int out, int low, int expiring, int expired) {
        Json s = Json::object();
        s["out"] = out;
        s["low"] = low;
        s["expiring"] = expiring;
        s["expired_batches"] = expired;
        s["alert_days"] = 30;
        route("GET /api/inventory/summary", FakeAnswer::json(s));
        runTask(StockAlerts::instance().refresh());
        settle();
    }
    // Without the test-run variable the notification switch is shown, as in a real run.
    static void showsNotices() { qunsetenv(Notify::kTestRunVariable); }
};

TEST_F(AlertsTest, WithoutStockRightsThePanelIsEmptyAndTheBellHasNoBadge) {
    // The first summary, taken as owner, has non-zero counts. After switching to a cashier whose
    // perms hold only sales and customers, the same counts still leave the bell at zero.
    summary(2, 5, 1, 1);
    signIn(R"({"role":"cashier","perms":["sales","customers"]})");
    summary(2, 5, 1, 1);
    AlertsWindow w({1280, 800});
    EXPECT_EQ(w.icon->count(), 0);
    EXPECT_FALSE(w.icon->badge()->isVisible());
    EXPECT_EQ(w.icon->button()->iconName(), "notifications_none");
    EXPECT_FALSE(w.chip->chip()->badge()->isVisible());
    // With no alerts to show, the chip takes the ok tone.
    EXPECT_EQ(w.chip->chip()->tone(), Tone::ok);

    QTest::mouseClick(w.icon->button(), Qt::LeftButton);
    settle();
    ASSERT_NE(w.panel(), nullptr);
    EXPECT_TRUE(w.panel()->rows().isEmpty());
    EXPECT_TRUE(w.panel()->emptyNote()->isVisible());
    EXPECT_EQ(w.panel()->emptyNote()->shownText(), "All is well. No alerts are waiting.");
    // A test run: the notification switch is an empty gap.
    EXPECT_FALSE(w.panel()->notifyRow()->toggle()->isVisible());
}

TEST_F(AlertsTest, RowsBellAndChipFollowTheCounts) {
    // The window exists before the counts arrive, so the bells must follow later refreshes, not
    // only the state at construction.
    AlertsWindow w({1280, 800});
    summary(2, 5, 1, 3);
    const QList<_AlertItem> items = _items();
    // Four rows, one per non-zero count, as the later summary of 0,1,0,0 leaving a single row
    // shows. The badge shows this row count, 4, not the sum of the counts.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].kind, "out");
    EXPECT_EQ(items[0].tone, Tone::bad);
    EXPECT_EQ(items[1].kind, "low");
    EXPECT_EQ(items[1].tone, Tone::warn);
    EXPECT_EQ(items[2].kind, "expiry");
    EXPECT_EQ(items[2].icon, "warning_amber");
    EXPECT_EQ(items[3].icon, "event_busy");

    EXPECT_EQ(w.icon->count(), 4);
    EXPECT_TRUE(w.icon->bad());
    EXPECT_TRUE(w.icon->badge()->isVisible());
    EXPECT_EQ(w.icon->badge()->text(), "4");
    EXPECT_EQ(w.icon->button()->iconName(), "notifications_active");
    EXPECT_EQ(w.chip->chip()->tone(), Tone::bad);
    EXPECT_EQ(w.chip->chip()->count(), 4);

    w.chip->open();
    settle();
    AlertsPanel* panel = w.panel();
    ASSERT_NE(panel, nullptr);
    QStringList titles, subtitles;
    for (AlertRow* row : panel->rows()) {
        titles << row->titleText()->shownText();
        subtitles << row->subtitleText()->shownText();
    }
    // The low row reads 3 with low at 5 and out at 2, matching 5 less the 2 already out. The
    // expired row comes before the expiring one.
    EXPECT_EQ(titles, QStringList({"2 products out of stock", "3 products running low",
                                   "3 expired batches: remove them from stock", "1 batch expires within 30 days"}));
    EXPECT_EQ(subtitles.first(), "Buy stock before customers ask for them");
    EXPECT_FALSE(panel->emptyNote()->isVisible());
    // The panel hangs from the top right corner on the wide layout.
    QWidget* sheetPanel = panel->parentWidget();
    EXPECT_EQ(sheetPanel->width(), 380);
    EXPECT_EQ(sheetPanel->geometry().top(), 60);
    // QRect::right is one less than the far edge, hence the +1 when checking the 16-pixel inset
    // from the frame's right side.
    EXPECT_EQ(sheetPanel->geometry().right() + 1, w.frame->width() - 16);

    // Stock bought: the open panel and the bells follow.
    summary(0, 1, 0, 0);
    ASSERT_EQ(panel->rows().size(), 1);
    EXPECT_EQ(panel->rows()[0]->titleText()->shownText(), "1 product running low");
    // With no out-of-stock or expired counts left, bad clears and the chip drops to the warn tone.
    EXPECT_FALSE(w.icon->bad());
    EXPECT_EQ(w.chip->chip()->tone(), Tone::warn);
    // Not bad: the bell and its badge in amber, not red.
    const QImage badge = w.icon->badge()->grab().toImage();
    // The pixel is sampled 3 in from the left at mid height, and a tolerance of 30 allows for
    // antialiasing.
    const QColor fill = badge.pixelColor(QPoint(3, badge.height() / 2));
    EXPECT_NEAR(fill.red(), AppColors::amberInk().red(), 30);
    EXPECT_NEAR(fill.green(), AppColors::amberInk().green(), 30);
    // Closing leaves no unfinished sheet, so panel() returns nullptr.
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(w.panel(), nullptr);
}

TEST_F(AlertsTest, ARowTapClosesThePanelAndOpensItsPage) {
    summary(2, 2, 0, 0);
    {
        // Outside a shell: pushed over the window, closed by its back button.
        AlertsWindow w({600, 900});
        w.icon->open();
        settle();
        ASSERT_NE(w.panel(), nullptr);
        // At 600 wide the panel opens as a bottom sheet instead of hanging from the corner.
        EXPECT_TRUE(static_cast<AppSheet*>(w.panel()->parentWidget()->parentWidget())->isBottomSheet());
        // The first row is the out-of-stock one, so its page filters on out and tags its view with
        // that kind appended.
        QTest::mouseClick(w.panel()->rows()[0], Qt::LeftButton);
        settle();
        EXPECT_EQ(w.panel(), nullptr);
        auto* stack = w.frame->findChild<PageStack*>();
        ASSERT_NE(stack, nullptr);
        auto* page = qobject_cast<_FilteredMedicines*>(stack->top());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->bar()->titleText()->shownText(), "Out of stock");
        EXPECT_EQ(page->view()->filter(), "out");
        EXPECT_EQ(page->view()->tag(), "alertMedsout");
        // The bar's menu button acts as back here; afterwards no PageStack remains in the frame.
        QTest::mouseClick(page->bar()->menuButton(), Qt::LeftButton);
        settle();
        EXPECT_EQ(w.frame->findChild<PageStack*>(), nullptr);
    }
    {
        // Inside the shell: the shell opens it as a menu page.
        auto* content = new QWidget;
        auto* nav = new ShellNav(content);
        QString title;
        std::unique_ptr<QWidget> opened;
        // The shell's hook receives the title and page instead of a stack push. Taking the page
        // into the unique_ptr frees it when the block ends.
        nav->openPage = [&title, &opened](QString t, QWidget* p) {
            title = t;
            opened.reset(p);
            return finished();
        };
        KitWindow w(1280, 800);
        // The bell sits inside the nav's content, so a row tap goes through the shell's openPage
        // instead of a frame stack.
        auto* bell = new AlertBell(false, content);
        w.add(nav);
        bell->open();
        settle();
        auto* panel = w.frame->findChild<AlertsPanel*>();
        ASSERT_NE(panel, nullptr);
        QTest::mouseClick(panel->rows()[0], Qt::LeftButton);
        settle();
        EXPECT_EQ(title, "Products");
        EXPECT_NE(qobject_cast<_FilteredMedicines*>(opened.get()), nullptr);
    }
}

TEST_F(AlertsTest, PageForEachKind) {
    struct Case {
        QString kind, title, heading;
    };
    // An empty kind falls back to the near expiry screen, like expiry itself, and that screen has
    // no filtered heading to check.
    for (const Case& c : {Case{"out", "Products", "Out of stock"}, Case{"low", "Products", "Low stock"},
                          Case{"expiry", "Near expiry", ""}, Case{"", "Near expiry", ""}}) {
        auto [title, page] = AlertsCenter::pageFor(c.kind);
        // The test owns each returned page and frees it at the end of the round.
        std::unique_ptr<QWidget> owned(page);
        EXPECT_EQ(title, c.title);
        if (c.heading.isEmpty()) {
            EXPECT_NE(qobject_cast<NearExpiryScreen*>(page), nullptr) << c.kind.toStdString();
        } else {
            auto* filtered = qobject_cast<_FilteredMedicines*>(page);
            ASSERT_NE(filtered, nullptr);
            EXPECT_EQ(filtered->bar()->titleText()->text(), c.heading);
            EXPECT_EQ(filtered->view()->filter(), c.kind);
        }
    }
}

TEST_F(AlertsTest, TheToastIsRedLastsFiveSecondsAndNeedsAMessengerOnScreen) {
    AlertsCenter::toast(QStringLiteral("A product is now out of stock"));  // nothing attached: dropped
    AlertsWindow w({1280, 800});
    AlertsCenter::attach(w.frame);
    w.window->hide();
    // While the window is hidden no toast appears, even though a messenger is attached.
    AlertsCenter::toast(QStringLiteral("A product is now out of stock"));
    EXPECT_EQ(w.frame->currentToast(), nullptr);
    w.window->show();
    settle();
    AlertsCenter::toast(QStringLiteral("A product is now out of stock"));
    Toast* first = w.frame->currentToast();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->timeoutMs(), 5000);
    EXPECT_EQ(first->background(), AppColors::redInk());
    // The stock alerts toast here once attached; the newest wins.
    ASSERT_TRUE(StockAlerts::instance().toast);
    StockAlerts::instance().toast(QStringLiteral("1 batch has expired"));
    ASSERT_NE(w.frame->currentToast(), nullptr);
    EXPECT_EQ(w.frame->currentToast()->message(), "1 batch has expired");
}

TEST_F(AlertsTest, TheSwitchWithoutANotificationServiceSaysSo) {
    showsNotices();
    // With the service unavailable, enabled holds false. waitUntil still succeeds because the
    // optional has a value.
    platform.notifications->available = false;
    AlertsWindow w({1280, 800});
    w.icon->open();
    waitUntil([&] { return w.panel() && w.panel()->notifyRow()->enabled(); });
    _NotifyRow* row = w.panel()->notifyRow();
    ASSERT_TRUE(row->enabled().has_value());
    EXPECT_FALSE(*row->enabled());
    EXPECT_TRUE(row->toggle()->isVisible());
    EXPECT_FALSE(row->toggle()->isChecked());
    EXPECT_EQ(row->text()->shownText(), "Notifications are off for this device.");
    // Switching on without a service shows an error toast and leaves the switch off; no notice is
    // sent.
    QTest::mouseClick(row->toggle(), Qt::LeftButton);
    waitUntil([&] { return w.frame->currentToast() != nullptr; });
    ASSERT_NE(w.frame->currentToast(), nullptr);
    EXPECT_EQ(w.frame->currentToast()->message(), "Notifications are off for Kasro. Allow them in the phone settings.");
    EXPECT_TRUE(w.frame->currentToast()->isError());
    EXPECT_FALSE(row->toggle()->isChecked());
    EXPECT_TRUE(platform.notifications->shown.isEmpty());
}

TEST_F(AlertsTest, TheSwitchAllowsMutesAndUnmutes) {
    showsNotices();
    platform.notifications->available = false;
    AlertsWindow w({1280, 800});
    w.icon->open();
    waitUntil([&] { return w.panel() && w.panel()->notifyRow()->enabled(); });
    _NotifyRow* row = w.panel()->notifyRow();
    ASSERT_TRUE(row->enabled().has_value());

    // The permission step: the service is there now; a test notice confirms it.
    platform.notifications->available = true;
    // Starting muted shows that a successful switch-on also clears the mute.
    runTask(Notify::setMuted(true));
    QTest::mouseClick(row->toggle(), Qt::LeftButton);
    waitUntil([&] { return !platform.notifications->shown.isEmpty(); });
    ASSERT_EQ(platform.notifications->shown.size(), 1);
    EXPECT_EQ(platform.notifications->shown[0].id, 9);
    EXPECT_EQ(platform.notifications->shown[0].title, "Notifications are on");
    EXPECT_FALSE(Notify::muted);
    EXPECT_TRUE(row->toggle()->isChecked());
    EXPECT_EQ(row->text()->shownText(), "Notifications are on for this device.");

    // pump(20) gives the mute task time to finish; the mute is then stored in settings as
    // notify_off with the value 1.
    QTest::mouseClick(row->toggle(), Qt::LeftButton);
    pump(20);
    EXPECT_TRUE(Notify::muted);
    EXPECT_FALSE(row->toggle()->isChecked());
    EXPECT_EQ(settingsInDb().value("notify_off"), "1");
    QTest::mouseClick(row->toggle(), Qt::LeftButton);
    pump(20);
    EXPECT_FALSE(Notify::muted);
    EXPECT_EQ(platform.notifications->shown.size(), 1);  // the test notice only after the permission step
}

TEST_F(AlertsTest, Gallery) {
    showsNotices();
    // The pictures show the application as it runs: its palette and style sheet installed.
    AppStyle::install();
    summary(2, 5, 1, 3);
    // The first round draws the panel with alerts and the second draws it empty, with all counts
    // scripted to zero before its window is built.
    for (const bool empty : {false, true}) {
        if (empty) summary(0, 0, 0, 0);
        AlertsWindow w({1280, 800});
        // The QPointer turns null if the dismissed sheet is deleted, so the next look never
        // touches a deleted sheet.
        QPointer<AppSheet> sheet;
        renderGallery(w.window, empty ? QStringLiteral("alerts-empty") : QStringLiteral("alerts-panel"), kGallerySizes,
                      [&](const GalleryLook&) {
                          // The panel takes the look of the layout it opens in.
                          if (sheet) sheet->dismiss();
                          // Settling after the dismissal lets the old sheet close before a new one
                          // opens for the next size.
                          settle();
                          w.chip->open();
                          waitUntil([&] { return w.panel() && w.panel()->notifyRow()->enabled(); });
                          sheet = w.frame->findChild<AppSheet*>();
                          pump(30);
                      });
        // A panel is opened again before checking that every shown text is translated.
        w.chip->open();
        waitUntil([&] { return w.panel() && w.panel()->notifyRow()->enabled(); });
        EXPECT_TRUE(fullyTranslated(w.window));
    }
    // The bells alone, in the header: products running low and batches near expiry (the warn tone).
    summary(0, 2, 1, 0);
    AlertsWindow w({1280, 800});
    EXPECT_EQ(w.chip->chip()->tone(), Tone::warn);
    renderGallery(w.window, QStringLiteral("alerts-bell"), kGallerySizes);
    EXPECT_TRUE(fullyTranslated(w.window));
    // And the pages the rows lead to, with rows in them.
    Json products = Json::array();
    for (const char* name : {"Sugar 1 kg", "Green tea 200 g", "Basmati rice 5 kg"})
        products.push_back(Json{{"uid", name}, {"name", name}, {"category", "Grocery"}, {"stock", 2}});
    // These routes replace the empty answers from SetUp, so the pages the rows lead to render with
    // content.
    route("GET /api/medicines", FakeAnswer::json(Json{{"rows", products}, {"total", 3}}));
    Json batches = Json::array();
    batches.push_back(Json{{"name", "Panadol 500 mg"}, {"batch_no", "B-104"}, {"expiry", "2024-06-20"}, {"qty", 40}});
    batches.push_back(Json{{"name", "Cough syrup"}, {"batch_no", "7"}, {"expiry", "2024-07-02"}, {"qty", 6}});
    route("GET /api/inventory/batches", FakeAnswer::json(Json{{"rows", batches}, {"total", 2}}));
    PageStack* stack = PageStack::forContext(w.page);
    stack->push(AlertsCenter::pageFor("low").second);
    renderGallery(w.window, QStringLiteral("alerts-low-page"), kGallerySizes);
    EXPECT_TRUE(fullyTranslated(w.window));
    stack->popToFirst();
    // The stack is fetched afresh after popToFirst instead of reusing the earlier pointer.
    stack = PageStack::forContext(w.page);
    stack->push(AlertsCenter::pageFor("expiry").second);
    renderGallery(w.window, QStringLiteral("alerts-expiry-page"), kGallerySizes);
    EXPECT_TRUE(fullyTranslated(w.window));
    // Uninstalling the style restores the plain look for the tests that follow.
    AppStyle::uninstall();
}

}  // namespace
}  // namespace kasro::test

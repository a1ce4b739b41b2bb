// The screen table: every row opens its page for the owner, and a user without a row's permission
// never sees its entry (menu, function key, tab, header). openScreen: the one way a page opens another.
#include <QTest>
#include <QVBoxLayout>
#include <map>

#include "app_state/session_fixture.h"
#include "app_state/stock_alerts.h"
#include "app_state/updates.h"
#include "core/detached_task.h"
#include "core/perms.h"
#include "screens/common/pos_fullscreen.h"
#include "screens/screens.h"
#include "screens/shell/app_drawer.h"
#include "screens/shell/desktop_header.h"
#include "screens/shell/home_shell.h"
#include "widgets/feedback.h"
#include "widgets/guarded.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/page_stack.h"

namespace kasro::test {
namespace {

// The window as the root gate holds the shell.
struct TableWindow {
    // Builds a bare top widget with no margins around an AppFrame, which holds a PageStack whose
    // first page is the HomeShell. The window is shown and pumped so the shell lays out before
    // tests touch it.
    explicit TableWindow(QSize size) {
        window = new QWidget;
        auto* outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        shell = new HomeShell;
        stack = new PageStack(shell);
        frame = new AppFrame(stack, window);
        outer->addWidget(frame);
        window->resize(size);
        window->show();
        pump(20);
    }
    // Deleting the top widget takes its children with it, the frame included.
    ~TableWindow() { delete window; }
    void key(const QString& name) {
        // Maps a name like "F5" to Qt::Key_F1 + 5 - 1, which is Qt::Key_F5. The name must be "F"
        // followed by its number.
        const int key = Qt::Key_F1 + name.mid(1).toInt() - 1;
        // The key goes to the focused widget when one has focus, and to the shell otherwise, the
        // way a user's press would arrive.
        QTest::keyClick(shell->window()->focusWidget() ? shell->window()->focusWidget() : shell, Qt::Key(key));
        pump(10);
    }
    // Empty when no toast is showing.
    QString toast() const { return frame->currentToast() ? frame->currentToast()->message() : QString(); }
    QWidget* window;
    HomeShell* shell;
    PageStack* stack;
    AppFrame* frame;
};

// Whether the page shows that heading (its top bar's title, or the title of its own bar).
bool showsHeading(QWidget* page, const QString& heading) {
    for (KitText* t : page->findChildren<KitText*>())
        if (t->text() == heading) return true;
    return false;
}

class ScreenTableTest : public SessionTest {
protected:
    // Resets both singletons and leaves full-screen selling, so one test's state cannot reach the
    // next. Empty answers for the medicine, batch and stock-summary requests (all counts zero, 30
    // alert days) let pages that load at once build with no data.
    void SetUp() override {
        SessionTest::SetUp();
        StockAlerts::instance()._reset();
        // Sends stock-alert fetches through ApiClient's remote get for the whole test; TearDown
        // clears the hook.
        StockAlerts::fetchForTests = [](QString path, ApiClient::Query query) {
            return ApiClient::instance().remoteGet(path, query);
        };
        Updates::instance()._reset();
        PosFullScreen::exit();
        route("GET /api/medicines", FakeAnswer::json(Json{{"rows", Json::array()}, {"total", 0}}));
        route("GET /api/inventory/batches", FakeAnswer::json(Json{{"rows", Json::array()}, {"total", 0}}));
        Json s = Json::object();
        s["out"] = 0;
        s["low"] = 0;
        s["expiring"] = 0;
        s["expired_batches"] = 0;
        s["alert_days"] = 30;
        route("GET /api/inventory/summary", FakeAnswer::json(s));
    }
    // Undoes SetUp before the session fixture's own teardown runs.
    void TearDown() override {
        StockAlerts::fetchForTests = nullptr;
        PosFullScreen::exit();
        StockAlerts::instance()._reset();
        Updates::instance()._reset();
        SessionTest::TearDown();
    }
    // Saves the settings before the account is kept, so the account arrives to a shop with id 7
    // and tables on. The final pump lets the new session's listeners run.
    void signIn(const Json& user) {
        Session::Settings settings;
        settings.insert(QStringLiteral("shop_id"), QStringLiteral("7"));
        settings.insert(QStringLiteral("tables_on"), QStringLiteral("1"));
        runTask(session().saveSettings(settings));
        Json a = Json::object();
        a["user"] = user;
        a["branch"] = Json::object();
        a["shop"] = Json{{"name", "Bilal Store"}};
        runTask(session()._keepAccount(a));
        ApiClient::instance().token = "t";
        pump(5);
    }
    void signInOwner() { signIn(Json{{"role", "owner"}, {"name", "Ali"}}); }
    // A cashier with every right but the row's.
    void signInWithout(const ScreenRow& row) {
        // row.permission may list several keys joined by '|'. Each key is normalized and then
        // taken out of the full permission list.
        QStringList gone;
        for (const QString& key : row.permission.split(QLatin1Char('|'))) gone.append(Perms::normalize(key));
        Json perms = Json::array();
        // An action of an area ("medicines.add") grants the area: it goes with the area.
        auto removed = [&gone](const QString& p) {
            const QString n = Perms::normalize(p);
            for (const QString& g : gone)
                if (n == g || n.startsWith(g + QLatin1Char('.'))) return true;
            return false;
        };
        for (const QString& p : Perms::all())
            if (!removed(p)) perms.push_back(toStd(p));
        signIn(Json{{"role", "cashier"}, {"name", "Sana"}, {"perms", perms}});
    }
};

// Checks the table's own rules: every id is present and unique, each row has a title and a
// builder, groups are known, function keys are unique, any tab use names a tab, and rows exist for
// the five bottom tabs.
TEST_F(ScreenTableTest, RowsAreWellFormed) {
    const ScreenTable& table = screenTable();
    QStringList ids, keys;
    for (const ScreenRow& row : table.rows()) {
        EXPECT_FALSE(row.id.isEmpty());
        EXPECT_FALSE(ids.contains(row.id)) << row.id.toStdString();
        ids.append(row.id);
        EXPECT_FALSE(row.title.isEmpty()) << row.id.toStdString();
        EXPECT_TRUE(bool(row.make)) << row.id.toStdString();
        if (row.group) {
            EXPECT_TRUE(table.groups().contains(*row.group)) << row.id.toStdString();
        }
        if (!row.functionKey.isEmpty()) {
            EXPECT_FALSE(keys.contains(row.functionKey)) << row.functionKey.toStdString();
            keys.append(row.functionKey);
        }
        if (row.tabUse != ScreenRow::TabUse::None) {
            EXPECT_FALSE(row.tab.isEmpty()) << row.id.toStdString();
        }
    }
    for (const char* tab : {"home", "products", "sell", "sales", "customers"})
        EXPECT_NE(table.tabRow(QString::fromLatin1(tab)), nullptr) << tab;
}

TEST_F(ScreenTableTest, EveryRowOpensAPageOfItsTitleForTheOwner) {
    signInOwner();
    for (const ScreenRow& row : screenTable().rows()) {
        if (!row.needs.isEmpty()) continue;  // opened with its arguments below
        // Built with an empty context and owned here, so each page is deleted after its check. The
        // page must not come out as a FailedPart, which openScreen shows for an unknown id or a
        // missing argument.
        std::unique_ptr<QWidget> page(ScreenTable::build(row, {}));
        ASSERT_NE(page, nullptr) << row.id.toStdString();
        EXPECT_EQ(qobject_cast<FailedPart*>(page.get()), nullptr) << row.id.toStdString();
        // The home page has no heading of its own (its bar shows the shop's name): built, it shows its
        // loading view until the figures come.
        const QString heading = row.id == QLatin1String("home") ? QStringLiteral("Loading...") : row.shownHeading();
        EXPECT_TRUE(showsHeading(page.get(), heading)) << row.id.toStdString();
    }
}

TEST_F(ScreenTableTest, TheOwnersMenuKeysAndTabsOpenEveryRow) {
    signInOwner();
    TableWindow w({1280, 800});
    const ScreenTable& table = screenTable();
    // Opens each allowed menu row by invoking its drawer tile's action directly. Tab rows must
    // switch the shell's tab; other rows push a page whose title and heading match. Going home
    // between rows makes each one start from the same place.
    for (const QString& group : table.groups())
        for (const ScreenRow* row : table.menu(group)) {
            if (!row->allowed()) continue;  // a condition that is not the owner's (online mode, a feature)
            _DrawerTile* tile = w.shell->fixedDrawer()->tile(row->title);
            ASSERT_NE(tile, nullptr) << row->id.toStdString();
            tile->item().action(tile);
            pump(10);
            if (row->tabUse == ScreenRow::TabUse::Tab) {
                EXPECT_EQ(w.shell->currentTab(), row->tab) << row->id.toStdString();
            } else {
                EXPECT_EQ(w.shell->openTitle().value_or(QString()), row->title) << row->id.toStdString();
                EXPECT_TRUE(showsHeading(w.shell->menuStack()->top(), row->shownHeading())) << row->id.toStdString();
            }
            w.shell->goTo(QStringLiteral("home"));
            pump(5);
        }
    // Then presses each function key in the same window, with the same checks. A tab opened this
    // way must also have built its page.
    for (const ScreenRow& row : table.rows()) {
        if (row.functionKey.isEmpty()) continue;
        w.key(row.functionKey);
        if (row.tabUse == ScreenRow::TabUse::Tab) {
            EXPECT_EQ(w.shell->currentTab(), row.tab) << row.id.toStdString();
            EXPECT_NE(w.shell->page(row.tab), nullptr);
            EXPECT_EQ(qobject_cast<FailedPart*>(w.shell->page(row.tab)), nullptr) << row.id.toStdString();
        } else {
            EXPECT_EQ(w.shell->openTitle().value_or(QString()), row.title) << row.id.toStdString();
            EXPECT_TRUE(showsHeading(w.shell->menuStack()->top(), row.shownHeading())) << row.id.toStdString();
        }
        w.shell->goTo(QStringLiteral("home"));
        pump(5);
    }
}

// For each row with a permission, a cashier holding every other right signs in. Windows of a wide
// and a narrow size are then built after that sign-in.
TEST_F(ScreenTableTest, AUserWithoutTheRowsPermissionNeverSeesItsEntry) {
    const ScreenTable& table = screenTable();
    int checked = 0;
    for (const ScreenRow& row : table.rows()) {
        if (row.permission.isEmpty()) continue;
        SCOPED_TRACE(row.id.toStdString());
        signInWithout(row);
        ASSERT_FALSE(row.allowed());
        ++checked;
        // Another allowed row of the same title may show an entry of that name.
        auto sameTitleAllowed = [&](bool menuOnly) {
            for (const ScreenRow& other : table.rows())
                if (&other != &row && other.title == row.title && other.allowed() && (!menuOnly || other.group))
                    return true;
            return false;
        };
        for (const QSize size : {QSize(1280, 800), QSize(600, 900)}) {
            TableWindow w(size);
            if (row.group && !sameTitleAllowed(true)) {
                EXPECT_EQ(w.shell->fixedDrawer()->tile(row.title), nullptr);
                EXPECT_EQ(w.shell->slideDrawer()->tile(row.title), nullptr);
            }
            if (row.tabUse == ScreenRow::TabUse::Tab) {
                // A tab row without its right is absent from the shell's tab list and from the
                // bottom bar. For "sell", the sell button and the header's new-sale button also
                // hide.
                EXPECT_FALSE(HomeShell::_tabs().contains(row.tab));
                EXPECT_EQ(w.shell->bottomBar()->item(row.tab), nullptr);
                if (row.tab == QLatin1String("sell")) {
                    EXPECT_FALSE(w.shell->sellButton()->isVisible());
                    EXPECT_FALSE(w.shell->header()->newSaleButton()->isVisible());
                }
            }
            // Function keys are tried only above 900 pixels wide, which means only in the 1280
            // window. The key must toast the permission text and leave the tab and the open page
            // unchanged; hideToast clears the toast before the next try.
            if (!row.functionKey.isEmpty() && size.width() > 900) {
                const QString tabBefore = w.shell->currentTab();
                w.key(row.functionKey);
                EXPECT_EQ(w.toast(), "You do not have permission for this.");
                EXPECT_FALSE(w.shell->openTitle().has_value());
                EXPECT_EQ(w.shell->currentTab(), tabBefore);
                w.frame->hideToast();
            }
        }
    }
    // At least 11 rows carry a permission, so the loop cannot pass while checking only a handful
    // of rows.
    EXPECT_GT(checked, 10);
}

// Pages opened with arguments: each builds its page from them.
TEST_F(ScreenTableTest, EveryRowWithArgumentsBuildsItsPageFromThem) {
    signInOwner();
    // Holds one argument set for each row that needs arguments. A row missing from this map fails
    // the ASSERT below at once.
    const std::map<QString, Json> args{
        {"sales.sale", Json{{"uid", "s1"}}},
        {"sales.quotation", Json{{"uid", "q1"}}},
        {"purchases.purchase", Json{{"uid", "p1"}}},
        {"products.product", Json{{"uid", "m1"}}},
        {"products.edit", Json{{"product", Json{{"uid", "m1"}, {"name", "Cap"}}}}},
        {"accounts.ledger", Json{{"account", 1}}},
        {"customers.customer", Json{{"uid", "c1"}}},
        {"sell.receipt", Json{{"no", "S-1"}, {"sale", Json::object()}}},
    };
    for (const ScreenRow& row : screenTable().rows()) {
        // The checkout needs a bill of the selling screen it opens from (the selling tests open it).
        if (row.needs.isEmpty() || row.id == QLatin1String("sell.checkout")) continue;
        SCOPED_TRACE(row.id.toStdString());
        ASSERT_TRUE(args.contains(row.id));
        const Json& given = args.at(row.id);
        // missing() must report nothing for each set given here.
        EXPECT_TRUE(row.missing(given).isEmpty());
        std::unique_ptr<QWidget> page(ScreenTable::build(row, ScreenContext{.args = given}));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(qobject_cast<FailedPart*>(page.get()), nullptr);
    }
}

// Keeps what the debug log says while it lives.
struct LogLines {
    // Clears earlier lines and installs a handler that appends every message. The handler is a
    // captureless lambda passed as a plain function pointer, so it writes to the static list
    // rather than to this object. The destructor restores the previous handler.
    LogLines() {
        lines().clear();
        previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
    }
    ~LogLines() { qInstallMessageHandler(previous); }
    static QStringList& lines() {
        static QStringList said;
        return said;
    }
    QtMessageHandler previous = nullptr;
};

// Opens the row and keeps the page's answer in `out` once it closes.
QCoro::Task<> openInto(QPointer<QWidget> context, QString id, Json args, std::optional<QVariant>* out) {
    QCoro::Task<QVariant> opening = openScreen(context, std::move(id), std::move(args));
    *out = co_await std::move(opening);
}

TEST_F(ScreenTableTest, OpenScreenRefusesARowTheUserMayNotOpenWithThePermissionToast) {
    // purchases.add is refused for this cashier: a toast shows, no page is pushed (the stack keeps
    // only the shell), and the opener gets an invalid answer at once.
    signInWithout(*screenTable().find(QStringLiteral("purchases.add")));
    TableWindow w({1280, 800});
    std::optional<QVariant> result;
    startDetached(openInto(w.shell, QStringLiteral("purchases.add"), Json::object(), &result));
    pump(5);
    EXPECT_EQ(w.toast(), "You do not have permission for this.");
    EXPECT_EQ(w.stack->depth(), 1);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->isValid());
}

TEST_F(ScreenTableTest, OpenScreenShowsTheNoticeAndLogsAnUnknownIdOrAMissingArgument) {
    signInOwner();
    TableWindow w({1280, 800});
    // Each case gives an id, its args and the log line expected. An unknown id counts as a
    // failure, and so does a needed key that is absent, empty or null, or args that are an array
    // rather than an object.
    const struct {
        const char* id;
        Json args;
        const char* log;
    } cases[] = {
        {"no.such.page", Json{{"uid", "s1"}}, "openScreen: no screen no.such.page"},
        {"sales.sale", Json::object(), "openScreen: sales.sale needs \"uid\""},
        {"sales.sale", Json{{"uid", ""}}, "openScreen: sales.sale needs \"uid\""},
        {"sales.sale", Json{{"uid", nullptr}}, "openScreen: sales.sale needs \"uid\""},
        {"sales.sale", Json::array(), "openScreen: sales.sale needs \"uid\""},
        {"accounts.ledger", Json{{"uid", "s1"}}, "openScreen: accounts.ledger needs \"account\""},
        {"sell.checkout", Json::object(), "openScreen: sell.checkout needs \"bill\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::optional<QVariant> result;
        {
            LogLines log;
            startDetached(openInto(w.shell, QString::fromLatin1(c.id), c.args, &result));
            pump(5);
            EXPECT_TRUE(LogLines::lines().contains(QString::fromLatin1(c.log)))
                << LogLines::lines().join('|').toStdString();
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->isValid());
        // Instead of a toast, a FailedPart page is pushed over the shell. It is popped so the next
        // case starts again at depth 1.
        ASSERT_EQ(w.stack->depth(), 2);
        EXPECT_NE(qobject_cast<FailedPart*>(w.stack->top()), nullptr);
        w.stack->pop();
        pump(2);
    }
    // None of these cases leaves a toast showing.
    EXPECT_TRUE(w.toast().isEmpty());
}

TEST_F(ScreenTableTest, OpenScreenHandsThePageItsArgumentsAndTheOpenerThePagesAnswer) {
    signInOwner();
    TableWindow w({1280, 800});
    Json seen;
    QPointer<QWidget> page;
    // While it lives, ScreenStandIn replaces the products.add builder. Here it captures the args
    // and checks that the opener is the shell.
    ScreenStandIn standIn(QStringLiteral("products.add"), [&](const ScreenContext& context) -> QWidget* {
        seen = context.args;
        EXPECT_EQ(context.from.data(), w.shell);
        page = new QWidget;
        return page;
    });

    // The page closes with the saved product: the opener gets it.
    std::optional<QVariant> result;
    startDetached(openInto(w.shell, QStringLiteral("products.add"), Json{{"name", "Cap"}, {"record", true}}, &result));
    pump(5);
    EXPECT_EQ(seen, (Json{{"name", "Cap"}, {"record", true}}));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(w.stack->top(), page.data());
    EXPECT_FALSE(result.has_value());
    // Closing the page with a value hands that value to the opener. The wait lets the opener's
    // coroutine resume.
    PageStack::closePage(page, QStringLiteral("uid-7"));
    waitUntil([&] { return result.has_value(); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toString(), "uid-7");

    // Closed early (the back button, the page gone): the opener gets none.
    for (const bool deleted : {false, true}) {
        result.reset();
        startDetached(openInto(w.shell, QStringLiteral("products.add"), Json::object(), &result));
        pump(5);
        ASSERT_NE(page, nullptr);
        if (deleted)
            delete page.data();
        else
            w.stack->pop();
        pump(5);
        ASSERT_TRUE(result.has_value()) << deleted;
        EXPECT_FALSE(result->isValid()) << deleted;
        EXPECT_EQ(w.stack->depth(), 1);
    }
}

}  // namespace
}  // namespace kasro::test

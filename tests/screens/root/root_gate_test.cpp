// The root view and its gate, the language switches; pictures in build/gallery/startup-*.png.
#include "screens/root/root_gate.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <future>
#include <memory>
#include <stdexcept>

#include "app_state/session_fixture.h"
#include "core/detached_task.h"
#include "core/lang.h"
#include "core/theme.h"
#include "data/api_exception.h"
#include "data/app_db.h"
#include "screens/account/login_screen.h"
#include "screens/shell/app_drawer.h"
#include "screens/shell/home_shell.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/fonts.h"
#include "widgets/guarded.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/lang_switch.h"
#include "widgets/page_stack.h"

namespace kasro::test {
namespace {

class RootGateTest : public SessionTest {
protected:
    // A fade time of 0 makes each screen swap take effect without waiting. The two routes answer
    // with empty lists.
    void SetUp() override {
        SessionTest::SetUp();
        RootGate::fadeMs = 0;
        route("GET /api/medicines", FakeAnswer::json(Json{{"rows", Json::array()}, {"total", 0}}));
        route("GET /api/inventory/batches", FakeAnswer::json(Json{{"rows", Json::array()}, {"total", 0}}));
    }
    void TearDown() override {
        // The app is deleted before the base teardown, and the fade time goes back to 250 so later
        // tests see it.
        delete app;
        RootGate::fadeMs = 250;
        SessionTest::TearDown();
    }
    void open(QSize size = {1280, 800}) {
        app = new KasroApp;
        app->resize(size);
        app->show();
        pump(20);
    }
    // The stored account, shop id and token are what restore reads to come back signed in.
    void storeSignedIn() {
        storeSettings({{"account_json", R"({"user":{"role":"owner","name":"Ali"},"shop":{"name":"Bilal Store"}})"},
                       {"shop_id", "7"}});
        platform.secureStorage->values["kasro_token"] = "tok-1";
    }
    QWidget* screen() const { return app->gate()->screen(); }
    // Joins the texts of the visible KitText children with '|', so a check can look for any part
    // of what is shown.
    QString shownText(QWidget* root) const {
        QStringList out;
        for (KitText* t : root->findChildren<KitText*>())
            if (t->isVisibleTo(root)) out << t->text();
        return out.join(QLatin1Char('|'));
    }
    KasroApp* app = nullptr;
};

TEST_F(RootGateTest, SplashUntilRestoreEndsThenSignInOrHome) {
    // Each pass resets the session and deletes the app, so the second pass opens fresh from the
    // stored state.
    for (const bool stored : {false, true}) {
        session()._reset();
        if (stored) storeSignedIn();
        open();
        EXPECT_TRUE(qobject_cast<SplashScreen*>(screen()));
        runTask(session().restore());
        waitUntil([&] { return !qobject_cast<SplashScreen*>(screen()); });
        if (stored)
            EXPECT_TRUE(qobject_cast<HomeShell*>(screen()));
        else
            EXPECT_TRUE(qobject_cast<LoginScreen*>(screen()));
        delete app;
        app = nullptr;
    }
}

TEST_F(RootGateTest, TheSplashSaysSoWhileOlderDataIsBeingUpdated) {
    session()._reset();
    open();
    ASSERT_TRUE(qobject_cast<SplashScreen*>(screen()));
    EXPECT_FALSE(shownText(screen()).contains("Updating your data"));
    {
        // The splash shows the updating line only while the mark exists. Leaving the block removes
        // it, and the line must go.
        const AppDb::UpgradeMark upgrading;
        QTRY_VERIFY(shownText(screen()).contains("Updating your data for this version of Kasro"));
    }
    QTRY_VERIFY(!shownText(screen()).contains("Updating your data"));
}

TEST_F(RootGateTest, AnUnopenableDatabaseShowsTheErrorAndTryAgainRecovers) {
    // A folder where the database file belongs cannot be opened.
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("kasro.db"));
    // A folder at the database path makes the open fail.
    ASSERT_TRUE(QDir().mkpath(file));
    // The fixture's database is swapped out for one at the broken path, and it is put back at the
    // end of the test.
    Repo::useDb(nullptr);
    AppDb db(file);
    Repo::useDb(&db);
    open();
    runTask(session().restore());
    waitUntil([&] { return qobject_cast<StartupErrorScreen*>(screen()) != nullptr; });
    auto* error = qobject_cast<StartupErrorScreen*>(screen());
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->error().isEmpty());
    EXPECT_TRUE(shownText(error).contains("Could not open your data"));
    EXPECT_TRUE(shownText(error).contains(error->error()));
    const QString firstError = error->error();

    // The file opens now, but the worker is held by a job that, once let go, closes the connection and
    // puts the folder back: the retry's own open waits behind it and then fails.
    ASSERT_TRUE(QDir().rmdir(file));
    runTask(db.open());
    auto letGo = std::make_shared<std::promise<void>>();
    // The job blocks the database worker until letGo is set. Only then does it close the
    // connection, delete the file and its -wal and -shm files, and recreate the folder.
    QCoro::Task<> holder = db.run([file, held = letGo->get_future().share()](Db& c) {
        held.wait();
        c.close();
        QFile::remove(file);
        QFile::remove(file + QStringLiteral("-wal"));
        QFile::remove(file + QStringLiteral("-shm"));
        QDir().mkpath(file);
    });
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    pump(10);
    // The splash stays up for as long as the retry runs.
    EXPECT_TRUE(qobject_cast<SplashScreen*>(screen()));
    letGo->set_value();
    // Finishing the held job lets the queued retry run against the folder again, so it fails with
    // the same error as before.
    runTask(std::move(holder));
    QTRY_VERIFY(qobject_cast<StartupErrorScreen*>(screen()));
    EXPECT_EQ(qobject_cast<StartupErrorScreen*>(screen())->error(), firstError);

    // Fixed: the sign-in page.
    ASSERT_TRUE(QDir().rmdir(file));
    QTest::mouseClick(qobject_cast<StartupErrorScreen*>(screen())->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<LoginScreen*>(screen()));
    // The app goes first, then the pumps and drain let queued work on db finish. db is local, and
    // the fixture database must be back in use before the test ends.
    delete app;
    app = nullptr;
    pump(20);
    db.drain();
    pump(20);
    Repo::useDb(m_db.get());
}

TEST_F(RootGateTest, ASignedInFlipClosesEveryPushedPage) {
    open();
    runTask(session().restore());
    waitUntil([&] { return qobject_cast<LoginScreen*>(screen()) != nullptr; });
    ASSERT_TRUE(qobject_cast<LoginScreen*>(screen()));
    // The pushed page raises the depth to 2. The signed-in flip must bring it back to 1.
    app->stack()->push(new QWidget);  // the registration page over sign-in
    EXPECT_EQ(app->stack()->depth(), 2);
    storeSignedIn();
    runTask(session().restore());
    waitUntil([&] { return qobject_cast<HomeShell*>(screen()) != nullptr; });
    EXPECT_TRUE(qobject_cast<HomeShell*>(screen()));
    EXPECT_EQ(app->stack()->depth(), 1);

    app->stack()->push(new QWidget);  // a page over the shell, then the service says 401
    // A 401 while signed in returns to sign-in, and any page pushed over the shell is closed.
    session()._onAuthLost(ApiException(QStringLiteral("Unauthorised"), QStringLiteral("unauthorised"), 401));
    waitUntil([&] { return qobject_cast<LoginScreen*>(screen()) != nullptr; });
    EXPECT_TRUE(qobject_cast<LoginScreen*>(screen()));
    EXPECT_EQ(app->stack()->depth(), 1);
}

TEST_F(RootGateTest, ASessionChangeWhileTheShellIsBuiltLeavesOneShell) {
    int changes = 0;
    // The first tab page made emits changed while the shell is still being built. The maker is
    // cleared afterwards so later tests build real pages.
    HomeShell::tabPageMaker = [&changes](const QString&) -> QWidget* {
        if (changes++ == 0) Q_EMIT Session::instance().changed();
        return new QWidget;
    };
    storeSignedIn();
    open();
    runTask(session().restore());
    pump(10);
    HomeShell::tabPageMaker = nullptr;
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(qobject_cast<HomeShell*>(screen()));
    EXPECT_EQ(app->findChildren<HomeShell*>().size(), 1);
}

TEST_F(RootGateTest, APartThatThrowsIsReplacedAndTheRestWorks) {
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    // buildGuarded catches the throw and puts a FailedPart in the broken part's place. The button
    // after it still takes clicks.
    box->addWidget(buildGuarded([]() -> QWidget* { throw std::runtime_error("broken part"); }));
    auto* button = new QPushButton("Still here");
    box->addWidget(button);
    window.show();
    pump(5);
    auto* failed = window.findChild<FailedPart*>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(shownText(failed), "This part could not be shown. Please go back and try again.");
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(TextScale, IsClampedToTheUsableRange) {
    // Scales are held between 0.85 and 1.3, and values already in range pass through unchanged.
    const std::pair<double, double> cases[] = {{2.0, 1.3}, {0.5, 0.85}, {1.0, 1.0}, {1.2, 1.2}, {1.3, 1.3}};
    for (const auto& [given, used] : cases) EXPECT_DOUBLE_EQ(clampTextScale(given), used) << given;
}

TEST_F(RootGateTest, PillAndCardSwitchTheLanguageAndAgree) {
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    auto* pill = new LangToggle;
    auto* card = new LanguageCard;
    box->addWidget(pill);
    box->addWidget(card);
    window.show();
    pump(5);
    QWidget* before = card->englishChip();
    EXPECT_EQ(pill->shownName(), "English");
    EXPECT_EQ(pill->toolTip(), "Language");

    QTest::mouseClick(pill, Qt::LeftButton);
    // The choice shows at once and is saved in the background.
    waitUntil([&] { return Lang::instance().isUrdu() && settingsInDb().value("app_lang") == "ur"; });
    EXPECT_TRUE(Lang::instance().isUrdu());
    EXPECT_EQ(pill->shownName(), "Roman Urdu");
    EXPECT_NE(pill->toolTip(), "Language");
    EXPECT_EQ(card->englishChip(), before);  // nothing was rebuilt
    EXPECT_EQ(settingsInDb().value("app_lang"), "ur");

    // The chip already selected saves nothing.
    storeSettings({{"app_lang", "marker"}});
    QTest::mouseClick(card->urduChip(), Qt::LeftButton);
    pump(20);
    EXPECT_EQ(settingsInDb().value("app_lang"), "marker");

    QTest::mouseClick(card->englishChip(), Qt::LeftButton);
    waitUntil([] { return !Lang::instance().isUrdu(); });
    EXPECT_FALSE(Lang::instance().isUrdu());
    EXPECT_EQ(pill->shownName(), "English");
}

TEST_F(RootGateTest, TheCardsChipsWrapOntoANewRowWhenNarrow) {
    LanguageCard card;
    // At 400 pixels both chips share a row, and at 140 the Urdu chip wraps below.
    for (const int width : {400, 140}) {
        card.resize(width, 300);
        card.show();
        pump(10);
        const QPoint english = card.englishChip()->mapTo(&card, QPoint());
        const QPoint urdu = card.urduChip()->mapTo(&card, QPoint());
        if (width == 400)
            EXPECT_EQ(urdu.y(), english.y());
        else
            EXPECT_GT(urdu.y(), english.y());
        EXPECT_LE(urdu.x() + card.urduChip()->width(), card.width()) << width;  // never cut off at the side
    }
}

TEST_F(RootGateTest, TheDrawerFootCarriesThePill) {
    // Built with false, "home" and a callback that does nothing, the drawer's language row holds a
    // LangToggle.
    AppDrawer drawer(false, QStringLiteral("home"), [](const QString&) {});
    EXPECT_TRUE(drawer.langRow()->findChild<LangToggle*>());
}

TEST_F(RootGateTest, Gallery) {
    QTemporaryDir dir;
    {
        open();
        renderGallery(app, "startup-splash", kGallerySizes);
        delete app;
        app = nullptr;
    }
    {
        QWidget window;
        auto* box = new QVBoxLayout(&window);
        // The session's error is joined at run time and has no table entry; every other text does.
        auto* error = new StartupErrorScreen(QString());
        box->addWidget(error);
        window.show();
        EXPECT_TRUE(fullyTranslated(&window));
        error->setError(QStringLiteral("The app could not open its data on this device. database is locked"));
        renderGallery(&window, "startup-error", kGallerySizes);
    }
    {
        QWidget window;
        auto* box = new QVBoxLayout(&window);
        box->setContentsMargins(24, 24, 24, 24);
        auto* strip = new QWidget;
        strip->setAutoFillBackground(true);
        QPalette palette = strip->palette();
        palette.setColor(QPalette::Window, AppColors::teal700());
        strip->setPalette(palette);
        auto* stripBox = new QHBoxLayout(strip);
        stripBox->addWidget(new LangToggle);
        stripBox->addStretch(1);
        box->addWidget(strip);
        box->addWidget(new LanguageCard);
        box->addStretch(1);
        window.show();
        renderGallery(&window, "startup-language", kGallerySizes);
        EXPECT_TRUE(fullyTranslated(&window));
    }
    {
        // Nothing is stored here, so the restore ends on sign-in. The app is left for TearDown to
        // delete.
        open();
        runTask(session().restore());
        pump(10);
        renderGallery(app, "startup-first", kGallerySizes);
    }
}

}  // namespace
}  // namespace kasro::test

// The low-stock level, the password change and the account deletion cards, and the page that holds
// them; pictures in build/gallery/settings-cards-*.png.
#include "screens/settings/settings_cards.h"

#include <QProgressBar>
#include <QRadioButton>

#include "app_state/bill_book.h"
#include "screens/common/account_kit.h"
#include "screens/settings/settings_fixture.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/tables_screen.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"

namespace kasro::test {
namespace {

// Fixture for the low-stock level card: each test seeds products, signs in and opens the card
// through open().
class LowStockLevelTest : public SettingsTest {
protected:
    // Signs in with a default level of 10 added to any extra settings, shows a fresh card and
    // waits until it reports loaded, then settles layout. EXPECT_TRUE is used because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    _LowStockLevel* open(const char* user = kOwner, Session::Settings extra = {}) {
        extra.insert(QStringLiteral("reorder_default"), QStringLiteral("10"));
        signIn(user, extra);
        auto* card = show(new _LowStockLevel);
        EXPECT_TRUE(waitFor([card] { return card->loaded(); }));
        settle();
        return card;
    }
};

TEST_F(LowStockLevelTest, TheFieldJudgesWhatIsTypedAndTheChoicesFollow) {
    // Two products sit on the default of 10 and one has its own level of 4, which gives the "2
    // products use 10; 1 has its own level." figures.
    addProduct("a", 10);
    addProduct("b", 10);
    addProduct("c", 4);
    _LowStockLevel* card = open();
    // Once loaded, the progress bar is hidden.
    EXPECT_FALSE(card->progress()->isVisible());
    EXPECT_EQ(card->field()->text(), "10");
    EXPECT_EQ(card->figures()->shownText(), "2 products use 10; 1 has its own level.");
    QLineEdit* edit = card->field()->lineEdit();

    // One typed value and what must follow: whether the field shows an error, whether the two
    // scope choices are visible, and whether Save is enabled.
    struct Case {
        const char* typed;
        bool error;
        bool choices;
        bool save;
    };
    // Traced: empty shows nothing and disables Save; 100001 is one past the top and errors; 100000
    // and 0 are the accepted ends; 10 equals the current default, so there is nothing to save;
    // "007" reads as 7; "-5.5" loses its sign and point and arrives as 55, which differs from 10.
    for (const Case& c :
         {Case{"", false, false, false}, Case{"100001", true, false, false}, Case{"100000", false, true, true},
          Case{"0", false, true, true}, Case{"10", false, false, false}, Case{"007", false, true, true},
          Case{"-5.5", false, true, true}}) {
        SCOPED_TRACE(c.typed);
        type(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(card->field()->error().has_value(), c.error);
        if (c.error) {
            EXPECT_EQ(*card->field()->error(), "Enter a number from 0 to 100000");
        }
        EXPECT_EQ(card->defaultChoice()->isVisible(), c.choices);
        EXPECT_EQ(card->saveButton()->isEnabled(), c.save);
    }
    // A minus sign and a decimal point never get in; leading zeros read as the number.
    EXPECT_EQ(edit->text(), "55");
    type(edit, QStringLiteral("007"));
    // The leading zeros are dropped when the text is read as a number.
    EXPECT_EQ(card->typedLevel(), 7);
    // The default choice counts only the products on the old default (a and b), while the all
    // choice counts every product (3).
    EXPECT_EQ(card->defaultChoice()->text(), "Change the 2 products on 10, keep the ones with their own level");
    EXPECT_EQ(card->allChoice()->text(), "Set it for all 3 products");

    // "Set it for all" chosen before the current default is typed again keeps "Save" on.
    card->allChoice()->click();
    // With "all" chosen, retyping the current default hides the default choice, but the scope
    // stays "all". Save stays on because product c at 4 would still move to 10.
    type(edit, QStringLiteral("10"));
    EXPECT_FALSE(card->defaultChoice()->isVisible());
    EXPECT_EQ(card->scope(), "all");
    EXPECT_TRUE(card->saveButton()->isEnabled());
    QTest::mouseClick(card->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !card->busy() && !toast().isEmpty(); }));
    // Only c actually changes, so the count is 1, not 3.
    EXPECT_EQ(toast(), "Low stock level is now 10; 1 product updated");
    // Afterwards every product row in medicines carries level 10.
    EXPECT_EQ(job([](Db& db) { return asInt(db.scalar("SELECT COUNT(*) FROM medicines WHERE reorder_level = 10")); }),
              3);
}

TEST_F(LowStockLevelTest, AnOfflineSaveChangesTheProductsOnTheOldDefaultAndCountsThem) {
    addProduct("a", 10);
    addProduct("b", 10);
    addProduct("c", 4);
    _LowStockLevel* card = open();
    // With the default scope, a and b move from 10 to 7 and c keeps 4.
    type(card->field()->lineEdit(), QStringLiteral("7"));
    QTest::mouseClick(card->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !card->busy() && !toast().isEmpty(); }));
    EXPECT_EQ(toast(), "Low stock level is now 7; 2 products updated");
    // The new default is written both to storage and to the live session, and the figures are
    // recounted against 7.
    EXPECT_EQ(stored(QStringLiteral("reorder_default")), "7");
    EXPECT_EQ(session().setting(QStringLiteral("reorder_default")), "7");
    EXPECT_EQ(card->field()->text(), "7");
    EXPECT_EQ(card->figures()->shownText(), "2 products use 7; 1 has its own level.");
}

TEST_F(LowStockLevelTest, AnOnlineShopWithoutAConnectionKeepsItsDefault) {
    addProduct("a", 10);
    // The fake service drops every PUT to the reorder endpoint, so the online save can never reach
    // it.
    route("PUT /api/shop/reorder", FakeAnswer::dropped());
    ApiClient::Timing fast;
    // A 1 ms retry pause keeps the retries short. The wait below still allows 30 seconds for them
    // to run out.
    fast.retryPause = std::chrono::milliseconds(1);
    ApiClient::instance().setTiming(fast);
    _LowStockLevel* card = open(kOwner, {{"shop_mode", "online"}});
    type(card->field()->lineEdit(), QStringLiteral("25"));
    QTest::mouseClick(card->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !card->busy() && !toast().isEmpty(); }, 30000));
    // ApiClient is a shared instance, so its timing is put back to the defaults once the wait is
    // over.
    ApiClient::instance().setTiming(ApiClient::Timing{});
    EXPECT_EQ(toast(), "Connect to the internet to change the low stock level of an Online shop.");
    // A failed online save leaves the stored default at 10. The typed 25 stays in the field and
    // Save stays enabled, so the user can try again.
    EXPECT_EQ(stored(QStringLiteral("reorder_default")), "10");
    EXPECT_EQ(card->field()->text(), "25");
    EXPECT_TRUE(card->saveButton()->isEnabled());
}

TEST_F(LowStockLevelTest, AnOnlineSaveAsksTheServiceAndKeepsTheNewDefault) {
    addProduct("a", 10);
    // The service answers with a JSON body reporting one changed row.
    route("PUT /api/shop/reorder", FakeAnswer::json(Json{{"changed", 1}}));
    _LowStockLevel* card = open(kOwner, {{"shop_mode", "online"}});
    type(card->field()->lineEdit(), QStringLiteral("12"));
    // Choosing "all" makes the request carry scope "all".
    card->allChoice()->click();
    QTest::mouseClick(card->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !card->busy() && !toast().isEmpty(); }));
    EXPECT_EQ(toast(), "Low stock level is now 12; 1 product updated");
    EXPECT_EQ(stored(QStringLiteral("reorder_default")), "12");
    bool sent = false;
    // Scans every recorded request for the reorder PUT. Its body must carry the level as a number
    // and the chosen scope.
    for (const FakeRequest& r : service.requests())
        if (r.method == "PUT" && r.path == "/api/shop/reorder") {
            sent = true;
            EXPECT_EQ(Json::parse(r.body), (Json{{"level", 12}, {"scope", "all"}}));
        }
    EXPECT_TRUE(sent);
}

TEST_F(LowStockLevelTest, WithoutTheRightToEditProductsOnlyTheFiguresShow) {
    addProduct("a", 10);
    _LowStockLevel* card = open(kCashier);
    // One product takes the singular "uses", while zero takes the plural "have their own level".
    EXPECT_EQ(card->figures()->shownText(), "1 product uses 10; 0 have their own level.");
    // A cashier sees the figures but cannot edit: the field is disabled, Save is hidden and the
    // note explains why.
    EXPECT_FALSE(card->field()->lineEdit()->isEnabled());
    EXPECT_FALSE(card->saveButton()->isVisible());
    EXPECT_TRUE(card->note()->isVisible());
    // Typing into the disabled field must not bring up the scope choices.
    type(card->field()->lineEdit(), QStringLiteral("3"));
    EXPECT_FALSE(card->defaultChoice()->isVisible());
}

TEST_F(LowStockLevelTest, ACountOfOneReadsInTheSingular) {
    // Each step adds products (their level) and the card read anew shows the three texts.
    struct Case {
        std::vector<int> add;
        const char* figures;
        const char* onDefault;
        const char* all;
    };
    const Case cases[] = {
        {{10},
         "1 product uses 10; 0 have their own level.",
         "Change the 1 product on 10, keep the ones with their own level",
         "Set it for the 1 product"},
        {{4},
         "1 product uses 10; 1 has its own level.",
         "Change the 1 product on 10, keep the ones with their own level",
         "Set it for all 2 products"},
        {{10},
         "2 products use 10; 1 has its own level.",
         "Change the 2 products on 10, keep the ones with their own level",
         "Set it for all 3 products"},
        {{5},
         "2 products use 10; 2 have their own level.",
         "Change the 2 products on 10, keep the ones with their own level",
         "Set it for all 4 products"},
    };
    // Counter for unique product names across all steps.
    int made = 0;
    // Signs in with the default of 10; the card it shows is thrown away with the window on the
    // first step.
    open();
    for (const Case& c : cases) {
        for (int level : c.add) addProduct(QStringLiteral("p%1").arg(++made), level);
        // The window is deleted and a new card built, so the counts are read again after the
        // products were added.
        delete window;
        window = nullptr;
        auto* card = show(new _LowStockLevel);
        ASSERT_TRUE(waitFor([card] { return card->loaded(); }));
        // Typing 12, which differs from 10, makes both choices visible and fills their texts.
        type(card->field()->lineEdit(), QStringLiteral("12"));
        EXPECT_EQ(card->figures()->shownText(), c.figures);
        EXPECT_EQ(card->defaultChoice()->text(), c.onDefault);
        EXPECT_EQ(card->allChoice()->text(), c.all);
    }
}

// ---------------------------------------------------------------- password

TEST_F(SettingsTest, PasswordRulesRunOnSaveAndNothingIsSentWhileOneFails) {
    // Each case sets all three fields and presses Save; the check runs on the field given by index
    // (0 current, 1 next, 2 confirm).
    signIn(kOwner);
    auto* form = show(new _PasswordForm);
    const QString six = QStringLiteral("abcdef");
    // Traced: an empty current password fails first; 5 characters is under the 6 minimum; 101 is
    // over the 100 maximum; a confirm with one extra trailing space fails, because the two are
    // compared as typed.
    for (const auto& [current, next, confirm, field, message] :
         std::vector<std::tuple<QString, QString, QString, int, const char*>>{
             {QString(), six, six, 0, "Enter your current password"},
             {QStringLiteral("old-pass"), QStringLiteral("abcde"), QStringLiteral("abcde"), 1, "At least 6 characters"},
             {QStringLiteral("old-pass"), QString(101, QLatin1Char('x')), QString(101, QLatin1Char('x')), 1,
              "At most 100 characters"},
             {QStringLiteral("old-pass"), six, six + QLatin1Char(' '), 2, "Passwords do not match"}}) {
        SCOPED_TRACE(message);
        type(form->current()->lineEdit(), current);
        type(form->next()->lineEdit(), next);
        type(form->confirm()->lineEdit(), confirm);
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        settle();
        // Maps the case's index to the field whose error is checked.
        PasswordField* fields[] = {form->current(), form->next(), form->confirm()};
        ASSERT_TRUE(fields[field]->error().has_value());
        EXPECT_EQ(*fields[field]->error(), message);
    }
    // Four failed saves produced no request at all.
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(SettingsTest, ACurrentPasswordOfBlanksIsSentAsTypedAndTheFieldsEmpty) {
    signIn(kOwner);
    route("POST /api/auth/password", FakeAnswer::json(Json::object()));
    auto* form = show(new _PasswordForm);
    // Six blanks count as a current password: they pass the empty check and are sent unchanged.
    // The spaces around the new password are kept as well.
    type(form->current()->lineEdit(), QStringLiteral("      "));
    type(form->next()->lineEdit(), QStringLiteral(" new pass "));
    type(form->confirm()->lineEdit(), QStringLiteral(" new pass "));
    // Pressing Return in the confirm field submits just as Save does.
    QTest::keyClick(form->confirm()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !form->busy() && !toast().isEmpty(); }));
    EXPECT_EQ(toast(), "Password changed. Other devices are signed out.");
    EXPECT_EQ(Json::parse(service.lastRequest().body), (Json{{"current", "      "}, {"next", " new pass "}}));
    // After success the current and confirm fields are cleared.
    EXPECT_TRUE(form->current()->lineEdit()->text().isEmpty());
    EXPECT_TRUE(form->confirm()->lineEdit()->text().isEmpty());
}

TEST_F(SettingsTest, ARefusedPasswordChangeShowsTheServiceWordsAndKeepsTheFields) {
    signIn(kOwner);
    // A 400 answer whose JSON carries a message, which the form shows in the toast.
    route("POST /api/auth/password", FakeAnswer::json(Json{{"message", "Current password is wrong"}}, 400));
    auto* form = show(new _PasswordForm);
    type(form->current()->lineEdit(), QStringLiteral("bad-pass"));
    type(form->next()->lineEdit(), QStringLiteral("new-pass"));
    type(form->confirm()->lineEdit(), QStringLiteral("new-pass"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !form->busy() && !toast().isEmpty(); }));
    EXPECT_EQ(toast(), "Current password is wrong");
    // On refusal the typed current password stays for correction and the session stays signed in.
    EXPECT_EQ(form->current()->lineEdit()->text(), "bad-pass");
    EXPECT_TRUE(session().signedIn());
}

// ---------------------------------------------------------------- deletion

class DeleteAccountTest : public SettingsTest {
protected:
    // Clicks the card's button and looks for the dialog inside the sheet it opens. It returns null
    // when no sheet appeared, so callers ASSERT on the result.
    _DeleteDialog* openDialog(_DeleteAccountCard* card) {
        QTest::mouseClick(card->button(), Qt::LeftButton);
        settle();
        return card->sheet() ? card->sheet()->findChild<_DeleteDialog*>() : nullptr;
    }
    // The shop's rows and settings, and a device preference.
    void fillDevice() {
        // One product, so a full deletion visibly empties the medicines table.
        addProduct("m1", 10);
        // Shop keys (rooms, tables, logo, roles, held bills, a per-shop alert marker) are mixed
        // with device preferences (language, paper width) so the deletion tests can tell which of
        // them are removed.
        runTask(session().saveSettings({{"rooms_json", R"([{"id":"aaaaaaaaaaaa","name":"Hall 1","tables":[]}])"},
                                        {"tables_on", "1"},
                                        {"logo", "data:image/png;base64,AAAA"},
                                        {"roles_matrix_json", "{}"},
                                        {"pos_bills", R"({"shop":"7","held":[]})"},
                                        {"alert_seen_7", R"({"low":1})"},
                                        {"lang", "ur"},
                                        {"print_paper", "58"}}));
    }
};

TEST_F(DeleteAccountTest, TheChecksRunInOrderAndARefusalStaysInTheDialog) {
    signIn(kOwner);
    route("POST /api/auth/delete-account", FakeAnswer::json(Json{{"message", "Wrong password"}}, 400));
    auto* card = show(new _DeleteAccountCard);
    EXPECT_EQ(card->button()->label(), "Delete shop account");
    _DeleteDialog* dialog = openDialog(card);
    ASSERT_TRUE(dialog);
    // Pressing Delete with both fields empty reports the password first, and the notice stays
    // visible.
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(dialog->error(), "Enter your password.");
    EXPECT_TRUE(dialog->notice()->isVisible());
    type(dialog->password()->lineEdit(), QStringLiteral("secret"));
    // The lowercase word fails: the confirmation word must be DELETE in capitals.
    type(dialog->word()->lineEdit(), QStringLiteral("delete"));
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(dialog->error(), "Type DELETE to confirm.");
    // Neither failed check reached the service.
    EXPECT_EQ(service.requestCount(), 0u);

    // A product added before the real request lets the test show that a refusal deletes nothing.
    addProduct("m1", 10);
    // Surrounding spaces are accepted; the request carries the trimmed "DELETE".
    type(dialog->word()->lineEdit(), QStringLiteral(" DELETE "));
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !dialog->busy() && !dialog->error().isEmpty(); }));
    EXPECT_EQ(dialog->error(), "Wrong password");
    EXPECT_EQ(Json::parse(service.lastRequest().body), (Json{{"password", "secret"}, {"confirm", "DELETE"}}));
    // The refusal message shows in the dialog, its sheet stays open and the user stays signed in.
    EXPECT_FALSE(card->sheet()->isFinished());
    EXPECT_TRUE(session().signedIn());
    EXPECT_EQ(count(QStringLiteral("medicines")), 1);
}

TEST_F(DeleteAccountTest, AnOwnersDeletionLeavesNoneOfTheShopOnTheDevice) {
    signIn(kOwner);
    fillDevice();
    route("POST /api/auth/delete-account", FakeAnswer::json(Json::object()));
    auto* card = show(new _DeleteAccountCard);
    _DeleteDialog* dialog = openDialog(card);
    ASSERT_TRUE(dialog);
    type(dialog->password()->lineEdit(), QStringLiteral("secret"));
    type(dialog->word()->lineEdit(), QStringLiteral("DELETE"));
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
    // Success ends in sign-out; settle lets the local clearing that follows run before the checks.
    ASSERT_TRUE(waitFor([&] { return !session().signedIn(); }));
    settle();
    EXPECT_EQ(count(QStringLiteral("medicines")), 0);
    const Session::Settings left = settingsInDb();
    // Every shop key, shop_id included, is empty afterwards, and the per-shop alert key is removed
    // entirely.
    for (const char* key : {"rooms_json", "tables_on", "logo", "roles_matrix_json", "pos_bills", "shop_id"})
        EXPECT_TRUE(left.value(QString::fromLatin1(key)).isEmpty()) << key;
    EXPECT_FALSE(left.contains(QStringLiteral("alert_seen_7")));
    EXPECT_TRUE(session().rooms().empty());
    // The device's own preferences stay.
    EXPECT_EQ(left.value(QStringLiteral("lang")), "ur");
    EXPECT_EQ(left.value(QStringLiteral("print_paper")), "58");
}

TEST_F(DeleteAccountTest, AManagerDeletesOnlyTheirLoginAndTheShopStays) {
    signIn(kManager);
    fillDevice();
    route("POST /api/auth/delete-account", FakeAnswer::json(Json::object()));
    auto* card = show(new _DeleteAccountCard);
    // A manager's card offers to delete only their own login, with wording to match.
    EXPECT_EQ(card->button()->label(), "Delete my login");
    EXPECT_EQ(card->text()->text(), "Delete your own login. The shop and its records stay.");
    _DeleteDialog* dialog = openDialog(card);
    ASSERT_TRUE(dialog);
    type(dialog->password()->lineEdit(), QStringLiteral("secret"));
    type(dialog->word()->lineEdit(), QStringLiteral("DELETE"));
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !session().signedIn(); }));
    // After a manager's deletion the product and the rooms setting remain, although the session
    // still signs out.
    EXPECT_EQ(count(QStringLiteral("medicines")), 1);
    EXPECT_FALSE(settingsInDb().value(QStringLiteral("rooms_json")).isEmpty());
}

// ---------------------------------------------------------------- the page

TEST_F(SettingsTest, ThePageShowsTheCardsForWhomTheyAreMeant) {
    // A signed-in user with extra settings, and the card headings the page must show, in order.
    struct Case {
        const char* user;
        Session::Settings extra;
        QStringList headings;
    };
    // The first column starts with the device's cards; the second is the same for everyone.
    const QStringList device{QStringLiteral("Language"), QStringLiteral("Colour theme"),
                             QStringLiteral("Shop profile")};
    const QStringList everyone{"Your account", "Change password", "Printer", "About", "Danger zone"};
    // A cashier gets none of the shop cards. A manager gets low stock and kind of business, plus
    // rooms and tables when the kind is empty or tables_on is "1".
    const std::vector<Case> cases{
        {kCashier, {{"biz_kind", ""}}, device + everyone},
        // An empty kind of business switches every feature on.
        {kManager,
         {{"biz_kind", ""}},
         device + QStringList{"Low stock level", "Kind of business", "Rooms and tables"} + everyone},
        {kManager,
         {{"biz_kind", "general"}, {"tables_on", "0"}},
         device + QStringList{"Low stock level", "Kind of business"} + everyone},
        {kManager,
         {{"biz_kind", "general"}, {"tables_on", "1"}},
         device + QStringList{"Low stock level", "Kind of business", "Rooms and tables"} + everyone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        signIn(c.user, c.extra);
        auto* page = show(new SettingsScreen);
        EXPECT_EQ(page->headings(), c.headings);
        // Each case gets a fresh page in a new window.
        delete window;
        window = nullptr;
    }
    // Tables switched on under another kind show the card without leaving the page.
    signIn(kManager, {{"biz_kind", "general"}, {"tables_on", "0"}});
    auto* page = show(new SettingsScreen);
    // Turning tables on while the page is open adds the card once the change has settled.
    runTask(session().saveSettings(oneSetting(QStringLiteral("tables_on"), QStringLiteral("1"))));
    settle();
    EXPECT_TRUE(page->headings().contains(QStringLiteral("Rooms and tables")));
}

TEST_F(SettingsTest, GalleryOfTheSettingsCards) {
    addProduct("a", 10);
    addProduct("b", 4);
    signIn(kOwner,
           {{"reorder_default", "10"},
            {"tables_on", "1"},
            {"rooms_json", R"([{"id":"aaaaaaaaaaaa","name":"Hall 1","tables":[{"id":"bbbbbbbbbbbb","name":"1"}]}])"}});
    auto* page = show(new SettingsScreen);
    // The card is found by its heading and must be a _LowStockLevel.
    auto* level = qobject_cast<_LowStockLevel*>(page->card(QStringLiteral("Low stock level")));
    ASSERT_TRUE(level);
    ASSERT_TRUE(waitFor([level] { return level->loaded(); }));
    // Typing 12 brings up the scope choices, so they appear in the pictures.
    type(level->field()->lineEdit(), QStringLiteral("12"));
    // The callback runs once per rendered look (size and language). Layout is settled first so
    // that heights are measured in the new look.
    renderGallery(window->window, QStringLiteral("settings-cards"), kGallerySizes, [&](const GalleryLook& look) {
        // The level's field gets its full height at every width (its help wraps at the field's width),
        // once the new look is laid out.
        settle();
        QLineEdit* edit = level->field()->lineEdit();
        EXPECT_GE(edit->height(), edit->sizeHint().height()) << look.size.toStdString();
        // Urdu looks must have no untranslated text anywhere on the page.
        if (look.lang == QLatin1String("ur")) {
            EXPECT_TRUE(fullyTranslated(page)) << look.size.toStdString();
        }
    });
}

}  // namespace
}  // namespace kasro::test

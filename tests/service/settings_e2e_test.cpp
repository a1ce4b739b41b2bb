// The settings cards end to end: an online owner signed in over the running service sets up halls and
// tables, changes the low-stock level of every product and deletes the shop account.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>

#include "app_state/bill_book.h"
#include "app_state/halls.h"
#include "app_state/shop_kind.h"
#include "core/detached_task.h"
#include "core/receipt/receipt.h"
#include "core/records.h"
#include "data/sync_tables.h"
#include "screens/common/account_kit.h"
#include "screens/common/shop_logo.h"
#include "screens/selling/bill_extras.h"
#include "screens/settings/settings_cards.h"
#include "screens/settings/settings_pickers.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/shop_form.h"
#include "screens/settings/tables_screen.h"
#include "screens/shell/service_shell_fixture.h"
#include "widgets/choice_chip.h"
#include "widgets/form.h"
#include "widgets/item_icon.h"
#include "widgets/item_pictures.h"
#include "widgets/kit_button.h"
#include "widgets/kit_switch.h"

namespace kasro::test {
namespace {

class SettingsEndToEnd : public ServiceShellTest {
protected:
    // Points the item-picture support folder into the test's temporary dir and resets PhotoStore,
    // so photo files and cached state stay inside this test.
    void SetUp() override {
        ServiceShellTest::SetUp();
        itemPictureSetup().supportDir = dir.filePath(QStringLiteral("support"));
        PhotoStore::_reset();
    }
    // Undoes SetUp in reverse order before the shell fixture tears down.
    void TearDown() override {
        PhotoStore::_reset();
        itemPictureSetup().supportDir.clear();
        ServiceShellTest::TearDown();
    }
    // Saves a product at price 100 with reorder level 10, then in one write transaction adds batch
    // B1 (cost 60) and an "opening" movement of 10 units. The uid is returned. Both products made
    // this way start at level 10, which the later change to 20 must rewrite.
    QString product(const QString& name) {
        const Json body{{"name", name}, {"price", 100}, {"reorder_level", 10}};
        const QString uid = textOf(runTask(Repo::job(&Repo::saveMedicine, body, std::optional<QString>()))["uid"]);
        write([&](Txn& t) {
            const Json batch{
                {"medicine_uid", uid}, {"batch_no", "B1"}, {"cost", 60}, {"price", 100}, {"received_at", Repo::toDb()}};
            const QString batchUid = t.insert(QStringLiteral("batches"), batch);
            Repo::_move(t, uid, batchUid, QStringLiteral("opening"), Repo::toDb(), QString(), 10);
        });
        return uid;
    }
    // Runs a single-value SQL statement on the store and returns it as an integer; the checks
    // below use it for row counts.
    qint64 number(const QString& statement) {
        return job([statement](Db& db) -> qint64 { return asInt(db.scalar(statement)); });
    }
    template <class W>
    W* find(QWidget* root) {
        // A null root gives nullptr instead of a crash.
        return root ? root->findChild<W*>() : nullptr;
    }
    // Depth-first search through nested objects for the first value under key. The current
    // object's own key wins before its children are searched. Arrays are not searched, and a miss
    // returns a null Json. For example, {"shop":{"name":"X"}} with "name" gives "X".
    static Json findKey(const Json& j, const char* key) {
        if (j.is_object()) {
            if (j.contains(key)) return j[key];
            // A child whose search comes back null is skipped, so the search goes on with the next
            // sibling.
            for (const auto& [k, v] : j.items())
                if (Json found = findKey(v, key); !found.is_null()) return found;
        }
        return Json();
    }
};

TEST_F(SettingsEndToEnd, HallsLevelAndTheDeletionOfTheShop) {
    const QString email = QStringLiteral("owner@bilal.pk");
    signUpShop(email);
    openSignedIn(email);
    ASSERT_TRUE(home());
    // The steps below need an online shop whose signed-in user is the owner.
    ASSERT_TRUE(Session::instance().isOnlineMode());
    ASSERT_TRUE(Session::instance().isOwner());

    // Two products, synchronised; a sale; a held bill; a photo file of the shop.
    const QString first = product(QStringLiteral("Tea"));
    product(QStringLiteral("Sugar"));
    // One Tea is sold with all three sale rights, and sync(true) then pushes both products and the
    // sale to the service. This is why the service later reports 2 products changed.
    runTask(Repo::job(&Repo::createSale, Json{{"lines", Json::array({Json{{"medicine_uid", first}, {"qty", 1}}})}},
                      SaleRights{true, true, true}));
    runTask(SyncService::instance().sync(true));
    BillBook& book = BillBook::instance();
    runTask(book.load());
    // A held bill with one Tea line is flushed to the store, so the deletion below has a held bill
    // to clear.
    Bill held = book.current();
    held->add(Json{{"uid", first}, {"name", "Tea"}, {"price", 100}, {"stock", 5}});
    ASSERT_TRUE(book.hold(held));
    runTask(book.flush());
    // A fake cached photo is written at the path PhotoStore uses for that URL. After the shop is
    // deleted, the file must be gone.
    const QString photo = PhotoStore::cacheFile(QStringLiteral("http://x/item-image/1/medicine/a?v=1"));
    QDir().mkpath(QFileInfo(photo).path());
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }

    // Drawer "Settings": tables on, then the page of halls.
    openMenuEntry(QStringLiteral("Settings"));
    auto* settings = shownPage<SettingsScreen>();
    ASSERT_TRUE(settings);
    auto* tablesCard = qobject_cast<_TablesCard*>(settings->card(QStringLiteral("Rooms and tables")));
    ASSERT_TRUE(tablesCard);  // a shop without a kind of business has every feature
    // The toggle saves asynchronously, so the test waits for the session to report tables on
    // before it looks for the manage button.
    QTest::mouseClick(tablesCard->toggle(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return Session::instance().tablesOn(); }));
    pump(20);
    ASSERT_TRUE(tablesCard->manageButton()->isVisible());
    QTest::mouseClick(tablesCard->manageButton(), Qt::LeftButton);
    pump(20);
    auto* tables = shownPage<TablesScreen>();
    ASSERT_TRUE(tables);
    // The wide add button creates a hall named "Hall 1", whose card appears once the save is done.
    QTest::mouseClick(tables->wideAddButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([tables] { return tables->card(QStringLiteral("Hall 1")) != nullptr; }));
    _RoomCard* hall = tables->card(QStringLiteral("Hall 1"));
    // Typing 3 and pressing add-many creates three tables, which the chooser below lists as "1",
    // "2" and "3".
    QTest::keyClicks(hall->countField()->lineEdit(), QStringLiteral("3"));
    QTest::mouseClick(hall->addManyButton(), Qt::LeftButton);
    // Saves are counted as issued and served; equal counts mean no table save is still pending.
    ASSERT_TRUE(waitFor([] { return _TablesSaves::instance().served == _TablesSaves::instance().issued; }));
    pump(20);

    // F2's table chooser offers Hall 1 with its three tables.
    const Json halls = saleHalls();
    ASSERT_EQ(halls.size(), 1u);
    EXPECT_EQ(asStr(halls[0]["name"]), "Hall 1");
    QStringList offered;
    for (const Json& t : _tablesOf(halls[0])) offered << asStr(t["name"]);
    EXPECT_EQ(offered, (QStringList{"1", "2", "3"}));
    Bill bill = book.current();
    // The table chooser waits for a pick, so it runs detached. Its panel is checked and then every
    // unfinished sheet is dismissed so the chooser can end.
    startDetached(pickTableSheet(home(), bill, book));
    ASSERT_TRUE(waitFor([this] { return shownPage<TablePanel>() != nullptr; }));
    QStringList tiles;
    for (TableTile* t : shownPage<TablePanel>()->tiles()) tiles << t->name();
    EXPECT_EQ(tiles, (QStringList{"1", "2", "3"}));
    for (AppSheet* s : app->findChildren<AppSheet*>())
        if (!s->isFinished()) s->dismiss();
    pump(20);

    // Level 20 for every product: the service changes both and holds 20.
    openMenuEntry(QStringLiteral("Settings"));
    settings = shownPage<SettingsScreen>();
    ASSERT_TRUE(settings);
    auto* level = qobject_cast<_LowStockLevel*>(settings->card(QStringLiteral("Low stock level")));
    ASSERT_TRUE(level);
    // The field is edited only after the card reports loaded, so the typed 20 is what gets saved.
    ASSERT_TRUE(waitFor([level] { return level->loaded(); }));
    level->field()->lineEdit()->clear();
    QTest::keyClicks(level->field()->lineEdit(), QStringLiteral("20"));
    // The "all" choice applies the level to every product, not only to those on the default.
    level->allChoice()->click();
    QTest::mouseClick(level->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !level->busy() && !toast().isEmpty(); }));
    // 2 products is Tea and Sugar, both moved from 10 to 20. The service's reorder_default and the
    // local rows are then checked for 20.
    EXPECT_EQ(toast(), "Low stock level is now 20; 2 products updated");
    EXPECT_EQ(asInt(findKey(call("GET", "/shop", Json(), token()).body, "reorder_default")), 20);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM medicines WHERE reorder_level = 20")), 2);

    // "Delete shop account": the device goes back to sign-in without anything of the shop.
    const QString oldToken = token();
    auto* danger = qobject_cast<_DeleteAccountCard*>(settings->card(QStringLiteral("Danger zone")));
    ASSERT_TRUE(danger);
    QTest::mouseClick(danger->button(), Qt::LeftButton);
    pump(20);
    auto* dialog = danger->sheet() ? danger->sheet()->findChild<_DeleteDialog*>() : nullptr;
    ASSERT_TRUE(dialog);
    // The dialog takes the account password and the typed word DELETE before its delete button is
    // pressed.
    QTest::keyClicks(dialog->password()->lineEdit(), QStringLiteral("secret-pass"));
    QTest::keyClicks(dialog->word()->lineEdit(), QStringLiteral("DELETE"));
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return showsSignIn(); }));
    pump(50);

    // Every synced table, plus the tombstone and accounting tables, must be empty; a failure names
    // the table.
    for (const SyncTable& table : syncTables())
        EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM ") + table.name), 0) << table.name.toStdString();
    for (const char* table : {"sync_tombstones", "acc_vouchers", "acc_accounts"})
        EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)), 0) << table;
    EXPECT_TRUE(BillBook::instance().held().isEmpty());
    EXPECT_FALSE(QFile::exists(photo));
    const Json left = job([](Db& db) { return Repo::getSettings(db); });
    // Each shop data key and account_json must be missing or empty. The default "" makes a missing
    // key pass.
    for (const QString& key : Session::shopDataKeys())
        EXPECT_TRUE(textOf(left.value(toStd(key), Json(""))).isEmpty()) << key.toStdString();
    EXPECT_TRUE(textOf(left.value("account_json", Json(""))).isEmpty());

    // The service refuses the old token and the sign-in.
    EXPECT_EQ(call("GET", "/auth/me", Json(), oldToken).status, 401);
    EXPECT_NE(
        call("POST", "/auth/login", Json{{"login", email}, {"password", "secret-pass"}, {"client", "mobile"}}).status,
        200);
}

TEST_F(SettingsEndToEnd, ProfileLogoKindThemeAndPrinter) {
    const QString email = QStringLiteral("owner@noor.pk");
    signUpShop(email);
    openSignedIn(email);
    ASSERT_TRUE(home());
    ASSERT_TRUE(Session::instance().isOnlineMode());

    // A new name and a 1000x400 picture from the picker, then "Save shop profile".
    openMenuEntry(QStringLiteral("Settings"));
    auto* settings = shownPage<SettingsScreen>();
    ASSERT_TRUE(settings);
    auto* form = qobject_cast<_ShopForm*>(settings->card(QStringLiteral("Shop profile")));
    ASSERT_TRUE(form);
    // A 1000x400 red PNG in the temporary dir is what the fake file picker returns next.
    const QString picture = dir.filePath(QStringLiteral("logo.png"));
    {
        QImage image(1000, 400, QImage::Format_ARGB32);
        image.fill(QColor(200, 40, 60));
        ASSERT_TRUE(image.save(picture, "PNG"));
    }
    platform.filePicker->next = picture;
    // _pickLogo is run to completion directly; the form then holds a non-empty logo value.
    runTask(form->_pickLogo());
    ASSERT_FALSE(form->logo().isEmpty());
    // Clears a form field before typing, so the new text replaces the old instead of adding to it.
    const auto fill = [form](const char* key, const QString& text) {
        QLineEdit* edit = form->field(QString::fromLatin1(key))->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, text);
    };
    fill("shop_name", QStringLiteral("Noor Mart"));
    fill("owner_name", QStringLiteral("Noor Ahmed"));
    fill("phone", QStringLiteral("0300-1234567"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !form->saving() && !toast().isEmpty(); }));
    EXPECT_EQ(toast(), "Shop profile saved. It is sent online on the next sync.");
    // The header draws the new logo (decoded in the background).
    EXPECT_TRUE(waitFor([&] {
        for (ShopLogo* logo : app->findChildren<ShopLogo*>())
            if (logo->width() == 36 && logo->hasPicture() && !form->isAncestorOf(logo)) return true;
        return false;
    }));
    // The profile reaches the service only on sync. After it, the service's logo equals the form's
    // value and its logo_tag equals logoTag of that value.
    runTask(SyncService::instance().sync(true));
    const Json shop = call("GET", "/shop", Json(), token()).body;
    EXPECT_EQ(asStr(findKey(shop, "name")), "Noor Mart");
    EXPECT_EQ(asStr(findKey(shop, "logo")), form->logo());
    EXPECT_EQ(asStr(findKey(shop, "logo_tag")), logoTag(form->logo()));

    // Kind "restaurant": "Rooms and tables" appears on the open page; the bill offers order types.
    auto* kind = qobject_cast<_BizKindCard*>(settings->card(QStringLiteral("Kind of business")));
    ASSERT_TRUE(kind);
    // The kind is first set to "general" so the page starts without "Rooms and tables", and
    // picking restaurant must make it appear.
    runTask(saveBizKind(QStringLiteral("general")));
    pump(20);
    ASSERT_FALSE(settings->headings().contains(QStringLiteral("Rooms and tables")));
    QTest::mouseClick(kind->changeButton(), Qt::LeftButton);
    pump(20);
    _BizKindSheet* sheet = app->findChild<_BizKindSheet*>();
    ASSERT_TRUE(sheet);
    // Clicks the tile whose kind is restaurant; the save is then awaited through the session's
    // biz_kind setting.
    for (_BizKindTile* t : sheet->tiles())
        if (t->kind() == QLatin1String("restaurant")) QTest::mouseClick(t, Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return Session::instance().setting(QStringLiteral("biz_kind")) == "restaurant"; }));
    pump(20);
    EXPECT_TRUE(settings->headings().contains(QStringLiteral("Rooms and tables")));
    EXPECT_TRUE(hasFeature(QStringLiteral("kitchen")));
    EXPECT_EQ(asStr(findKey(call("GET", "/shop", Json(), token()).body, "biz_kind")), "restaurant");

    // A dark theme recolours the page and the shell.
    const QColor before = settings->palette().color(QPalette::Window);
    QString darkId;
    // Takes the first dark theme in shopThemes order; darkId stays empty if there is none.
    for (const ShopTheme& t : shopThemes())
        if (t.dark && darkId.isEmpty()) darkId = t.id;
    runTask(ThemeChoice::instance().set(darkId));
    pump(20);
    // The page's window colour must change, and the home shell must end with the same colour as
    // the page.
    EXPECT_NE(settings->palette().color(QPalette::Window), before);
    EXPECT_EQ(home()->palette().color(QPalette::Window), settings->palette().color(QPalette::Window));
    auto* themeCard = qobject_cast<_ThemeCard*>(settings->card(QStringLiteral("Colour theme")));
    ASSERT_TRUE(themeCard);
    EXPECT_EQ(themeCard->name()->shownText(), shopThemeById(darkId).name);
    runTask(ThemeChoice::instance().set(QStringLiteral("emerald")));

    // "58 mm roll", "Test print": the printer gets the TEST receipt on the 58 mm roll.
    auto* printer = qobject_cast<_PrinterCard*>(settings->card(QStringLiteral("Printer")));
    ASSERT_TRUE(printer);
    // The first paper chip is the 58 mm roll, as the print_paper setting "58" confirms.
    QTest::mouseClick(printer->paperChips()[0], Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return Session::instance().setting(QStringLiteral("print_paper")) == "58"; }));
    QTest::mouseClick(printer->testButton(), Qt::LeftButton);
    // The fake printer records each job; exactly one is expected after Test print.
    ASSERT_TRUE(waitFor([this] { return platform.printing->printed.size() == 1; }));
    EXPECT_EQ(platform.printing->printed[0].name, "receipt-TEST.pdf");
    // The 58 mm setting must yield the roll57 page width, compared within 0.01.
    EXPECT_NEAR(PageFormat::of(platform.printing->printed[0].layout).width, PageFormat::roll57().width, 0.01);
}

}  // namespace
}  // namespace kasro::test

// The settings page's own cards: the read-only shop profile, the account, the shop form and its logo,
// the printer, the kind of business and the colour theme; pictures in build/gallery/settings-*.png.
#include "screens/settings/settings_screen.h"

#include <QBuffer>
#include <QImage>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include "core/receipt/receipt.h"
#include "core/theme.h"
#include "screens/common/shop_logo.h"
#include "screens/settings/settings_fixture.h"
#include "screens/settings/settings_pickers.h"
#include "screens/settings/shop_form.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/choice_chip.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_switch.h"

namespace kasro::test {
namespace {

// Builds a PNG of the given size filled with one green, or with random opaque pixels when noise is
// set. Random pixels barely compress, so the file stays large.
QByteArray pngOf(int w, int h, bool noise = false) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(20, 140, 90));
    if (noise)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.setPixel(x, y, QRandomGenerator::global()->generate() | 0xff000000u);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Turns a stored logo text back into an image through the same decoder the app uses. Text that
// gives no bytes yields a null QImage, whose size is 0 by 0.
QImage pictureOf(const QString& logo) {
    const auto bytes = ShopLogo::bytesOf(logo);
    return bytes ? QImage::fromData(*bytes) : QImage();
}

// Fixture for the whole settings page, with a scratch directory that holds the picture files
// handed to the fake file picker.
class SettingsPageTest : public SettingsTest {
protected:
    // Signs in as the owner with an owner name and a phone, overriding any caller values for those
    // two keys, and shows the page. It returns the "Shop profile" card only if that card is a
    // _ShopForm; otherwise it returns null, which each test asserts against.
    _ShopForm* openForm(Session::Settings extra = {}) {
        extra.insert(QStringLiteral("owner_name"), QStringLiteral("Bilal Ahmed"));
        extra.insert(QStringLiteral("phone"), QStringLiteral("0300-1234567"));
        signIn(kOwner, extra);
        auto* page = show(new SettingsScreen);
        return qobject_cast<_ShopForm*>(page->card(QStringLiteral("Shop profile")));
    }
    // Counts the requests the fake service recorded with this exact method and path. Tests use it
    // to prove that a save did or did not reach the server.
    int requestsTo(const char* method, const char* path) {
        int n = 0;
        for (const FakeRequest& r : service.requests())
            if (r.method == method && r.path == path) ++n;
        return n;
    }
    // The directory and every file written into it are removed when the fixture is destroyed.
    QTemporaryDir dir;
};

// A cashier gets the read-only _ShopView. Unset values show as "-", tax "5" shows as "5.0%", and
// an empty kind of business shows as its not-set wording.
TEST_F(SettingsPageTest, ACashierSeesTheProfileAsTextAndTheAccount) {
    signIn(R"({"role":"cashier","name":"Sana","email":""})",
           {{"shop_name", "Bilal Store"}, {"tax_percent", "5"}, {"expiry_alert_days", "30"}, {"biz_kind", ""}});
    auto* page = show(new SettingsScreen);
    auto* view = qobject_cast<_ShopView*>(page->card(QStringLiteral("Shop profile")));
    ASSERT_TRUE(view);
    const QStringList lines = view->lines();
    EXPECT_TRUE(lines.contains("Shop name: Bilal Store"));
    EXPECT_TRUE(lines.contains("Sales tax: 5.0%"));
    EXPECT_TRUE(lines.contains("Phone: -"));
    EXPECT_TRUE(lines.contains("Kind of business: Not set: show everything"));
    EXPECT_TRUE(lines.contains("Expiry alert: 30 days before expiry"));
    // With phone2 unset, the second-phone line is left out entirely rather than shown as "-".
    EXPECT_FALSE(lines.join('|').contains("Second phone"));
    auto* account = qobject_cast<_AccountCard*>(page->card(QStringLiteral("Your account")));
    ASSERT_TRUE(account);
    EXPECT_TRUE(account->lines().contains("Email: -"));
    EXPECT_TRUE(account->lines().contains("Role: Cashier"));
    // A second phone makes its line; the page makes the view again when the settings change.
    runTask(session().saveSettings(oneSetting(QStringLiteral("phone2"), QStringLiteral("0300-1234567"))));
    settle();
    // The card is looked up again because the page rebuilds its view after the settings change, so
    // the old pointer may point to a deleted widget.
    view = qobject_cast<_ShopView*>(page->card(QStringLiteral("Shop profile")));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->lines().contains("Second phone: 0300-1234567"));
    auto* about = qobject_cast<_AboutCard*>(page->card(QStringLiteral("About")));
    ASSERT_TRUE(about);
    // The About card reports the data mode from shop_mode, which signIn sets to offline by
    // default.
    EXPECT_TRUE(about->lines().contains("App version: 1.1.3 (14)"));
    EXPECT_TRUE(about->lines().contains("Data mode: Offline (this device only)"));
}

// Every case keeps the aspect ratio and limits the longer side to 240. For 241x100 the height is
// 100*240/241 = 99.6, which becomes 100. For 1000x10 the height is 2.4, which becomes 2. For
// 1000x1 it is 0.24, yet the output keeps at least one pixel.
TEST(ShrinkLogo, SizesAndFormats) {
    const struct {
        int w, h;
        int ow, oh;
    } cases[] = {{240, 100, 240, 100}, {241, 100, 240, 100}, {1000, 10, 240, 2}, {1000, 1, 240, 1}, {10, 1000, 2, 240}};
    for (const auto& c : cases) {
        const auto logo = shrinkLogo(pngOf(c.w, c.h));
        ASSERT_TRUE(logo) << c.w << "x" << c.h;
        EXPECT_TRUE(logo->startsWith("data:image/png;base64,"));
        const QImage out = pictureOf(*logo);
        EXPECT_EQ(out.size(), QSize(c.ow, c.oh)) << c.w << "x" << c.h;
    }
    // A picture whose PNG is over 90,000 bytes becomes a JPEG on white.
    const auto big = shrinkLogo(pngOf(240, 240, true));
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->startsWith("data:image/jpeg;base64,"));
    // Bytes that no image decoder accepts give no logo at all rather than an empty string.
    EXPECT_FALSE(shrinkLogo(QByteArray("not a picture")));
    // A small file claiming a huge picture is refused by the decoder's limit.
    QByteArray huge = pngOf(1, 1);
    // In a PNG, bytes 16 to 23 hold the width and height in the IHDR header. Overwriting them
    // makes a tiny file claim enormous dimensions without adding any pixel data.
    huge.replace(16, 8, QByteArray::fromHex("0000ffff0000ffff"));
    EXPECT_FALSE(shrinkLogo(huge));
    // An empty logo has an empty tag. Any other text gets a tag of fixed length 12, as the next
    // line shows.
    EXPECT_EQ(logoTag(QString()), "");
    EXPECT_EQ(logoTag(QStringLiteral("abc")).size(), 12);
    // Logo texts decode as strict Base64.
    EXPECT_FALSE(ShopLogo::bytesOf(QStringLiteral("data:image/png;base64,@@@")));
    // Bare Base64 without the data-URL prefix still decodes.
    EXPECT_TRUE(ShopLogo::bytesOf(QStringLiteral("aGVsbG8=")));
}

TEST_F(SettingsPageTest, TheFormChecksEveryFieldOnSaveAndStoresCleanValues) {
    _ShopForm* form = openForm({{"shop_name", "Bilal Store"}});
    ASSERT_TRUE(form);
    // Each row types one value into one field and checks the result of validate(). An empty error
    // means the value passes, and "x" means any error will do.
    const struct {
        const char* key;
        const char* typed;
        const char* error;  // "" passes
    } cases[] = {
        {"tax_percent", "50", ""},
        {"tax_percent", "50.01", "Enter 0 to 50"},
        {"tax_percent", "", "Enter 0 to 50"},
        {"expiry_alert_days", "6", "Enter 7 to 365"},
        {"expiry_alert_days", "366", "Enter 7 to 365"},
        {"expiry_alert_days", "7", ""},
        {"phone2", "12", "x"},
        {"phone2", "", ""},
    };
    for (const auto& c : cases) {
        FormField* f = form->field(QString::fromLatin1(c.key));
        type(f->lineEdit(), QString::fromLatin1(c.typed));
        f->validate();
        // QByteArray is used to compare C strings by content rather than by pointer.
        if (QByteArray(c.error).isEmpty())
            EXPECT_FALSE(f->error()) << c.key << " " << c.typed;
        else if (QByteArray(c.error) == "x")
            EXPECT_TRUE(f->error()) << c.key << " " << c.typed;
        else
            EXPECT_EQ(f->error().value_or(QString()), c.error) << c.key << " " << c.typed;
    }
    // A refused save stores nothing and keeps every field.
    type(form->field("tax_percent")->lineEdit(), "60");
    type(form->field("shop_name")->lineEdit(), "  New   Name  ");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored("shop_name"), "Bilal Store");
    // The refused field text keeps its original spacing, which shows that nothing was normalised
    // or reloaded.
    EXPECT_EQ(form->field("shop_name")->text(), "  New   Name  ");
    // Numbers are stored in a normal form: "7.5" stays as typed, while "8.0" is stored as "8".
    for (const auto& [typed, kept] : {std::pair{"7.5", "7.5"}, std::pair{"8.0", "8"}}) {
        type(form->field("tax_percent")->lineEdit(), typed);
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        // The save runs asynchronously. Completion is seen when saving() turns false and a toast
        // appears.
        ASSERT_TRUE(waitFor([&] { return !form->saving() && !toast().isEmpty(); }));
        EXPECT_EQ(toast(), "Shop profile saved on this device.");
        EXPECT_EQ(stored("tax_percent"), kept);
    }
    // The name typed earlier was saved with the later tax values, trimmed and with inner runs of
    // spaces collapsed: "  New   Name  " becomes "New Name".
    EXPECT_EQ(stored("shop_name"), "New Name");
    // An offline shop saves only on the device and never calls the shop endpoint.
    EXPECT_EQ(requestsTo("PUT", "/api/shop"), 0);
}

TEST_F(SettingsPageTest, TheLogoIsPickedReducedAndSentOnlyWhenChangedOnline) {
    // The fake server answers the shop update with an empty JSON object, so online logo saves
    // succeed.
    route("PUT /api/shop", FakeAnswer::json(Json::object()));
    _ShopForm* form = openForm({{"shop_mode", "online"}, {"logo_tag", "oldtag"}});
    ASSERT_TRUE(form);
    // Untouched logo: no request.
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !form->saving() && !toast().isEmpty(); }));
    EXPECT_EQ(toast(), "Shop profile saved. It is sent online on the next sync.");
    EXPECT_EQ(requestsTo("PUT", "/api/shop"), 0);
    // Too large a file is refused before it is read.
    const QString large = dir.path() + "/large.png";
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize makes a file one byte over the limit without writing any data. The form must
        // refuse it from its size alone.
        f.resize(kLogoFileLimit + 1);
    }
    platform.filePicker->next = large;
    runTask(form->_pickLogo());
    EXPECT_EQ(toast(), "The image is too large. Please choose a smaller one.");
    // After the refusal the form still has no logo.
    EXPECT_TRUE(form->logo().isEmpty());
    // A picture: reduced, shown, and sent with its tag on save.
    const QString picture = dir.path() + "/logo.png";
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngOf(1000, 400));
    }
    platform.filePicker->next = picture;
    runTask(form->_pickLogo());
    ASSERT_FALSE(form->logo().isEmpty());
    // A 1000x400 picture is scaled so its longer side is 240. The height becomes 400*240/1000 =
    // 96.
    EXPECT_EQ(pictureOf(form->logo()).size(), QSize(240, 96));
    EXPECT_EQ(form->pickButton()->label(), "Change logo");
    EXPECT_TRUE(form->removeButton()->isVisible());
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // The save is done once the stored logo matches the one on the form. Only now does the changed
    // logo cause one PUT.
    ASSERT_TRUE(waitFor([&] { return !form->saving() && stored("logo") == form->logo(); }));
    EXPECT_EQ(requestsTo("PUT", "/api/shop"), 1);
    // The stored tag is the one logoTag computes from the new logo, which replaces "oldtag".
    EXPECT_EQ(stored("logo_tag"), logoTag(form->logo()));
    // Removed: an empty logo and an empty tag.
    QTest::mouseClick(form->removeButton(), Qt::LeftButton);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !form->saving() && stored("logo").isEmpty(); }));
    EXPECT_EQ(requestsTo("PUT", "/api/shop"), 2);
    // Removal is sent to the server as an explicit empty logo string, not as a missing field.
    EXPECT_EQ(Json::parse(service.requests().back().body)["logo"], "");
    EXPECT_EQ(stored("logo_tag"), "");
}

TEST_F(SettingsPageTest, AnOnlineLogoWithoutAConnectionStoresNothingAndOfflineKeepsTheTag) {
    // Every request to the shop endpoint fails as a dropped connection. A 1 ms retry pause lets
    // the client use up its retries quickly.
    route("PUT /api/shop", FakeAnswer::dropped());
    ApiClient::Timing fast;
    fast.retryPause = std::chrono::milliseconds(1);
    ApiClient::instance().setTiming(fast);
    const QString picture = dir.path() + "/logo.png";
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngOf(100, 100));
    }
    _ShopForm* form = openForm({{"shop_mode", "online"}, {"shop_name", "Bilal Store"}});
    platform.filePicker->next = picture;
    runTask(form->_pickLogo());
    type(form->field("shop_name")->lineEdit(), "Other");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // The long second argument is ignored by waitFor. Only the per-test time-out limits this wait.
    ASSERT_TRUE(waitFor([&] { return !form->saving() && !toast().isEmpty(); }, 30000));
    // Restores the default client timing before the assertions.
    ApiClient::instance().setTiming(ApiClient::Timing{});
    EXPECT_EQ(toast(), "Connect to the internet to change the logo of an Online shop.");
    // The failed logo upload refuses the whole save, so the name change is not stored either.
    EXPECT_EQ(stored("shop_name"), "Bilal Store");
    EXPECT_TRUE(stored("logo").isEmpty());
    // Deleting the window lets openForm's show create a fresh one with a new form.
    delete window;
    window = nullptr;
    // Offline: the new logo stays on the device and the tag as it was.
    form = openForm({{"shop_mode", "offline"}, {"logo_tag", "oldtag"}});
    platform.filePicker->next = picture;
    runTask(form->_pickLogo());
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !form->saving() && !stored("logo").isEmpty(); }));
    EXPECT_EQ(stored("logo_tag"), "oldtag");
}

TEST_F(SettingsPageTest, ThePrinterCardShowsAndStoresThePreferences) {
    // Stored strings mapped to the expected paper chip and switch states. An empty or unknown
    // paper such as "57" selects chip 1. In these rows the logo switch is on unless the value is
    // "0", and the QR switch is on only for "1", not for "true".
    const struct {
        const char* paper;
        const char* logo;
        const char* qr;
        int chip;
        bool logoOn, qrOn;
    } cases[] = {
        {"", "", "", 1, true, false},
        {"57", "1", "0", 1, true, false},
        {"58", "0", "1", 0, false, true},
        {"a4", "yes", "true", 2, true, false},
    };
    signIn(kCashier);
    for (const auto& c : cases) {
        runTask(session().saveSettings(
            Session::Settings{{"print_paper", c.paper}, {"print_logo", c.logo}, {"print_qr", c.qr}}));
        // A new card is shown for each row so it reads the settings just saved. The window is
        // deleted at the end of the row so cards do not pile up.
        auto* card = show(new _PrinterCard);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(card->paperChips()[i]->isChecked(), i == c.chip) << c.paper;
        EXPECT_EQ(card->logoSwitch()->isChecked(), c.logoOn) << c.logo;
        EXPECT_EQ(card->qrSwitch()->isChecked(), c.qrOn) << c.qr;
        delete window;
        window = nullptr;
    }
    runTask(session().saveSettings(oneSetting(QStringLiteral("print_paper"), QStringLiteral("57"))));
    auto* card = show(new _PrinterCard);
    // Chip 1 stores "80" and chip 0 stores "58". Each click is saved at once, with no save button.
    QTest::mouseClick(card->paperChips()[1], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return stored("print_paper") == "80"; }));
    QTest::mouseClick(card->qrSwitch(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return stored("print_qr") == "1"; }));
    EXPECT_TRUE(card->qrSwitch()->isChecked());
    QTest::mouseClick(card->paperChips()[0], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return stored("print_paper") == "58"; }));
    // The test print uses the paper just chosen. Its page width must equal the 57 roll format,
    // even though chip 0 stores "58".
    QTest::mouseClick(card->testButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return platform.printing->printed.size() == 1; }));
    EXPECT_EQ(platform.printing->printed[0].name, "receipt-TEST.pdf");
    EXPECT_NEAR(PageFormat::of(platform.printing->printed[0].layout).width, PageFormat::roll57().width, 0.01);
}

TEST_F(SettingsPageTest, TheKindOfBusinessSheetAndItsSave) {
    // The kind endpoint drops every request and retries are sped up, so an online change fails
    // quickly.
    route("PUT /api/shop/kind", FakeAnswer::dropped());
    ApiClient::Timing fast;
    fast.retryPause = std::chrono::milliseconds(1);
    ApiClient::instance().setTiming(fast);
    // The sheet's column count grows with its width and stays at 4: 300 gives 2, while 900 and
    // 2000 both give 4.
    for (const auto& [width, columns] : {std::pair{300, 2}, std::pair{900, 4}, std::pair{2000, 4}}) {
        _BizKindSheet sheet(QStringLiteral("pharmacy"));
        sheet.resize(width, 800);
        sheet.show();
        EXPECT_EQ(sheet.columns(), columns) << width;
        EXPECT_EQ(sheet.tiles().size(), 20);
        EXPECT_TRUE(sheet.tiles()[8]->selected());
        EXPECT_EQ(sheet.tiles()[8]->kind(), "pharmacy");
        // Of the 20 tiles, the first has an empty kind, meaning not set. The tile for the current
        // kind, pharmacy, is the one selected.
        EXPECT_EQ(sheet.tiles()[0]->kind(), "");
    }
    signIn(kManager, {{"shop_mode", "online"}, {"biz_kind", "general"}, {"tables_on", "0"}});
    auto* page = show(new SettingsScreen);
    auto* card = qobject_cast<_BizKindCard*>(page->card(QStringLiteral("Kind of business")));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->label()->shownText(), "General store");
    // Opens the sheet from the card and clicks the first visible tile of the wanted kind in any
    // open sheet. It does nothing if no such tile exists.
    const auto choose = [&](const QString& kind) {
        QTest::mouseClick(card->changeButton(), Qt::LeftButton);
        settle();
        for (_BizKindSheet* s : window->window->findChildren<_BizKindSheet*>())
            for (_BizKindTile* t : s->tiles())
                if (t->kind() == kind && t->isVisible()) {
                    QTest::mouseClick(t, Qt::LeftButton);
                    break;
                }
        settle();
    };
    // Counts the requests recorded so far so the next check can see whether any new one was sent.
    const int before = int(service.requests().size());
    // Choosing the kind already stored sends no request and shows no toast.
    choose(QStringLiteral("general"));
    EXPECT_EQ(int(service.requests().size()), before);
    EXPECT_EQ(toast(), "");
    choose(QStringLiteral("restaurant"));
    ASSERT_TRUE(waitFor([&] { return !toast().isEmpty(); }, 30000));
    ApiClient::instance().setTiming(ApiClient::Timing{});
    EXPECT_EQ(toast(), "Connect to the internet to change the kind of business of an Online shop.");
    // The refused online change keeps the old kind, and the restaurant-only section stays hidden.
    EXPECT_EQ(stored("biz_kind"), "general");
    EXPECT_FALSE(page->headings().contains("Rooms and tables"));
    // Offline the kind is stored and "Rooms and tables" appears without leaving the page.
    runTask(session().saveSettings(oneSetting(QStringLiteral("shop_mode"), QStringLiteral("offline"))));
    settle();
    // The card is looked up again because the page rebuilds its cards after the mode change.
    card = qobject_cast<_BizKindCard*>(page->card(QStringLiteral("Kind of business")));
    choose(QStringLiteral("restaurant"));
    ASSERT_TRUE(waitFor([&] { return stored("biz_kind") == "restaurant"; }));
    settle();
    EXPECT_EQ(toast(), "Saved");
    // Once restaurant is stored offline, the page adds the "Rooms and tables" section without
    // being reopened.
    EXPECT_TRUE(page->headings().contains("Rooms and tables"));
}

TEST_F(SettingsPageTest, TheThemeSheetGroupsWrapAndADarkTileRecolours) {
    // Tiles per line step up with the sheet's width. The step from two to three falls between 699
    // and 700.
    for (const auto& [width, perLine] : {std::pair{439 + 40, 1}, std::pair{659 + 40, 2}, std::pair{660 + 40, 3}}) {
        _ThemeSheet sheet;
        sheet.resize(width, 800);
        sheet.show();
        EXPECT_EQ(sheet.perLine(false), perLine) << width;
    }
    signIn(kCashier);
    auto* page = show(new SettingsScreen);
    auto* card = qobject_cast<_ThemeCard*>(page->card(QStringLiteral("Colour theme")));
    ASSERT_TRUE(card);
    QTest::mouseClick(card->changeButton(), Qt::LeftButton);
    settle();
    const QList<_ThemeSheet*> sheets = window->window->findChildren<_ThemeSheet*>();
    ASSERT_EQ(sheets.size(), 1);
    _ThemeTile* dark = nullptr;
    for (_ThemeTile* t : sheets[0]->tiles())
        if (t->theme().dark && !dark) dark = t;
    ASSERT_TRUE(dark);
    EXPECT_FALSE(dark->selected());
    QTest::mouseClick(dark, Qt::LeftButton);
    // The click changes the global theme choice asynchronously, so the test waits for its value to
    // become the tile's id.
    ASSERT_TRUE(waitFor([&] { return ThemeChoice::instance().value() == dark->theme().id; }));
    settle();
    EXPECT_TRUE(dark->selected());
    int selected = 0;
    for (_ThemeTile* t : sheets[0]->tiles()) selected += t->selected() ? 1 : 0;
    // Exactly one tile shows as selected after the change, and the card's label follows the new
    // name.
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(card->name()->shownText(), dark->theme().name);
    // ThemeChoice is a process-wide instance. Setting emerald here keeps the dark choice from
    // carrying into later tests.
    setTheme(QStringLiteral("emerald"));
}

TEST_F(SettingsPageTest, GalleryOfThePageAndItsSheets) {
    signIn(kOwner, {{"shop_name", "Bilal Store"}, {"biz_kind", "pharmacy"}, {"tax_percent", "5"}});
    auto* page = show(new SettingsScreen);
    // Renders the page in every gallery size and language. The callback checks each look: columns
    // are side by side only at "wide", and the Urdu looks are fully translated.
    renderGallery(window->window, QStringLiteral("settings-page"), kGallerySizes, [&](const GalleryLook& look) {
        EXPECT_EQ(page->columns()->sideBySide(), look.size == QLatin1String("wide"));
        if (look.lang == QLatin1String("ur")) {
            EXPECT_TRUE(fullyTranslated(page)) << look.size.toStdString();
        }
    });
    auto* kind = qobject_cast<_BizKindCard*>(page->card(QStringLiteral("Kind of business")));
    ASSERT_TRUE(kind);
    QTest::mouseClick(kind->changeButton(), Qt::LeftButton);
    settle();
    renderGallery(window->window, QStringLiteral("settings-kind-sheet"), kGallerySizes, [&](const GalleryLook& look) {
        if (look.lang == QLatin1String("ur")) {
            for (_BizKindSheet* s : window->window->findChildren<_BizKindSheet*>()) EXPECT_TRUE(fullyTranslated(s));
        }
    });
    // Dismisses every open sheet so that only the theme sheet is open when its pictures are taken.
    for (AppSheet* s : window->window->findChildren<AppSheet*>()) s->dismiss();
    settle();
    auto* theme = qobject_cast<_ThemeCard*>(page->card(QStringLiteral("Colour theme")));
    ASSERT_TRUE(theme);
    QTest::mouseClick(theme->changeButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(window->window->findChildren<_ThemeSheet*>().size(), 1);
    renderGallery(window->window, QStringLiteral("settings-theme-sheet"), kGallerySizes, [&](const GalleryLook& look) {
        // The sheet is looked up inside each look, and rendering must leave it visible.
        _ThemeSheet* sheet = window->window->findChildren<_ThemeSheet*>().value(0);
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        // The list scrolls over the sheet's own colour (a filled scroll content drew a darker block).
        auto* area = sheet->findChild<QScrollArea*>();
        ASSERT_TRUE(area && area->widget());
        EXPECT_FALSE(area->widget()->autoFillBackground());
        if (look.lang == QLatin1String("ur")) {
            EXPECT_TRUE(fullyTranslated(sheet));
        }
    });
}

// A logo is decoded in the background: the picture on screen stays until the next one is ready; no
// bytes give the rounded brand mark at once, bytes that are no picture the square one.
TEST_F(SettingsPageTest, ShopLogoKeepsItsPictureWhileTheNextDecodes) {
    const QString first = *shrinkLogo(pngOf(100, 50));
    const QString second = *shrinkLogo(pngOf(60, 120));
    // The first argument is the width, as the check on width() after setLogo(36, …) shows.
    // Decoding starts on construction.
    ShopLogo logo(58, first);
    ASSERT_TRUE(waitFor([&] { return !logo.decoding(); }));
    EXPECT_EQ(logo.picture().size(), QSize(100, 50));
    {
        // Every thread of the pool held: the decode waits until the test lets it run.
        QThreadPool* pool = QThreadPool::globalInstance();
        // One blocking task is queued per pool thread so that no thread is left free to run the
        // decode.
        const int threads = pool->maxThreadCount();
        // Shared with the held threads: they may still be leaving acquire() when this block ends.
        auto running = std::make_shared<QSemaphore>();
        auto gate = std::make_shared<QSemaphore>();
        // The lambdas copy the shared pointers, so each held thread keeps both semaphores alive by
        // itself.
        for (int i = 0; i < threads; ++i)
            pool->start([running, gate] {
                running->release();
                gate->acquire();
            });
        // Blocks until every thread has started its task, so the pool is fully occupied before the
        // new logo is set.
        running->acquire(threads);
        // The decode of the second logo is queued but cannot run. Meanwhile the old picture stays
        // on screen and no brand mark replaces it.
        logo.setLogo(36, second);
        EXPECT_TRUE(logo.decoding());
        EXPECT_EQ(logo.picture().size(), QSize(100, 50));
        EXPECT_FALSE(logo.showsBrand());
        // Releasing the gate frees every held thread, which lets the queued decode run.
        gate->release(threads);
    }
    ASSERT_TRUE(waitFor([&] { return !logo.decoding(); }));
    EXPECT_EQ(logo.picture().size(), QSize(60, 120));
    EXPECT_EQ(logo.width(), 36);
    // A second logo with the same text finds its picture already decoded, so it needs no
    // background work.
    ShopLogo again(30, second);  // decoded once: the next logo of the same text shows it at once
    EXPECT_FALSE(again.decoding());
    EXPECT_TRUE(again.hasPicture());
    const struct {
        const char* text;
        bool rounded;
    } brands[] = {{"", true}, {"data:image/png;base64,@@@", true}, {"aGVsbG8=", false}};
    for (const auto& c : brands) {
        logo.setLogo(58, QString::fromLatin1(c.text));
        ASSERT_TRUE(waitFor([&] { return !logo.decoding(); })) << c.text;
        EXPECT_TRUE(logo.showsBrand()) << c.text;
        EXPECT_EQ(logo.brandRounded(), c.rounded) << c.text;
    }
}

// Address and receipt note take one to three lines: the box grows with the text up to three lines,
// keeps the breaks, and holds at most 255 characters; the one-line fields keep their leading icons.
TEST_F(SettingsPageTest, AddressAndNoteTakeUpToThreeLines) {
    _ShopForm* form = openForm({{"shop_name", "Bilal Store"}});
    ASSERT_TRUE(form);
    for (const char* key : {"address", "receipt_note"}) {
        FormField* f = form->field(QString::fromLatin1(key));
        // Address and receipt note use a multi-line box in place of the field's hidden line edit.
        QPlainTextEdit* box = f->linesBox();
        ASSERT_TRUE(box) << key;
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(f->lineEdit()->isVisible());
        const int one = box->height();
        EXPECT_NEAR(one, form->field("currency")->lineEdit()->height(), 1) << key;  // one line looks like the rest
        QTest::keyClicks(box, "Shop 4");
        settle();
        // One short line does not change the box's height.
        EXPECT_EQ(box->height(), one);
        int prev = one;
        // Grows with each line up to three, each shown whole; the fourth scrolls.
        const struct {
            const char* line;
            bool scrolls;
        } lines[] = {{"Main Bazaar", false}, {"Lahore", false}, {"Pakistan", true}};
        // After each Return and line, the second and third lines make the box taller with no
        // scroll range. The fourth line leaves the height unchanged and gives the scroll bar a
        // range.
        for (const auto& l : lines) {
            QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClicks(box, l.line);
            settle();
            if (l.scrolls)
                EXPECT_EQ(box->height(), prev) << key;
            else
                EXPECT_GT(box->height(), prev) << key << " " << l.line;
            EXPECT_EQ(box->verticalScrollBar()->maximum() > 0, l.scrolls) << key << " " << l.line;
            prev = box->height();
        }
        EXPECT_GT(prev, one);
        // Replacing the text with three lines keeps the height at its maximum. The field text
        // keeps the line breaks exactly.
        box->setPlainText("a\nb\nc");
        settle();
        EXPECT_EQ(box->height(), prev) << key;  // three lines is as tall as it gets
        EXPECT_EQ(f->text(), "a\nb\nc");
        // 300 characters are cut to the 255-character limit in the field text.
        box->setPlainText(QString(300, 'x'));
        EXPECT_EQ(f->text().size(), 255) << key;
    }
    // Each one-line field carries exactly one action on its line edit, its leading icon.
    for (const char* key : {"shop_name", "owner_name", "phone", "phone2", "currency", "tax_percent"})
        EXPECT_EQ(form->field(QString::fromLatin1(key))->lineEdit()->actions().size(), 1) << key;
    // The line break set in code reaches the store unchanged through the normal save.
    form->field("address")->setText("Shop 4\nMain Bazaar");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !form->saving() && !toast().isEmpty(); }));
    EXPECT_EQ(stored("address"), "Shop 4\nMain Bazaar");
}

}  // namespace
}  // namespace kasro::test

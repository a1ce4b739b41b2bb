// Renders the held-bills, table and add-ons sheets, the line extras and the error box, wide and
// narrow, light and dark, English and Roman Urdu, to build/gallery/selling-extras-*.png.
#include <QDir>
#include <QVBoxLayout>

#include "core/detached_task.h"
#include "screens/selling/bill_extras.h"
#include "screens/selling/selling_fixture.h"
#include "support/translation.h"
#include "widgets/app_style.h"
#include "widgets/error_box.h"
#include "widgets/kit_text.h"

namespace kasro::test {
namespace {

// Writes the grab to the gallery folder under the build directory as selling-extras-<name>.png.
// mkpath creates the folder when it is missing. A failed save fails the test and prints the path.
void saveShot(QWidget* window, const QString& name) {
    const QString dir = QStringLiteral(KASRO_TEST_BUILD_DIR) + QStringLiteral("/gallery");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/selling-extras-") + name + QStringLiteral(".png");
    ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
}

// Renders each selling extra in every size, theme and language. Each test runs as a restaurant
// with tables switched on.
class SellingExtrasGallery : public SellingTest {
protected:
    void SetUp() override {
        SellingTest::SetUp();
        // The app style is installed after the base setup, and TearDown removes it only after the
        // base teardown, in reverse order.
        AppStyle::install();
        settings({{"biz_kind", "restaurant"}, {"tables_on", "1"}});
    }
    void TearDown() override {
        SellingTest::TearDown();
        AppStyle::uninstall();
    }
    // Every sheet still open is dismissed, so the next combination opens its scene afresh.
    void closeSheets() {
        for (AppSheet* s : window->window->findChildren<AppSheet*>())
            if (!s->isFinished()) s->dismiss();
        settle();
    }
    // Each scene opens what it shows and returns the widget to check for translations.
    using Scene = std::function<void()>;
    // Each scene is drawn 8 times: 2 sizes × 2 themes × 2 languages. The 1280-wide window counts
    // as "wide" and the 600-wide one as "narrow" by the 900-pixel cut. The picture name is
    // name-layout-theme-lang.
    void shoot(const QString& name, const Scene& scene) {
        bool checked = false;
        for (const QSize size : {QSize(1280, 800), QSize(600, 900)}) {
            window->window->resize(size);
            settle();
            const QString layout = size.width() >= 900 ? QStringLiteral("wide") : QStringLiteral("narrow");
            for (const QString& theme : {QStringLiteral("emerald"), QStringLiteral("obsidian")}) {
                setTheme(theme);
                for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ur")}) {
                    setLang(lang);
                    // A toast left by the previous combination is hidden so that it does not
                    // appear in this picture.
                    window->frame->hideToast();
                    scene();
                    settle();
                    // The translation check runs only on the first combination (wide, emerald,
                    // English). The language is set again right after it, so the picture is taken
                    // in that combination's language.
                    if (!checked) {
                        EXPECT_TRUE(fullyTranslated(window->window)) << name.toStdString();
                        setLang(lang);
                        settle();
                        checked = true;
                    }
                    saveShot(window->window, QStringLiteral("%1-%2-%3-%4").arg(name, layout, theme, lang));
                    closeSheets();
                }
            }
        }
        // English and emerald are restored for whatever runs next.
        setLang(QStringLiteral("en"));
        setTheme(QStringLiteral("emerald"));
    }
};

TEST_F(SellingExtrasGallery, Sheets) {
    // No bill has been held yet, so this shows the empty held-bills sheet.
    shoot(QStringLiteral("held-empty"), [&] { startDetached(showHeldBills(context(), *book)); });

    // Two rooms give the table sheet two halls to show.
    settings({{"rooms_json", R"([{"name":"Roof","tables":["R1","R2","R3","R4"]},
                                 {"name":"Family hall","tables":["F1","F2","F3","F4","F5","F6","F7","F8","F9"]}])"}});
    // Three held bills: a named customer at a family-hall table, a walk-in with no name and no
    // table, and a roof table. A table starting with "F" goes to "Family hall"; any other goes to
    // "Roof".
    const QList<std::pair<QString, QString>> customers{{"Ayesha Siddiqui", "F2"}, {"", ""}, {"Bilal", "R1"}};
    for (const auto& [name, table] : customers) {
        const Bill bill = book->current();
        bill->add(product("tea", "Doodh patti", 100, 80));
        bill->add(product("samosa", "Samosa", 50, 45));
        bill->setWalkIn(name, "");
        if (!table.isEmpty()) bill->setTable(table.startsWith('F') ? "Family hall" : "Roof", table);
        holdBill(context(), bill, *book);
    }
    shoot(QStringLiteral("held-rows"), [&] { startDetached(showHeldBills(context(), *book)); });

    // The open bill sits at F4, so the table sheet has a table already chosen.
    const Bill bill = book->current();
    bill->add(product("tea", "Doodh patti", 100, 80));
    bill->setTable("Family hall", "F4");
    shoot(QStringLiteral("table-two-halls"), [&] { startDetached(pickTableSheet(context(), bill, *book)); });
    // With a single room saved, the same bill's sheet is drawn in its one-hall layout.
    settings({{"rooms_json", R"([{"name":"Roof","tables":["R1","R2","R3","R4"]}])"}});
    shoot(QStringLiteral("table-one-hall"), [&] { startDetached(pickTableSheet(context(), bill, *book)); });

    book->addons =
        Json::array({product("fries", "Masala fries", 20, 180), product("dip", "Garlic mayo dip", 20, 60),
                     product("cheese", "Extra cheese slice", 20, 90), product("drink", "Soft drink 345 ml", 20, 120),
                     product("naan", "Roghni naan", 20, 40)});
    // Only the third add-on gets an icon, so the sheet shows add-ons both with and without one.
    book->addons[2]["icon"] = "emoji_food_beverage";
    shoot(QStringLiteral("addons"), [&] { startDetached(pickAddonsSheet(context(), bill, "Zinger burger", *book)); });
}

TEST_F(SellingExtrasGallery, LineExtrasAndErrorBox) {
    book->addons = Json::array({product("fries", "Fries", 20, 180)});
    const Bill bill = book->current();
    // Three kinds of line extras: rice sold by the gram, a serial-tracked phone, and a plain
    // burger that gets a note.
    bill->add(Json{{"uid", "rice"}, {"name", "Basmati rice"}, {"unit", "gram"}, {"stock", 5000}, {"price", 0.4}});
    bill->add(Json{{"uid", "ph"}, {"name", "Phone"}, {"stock", 5}, {"price", 100}, {"track_serial", true}});
    bill->add(product("burger", "Zinger burger", 40, 650));
    // lines()[0], [1] and [2] are taken as rice, phone and burger. The rice is weighed at 750, and
    // the phone gets quantity 3 with two serials.
    bill->setWeight(bill->lines()[0].key(), 750);
    bill->setQty(bill->lines()[1].key(), 3);
    bill->setLineSerials(bill->lines()[1].key(), "IMEI-7, IMEI-9");
    bill->setLineNote(bill->lines()[2].key(), "No mayo");
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(16, 16, 16, 16);
    for (const CartLine& line : bill->lines()) {
        auto* name = new KitText(QString(), TextStyle{14, 700});
        // Product names are shop data, so they are shown as typed and not run through translation.
        name->setTranslated(false);
        name->setText(line.name);
        col->addWidget(name);
        col->addWidget(new BillLineExtras(bill, line, *book));
        col->addSpacing(10);
    }
    col->addWidget(new ErrorBox(QStringLiteral("Up to 10 bills can be open. Save or close one first.")));
    col->addStretch(1);
    window->add(page);
    // The page is already in the window, so the scene has nothing to open.
    shoot(QStringLiteral("line-extras"), [] {});
}

}  // namespace
}  // namespace kasro::test

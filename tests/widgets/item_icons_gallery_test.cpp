// Renders the item tiles, the icon and picture rows and the icon picker in each of its states, wide
// and narrow, light and dark, English and Roman Urdu, to build/gallery/item-icons-*.png.
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "item_icons_fixture.h"
#include "support/translation.h"
#include "widgets/app_style.h"
#include "widgets/icon_picker.h"
#include "widgets/item_photo.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"

namespace kasro {
namespace {

using test::PictureTest;
using test::pump;

// Creates the gallery folder on each call so that the later `save` has a directory to write into.
QString itemGalleryPath(const QString& name) {
    const QString dir = QStringLiteral(KASRO_TEST_BUILD_DIR) + QStringLiteral("/gallery");
    QDir().mkpath(dir);
    return dir + QStringLiteral("/item-icons-") + name + QStringLiteral(".png");
}

// A 320x240 picture with a gradient and an ellipse, larger than the 240 limit, so the online photo
// field shows a scaled JPEG with visible content.
QImage photoSample() {
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, QColor(250, 214, 120));
    sky.setColorAt(1, QColor(214, 96, 52));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(120, 62, 30));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(160, 150), 90, 60);
    return image;
}

// The row widget takes ownership of the items through its layout. The trailing stretch keeps the
// tiles left-aligned.
QWidget* tileRowOf(const QList<QWidget*>& items) {
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 4, 0, 4);
    box->setSpacing(12);
    for (QWidget* w : items) box->addWidget(w, 0, Qt::AlignVCenter);
    box->addStretch(1);
    return row;
}

class ItemIconsGallery : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        AppStyle::install();
    }
    void TearDown() override {
        AppStyle::uninstall();
        PictureTest::TearDown();
    }
};

TEST_F(ItemIconsGallery, TilesRowsAndPickerInEveryLook) {
    const QByteArray photo = test::pngOf(photoSample());
    // Pages at least 900 pixels wide count as wide, so 1280x800 is wide and 600x900 is narrow.
    for (const QSize size : {QSize(1280, 800), QSize(600, 900)}) {
        const QString layout = size.width() >= 900 ? QStringLiteral("wide") : QStringLiteral("narrow");
        for (const QString& theme : {QStringLiteral("emerald"), QStringLiteral("obsidian")}) {
            test::setTheme(theme);
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ur")}) {
                test::setLang(lang);
                const QString look = layout + QLatin1Char('-') + theme + QLatin1Char('-') + lang;

                // The page of tiles and rows.
                test::KitWindow window(size.width(), size.height());
                window.column->setContentsMargins(20, 16, 20, 16);
                window.column->setSpacing(10);
                window.add(new SectionHeader(QStringLiteral("Products")));
                QList<QWidget*> looks;
                // Each edge adds four tiles (initials, digits-only fallback, seeded icon, photo),
                // giving twelve: indices 0–7 hold edges 22 and 38, and 8–11 hold edge 64.
                for (const double edge : {22.0, 38.0, 64.0}) {
                    looks << ItemIcon::of({{"name", "Green Tea"}}, QStringLiteral("m"), kItemFallbackGlyph, edge);
                    looks << ItemIcon::of({{"name", "250"}}, QStringLiteral("m"), kItemFallbackGlyph, edge, Tone::info);
                    looks << new ItemIcon(QStringLiteral("kasro:storefront"), kItemFallbackGlyph, Tone::ok, edge);
                    auto* withPhoto = new ItemIcon(ItemIconData{.name = QStringLiteral("Bread"), .size = edge});
                    // The pending photo bytes are shown directly, so this tile needs no download.
                    withPhoto->setPendingPhoto(photo);
                    looks << withPhoto;
                }
                // Two sizes per row on the narrow page.
                window.add(tileRowOf(looks.mid(0, 8)));
                window.add(tileRowOf(looks.mid(8)));
                // The icons we ship, in two rows so that the narrow page keeps its width.
                for (const QStringList& names : {QStringList{"kasro:shopping-bag", "kasro:pill", "kasro:cup",
                                                             "kasro:bread", "kasro:tag", "kasro:box"},
                                                 QStringList{"kasro:phone", "kasro:shirt", "kasro:wrench", "kasro:meat",
                                                             "kasro:gem", "kasro:storefront"}}) {
                    QList<QWidget*> seeds;
                    for (const QString& n : names) seeds << new ItemIcon(n, kItemFallbackGlyph, Tone::neutral, 40);
                    window.add(tileRowOf(seeds));
                }
                window.add(new IconField(
                    QStringLiteral("kasro:cup"), [](const QString&) {}, [] { return QStringLiteral("Tea"); },
                    kItemFallbackGlyph));
                window.add(new IconField(
                    QString(), [](const QString&) {}, [] { return QString(); }, kItemFallbackGlyph));
                // The fields take the online mode when they are built. The offline field's upload
                // button stays disabled after `online` is set back to true.
                online = true;
                auto* onlineField = new ItemPhotoField({{"uid", "u1"}, {"name", "Bread"}}, QStringLiteral("m"),
                                                       *shrinkItemPhoto(photo), [](ItemPhotoField::Pending) {});
                window.add(onlineField);
                online = false;
                auto* offlineField = new ItemPhotoField({{"uid", "u2"}, {"name", "Sugar 1kg"}}, QStringLiteral("m"),
                                                        std::nullopt, [](ItemPhotoField::Pending) {});
                window.add(offlineField);
                online = true;
                window.column->addStretch(1);
                pump(10);
                EXPECT_FALSE(offlineField->uploadButton()->isEnabled());
                EXPECT_TRUE(onlineField->removeButton()->isVisible());
                EXPECT_EQ(onlineField->preview()->look(), ItemIcon::Look::Photo);
                // The translation check runs once per Roman Urdu pass, only on the emerald theme.
                const bool checkWords = lang == QLatin1String("ur") && theme == QLatin1String("emerald");
                if (checkWords) {
                    EXPECT_TRUE(test::fullyTranslated(window.window));
                }
                ASSERT_TRUE(window.window->grab().save(itemGalleryPath(QStringLiteral("page-") + look)));

                // The picker sheet in each of its states.
                IconPicker* picker = nullptr;
                // The builder lambda fills `picker`, and the next assert confirms it ran before
                // `openAppSheet` returned.
                AppSheet* sheet = openAppSheet(
                    window.page,
                    [&picker](AppSheet*) {
                        picker = new IconPicker(QString(), QStringLiteral("kasro:cup"));
                        return picker;
                    },
                    SheetOptions{.maxWidth = 560, .showDragHandle = true});
                ASSERT_NE(picker, nullptr);
                const QStringList found{QStringLiteral("kasro:shopping-bag"), QStringLiteral("kasro:cup"),
                                        QStringLiteral("kasro:bread"),        QStringLiteral("kasro:pill"),
                                        QStringLiteral("kasro:box"),          QStringLiteral("kasro:tag"),
                                        QStringLiteral("kasro:phone"),        QStringLiteral("kasro:shirt"),
                                        QStringLiteral("kasro:meat"),         QStringLiteral("kasro:gem"),
                                        QStringLiteral("kasro:wrench"),       QStringLiteral("kasro:storefront"),
                                        QStringLiteral("mdi:not-drawable")};
                // `_show` forces each state directly, without searching. Only "done" gets the
                // result list, and every state is checked and saved as its own image.
                for (const QString& state : {QStringLiteral("idle"), QStringLiteral("loading"), QStringLiteral("none"),
                                             QStringLiteral("offline"), QStringLiteral("done")}) {
                    picker->_show(state, state == QLatin1String("done") ? found : QStringList());
                    pump(30);
                    EXPECT_EQ(picker->status(), state);
                    if (checkWords) {
                        EXPECT_TRUE(test::fullyTranslated(window.window)) << state.toStdString();
                    }
                    ASSERT_TRUE(window.window->grab().save(
                        itemGalleryPath(QStringLiteral("picker-") + state + QLatin1Char('-') + look)));
                }
                // Closes the sheet and pumps events before the window is destroyed at the end of
                // the loop body.
                sheet->dismiss();
                pump(5);
            }
        }
    }
    // Restores the default language and theme so that later tests start from them.
    test::setLang(QStringLiteral("en"));
    test::setTheme(QStringLiteral("emerald"));
}

}  // namespace
}  // namespace kasro

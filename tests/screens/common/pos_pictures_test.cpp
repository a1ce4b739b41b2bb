// The painted product tiles show the shop's photo once it has loaded, its initials until then.
#include "screens/common/pos_pictures.h"

#include <QPainter>
#include <optional>
#include <vector>

#include "widgets/item_icons_fixture.h"

namespace kasro {
namespace {

using test::FakeAnswer;

class PosPicturesTest : public test::PictureTest {};

TEST_F(PosPicturesTest, APhotoReplacesTheInitialsOnceLoaded) {
    service.setHandler([](const test::FakeRequest&) {
        return FakeAnswer::raw(200, test::pngOf(80, 60, QColor(200, 60, 40)).toStdString(), "image/png");
    });
    PosPictures pictures;
    int loaded = 0;
    pictures.onLoaded = [&] { ++loaded; };
    const Json product = Json{{"uid", "tea"}, {"name", "Green Tea"}, {"image_v", 2}};
    auto paint = [&] {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        pictures.paint(p, QRectF(0, 0, 40, 40), product, QStringLiteral("m"), Tone::ok, kItemFallbackGlyph);
        return image.pixelColor(20, 4);
    };
    EXPECT_EQ(paint(), toneBg(Tone::ok));  // the tint behind the initials
    ASSERT_TRUE(test::waitUntil([&] { return loaded == 1; }));
    EXPECT_EQ(paint(), QColor(200, 60, 40));
    EXPECT_EQ(service.requestCount(), 1u);  // kept: no second download
}

// A photo the service has not (404), or a file that is no picture, leaves the initials in place for
// good; a good one replaces them. Either way the painting never waits for the file.
TEST_F(PosPicturesTest, AMissingOrBrokenPhotoKeepsTheInitials) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool photo;
    };
    const std::vector<Case> cases{{"good", 200, test::pngOf(40, 40, QColor(20, 90, 200)), true},
                                  {"missing", 404, QByteArray("{\"detail\":\"none\"}"), false},
                                  {"broken", 200, QByteArray("this is not a picture, only its name"), false},
                                  {"cut short", 200, test::pngOf(40, 40, QColor(20, 90, 200)).left(60), false}};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        service.setHandler([c](const test::FakeRequest&) {
            return FakeAnswer::raw(c.status, c.body.toStdString(), c.status == 200 ? "image/png" : "application/json");
        });
        PosPictures pictures;
        int loaded = 0;
        pictures.onLoaded = [&] { ++loaded; };
        const QString uid = QStringLiteral("p%1").arg(i);
        const Json product = Json{{"uid", toStd(uid)}, {"name", "Head & Shoulders"}, {"image_v", 1}};
        auto paint = [&] {
            QImage image(40, 40, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            pictures.paint(p, QRectF(0, 0, 40, 40), product, QStringLiteral("m"), Tone::ok, kItemFallbackGlyph);
            return image;
        };
        // The first paint asks for the photo and shows the initials "HS" on the tint.
        const QImage first = paint();
        EXPECT_EQ(first.pixelColor(20, 4), toneBg(Tone::ok));
        const QString url = itemPhotoUrl(QStringLiteral("m"), uid, 1);
        // The load has ended: the photo store holds the bytes (decoded off the UI thread after) or gave up.
        ASSERT_TRUE(test::waitUntil([&] { return service.requestCount() >= i + 1 && !PhotoStore::_isBusy(url); }));
        if (PhotoStore::cached(url)) ASSERT_TRUE(test::waitUntil([&] { return loaded == 1; }));
        const QImage after = paint();
        if (c.photo) {
            EXPECT_EQ(after.pixelColor(20, 4), QColor(20, 90, 200));
        } else {
            EXPECT_EQ(after.pixelColor(20, 4), toneBg(Tone::ok));
            EXPECT_EQ(after, first);  // the same initials, not an empty or broken tile
        }
    }
}

// A list painting its rows through the shared cache repaints by itself when a photo it showed as
// initials arrives: the row needs no hook of its own.
TEST_F(PosPicturesTest, ARowPaintedBeforeItsPhotoRepaintsWhenItArrives) {
    service.setHandler([](const test::FakeRequest&) {
        return FakeAnswer::raw(200, test::pngOf(60, 60, QColor(30, 160, 90)).toStdString(), "image/png");
    });
    struct Row : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override {
            ++paints;
            QPainter p(this);
            PosPictures::paintRow(p, QRectF(4, 4, 32, 32),
                                  Json{{"uid", "b-1"}, {"medicine_uid", "soap"}, {"name", "Soap"}, {"image_v", 3}});
        }
    };
    test::KitWindow w(200, 60);
    auto* row = new Row;
    w.add(row);
    const auto tile = [&] { return row->grab().toImage().pixelColor(20, 6); };
    EXPECT_EQ(tile(), toneBg(Tone::ok));
    // The photo decoded: the row is asked to paint again, with nothing else pushing it.
    std::optional<int> paintsAtLoad;
    PosPictures::rows().onLoaded = [&] { paintsAtLoad = row->paints; };
    ASSERT_TRUE(test::waitUntil([&] { return paintsAtLoad && row->paints > *paintsAtLoad; }));
    PosPictures::rows().onLoaded = {};
    // The batch row names its product by medicine_uid: the product's photo is the one asked for.
    EXPECT_TRUE(PhotoStore::cached(itemPhotoUrl(QStringLiteral("m"), QStringLiteral("soap"), 3)).has_value());
    EXPECT_EQ(tile(), QColor(30, 160, 90));
}

}  // namespace
}  // namespace kasro

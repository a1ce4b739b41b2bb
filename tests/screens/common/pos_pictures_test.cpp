// The painted product tiles show the shop's photo once it has loaded, its initials until then.
#include "screens/common/pos_pictures.h"

#include <QPainter>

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

}  // namespace
}  // namespace kasro

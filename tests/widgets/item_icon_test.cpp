/*
 * Tests item tiles and the picture stores behind them. `itemInitials` and `ItemIcon::dataOf` turn
 * a record's name, icon name, uid and `image_v` into initials and a photo address. `ItemIcon`
 * shows the first of photo, SVG icon, initials and fallback glyph that it has. `IconStore` gathers
 * icon names, sends them after a short pause and retries failures on a per-tile timer.
 * `PhotoStore` downloads each address once and keeps the bytes on disk. `shrinkItemPhoto` turns
 * any readable picture into a small JPEG data URL.
 */
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include "item_icons_fixture.h"
#include "widgets/item_photo.h"

namespace kasro {
namespace {

using test::AnswerHold;
using test::FakeAnswer;
using test::FakeRequest;
using test::PictureTest;
using test::pngOf;
using test::runTask;
using test::waitUntil;

class ItemIconTest : public PictureTest {
protected:
    // Builds the address the photo store is expected to fetch: base URL, shop `shop1`, kind `m`,
    // uid and `v` version. For example, `photoUrl("p1", 2)` gives `.../item-image/shop1/m/p1?v=2`.
    QString photoUrl(const QString& uid, int v = 1) const {
        return service.baseUrl() + QStringLiteral("/item-image/shop1/m/") + uid + QStringLiteral("?v=") +
               QString::number(v);
    }
};

TEST_F(ItemIconTest, InitialsOfNames) {
    // Initials come from the first letters of up to two words that start with a letter, in upper
    // case. Words starting with digits are skipped, so "5kg sugar" gives only "S" and "250" gives
    // nothing. Runs of spaces, tabs and newlines all split words. Non-Latin scripts keep their own
    // letters.
    const std::vector<std::pair<QString, QString>> cases = {{QStringLiteral("  green   tea  "), QStringLiteral("GT")},
                                                            {QStringLiteral("basmati rice 5kg"), QStringLiteral("BR")},
                                                            {QStringLiteral("5kg sugar"), QStringLiteral("S")},
                                                            {QStringLiteral("250"), QString()},
                                                            {QString(), QString()},
                                                            {QString::fromUtf8("چاول باسمتی"), QString::fromUtf8("چب")},
                                                            {QStringLiteral("\tmilk\npack"), QStringLiteral("MP")}};
    for (const auto& [name, initials] : cases) EXPECT_EQ(itemInitials(name), initials) << name.toStdString();
}

TEST_F(ItemIconTest, PhotoAddressOfARecord) {
    const QString base = service.baseUrl() + QStringLiteral("/item-image/shop1/");
    // The uid comes from `uid` and, if that is absent, from `medicine_uid`; `uid` wins when both
    // are present. `image_v` may be a string, integer or whole double. The uid is percent-encoded,
    // so "a/b" becomes `a%2Fb`. A zero, non-numeric or missing version, or a missing uid, gives no
    // address.
    const std::vector<std::pair<Json, QString>> cases = {
        {{{"medicine_uid", "ab12"}, {"image_v", "4"}}, base + QStringLiteral("m/ab12?v=4")},
        {{{"uid", "cd34"}, {"medicine_uid", "zz"}, {"image_v", 3.0}}, base + QStringLiteral("m/cd34?v=3")},
        {{{"uid", "a/b"}, {"image_v", 2}}, base + QStringLiteral("m/a%2Fb?v=2")},
        {{{"uid", "cd34"}, {"image_v", 0}}, QString()},
        {{{"uid", "cd34"}, {"image_v", "x"}}, QString()},
        {{{"uid", "cd34"}}, QString()},
        {{{"image_v", 5}}, QString()}};
    for (const auto& [record, url] : cases) EXPECT_EQ(ItemIcon::dataOf(record).photoUrl, url) << record.dump();
    // The optional second argument replaces the `m` path segment, here giving `c/c1`.
    EXPECT_EQ(ItemIcon::dataOf({{"uid", "c1"}, {"image_v", 1}}, QStringLiteral("c")).photoUrl,
              base + QStringLiteral("c/c1?v=1"));

    // With no shop id the address cannot be built, so even a valid record yields an empty URL.
    shopId.clear();  // before the first sign-in
    EXPECT_EQ(ItemIcon::dataOf({{"uid", "cd34"}, {"image_v", 4}}).photoUrl, QString());
}

TEST_F(ItemIconTest, ShowsPhotoElseIconElseInitialsElseFallback) {
    // A name-only record shows initials, and the default tile edge is 38 pixels.
    ItemIcon initials(ItemIcon::dataOf({{"name", "Green Tea"}}));
    EXPECT_EQ(initials.look(), ItemIcon::Look::Initials);
    EXPECT_EQ(initials.size(), QSize(38, 38));
    ItemIcon digits(ItemIcon::dataOf({{"name", "250"}}));
    EXPECT_EQ(digits.look(), ItemIcon::Look::Fallback);
    // Icon names are case-sensitive: the `MDI:` prefix is not recognised, so nothing is loaded and
    // the tile stays on initials.
    ItemIcon badName(ItemIcon::dataOf({{"name", "Tea"}, {"icon", "MDI:tea"}}));
    EXPECT_EQ(badName.look(), ItemIcon::Look::Initials);
    EXPECT_TRUE(badName.loadingName().isEmpty());

    // This constructor takes an icon name directly. The first tile waits for the store to deliver
    // the SVG.
    ItemIcon seeded(QStringLiteral("kasro:cup"), kItemFallbackGlyph, Tone::ok, 44);
    ASSERT_TRUE(waitUntil([&] { return seeded.svg().has_value(); }));
    EXPECT_EQ(seeded.look(), ItemIcon::Look::Svg);
    // Known icons show in the first frame.
    ItemIcon again(QStringLiteral("kasro:cup"), kItemFallbackGlyph, Tone::ok, 44);
    // Once the store holds the icon, a new tile reads it from cache synchronously and needs no
    // wait.
    EXPECT_EQ(again.look(), ItemIcon::Look::Svg);

    service.setHandler(
        [](const FakeRequest&) { return FakeAnswer::raw(200, pngOf(300, 200).toStdString(), "image/png"); });
    // The record has both a photo and an icon. The tile must end on Photo, so the photo outranks
    // the icon.
    ItemIcon photo(ItemIcon::dataOf({{"uid", "p1"}, {"image_v", 1}, {"icon", "kasro:cup"}, {"name", "Cup"}}, "m",
                                    kItemFallbackGlyph, 40));
    ASSERT_TRUE(waitUntil([&] { return photo.look() == ItemIcon::Look::Photo; }));
    // Decoded at the tile's width times the pixel ratio, not at full size.
    EXPECT_EQ(photo.photoImage().width(), 40);
}

TEST_F(ItemIconTest, AFailedIconIsRetriedAfterSixTwelveAndEighteenSeconds) {
    test::ManualTimers clock;
    service.setHandler([](const FakeRequest&) { return FakeAnswer::empty(500); });
    // Every icon request fails with 500. The tile starts loading `mdi:rice` at once.
    ItemIcon tile(ItemIcon::dataOf({{"name", "Rice"}, {"icon", "mdi:rice"}}));
    EXPECT_EQ(tile.loadingName(), QStringLiteral("mdi:rice"));
    // Rounds 1 to 3 each see one failure and arm a retry of 6000, 12000 and 18000 ms. For example,
    // in round 2 the tile has 2 tries, and the store's send timer stays idle at 11999 ms and
    // starts at 12000 ms. Round 4's failure arms nothing.
    for (int round = 1; round <= 4; ++round) {
        clock.advance(40);  // the store's gathering wait
        if (round <= 3) {
            ASSERT_TRUE(waitUntil([&] { return tile.retryTimer()->isActive(); })) << round;
            EXPECT_EQ(tile.tries(), round);
            EXPECT_EQ(tile.retryDelayMs(), round * 6000);
            clock.advance(round * 6000 - 1);
            EXPECT_FALSE(IconStore::_sendTimer()->isActive());
            clock.advance(1);
            EXPECT_TRUE(IconStore::_sendTimer()->isActive());  // asked again
        } else {
            // After the last failure, the test waits for the service to have seen twenty requests
            // and for the store to be idle before checking that no retry is pending.
            ASSERT_TRUE(waitUntil([&] { return service.requestCount() == 20u && !IconStore::_running(); }));
            test::pump(20);
            EXPECT_FALSE(tile.retryTimer()->isActive());
            EXPECT_EQ(tile.tries(), 3);
        }
    }
    EXPECT_EQ(tile.look(), ItemIcon::Look::Initials);
    // Server errors do not mark the icon as missing, so a later tile may ask for it again.
    EXPECT_FALSE(IconStore::_isMissing(QStringLiteral("mdi:rice")));

    // A new icon starts afresh.
    tile.setData(ItemIcon::dataOf({{"name", "Rice"}, {"icon", "kasro:bread"}}));
    // Changing to another icon resets the try count, and the new icon loads.
    EXPECT_EQ(tile.tries(), 0);
    ASSERT_TRUE(waitUntil([&] { return tile.svg().has_value(); }));
}

TEST_F(ItemIconTest, LateResultsForAChangedIconOrPhotoAreDropped) {
    auto held = std::make_shared<AnswerHold>();
    // Both the icon batch and the photo are held by `held` until released, so the tile's data can
    // change while both requests are in flight.
    service.setHandler([held](const FakeRequest& r) {
        if (r.path.find("item-image") != std::string::npos)
            return FakeAnswer::raw(200, pngOf(20, 20).toStdString(), "image/png").heldBy(held);
        Json icons = {{"slow", {{"body", "<path d=\"M0 0h9v9H0z\"/>"}}}};
        return FakeAnswer::json({{"icons", icons}}).heldBy(held);
    });
    ItemIcon tile(ItemIcon::dataOf({{"name", "Tea"}, {"icon", "mdi:slow"}, {"uid", "p1"}, {"image_v", 1}}));
    // Sends the gathered icon batch now instead of waiting for the gathering pause.
    IconStore::_send();
    ASSERT_TRUE(waitUntil([&] { return held->waiting() == 2; }));
    // Clears the icon and sets version 0, which drops the photo address, while both answers are
    // still held.
    tile.setData(ItemIcon::dataOf({{"name", "Tea"}, {"icon", ""}, {"uid", "p1"}, {"image_v", 0}}));
    held->release();
    // The stores still cache both results, showing that the requests completed. The tile must
    // ignore them because its data no longer asks for them.
    ASSERT_TRUE(waitUntil([&] {
        return IconStore::cached(QStringLiteral("mdi:slow")).has_value() &&
               PhotoStore::cached(photoUrl(QStringLiteral("p1"))).has_value();
    }));
    test::pump(20);
    EXPECT_FALSE(tile.svg().has_value());
    EXPECT_FALSE(tile.photoBytes().has_value());
    EXPECT_EQ(tile.look(), ItemIcon::Look::Initials);
}

TEST_F(ItemIconTest, PhotoStoreDownloadsOnceKeepsOnDiskAndRefusesBadBodies) {
    auto photo = std::make_shared<AnswerHold>();
    service.setHandler([photo](const FakeRequest& r) {
        // Limits are traced at 2 MiB: one byte over is refused and exactly 2 MiB is accepted.
        // Empty bodies and 404 answers are refused too.
        if (r.path.ends_with("/big")) return FakeAnswer::raw(200, std::string(2 * 1024 * 1024 + 1, 'x'), "image/png");
        if (r.path.ends_with("/edge")) return FakeAnswer::raw(200, std::string(2 * 1024 * 1024, 'x'), "image/png");
        if (r.path.ends_with("/empty")) return FakeAnswer::raw(200, "", "image/png");
        if (r.path.ends_with("/gone")) return FakeAnswer::empty(404);
        return FakeAnswer::raw(200, pngOf(64, 64).toStdString(), "image/png").heldBy(photo);
    });
    // Two tiles of one address make one download.
    ItemIcon a(ItemIcon::dataOf({{"uid", "p1"}, {"image_v", 2}, {"name", "Tea"}}));
    ItemIcon b(ItemIcon::dataOf({{"uid", "p1"}, {"image_v", 2}, {"name", "Tea"}}));
    // The second tile joins the first download while it is held, so the address is busy once and
    // only one request is made.
    EXPECT_TRUE(PhotoStore::_isBusy(photoUrl(QStringLiteral("p1"), 2)));
    photo->release();
    ASSERT_TRUE(waitUntil([&] { return a.look() == ItemIcon::Look::Photo && b.look() == ItemIcon::Look::Photo; }));
    EXPECT_EQ(service.requestCount(), 1u);
    const FakeRequest get = service.lastRequest();
    // The version travels as the `v` query parameter. The photo GET carries neither the client
    // header nor the authorization header.
    EXPECT_EQ(get.path, "/api/item-image/shop1/m/p1");
    EXPECT_EQ(get.param("v"), "2");
    EXPECT_FALSE(get.hasHeader("X-Client"));
    EXPECT_FALSE(get.hasHeader("Authorization"));
    EXPECT_FALSE(PhotoStore::_isBusy(photoUrl(QStringLiteral("p1"), 2)));

    // After a restart the photo comes from the disk file, byte for byte, without a request.
    const QString file = PhotoStore::cacheFile(photoUrl(QStringLiteral("p1"), 2));
    EXPECT_TRUE(file.startsWith(dir.filePath(QStringLiteral("photos"))));
    EXPECT_TRUE(QFileInfo(file).fileName().endsWith(QStringLiteral(".img")));
    // The cache file lives under the `photos` folder of the support directory, with a 40-character
    // stem plus `.img`.
    EXPECT_EQ(QFileInfo(file).fileName().size(), 44);
    // Resetting the store drops its memory state only, so the next load must come from the disk
    // file.
    PhotoStore::_reset();
    service.clearRequests();
    EXPECT_EQ(runTask(PhotoStore::load(photoUrl(QStringLiteral("p1"), 2))), pngOf(64, 64));
    EXPECT_EQ(service.requestCount(), 0u);

    const QString big = service.baseUrl() + QStringLiteral("/big");
    EXPECT_EQ(runTask(PhotoStore::load(big)), std::nullopt);
    // A refused body is not written to disk.
    EXPECT_FALSE(QFile::exists(PhotoStore::cacheFile(big)));
    EXPECT_EQ(runTask(PhotoStore::load(service.baseUrl() + QStringLiteral("/edge")))->size(), 2 * 1024 * 1024);
    EXPECT_EQ(runTask(PhotoStore::load(service.baseUrl() + QStringLiteral("/empty"))), std::nullopt);
    EXPECT_EQ(runTask(PhotoStore::load(service.baseUrl() + QStringLiteral("/gone"))), std::nullopt);
    // A failure is not remembered: the next load asks again.
    service.clearRequests();
    // Refusals are not cached: the same failing address is requested again.
    EXPECT_EQ(runTask(PhotoStore::load(service.baseUrl() + QStringLiteral("/gone"))), std::nullopt);
    EXPECT_EQ(service.requestCount(), 1u);
}

TEST_F(ItemIconTest, ATooLargeOrBrokenPhotoLeavesTheIconTile) {
    auto photo = std::make_shared<AnswerHold>();
    service.setHandler([photo](const FakeRequest& r) {
        // 3 MiB is over the photo limit, and the GIF body cannot be decoded. Both failures must
        // leave the tile on its next choice.
        if (r.path.ends_with("/big")) return FakeAnswer::raw(200, std::string(3 * 1024 * 1024, 'x'), "image/png");
        return FakeAnswer::raw(200, "GIF89a this is no picture", "image/gif");
    });
    ItemIcon big(ItemIcon::dataOf({{"uid", "big"}, {"image_v", 1}, {"icon", "kasro:tag"}}));
    ItemIcon broken(ItemIcon::dataOf({{"uid", "bad"}, {"image_v", 1}, {"name", "Soap"}}));
    // Waits for both downloads to finish, then pumps events so the tiles can settle on their
    // looks.
    ASSERT_TRUE(waitUntil([&] {
        return service.requestCount() == 2u && !PhotoStore::_isBusy(photoUrl("big")) &&
               !PhotoStore::_isBusy(photoUrl("bad"));
    }));
    test::pump(20);
    // The oversized photo falls back to the `kasro:tag` SVG, and the broken one falls back to
    // initials because that record has no icon.
    EXPECT_EQ(big.look(), ItemIcon::Look::Svg);
    EXPECT_EQ(broken.look(), ItemIcon::Look::Initials);
}

TEST_F(ItemIconTest, ShrinksPicturesToSmallJpegs) {
    // Checks that the result is a JPEG data URL and returns its decoded size, or an empty size
    // when shrinking failed.
    auto sizeOf = [](const std::optional<QString>& data) {
        EXPECT_TRUE(data.has_value());
        if (!data) return QSize();
        EXPECT_TRUE(data->startsWith(QStringLiteral("data:image/jpeg;base64,")));
        return QImage::fromData(photoDataBytes(*data), "JPEG").size();
    };
    // The longest edge is capped at 240 with the aspect ratio kept. For example, 60x500 scales by
    // 240/500 to 28.8x240, which rounds to 29x240. Smaller pictures such as 100x50 are not
    // enlarged.
    EXPECT_EQ(sizeOf(shrinkItemPhoto(pngOf(3000, 2000))), QSize(240, 160));
    EXPECT_EQ(sizeOf(shrinkItemPhoto(pngOf(60, 500))), QSize(29, 240));
    EXPECT_EQ(sizeOf(shrinkItemPhoto(pngOf(4000, 1000))), QSize(240, 60));
    EXPECT_EQ(sizeOf(shrinkItemPhoto(pngOf(100, 50))), QSize(100, 50));
    EXPECT_EQ(sizeOf(shrinkItemPhoto(pngOf(240, 240))), QSize(240, 240));

    // JPEG has no alpha channel. A fully transparent picture must come out white, not black.
    const QImage white = QImage::fromData(photoDataBytes(*shrinkItemPhoto(pngOf(50, 50, Qt::transparent))), "JPEG");
    EXPECT_GE(white.pixelColor(25, 25).lightness(), 250);

    // Quality 70 is kept when it stays within 40,000 bytes, as even noise does at 240 by 240.
    QImage noise(240, 240, QImage::Format_RGB32);
    // A linear congruential generator fills every pixel with pseudo-random colours, which is the
    // hardest case for JPEG size.
    quint32 seed = 7;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 240; ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, seed);
        }
    // The PNG round trip is lossless, and 240x240 needs no scaling. The shrunk bytes must
    // therefore equal a direct quality-70 encoding of the same image.
    const auto noisy = shrinkItemPhoto(test::pngOf(noise));
    ASSERT_TRUE(noisy.has_value());
    QByteArray at70;
    QBuffer out(&at70);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(70);
    writer.write(noise);
    EXPECT_EQ(photoDataBytes(*noisy), at70);
    EXPECT_LE(at70.size(), 40000);

    // Text and empty input cannot be decoded, so no data URL is produced.
    EXPECT_EQ(shrinkItemPhoto(QByteArray("hello, this is text")), std::nullopt);
    EXPECT_EQ(shrinkItemPhoto(QByteArray()), std::nullopt);
    // WebP comes from Qt's image format plugins (scripts/setup installs them).
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("webp"));
    QByteArray webp;
    QBuffer buffer(&webp);
    buffer.open(QIODevice::WriteOnly);
    // A 500x250 WebP picture shrinks to 240x120, like the other formats.
    QImage(500, 250, QImage::Format_RGB32).save(&buffer, "WEBP");
    EXPECT_EQ(sizeOf(shrinkItemPhoto(webp)), QSize(240, 120));
}

}  // namespace
}  // namespace kasro

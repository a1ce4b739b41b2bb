/*
 * Checks the photo barcode decoder end to end and through its internal helpers. Pictures built by
 * the fixture go through decodePhoto as camera JPEGs, both upright and turned 180 degrees, and
 * must give the expected text or nothing. Planes of identical luminance rows go through
 * decodeLuminance to pin down how many readings each symbology needs before it is accepted.
 * Lower-level tests call the barcode_detail helpers directly: the two binarisers in _Runs, the
 * Code 39 and ITF width classifiers, the Code 128 value-to-text step and the EAN check digit.
 */
#include "core/barcode_decoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "barcode_fixture.h"

using namespace kasro;
using namespace kasro::barcode_detail;
using namespace kasro::test;
using ZXing::BarcodeFormat;

namespace {

constexpr int kModulePx = 3;

// A symbol printed centred on a 1024x768 sheet.
QImage sheet(const Modules& modules, int modulePx = kModulePx) { return printed(modules, modulePx, 1024, 768); }

// The symbol printed at x = 60 and the picture cut off at `cutAt` modules into it.
QImage cutSheet(const Modules& modules, int cutAt) {
    // The sheet holds the symbol at x = 60 plus 200 pixels of paper after it; for a 95-module
    // EAN-13 cut at 95 the copy is 60 + 95 * 3 = 345 pixels wide, so the end guard touches the
    // picture's right edge.
    const QImage full = printed(modules, kModulePx, 60 + static_cast<int>(modules.size()) * kModulePx + 200, 600, 60);
    return full.copy(0, 0, 60 + cutAt * kModulePx, full.height());
}

QImage qrSheet(const std::string& text) {
    // With no modules, printed gives bare, unevenly lit paper; the 300-pixel QR is then drawn at
    // (300, 200) over it.
    QImage img = printed({}, 1, 900, 700);
    QPainter p(&img);
    p.drawImage(300, 200, writtenQr(text, 300));
    return img;
}

// A typed empty expectation for the refusal cases, so every StillCase initialiser has the same
// shape.
std::optional<QString> none() { return std::nullopt; }

struct StillCase {
    const char* name;
    std::function<QImage()> picture;
    std::optional<QString> expected;
};

// Lets gtest name a failing case by its name instead of dumping the struct, which holds a
// std::function.
void PrintTo(const StillCase& c, std::ostream* os) { *os << c.name; }

class CameraStills : public ::testing::TestWithParam<StillCase> {};

// Every picture is tried the right way up and upside down.
TEST_P(CameraStills, DecodeTheSameEitherWayUp) {
    const StillCase& c = GetParam();
    const QImage picture = c.picture();
    // Both orientations must meet the same expectation, so a case fails if it reads in only one
    // direction, or if it is refused in only one.
    for (bool upsideDown : {false, true}) {
        SCOPED_TRACE(upsideDown ? "upside down" : "upright");
        // Each still is blurred by one pixel, scaled to 0.9 and saved as JPEG, so a 1024x768 sheet
        // arrives as a 921x691 photo and the 2200-pixel sheet arrives as 1980 pixels wide.
        EXPECT_EQ(decodePhoto(cameraStill(picture, upsideDown, 0.9)), c.expected);
    }
}

// The writer is given 12 EAN-13, 7 EAN-8 and 11 UPC-A digits and appends the check digit, so each
// expectation has one more digit. An EAN-13 that starts with 0 comes back in its 12-digit UPC-A
// form, for example 0012345678905 as 012345678905.
INSTANTIATE_TEST_SUITE_P(
    Reads, CameraStills,
    ::testing::Values(
        StillCase{"Ean13LeadingZeroIsUpcA", [] { return sheet(written(BarcodeFormat::EAN13, "001234567890")); },
                  QString("012345678905")},
        StillCase{"Ean13", [] { return sheet(written(BarcodeFormat::EAN13, "590123412345")); },
                  QString("5901234123457")},
        StillCase{"Ean8", [] { return sheet(written(BarcodeFormat::EAN8, "9638507")); }, QString("96385074")},
        StillCase{"UpcA", [] { return sheet(written(BarcodeFormat::UPCA, "03600029145")); }, QString("036000291452")},
        StillCase{"Code128", [] { return sheet(written(BarcodeFormat::Code128, "Kasro-128")); }, QString("Kasro-128")},
        StillCase{"Code39", [] { return sheet(written(BarcodeFormat::Code39, "AB12")); }, QString("AB12")},
        StillCase{"Itf", [] { return sheet(written(BarcodeFormat::ITF, "123456")); }, QString("123456")},
        StillCase{"Qr", [] { return qrSheet("hello"); }, QString("hello")},
        StillCase{"EndGuardTouchingTheEdge", [] { return cutSheet(written(BarcodeFormat::EAN13, "590123412345"), 95); },
                  QString("5901234123457")},
        StillCase{"WiderThan1280", [] { return printed(written(BarcodeFormat::EAN13, "590123412345"), 6, 2200, 1400); },
                  QString("5901234123457")}),
    [](const auto& info) { return std::string(info.param.name); });

// 5901234123458 differs from the valid 5901234123457 only in its check digit. The quiet-zone case
// follows the symbol with one light module and then eight bar modules. A one-character Code 39, a
// four-digit ITF, a QR holding only spaces and flat grey paper must all give nothing. The ITF cut
// at 4 + 3 * 18 + 9 = 67 modules stops 9 modules into an 18-module digit pair.
INSTANTIATE_TEST_SUITE_P(
    Refuses, CameraStills,
    ::testing::Values(
        StillCase{"WrongCheckDigit", [] { return sheet(ean13ByHand("5901234123458")); }, none()},
        // 0 + these digits would pass the check: only the parity rule refuses them.
        StillCase{"ParityAllG", [] { return sheet(ean13ByHand("0012345678905", "GGGGGG")); }, none()},
        StillCase{"ParityNotInTable", [] { return sheet(ean13ByHand("0012345678905", "LGGGGG")); }, none()},
        StillCase{"QuietZoneOfOneModule",
                  [] { return sheet(concat(concat(ean13ByHand("5901234123457"), gap(1)), gap(8, true))); }, none()},
        StillCase{"Code39OfOneCharacter", [] { return sheet(written(BarcodeFormat::Code39, "A")); }, none()},
        StillCase{"ItfOfFourDigits", [] { return sheet(written(BarcodeFormat::ITF, "1234")); }, none()},
        // Start, three digit pairs, then the picture ends halfway into the fourth.
        StillCase{"ItfCutBeforeItsStop",
                  [] { return cutSheet(written(BarcodeFormat::ITF, "12345678"), 4 + 3 * 18 + 9); }, none()},
        StillCase{"QrOfBlanks", [] { return qrSheet("   "); }, none()},
        StillCase{"PlainGrey",
                  [] {
                      // Flat grey 128 over the whole picture: there is no contrast to binarise.
                      QImage img(800, 600, QImage::Format_RGB32);
                      img.fill(qRgb(128, 128, 128));
                      return img;
                  },
                  none()}),
    [](const auto& info) { return std::string(info.param.name); });

// The writer computes check digit 7 for 590123412345, so the hand drawing of all 13 digits must
// give the same module vector. That way each refusal fixture differs from a valid symbol only by
// its planted digits or parity.
TEST(BarcodeDecoder, HandDrawnEanMatchesTheWriter) {
    // The fault fixtures are drawn by hand: the hand must agree with the writer.
    EXPECT_EQ(ean13ByHand("5901234123457"), written(BarcodeFormat::EAN13, "590123412345"));
}

TEST(BarcodeDecoder, SmallCentredCodeIsReadFromTheCentreCrop) {
    // A 95-module EAN-13 with 2-pixel modules on a 2600x1950 sheet, kept at full size (scale 1.0,
    // blur 1).
    const QImage picture = printed(written(BarcodeFormat::EAN13, "590123412345"), 2, 2600, 1950);
    const QByteArray still = cameraStill(picture, false, 1.0, 1);
    // At 1280 wide the modules are under a pixel: only the crop can read it.
    ASSERT_EQ(decodeImage(QImage::fromData(still).scaledToWidth(1280, Qt::SmoothTransformation)), std::nullopt);
    // The same bytes must be read by decodePhoto, which can only succeed through a crop at full
    // resolution.
    EXPECT_EQ(decodePhoto(still), QString("5901234123457"));
}

TEST(BarcodeDecoder, BytesThatAreNoPictureGiveNone) {
    // An empty array, plain text and a JPEG cut to its first 40 bytes must all give none.
    EXPECT_EQ(decodePhoto(QByteArray()), std::nullopt);
    EXPECT_EQ(decodePhoto(QByteArray("this is not a picture")), std::nullopt);
    QByteArray truncated = jpeg(sheet(written(BarcodeFormat::EAN13, "590123412345")));
    truncated.truncate(40);
    EXPECT_EQ(decodePhoto(truncated), std::nullopt);
}

TEST(BarcodeDecoder, NarrowPictureGoesOnlyToTheQrReader) {
    const QImage qr = writtenQr("hello", 39);
    // Guards the premise that the picture is exactly 39 pixels wide.
    ASSERT_EQ(qr.width(), 39);
    const std::vector<std::uint8_t> plane = luminancePlane(qr);
    // decodeLuminance refuses the 39-pixel plane while decodeImage reads the QR, so the narrow
    // picture is read by a path other than the luminance one.
    EXPECT_EQ(decodeLuminance(plane, 39, qr.height()), std::nullopt);
    EXPECT_EQ(decodeImage(qr), QString("hello"));
}

TEST(BarcodeDecoder, RowsWithoutContrastAreNotBinarised) {
    // Stripes three pixels wide alternate between 100 and 129, so max minus min is 29 and both
    // binarisers must refuse the row.
    std::vector<std::uint8_t> row(640);
    for (std::size_t x = 0; x < row.size(); ++x)
        row[x] = static_cast<std::uint8_t>(100 + (x / 3) % 2 * 29);  // many stripes, contrast 29
    EXPECT_EQ(_Runs::global(row), std::nullopt);
    EXPECT_EQ(_Runs::local(row), std::nullopt);
    // row[5] lies in a 129 stripe (5 / 3 = 1, odd), so raising it to 130 widens the range to 30.
    row[5] = 130;  // contrast 30: now it is read
    EXPECT_NE(_Runs::global(row), std::nullopt);
    EXPECT_NE(_Runs::local(row), std::nullopt);
}

TEST(BarcodeDecoder, RunsCoverTheRowAndNeedTwentyRuns) {
    std::vector<std::uint8_t> row;
    // Runs of 2, 3, ..., 20 pixels alternate between dark 20 and light 200, starting dark: 19 runs
    // and 209 pixels.
    for (int k = 0; k < 19; ++k) row.insert(row.end(), static_cast<std::size_t>(k + 2), k % 2 ? 200 : 20);
    EXPECT_EQ(_Runs::global(row), std::nullopt);  // 19 runs
    // A light run of 5 makes the twentieth run, and the row becomes 214 pixels long.
    row.insert(row.end(), 5, 200);
    const auto runs = _Runs::global(row);
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), 20u);
    int total = 0;
    for (std::size_t k = 0; k < runs->size(); ++k) {
        total += runs->lengths[k];
        // The flags alternate from dark because the row starts with a dark run.
        EXPECT_EQ(runs->dark[k], k % 2 == 0);
    }
    // The lengths add up to the whole row, so global keeps the first and last runs instead of
    // trimming them.
    EXPECT_EQ(total, static_cast<int>(row.size()));
}

struct RowCase {
    const char* name;
    Modules modules;
    int rows;
    bool glare;  // only the local binarisation reads the row
    std::optional<QString> expected;
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class Rows : public ::testing::TestWithParam<RowCase> {};

TEST_P(Rows, Decode) {
    const RowCase& c = GetParam();
    int width = 0;
    // rowPlane sets width to the length of one row, which decodeLuminance needs to split the plane
    // back into rows.
    const std::vector<std::uint8_t> plane = rowPlane(c.modules, 2, c.rows, c.glare, width);
    EXPECT_EQ(decodeLuminance(plane, width, c.rows), c.expected);
}

// With glare each row gives exactly one reading (the local one, forwards): a
// plane of one row reads a symbol once, a plane of three rows three times.
INSTANTIATE_TEST_SUITE_P(
    ReadCounts, Rows,
    ::testing::Values(RowCase{"Code128AtTheFirstRead", written(BarcodeFormat::Code128, "Kasro-128"), 1, true,
                              QString("Kasro-128")},
                      RowCase{"Code39ReadOnce", written(BarcodeFormat::Code39, "AB12"), 1, true, std::nullopt},
                      RowCase{"Code39ReadTwice", written(BarcodeFormat::Code39, "AB12"), 3, true, QString("AB12")},
                      RowCase{"Code39OneCharacter", written(BarcodeFormat::Code39, "A"), 3, true, std::nullopt},
                      RowCase{"ItfReadOnce", written(BarcodeFormat::ITF, "123456"), 1, true, std::nullopt},
                      RowCase{"ItfReadTwice", written(BarcodeFormat::ITF, "123456"), 3, true, QString("123456")},
                      RowCase{"ItfFourDigits", written(BarcodeFormat::ITF, "1234"), 3, true, std::nullopt},
                      RowCase{"ItfCutBeforeItsStop",
                              [] {
                                  // The same 67-module cut as the still case: start, three digit
                                  // pairs and half of the fourth.
                                  Modules m = written(BarcodeFormat::ITF, "12345678");
                                  m.resize(4 + 3 * 18 + 9);
                                  return m;
                              }(),
                              3, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The writer adds the check digit to the given first digit followed by 12345678901, which is why
// each Tables expectation ends differently. First digit 0 is reported without it, in UPC-A form.
Modules eanOf(char first) { return written(BarcodeFormat::EAN13, std::string(1, first) + "12345678901"); }

// Clean rows through every table: every EAN-13 first digit, all Code 128
// sets, the whole Code 39 alphabet and every Interleaved 2 of 5 digit.
INSTANTIATE_TEST_SUITE_P(
    Tables, Rows,
    ::testing::Values(
        RowCase{"EanFirst0", eanOf('0'), 1, false, QString("123456789012")},
        RowCase{"EanFirst1", eanOf('1'), 1, false, QString("1123456789011")},
        RowCase{"EanFirst2", eanOf('2'), 1, false, QString("2123456789010")},
        RowCase{"EanFirst3", eanOf('3'), 1, false, QString("3123456789019")},
        RowCase{"EanFirst4", eanOf('4'), 1, false, QString("4123456789018")},
        RowCase{"EanFirst5", eanOf('5'), 1, false, QString("5123456789017")},
        RowCase{"EanFirst6", eanOf('6'), 1, false, QString("6123456789016")},
        RowCase{"EanFirst7", eanOf('7'), 1, false, QString("7123456789015")},
        RowCase{"EanFirst8", eanOf('8'), 1, false, QString("8123456789014")},
        RowCase{"EanFirst9", eanOf('9'), 1, false, QString("9123456789013")},
        RowCase{"Ean8AllDigits", written(BarcodeFormat::EAN8, "0123456"), 1, false, QString("01234565")},
        RowCase{"Code128SetC", written(BarcodeFormat::Code128, "00112233445566778899"), 1, false,
                QString("00112233445566778899")},
        RowCase{"Code128SetB",
                written(BarcodeFormat::Code128, " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 1,
                false, QString(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ")},
        RowCase{"Code128SetBLower", written(BarcodeFormat::Code128, "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"), 1, false,
                QString("[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~")},
        RowCase{"Code128SetA",
                written(BarcodeFormat::Code128,
                        "\x01\x1f"
                        "AB\x07"),
                1, false,
                QString("\x01\x1f"
                        "AB\x07")},
        RowCase{"Code128Mixed", written(BarcodeFormat::Code128, "ab123456cd"), 1, false, QString("ab123456cd")},
        RowCase{"Code39Alphabet", written(BarcodeFormat::Code39, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"), 1,
                false, QString("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%")},
        RowCase{"ItfAllDigits", written(BarcodeFormat::ITF, "0123456789"), 1, false, QString("0123456789")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BarcodeDecoder, EanNeedsTheRowEndOrTwoQuietModulesAfterIt) {
    const struct {
        int quietRight;
        std::optional<QString> expected;
    } cases[] = {{0, QString("5901234123457")}, {1, std::nullopt}, {2, QString("5901234123457")}};
    for (const auto& c : cases) {
        int width = 0;
        // quietRight counts modules, so case 1 leaves 2 pixels of paper after the end guard. The
        // row end (0) and two modules (2) are read, and one module is refused.
        const auto plane = rowPlane(written(BarcodeFormat::EAN13, "590123412345"), 2, 1, false, width, c.quietRight);
        EXPECT_EQ(decodeLuminance(plane, width, 1), c.expected) << "quiet modules: " << c.quietRight;
    }
}

TEST(BarcodeDecoder, GlareLeavesOnlyTheLocalReading) {
    // Guards the read-count cases above: the global threshold sees no symbol.
    int width = 0;
    const auto plane = rowPlane(written(BarcodeFormat::Code39, "AB12"), 2, 1, true, width);
    const auto global = _Runs::global(plane);
    // Global may find runs, but neither direction decodes as Code 39, so any reading in the
    // ReadCounts cases must come from the local runs.
    EXPECT_TRUE(!global || (!_code39(*global) && !_code39(global->reversed())));
    const auto local = _Runs::local(plane);
    ASSERT_TRUE(local);
    EXPECT_EQ(_code39(*local), QString("AB12"));
    // The reversed local runs read nothing, so each glared row gives exactly one reading.
    EXPECT_EQ(_code39(local->reversed()), std::nullopt);
}

TEST(BarcodeDecoder, Code128Text) {
    struct Case {
        std::vector<int> values;
        QString text;
    };
    // Each list is a start value followed by data values only: with start 104, the values 33, 34
    // and 35 give the three letters of "ABC", one character per value and no check or stop value.
    const std::vector<Case> cases = {
        {{104, 33, 34, 35}, "ABC"},
        {{105, 12, 34, 100, 33}, "1234A"},  // C, then B
        {{105, 102, 1, 2}, "0102"},         // FNC1 skipped
        {{103, 33, 65, 98, 65, 65},
         "A\x01"
         "a\x01"},  // A with a shift to B for one value
        {{104, 98, 65, 65},
         "\x01"
         "a"},                               // B with a shift to A
        {{104, 100, 33, 101, 65}, "A\x01"},  // FNC4 in B skipped, then A
        {{104, 99, 5, 101, 33}, "05A"},
        {{104, 96, 97, 102}, ""},
    };
    // Streams the expected text into the failure message to name the case.
    for (const Case& c : cases) EXPECT_EQ(_c128Text(c.values), c.text) << c.text.toStdString();
}

TEST(BarcodeDecoder, EanCheckDigit) {
    // 5+0+2+4+2+4 = 17 plus 3 * (9+1+3+1+3+5) = 66 makes 83, and 10 - 3 = 7 is the check digit, so
    // an 8 in the same place fails.
    EXPECT_TRUE(_eanCheck("5901234123457"));
    EXPECT_TRUE(_eanCheck("0012345678905"));
    EXPECT_TRUE(_eanCheck("96385074"));
    EXPECT_FALSE(_eanCheck("5901234123458"));
    EXPECT_FALSE(_eanCheck("96385075"));
    // A letter among the digits is refused, not counted.
    EXPECT_FALSE(_eanCheck("59012341234a7"));
}

TEST(BarcodeDecoder, WidthsThatDoNotSeparateGiveNone) {
    // Widths 2 and 6 split cleanly into narrow and wide, but 2 and 3 are too close to split, so
    // that pattern gives none.
    EXPECT_EQ(_itfPattern(std::vector<int>{2, 2, 6, 6, 2}), QString("NNWWN"));
    EXPECT_EQ(_itfPattern(std::vector<int>{2, 2, 3, 3, 2}), std::nullopt);
    // Nine runs starting with a bar, with wide runs of 5 among narrow runs of 2.
    _Runs nine{{2, 2, 2, 5, 5, 2, 5, 2, 2}, {true, false, true, false, true, false, true, false, true}};
    EXPECT_EQ(_c39Bits(nine, 0), 0x034);  // "0"
    // The same layout with wide runs of only 3 no longer separates, so no bits come back.
    nine.lengths = {2, 2, 2, 3, 3, 2, 3, 2, 2};
    EXPECT_EQ(_c39Bits(nine, 0), std::nullopt);
}

}  // namespace

/*
 * Tests the scanner path: ScanBurst turns timed keystrokes into a code, findBarcode matches a code
 * against product records and reports the packing level it hit, ScanResult and looksLikeBarcode
 * classify outcomes and typed text, and Beep plays a tone through the platform's sound facility.
 * Helpers build key sequences with chosen gaps and product records with defaults. Table-driven
 * cases pair each input with what it must yield.
 */
#include "data/scan.h"

#include <gtest/gtest.h>

#include <QFile>

#include "core/records.h"
#include "support/fake_platform.h"

namespace kasro {
namespace {

struct Key {
    QString chars;  // one character, or "\n" for Enter
    qint64 atMs;
};

// Feeds the keys into a fresh ScanBurst, multiplying each time by 1000 before passing it on, and
// returns what the last Enter produced; with no Enter the result stays empty.
std::optional<QString> run(const std::vector<Key>& keys) {
    ScanBurst burst;
    std::optional<QString> last;
    for (const Key& k : keys) {
        if (k.chars == QLatin1String("\n")) {
            last = burst.enter(k.atMs * 1000);
        } else {
            burst.addChar(k.chars.at(0), k.atMs * 1000);
        }
    }
    return last;
}

// Keys start at 1000 ms and are stepMs apart, except that the key at index pauseBefore comes
// pauseMs after the one before it; Enter follows enterAfterMs after the last key. For example,
// typed("1234", 20, 20, 2, 61) gives 1000, 1020, 1081 and 1101, with Enter at 1121.
std::vector<Key> typed(const QString& text, qint64 stepMs, qint64 enterAfterMs, int pauseBefore = -1,
                       qint64 pauseMs = 0) {
    std::vector<Key> keys;
    qint64 at = 1000;
    for (int i = 0; i < text.size(); ++i) {
        if (i > 0) at += (i == pauseBefore ? pauseMs : stepMs);
        keys.push_back({QString(text.at(i)), at});
    }
    keys.push_back({QStringLiteral("\n"), at + enterAfterMs});
    return keys;
}

TEST(ScanBurstTest, BurstsBecomeCodesOnlyWhenFastLongAndEndedInTime) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::optional<QString> code;
    };
    // The cases pin the limits: a 60 ms gap before a key or before Enter still counts, while the
    // 61, 65 and 75 ms gaps do not. A restarted burst or one of three characters yields nothing,
    // four characters are enough, and blanks around the code are dropped.
    const std::vector<Case> cases = {
        {"fast burst", typed("A7X9Q", 15, 15), QStringLiteral("A7X9Q")},
        {"65 ms pause before the 9 restarts the burst", typed("A7X9Q", 15, 15, 3, 65), std::nullopt},
        {"a gap of exactly 60 ms keeps the burst", typed("A7X9Q", 15, 15, 3, 60), QStringLiteral("A7X9Q")},
        {"61 ms before the third key leaves 34", typed("1234", 20, 20, 2, 61), std::nullopt},
        {"Enter 75 ms late", typed("A7X9Q", 15, 75), std::nullopt},
        {"Enter exactly 60 ms after", typed("1234", 20, 60), QStringLiteral("1234")},
        {"three characters", typed("123", 10, 10), std::nullopt},
        {"blanks around the digits", typed("  55501  ", 10, 10), QStringLiteral("55501")},
        {"only blanks", typed("      ", 10, 10), std::nullopt},
        {"Enter alone", {{QStringLiteral("\n"), 5}}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.keys), c.code) << c.name;
}

// After "12" is rejected, "3456" arrives only 20 ms later, within the gap limit, so getting "3456"
// rather than "123456" shows that the rejecting Enter cleared the text.
TEST(ScanBurstTest, EnterAlwaysResetsTheBurst) {
    ScanBurst burst;
    for (QChar c : QStringLiteral("12")) burst.addChar(c, 0);
    EXPECT_EQ(burst.enter(10000), std::nullopt);
    for (QChar c : QStringLiteral("3456")) burst.addChar(c, 20000);
    EXPECT_EQ(burst.enter(30000), QStringLiteral("3456"));
    EXPECT_TRUE(burst.text().isEmpty());
}

// Makes a record whose uid and name are both the given name, with unit Tablet, then sets or
// overrides each given field.
Json product(const char* name, Json fields) {
    Json p = {{"uid", name}, {"name", name}, {"unit", "Tablet"}};
    for (auto it = fields.begin(); it != fields.end(); ++it) p[it.key()] = it.value();
    return p;
}

TEST(FindBarcodeTest, TriesTheCodeAsTypedFirstThenItsTwin) {
    const Json padded = product("Padded", {{"sku", "0400638133393"}});
    const Json exact = product("Exact", {{"sku", "400638133393"}});
    const Json upc = product("Upc", {{"sku", "012345678905"}});
    struct Case {
        const char* name;
        Json products;
        QString code;
        std::optional<QString> found;
    };
    // A twelve-digit code also tries its zero-padded 13-digit form, and a 13-digit code starting
    // with 0 tries the form without the 0. An exact match wins over the twin in either record
    // order, and null or non-object records never match.
    const std::vector<Case> cases = {
        {"12 digits find the 0-padded EAN", Json::array({padded}), "400638133393", "Padded"},
        {"exact wins, exact first", Json::array({exact, padded}), "400638133393", "Exact"},
        {"exact wins, exact last", Json::array({padded, exact}), "400638133393", "Exact"},
        {"13 digits starting 0 find the 12-digit UPC", Json::array({upc}), "0012345678905", "Upc"},
        {"13 digits starting 5 have no twin", Json::array({product("P", {{"sku", "012345678901"}})}), "5012345678901",
         std::nullopt},
        {"a letter has no twin", Json::array({product("P", {{"sku", "0A1234567890"}})}), "A1234567890", std::nullopt},
        {"trimmed", Json::array({exact}), "  400638133393 ", "Exact"},
        {"empty code", Json::array({product("P", {{"sku", ""}})}), "  ", std::nullopt},
        {"odd records do not match", Json::array({Json(), Json(3), product("P", {})}), "1234", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto match = findBarcode(c.products, c.code);
        ASSERT_EQ(match.has_value(), c.found.has_value()) << c.name;
        if (match) {
            EXPECT_EQ(asStr(match->product["name"]), *c.found) << c.name;
        }
    }
}

// Tea has a barcode for each level, so each lookup reports the level whose field matched; Single
// has a pack barcode but a pack size of 1, and its match falls back to the unit level.
TEST(FindBarcodeTest, NamesTheLevelAndFallsBackToTheUnit) {
    const Json tea = product("Tea", {{"pack_size", 100},
                                     {"pack_unit", "Box"},
                                     {"strip_size", 10},
                                     {"strip_unit", "Strip"},
                                     {"pack_barcode", "BOX-1"},
                                     {"strip_barcode", "STR-1"},
                                     {"sku", "UNIT-1"}});
    const Json single = product("Single", {{"pack_size", 1}, {"pack_barcode", "BX-7"}});
    const Json list = Json::array({tea, single});
    EXPECT_EQ(findBarcode(list, "BOX-1")->level.kind(), "pack");
    EXPECT_EQ(findBarcode(list, "STR-1")->level.kind(), "strip");
    EXPECT_EQ(findBarcode(list, "UNIT-1")->level.kind(), "unit");
    const auto fallback = findBarcode(list, "BX-7");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(asStr(fallback->product["name"]), "Single");
    EXPECT_EQ(fallback->level.kind(), "unit");
    // The text names one of the matched level's unit and then the product.
    EXPECT_EQ(addedText(*findBarcode(list, "STR-1")), "Added 1 Strip: Tea");
}

// Only a failed result with the not-found message counts as unknown; looksLikeBarcode trims the
// text and here rejects a word, inner blanks, empty text and the two-character "12".
TEST(ScanResultTest, UnknownAndLooksLikeBarcode) {
    EXPECT_TRUE(unknownBarcode("999").unknown());
    EXPECT_EQ(unknownBarcode("999").message, "No product with barcode 999");
    EXPECT_FALSE((ScanResult{true, "No product with barcode, but added"}).unknown());
    EXPECT_FALSE((ScanResult{false, "Out of stock"}).unknown());
    for (const char* text : {"tea", "12 34", "  12  ", ""}) EXPECT_FALSE(looksLikeBarcode(text)) << text;
    for (const char* text : {"AB-12", " 55501 "}) EXPECT_TRUE(looksLikeBarcode(text)) << text;
}

// The fake records each played sound URL in order, so the first entry shows that Beep::of on a
// successful result plays the good tone.
TEST(BeepTest, PlaysTheGoodOrBadSoundThroughThePlatform) {
    const test::FakePlatform fakes = test::installFakePlatform();
    Beep::of(ScanResult{true, "ok"});
    Beep::bad();
    Beep::ok();
    ASSERT_EQ(fakes.sounds->played.size(), 3);
    EXPECT_EQ(fakes.sounds->played[0], QUrl(Beep::kOk));
    EXPECT_EQ(fakes.sounds->played[1], QUrl(Beep::kBad));
    // The tones ship in the resources.
    EXPECT_TRUE(QFile::exists(":/sounds/beep_ok.wav"));
    EXPECT_TRUE(QFile::exists(":/sounds/beep_bad.wav"));
    PlatformRegistry::instance().clear();
    Beep::ok();  // no sound facility: silent, no failure
}

}  // namespace
}  // namespace kasro

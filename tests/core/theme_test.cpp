/*
 * Tests the shop themes and what is derived from them: the list of ShopTheme entries and lookup by
 * id, the KasroPalette computed from a theme, the AppTheme description with its Qt palette and
 * style sheet, the AppColors accessors, and ThemeChoice, the shared singleton that loads, sets and
 * saves the chosen id. ThemeChoice's settings reader and writer are replaceable functions. One
 * fixture swaps in in-memory coroutines for them, while a second runs against the store's settings
 * table. Each test that changes the choice sets it back to emerald, because the singleton outlives
 * the test.
 */
#include "core/theme.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <stdexcept>

#include "data/store.h"
#include "data/store_fixture.h"
#include "support/coro.h"

namespace kasro {
namespace {

// Compares colours as upper-case #AARRGGBB text, so alpha counts and a failure prints a readable
// value.
QString hex(const QColor& c) { return c.name(QColor::HexArgb).toUpper(); }

QColor c(quint32 v) { return QColor::fromRgba(v); }

// Lookup is exact and case-sensitive: an empty id, an id not in the list or a differently cased
// one all fall back to emerald, the first theme.
TEST(ShopThemes, ListAndLookup) {
    const auto& themes = shopThemes();
    ASSERT_EQ(themes.size(), 24);
    EXPECT_EQ(themes.first().id, "emerald");
    EXPECT_EQ(themes.last().id, "plum");
    EXPECT_EQ(std::count_if(themes.begin(), themes.end(), [](const ShopTheme& t) { return t.dark; }), 6);
    EXPECT_EQ(shopThemeById("ocean").name, "Ocean Blue");
    EXPECT_EQ(shopThemeById("teal").id, "emerald");
    EXPECT_EQ(shopThemeById("").id, "emerald");
    EXPECT_EQ(shopThemeById("Ocean").id, "emerald");  // ids are exact

    // Bistro's three swatch colours reappear in its derived palette as teal500, ink and bg.
    EXPECT_EQ(shopThemeById("obsidian").swatch(), (QList<QColor>{c(0xFF6366F1), c(0xFF1E293B), c(0xFF0B0F19)}));
    EXPECT_EQ(shopThemeById("bistro").swatch(), (QList<QColor>{c(0xFFEA580C), c(0xFF292524), c(0xFFFAF8F5)}));
}

// Names one palette field for failure messages, points at that member and gives its expected ARGB
// value, so one loop can check many fields.
struct Expected {
    const char* field;
    QColor KasroPalette::*member;
    quint32 value;
};

// In this light theme the swatch colour EA580C is teal500 unchanged, teal800 and teal900 are
// darker shades, teal50 to teal300 are lighter ones, and teal950 equals ink.
TEST(KasroPalette, DerivesTheWorkedLightTheme) {
    const KasroPalette p = KasroPalette::from(shopThemeById("bistro"));
    const Expected cases[] = {
        {"teal800", &KasroPalette::teal800, 0xFFC54A0A},   {"teal300", &KasroPalette::teal300, 0xFFF3A379},
        {"teal900", &KasroPalette::teal900, 0xFF913707},   {"teal50", &KasroPalette::teal50, 0xFFFDEEE7},
        {"teal100", &KasroPalette::teal100, 0xFFFBDFD1},   {"inkSoft", &KasroPalette::inkSoft, 0xFF494645},
        {"muted", &KasroPalette::muted, 0xFF767373},       {"line", &KasroPalette::line, 0xFFE5E5E5},
        {"lineSoft", &KasroPalette::lineSoft, 0xFFF0F0F0}, {"teal500", &KasroPalette::teal500, 0xFFEA580C},
        {"panel", &KasroPalette::panel, 0xFFFFFFFF},       {"ink", &KasroPalette::ink, 0xFF292524},
        {"teal950", &KasroPalette::teal950, 0xFF292524},   {"bg", &KasroPalette::bg, 0xFFFAF8F5},
        {"amber100", &KasroPalette::amber100, 0xFFFEF3C7},
    };
    for (const auto& e : cases) EXPECT_EQ(hex(p.*e.member), hex(c(e.value))) << e.field;
    EXPECT_EQ(p.id, "bistro");
    EXPECT_FALSE(p.dark);
}

// In this dark theme teal500 is 8588F4, lighter than the swatch's 6366F1, and the steps run the
// other way: teal800 and teal900 are lighter still, while teal50 to teal300 are darker.
TEST(KasroPalette, DerivesTheWorkedDarkTheme) {
    const KasroPalette p = KasroPalette::from(shopThemeById("obsidian"));
    const Expected cases[] = {
        {"teal800", &KasroPalette::teal800, 0xFF9EA0F6},   {"teal300", &KasroPalette::teal300, 0xFF444B9F},
        {"teal500", &KasroPalette::teal500, 0xFF8588F4},   {"teal900", &KasroPalette::teal900, 0xFFB9BAF9},
        {"teal50", &KasroPalette::teal50, 0xFF2F3867},     {"teal100", &KasroPalette::teal100, 0xFF373F7D},
        {"inkSoft", &KasroPalette::inkSoft, 0xFFCCD1DA},   {"muted", &KasroPalette::muted, 0xFF9BA2AE},
        {"line", &KasroPalette::line, 0xFF3A4455},         {"lineSoft", &KasroPalette::lineSoft, 0xFF2E394A},
        {"panel", &KasroPalette::panel, 0xFF1E293B},       {"ink", &KasroPalette::ink, 0xFFE8ECF4},
        {"amber500", &KasroPalette::amber500, 0xFFE0A020}, {"blueInk", &KasroPalette::blueInk, 0xFF8AB8F5},
    };
    for (const auto& e : cases) EXPECT_EQ(hex(p.*e.member), hex(c(e.value))) << e.field;
    EXPECT_TRUE(p.dark);
}

// Emerald yields the fixed defaults with an amber accent and a dark brown amberOn; every other
// theme uses its teal700 as the accent and white for amberOn.
TEST(KasroPalette, OnlyEmeraldUsesTheFixedPalette) {
    const KasroPalette& d = KasroPalette::defaults();
    EXPECT_EQ(KasroPalette::from(shopThemeById("emerald")), d);
    EXPECT_EQ(hex(d.accent), hex(c(0xFFF59E0B)));
    EXPECT_EQ(hex(d.amberOn), hex(c(0xFF451A03)));

    const KasroPalette forest = KasroPalette::from(shopThemeById("forest"));
    EXPECT_NE(forest, d);
    EXPECT_EQ(forest.id, "forest");
    for (const auto& t : shopThemes()) {
        if (t.id == "emerald") continue;
        const KasroPalette p = KasroPalette::from(t);
        EXPECT_EQ(p.accent, p.teal700) << t.id.toStdString();
        EXPECT_EQ(hex(p.amberOn), "#FFFFFFFF") << t.id.toStdString();
    }
}

TEST(KasroPalette, OfADescriptionWithoutPaletteIsTheDefault) {
    EXPECT_EQ(KasroPalette::of(AppTheme{}), KasroPalette::defaults());
    EXPECT_EQ(KasroPalette::of(AppTheme::of("ruby")).id, "ruby");
}

// Built while the program starts, before main, as a file-level description elsewhere may be: the
// theme code must not depend on its own file's start-up having run first.
const AppTheme kBuiltAtStartUp = AppTheme::of(QStringLiteral("emerald"));

// Comparing the start-up copy with one built now exposes any palette or style sheet part that
// depended on data not yet set up.
TEST(AppTheme, DescriptionBuiltAtStartUpIsComplete) {
    const AppTheme now = AppTheme::of(QStringLiteral("emerald"));
    EXPECT_EQ(kBuiltAtStartUp.qpalette.color(QPalette::HighlightedText), c(0xFFFFFFFF));
    EXPECT_EQ(kBuiltAtStartUp.qpalette.color(QPalette::BrightText), c(0xFFFFFFFF));
    EXPECT_FALSE(kBuiltAtStartUp.styleSheet.contains("QTabBar"));  // the default theme keeps standard tabs
    EXPECT_EQ(kBuiltAtStartUp.styleSheet, now.styleSheet);
}

TEST(AppTheme, DescriptionCarriesThePalette) {
    const AppTheme ruby = AppTheme::of("ruby");
    EXPECT_EQ(ruby.qpalette.color(QPalette::Window), c(0xFFFBF5F6));
    EXPECT_EQ(ruby.qpalette.color(QPalette::Highlight), c(0xFFE11D48));
    // Colours are written into the style sheet as lower-case #aarrggbb, here ruby's highlight
    // E11D48.
    EXPECT_TRUE(ruby.styleSheet.contains("#ffe11d48"));
    EXPECT_FALSE(ruby.styleSheet.contains('@'));  // every token filled
    EXPECT_TRUE(ruby.styleSheet.contains("QTabBar::tab:selected"));
    // The default theme keeps the standard tabs.
    EXPECT_FALSE(AppTheme::of("emerald").styleSheet.contains("QTabBar"));
    EXPECT_EQ(AppTheme::of("nonsense").palette->id, "emerald");
    // Field hints: a fixed grey on light themes, 45% of the ink over the panel on dark ones.
    EXPECT_EQ(AppTheme::of("ruby").qpalette.color(QPalette::PlaceholderText), c(0xFF8A9A97));
    // Obsidian's ink E8ECF4 at 45% over its panel 1E293B gives red 30 + 0.45 × 202 ≈ 121 (0x79),
    // green 41 + 0.45 × 195 ≈ 129 (0x81) and blue 59 + 0.45 × 185 ≈ 142 (0x8E).
    EXPECT_EQ(AppTheme::of("obsidian").qpalette.color(QPalette::PlaceholderText), c(0xFF79818E));

    // The desktop variant keeps the palette and appends extra rules after the base style sheet.
    const AppTheme wide = AppTheme::desktop(ruby);
    EXPECT_TRUE(wide.isDesktop);
    EXPECT_EQ(wide.palette, ruby.palette);
    EXPECT_TRUE(wide.styleSheet.startsWith(ruby.styleSheet));
    EXPECT_GT(wide.styleSheet.size(), ruby.styleSheet.size());

    EXPECT_TRUE(AppTheme::overlayOf(KasroPalette::defaults()).statusIconsDark);
    EXPECT_FALSE(AppTheme::overlayOf(*AppTheme::of("plum").palette).navigationIconsDark);
}

// Setting the choice changes what the static AppColors accessors return: danger switches between
// two fixed tones, while teal700 follows the theme itself.
TEST(AppColors, FixedTonesFollowDarkness) {
    ThemeChoice& choice = ThemeChoice::instance();
    kasro::test::runTask(choice.set("emerald"));
    EXPECT_EQ(AppColors::danger(), c(0xFFC62828));
    EXPECT_EQ(AppColors::teal700(), c(0xFF059669));
    kasro::test::runTask(choice.set("plum"));
    EXPECT_EQ(AppColors::danger(), c(0xFFEF5350));
    EXPECT_EQ(AppColors::good(), c(0xFF34A853));
    EXPECT_EQ(AppColors::teal700(), c(0xFF9333EA));
    kasro::test::runTask(choice.set("emerald"));
}

// Swaps the shared ThemeChoice's settings reader and writer for in-memory versions driven by the
// fields below, and keeps the originals to put back.
class ThemeChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ThemeChoice& t = choice();
        savedRead = t.readSettings;
        savedSave = t.saveSettings;
        t.readSettings = [this] {
            // The coroutine is a captureless lambda called at once with its inputs as parameters,
            // because parameters are copied into the coroutine frame, while captures belong to the
            // lambda object, which is destroyed as soon as the task has been returned.
            return [](bool fails, Json stored) -> QCoro::Task<Json> {
                if (fails) throw std::runtime_error("disk");
                co_return stored;
            }(readFails, stored);
        };
        // Counts every write attempt, even one that then fails, and merges the written keys into
        // stored instead of replacing it.
        t.saveSettings = [this](Json map) {
            return [](decltype(this) t, Json map) -> QCoro::Task<> {
                ++t->saves;
                if (t->saveFails) throw std::runtime_error("disk");
                for (auto& [k, v] : map.items()) t->stored[k] = v;
                co_return;
            }(this, std::move(map));
        };
        // Starts each test from emerald, then zeroes saves so only the test's own writes are
        // counted.
        kasro::test::runTask(t.set("emerald"));
        saves = 0;
    }
    void TearDown() override {
        readFails = saveFails = false;
        kasro::test::runTask(choice().set("emerald"));
        choice().readSettings = savedRead;
        choice().saveSettings = savedSave;
    }
    static ThemeChoice& choice() { return ThemeChoice::instance(); }

    std::function<QCoro::Task<Json>()> savedRead;
    std::function<QCoro::Task<>(Json)> savedSave;
    Json stored = Json::object();
    int saves = 0;
    bool readFails = false;
    bool saveFails = false;
};

TEST_F(ThemeChoiceTest, LoadMapsTheStoredId) {
    const std::pair<Json, const char*> cases[] = {
        {"bistro", "bistro"}, {"teal", "emerald"},  // an id no longer in the list
        {"", "emerald"},      {nullptr, "emerald"}, {"obsidian", "obsidian"},
    };
    for (const auto& [value, expected] : cases) {
        kasro::test::runTask(choice().set("emerald"));
        // Null, empty and removed ids all load as emerald, and AppColors follows whichever theme
        // was loaded.
        stored = Json{{"app_theme", value}};
        kasro::test::runTask(choice().load());
        EXPECT_EQ(choice().value(), expected) << value.dump();
        EXPECT_EQ(AppColors::palette().id, expected);
    }
}

// An unrecognised stored id is not ignored: it replaces ocean with emerald.
TEST_F(ThemeChoiceTest, UnknownStoredIdReplacesAnEarlierTheme) {
    kasro::test::runTask(choice().set("ocean"));
    stored = Json{{"app_theme", "teal"}};
    kasro::test::runTask(choice().load());
    EXPECT_EQ(choice().value(), "emerald");
}

// load absorbs the reader's exception and keeps the choice it already had.
TEST_F(ThemeChoiceTest, LoadFailureKeepsTheValue) {
    kasro::test::runTask(choice().set("ocean"));
    readFails = true;
    EXPECT_NO_THROW(kasro::test::runTask(choice().load()));
    EXPECT_EQ(choice().value(), "ocean");
}

TEST_F(ThemeChoiceTest, SetSwitchesSignalsAndStores) {
    QSignalSpy spy(&choice(), &ThemeChoice::changed);
    int rebuilds = 0;
    choice().rebuildHook = [&] {
        ++rebuilds;
        EXPECT_EQ(AppColors::palette().id, choice().value());  // palette first, then the rebuild
    };
    kasro::test::runTask(choice().set("sapphire"));
    EXPECT_EQ(choice().value(), "sapphire");
    EXPECT_EQ(AppColors::bg(), c(0xFF0A0F1A));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(stored["app_theme"], "sapphire");

    // The current id writes nothing and rebuilds nothing.
    kasro::test::runTask(choice().set("sapphire"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(saves, 1);

    // An unknown id means the first theme.
    kasro::test::runTask(choice().set("mystery"));
    EXPECT_EQ(choice().value(), "emerald");
    EXPECT_EQ(stored["app_theme"], "emerald");
    EXPECT_EQ(AppColors::palette(), KasroPalette::defaults());
    // The hook captures this test's locals by reference, so it is cleared before they go out of
    // scope.
    choice().rebuildHook = nullptr;
}

// The save throws, yet set neither throws nor rolls back: gold stays chosen, after exactly one
// write attempt.
TEST_F(ThemeChoiceTest, FailedSaveKeepsTheThemeForThisRun) {
    saveFails = true;
    EXPECT_NO_THROW(kasro::test::runTask(choice().set("gold")));
    EXPECT_EQ(choice().value(), "gold");
    EXPECT_EQ(saves, 1);
}

// The choice lives in the store's settings table.
class ThemeChoiceStoreTest : public kasro::test::StoreTest {
protected:
    // Restores emerald through the store before StoreTest's own teardown runs.
    void TearDown() override {
        kasro::test::runTask(ThemeChoice::instance().set("emerald"));
        StoreTest::TearDown();
    }
};

TEST_F(ThemeChoiceStoreTest, ChoiceRoundTripsThroughTheSettings) {
    ThemeChoice& choice = ThemeChoice::instance();
    kasro::test::runTask(choice.set("espresso"));
    EXPECT_EQ(kasro::test::runTask(Repo::job(&Repo::getSettings))["app_theme"], "espresso");

    // An id outside the list that is written straight to the settings loads as emerald, while
    // crimson loads as itself and is dark.
    kasro::test::runTask(Repo::job(&Repo::saveSettings, Json{{"app_theme", "teal"}}));
    kasro::test::runTask(choice.load());
    EXPECT_EQ(choice.value(), "emerald");

    kasro::test::runTask(Repo::job(&Repo::saveSettings, Json{{"app_theme", "crimson"}}));
    kasro::test::runTask(choice.load());
    EXPECT_EQ(choice.value(), "crimson");
    EXPECT_TRUE(AppColors::palette().dark);
}

}  // namespace
}  // namespace kasro

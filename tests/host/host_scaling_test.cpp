/*
 * Checks the host's plain helpers: window rectangles and minimum sizes scaled from 96 dpi, fitting
 * a window into the available area, turning UTF-16 command-line text into UTF-8 under a length
 * cap, collecting arguments by position, and the paths derived from a data folder.
 */
#include <gtest/gtest.h>

#include "host/arguments.h"
#include "host/engine_project.h"
#include "host/window_scaling.h"

namespace kasro {
namespace {

// Origin and size are both scaled by dpi / 96. At 120 dpi the factor is 1.25, so 60,40 becomes
// 75,50, and at 192 dpi everything doubles.
TEST(HostScaling, WindowRectFollowsTheMonitorDpi) {
    struct Case {
        unsigned dpi;
        WindowRect expected;
    };
    const Case cases[] = {
        {96, {60, 40, 1366, 820}},
        {120, {75, 50, 1707, 1025}},  // 1366 * 1.25 = 1707.5 and 820 * 1.25 = 1025: truncated
        {144, {90, 60, 2049, 1230}},
        {192, {120, 80, 2732, 1640}},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleToDpi({60, 40}, {1366, 820}, c.dpi), c.expected) << c.dpi;
}

// The 420x600 minimum scales the same way. At 168 dpi the factor is 1.75, giving 735x1050.
TEST(HostScaling, MinimumSizeFollowsTheMonitorDpi) {
    struct Case {
        unsigned dpi;
        int width;
        int height;
    };
    const Case cases[] = {{96, 420, 600}, {120, 525, 750}, {144, 630, 900}, {168, 735, 1050}};
    for (const Case& c : cases) {
        const WindowSize minimum = MinimumTrackingSize(c.dpi);
        EXPECT_EQ(minimum.width, c.width) << c.dpi;
        EXPECT_EQ(minimum.height, c.height) << c.dpi;
    }
}

// In the fourth case 900 + 800 passes the width of 1280, so x moves to 1280 - 800 = 480, and y
// moves to 720 - 600 = 120. In the last case the area is smaller than the minimum, so the window
// keeps 420x600 at the area's origin.
TEST(HostScaling, FitWithinMovesThenShrinksNeverBelowTheMinimum) {
    struct Case {
        WindowRect window;
        WindowRect available;
        WindowRect expected;
    };
    const Case cases[] = {
        {{60, 40, 1366, 820}, {0, 0, 1366, 768}, {0, 0, 1366, 768}},
        {{60, 40, 1366, 820}, {0, 0, 1280, 720}, {0, 0, 1280, 720}},
        {{60, 40, 800, 600}, {0, 0, 1280, 720}, {60, 40, 800, 600}},      // fits: unchanged
        {{900, 300, 800, 600}, {0, 0, 1280, 720}, {480, 120, 800, 600}},  // moved back inside
        {{60, 40, 1366, 820}, {100, 50, 300, 300}, {100, 50, 420, 600}},  // the minimum wins
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitWithin(c.window, c.available, {420, 600}), c.expected) << c.available.width;
}

// Invalid UTF-16 yields an empty string rather than a partial conversion. An embedded null ends
// the text, and a null pointer also gives an empty string.
TEST(HostArguments, ToUtf8ConvertsValidTextAndEmptiesInvalidText) {
    struct Case {
        std::u16string input;
        std::string expected;
    };
    const Case cases[] = {
        {u"", ""},
        {u"--demo", "--demo"},
        {u"Kar\u00e1chi \u0627\u0631\u062f\u0648",
         "Kar\xc3\xa1"
         "chi \xd8\xa7\xd8\xb1\xd8\xaf\xd9\x88"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},                       // a surrogate pair
        {std::u16string(1, char16_t(0xD800)), ""},                 // lone high surrogate
        {u"ab" + std::u16string(1, char16_t(0xDC00)), ""},         // lone low surrogate
        {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, ""},  // pair in the wrong order
        {std::u16string(u"ab\0cd", 5), "ab"},                      // ends at the terminator
    };
    for (const Case& c : cases) EXPECT_EQ(ToUtf8(c.input), c.expected);
    EXPECT_EQ(ToUtf8(static_cast<const char16_t*>(nullptr)), "");
}

// Both the string and the pointer overloads stop at kMaxArgumentUnits. The limit keeps only the
// high half of the emoji placed at the last position.
TEST(HostArguments, ToUtf8StopsAtTheLongestArgument) {
    const std::u16string longText(40000, u'x');
    EXPECT_EQ(ToUtf8(longText).size(), kMaxArgumentUnits);
    EXPECT_EQ(ToUtf8(longText.c_str()).size(), kMaxArgumentUnits);
    // A pair cut in half by the limit leaves an unpaired surrogate: the whole text is invalid.
    std::u16string cut(kMaxArgumentUnits - 1, u'x');
    cut += u"\U0001F600";
    EXPECT_EQ(ToUtf8(cut), "");
}

// The first entry, the program path, is dropped. An argument that does not convert becomes "" in
// its own place, so later arguments keep their positions.
TEST(HostArguments, CollectArgumentsSkipsTheProgramAndKeepsPositions) {
    EXPECT_TRUE(CollectArguments(std::vector<std::u16string>{}).empty());
    EXPECT_TRUE(CollectArguments(std::vector<std::u16string>{u"C:\\Kasro\\Kasro.exe"}).empty());
    const std::vector<std::u16string> commandLine{u"C:\\Kasro\\Kasro.exe", u"first",
                                                  std::u16string(1, char16_t(0xD83D)), u"two words", u""};
    EXPECT_EQ(CollectArguments(commandLine), (std::vector<std::string>{"first", "", "two words", ""}));
}

// The three file paths are joined under the given folder as given, without being made absolute,
// and no entry point or entry arguments are set.
TEST(HostProject, DescribesTheDataFolder) {
    const EngineProject project = EngineProject::ForDataFolder(QStringLiteral("data"));
    EXPECT_EQ(project.assetsPath, QStringLiteral("data/assets"));
    EXPECT_EQ(project.icuDataPath, QStringLiteral("data/icudtl.dat"));
    EXPECT_EQ(project.appLibraryPath, QStringLiteral("data/app.so"));
    EXPECT_TRUE(project.entryPoint.empty());
    EXPECT_TRUE(project.entryPointArguments.empty());
}

}  // namespace
}  // namespace kasro

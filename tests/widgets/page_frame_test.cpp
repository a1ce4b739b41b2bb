// The page frame: its bar and body, and the calls it makes on a look change and a data change.
#include "widgets/page_frame.h"

#include <QTest>

#include "data/data_bus.h"
#include "kit_fixture.h"
#include "widgets/async_view.h"
#include "widgets/kit_text.h"
#include "widgets/shell_nav.h"

namespace kasro {
namespace {

using test::KitTest;
using test::KitWindow;
using test::setLang;
using test::setTheme;

// Counts how often each override runs. The reloads flag decides whether the constructor calls
// reloadOnData, so one test can compare a page that asked for data reloads with one that did not.
class CountingPage : public PageFrame {
public:
    explicit CountingPage(bool reloads) : PageFrame(QStringLiteral("Suppliers")) {
        if (reloads) reloadOnData();
    }
    // Public counters that the tests read straight after test::settle has let queued calls run.
    int retranslated = 0, synced = 0, reloaded = 0;

protected:
    void retranslate() override { ++retranslated; }
    void sync() override { ++synced; }
    void reload() override { ++reloaded; }
};

using PageFrameTest = KitTest;

// Each look change, first the language and then the theme, must run retranslate and sync once
// each. That is why both counts step from 1 to 2 together.
TEST_F(PageFrameTest, ItsBarCarriesTheTitleAndALookChangeRunsRetranslateAndSync) {
    KitWindow window(1000);
    auto* page = new CountingPage(false);
    window.add(page);
    EXPECT_EQ(page->bar()->titleText()->text(), "Suppliers");
    EXPECT_EQ(page->title(), "Suppliers");
    EXPECT_TRUE(page->isAncestorOf(page->body()));
    setLang(QStringLiteral("ur"));
    test::settle();
    EXPECT_EQ(page->retranslated, 1);
    EXPECT_EQ(page->synced, 1);
    setTheme(QStringLiteral("obsidian"));
    test::settle();
    EXPECT_EQ(page->retranslated, 2);
    EXPECT_EQ(page->synced, 2);
}

// Of two shown pages, only the one built with reloads=true gets reload on a bump. After close, a
// second bump leaves its count at 1.
TEST_F(PageFrameTest, ADataChangeReloadsOnlyAPageThatAskedAndIsShown) {
    KitWindow window(1000);
    auto* quiet = new CountingPage(false);
    auto* live = new CountingPage(true);
    window.add(quiet);
    window.add(live);
    DataBus::instance().bump();
    test::settle();
    EXPECT_EQ(quiet->reloaded, 0);
    EXPECT_EQ(live->reloaded, 1);
    live->close();
    DataBus::instance().bump();
    test::settle();
    EXPECT_EQ(live->reloaded, 1);
}

}  // namespace
}  // namespace kasro

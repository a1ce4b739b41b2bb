// The user manual: its content in both languages, the role and search filters, the bold marks, the
// two layouts offscreen; pictures in build/gallery/manual-*.png.
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <set>

#include "core/manual_data.h"
#include "core/tr.h"
#include "screens/help/bold_text.h"
#include "screens/help/help_fixture.h"
#include "screens/help/manual_screen.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_views.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"

namespace kasro::test {
namespace {

// Flattens one language's text into a list in a fixed order: the title if asked for, then the
// intro, each step and each tip. The content test pairs English and Urdu entries by index, so this
// order must be the same for both languages.
QStringList allTexts(const ManualText& t, bool withTitle) {
    QStringList out;
    if (withTitle) out << t.title;
    out << t.intro << t.steps << t.tips;
    return out;
}

// A multiset rather than a set, so a control bolded twice must also appear twice in the other
// language. It gathers the bold names from the title and every other text.
std::multiset<QString> boldsOf(const ManualText& t) {
    std::multiset<QString> out;
    for (const QString& text : allTexts(t, true))
        for (const QString& name : boldNames(text)) out.insert(name);
    return out;
}

// Keeps the sections in the filter's order, so comparing these lists also checks that the results
// follow the manual's order.
QStringList keysOf(const QList<const ManualSection*>& list) {
    QStringList out;
    for (const ManualSection* s : list) out << s->key;
    return out;
}

// ---- content

TEST(ManualContent, EverySectionIsWholeInBothLanguagesAndNamesTheScreensAsTheyRead) {
    // The count of 24 is the same number the filter and page tests expect when no role limit
    // applies.
    const auto& sections = manualSections();
    ASSERT_EQ(sections.size(), 24u);
    std::set<QString> keys;
    for (const ManualSection& s : sections) {
        SCOPED_TRACE(s.key.toStdString());
        // insert().second is false for a key already seen, so a duplicate section key fails here.
        EXPECT_TRUE(keys.insert(s.key).second);
        // Equal step and tip counts make the two allTexts lists the same length. That keeps en[i]
        // and ur[i] on the same piece of text in the loop below.
        EXPECT_EQ(s.en.steps.size(), s.ur.steps.size());
        EXPECT_EQ(s.en.tips.size(), s.ur.tips.size());
        EXPECT_GE(s.en.steps.size(), 3);
        EXPECT_LE(s.en.steps.size(), s.key == QLatin1String("sale") ? 12 : 12);
        const QStringList en = allTexts(s.en, false);
        const QStringList ur = allTexts(s.ur, false);
        // Every English text must differ from its Urdu partner, so an English sentence copied
        // unchanged into the Urdu side fails.
        for (qsizetype i = 0; i < en.size(); ++i) {
            EXPECT_FALSE(en[i].trimmed().isEmpty());
            EXPECT_FALSE(ur[i].trimmed().isEmpty());
            EXPECT_NE(en[i], ur[i]) << en[i].toStdString();
        }
        // The count of "**" must be even in every text, including titles. A lone mark bolds
        // everything after it, as the bold-text cases show.
        for (const QStringList& texts : {allTexts(s.en, true), allTexts(s.ur, true)})
            for (const QString& t : texts) EXPECT_EQ(t.count(QStringLiteral("**")) % 2, 0) << t.toStdString();
        // The Roman Urdu text names each control as the Roman Urdu screen shows it.
        runTask(Lang::instance().set(QStringLiteral("ur")));
        // kasro::tr is called while the language is Urdu, so each English control name becomes the
        // label the Urdu screen shows. The Urdu section's own bold names must match these exactly,
        // counts included.
        std::multiset<QString> expected;
        for (const QString& name : boldsOf(s.en)) expected.insert(kasro::tr(name));
        // English is restored before the check, so later sections and later tests start in English
        // even when this expectation fails.
        runTask(Lang::instance().set(QStringLiteral("en")));
        EXPECT_EQ(boldsOf(s.ur), expected);
    }
    // The selling section gathers the keys; the questions end with their answers.
    const ManualSection& sale = *std::find_if(sections.begin(), sections.end(),
                                              [](const ManualSection& s) { return s.key == QLatin1String("sale"); });
    // The sale section's tips must list each keyboard key and feature named below. Joining the
    // tips with blanks lets a name match whichever tip holds it.
    EXPECT_GE(sale.en.tips.size(), 8);
    const QString tips = sale.en.tips.join(QLatin1Char(' '));
    for (const char* key : {"F2", "F3", "F11", "Ctrl + /", "Hold", "Order slip", "Sold by weight", "QR code"})
        EXPECT_TRUE(tips.contains(QLatin1String(key))) << key;
    // The questions section must be last, and every step must hold a "? ", so each question is
    // followed by its answer in the same step.
    const ManualSection& faq = sections.back();
    EXPECT_EQ(faq.key, "faq");
    for (const QString& step : faq.en.steps) EXPECT_TRUE(step.contains(QLatin1String("? "))) << step.toStdString();
}

// Checks every text in both languages, ignoring case, for the phrase. Then the start and products
// sections must each point to the bolded Add stock control in their steps.
TEST(ManualContent, StockOnTheShelfComesInThroughAddStockNotAFieldTheProductFormLacks) {
    for (const ManualSection& s : manualSections())
        for (const ManualText* text : {&s.en, &s.ur})
            for (const QString& t : allTexts(*text, false))
                EXPECT_FALSE(t.contains(QLatin1String("opening stock"), Qt::CaseInsensitive))
                    << s.key.toStdString() << ": " << t.toStdString();
    const auto& sections = manualSections();
    for (const char* key : {"start", "products"}) {
        const auto found = std::find_if(sections.begin(), sections.end(),
                                        [&](const ManualSection& s) { return s.key == QLatin1String(key); });
        // Stops before the iterator is dereferenced if a section key is missing.
        ASSERT_NE(found, sections.end()) << key;
        EXPECT_TRUE(found->en.steps.join(QLatin1Char(' ')).contains(QLatin1String("**Add stock**"))) << key;
    }
}

// "article" is the fallback for an unknown or empty icon name. Every real section must map to some
// other glyph, so a misspelt icon name in the data shows up here.
TEST(ManualContent, IconNamesMapToGlyphsAndAnUnknownNameToAnArticle) {
    for (const ManualSection& s : manualSections())
        EXPECT_NE(manualIconGlyph(s.icon), "article") << s.key.toStdString();
    EXPECT_EQ(manualIconGlyph(QStringLiteral("no-such-icon")), "article");
    EXPECT_EQ(manualIconGlyph(QString()), "article");
}

// ---- filters

TEST(ManualFilter, RoleAndSearchLeaveTheRightSections) {
    // Each case holds the role, whether the my-role chip is on, the search text, whether Urdu
    // texts are searched, and the number of sections expected.
    struct Case {
        const char* role;
        bool forMyRole;
        const char* query;
        bool urdu;
        int count;
    };
    // With the chip on, cashier sees 13, manager 20 and owner 24. An unknown role, an empty role
    // and "Owner" in capitals see none, so the role must match exactly. With the chip off, every
    // role sees all 24.
    const Case cases[] = {
        {"cashier", true, "", false, 13},  {"manager", true, "", false, 20},
        {"owner", true, "", false, 24},    {"accountant", true, "", false, 0},
        {"", true, "", false, 0},          {"Owner", true, "", false, 0},
        {"cashier", false, "", false, 24}, {"accountant", false, "", false, 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filterManual(QString::fromLatin1(c.query), c.forMyRole, QString::fromLatin1(c.role), c.urdu).size(),
                  c.count)
            << c.role << " " << c.forMyRole;

    // Case and blanks do not matter; the result is exactly the sections whose text says it.
    QStringList printer;
    // The expected keys come from a lowercase match on each section's English search text. The
    // query below adds capitals and blanks around the word, so the filter must ignore both to give
    // the same list.
    for (const ManualSection& s : manualSections())
        if (manualSearchText(s.en).contains(QLatin1String("printer"))) printer << s.key;
    ASSERT_FALSE(printer.isEmpty());
    // The list comparison also checks that the keys come back in manual order.
    EXPECT_EQ(keysOf(filterManual(QStringLiteral("  PRINTER "), false, QStringLiteral("owner"), false)), printer);
    EXPECT_TRUE(printer.contains(QStringLiteral("printer")));
    EXPECT_FALSE(printer.contains(QStringLiteral("categories")));

    // In Roman Urdu only the Roman Urdu texts are searched: an English-only word finds nothing.
    EXPECT_FALSE(filterManual(QStringLiteral("tap"), false, QStringLiteral("owner"), false).isEmpty());
    // With the Urdu flag set, the English word finds nothing while the Urdu word finds sections.
    // Only one language's texts are searched at a time.
    EXPECT_TRUE(filterManual(QStringLiteral("tap"), false, QStringLiteral("owner"), true).isEmpty());
    EXPECT_FALSE(filterManual(QStringLiteral("dabayein"), false, QStringLiteral("owner"), true).isEmpty());
    // The marks are part of the searched text.
    EXPECT_FALSE(filterManual(QStringLiteral("**sell**"), false, QStringLiteral("owner"), false).isEmpty());
}

// The text is split at each "**", and every odd-numbered piece is bold. "a **b** c" gives "a ",
// "b", " c", with "b" bold. "a ** b" gives "a " and " b", so the bold piece keeps its leading
// blank and the plain text has two spaces. "**" alone gives two empty pieces and no bold name, so
// empty pieces are not reported.
TEST(ManualBold, OddPiecesAreBoldAndALoneMarkBoldsTheRest) {
    struct Case {
        const char* text;
        const char* plain;
        QStringList bold;
    };
    const Case cases[] = {
        {"a **b** c", "a b c", {"b"}}, {"**x", "x", {"x"}},
        {"a ** b", "a  b", {" b"}},    {"**", "", {}},
        {"no marks", "no marks", {}},  {"**Save** then **Print**.", "Save then Print.", {"Save", "Print"}},
    };
    for (const Case& c : cases) {
        BoldText view(QString::fromUtf8(c.text));
        EXPECT_EQ(view.plainText(), QString::fromUtf8(c.plain)) << c.text;
        EXPECT_EQ(view.boldShown(), c.bold) << c.text;
    }
    // "**start** end" yields two pieces rather than three, so the empty piece before the first
    // mark is dropped and the first piece returned is the bold one.
    const auto pieces = boldPieces(QStringLiteral("**start** end"));
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_TRUE(pieces[0].second);
    EXPECT_FALSE(pieces[1].second);
}

// ---- the page

class ManualScreenTest : public HelpTest {
protected:
    // The stack takes the page once it is pushed. The returned pointer stays valid while the
    // HelpWindow lives.
    ManualScreen* openManual(HelpWindow& w) {
        auto* page = new ManualScreen;
        w.open(page);
        return page;
    }
    // The field is cleared first so the new text replaces the old search instead of adding to it.
    // An empty text therefore brings back the full list.
    static void search(ManualScreen* page, const QString& text) {
        page->search()->lineEdit()->clear();
        QTest::keyClicks(page->search()->lineEdit(), text);
        QTest::keyClick(page->search()->lineEdit(), Qt::Key_Return);  // reported at once
        pump(5);
    }
};

// A 600-pixel width gives the narrow card layout. The cashier role with the chip on by default
// leaves 13 cards, and opening the page must not put focus in the search field.
TEST_F(ManualScreenTest, NarrowCardsFollowTheRoleChipAndKeepTheirOpenState) {
    signIn(QStringLiteral("cashier"));
    HelpWindow w({600, 900});
    ManualScreen* page = openManual(w);
    ASSERT_FALSE(page->wide());
    EXPECT_EQ(page->shownCards().size(), 13);
    EXPECT_EQ(page->lineText()->shownText(), "How to use Kasro, step by step · Updated 1 Dec 2026");
    EXPECT_FALSE(page->search()->lineEdit()->hasFocus());

    // Clicking the header opens the card. Its content must then exist, with one step per step of
    // the English section.
    _ManualCard* sale = page->card(QStringLiteral("sale"));
    clickOn(sale->header());
    ASSERT_TRUE(sale->isOpen());
    ASSERT_TRUE(sale->content());
    // Compares with the section at index 9 of the manual, which the test takes to be the sale
    // section.
    EXPECT_EQ(sale->content()->steps().size(), manualSections()[9].en.steps.size());
    EXPECT_TRUE(sale->content()->tipsBox());

    // The chip off shows every section; the open card stays open through the filter changes.
    clickOn(page->roleChip());
    // One click turns the my-role filter off, so all 24 sections come back.
    EXPECT_FALSE(page->forMyRole());
    EXPECT_EQ(page->shownCards().size(), 24);
    // A search that matches nothing shows the nothing-found view. Clearing the search brings the
    // cards back with the sale card still open and the untouched start card still closed.
    search(page, QStringLiteral("zzz"));
    EXPECT_TRUE(page->nothing());
    EXPECT_EQ(page->nothing()->titleLabel()->shownText(), "Nothing found");
    search(page, QString());
    EXPECT_TRUE(sale->isOpen());
    EXPECT_FALSE(page->card(QStringLiteral("start"))->isOpen());

    // A section without tips draws no tips box.
    _ManualCard* categories = page->card(QStringLiteral("categories"));
    // The categories section has no tips, so its open card builds no tips box.
    clickOn(categories->header());
    ASSERT_TRUE(categories->content());
    EXPECT_FALSE(categories->content()->tipsBox());
}

// An accountant is none of cashier, manager or owner. With the chip on, the wide list is empty and
// the nothing view shows until the chip is turned off.
TEST_F(ManualScreenTest, ARoleOutsideTheThreeFindsNothingUntilTheChipIsOff) {
    signIn(QStringLiteral("accountant"));
    HelpWindow w({1280, 800});
    ManualScreen* page = openManual(w);
    ASSERT_TRUE(page->wide());
    EXPECT_TRUE(page->nothing());
    EXPECT_TRUE(page->shownEntries().isEmpty());
    clickOn(page->roleChip());
    EXPECT_FALSE(page->nothing());
    EXPECT_EQ(page->shownEntries().size(), 24);
}

// At 1280 pixels the wide layout hides the bar and moves the subtitle into the heading. The pane
// starts on the first section, start.
TEST_F(ManualScreenTest, WideShowsTheChosenSectionWhileTheSearchKeepsIt) {
    signIn(QStringLiteral("owner"));
    HelpWindow w({1280, 800});
    ManualScreen* page = openManual(w);
    ASSERT_TRUE(page->wide());
    EXPECT_FALSE(page->bar()->isVisible());
    EXPECT_EQ(page->head()->subtitleLabel()->shownText(), "How to use Kasro, step by step · Updated 1 Dec 2026");
    EXPECT_EQ(page->shownSection()->key, "start");
    EXPECT_EQ(page->paneTitle()->shownText(), "Getting started");

    // Clicking an entry both shows its section in the pane and marks that entry as selected.
    clickOn(page->entry(QStringLiteral("printer")));
    EXPECT_EQ(page->shownSection()->key, "printer");
    EXPECT_TRUE(page->entry(QStringLiteral("printer"))->selected());
    EXPECT_EQ(page->paneContent()->steps().size(), 5);

    // Not in the search: the first match is shown; the choice itself is kept.
    search(page, QStringLiteral("udhaar"));
    // The search leaves the printer section out, so the pane shows the first match. The stored
    // choice stays printer, and an empty search shows printer again.
    ASSERT_FALSE(page->shownEntries().isEmpty());
    EXPECT_EQ(page->shownSection()->key, page->shownEntries().front()->section().key);
    EXPECT_NE(page->shownSection()->key, "printer");
    EXPECT_EQ(page->selectedKey(), "printer");
    search(page, QString());
    EXPECT_EQ(page->shownSection()->key, "printer");
    EXPECT_EQ(page->paneTitle()->shownText(), "Printer setup");

    // Another section starts at its top.
    page->paneScroll()->verticalScrollBar()->setValue(page->paneScroll()->verticalScrollBar()->maximum());
    // The pane is scrolled to the bottom first, so this checks that choosing another section
    // resets the scroll to the top.
    clickOn(page->entry(QStringLiteral("sale")));
    EXPECT_EQ(page->paneScroll()->verticalScrollBar()->value(), 0);

    // A section without tips shows no tips box.
    clickOn(page->entry(QStringLiteral("categories")));
    EXPECT_FALSE(page->paneContent()->tipsBox());

    // A search that finds nothing leaves the heading and the search where they were.
    const QPoint headAt = page->head()->mapTo(page, QPoint(0, 0));
    const QPoint searchAt = page->search()->mapTo(page, QPoint(0, 0));
    search(page, QStringLiteral("zzqx"));
    ASSERT_TRUE(page->nothing());
    QApplication::processEvents();
    EXPECT_EQ(page->head()->mapTo(page, QPoint(0, 0)), headAt);
    EXPECT_EQ(page->search()->mapTo(page, QPoint(0, 0)), searchAt);
    EXPECT_LT(page->nothing()->mapTo(page, QPoint(0, 0)).y(), searchAt.y() + 200);
}

// The language is switched after the page is open, so the titles and entries must be retranslated
// on the live page. The upper-case Urdu search still matches, and every shown entry's Urdu search
// text contains the lowercase word.
TEST_F(ManualScreenTest, RomanUrduShowsAndSearchesTheRomanUrduTexts) {
    signIn(QStringLiteral("owner"));
    HelpWindow w({1280, 800});
    ManualScreen* page = openManual(w);
    runTask(Lang::instance().set(QStringLiteral("ur")));
    pump(5);
    EXPECT_EQ(page->paneTitle()->shownText(), "Shuruaat");
    EXPECT_EQ(page->entry(QStringLiteral("customers"))->title(), "Gahak");
    search(page, QStringLiteral("tap"));
    EXPECT_TRUE(page->nothing());
    search(page, QStringLiteral("GAHAK"));
    EXPECT_FALSE(page->nothing());
    for (_ManualEntry* e : page->shownEntries())
        EXPECT_TRUE(manualSearchText(e->section().ur).contains(QLatin1String("gahak")));
}

// Opens the sale section in the pane and the start card before rendering, so both the opened state
// and the content appear in the pictures. In Urdu, every look must be fully translated.
TEST_F(ManualScreenTest, Gallery) {
    signIn(QStringLiteral("owner"));
    HelpWindow w({1280, 800});
    ManualScreen* page = openManual(w);
    clickOn(page->entry(QStringLiteral("sale")));
    clickOn(page->card(QStringLiteral("start"))->header());
    renderGallery(w.window, QStringLiteral("manual"), kGallerySizes, [&](const GalleryLook& look) {
        if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(page)) << look.size.toStdString();
    });
}

}  // namespace
}  // namespace kasro::test

// The receipt's actions (print, share, copy, order slips) with the platform's fakes, the on-screen
// receipt, and their pictures in the gallery.
#include "widgets/receipt_actions.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>

#include "app_state/receipt_session.h"
#include "app_state/session_fixture.h"
#include "support/translation.h"
#include "widgets/app_style.h"
#include "widgets/item_icon.h"
#include "widgets/kit_button.h"
#include "widgets/kit_fixture.h"
#include "widgets/kit_views.h"

namespace kasro {
namespace {

using test::runTask;

// Two item lines and one plain-string entry, so the views must cope with an entry that is not an
// object. The second line is sold by the tablet in packs of 10: 20 tablets at Rs 2 is 20 / 10 = 2
// packs at 2 × 10 = Rs 20 each, which the card shows as "2 Strip x Rs 20". The totals agree with
// each other: subtotal 300 + 40 = 340, less the discount of 40 gives 300, and paid 200 leaves 100
// due. The customer balance is negative so the card's signed amount is tested.
Json cardDoc() {
    return Json{{"ref", "S-00012"},
                {"date", "2025-03-05 14:30:12"},
                {"customer", "Walk-in"},
                {"staff", "Bilal"},
                {"items", Json::array({Json{{"name", "Chai"},
                                            {"name_ur", "چائے"},
                                            {"qty", 2},
                                            {"price", 150},
                                            {"amount", 300},
                                            {"icon", "mdi:coffee"}},
                                       Json{{"name", "Panadol"},
                                            {"qty", 20},
                                            {"price", 2},
                                            {"amount", 40},
                                            {"pack_size", 10},
                                            {"med_pack_size", 10},
                                            {"pack_unit", "Strip"},
                                            {"unit", "Tablet"},
                                            {"batch_no", "B7"},
                                            {"image_v", 0}},
                                       "not a line"})},
                {"subtotal", 340},
                {"discount", 40},
                {"tax", 0},
                {"total", 300},
                {"paid", 200},
                {"due", 100},
                {"method", "cash"},
                {"customer_balance", -500},
                {"note", "Call before delivery"}};
}

// Each test gets a session with shop details and the platform's fakes through test::SessionTest.
// Receipts read these through the session, so the card header and the copied text begin with the
// saved shop name.
class ReceiptActionsTest : public test::SessionTest {
protected:
    // The shop name, address and phone are saved before each test, because the card's header rows
    // and the copied text's first line come from these settings.
    void SetUp() override {
        SessionTest::SetUp();
        runTask(session().saveSettings(Session::Settings{
            {"shop_name", "Noor Mart"}, {"address", "12 Mall Road, Lahore"}, {"phone", "042-111-222"}}));
    }
    // Language and theme are global, and the gallery test changes both. They are put back before
    // the base teardown so no later test starts in Urdu or on a dark theme.
    void TearDown() override {
        test::setLang(QStringLiteral("en"));
        test::setTheme(QStringLiteral("emerald"));
        SessionTest::TearDown();
    }
    // The paper size lives in the "print_paper" setting, which the print path reads on every
    // print. Setting it through the session is what later prints pick up.
    void setPaper(const char* paper) {
        runTask(session().saveSettings(oneSetting(QStringLiteral("print_paper"), QString::fromLatin1(paper))));
    }
    // No toast on screen gives an empty string, so comparing with "" asserts that nothing was
    // said.
    QString toast(test::KitWindow& w) {
        Toast* t = w.frame->currentToast();
        return t ? t->message() : QString();
    }
    // Menu entries are found by their data value, not their shown label, so the lookup holds in
    // any language.
    QAction* entry(ReceiptActions* row, const char* value) {
        for (QAction* a : row->moreMenu()->actions())
            if (a->data().toString() == QLatin1String(value)) return a;
        return nullptr;
    }
};

// With paper "58" a plain print comes out at the 57 mm roll width. The A4 menu entry overrides the
// saved paper for that one print.
TEST_F(ReceiptActionsTest, PrintAndPrintOnA4StartOnTheirPaper) {
    setPaper("58");
    test::KitWindow w(600);
    auto* row = new ReceiptActions(cardDoc());
    w.add(row);
    QTest::mouseClick(row->printButton(), Qt::LeftButton);
    test::settle();
    ASSERT_EQ(platform.printing->printed.size(), 1);
    // The file name is "receipt-" plus the document's ref plus ".pdf".
    EXPECT_EQ(platform.printing->printed[0].name, "receipt-S-00012.pdf");
    EXPECT_NEAR(PageFormat::of(platform.printing->printed[0].layout).width, PageFormat::roll57().width, 0.01);

    entry(row, "a4")->trigger();
    test::settle();
    ASSERT_EQ(platform.printing->printed.size(), 2);
    // A4 is matched with a looser tolerance (0.5) than the roll widths (0.01).
    EXPECT_NEAR(PageFormat::of(platform.printing->printed[1].layout).width, PageFormat::a4().width, 0.5);
    EXPECT_EQ(toast(w), "");

    // Printing that fails, or no printing on the device at all, says so; a cancel says nothing.
    platform.printing->answer = PrintOutcome::Cancelled;
    // A cancelled print leaves the toast empty. Only the Failed answer below produces a message.
    QTest::mouseClick(row->printButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(toast(w), "");
    platform.printing->answer = PrintOutcome::Failed;
    QTest::mouseClick(row->printButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(toast(w), "Could not open printing on this device.");
    w.frame->hideToast();
    // Removing the printing service altogether takes the same path as a failed print. Calling
    // printIt directly with the row as its widget shows that the toast goes to that widget's
    // window.
    PlatformRegistry::instance().setPrinting(nullptr);
    runTask(ReceiptPrint::printIt(row, cardDoc()));
    EXPECT_EQ(toast(w), "Could not open printing on this device.");
    w.frame->hideToast();
    // A view no longer on screen gets no toast.
    row->hide();
    runTask(ReceiptPrint::printIt(row, cardDoc()));
    EXPECT_EQ(toast(w), "");
}

// A ref starting "Q-" makes the document a quotation. The shared file name becomes "quotation-…"
// and the copy message says "Quotation".
TEST_F(ReceiptActionsTest, ShareAndCopy) {
    test::KitWindow w(600);
    Json quote = cardDoc();
    quote["ref"] = "Q-00002";
    auto* row = new ReceiptActions(quote);
    w.add(row);
    QTest::mouseClick(row->shareButton(), Qt::LeftButton);
    test::settle();
    // The share button and the "a4share" entry each hand one PDF to the sharing fake under the
    // same name. Only the page size differs, as the byte-size comparison below shows.
    entry(row, "a4share")->trigger();
    test::settle();
    ASSERT_EQ(platform.sharing->fileNames, (QStringList{"quotation-Q-00002.pdf", "quotation-Q-00002.pdf"}));
    // "%PDF" is the standard PDF file header, so the shared bytes are a real PDF rather than text.
    EXPECT_TRUE(platform.sharing->shared[0].startsWith("%PDF"));
    // The A4 PDF is the larger page.
    EXPECT_NE(platform.sharing->shared[0].size(), platform.sharing->shared[1].size());
    platform.sharing->answer = ShareResult::Failed;
    QTest::mouseClick(row->shareButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(toast(w), "Could not share the receipt.");

    entry(row, "copy")->trigger();
    test::settle();
    // The clipboard holds exactly Receipt::text built with the session's environment. Its first
    // two lines are the shop name and the document kind with its ref.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Receipt::text(quote, sessionReceiptEnv()));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Noor Mart\nQUOTATION Q-00002"));
    EXPECT_EQ(toast(w), "Quotation copied. Paste it in WhatsApp or SMS.");
    // setDoc swaps the document in the same row, so its menu now copies a receipt and the message
    // changes with it.
    row->setDoc(cardDoc());
    entry(row, "copy")->trigger();
    test::settle();
    EXPECT_EQ(toast(w), "Receipt copied. Paste it in WhatsApp or SMS.");
}

// savePrintPrefs stores the settings in the database and raises the session's changed signal. The
// environment read afterwards sees "0" as off and "1" as on.
TEST_F(ReceiptActionsTest, SavedPreferencesApplyToTheNextPrint) {
    int changes = 0;
    QObject counting;  // the connection ends with the test, not with the session
    QObject::connect(&session(), &Session::changed, &counting, [&] { ++changes; });
    runTask(savePrintPrefs(Session::Settings{{"print_paper", "58"}, {"print_logo", "0"}, {"print_qr", "1"}}));
    EXPECT_GE(changes, 1);
    const ReceiptEnv env = sessionReceiptEnv();
    EXPECT_EQ(PrintPrefs::paper(env), "58");
    EXPECT_FALSE(PrintPrefs::logo(env));
    EXPECT_TRUE(PrintPrefs::qr(env));
    EXPECT_EQ(settingsInDb().value("print_paper"), "58");
    EXPECT_EQ(asStr(env.shop["name"]), "Noor Mart");
    test::KitWindow w(600);
    // The built-in test receipt has ref "TEST", hence "receipt-TEST.pdf". It follows the saved
    // "58" paper onto the 57 mm roll.
    runTask(ReceiptPrint::printIt(w.page, PrintPrefs::testReceipt()));
    ASSERT_EQ(platform.printing->printed.size(), 1);
    EXPECT_EQ(platform.printing->printed[0].name, "receipt-TEST.pdf");
    EXPECT_NEAR(PageFormat::of(platform.printing->printed[0].layout).width, PageFormat::roll57().width, 0.01);
}

// Order slips ignore the saved A4 paper and always print at the 80 mm roll width.
TEST_F(ReceiptActionsTest, OrderSlipsStartOnTheRollEvenWithA4Paper) {
    setPaper("a4");
    test::KitWindow w(600);
    runTask(ReceiptPrint::printOrderSlip(w.page, "No ice", {{"Chai", "", "2", "Cup"}}, "Table 4", "Ali"));
    ASSERT_EQ(platform.printing->printed.size(), 1);
    EXPECT_EQ(platform.printing->printed[0].name, "order-slip.pdf");
    EXPECT_NEAR(PageFormat::of(platform.printing->printed[0].layout).width, PageFormat::roll80().width, 0.01);
    platform.printing->answer = PrintOutcome::Failed;
    // The empty note and empty labels still reach the printing failure and its toast.
    runTask(ReceiptPrint::printOrderSlip(w.page, "", {{"Chai", "", "2", ""}}, "", "Ali"));
    EXPECT_EQ(toast(w), "Could not open printing on this device.");
}

// Every text the card shows, in order.
QStringList shownTexts(QWidget* card) {
    QStringList out;
    // isVisibleTo(card) drops texts hidden by the card itself, even when the window is not yet
    // shown. Rows the card hides for a quotation are therefore left out.
    for (KitText* t : card->findChildren<KitText*>())
        if (t->isVisibleTo(card)) out << t->shownText();
    return out;
}

// The stored timestamp is shown as day, short month name, year and time to the minute, with the
// seconds dropped. The discount is shown as "- Rs 40" and the signed balance as "Rs -500".
TEST_F(ReceiptActionsTest, CardShowsTheReceiptRows) {
    test::KitWindow w(600, 900);
    auto* card = new ReceiptCard(cardDoc());
    w.add(card);
    const QStringList texts = shownTexts(card);
    for (const char* present : {"Noor Mart",
                                "12 Mall Road, Lahore",
                                "042-111-222",
                                "Invoice",
                                "S-00012",
                                "05 Mar 2025  14:30",
                                "Customer",
                                "Walk-in",
                                "Served by",
                                "Bilal",
                                "Chai",
                                "چائے",
                                "2 x Rs 150",
                                "Rs 300",
                                "2 Strip x Rs 20",
                                "Batch B7",
                                "Rs 40",
                                "- Rs 40",
                                "Paid (Cash)",
                                "Due",
                                "Rs 100",
                                "Total udhaar",
                                "Rs -500",
                                "Call before delivery",
                                "Thank you for your visit!"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(present))) << present << "\n" << texts.join(" | ").toStdString();
    // Only the line with a valid icon name shows a picture.
    EXPECT_EQ(card->findChildren<ItemIcon*>().size(), 1);

    // The doc_label "Quotation" turns the same document into a quotation. The card then adds a
    // stock-validity line and hides payment, due, batch, note and balance rows.
    Json quote = cardDoc();
    quote["doc_label"] = "Quotation";
    card->setDoc(quote);
    test::settle();
    const QStringList q = shownTexts(card);
    EXPECT_TRUE(q.contains("Quotation"));
    EXPECT_TRUE(q.contains("Prices are valid subject to stock."));
    for (const char* absent : {"Paid (Cash)", "Due", "Batch B7", "Call before delivery", "Total udhaar"})
        EXPECT_FALSE(q.contains(absent)) << absent;
}

// Pictures go under the build directory. mkpath creates the folder on first use and does nothing
// when it already exists.
QString galleryDir() {
    const QString dir = QStringLiteral(KASRO_TEST_BUILD_DIR) + QStringLiteral("/gallery");
    QDir().mkpath(dir);
    return dir;
}

// The holder's width is min(480, width − 32): 480 for the 1280 window and also 480 for the 600
// window (600 − 32 = 568). The card keeps its size and only the surroundings change.
TEST_F(ReceiptActionsTest, GalleryWideAndNarrowLightAndDarkInBothLanguages) {
    // The app style is installed only for this test and removed at its end, so the other tests
    // render unstyled.
    AppStyle::install();
    for (const auto& [width, height, name] : {std::tuple{1280, 800, "wide"}, std::tuple{600, 900, "narrow"}}) {
        test::KitWindow w(width, height);
        auto* holder = new QWidget;
        holder->setFixedWidth(std::min(480, width - 32));
        auto* col = new QVBoxLayout(holder);
        auto* card = new ReceiptCard(cardDoc());
        auto* row = new ReceiptActions(cardDoc());
        col->addWidget(card);
        col->addWidget(row);
        w.column->addWidget(holder, 0, Qt::AlignHCenter);
        w.column->addStretch(1);
        test::settle();
        EXPECT_TRUE(test::fullyTranslated(holder));
        // The card sits on the page's own colour: every line of it must read on every theme.
        for (const ShopTheme& theme : shopThemes()) {
            test::setTheme(theme.id);
            const QString faint = test::faintTexts(w.window, holder).join(QStringLiteral("; "));
            EXPECT_TRUE(faint.isEmpty()) << theme.id.toStdString() << ": " << faint.toStdString();
        }
        // Two sizes × two themes × two languages make eight pictures, named by size, theme and
        // language.
        for (const char* theme : {"emerald", "obsidian"}) {
            test::setTheme(QString::fromLatin1(theme));
            for (const char* lang : {"en", "ur"}) {
                test::setLang(QString::fromLatin1(lang));
                test::settle();
                const QString path = galleryDir() + QStringLiteral("/receipt-card-%1-%2-%3.png").arg(name, theme, lang);
                EXPECT_TRUE(w.window->grab().save(path)) << path.toStdString();
            }
        }
        // Language and theme return to English and emerald before the next size, so its
        // translation and contrast checks start from the same state.
        test::setLang(QStringLiteral("en"));
        test::setTheme(QStringLiteral("emerald"));
    }
    AppStyle::uninstall();
}

}  // namespace
}  // namespace kasro

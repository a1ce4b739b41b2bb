// The printed ledger: its pages read back as text, its file name, its pictures in the gallery, and the
// Share PDF and Print actions with the platform's fakes.
#include "core/ledger_pdf.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "app_state/session.h"
#include "data/store_fixture.h"
#include "support/coro.h"
#include "support/fake_platform.h"
#include "widgets/kit_fixture.h"

namespace kasro {
namespace {

using test::runTask;

// A ledger answer as the screen holds it: lines newest first, running balance on each.
Json ledgerOf(int lines, const QString& code = QStringLiteral("1001"), double opening = 500) {
    // Builds the Json shape the ledger screen holds: account, empty from/to, opening, closing,
    // totals and lines.
    Json l = Json::object();
    l["account"] = Json{{"id", 1}, {"code", code}, {"name", "Cash in Hand"}, {"account_type", "asset"}};
    l["from"] = Json();
    l["to"] = Json();
    l["opening"] = opening;
    Json rows = Json::array();
    double balance = opening;
    double debits = 0;
    double credits = 0;
    for (int i = 1; i <= lines; ++i) {
        // Every third line is a credit and the rest are debits, with amount 10 × i. From an
        // opening of 500: +10, +20, −30 leaves 500 after three lines.
        const bool in = i % 3 != 0;
        const double amount = 10.0 * i;
        balance += in ? amount : -amount;
        (in ? debits : credits) += amount;
        // Inserting at the front keeps the newest line first, as the screen holds them.
        rows.insert(rows.begin(),
                    Json{{"id", i},
                         {"date", QDate(2024, 1, 1).addDays(i).toString(Qt::ISODate)},
                         {"description",
                          i % 17 == 0 ? QStringLiteral("Line %1 · Purchase P-000%1 (bill 88123) · Al-Madina Wholesale "
                                                       "Medicine Traders and General Order Suppliers")
                                            .arg(i)
                                      : QStringLiteral("Line %1").arg(i)},
                         {"debit", in ? amount : 0.0},
                         {"credit", in ? 0.0 : amount},
                         {"balance", balance},
                         {"ref_type", "voucher"},
                         {"ref_uid", QString::number(i)}});
    }
    // Closing and totals are the sums kept in the loop, so they always match the lines.
    l["closing"] = balance;
    l["totals"] = Json{{"debit", debits}, {"credit", credits}};
    l["lines"] = rows;
    return l;
}

// The shop name and currency passed straight to build; the action tests use the session's settings
// instead.
const LedgerPdf::Shop kShop{QStringLiteral("Madina Store"), QStringLiteral("Rs")};

// The PDF read back page by page.
struct Pages {
    // QPdfDocument loads from a path, so the bytes go to a temporary file first. doc is declared
    // after dir, so it is destroyed first and releases the file before the directory is removed.
    explicit Pages(const QByteArray& pdf) {
        const QString path = dir.filePath(QStringLiteral("ledger.pdf"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        f.close();
        EXPECT_EQ(doc.load(path), QPdfDocument::Error::None);
    }
    int count() const { return doc.pageCount(); }
    QString text(int page) { return doc.getAllText(page).text(); }
    QTemporaryDir dir;
    QPdfDocument doc;
};

// Runs the build coroutine to completion, on A4 unless another layout is given.
QByteArray pdfOf(const Json& ledger, const QString& period = QStringLiteral("All dates"),
                 const QPageLayout& layout = LedgerPdf::a4()) {
    return runTask(LedgerPdf::build(ledger, period, kShop, layout));
}

TEST(LedgerPdf, OnePageWithTheHeaderTitlesOpeningAndTotals) {
    const QByteArray pdf = pdfOf(ledgerOf(0), QStringLiteral("01 May 2024 to 31 May 2024"));
    ASSERT_FALSE(pdf.isEmpty());
    Pages pages(pdf);
    ASSERT_EQ(pages.count(), 1);
    // A4 in points is 595.28 × 841.89.
    EXPECT_NEAR(pages.doc.pagePointSize(0).width(), 595.28, 0.5);
    EXPECT_NEAR(pages.doc.pagePointSize(0).height(), 841.89, 0.5);
    const QString t = pages.text(0);
    for (const char* expected :
         {"Madina Store", "Ledger: 1001 Cash in Hand", "01 May 2024 to 31 May 2024", "Date", "Details", "Debit",
          "Credit", "Balance", "Opening balance", "Total debit", "Total credit", "Closing balance", "Page 1 of 1"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(expected))) << expected << "\n" << t.toStdString();
    // With no lines, the closing equals the opening of 500.
    EXPECT_EQ(t.count(QStringLiteral("Rs 500")), 3);  // the opening row, the opening and the closing totals
    EXPECT_EQ(pages.doc.metaData(QPdfDocument::MetaDataField::Title).toString(), "Ledger Cash in Hand");
    EXPECT_EQ(pages.doc.metaData(QPdfDocument::MetaDataField::Creator).toString(), "Kasro");
    // The shop name is written as the creator in the PDF's XMP metadata.
    EXPECT_TRUE(pdf.contains("<dc:creator><rdf:Seq><rdf:li>Madina Store</rdf:li>"));
    EXPECT_TRUE(pdf.contains("LiberationSans"));  // Helvetica's metrics, embedded
}

TEST(LedgerPdf, LinesPrintOldestFirstWithEmptySidesAndUnreadableDates) {
    Json ledger = ledgerOf(0, "1001", 0);
    // The lines come newest first; the PDF must print them oldest first, after the opening row.
    ledger["lines"] = Json::parse(R"([
        {"date": "2024-05-03", "description": "Newest", "debit": 0, "credit": 250, "balance": 0},
        {"date": "05/02/2024", "description": "Middle", "debit": 100, "credit": 0, "balance": 250},
        {"date": "2024-05-01", "description": "Oldest", "debit": 150, "credit": 0, "balance": 150}])");
    Pages pages(pdfOf(ledger));
    const QString t = pages.text(0);
    const qsizetype opening = t.indexOf("Opening balance");
    const qsizetype oldest = t.indexOf("Oldest");
    const qsizetype middle = t.indexOf("Middle");
    const qsizetype newest = t.indexOf("Newest");
    EXPECT_TRUE(opening < oldest && oldest < middle && middle < newest) << t.toStdString();
    EXPECT_TRUE(t.contains("01 May 2024"));
    // The unreadable date prints "-"; the newest line has no debit and a balance of 0.
    EXPECT_NE(t.indexOf(QRegularExpression("-\\s*Middle")), -1) << t.toStdString();
    EXPECT_NE(t.indexOf(QRegularExpression("Newest\\s*Rs 250\\s*Rs 0")), -1) << t.toStdString();
}

TEST(LedgerPdf, AMalformedLedgerPrintsEmptyTextsAndZeros) {
    // A null value, a bare string, and an object with wrong types in every field must each still
    // build one page.
    for (const Json& odd : {Json(), Json("ledger"), Json::parse(R"({"account": 5, "opening": "x", "totals": [],
                                                                    "lines": [7, "line", {"debit": "a"}]})")}) {
        const QByteArray pdf = pdfOf(odd);
        ASSERT_FALSE(pdf.isEmpty());
        Pages pages(pdf);
        ASSERT_EQ(pages.count(), 1);
        const QString t = pages.text(0);
        EXPECT_TRUE(t.contains("Ledger:"));
        // At least four zero amounts are printed, one for each of the opening and closing figures
        // and the two totals.
        EXPECT_GE(t.count(QStringLiteral("Rs 0")), 4) << t.toStdString();
    }
    // With no account code, nothing is put between "ledger-" and ".pdf".
    EXPECT_EQ(LedgerPdf::fileName(Json()), "ledger-.pdf");
}

// 120 lines fill three pages. The shop and account header and the page number repeat on each page,
// but the column titles appear only on the first. Each page is also rendered at 1.5× into the
// build's gallery folder.
TEST(LedgerPdf, ThreePagesNumberedWithTheTitlesOnceAndPicturesInTheGallery) {
    const Json ledger = ledgerOf(120);
    Pages pages(pdfOf(ledger));
    ASSERT_EQ(pages.count(), 3);
    const QString dir = QStringLiteral(KASRO_TEST_BUILD_DIR) + QStringLiteral("/gallery");
    QDir().mkpath(dir);
    for (int i = 0; i < 3; ++i) {
        const QString t = pages.text(i);
        EXPECT_TRUE(t.contains(QStringLiteral("Page %1 of 3").arg(i + 1))) << i;
        EXPECT_TRUE(t.contains("Madina Store") && t.contains("Ledger: 1001 Cash in Hand")) << i;
        EXPECT_EQ(t.contains("Details"), i == 0) << i;
        const QSizeF size = pages.doc.pagePointSize(i);
        const QImage image = pages.doc.render(i, (size * 1.5).toSize());
        EXPECT_FALSE(image.isNull());
        image.save(dir + QStringLiteral("/ledger-pdf-%1.png").arg(i + 1));
    }
    EXPECT_TRUE(pages.text(0).contains("Line 1\n") || pages.text(0).contains("Line 1 "));
    EXPECT_TRUE(pages.text(2).contains("Closing balance"));
    EXPECT_TRUE(pages.text(2).contains("Line 120"));
}

TEST(LedgerPdf, OtherPaperKeepsTheMargins) {
    // Letter paper is asked for with zero margins; the ledger must still keep its own margin.
    const QPageLayout letter(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
    Pages pages(pdfOf(ledgerOf(2), "All dates", letter));
    ASSERT_EQ(pages.count(), 1);
    EXPECT_NEAR(pages.doc.pagePointSize(0).width(), 612, 0.5);
    EXPECT_NEAR(pages.doc.pagePointSize(0).height(), 792, 0.5);
    // The header's first line starts 28 points in from the corner.
    const QImage image = pages.doc.render(0, QSize(612, 792));
    // Ink is a pixel that is mostly opaque and dark.
    auto inkAt = [&](int x, int y) {
        const QRgb px = image.pixel(x, y);
        return qAlpha(px) > 128 && qGray(px) < 128;
    };
    bool inkInMargin = false;
    // Nothing is printed in the first 26 points from the top or from the left edge.
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 612; ++x) inkInMargin = inkInMargin || inkAt(x, y);
    for (int y = 0; y < 792; ++y)
        for (int x = 0; x < 26; ++x) inkInMargin = inkInMargin || inkAt(x, y);
    EXPECT_FALSE(inkInMargin);
    bool headerInk = false;
    // Some of the header is drawn at 28 points in from the corner.
    for (int y = 28; y < 45; ++y)
        for (int x = 28; x < 120; ++x) headerInk = headerInk || inkAt(x, y);
    EXPECT_TRUE(headerInk);
}

TEST(LedgerPdf, FileNameKeepsPlainCharactersOnly) {
    EXPECT_EQ(LedgerPdf::fileName(ledgerOf(0, "1001")), "ledger-1001.pdf");
    // Only letters, digits, dots and dashes are kept: blanks, slashes, underscores and question
    // marks are dropped.
    EXPECT_EQ(LedgerPdf::fileName(ledgerOf(0, "A 1/2")), "ledger-A12.pdf");
    EXPECT_EQ(LedgerPdf::fileName(ledgerOf(0, "x_y.z-9?")), "ledger-xy.z-9.pdf");
}

// ---------------------------------------------------------------- Share PDF and Print

class LedgerPdfActions : public test::StoreTest {
protected:
    // Installs fake share and print back ends and saves shop settings with PKR, so the actions
    // take their currency from the session, not from kShop.
    void SetUp() override {
        StoreTest::SetUp();
        fakes = test::installFakePlatform();
        Session::instance()._reset();
        Session::Settings shop;
        shop.insert(QStringLiteral("shop_name"), kShop.name);
        shop.insert(QStringLiteral("currency"), QStringLiteral("PKR"));
        runTask(Session::instance().saveSettings(shop));
    }
    // The session is reset and the fakes removed before the store fixture tears down.
    void TearDown() override {
        Session::instance()._reset();
        PlatformRegistry::instance().clear();
        StoreTest::TearDown();
    }
    // Empty when no toast is showing.
    static QString toastText(test::KitWindow& w) {
        return w.frame->currentToast() ? w.frame->currentToast()->message() : QString();
    }
    test::FakePlatform fakes{};
};

TEST_F(LedgerPdfActions, ShareHandsTheDocumentOverAndToastsAFailure) {
    test::KitWindow window(800);
    runTask(LedgerPdf::share(window.page, ledgerOf(1, "A 1/2"), QStringLiteral("All dates")));
    // The shared file is named from the account code, and its bytes start with the PDF header.
    ASSERT_EQ(fakes.sharing->fileNames, QStringList({"ledger-A12.pdf"}));
    EXPECT_TRUE(fakes.sharing->shared[0].startsWith("%PDF"));
    EXPECT_EQ(toastText(window), "");

    // A cancelled share is the user's choice, so no toast follows.
    fakes.sharing->answer = ShareResult::Cancelled;
    runTask(LedgerPdf::share(window.page, ledgerOf(1), QStringLiteral("All dates")));
    EXPECT_EQ(toastText(window), "");

    fakes.sharing->answer = ShareResult::Failed;
    runTask(LedgerPdf::share(window.page, ledgerOf(1), QStringLiteral("All dates")));
    EXPECT_EQ(toastText(window), "Could not share the ledger.");
}

// A share sheet and a print dialog that answer "failed" one turn of the event loop later, after the
// test has closed the screen.
QCoro::Task<> nextTurn() {
    // A single-shot timer with a zero wait, so awaiting it gives up control for one turn of the
    // event loop.
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
}
class LateSharing final : public Sharing {
public:
    QCoro::Task<ShareResult> sharePdf(QWidget*, QByteArray, QString) override {
        QCoro::Task<> turn = nextTurn();
        co_await std::move(turn);
        co_return ShareResult{ShareResult::Failed, {}, QStringLiteral("failed")};
    }
};
class LatePrinting final : public Printing {
public:
    QCoro::Task<PrintOutcome> print(QWidget*, PrintDocument) override {
        QCoro::Task<> turn = nextTurn();
        co_await std::move(turn);
        co_return PrintOutcome::Failed;
    }
    // Hands back no bytes; this test only checks that no toast appears.
    QByteArray pdf(const PrintDocument&) override { return {}; }
};

TEST_F(LedgerPdfActions, NoToastOnceTheScreenIsGone) {
    PlatformRegistry::instance().setSharing(std::make_unique<LateSharing>());
    PlatformRegistry::instance().setPrinting(std::make_unique<LatePrinting>());
    test::KitWindow window(800);
    auto* screen = new QWidget(window.page);
    // Both tasks start and then wait on nextTurn, so the screen is deleted before they resume and
    // report their failure.
    auto shared = LedgerPdf::share(screen, ledgerOf(1), QStringLiteral("All dates"));
    auto printed = LedgerPdf::printIt(screen, ledgerOf(1), QStringLiteral("All dates"));
    delete screen;
    runTask(std::move(shared));
    runTask(std::move(printed));
    EXPECT_EQ(toastText(window), "");
    // LateSharing is still registered, so a share from the live page does reach the failure toast.
    runTask(LedgerPdf::share(window.page, ledgerOf(1), QStringLiteral("All dates")));  // still shown: a toast
    EXPECT_EQ(toastText(window), "Could not share the ledger.");
}

TEST_F(LedgerPdfActions, PrintOpensTheDialogWithTheDocumentAndToastsAFailure) {
    test::KitWindow window(800);
    runTask(LedgerPdf::printIt(window.page, ledgerOf(3), QStringLiteral("All dates")));
    ASSERT_EQ(fakes.printing->printed.size(), 1);
    // The print job's name is the file name without ".pdf", on A4 paper.
    EXPECT_EQ(fakes.printing->printed[0].name, "ledger-1001");
    EXPECT_EQ(fakes.printing->printed[0].layout.pageSize().id(), QPageSize::A4);
    const QString printed = Pages(fakes.printing->printedPdf[0]).text(0);
    EXPECT_TRUE(printed.contains("Madina Store"));
    // PKR comes from the settings saved in SetUp.
    EXPECT_TRUE(printed.contains("PKR 500"));  // the shop's currency
    EXPECT_EQ(toastText(window), "");

    fakes.printing->answer = PrintOutcome::Cancelled;
    runTask(LedgerPdf::printIt(window.page, ledgerOf(3), QStringLiteral("All dates")));
    EXPECT_EQ(toastText(window), "");

    fakes.printing->answer = PrintOutcome::Failed;
    runTask(LedgerPdf::printIt(window.page, ledgerOf(3), QStringLiteral("All dates")));
    EXPECT_EQ(toastText(window), "Could not open printing on this device.");

    // With no printing back end the same message shows. The earlier toast is scheduled for
    // deletion so that the toast checked next comes from this call.
    PlatformRegistry::instance().clear();  // no printing on this device
    window.frame->currentToast()->deleteLater();
    runTask(LedgerPdf::printIt(window.page, ledgerOf(3), QStringLiteral("All dates")));
    EXPECT_EQ(toastText(window), "Could not open printing on this device.");
}

}  // namespace
}  // namespace kasro

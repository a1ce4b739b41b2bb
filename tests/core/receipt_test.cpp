// Receipts and order slips: the readers, the plain text, the PDF read back page by page, what every
// paper width holds, the print preferences, and pictures of each layout in the gallery.
#include "core/receipt/receipt.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrinter>
#include <QTemporaryDir>

#include "core/clock.h"
#include "core/fmt.h"
#include "core/receipt/saved_text.h"
#include "core/records.h"

namespace kasro {
namespace {

// A PDF loaded for reading its pages back.
struct PdfPages {
    // Writes the bytes into its own temporary directory and loads them from there; dir is declared
    // before doc, so the document is destroyed before the directory and its file are removed.
    explicit PdfPages(const QByteArray& pdf) {
        const QString path = dir.filePath(QStringLiteral("doc.pdf"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(pdf);
        f.close();
        EXPECT_EQ(doc.load(path), QPdfDocument::Error::None);
    }
    int count() const { return doc.pageCount(); }
    // Text is read page by page, and all joins the pages with newlines so one search can span the
    // whole document.
    QString text(int page) { return doc.getAllText(page).text(); }
    QString all() {
        QString t;
        for (int i = 0; i < count(); ++i) t += text(i) + QLatin1Char('\n');
        return t;
    }
    QTemporaryDir dir;
    QPdfDocument doc;
};

// Builds the environment every receipt test starts from: a fixed shop with an empty receipt note,
// plus any settings passed as key and value.
ReceiptEnv envWith(std::initializer_list<std::pair<const char*, const char*>> settings = {}) {
    ReceiptEnv env;
    env.shop = Json{{"name", "Noor Mart"},
                    {"address", "12 Mall Road, Lahore"},
                    {"phone", "042-111-222"},
                    {"currency", "Rs"},
                    {"receipt_note", ""}};
    for (const auto& [k, v] : settings) env.settings.insert(QString::fromUtf8(k), QString::fromUtf8(v));
    return env;
}

// The amount is qty times price, so a line's total agrees with its rate unless a test overwrites
// it.
Json line(const char* name, double qty, double price) {
    return Json{{"name", name}, {"qty", qty}, {"price", price}, {"amount", qty * price}};
}

// Totals agree with the lines: 2 x 150 + 1 x 300 is 600, less the 50 discount gives the 550 total,
// fully paid, so due is 0.
Json saleDoc() {
    return Json{{"ref", "S-00012"},
                {"date", "2025-03-05 14:30:12"},
                {"customer", "Walk-in"},
                {"items", Json::array({line("Tea", 2, 150), line("Sugar 1kg", 1, 300)})},
                {"subtotal", 600},
                {"discount", 50},
                {"tax", 0},
                {"total", 550},
                {"paid", 550},
                {"due", 0},
                {"method", "cash"},
                {"note", "Deliver after 5"}};
}

// Renders through the PDF path and reads back every page, failing the test if no bytes come out.
QString pdfText(const Json& doc, const PageFormat& format, const ReceiptEnv& env) {
    const QByteArray pdf = Receipt::pdf(doc, format, env);
    EXPECT_FALSE(pdf.isEmpty());
    PdfPages pages(pdf);
    return pages.all();
}

TEST(Receipt, QtyRateReadsTheLineInItsLevels) {
    // With pack_size 12 and strip_size 12, 36 units are 3 strips, and the rate is shown per strip:
    // 1.5 x 12 = 18.
    const Json packed{{"qty", 36},        {"price", 1.5},          {"pack_size", 12},  {"med_pack_size", 1},
                      {"strip_size", 12}, {"strip_unit", "Strip"}, {"unit", "Capsule"}};
    // Here 15 capsules in strips of 6 are 2 strips and 3 loose; as that is no whole number of
    // strips, the unit count and unit price follow: 15 x 3.
    const Json loose{{"qty", 15},        {"price", 3}, {"pack_size", 1}, {"strip_size", 6}, {"strip_unit", "Strip"},
                     {"unit", "Capsule"}};
    EXPECT_EQ(Receipt::qtyRate(packed), "3 Strip x 18");
    EXPECT_EQ(Receipt::qtyRate(loose), "2 Strip + 3 Capsule, 15 x 3");
    EXPECT_EQ(Receipt::qtyRate(Json{{"qty", 4}, {"price", 250}}), "4 x 250");
    // The formatter applies to the rate only; the quantity stays bare.
    EXPECT_EQ(Receipt::qtyRate(Json{{"qty", 4}, {"price", 250}}, [](double v) { return Fmt::money(v, "Rs"); }),
              "4 x Rs 250");
}

TEST(Receipt, PlainTextFollowsTheLinesOfTheReceipt) {
    // The date is cut to minutes, the discount carries a minus before the currency, no due line
    // appears when due is 0, an empty receipt note gives the default thanks, and the maker line
    // closes the text.
    const QString expected = QStringLiteral(
                                 "Noor Mart\n"
                                 "S-00012  05 Mar 2025 14:30\n"
                                 "------------------------------\n"
                                 "Tea\n"
                                 "  2 x 150 = 300\n"
                                 "Sugar 1kg\n"
                                 "  1 x 300 = 300\n"
                                 "------------------------------\n"
                                 "Subtotal: Rs 600\n"
                                 "Discount: -Rs 50\n"
                                 "TOTAL: Rs 550\n"
                                 "Paid: Rs 550\n"
                                 "Thank you for your visit!\n") +
                             Receipt::makerLine() + QLatin1Char('\n');
    EXPECT_EQ(Receipt::text(saleDoc(), envWith()), expected);

    // The item lines read as the PDF prints them: the name, its extras, then the indented quantity line.
    Json noted = saleDoc();
    noted["items"][0]["note"] = "No sugar";
    noted["items"][0]["serials"] = Json::array({"A1"});
    const QStringList textLines = Receipt::text(noted, envWith()).split('\n');
    const int at = int(textLines.indexOf("Tea"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(textLines.mid(at, 4), (QStringList{"Tea", "  No sugar", "  Serial / IMEI: A1", "  2 x 150 = 300"}));
    const QString printed = pdfText(noted, PageFormat::roll80(), envWith());
    const qsizetype name = printed.indexOf("Tea"), note = printed.indexOf("No sugar"),
                    serial = printed.indexOf("Serial / IMEI: A1"), qty = printed.indexOf("2 x 150");
    // Positions found in the PDF text must rise in the same order as the plain-text lines.
    EXPECT_TRUE(name >= 0 && name < note && note < serial && serial < qty) << printed.toStdString();

    // An empty list still has both dash lines; a quotation has no paid or due lines.
    Json quote = saleDoc();
    quote["ref"] = "Q-00002";
    quote["items"] = Json::array();
    quote["due"] = 20;
    const QStringList lines = Receipt::text(quote, envWith()).split('\n');
    // The Q- prefix alone makes the document a quotation; with no items the two dash lines sit
    // next to each other, and paid and due stay out even though due is 20.
    EXPECT_EQ(lines[1], "QUOTATION Q-00002  05 Mar 2025 14:30");
    EXPECT_EQ(lines[2], lines[3]);
    EXPECT_FALSE(lines.join('\n').contains("Paid"));
    EXPECT_TRUE(lines.contains("Prices are valid subject to stock."));
}

TEST(Receipt, ReadersOfNumbersNamesAndShop) {
    // A Q- ref names a quotation file; the placeholder "S-new" gives its shown text with the
    // spaces dropped, and invoice_no stands in when ref is missing, with the slash and space
    // removed.
    EXPECT_EQ(Receipt::fileName(Json{{"ref", "Q-00002"}}), "quotation-Q-00002.pdf");
    EXPECT_EQ(Receipt::fileName(Json{{"ref", "S-new"}}), "receipt-Numberaftersync.pdf");
    EXPECT_EQ(Receipt::fileName(Json{{"invoice_no", "S/12 x"}}), "receipt-S12x.pdf");
    EXPECT_EQ(Receipt::ref(Json::object()), "-");
    EXPECT_EQ(Receipt::ref(Json{{"ref", "S-new"}}), "Number after sync");
    // Only the exact placeholder waits for a number; a longer ref is taken as given.
    EXPECT_FALSE(Receipt::waitsForNumber("S-new2"));
    const Json doc{{"ref", "S-00007"}, {"date", "2025-06-01 09:05:00"}, {"total", 1250}};
    // The QR text joins a fixed tag, the shop name, ref, date and the total at two decimals with
    // "|".
    EXPECT_EQ(PrintPrefs::qrText(doc, Json{{"name", "Noor Mart"}}),
              "Kasro|Noor Mart|S-00007|2025-06-01 09:05:00|1250.00");
    EXPECT_EQ(Receipt::methodLabel(""), "Cash");
    EXPECT_EQ(Receipt::methodLabel("jazzcash"), "JazzCash");
    EXPECT_EQ(Receipt::methodLabel("card"), "card");
    // Walk-in counts as no customer; a blank customer falls back to customer_name.
    EXPECT_FALSE(Receipt::customer(Json{{"customer", "Walk-in"}}));
    EXPECT_EQ(Receipt::customer(Json{{"customer", " "}, {"customer_name", "Ali"}}), "Ali");
    // A date without a time part gives no time.
    EXPECT_EQ(Receipt::time(Json{{"date", "2025-06-01"}}), "");
    EXPECT_EQ(Receipt::table(Json{{"room_name", "Hall"}, {"table_name", "T4"}}), "Hall · T4");
    EXPECT_EQ(Receipt::serials(Json{{"serials", Json::array({"A1", "", "B2"})}}), (QStringList{"A1", "B2"}));
    EXPECT_EQ(Receipt::itemExtras(Json{{"serials", Json::array({"A1", "", "B2"})}}),
              QStringList{"Serial / IMEI: A1, B2"});
    EXPECT_EQ(Receipt::batchText(Json{{"batch_no", "B7"}, {"expiry", "2026-01-31"}}), "Batch B7, Exp 31 Jan 2026");
    // A second phone is dropped when it has the same digits as the first, whatever the separators.
    EXPECT_EQ(Receipt::phones(Json{{"phone", "042-111-222"}, {"phone2", "042 111 222"}}), "042-111-222");
    EXPECT_EQ(Receipt::phones(Json{{"phone", "042-111-222"}, {"phone2", "0300 1"}}), "042-111-222, 0300 1");
    ReceiptEnv env = envWith({{"phone2", "0300-5"}, {"logo", "data:image/png;base64,AAAA"}});
    env.shop["receipt_note"] = "   ";
    // Settings from the environment fill in shop fields such as phone2, and a note of spaces falls
    // back to the default thanks.
    const Json shop = Receipt::shop(Json::object(), env);
    EXPECT_EQ(asStr(shop["name"]), "Noor Mart");
    EXPECT_EQ(asStr(shop["phone2"]), "0300-5");
    EXPECT_EQ(Receipt::footer(Json::object(), env), "Thank you for your visit!");
    // A shop object inside the document overrides the environment's name and currency.
    const Json own = Receipt::shop(Json{{"shop", Json{{"name", "Other"}, {"currency", "PKR"}}}}, env);
    EXPECT_EQ(asStr(own["name"]), "Other");
    EXPECT_EQ(Receipt::currency(Json{{"shop", Json{{"name", "Other"}, {"currency", "PKR"}}}}, env), "PKR");
    // A logo needs a data URL with a base64 marker and text that decodes; anything else gives no
    // bytes.
    for (const char* bad : {"", "data:image/png,AAAA", "http://x/base64,AAAA", "data:image/png;base64,@@@"})
        EXPECT_FALSE(Receipt::logoBytes(Json{{"logo", bad}})) << bad;
    EXPECT_TRUE(Receipt::logoBytes(Json{{"logo", "data:image/png;base64,AAAA"}}));
}

TEST(Receipt, ASavedMessageNamesTheNumberOnlyOnceItIsGiven) {
    const QString with = QStringLiteral("Payment saved ({no}).");
    const QString without = QStringLiteral("Payment saved.");
    const struct {
        const char* number;
        const char* shown;
    } cases[] = {
        {"R-00007", "Payment saved (R-00007)."},
        {" R-00012 ", "Payment saved (R-00012)."},
        {"R-new", "Payment saved."},  // the service gives the number later
        {"", "Payment saved."},
    };
    // The number is trimmed before it replaces {no}; a placeholder ending in -new or an empty
    // number picks the text without it.
    for (const auto& c : cases) EXPECT_EQ(savedText(with, without, QString::fromLatin1(c.number)), c.shown) << c.number;
}

TEST(Receipt, PdfRowsFollowTheDocument) {
    const ReceiptEnv env = envWith({{"print_qr", "1"}});
    Json quote = saleDoc();
    quote["doc_label"] = "Quotation";
    quote["items"][0]["batch_no"] = "B7";
    quote["due"] = 20;
    const QString q = pdfText(quote, PageFormat::roll80(), env);
    EXPECT_TRUE(q.contains("QUOTATION"));
    for (const char* absent : {"Paid", "Due", "Deliver after 5", "Batch B7"})
        EXPECT_FALSE(q.contains(absent)) << absent;
    // With the QR setting on, a quotation still ends on a one-item block, while in the sale below
    // the code sits before the last two blocks.
    EXPECT_EQ(Receipt::layout(quote, PageFormat::roll80(), env).blocks().back().items.size(), 1u);

    Json sale = saleDoc();
    sale["customer"] = "Ali";
    // An unknown method prints under its own code, a due of 0.02 is over a cent so a Due row
    // appears, an entry that is no object is passed over, and an unreadable date prints as a dash.
    sale["method"] = "wallet";
    sale["paid"] = 100;
    sale["due"] = 0.02;
    sale["items"][0]["batch_no"] = "B7";
    sale["items"].push_back("not a line");
    sale["date"] = "yesterday";
    ReceiptEnv phones = env;
    phones.settings.insert("phone2", "042 111 222");
    const QString s = pdfText(sale, PageFormat::roll80(), phones);
    for (const char* present : {"Paid (wallet)", "Due", "Deliver after 5", "Batch B7", "Customer", "Ali", "Date -",
                                "Phone: 042-111-222", "Thank you for your visit!"})
        EXPECT_TRUE(s.contains(present)) << present << "\n" << s.toStdString();
    // phone2 has the same digits as the shop phone, so only the first is printed.
    EXPECT_FALSE(s.contains("042 111 222"));
    // Half a cent of due is under a cent, so the Due row goes.
    sale["due"] = 0.005;
    EXPECT_FALSE(pdfText(sale, PageFormat::roll80(), phones).contains("Due"));
    // With the QR setting on, the code follows the footer: the last blocks are the code, a gap, the credit.
    const DocColumn column = Receipt::layout(sale, PageFormat::roll80(), phones);
    const auto& blocks = column.blocks();
    EXPECT_GT(blocks[blocks.size() - 3].items.size(), 20u);
}

TEST(Receipt, ABadLogoIsLeftOutAndAGoodOneIsDrawn) {
    // A 40 by 20 red PNG is encoded into a data URL; on the narrow roll it is placed first, 40
    // points high.
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    ReceiptEnv env = envWith();
    env.settings.insert("logo", QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    const auto first = [&] { return Receipt::layout(saleDoc(), PageFormat::roll57(), env).blocks().front(); };
    EXPECT_EQ(first().items.front().kind, Placed::Kind::Image);
    EXPECT_NEAR(first().items.front().rect.height(), 40, 0.01);
    // print_logo "0" hides even a good logo, so a text item comes first instead.
    env.settings.insert("print_logo", "0");
    EXPECT_EQ(first().items.front().kind, Placed::Kind::Text);
    env.settings.insert("print_logo", "1");
    env.settings.insert("logo", "data:image/png;base64,AAAA");  // decodes, but is no picture
    EXPECT_EQ(first().items.front().kind, Placed::Kind::Text);
    // The picture that cannot be read does not stop the PDF from being made.
    EXPECT_FALSE(Receipt::pdf(saleDoc(), PageFormat::roll57(), env).isEmpty());
}

TEST(PrintPrefs, PaperFormatsAndTheTestPrint) {
    struct Case {
        const char* paper;
        PageFormat format;
        PageFormat slip;
    };
    // Only "58", "80" and lower-case "a4" are recognised; "A4" and empty fall back to the 80 roll,
    // and A4 receipts still print their slips on the 80 roll.
    for (const Case& c :
         {Case{"58", PageFormat::roll57(), PageFormat::roll57()},
          Case{"80", PageFormat::roll80(), PageFormat::roll80()}, Case{"a4", PageFormat::a4(), PageFormat::roll80()},
          Case{"A4", PageFormat::roll80(), PageFormat::roll80()},
          Case{"", PageFormat::roll80(), PageFormat::roll80()}}) {
        const ReceiptEnv env = envWith({{"print_paper", c.paper}});
        EXPECT_EQ(PrintPrefs::format(env), c.format) << c.paper;
        EXPECT_EQ(PrintPrefs::slipFormat(env), c.slip) << c.paper;
    }
    // Logo printing defaults to on and the QR code to off when no setting is given.
    EXPECT_TRUE(PrintPrefs::logo(envWith()));
    EXPECT_FALSE(PrintPrefs::qr(envWith()));
    // The base size follows the width: the shop name is printed at base + 4.
    const auto nameSize = [](double width) {
        const DocColumn col = Receipt::layout(saleDoc(), PageFormat{width, 800, 10}, envWith());
        return col.blocks().front().items.front().font.pointSizeF();
    };
    // The name at base + 4 reads 12 below a width of 300 and 14 from 300, so the base steps from 8
    // to 10 there.
    EXPECT_EQ(nameSize(299), 12);
    EXPECT_EQ(nameSize(300), 14);

    // The fixed clock is reset right after the call so later tests see real time; the test receipt
    // keeps only minutes in its date.
    Clock::setFixed(QDateTime(QDate(2025, 6, 1), QTime(9, 5)));
    const Json test = PrintPrefs::testReceipt();
    Clock::reset();
    EXPECT_EQ(asStr(test["date"]), "2025-06-01 09:05");
    const QString t = pdfText(test, PageFormat::roll80(), envWith());
    // The test receipt's figures: 2 x 400 is 800, plus 18,000 gives the 18,800 total, paid in cash
    // with no due.
    for (const char* present : {"TEST", "2 x 400", "800", "1 x 18,000", "18,000", "Rs 18,800", "Paid (Cash)"})
        EXPECT_TRUE(t.contains(present)) << present;
    EXPECT_FALSE(t.contains("Due"));
}

// The strings are, in order, the dish, its note, the quantity text and the unit; the first dish is
// long enough to wrap, and "x" is a quantity that is no number.
QList<SlipLine> slipLines() {
    return {{"Chicken Karahi Special Family Platter with extra butter and green chillies",
             "Less spicy, no onions please", "3", "Box of 12"},
            {"Naan", "", "2.25", ""},
            {"Raita", "", "x", "Bowl"}};
}

TEST(OrderSlip, CountsItsLinesAndQuantities) {
    // 3 + 2.25 = 5.25, with "x" adding nothing; "1,200" is read past its thousands separator as
    // 1200.
    EXPECT_DOUBLE_EQ(Receipt::slipTotalQty(slipLines()), 5.25);
    EXPECT_DOUBLE_EQ(Receipt::slipTotalQty({{"A", "", "1,200", ""}}), 1200);
    Clock::setFixed(QDateTime(QDate(2025, 6, 1), QTime(19, 5)));
    const QList<SlipLine> two = slipLines().mid(0, 2);
    // A blank note and a null header are passed along with the first two lines.
    PdfPages pages(Receipt::orderSlipPdf(PageFormat::roll80(), "  ", two, QString(), "Table 4", envWith()));
    Clock::reset();
    ASSERT_EQ(pages.count(), 1);
    const QString t = pages.text(0);
    // The count reads "2 items" for the two lines, and the total qty covers both: 3 + 2.25.
    for (const char* present : {"ORDER SLIP", "Noor Mart", "Table 4", "01/06/2025 19:05", "QTY", "ITEM", "2 items",
                                "Total qty: 5.25", "Box of 12", "* Less spicy", "Order slip, not a receipt"})
        EXPECT_TRUE(t.contains(present)) << present << "\n" << t.toStdString();
    EXPECT_EQ(pages.doc.metaData(QPdfDocument::MetaDataField::Title).toString(), "Order slip");
}

// Every text the engine places lies inside the column, and the column inside the paper less margins.
void expectInside(const DocColumn& col, const PageFormat& format, const std::string& what) {
    // Narrow formats span the paper less a side margin on each side; other formats use a fixed
    // 320-point column.
    const double width = format.narrow() ? format.width - 2 * DocPages::kNarrowSide : 320;
    EXPECT_LE(col.width(), width + 0.001) << what;
    for (const DocBlock& b : col.blocks())
        for (const Placed& p : b.items) {
            EXPECT_GE(p.rect.left(), -0.001) << what << " " << p.text.toStdString();
            EXPECT_LE(p.rect.right(), col.width() + 0.001) << what << " " << p.text.toStdString();
            if (p.kind == Placed::Kind::Text) {
                // Text is also measured in its own font, so a string drawn past its rectangle is
                // caught too.
                EXPECT_LE(DocColumn::textWidth(p.text, p.font), col.width() + 0.001) << what << p.text.toStdString();
            }
        }
}

QString galleryDir() {
    // The gallery goes under the build directory given by KASRO_TEST_BUILD_DIR and is created if
    // missing.
    const QString dir = QStringLiteral(KASRO_TEST_BUILD_DIR) + QStringLiteral("/gallery");
    QDir().mkpath(dir);
    return dir;
}

void saveGallery(const QByteArray& pdf, const QString& name) {
    PdfPages pages(pdf);
    for (int i = 0; i < pages.count(); ++i) {
        const QSizeF size = pages.doc.pagePointSize(i);
        // Pages render at twice their point size; a -N suffix is added only when there is more
        // than one page.
        const QImage image = pages.doc.render(i, (size * 2).toSize());
        ASSERT_FALSE(image.isNull());
        const QString suffix = pages.count() > 1 ? QStringLiteral("-%1").arg(i + 1) : QString();
        EXPECT_TRUE(image.save(galleryDir() + QLatin1Char('/') + name + suffix + QStringLiteral(".png")));
    }
}

Json longDoc(bool quote) {
    // Built to strain every width: a long name, another with no spaces to break at, three serials,
    // a long note and batch, and amounts in the tens of millions.
    Json items = Json::array();
    Json first = line("Panadol Extra Strength Film Coated Tablets 500mg Family Pack Economy Size", 24, 514402.8);
    first["amount"] = 12345678.90;
    first["serials"] = Json::array({"356938035643809", "356938035643817", "356938035643825"});
    first["warranty_until"] = "2027-12-31";
    first["note"] = "Customer asked for the newest batch with the longest expiry available";
    first["batch_no"] = "BATCH-2025-000123456789";
    first["expiry"] = "2027-01-31";
    items.push_back(first);
    items.push_back(line("Supercalifragilisticexpialidociousmedicinewithoutanyspaces", 1, 10));
    return Json{{"ref", quote ? "Q-00002" : "S-00012"},
                {"date", "2025-03-05 14:30:12"},
                {"customer", "Muhammad Abdullah Khan Niazi of Gulberg III Lahore"},
                {"customer_phone", "0300-1234567"},
                {"customer_balance", -500},
                {"room_name", "Family Hall Upstairs"},
                {"table_name", "Table 12"},
                {"order_type", "dine_in"},
                {"items", items},
                {"subtotal", 12345688.90},
                {"discount", 10},
                {"tax", 1234.5},
                {"total", 12345678.90},
                {"paid", 12345678.90},
                {"due", 0},
                {"method", "jazzcash"},
                {"note", "Deliver to the back gate of the building after five in the evening, call first"}};
}

TEST(ReceiptPaper, LongTextsStayInsideEveryPaperWidth) {
    ReceiptEnv env = envWith({{"print_qr", "1"}});
    env.shop["address"] = "Shop 14, Ground Floor, Al-Hafeez Shopping Mall, Main Boulevard Gulberg III, Lahore";
    env.shop["name"] = "Noor Mart Pharmacy and General Store";
    const std::vector<std::pair<QString, PageFormat>> papers{
        {"57", PageFormat::roll57()}, {"80", PageFormat::roll80()}, {"a4", PageFormat::a4()}};
    // The clock is fixed because order slips print the current time, so the gallery images come
    // out the same on every run.
    Clock::setFixed(QDateTime(QDate(2025, 6, 1), QTime(19, 5)));
    for (const auto& [paper, format] : papers) {
        for (const bool quote : {false, true}) {
            const Json doc = longDoc(quote);
            const std::string what = paper.toStdString() + (quote ? " quote" : " sale");
            expectInside(Receipt::layout(doc, format, env), format, what);
            const QByteArray pdf = Receipt::pdf(doc, format, env);
            PdfPages pages(pdf);
            // Every paper keeps this long document on one page; a roll's page is as tall as its
            // column plus 20 points.
            ASSERT_EQ(pages.count(), 1) << what;
            EXPECT_NEAR(pages.doc.pagePointSize(0).width(), format.width, 1) << what;
            if (format.roll()) {
                const DocColumn col = Receipt::layout(doc, format, env);
                EXPECT_NEAR(pages.doc.pagePointSize(0).height(), col.height() + 20, 1) << what;
            }
            // The largest amount must print whole, with thousands separators, at every width.
            EXPECT_TRUE(pages.text(0).contains("Rs 12,345,678.90")) << what;
            saveGallery(pdf, QStringLiteral("receipt-%1-%2").arg(quote ? "quote" : "sale", paper));
        }
        const QList<SlipLine> lines = slipLines();
        const QString header = QStringLiteral("Dine in · Family Hall Upstairs · Table 12");
        expectInside(Receipt::orderSlipLayout(format, "Bring all dishes together, the guests are in a hurry", lines,
                                              header, "Muhammad Abdullah Khan Niazi", env),
                     format, paper.toStdString() + " slip");
        saveGallery(Receipt::orderSlipPdf(format, "Bring all dishes together, the guests are in a hurry", lines, header,
                                          "Muhammad Abdullah Khan Niazi", env),
                    QStringLiteral("order-slip-%1").arg(paper));
    }
    Clock::reset();
}

TEST(ReceiptPaper, ALongDocumentOnA4ContinuesOnMorePagesARollStaysOnePage) {
    Json doc = saleDoc();
    Json items = Json::array();
    // Ninety one-unit lines priced 1 to 90 overflow an A4 sheet but not a roll.
    for (int i = 1; i <= 90; ++i) items.push_back(line(QStringLiteral("Item %1").arg(i).toUtf8().constData(), 1, i));
    doc["items"] = items;
    PdfPages a4(Receipt::pdf(doc, PageFormat::a4(), envWith()));
    ASSERT_GT(a4.count(), 1);
    EXPECT_TRUE(a4.text(0).contains("Item 1"));
    EXPECT_TRUE(a4.text(a4.count() - 1).contains("TOTAL"));
    // 841.89 points is the A4 height, and every continued page keeps it.
    for (int i = 0; i < a4.count(); ++i) EXPECT_NEAR(a4.doc.pagePointSize(i).height(), 841.89, 1);
    EXPECT_TRUE(a4.all().contains("Item 90"));
    // No block ends below the bottom margin.
    const DocColumn col = Receipt::layout(doc, PageFormat::a4(), envWith());
    const auto spots = DocPages::place(col, PageFormat::a4());
    // No placed block may end below the page height less the 48-point bottom margin.
    for (size_t i = 0; i < spots.size(); ++i)
        EXPECT_LE(spots[i].topLeft.y() + col.blocks()[i].height, 841.8898 - 48 + 0.001) << i;
    EXPECT_EQ(PdfPages(Receipt::pdf(doc, PageFormat::roll57(), envWith())).count(), 1);

    QList<SlipLine> many;
    for (int i = 0; i < 60; ++i) many.append({QStringLiteral("Dish %1").arg(i), "", "1", ""});
    EXPECT_GT(PdfPages(Receipt::orderSlipPdf(PageFormat::a4(), "", many, "", "T1", envWith())).count(), 1);
    EXPECT_EQ(PdfPages(Receipt::orderSlipPdf(PageFormat::roll80(), "", many, "", "T1", envWith())).count(), 1);
}

TEST(ReceiptPaper, ThePaperTheDialogReportsDecidesTheLayout) {
    PrintDocument d = Receipt::printDocument(saleDoc(), PageFormat::roll80(), envWith());
    EXPECT_EQ(d.name, "receipt-S-00012.pdf");
    // The document is named from the ref, and its page layout starts as the 80 roll.
    EXPECT_NEAR(PageFormat::of(d.layout).width, PageFormat::roll80().width, 0.5);
    // A4 picked in the dialog: the wide layout on a whole sheet.
    d.layout = PageFormat::a4().pageLayout(0);
    // renderPdf follows the layout now in d rather than the format printDocument was given, so the
    // receipt comes out on one A4 sheet titled with its ref.
    const QByteArray wide = renderPdf(d);
    PdfPages a4(wide);
    ASSERT_EQ(a4.count(), 1);
    EXPECT_NEAR(a4.doc.pagePointSize(0).height(), 841.89, 1);
    EXPECT_EQ(a4.doc.metaData(QPdfDocument::MetaDataField::Title).toString(), "S-00012");
    EXPECT_TRUE(wide.contains("LiberationSans"));                                   // Helvetica's metrics, embedded
    EXPECT_TRUE(wide.contains("<dc:creator><rdf:Seq><rdf:li>Noor Mart</rdf:li>"));  // the author
    // A long roll picked in the dialog: the page is as long as the receipt.
    d.layout = QPageLayout(QPageSize(QSizeF(58, 3000), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF());
    PdfPages roll(renderPdf(d));
    ASSERT_EQ(roll.count(), 1);
    EXPECT_LT(roll.doc.pagePointSize(0).height(), 500);
    EXPECT_NEAR(roll.doc.pagePointSize(0).width(), 164.4, 1);
}

TEST(ReceiptPaper, APrinterAtItsOwnResolutionPrintsTheSameReceipt) {
    const PrintDocument d = Receipt::printDocument(saleDoc(), PageFormat::roll80(), envWith());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("printed.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageLayout(d.layout);
        // draw renders at the printer's own resolution and must report success.
        ASSERT_TRUE(d.draw(printer));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    PdfPages pages(bytes);
    ASSERT_EQ(pages.count(), 1);
    EXPECT_NEAR(pages.doc.pagePointSize(0).width(), PageFormat::roll80().width, 1);
    const QString t = pages.text(0);
    for (const char* present : {"Noor Mart", "S-00012", "2 x 150", "Rs 550", "Thank you for your visit!"})
        EXPECT_TRUE(t.contains(present)) << present << "\n" << t.toStdString();
    // The printer's output also goes into the gallery beside the directly rendered PDFs.
    saveGallery(bytes, QStringLiteral("receipt-printer-80"));
}

}  // namespace
}  // namespace kasro

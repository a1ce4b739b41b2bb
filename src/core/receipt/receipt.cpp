/*
 * Turns a sale or quotation record, held as JSON, into printable output: plain text, a DocColumn
 * for a page format, and a print document or PDF built on the shared layout engine. Small helpers
 * resolve the shop, currency, reference, customer, time and item extras with fallbacks. text and
 * layout both call them, so the two outputs show the same values. Order slips take the same path
 * with their own layout and no record. PrintPrefs reads the paper, logo and QR settings from the
 * environment and maps the paper choice to a PageFormat.
 */
#include "core/receipt/receipt.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QImage>
#include <QRegularExpression>
#include <cmath>

#include "core/clock.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/pay_methods.h"
#include "core/records.h"
#include "core/tr.h"

namespace kasro {

namespace {

QString rcStr(const Json& map, const char* key) { return asStr(fieldOf(map, key)); }
double rcNum(const Json& map, const char* key) { return asDouble(fieldOf(map, key)); }

const QRegularExpression& rcWaitingNumber() {
    // Anchored at both ends: "AB-new" matches, while "AB-12" or "xAB-new" do not.
    static const QRegularExpression re(QStringLiteral("^[A-Z]+-new$"));
    return re;
}

const QColor kDividerGrey(117, 117, 117);
const QColor kBatchGrey(97, 97, 97);

// The QR code's modules at error correction level L, without a quiet zone.
std::vector<std::vector<bool>> rcQrModules(const QString& text) {
    // The matrix is copied row by row, reading get(x, y) for each column. An empty result makes
    // DocColumn::matrix add nothing.
    std::vector<std::vector<bool>> out;
    try {
        // The writer's levels run 0 to 8 and pair up into L, M, Q, H; 1 is L.
        const ZXing::BitMatrix m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                       .setEncoding(ZXing::CharacterSet::UTF8)
                                       .setEccLevel(1)
                                       .setMargin(0)
                                       .encode(text.toStdString(), 0, 0);
        for (int y = 0; y < m.height(); ++y) {
            std::vector<bool> row;
            for (int x = 0; x < m.width(); ++x) row.push_back(m.get(x, y));
            out.push_back(std::move(row));
        }
    } catch (const std::exception&) {
        out.clear();  // a text the writer refuses prints no code
    }
    return out;
}

}  // namespace

QString Receipt::makerLine() { return QStringLiteral("Kasro point of sale - help at kasro.app"); }

// The record's own shop map is used only when it has a name string; otherwise the environment's
// shop is used. A missing second phone or logo is filled from current settings either way.
Json Receipt::shop(const Json& doc, const ReceiptEnv& env) {
    const Json own = asMap(fieldOf(doc, "shop"));
    Json out = asStrOrNull(fieldOf(own, "name")) ? own : asMap(env.shop);
    if (rcStr(out, "phone2").isEmpty()) out["phone2"] = env.setting(QStringLiteral("phone2"));
    if (rcStr(out, "logo").isEmpty()) out["logo"] = env.setting(QStringLiteral("logo"));
    return out;
}

// Tries the shop's currency, then the environment's, and falls back to "Rs" when both are empty.
QString Receipt::currency(const Json& doc, const ReceiptEnv& env) {
    const QString c = rcStr(shop(doc, env), "currency");
    if (!c.isEmpty()) return c;
    return env.currency.isEmpty() ? QStringLiteral("Rs") : env.currency;
}

// Tries "ref", then "invoice_no", then "-". shownRef then replaces a waiting placeholder with
// translated text.
QString Receipt::ref(const Json& doc) {
    QString n = rcStr(doc, "ref");
    if (n.isEmpty()) n = rcStr(doc, "invoice_no");
    if (n.isEmpty()) n = QStringLiteral("-");
    return shownRef(n);
}

QString Receipt::shownRef(const QString& number) {
    return waitsForNumber(number) ? kasro::tr(QStringLiteral("Number after sync")) : number;
}

bool Receipt::waitsForNumber(const QString& number) { return rcWaitingNumber().match(number).hasMatch(); }

// Either the label or a "Q-" prefix on the ref marks a quotation; label, footer, fileName, text
// and layout all follow this test.
bool Receipt::isQuote(const Json& doc) {
    return rcStr(doc, "doc_label") == QLatin1String("Quotation") || rcStr(doc, "ref").startsWith(QLatin1String("Q-"));
}

QString Receipt::label(const Json& doc) {
    return isQuote(doc) ? QStringLiteral("Quotation") : QStringLiteral("Invoice");
}

QString Receipt::footer(const Json& doc, const ReceiptEnv& env) {
    if (isQuote(doc)) return QStringLiteral("Prices are valid subject to stock.");
    const QString note = rcStr(shop(doc, env), "receipt_note").trimmed();
    return note.isEmpty() ? QStringLiteral("Thank you for your visit!") : note;
}

QString Receipt::methodLabel(const QString& code) { return payMethodLabel(Json(code)); }

// "customer_name" is read only when "customer" is not a string. A name equal to the walk-in name
// returns nothing, so no Customer row appears.
std::optional<QString> Receipt::customer(const Json& doc) {
    std::optional<QString> name = asStrOrNull(fieldOf(doc, "customer"));
    if (!name) name = asStrOrNull(fieldOf(doc, "customer_name"));
    if (name && *name == walkInName()) return std::nullopt;
    return name;
}

// Takes the five characters from index 11, which are the HH:mm of a "yyyy-MM-dd HH:mm" string like
// the one testReceipt writes. Anything shorter than 16 characters gives an empty time.
QString Receipt::time(const Json& doc) {
    const QString date = rcStr(doc, "date");
    return date.size() < 16 ? QString() : date.mid(11, 5);
}

// Either part may be missing; with only one present, no separator appears.
QString Receipt::table(const Json& doc) {
    QStringList parts;
    for (const char* key : {"room_name", "table_name"}) {
        const QString s = rcStr(doc, key);
        if (!s.isEmpty()) parts << s;
    }
    return parts.join(QStringLiteral(" · "));
}

// Unknown or missing codes give an empty string, so text and layout skip the Order line.
QString Receipt::orderType(const Json& doc) {
    const QString t = rcStr(doc, "order_type");
    if (t == QLatin1String("dine_in")) return kasro::tr(QStringLiteral("Dine in"));
    if (t == QLatin1String("takeaway")) return kasro::tr(QStringLiteral("Takeaway"));
    if (t == QLatin1String("delivery")) return kasro::tr(QStringLiteral("Delivery"));
    return {};
}

// The second phone is shown only when its digits differ from the first's: "0300-1234567" and
// "03001234567" print once. The second phone also prints when no first phone is set.
QString Receipt::phones(const Json& shop) {
    static const QRegularExpression nonDigits(QStringLiteral("[^0-9]"));
    const QString phone = rcStr(shop, "phone").trimmed();
    const QString phone2 = rcStr(shop, "phone2").trimmed();
    QStringList out;
    if (!phone.isEmpty()) out << phone;
    if (!phone2.isEmpty() && QString(phone2).remove(nonDigits) != QString(phone).remove(nonDigits)) out << phone2;
    return out.join(QStringLiteral(", "));
}

QString Receipt::batchText(const Json& line) {
    QStringList parts;
    const QString batch = rcStr(line, "batch_no").trimmed();
    const QString expiry = rcStr(line, "expiry").trimmed();
    if (!batch.isEmpty()) parts << QStringLiteral("Batch ") + batch;
    if (!expiry.isEmpty()) parts << QStringLiteral("Exp ") + Fmt::date(expiry);
    return parts.join(QStringLiteral(", "));
}

// A missing or non-array field gives an empty list, and empty entries are dropped.
QStringList Receipt::serials(const Json& line) {
    QStringList out;
    const Json list = fieldOf(line, "serials");
    if (!list.is_array()) return out;
    for (const Json& s : list) {
        const QString text = asStr(s);
        if (!text.isEmpty()) out << text;
    }
    return out;
}

QString Receipt::warranty(const Json& line) {
    const QString until = rcStr(line, "warranty_until").trimmed();
    if (until.isEmpty()) return {};
    Json args = Json::object();
    args["date"] = Fmt::date(until);
    return kasro::tr(QStringLiteral("Warranty until {date}"), args);
}

// The order is note, then serials, then warranty. text and layout both print these, so the two
// stay in step.
QStringList Receipt::itemExtras(const Json& line) {
    QStringList out;
    const QString note = rcStr(line, "note").trimmed();
    if (!note.isEmpty()) out << note;
    const QStringList s = serials(line);
    if (!s.isEmpty())
        out << kasro::tr(QStringLiteral("Serial / IMEI")) + QStringLiteral(": ") + s.join(QStringLiteral(", "));
    const QString w = warranty(line);
    if (!w.isEmpty()) out << w;
    return out;
}

// rateText, when given, formats the rate; otherwise it is a plain number. With several levels the
// level text is used, and when that text joins parts with '+' the plain "qty" quantity follows
// after a comma.
QString Receipt::qtyRate(const Json& line, const std::function<QString(double)>& rateText) {
    const LevelLine level = Fmt::itemLine(line);
    const QString rate = rateText ? rateText(level.rate) : Fmt::number(level.rate);
    const Json qty = fieldOf(line, "qty");
    if (Fmt::itemLevels(line).size() > 1) {
        if (level.qtyText.contains(QLatin1Char('+')))
            return level.qtyText + QStringLiteral(", ") + Fmt::qty(qty) + QStringLiteral(" x ") + rate;
        return level.qtyText + QStringLiteral(" x ") + rate;
    }
    return Fmt::qty(qty) + QStringLiteral(" x ") + rate;
}

// Only a "data:image…base64," value yields bytes. A decoding error or an empty result gives
// nothing, so the layout prints no logo.
std::optional<QByteArray> Receipt::logoBytes(const Json& shop) {
    const QString logo = rcStr(shop, "logo");
    const QLatin1String marker("base64,");
    const qsizetype at = logo.indexOf(marker);
    if (!logo.startsWith(QLatin1String("data:image")) || at < 0) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(logo.mid(at + marker.size()).trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
    return decoded.decoded;
}

// Every character other than ASCII letters, digits and '-' is removed. A waiting number becomes
// "receipt-Numberaftersync.pdf", and a missing ref becomes "receipt--.pdf".
QString Receipt::fileName(const Json& doc) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9-]"));
    QString number = rcStr(doc, "ref");
    if (number.isEmpty()) number = rcStr(doc, "invoice_no");
    if (number.isEmpty()) number = QStringLiteral("-");
    // The file name is in English whatever the language.
    if (waitsForNumber(number)) number = QStringLiteral("Number after sync");
    return (isQuote(doc) ? QStringLiteral("quotation-") : QStringLiteral("receipt-")) + number.remove(unsafe) +
           QStringLiteral(".pdf");
}

// Non-object entries in "items" are skipped, as is a non-array field.
QList<Json> Receipt::lines(const Json& doc) {
    QList<Json> out;
    const Json items = fieldOf(doc, "items");
    if (!items.is_array()) return out;
    for (const Json& l : items)
        if (l.is_object()) out << l;
    return out;
}

// A stored amount wins even when it is 0; only a null or missing amount falls back to qty × price,
// for example 2 × 400 = 800.
double Receipt::lineAmount(const Json& line) {
    const Json amount = fieldOf(line, "amount");
    if (!amount.is_null()) return asDouble(amount);
    return rcNum(line, "qty") * rcNum(line, "price");
}

// Discount and tax lines appear only when positive. Paid and Due appear only on invoices, and Due
// only when Money::owes says an amount is owed.
QString Receipt::text(const Json& doc, const ReceiptEnv& env) {
    const bool quote = isQuote(doc);
    const QString cur = currency(doc, env);
    const auto money = [&](const char* key) { return Fmt::money(fieldOf(doc, key), cur); };
    QStringList out;
    out << rcStr(shop(doc, env), "name");
    out << (quote ? QStringLiteral("QUOTATION ") : QString()) + ref(doc) + QStringLiteral("  ") +
               Fmt::date(rcStr(doc, "date")) + QLatin1Char(' ') + time(doc);
    if (const auto c = customer(doc)) out << QStringLiteral("Customer: ") + *c;
    if (const QString t = table(doc); !t.isEmpty())
        out << kasro::tr(QStringLiteral("Table")) + QStringLiteral(": ") + t;
    if (const QString o = orderType(doc); !o.isEmpty())
        out << kasro::tr(QStringLiteral("Order")) + QStringLiteral(": ") + o;
    const QString dashes(30, QLatin1Char('-'));
    out << dashes;
    for (const Json& line : lines(doc)) {
        // As the PDF lays it out: the name on its own line, the extras and the quantity line indented under it.
        out << rcStr(line, "name");
        for (const QString& extra : itemExtras(line)) out << QStringLiteral("  ") + extra;
        out << QStringLiteral("  ") + qtyRate(line) + QStringLiteral(" = ") + Fmt::number(lineAmount(line));
    }
    out << dashes;
    out << QStringLiteral("Subtotal: ") + money("subtotal");
    if (rcNum(doc, "discount") > 0) out << QStringLiteral("Discount: -") + money("discount");
    if (rcNum(doc, "tax") > 0) out << QStringLiteral("Tax: ") + money("tax");
    out << QStringLiteral("TOTAL: ") + money("total");
    if (!quote) {
        out << QStringLiteral("Paid: ") + money("paid");
        if (Money::owes(rcNum(doc, "due"))) out << QStringLiteral("Due: ") + money("due");
    }
    out << footer(doc, env);
    out << makerLine();
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The base size is 8 points on narrow paper and 10 on wide. Blocks go in this order: optional
// logo, shop header, document rows, items, totals, payment details, footer, optional QR, maker
// line.
DocColumn Receipt::layout(const Json& doc, const PageFormat& format, const ReceiptEnv& env) {
    const bool narrow = format.narrow();
    const double b = narrow ? 8 : 10;
    const bool quote = isQuote(doc);
    const Json shopMap = shop(doc, env);
    const QString cur = currency(doc, env);
    const auto money = [&](const Json& v) { return Fmt::money(v, cur); };
    DocColumn col(DocPages::columnWidth(format));
    // Each divider is one block 4 + 16 + 4 = 24 points tall, with a 0.6-point grey line across its
    // middle.
    const auto divider = [&] { col.rule(16, 0.6, kDividerGrey, 0, 4, 4); };
    // Label and value share one font; a size of 0 means the base size.
    const auto row = [&](const QString& label, const QString& value, bool bold = false, double size = 0) {
        const QFont f = docFont(size > 0 ? size : b, bold);
        col.row(label, f, value, f);
    };

    if (PrintPrefs::logo(env)) {
        if (const auto bytes = logoBytes(shopMap)) {
            const QImage image = QImage::fromData(*bytes);
            if (!image.isNull()) col.image(image, narrow ? 40 : 52, 4);
        }
    }
    col.text(rcStr(shopMap, "name"), docFont(b + 4, true), Qt::AlignHCenter);
    if (const QString address = rcStr(shopMap, "address").trimmed(); !address.isEmpty())
        col.text(address, docFont(b - 1), Qt::AlignHCenter);
    if (const QString p = phones(shopMap); !p.isEmpty())
        col.text(QStringLiteral("Phone: ") + p, docFont(b - 1), Qt::AlignHCenter);
    divider();
    if (quote) col.text(QStringLiteral("QUOTATION"), docFont(b + 2, true), Qt::AlignHCenter);
    row(label(doc), ref(doc), true);
    // Trimming drops the trailing space when the record has no time.
    row(QStringLiteral("Date"), QString(Fmt::date(rcStr(doc, "date")) + QLatin1Char(' ') + time(doc)).trimmed());
    if (const auto c = customer(doc)) row(QStringLiteral("Customer"), *c);
    if (const QString phone = rcStr(doc, "customer_phone").trimmed(); !phone.isEmpty())
        row(QStringLiteral("Phone"), phone);
    if (const QString t = table(doc); !t.isEmpty()) row(QStringLiteral("Table"), t);
    if (const QString o = orderType(doc); !o.isEmpty()) row(QStringLiteral("Order"), o);
    divider();
    for (const Json& line : lines(doc)) {
        col.text(rcStr(line, "name"), docFont(b, true));
        for (const QString& extra : itemExtras(line)) col.text(extra, docFont(b - 1.5));
        // Batch and expiry print only on invoices.
        if (const QString batch = batchText(line); !quote && !batch.isEmpty())
            col.text(batch, docFont(b - 2), Qt::AlignLeft, kBatchGrey);
        // The two leading spaces pass through wrap as an indent on the first line of the quantity
        // text.
        row(QStringLiteral("  ") + qtyRate(line), Fmt::number(lineAmount(line)));
    }
    divider();
    row(QStringLiteral("Subtotal"), money(fieldOf(doc, "subtotal")));
    if (rcNum(doc, "discount") > 0)
        row(QStringLiteral("Discount"), QStringLiteral("- ") + money(fieldOf(doc, "discount")));
    if (rcNum(doc, "tax") > 0) row(QStringLiteral("Tax"), money(fieldOf(doc, "tax")));
    row(QStringLiteral("TOTAL"), money(fieldOf(doc, "total")), true, b + 3);
    if (!quote) {
        QString paid = QStringLiteral("Paid");
        // The payment method is added only when a method string is present and something was paid.
        if (const auto method = asStrOrNull(fieldOf(doc, "method")); method && rcNum(doc, "paid") > 0)
            paid += QStringLiteral(" (") + methodLabel(*method) + QLatin1Char(')');
        row(paid, money(fieldOf(doc, "paid")));
        if (Money::owes(rcNum(doc, "due"))) row(QStringLiteral("Due"), money(fieldOf(doc, "due")), true);
        const Json balance = fieldOf(doc, "customer_balance");
        // The balance row appears only when the field is present and Money::same does not treat it
        // as zero.
        if (!balance.is_null() && !Money::same(asDouble(balance), 0))
            row(QStringLiteral("Total udhaar"), money(balance));
        if (const QString note = rcStr(doc, "note").trimmed(); !note.isEmpty())
            col.text(note, docFont(b - 1), Qt::AlignLeft, Qt::black, 4);
    }
    divider();
    col.text(footer(doc, env), docFont(b), Qt::AlignHCenter);
    // The QR prints only on invoices with the preference set. When the encoder refuses the text,
    // the matrix is empty and no block is added.
    if (!quote && PrintPrefs::qr(env)) col.matrix(rcQrModules(PrintPrefs::qrText(doc, shopMap)), narrow ? 70 : 90, 6);
    col.gap(4);
    col.text(makerLine(), docFont(b - 2, false, true), Qt::AlignHCenter);
    return col;
}

PrintDocument Receipt::printDocument(const Json& doc, const PageFormat& first, const ReceiptEnv& env) {
    // The lambda copies doc and env, so the document's draw can rebuild the layout after this call
    // returns.
    return docPrintDocument(fileName(doc), ref(doc), rcStr(shop(doc, env), "name"), first,
                            [doc, env](const PageFormat& format) { return layout(doc, format, env); });
}

QByteArray Receipt::pdf(const Json& doc, const PageFormat& format, const ReceiptEnv& env) {
    return renderPdf(printDocument(doc, format, env));
}

// Commas are stripped as thousands separators. Entries that do not parse, or parse to an infinite
// or NaN value, are skipped: {"2", "1,500", "x"} totals 1502.
double Receipt::slipTotalQty(const QList<SlipLine>& lines) {
    double total = 0;
    for (const SlipLine& l : lines) {
        bool ok = false;
        const double v = QString(l.qty).remove(QLatin1Char(',')).trimmed().toDouble(&ok);
        if (ok && std::isfinite(v)) total += v;
    }
    return total;
}

// Slips use base sizes of 9 or 11 and a quantity column 38 or 56 points wide. Dashed separators
// are 16-point bands with 3 points above and below. The shop name comes from the environment
// alone, since an empty record is passed to shop.
DocColumn Receipt::orderSlipLayout(const PageFormat& format, const QString& note, const QList<SlipLine>& lines,
                                   const QString& header, const QString& label, const ReceiptEnv& env) {
    const bool narrow = format.narrow();
    const double b = narrow ? 9 : 11;
    const double qtyWidth = narrow ? 38 : 56;
    DocColumn col(DocPages::columnWidth(format));
    const auto dashed = [&] { col.rule(16, 1, Qt::black, 3, 3, 3); };
    col.text(kasro::tr(QStringLiteral("Order slip")).toUpper(), docFont(b + 5, true), Qt::AlignHCenter);
    const QString shopName = rcStr(shop(Json::object(), env), "name");
    if (!shopName.isEmpty()) col.text(shopName, docFont(b, true), Qt::AlignHCenter);
    dashed();
    // The right side is the time of printing, not a time stored with the order.
    col.row(label, docFont(b, true), Clock::now().toString(QStringLiteral("dd/MM/yyyy HH:mm")), docFont(b, true));
    dashed();
    if (!header.isEmpty()) {
        col.text(header, docFont(b + 6, true), Qt::AlignHCenter);
        dashed();
    }
    col.columns(qtyWidth, {{kasro::tr(QStringLiteral("Qty")).toUpper(), docFont(b - 1, true), {}}},
                {{kasro::tr(QStringLiteral("Item")).toUpper(), docFont(b - 1, true), {}}});
    col.rule(16, 0.6, Qt::black);
    for (const SlipLine& line : lines) {
        std::vector<DocColumn::Piece> right{{line.name, docFont(b + 2, true), {}}};
        if (!line.unit.isEmpty()) right.push_back({line.unit, docFont(b - 1), {}});
        // "* " sits on the note's first line only, because columns joins the prefix before
        // wrapping.
        if (!line.note.isEmpty()) right.push_back({line.note, docFont(b, true), QStringLiteral("* ")});
        col.columns(qtyWidth, {{line.qty, docFont(b + 5, true), {}}}, right);
        col.rule(16, 0.4, kDividerGrey, 3);
    }
    Json n = Json::object();
    n["n"] = qint64(lines.size());
    // The count is the number of slip lines, while the total adds their parsed quantities; the
    // zero pad keeps this row tight.
    col.row(kasro::tr(QStringLiteral("{n} items"), n), docFont(b, true),
            kasro::tr(QStringLiteral("Total qty")) + QStringLiteral(": ") + Fmt::qty(slipTotalQty(lines)),
            docFont(b, true), 0);
    if (!note.isEmpty())
        col.box(kasro::tr(QStringLiteral("Note")) + QStringLiteral(": ") + note, docFont(b, true), 5, 6, 1);
    col.gap(6);
    col.text(kasro::tr(QStringLiteral("Order slip, not a receipt")), docFont(b - 2), Qt::AlignHCenter);
    return col;
}

PrintDocument Receipt::orderSlipDocument(const PageFormat& first, const QString& note, const QList<SlipLine>& lines,
                                         const QString& header, const QString& label, const ReceiptEnv& env) {
    // [=] copies the note, lines, header, label and environment into the builder, so draw can
    // rebuild the slip later.
    return docPrintDocument(QStringLiteral("order-slip.pdf"), kasro::tr(QStringLiteral("Order slip")),
                            rcStr(shop(Json::object(), env), "name"), first, [=](const PageFormat& format) {
                                return orderSlipLayout(format, note, lines, header, label, env);
                            });
}

QByteArray Receipt::orderSlipPdf(const PageFormat& format, const QString& note, const QList<SlipLine>& lines,
                                 const QString& header, const QString& label, const ReceiptEnv& env) {
    return renderPdf(orderSlipDocument(format, note, lines, header, label, env));
}

// ---- print preferences

QList<PrintPrefs::Paper> PrintPrefs::papers() {
    // The first value of each pair is what the "print_paper" setting stores; the second is its
    // label.
    return {{QStringLiteral("58"), QStringLiteral("58 mm roll")},
            {QStringLiteral("80"), QStringLiteral("80 mm roll")},
            {QStringLiteral("a4"), QStringLiteral("A4 paper")}};
}

// An empty or unknown setting falls back to "80".
QString PrintPrefs::paper(const ReceiptEnv& env) {
    const QString p = env.setting(QStringLiteral("print_paper"));
    for (const Paper& choice : papers())
        if (choice.value == p) return p;
    return QStringLiteral("80");
}

// The logo prints unless the setting is exactly "0", so an unset preference prints it. The QR
// below needs exactly "1".
bool PrintPrefs::logo(const ReceiptEnv& env) { return env.setting(QStringLiteral("print_logo")) != QLatin1String("0"); }

bool PrintPrefs::qr(const ReceiptEnv& env) { return env.setting(QStringLiteral("print_qr")) == QLatin1String("1"); }

// Unknown papers already fell back to "80" in paper(), so this maps every value to one of three
// formats.
PageFormat PrintPrefs::format(const ReceiptEnv& env) {
    const QString p = paper(env);
    if (p == QLatin1String("58")) return PageFormat::roll57();
    if (p == QLatin1String("a4")) return PageFormat::a4();
    return PageFormat::roll80();
}

// Slips never use A4: an A4 choice gives an 80 mm roll.
PageFormat PrintPrefs::slipFormat(const ReceiptEnv& env) {
    return paper(env) == QLatin1String("58") ? PageFormat::roll57() : PageFormat::roll80();
}

// The figures agree: 2 × 400 + 1 × 18000 = 18800, all paid. A due of 0 leaves out the Due row, and
// "TEST" does not match the waiting-number pattern.
Json PrintPrefs::testReceipt() {
    Json doc = Json::object();
    doc["ref"] = "TEST";
    doc["date"] = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    Json first = Json::object();
    first["name"] = kasro::tr(QStringLiteral("Test print"));
    first["qty"] = 2;
    first["price"] = 400;
    first["amount"] = 800;
    Json second = Json::object();
    second["name"] = kasro::tr(QStringLiteral("Receipt paper"));
    second["qty"] = 1;
    second["price"] = 18000;
    second["amount"] = 18000;
    doc["items"] = Json::array({first, second});
    doc["subtotal"] = 18800;
    doc["discount"] = 0;
    doc["tax"] = 0;
    doc["total"] = 18800;
    doc["paid"] = 18800;
    doc["due"] = 0;
    doc["method"] = "cash";
    return doc;
}

QString PrintPrefs::qrText(const Json& doc, const Json& shop) {
    // Fields are joined with '|', and the total always has two decimals, so 18800 becomes
    // "18800.00".
    return QStringLiteral("Kasro|") + rcStr(shop, "name") + QLatin1Char('|') + Receipt::ref(doc) + QLatin1Char('|') +
           rcStr(doc, "date") + QLatin1Char('|') + QString::number(rcNum(doc, "total"), 'f', 2);
}

}  // namespace kasro

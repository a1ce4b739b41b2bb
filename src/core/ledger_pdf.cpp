/*
 * Turns an account ledger answer into a paged PDF statement. readLedger reads the loosely typed
 * answer into a LedgerText, and LedgerLayout measures each row in points against the device's font
 * metrics, assigns rows and a totals block to pages, then draws header, footer, grid rows and
 * totals page by page. LedgerPdf::document wraps this in a PrintDocument whose draw callback sets
 * the margins on whatever device it is given; build and fileName reuse document() and the account
 * code.
 */
#include "core/ledger_pdf.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <array>
#include <vector>

#include "core/fmt.h"
#include "core/records.h"

namespace kasro {

namespace {

constexpr double kMargin = 28;  // points, every side
// The grid line width and the inner cell padding, all in points like every size here.
constexpr double kGrid = 0.5;
constexpr double kPadX = 4;
constexpr double kPadY = 3;
constexpr double kHeaderGap = 8;
constexpr double kFooterGap = 6;
constexpr double kTotalsGap = 10;
// The totals block is right-aligned in this width; on a narrower page it takes the whole width
// (see drawPage).
constexpr double kTotalsWidth = 230;
constexpr double kTotalsPadY = 2;
// Date, Details (the rest), Debit, Credit, Balance.
constexpr std::array<double, 5> kColumns{62, 0, 72, 72, 80};

// The PDF writer embeds its fonts: a family with Helvetica's metrics (Liberation Sans where the setup
// script installs it, Arial on Windows) prints what the standard Helvetica would.
QFont ledgerFont(double points, bool bold) {
    QFont f;
    // The first family in this list that is installed is used; the style hint asks for a sans
    // serif when none of them is.
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                   QStringLiteral("Nimbus Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// One table cell; text is always drawn top-aligned and wrapped, whatever the horizontal alignment.
struct Cell {
    QString text;
    bool bold = false;
    double points = 8.5;
    Qt::Alignment align = Qt::AlignLeft;
};

// Five cells matching kColumns; shaded marks the column-title row.
struct Row {
    std::array<Cell, 5> cells;
    bool shaded = false;
};

// The ledger answer as the document reads it: missing parts are empty texts, zero amounts, no rows.
struct LedgerText {
    QString code;
    QString name;
    double opening = 0;
    double closing = 0;
    double debit = 0;
    double credit = 0;
    Json lines = Json::array();  // newest first, as given
};

// Every part goes through the as* readers, so that, as LedgerText states, a missing part reads as
// an empty text, a zero amount or no rows.
LedgerText readLedger(const Json& ledger) {
    const Json map = asMap(ledger);
    const Json account = asMap(map.value("account", Json()));
    const Json totals = asMap(map.value("totals", Json()));
    LedgerText t;
    t.code = asStr(account.value("code", Json()));
    t.name = asStr(account.value("name", Json()));
    t.opening = asDouble(map.value("opening", Json()));
    t.closing = asDouble(map.value("closing", Json()));
    t.debit = asDouble(totals.value("debit", Json()));
    t.credit = asDouble(totals.value("credit", Json()));
    t.lines = asList(map.value("lines", Json()));
    return t;
}

// Lays the document out on one device and draws it. Sizes are points; `k` turns them into device units.
class LedgerLayout {
public:
    LedgerLayout(QPagedPaintDevice& device, const LedgerText& ledger, const QString& period,
                 const LedgerPdf::Shop& shop)
        : m_device(device), m_ledger(ledger), m_period(period), m_shop(shop) {
        // The paint rect is the page less its margins, so m_width and m_height are the printable
        // area in points.
        const QRectF paint = device.pageLayout().paintRect(QPageLayout::Point);
        // Device units per point: a 1200 dpi device gives k = 1200 / 72, about 16.67.
        m_k = device.logicalDpiY() / 72.0;
        m_width = paint.width();
        m_height = paint.height();
        m_columns = kColumns;
        // Details takes what the fixed columns leave: a printable width of about 539 points (595
        // less two 28-point margins) minus 62 + 72 + 72 + 80 = 286 gives about 253; a page
        // narrower than 286 points gives 0.
        m_columns[1] = std::max(0.0, m_width - kColumns[0] - kColumns[2] - kColumns[3] - kColumns[4]);
        // Rows and their heights are measured once here; paginate and drawPage both reuse them.
        buildRows();
    }

    // Two passes: the first finds how many pages there are, so the second can write "Page n of m".
    bool draw() {
        m_pages = paginate();
        QPainter p;
        // When the painter cannot start on the device, nothing is drawn and false is returned.
        if (!p.begin(&m_device)) return false;
        for (int page = 0; page < m_pages; ++page) {
            // Page 0 is the device's first page; every later page needs newPage(), and a failure
            // stops with false.
            if (page > 0 && !m_device.newPage()) return false;
            drawPage(p, page);
        }
        return p.end();
    }

private:
    double textHeight(const QString& text, const QFont& font, double width) const {
        const QFontMetricsF fm(font, &m_device);
        // An empty text still counts one line height, so a row of blank cells keeps its height.
        if (text.isEmpty()) return fm.height() / m_k;
        // Measured in device units with an unbounded height and converted back to points; wrapping
        // anywhere breaks long words and amounts instead of letting them run past the column.
        const QRectF r = fm.boundingRect(QRectF(0, 0, width * m_k, 1e9),
                                         Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::AlignLeft, text);
        return r.height() / m_k;
    }
    QString money(double v) const { return Fmt::money(v, m_shop.currency); }

    void buildRows() {
        m_rows.clear();
        Row titles;
        titles.shaded = true;
        const std::array<const char*, 5> names{"Date", "Details", "Debit", "Credit", "Balance"};
        for (size_t c = 0; c < 5; ++c)
            titles.cells[c] = {QString::fromLatin1(names[c]), true, 9, c >= 2 ? Qt::AlignRight : Qt::AlignLeft};
        m_rows.push_back(titles);
        Row opening;
        // Only Details and Balance are filled; the other cells stay empty and are drawn as
        // outlines.
        opening.cells[1] = {QStringLiteral("Opening balance"), true, 9, Qt::AlignLeft};
        opening.cells[4] = {money(m_ledger.opening), true, 9, Qt::AlignRight};
        m_rows.push_back(opening);
        // The answer runs newest first; a printed statement reads from the opening down.
        for (auto it = m_ledger.lines.rbegin(); it != m_ledger.lines.rend(); ++it) {
            const Json& l = *it;
            const double debit = asDouble(l.value("debit", Json()));
            const double credit = asDouble(l.value("credit", Json()));
            Row r;
            r.cells[0] = {Fmt::date(asStr(l.value("date", Json()))), false, 8.5, Qt::AlignLeft};
            r.cells[1] = {asStr(l.value("description", Json())), false, 8.5, Qt::AlignLeft};
            // A zero or negative amount leaves the cell blank rather than printing a zero amount.
            r.cells[2] = {debit > 0 ? money(debit) : QString(), false, 8.5, Qt::AlignRight};
            r.cells[3] = {credit > 0 ? money(credit) : QString(), false, 8.5, Qt::AlignRight};
            r.cells[4] = {money(asDouble(l.value("balance", Json()))), false, 8.5, Qt::AlignRight};
            m_rows.push_back(r);
        }
        m_rowHeights.clear();
        // A row is as tall as its tallest wrapped cell plus vertical padding; the wrap width is
        // the column less horizontal padding but at least 1 point, so a zero-width Details column
        // can still be measured.
        for (const Row& r : m_rows) {
            double h = 0;
            for (size_t c = 0; c < 5; ++c)
                h = std::max(h, textHeight(r.cells[c].text, ledgerFont(r.cells[c].points, r.cells[c].bold),
                                           std::max(1.0, m_columns[c] - 2 * kPadX)));
            m_rowHeights.push_back(h + 2 * kPadY);
        }
        // The four label and amount pairs of the summary block printed after the table.
        m_totals = {
            std::pair{QStringLiteral("Opening balance"), money(m_ledger.opening)},
            std::pair{QStringLiteral("Total debit"), money(m_ledger.debit)},
            std::pair{QStringLiteral("Total credit"), money(m_ledger.credit)},
            std::pair{QStringLiteral("Closing balance"), money(m_ledger.closing)},
        };
        // One height serves every totals row: the taller of the label font and the bold amount
        // font on a single line (a width of 1e6 means no wrapping), plus padding.
        m_totalsRowHeight = std::max(textHeight(QStringLiteral("Closing balance"), ledgerFont(8.5, false), 1e6),
                                     textHeight(QStringLiteral("0"), ledgerFont(9, true), 1e6)) +
                            2 * kTotalsPadY;
    }

    // Must add up what drawPage puts above the table, in the same fonts: the three header lines
    // and the gap.
    double headerHeight() const {
        return textHeight(m_shop.name, ledgerFont(13, true), m_width) +
               textHeight(accountLine(), ledgerFont(11, true), m_width) +
               textHeight(m_period, ledgerFont(8.5, false), m_width) + kHeaderGap;
    }
    // Measured on a sample text, so the footer is taken as one line whatever the page count.
    double footerHeight() const { return textHeight(QStringLiteral("Page 1 of 1"), ledgerFont(8.5, false), m_width); }
    double bodyTop() const { return headerHeight(); }
    double bodyBottom() const { return m_height - footerHeight() - kFooterGap; }
    QString accountLine() const {
        return QStringLiteral("Ledger: ") + m_ledger.code + QLatin1Char(' ') + m_ledger.name;
    }

    // Places every row and the totals block; a row that does not fit starts a new page, the column
    // titles stay on the first page only and the totals block is kept whole.
    int paginate() {
        m_placed.clear();
        int page = 0;
        double y = bodyTop();
        const double bottom = bodyBottom();
        for (size_t i = 0; i < m_rows.size(); ++i) {
            // The y > bodyTop() test keeps a row taller than the body on the current page when
            // nothing else is on it, instead of leaving an empty page before it.
            if (y + m_rowHeights[i] > bottom && y > bodyTop()) {
                ++page;
                y = bodyTop();
            }
            m_placed.push_back({page, y});
            y += m_rowHeights[i];
        }
        // The gap comes before the block is placed, so a block starting a new page loses it.
        y += kTotalsGap;
        const double block = m_totalsRowHeight * double(m_totals.size());
        // The block moves to a new page only as a whole, and only when rows stand above it on the
        // current page.
        if (y + block > bottom && y > bodyTop() + kTotalsGap) {
            ++page;
            y = bodyTop();
        }
        m_totalsPage = page;
        m_totalsTop = y;
        // Pages count from 0, so the page count is the last index plus one.
        return page + 1;
    }

    // Scales a rectangle from points to device units.
    QRectF rect(double x, double y, double w, double h) const { return {x * m_k, y * m_k, w * m_k, h * m_k}; }

    void text(QPainter& p, const QRectF& box, const QString& s, const QFont& font, Qt::Alignment align) const {
        p.setFont(font);
        p.setPen(Qt::black);
        // Top-aligned and wrapped with the same flags textHeight measures with, so the text fits
        // the height it was given.
        p.drawText(box, int(align | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere), s);
    }

    void drawPage(QPainter& p, int page) {
        // Header on every page.
        double y = 0;
        // The same texts and fonts as headerHeight, so rows placed below bodyTop() start under the
        // header.
        const std::array<std::tuple<QString, double, bool>, 3> head{std::tuple{m_shop.name, 13.0, true},
                                                                    std::tuple{accountLine(), 11.0, true},
                                                                    std::tuple{m_period, 8.5, false}};
        for (const auto& [s, points, bold] : head) {
            const QFont f = ledgerFont(points, bold);
            const double h = textHeight(s, f, m_width);
            text(p, rect(0, y, m_width, h), s, f, Qt::AlignLeft);
            y += h;
        }
        // Footer on every page.
        const double fh = footerHeight();
        // The footer sits at the bottom of the printable area, right-aligned; m_pages comes from
        // the first pass.
        text(p, rect(0, m_height - fh, m_width, fh), QStringLiteral("Page %1 of %2").arg(page + 1).arg(m_pages),
             ledgerFont(8.5, false), Qt::AlignRight);

        QPen grid(QColor(189, 189, 189));
        grid.setWidthF(kGrid * m_k);
        for (size_t i = 0; i < m_rows.size(); ++i) {
            // Only the rows paginate put on this page are drawn, at their recorded tops.
            if (m_placed[i].first != page) continue;
            const Row& r = m_rows[i];
            const double top = m_placed[i].second;
            const double h = m_rowHeights[i];
            double x = 0;
            for (size_t c = 0; c < 5; ++c) {
                const QRectF cell = rect(x, top, m_columns[c], h);
                // The shading is filled before the text and the outline, so it stays underneath
                // both.
                if (r.shaded) p.fillRect(cell, QColor(238, 238, 238));
                const Cell& content = r.cells[c];
                if (!content.text.isEmpty())
                    text(p, rect(x + kPadX, top + kPadY, m_columns[c] - 2 * kPadX, h - 2 * kPadY), content.text,
                         ledgerFont(content.points, content.bold), content.align);
                // The pen is set again for each cell because text() switches it to black.
                p.setPen(grid);
                p.setBrush(Qt::NoBrush);
                p.drawRect(cell);
                x += m_columns[c];
            }
        }

        if (m_totalsPage != page) return;
        // The block sits at the right edge, kTotalsWidth wide, or across the whole width on a page
        // narrower than that.
        const double left = std::max(0.0, m_width - kTotalsWidth);
        const double width = m_width - left;
        double ty = m_totalsTop;
        for (const auto& [label, amount] : m_totals) {
            const QFont amountFont = ledgerFont(9, true);
            // The amount gets its exact width and the label the rest less padding, so a long
            // amount narrows the label instead of overlapping it.
            const double amountWidth = QFontMetricsF(amountFont, &m_device).horizontalAdvance(amount) / m_k;
            const double labelWidth = std::max(0.0, width - amountWidth - kPadX);
            text(p, rect(left, ty + kTotalsPadY, labelWidth, m_totalsRowHeight), label, ledgerFont(8.5, false),
                 Qt::AlignLeft);
            text(p, rect(left + labelWidth, ty + kTotalsPadY, width - labelWidth, m_totalsRowHeight), amount,
                 amountFont, Qt::AlignRight);
            ty += m_totalsRowHeight;
        }
    }

    // References only: the layout must not outlive the ledger text, period and shop it was built
    // from; the draw callback builds it and draws it in one call.
    QPagedPaintDevice& m_device;
    const LedgerText& m_ledger;
    const QString& m_period;
    const LedgerPdf::Shop& m_shop;
    double m_k = 1;
    double m_width = 0;
    double m_height = 0;
    std::array<double, 5> m_columns{};
    std::vector<Row> m_rows;
    std::vector<double> m_rowHeights;
    std::vector<std::pair<QString, QString>> m_totals;
    double m_totalsRowHeight = 0;
    std::vector<std::pair<int, double>> m_placed;  // page, top of each row
    int m_totalsPage = 0;
    double m_totalsTop = 0;
    int m_pages = 1;
};

// Title, author and creator of the PDF. Qt's writer keeps no author in the document information,
// so the shop's name goes into the document's XMP metadata.
void setProperties(QPagedPaintDevice& device, const QString& title, const QString& author) {
    // Only a PDF writer takes these properties; any other paged device is left as it is.
    auto* writer = dynamic_cast<QPdfWriter*>(&device);
    if (!writer) return;
    writer->setTitle(title);
    writer->setCreator(QStringLiteral("Kasro"));
    // Title and author are HTML-escaped, so a shop name holding <, & or quotes keeps the XML well
    // formed.
    auto esc = [](const QString& s) { return s.toHtmlEscaped().toUtf8(); };
    writer->setDocumentXmpMetadata(
        QByteArrayLiteral("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                          "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                          "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                          "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
                          "xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
                          "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>") +
        esc(title) + QByteArrayLiteral("</rdf:li></rdf:Alt></dc:title><dc:creator><rdf:Seq><rdf:li>") + esc(author) +
        QByteArrayLiteral("</rdf:li></rdf:Seq></dc:creator><xmp:CreatorTool>Kasro</xmp:CreatorTool>"
                          "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>"));
}

}  // namespace

QPageLayout LedgerPdf::a4() {
    // The default layout: portrait, with kMargin on every side.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(kMargin, kMargin, kMargin, kMargin),
                       QPageLayout::Point);
}

PrintDocument LedgerPdf::document(const Json& ledger, const QString& period, const Shop& shop,
                                  const QPageLayout& layout) {
    PrintDocument doc;
    doc.name = fileName(ledger);
    // fileName always ends in ".pdf" because the filter keeps dots and letters, so chopping four
    // characters leaves the base name.
    doc.name.chop(4);  // ".pdf"
    doc.layout = layout;
    doc.layout.setUnits(QPageLayout::Point);
    // The minimum margins go to zero first, so the margins set next are not refused for lying
    // below a device minimum.
    doc.layout.setMinimumMargins(QMarginsF());
    doc.layout.setMargins(QMarginsF(kMargin, kMargin, kMargin, kMargin));
    // The callback holds its own copies of the parsed ledger, the period and the shop, so the
    // document can be drawn later, and more than once, after the caller's values are gone.
    doc.draw = [text = readLedger(ledger), period, shop](QPagedPaintDevice& device) {
        // Whatever paper the device was given, the margins are the document's own.
        QPageLayout onDevice = device.pageLayout();
        onDevice.setUnits(QPageLayout::Point);
        onDevice.setMinimumMargins(QMarginsF());
        onDevice.setMargins(QMarginsF(kMargin, kMargin, kMargin, kMargin));
        // The device keeps its paper size and orientation; only the units and margins are
        // replaced.
        device.setPageLayout(onDevice);
        // The properties are set before draw() opens the painter on the device.
        setProperties(device, QStringLiteral("Ledger ") + text.name, shop.name);
        return LedgerLayout(device, text, period, shop).draw();
    };
    return doc;
}

QCoro::Task<QByteArray> LedgerPdf::build(Json ledger, QString period, Shop shop, QPageLayout layout) {
    // Nothing is awaited here; the document is built and rendered within this one step.
    co_return renderPdf(document(ledger, period, shop, layout));
}

QString LedgerPdf::fileName(const Json& ledger) {
    const Json account = asMap(asMap(ledger).value("account", Json()));
    // Example: the code "AC/01 x" gives "ledger-AC01x.pdf", since the slash and the space are
    // removed below; an empty code gives "ledger-.pdf".
    QString name = QStringLiteral("ledger-") + asStr(account.value("code", Json())) + QStringLiteral(".pdf");
    // Static, so the pattern is compiled once and shared by every call.
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9.-]"));
    return name.remove(other);
}

}  // namespace kasro

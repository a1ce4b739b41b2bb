/*
 * Lays out printable documents as a column of blocks measured in points, then paints them on a
 * paged Qt device. A DocColumn is built for one width, taken from DocPages::columnWidth. It
 * collects DocBlocks whose Placed items sit at offsets from the block's top left. All text is
 * wrapped and measured on one fixed 72-dpi image, so widths do not change with the device.
 * DocPages::place gives each block a page and a top-left point. DocPages::paint sets the device's
 * page, scales the painter from points to device dots and draws every item. docPrintDocument calls
 * the builder once to size the first page, then again inside draw with the format the device
 * reports.
 */
#include "core/receipt/doc_layout.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

#include "platform/printing.h"

namespace kasro {

namespace {

// Text is measured on a device of 72 dots to the inch, where one point is one pixel.
const QImage& measureDevice() {
    // Built once on first use; every metrics object in this file measures against this one image.
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(2835);  // 72.009 dpi; Qt rounds the dots per inch it reports to 72
        i.setDotsPerMeterY(2835);
        return i;
    }();
    return image;
}

// wrap, textWidth, lineHeight and the baseline in paint all go through here, so line breaks, boxes
// and drawn text agree.
QFontMetricsF metricsOf(const QFont& font) { return QFontMetricsF(font, &measureDevice()); }

}  // namespace

QPageLayout PageFormat::pageLayout(double rollHeight) const {
    // A roll takes the requested height, clamped to at least one point so that a zero or negative
    // height still gives a valid page size.
    const double h = roll() ? std::max(rollHeight, 1.0) : height;
    // ExactMatch keeps the given dimensions rather than letting Qt snap them to a nearby standard
    // paper size.
    const QPageSize size(QSizeF(width, h), QPageSize::Point, QString(), QPageSize::ExactMatch);
    // The documents draw their own margins; the device's paint area is the whole page.
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

// The height comes from the full page, so any real paper yields height > 0 and a non-roll format;
// the left margin stands for every side.
PageFormat PageFormat::of(const QPageLayout& layout) {
    const QRectF full = layout.fullRect(QPageLayout::Point);
    return {full.width(), full.height(), layout.margins(QPageLayout::Point).left()};
}

// Sizes are millimetres × 72 / 25.4: 57 mm gives 161.5748 and a 5 mm margin gives 14.1732. A
// height of 0 makes this a roll, and the width is under 300, so it is narrow.
PageFormat PageFormat::roll57() { return {161.5748, 0, 14.1732}; }
PageFormat PageFormat::roll80() { return {226.7717, 0, 14.1732}; }
// 210 × 297 mm with 20 mm margins, converted the same way; the width of 595 makes it wide.
PageFormat PageFormat::a4() { return {595.2756, 841.8898, 56.6929}; }

// The families are tried in order. Hinting and kerning are off so that advances measured at 72 dpi
// scale linearly to a printer's resolution.
QFont docFont(double points, bool bold, bool italic) {
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                   QStringLiteral("Nimbus Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

double DocColumn::height() const {
    double h = 0;
    for (const auto& b : m_blocks) h += b.height;
    return h;
}

double DocColumn::textWidth(const QString& text, const QFont& font) { return metricsOf(font).horizontalAdvance(text); }

double DocColumn::lineHeight(const QFont& font) { return metricsOf(font).height(); }

// Paragraphs split on '\n' and are packed greedily word by word. Runs of spaces between words
// collapse to one, and the 0.001 tolerance absorbs rounding in measured widths.
QStringList DocColumn::wrap(const QString& text, const QFont& font, double width) {
    const QFontMetricsF fm = metricsOf(font);
    QStringList out;
    const auto fits = [&](const QString& s) { return fm.horizontalAdvance(s) <= width + 0.001; };
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Leading blanks indent the first line (a receipt's quantity row).
        qsizetype lead = 0;
        while (lead < paragraph.size() && paragraph.at(lead) == QLatin1Char(' ')) ++lead;
        // The blanks are joined onto the first word so that its measured width includes the
        // indent.
        if (!words.isEmpty() && lead > 0) words.first().prepend(QString(lead, QLatin1Char(' ')));
        for (QString word : words) {
            const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (fits(joined)) {
                line = joined;
                continue;
            }
            // Flushes the words gathered so far before the word that did not fit starts a new
            // line.
            if (!line.isEmpty()) out << line;
            line.clear();
            // A word wider than the width is broken where it must be.
            while (!fits(word)) {
                // n starts at 1, so even a single character wider than the width is emitted alone;
                // this keeps the loop shrinking the word and ending.
                qsizetype n = 1;
                while (n < word.size() && fits(word.left(n + 1))) ++n;
                out << word.left(n);
                word = word.mid(n);
            }
            line = word;
        }
        // Also runs for an empty paragraph, so "a\n\nb" gives three lines and a blank line keeps
        // its height.
        out << line;
    }
    return out;
}

// Each wrapped line becomes a Text item one line height below the last, starting at y. The return
// value is the y just past the last line, which callers use as the block's bottom. Centring 40
// points of text in 100 puts it at x + 30, and right alignment at x + 60. Right wins when both
// flags are set, because it is applied last.
double DocColumn::placeLines(DocBlock& block, const QString& text, const QFont& font, double x, double y, double width,
                             Qt::Alignment align, QColor color) const {
    const double lh = lineHeight(font);
    for (const QString& line : wrap(text, font, width)) {
        const double w = std::min(textWidth(line, font), width);
        double left = x;
        if (align & Qt::AlignHCenter) left = x + (width - w) / 2;
        if (align & Qt::AlignRight) left = x + width - w;
        Placed p;
        p.rect = QRectF(left, y, w, lh);
        p.text = line;
        p.font = font;
        p.color = color;
        block.items.push_back(std::move(p));
        y += lh;
    }
    return y;
}

// A zero or negative gap adds no block at all.
void DocColumn::gap(double points) {
    if (points > 0) m_blocks.push_back({points, {}});
}

// The lines start `above` points below the block top, and the block ends `below` points after the
// last line.
void DocColumn::text(const QString& text, const QFont& font, Qt::Alignment align, QColor color, double above,
                     double below) {
    DocBlock b;
    const double end = placeLines(b, text, font, 0, above, m_width, align, color);
    b.height = end + below;
    m_blocks.push_back(std::move(b));
}

// For example, in a 200-point column with a gap of 6, a value 150 wide is capped at (200 − 6) ×
// 2/3 ≈ 129.3, leaving the label 64.7. An empty value gives the label the whole width, with no
// gap.
void DocColumn::row(const QString& label, const QFont& labelFont, const QString& value, const QFont& valueFont,
                    double pad, double gapBetween) {
    DocBlock b;
    // The value keeps its natural width unless that leaves the label less than a third of the row.
    const double natural = textWidth(value, valueFont);
    const double valueWidth = std::min(natural, std::max(0.0, (m_width - gapBetween) * 2 / 3));
    const double labelWidth = std::max(1.0, m_width - valueWidth - (value.isEmpty() ? 0 : gapBetween));
    const double endLabel = placeLines(b, label, labelFont, 0, pad, labelWidth, Qt::AlignLeft, Qt::black);
    double endValue = pad;
    if (!value.isEmpty())
        endValue = placeLines(b, value, valueFont, m_width - valueWidth, pad, valueWidth, Qt::AlignRight, Qt::black);
    // The taller side sets the height, so a label or value that wraps onto several lines pushes
    // the next block down.
    b.height = std::max(endLabel, endValue) + pad;
    m_blocks.push_back(std::move(b));
}

void DocColumn::rule(double band, double thickness, QColor color, double dash, double above, double below) {
    DocBlock b;
    Placed p;
    p.kind = Placed::Kind::Line;
    // The rectangle has zero height; paint draws along its top edge, at the middle of the band.
    p.rect = QRectF(0, above + band / 2, m_width, 0);
    p.color = color;
    p.thickness = thickness;
    p.dash = dash;
    b.items.push_back(p);
    b.height = above + band + below;
    m_blocks.push_back(std::move(b));
}

// The scale fits both the maximum height and the column width, keeping the aspect ratio; it can
// also enlarge a small image. For example, a 200 × 100 image with a maximum height of 40 in a
// 145-point column scales by min(0.4, 0.725) = 0.4 to 80 × 40, and is centred at x = 32.5.
void DocColumn::image(const QImage& image, double maxHeight, double below) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return;
    const double scale = std::min(maxHeight / image.height(), m_width / image.width());
    const double w = image.width() * scale;
    const double h = image.height() * scale;
    DocBlock b;
    Placed p;
    p.kind = Placed::Kind::Image;
    p.rect = QRectF((m_width - w) / 2, 0, w, h);
    p.image = image;
    b.items.push_back(p);
    b.height = h + below;
    m_blocks.push_back(std::move(b));
}

// The cell size comes from the row count, so the grid is drawn as a square `size` wide. Each run
// of consecutive set modules in a row becomes one filled rectangle. With size 70 and 21 rows, a
// cell is about 3.33 points.
void DocColumn::matrix(const std::vector<std::vector<bool>>& modules, double size, double above) {
    if (modules.empty() || modules.front().empty()) return;
    size = std::min(size, m_width);
    const double cell = size / double(modules.size());
    const double left = (m_width - size) / 2;
    DocBlock b;
    for (size_t y = 0; y < modules.size(); ++y) {
        const auto& rowBits = modules[y];
        size_t x = 0;
        while (x < rowBits.size()) {
            if (!rowBits[x]) {
                ++x;
                continue;
            }
            size_t end = x;
            while (end < rowBits.size() && rowBits[end]) ++end;
            Placed p;
            p.kind = Placed::Kind::Rect;
            p.filled = true;
            // Rows overlap a little so that a viewer's smoothing leaves no seams between them.
            const double overlap = y + 1 < modules.size() ? cell * 0.1 : 0;
            // The last row gets no overlap, so the block's drawn height stays exactly `size`.
            p.rect = QRectF(left + double(x) * cell, above + double(y) * cell, double(end - x) * cell, cell + overlap);
            b.items.push_back(p);
            x = end;
        }
    }
    b.height = above + size;
    m_blocks.push_back(std::move(b));
}

// Each side stacks its pieces from the block top. The prefix is joined to the text before
// wrapping, so only the first wrapped line shows it. The block is as tall as the taller side.
void DocColumn::columns(double leftWidth, const std::vector<Piece>& left, const std::vector<Piece>& right) {
    DocBlock b;
    double yl = 0;
    for (const Piece& piece : left)
        yl = placeLines(b, piece.prefix + piece.text, piece.font, 0, yl, leftWidth, Qt::AlignLeft, Qt::black);
    double yr = 0;
    const double rightWidth = std::max(1.0, m_width - leftWidth);
    for (const Piece& piece : right)
        yr = placeLines(b, piece.prefix + piece.text, piece.font, leftWidth, yr, rightWidth, Qt::AlignLeft, Qt::black);
    b.height = std::max(yl, yr);
    m_blocks.push_back(std::move(b));
}

// The text is inset by border + inset on every side. The frame is inserted first because paint
// draws items in order, so the text lands on top of it. The frame runs from `above` down to the
// text end plus the inset.
void DocColumn::box(const QString& text, const QFont& font, double inset, double above, double border) {
    DocBlock b;
    const double inner = border + inset;
    const double end =
        placeLines(b, text, font, inner, above + inner, std::max(1.0, m_width - 2 * inner), Qt::AlignLeft, Qt::black);
    Placed frame;
    frame.kind = Placed::Kind::Rect;
    frame.thickness = border;
    frame.rect = QRectF(0, above, m_width, end + inner - above);
    b.items.insert(b.items.begin(), frame);
    b.height = end + inner;
    m_blocks.push_back(std::move(b));
}

// A narrow page loses 8 points each side: 226.77 gives 210.77. A wide page is capped at 320: an A4
// page gives min(320, 499.28) = 320.
double DocPages::columnWidth(const PageFormat& format) {
    if (format.narrow()) return std::max(1.0, format.width - 2 * kNarrowSide);
    return std::max(1.0, std::min(kWideColumn, format.width - 2 * kWideMargin));
}

// Narrow pages stack every block on page 0, from (8, 10). Wide pages centre the column and break
// between blocks. On A4 the bottom limit is 841.89 − 48 = 793.89.
std::vector<DocPages::Spot> DocPages::place(const DocColumn& column, const PageFormat& format) {
    std::vector<Spot> spots;
    if (format.narrow()) {
        double y = kNarrowTop;
        for (const auto& b : column.blocks()) {
            spots.push_back({0, QPointF(kNarrowSide, y)});
            y += b.height;
        }
        return spots;
    }
    const double left = (format.width - column.width()) / 2;
    // A wide roll gets an unreachable bottom, so its blocks never break onto a second page.
    const double bottom = format.roll() ? 1e12 : format.height - kWideMargin;
    int page = 0;
    double y = kWideMargin;
    for (const auto& b : column.blocks()) {
        // A block that does not fit goes on the next page, unless it already starts one.
        if (y + b.height > bottom + 0.001 && y > kWideMargin + 0.001) {
            ++page;
            y = kWideMargin;
        }
        spots.push_back({page, QPointF(left, y)});
        y += b.height;
    }
    return spots;
}

// The page layout must be set before the painter begins and before the origin is read.
// PageFormat{width, 0, 0} is a roll, so its page takes the content height plus top and bottom
// margins.
bool DocPages::paint(QPagedPaintDevice& device, const DocColumn& column, const PageFormat& format) {
    // A narrow page is one page as long as its content; so is a wide page without a height of its own.
    if (format.narrow())
        device.setPageLayout(PageFormat{format.width, 0, 0}.pageLayout(column.height() + 2 * kNarrowTop));
    else if (format.roll())
        device.setPageLayout(format.pageLayout(column.height() + 2 * kWideMargin));
    // At 72 dpi a PDF writer's logical dpi matches points, making k equal to 1. Other devices keep
    // their own resolution.
    if (auto* writer = dynamic_cast<QPdfWriter*>(&device)) writer->setResolution(72);
    // Spots are in page coordinates. Shifting by the paintable area's top left keeps them in place
    // when a device's paint area starts inside the page.
    const QPointF origin = device.pageLayout().paintRect(QPageLayout::Point).topLeft();
    const std::vector<Spot> spots = place(column, format);

    QPainter p;
    if (!p.begin(&device)) return false;
    // k converts points to device dots; for example, a 300-dpi printer gives k ≈ 4.17.
    const double k = device.logicalDpiX() / 72.0;
    p.scale(k, k);
    p.translate(-origin);
    int page = 0;
    const auto& blocks = column.blocks();
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Spot pages never decrease, so the painter advances pages in order; a failed newPage
        // stops painting and reports false.
        while (spots[i].page > page) {
            if (!device.newPage()) return false;
            ++page;
        }
        const QPointF at = spots[i].topLeft;
        for (const Placed& item : blocks[i].items) {
            const QRectF r = item.rect.translated(at);
            switch (item.kind) {
                case Placed::Kind::Text: {
                    QFont f = item.font;
                    // Font sizes resolve against the device's dots per inch before the scale applies.
                    if (std::fabs(k - 1) > 1e-6) f.setPointSizeF(item.font.pointSizeF() / k);
                    p.setFont(f);
                    p.setPen(item.color);
                    // The baseline is the line's top plus the ascent from the 72-dpi metrics, the
                    // same metrics that gave the line height.
                    p.drawText(QPointF(r.left(), r.top() + metricsOf(item.font).ascent()), item.text);
                    break;
                }
                case Placed::Kind::Line: {
                    QPen pen(item.color, item.thickness);
                    pen.setCapStyle(Qt::FlatCap);
                    // Qt measures dash patterns in pen widths. Dividing by the thickness makes
                    // each dash and gap `dash` points: 3 / 0.4 = 7.5 widths = 3 points.
                    if (item.dash > 0) pen.setDashPattern({item.dash / item.thickness, item.dash / item.thickness});
                    p.setPen(pen);
                    p.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.top()));
                    break;
                }
                case Placed::Kind::Rect:
                    if (item.filled) {
                        p.fillRect(r, item.color);
                    } else {
                        QPen pen(item.color, item.thickness);
                        pen.setJoinStyle(Qt::MiterJoin);
                        p.setPen(pen);
                        p.setBrush(Qt::NoBrush);
                        // Insetting by half the stroke keeps the frame's outer edge on the block's
                        // rectangle.
                        const double h = item.thickness / 2;
                        p.drawRect(r.adjusted(h, h, -h, -h));
                    }
                    break;
                case Placed::Kind::Image:
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    p.drawImage(r, item.image);
                    break;
            }
        }
    }
    return p.end();
}

namespace {

// Escapes the markup characters before encoding as UTF-8, so a title or author cannot break the
// XMP packet.
QByteArray xmlText(const QString& s) { return s.toHtmlEscaped().toUtf8(); }

// The PDF writer has no author field of its own; XMP carries title and author.
QByteArray docXmp(const QString& title, const QString& author) {
    return QByteArrayLiteral(
               "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
               "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
               "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
               "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
               "xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
               "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>") +
           xmlText(title) + QByteArrayLiteral("</rdf:li></rdf:Alt></dc:title><dc:creator><rdf:Seq><rdf:li>") +
           xmlText(author) +
           QByteArrayLiteral(
               "</rdf:li></rdf:Seq></dc:creator><xmp:CreatorTool>Kasro</xmp:CreatorTool>"
               "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>");
}

}  // namespace

// A narrow page is sized to the column plus 20, a wide roll to the column plus 96, and a fixed
// page keeps its own height. draw keeps a copy of the builder and rebuilds the column for whatever
// format the device reports when painting, so text re-wraps for the paper actually used.
PrintDocument docPrintDocument(const QString& name, const QString& title, const QString& author,
                               const PageFormat& first, ColumnBuilder build) {
    PrintDocument d;
    d.name = name;
    const double firstHeight = first.narrow() ? build(first).height() + 2 * DocPages::kNarrowTop
                               : first.roll() ? build(first).height() + 2 * DocPages::kWideMargin
                                              : first.height;
    // firstHeight is always positive here, so the roll branch of pageLayout gives the page that
    // exact height.
    d.layout = PageFormat{first.width, 0, 0}.pageLayout(firstHeight);
    d.draw = [build, title, author](QPagedPaintDevice& device) {
        if (auto* writer = dynamic_cast<QPdfWriter*>(&device)) {
            writer->setTitle(title);
            writer->setDocumentXmpMetadata(docXmp(title, author));
        }
        // A device reporting a fixed-height wide page yields a non-roll format, so place paginates
        // it.
        const PageFormat format = PageFormat::of(device.pageLayout());
        return DocPages::paint(device, build(format), format);
    };
    return d;
}

}  // namespace kasro

/*
 * Turns each sale or quotation line into a row of styled texts with its amount on the right, then
 * measures, wraps and paints every row in this one widget. Texts share a short list of faces
 * matched on size, weight, spacing and italic. faces() rebuilds those fonts and clears every
 * cached width whenever the text scale changes. layoutAt wraps each text into the column left
 * between picture and amount and records row tops and box heights. placed keeps the result for one
 * width and scale, and heightForWidth, rowRect and paintEvent all read it.
 */
#include "screens/common/doc_lines.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "core/fmt.h"
#include "core/receipt/receipt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/common/doc_card.h"
#include "screens/common/pos_pictures.h"
#include "widgets/fonts.h"
#include "widgets/item_icon.h"

namespace kasro {

DocLines::DocLines(const QList<Json>& lines, bool quote, const QString& currency, QWidget* parent)
    : QWidget(parent), m_pictures(std::make_unique<PosPictures>()) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TranslucentBackground);
    // Pictures can arrive after construction; each arrival repaints so the tile shows what was
    // loaded.
    m_pictures->onLoaded = [this] { update(); };

    const ColorFn muted = &AppColors::muted;
    const auto money = [&](double v) { return Fmt::money(v, currency); };
    for (const Json& line : lines) {
        Row row;
        row.picture = line;
        // A quotation's line carries its own uid beside the product's: the photo is the product's.
        if (const QString product = asStr(fieldOf(line, "medicine_uid")); !product.isEmpty())
            row.picture["uid"] = product;
        row.texts.append(Text{.text = asStr(fieldOf(line, "name")), .style = TextStyle{14, 600}});
        // The Urdu name is drawn from the column's right edge.
        if (const QString ur = asStr(fieldOf(line, "name_ur")); !ur.isEmpty())
            row.texts.append(Text{.text = ur, .style = TextStyle{12.5, 400, 0, 0, muted}, .rightToLeft = true});
        row.texts.append(
            Text{.text = Receipt::qtyRate(line, money), .style = TextStyle{12.5, 400, 0, 0, muted}, .centred = true});
        if (const QString note = asStr(fieldOf(line, "note")).trimmed(); !note.isEmpty())
            row.texts.append(
                Text{.text = note, .style = TextStyle{12.5, 400, 0, 0, muted}, .italic = true, .centred = true});
        if (const QStringList serials = DocCard::_serials(line); !serials.isEmpty())
            row.texts.append(Text{.text = kasro::tr(QStringLiteral("IMEI or serial")) + QStringLiteral(": ") +
                                          serials.join(QStringLiteral(", ")),
                                  .style = TextStyle{12},
                                  .centred = true});
        if (const QString until = asStr(fieldOf(line, "warranty_until")).trimmed(); !until.isEmpty()) {
            Json args = Json::object();
            args["date"] = Fmt::date(until);
            row.texts.append(Text{.text = kasro::tr(QStringLiteral("Warranty until {date}"), args),
                                  .style = TextStyle{12},
                                  .centred = true});
        }
        // Quotations never show a batch, even when their line carries one.
        if (const QString batch = Receipt::batchText(line); !quote && !batch.isEmpty())
            row.texts.append(Text{.text = batch, .style = TextStyle{11.5, 400, 0, 0, muted}, .centred = true});
        row.amount = Text{.text = currency + QLatin1Char(' ') + Fmt::number(Receipt::lineAmount(line)),
                          .style = TextStyle{14, 700}};
        // Faces are chosen only after all of a row's texts exist; each text gets the index of a
        // matching face, added if new.
        for (Text& t : row.texts) addFace(t);
        addFace(row.amount);
        m_rows.append(std::move(row));
    }
}

DocLines::~DocLines() = default;

QStringList DocLines::shownTexts() const {
    QStringList out;
    for (const Row& row : m_rows) {
        for (const Text& t : row.texts)
            if (!t.text.isEmpty()) out << t.text;
        out << row.amount.text;
    }
    return out;
}

void DocLines::addFace(Text& t) {
    // Colour is not part of the match, because draw sets the pen from each text's own style.
    const auto same = [&](const Face& f) {
        return f.style.px == t.style.px && f.style.weight == t.style.weight &&
               f.style.letterSpacing == t.style.letterSpacing && f.italic == t.italic;
    };
    const auto found = std::find_if(m_faces.cbegin(), m_faces.cend(), same);
    // The index is taken before any push_back: with three faces and no match, found is the end,
    // the text gets face 3, and the new face then lands at index 3.
    t.face = int(found - m_faces.cbegin());
    if (found == m_faces.cend()) m_faces.push_back(Face{.style = t.style, .italic = t.italic});
}

const std::vector<DocLines::Face>& DocLines::faces() const {
    // Fonts are remade only when the text scale differs from the one they were built at.
    if (m_facesScale == textScale()) return m_faces;
    for (Face& f : m_faces) {
        f.font = uiFont(f.style.px, f.style.weight, f.style.letterSpacing);
        if (f.italic) f.font.setItalic(true);
        const QFontMetricsF fm(f.font);
        f.height = fm.height();
        f.ascent = fm.ascent();
        // Widths measured at the old scale are useless with the new font.
        f.widths.clear();
    }
    // Every cached natural width belonged to the old fonts, so each goes back to -1, the
    // unmeasured mark.
    for (const Row& row : m_rows) {
        for (const Text& t : row.texts) t.natural = -1;
        row.amount.natural = -1;
    }
    m_facesScale = textScale();
    return m_faces;
}

double DocLines::naturalOf(const Text& t) const {
    // Called first so a scale change resets t.natural before it is read here.
    faces();
    if (t.natural >= 0) return t.natural;
    Face& face = m_faces[size_t(t.face)];
    // Texts with the same string in the same face are measured once; a long sale repeats its rates
    // and amounts.
    auto known = face.widths.constFind(t.text);
    if (known == face.widths.cend())
        known = face.widths.insert(t.text, QFontMetricsF(face.font).horizontalAdvance(t.text));
    t.natural = *known;
    return t.natural;
}

// The kit's wrapping: a text that fits stays one line; a longer one breaks at words, or anywhere
// when a word is wider than the column.
QStringList DocLines::linesOf(const Text& t, int width) const {
    // The one-pixel slack matches the +1 added to widths in layoutAt and sizeHint; a text 99.5
    // wide in a 100 px column fails this test and goes through QTextLayout.
    if (!t.text.contains(QLatin1Char('\n')) && naturalOf(t) + 1 <= width) return {t.text.trimmed()};
    QStringList lines;
    const QStringList paragraphs = t.text.split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
        QTextLayout layout(para, faces()[size_t(t.face)].font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // Tells whether this paragraph produced any line.
        const qsizetype before = lines.size();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // At least 1, since the column is 0 when the amount takes the whole width.
            line.setLineWidth(qMax(1, width));
            lines << para.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // An empty paragraph, as between two newlines, still keeps a blank line.
        if (para.isEmpty() && lines.size() == before) lines << QString();
    }
    // An empty text still takes one line, so its box keeps one line's height.
    if (lines.isEmpty()) lines << QString();
    return lines;
}

DocLines::Placed DocLines::layoutAt(int width) const {
    const std::vector<Face>& fonts = faces();
    Placed p;
    p.width = width;
    p.scale = textScale();
    int y = 0;
    for (const Row& row : m_rows) {
        // Rounded up plus one pixel, the same slack as in linesOf's fit test.
        const int amountWidth = qCeil(naturalOf(row.amount)) + 1;
        const int amountHeight = qCeil(fonts[size_t(row.amount.face)].height);
        // The texts take what the picture and the amount leave.
        const int column = qMax(0, width - kTextLeft - kGap - amountWidth);
        QList<int> boxes;
        QList<QStringList> lines;
        int texts = 0;
        for (const Text& t : row.texts) {
            lines << linesOf(t, column);
            // A text's box is its line count times its face's line height, rounded up.
            boxes << qCeil(fonts[size_t(t.face)].height * lines.last().size());
            texts += boxes.last();
        }
        // Gaps go only between texts: n texts add n - 1 gaps, and qMax keeps an empty row from
        // adding -2.
        texts += kTextGap * int(qMax<qsizetype>(0, row.texts.size() - 1));
        // A column lower than the picture shares the rest among its texts.
        const int inner = std::max({kIcon, texts, amountHeight});
        if (texts < inner && !boxes.isEmpty()) {
            const int extra = inner - texts;
            for (qsizetype i = 0; i < boxes.size(); ++i)
                boxes[i] += int(extra / boxes.size()) + (i < extra % boxes.size() ? 1 : 0);
        }
        p.tops << y;
        p.amountWidths << amountWidth;
        p.boxes << boxes;
        p.lines << lines;
        // Each row adds kPad above and below, so the final y is the whole height.
        y += inner + 2 * kPad;
    }
    p.height = y;
    return p;
}

const DocLines::Placed& DocLines::placed(int width) const {
    // Only one width is kept: asking for another width lays out again and replaces it.
    if (m_placed.width != width || m_placed.scale != textScale()) m_placed = layoutAt(width);
    return m_placed;
}

QRect DocLines::rowRect(int row) const {
    const Placed& p = placed(width());
    // A row outside the list gives an empty rect.
    if (row < 0 || row >= p.tops.size()) return {};
    // A row reaches down to the next row's top, the last row to the full height, so its rect
    // includes both paddings.
    const int bottom = row + 1 < p.tops.size() ? p.tops[row + 1] : p.height;
    return QRect(0, p.tops[row], width(), bottom - p.tops[row]);
}

QSize DocLines::sizeHint() const {
    // Kept per text scale, since m_placed usually holds the real width, not this one.
    if (m_hintScale == textScale()) return m_hint;
    int texts = 0;
    int amount = 0;
    for (const Row& row : m_rows) {
        // The widest text and the widest amount, each with its pixel of slack: at that width every
        // row's column is at least as wide as its widest text, so nothing wraps.
        for (const Text& t : row.texts) texts = qMax(texts, qCeil(naturalOf(t)) + 1);
        amount = qMax(amount, qCeil(naturalOf(row.amount)) + 1);
    }
    const int w = kTextLeft + texts + kGap + amount;
    // The placing is reused when it is already at w; otherwise layoutAt runs without replacing
    // m_placed, which keeps serving the real width.
    m_hint = {w, w == m_placed.width && m_placed.scale == textScale() ? m_placed.height : layoutAt(w).height};
    m_hintScale = textScale();
    return m_hint;
}

// The width is only picture and gap, since texts may break anywhere down to a zero column; the
// height counts one line per text.
QSize DocLines::minimumSizeHint() const {
    // Every text on one line.
    const std::vector<Face>& fonts = faces();
    int h = 0;
    for (const Row& row : m_rows) {
        int texts = kTextGap * int(qMax<qsizetype>(0, row.texts.size() - 1));
        for (const Text& t : row.texts) texts += qCeil(fonts[size_t(t.face)].height);
        h += std::max({kIcon, texts, qCeil(fonts[size_t(row.amount.face)].height)}) + 2 * kPad;
    }
    return {kTextLeft + kGap, h};
}

int DocLines::heightForWidth(int width) const { return placed(width).height; }

void DocLines::paintEvent(QPaintEvent* event) {
    const Placed& p = placed(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Lines as the kit's text draws them inside a box of its own.
    const std::vector<Face>& fonts = faces();
    // right aligns each line to the box's right edge; centred texts are set in the middle of their
    // box vertically.
    const auto draw = [&](const Text& t, const QStringList& lines, const QRect& box, bool right) {
        const Face& face = fonts[size_t(t.face)];
        painter.setFont(face.font);
        painter.setPen(t.style.color ? t.style.color() : AppColors::ink());
        const double lineH = face.height;
        double y = t.centred ? (box.height() - lineH * lines.size()) / 2 : 0;
        for (const QString& line : lines) {
            // A line that is the whole text was measured already.
            const double x = !right ? 0
                                    : box.width() - (line == t.text ? naturalOf(t)
                                                                    : QFontMetricsF(face.font).horizontalAdvance(line));
            // Text is drawn at its baseline, so the face's ascent is added to the line's top.
            painter.drawText(QPointF(box.x() + x, box.y() + y + face.ascent), line);
            y += lineH;
        }
    };
    const QRect dirty = event->rect();
    // The first row that reaches into the dirty area.
    const auto first = std::upper_bound(p.tops.cbegin(), p.tops.cend(), dirty.top());
    for (qsizetype i = qMax<qsizetype>(0, (first - p.tops.cbegin()) - 1); i < m_rows.size(); ++i) {
        const int top = p.tops[i];
        // Rows are in top order, so once one starts below the dirty area every later one does too.
        if (top > dirty.bottom()) break;
        const Row& row = m_rows[i];
        m_pictures->paint(painter, QRectF(0, top + kPad, kIcon, kIcon), row.picture, QStringLiteral("m"), Tone::ok,
                          kItemFallbackGlyph);
        const int amountWidth = p.amountWidths[i];
        // Recomputed from the live width, which is the width p was placed at, so it agrees with
        // the boxes.
        const int column = qMax(0, width() - kTextLeft - kGap - amountWidth);
        int y = top + kPad;
        for (qsizetype j = 0; j < row.texts.size(); ++j) {
            const int h = p.boxes[i][j];
            draw(row.texts[j], p.lines[i][j], QRect(kTextLeft, y, column, h), row.texts[j].rightToLeft);
            y += h + kTextGap;
        }
        // The amount stays on one line, right-aligned, at the row's top padding.
        draw(row.amount, {row.amount.text.trimmed()},
             QRect(width() - amountWidth, top + kPad, amountWidth, qCeil(fonts[size_t(row.amount.face)].height)), true);
    }
}

}  // namespace kasro

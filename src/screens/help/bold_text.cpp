/*
 * Draws a paragraph in which the "**"-marked pieces are bold, using a QTextDocument that is built
 * only when first needed. setText marks the document stale. rebuild() then refills it from
 * boldPieces, one format per piece. heightForWidth, sizeHint and paintEvent each call rebuild()
 * first and then set the document's text width before they measure or draw. Because the document
 * and the m_built flag are mutable, the const size queries and painting share one build until the
 * text changes.
 */
#include "screens/help/bold_text.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <cmath>

#include "core/manual_data.h"
#include "core/theme.h"
#include "widgets/fonts.h"

namespace kasro {

BoldText::BoldText(const QString& text, TextStyle style, QWidget* parent)
    : QWidget(parent), m_text(text), m_style(std::move(style)) {
    // No document margin, so the measured height is the text's own height and lines up with the
    // widget's edges.
    m_doc.setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Asks layouts to query heightForWidth, so the wrapped text gets the height it needs at
    // whatever width it is given.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void BoldText::setText(const QString& text) {
    // Setting the same text does nothing: no rebuild, no relayout, no repaint.
    if (text == m_text) return;
    m_text = text;
    // Marks the document stale; the next size query or paint rebuilds it. updateGeometry is needed
    // because the size hint and height-for-width change with the text.
    m_built = false;
    updateGeometry();
    update();
}

QString BoldText::plainText() const {
    QString out;
    // Joins the pieces without their marks, so the result is what the document shows.
    for (const auto& [piece, bold] : boldPieces(m_text)) out += piece;
    return out;
}

QStringList BoldText::boldShown() const { return boldNames(m_text); }

void BoldText::rebuild() const {
    if (m_built) return;
    // The flag is set before the document is refilled, so repeated const calls after this one
    // return at once.
    m_built = true;
    m_doc.clear();
    m_doc.setDefaultFont(uiFont(m_style.px, m_style.weight));
    QTextCursor cursor(&m_doc);
    QTextBlockFormat block;
    // The style's line height is a multiple and Qt takes a percentage, so 1.45 becomes 145. A line
    // height of 0 or less keeps the default spacing.
    if (m_style.lineHeight > 0)
        block.setLineHeight(std::round(m_style.lineHeight * 100), QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(block);
    for (const auto& [piece, bold] : boldPieces(m_text)) {
        QTextCharFormat format;
        // Bold pieces are forced to weight 700; the rest use the style's weight at the same pixel
        // size.
        format.setFont(uiFont(m_style.px, bold ? 700 : m_style.weight));
        cursor.insertText(piece, format);
    }
}

int BoldText::heightForWidth(int width) const {
    rebuild();
    // Clamps to at least 1 because a negative text width turns wrapping off, which would give the
    // height of one unwrapped line.
    m_doc.setTextWidth(std::max(1, width));
    // The document height is fractional; rounding up keeps the last line from being clipped.
    return int(std::ceil(m_doc.size().height()));
}

QSize BoldText::sizeHint() const {
    rebuild();
    // A width of -1 lays the text out unwrapped, to read its natural single-line width.
    m_doc.setTextWidth(-1);
    const QSizeF natural = m_doc.size();
    // The hint is capped at 480. For example, text 700 wide unwrapped gets a hint 480 wide and as
    // tall as the text wrapped at 480.
    const int w = std::min(int(std::ceil(natural.width())), 480);
    return {w, heightForWidth(w)};
}

// At least 40 wide and about one line of the font's pixel size tall, so the widget can shrink well
// below its hint.
QSize BoldText::minimumSizeHint() const { return {40, int(std::ceil(m_style.px))}; }

void BoldText::paintEvent(QPaintEvent*) {
    rebuild();
    // Lays the text out at the widget's current width, so the drawing wraps exactly as
    // heightForWidth measured for that width.
    m_doc.setTextWidth(width());
    QPainter p(this);
    QAbstractTextDocumentLayout::PaintContext context;
    // The colour is read from the style's function on each paint, falling back to ink, so a colour
    // change shows on the next repaint without a rebuild.
    context.palette.setColor(QPalette::Text, m_style.color ? m_style.color() : AppColors::ink());
    m_doc.documentLayout()->draw(&p, context);
}

}  // namespace kasro

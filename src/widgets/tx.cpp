/*
 * Implements Tx, a plain-text label that keeps the English source and its arguments and rebuilds
 * the translated text whenever Lang reports a change. retranslate makes the full text; layoutText
 * then fits it to the current width under the line limit and overflow rule, putting the whole text
 * in the tooltip when part is hidden. Resize and font changes rerun only layoutText, since the
 * full text stays the same.
 */
#include "widgets/tx.h"

#include <QEvent>
#include <QResizeEvent>
#include <QTextLayout>

#include "core/json.h"
#include "core/lang.h"
#include "core/tr.h"

namespace kasro {

Tx::Tx(const QString& english, const Json& args, const TxOptions& options, QWidget* parent)
    : Tx(english, options, parent) {
    // The delegated constructor has already translated once without arguments; this call stores
    // the arguments and translates again with them.
    setEnglish(english, args);
}

Tx::Tx(const QString& english, const TxOptions& options, QWidget* parent)
    : QLabel(parent), m_english(english), m_options(options) {
    setTextFormat(Qt::PlainText);
    if (m_options.font) setFont(*m_options.font);
    if (m_options.color) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, *m_options.color);
        setPalette(p);
    }
    if (m_options.alignment) setAlignment(*m_options.alignment);
    setWordWrap(m_options.softWrap && m_options.maxLines != 1);
    connect(&Lang::instance(), &Lang::changed, this, &Tx::retranslate);
    retranslate();
}

void Tx::setEnglish(const QString& english) {
    m_english = english;
    m_args.reset();
    retranslate();
}

void Tx::setEnglish(const QString& english, const Json& args) {
    m_english = english;
    m_args = args.is_null() ? nullptr : std::make_shared<const Json>(args);
    retranslate();
}

void Tx::retranslate() {
    m_full = m_args ? kasro::tr(m_english, *m_args) : kasro::tr(m_english);
    // Cleared here because layoutText returns early at zero width without touching the tooltip,
    // which would otherwise keep a stale one.
    setToolTip(QString());
    layoutText();
    updateGeometry();
}

void Tx::layoutText() {
    const bool limited = m_options.maxLines > 0 || !m_options.softWrap;
    const int width = contentsRect().width();
    // Before the first resize the width is 0, so the full text is set as is and resizeEvent cuts
    // it once the label has a width.
    if (!limited || width <= 0) {
        QLabel::setText(m_full);
        return;
    }
    const QFontMetrics fm(font());
    const int maxLines = m_options.softWrap ? m_options.maxLines : 1;
    QString shown;
    bool cut = false;  // part of the text is hidden: the tooltip shows it whole
    if (maxLines == 1) {
        const QString oneLine = QString(m_full).replace(QLatin1Char('\n'), QLatin1Char(' '));
        cut = fm.horizontalAdvance(oneLine) > width;
        shown = m_options.overflow == TxOverflow::Ellipsis ? fm.elidedText(oneLine, Qt::ElideRight, width) : oneLine;
    } else {
        // Lay the text out at this width and keep the first maxLines lines.
        QTextLayout layout(m_full, font());
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        QStringList lines;
        int lastStart = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Reached on the last allowed line, e.g. the third for maxLines 3. With Ellipsis all
            // the text from here on becomes one line elided to the width; with Clip only this
            // line's wrapped part is kept.
            if (lines.size() == maxLines - 1) {
                lastStart = line.textStart();
                cut = line.textStart() + line.textLength() < m_full.size();
                if (cut) {
                    const QString rest = m_full.mid(lastStart).replace(QLatin1Char('\n'), QLatin1Char(' '));
                    lines << (m_options.overflow == TxOverflow::Ellipsis ? fm.elidedText(rest, Qt::ElideRight, width)
                                                                         : m_full.mid(lastStart, line.textLength()));
                } else {
                    lines << m_full.mid(lastStart, line.textLength());
                }
                break;
            }
            // trimmed drops the spaces a wrap leaves at the line ends.
            lines << m_full.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        shown = lines.join(QLatin1Char('\n'));
    }
    setToolTip(cut ? m_full : QString());
    if (shown != text()) QLabel::setText(shown);
}

QSize Tx::sizeHint() const {
    QSize s = QLabel::sizeHint();
    const int maxLines = m_options.softWrap ? m_options.maxLines : 1;
    if (maxLines > 0)
        s.setHeight(std::min(s.height(), QFontMetrics(font()).lineSpacing() * maxLines + contentsMargins().top() +
                                             contentsMargins().bottom()));
    return s;
}

QSize Tx::minimumSizeHint() const {
    QSize s = QLabel::minimumSizeHint();
    // A cut label may shrink to 16 wide, as its elided text follows any width.
    if (m_options.maxLines > 0 || !m_options.softWrap) s.setWidth(std::min(s.width(), 16));
    return s;
}

void Tx::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    layoutText();
}

void Tx::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) layoutText();
}

}  // namespace kasro

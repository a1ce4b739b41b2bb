/*
 * Paints a trial balance two ways on top of _TrialLines: a wide table with code, account, debit
 * and credit columns, and a phone layout of stacked entries with a totals footer. The base takes
 * the answer as an object holding "lines" or as a bare array, and keeps pointers to its object
 * entries. It also turns a left click on a line into the open callback and hovering over a line
 * into a pointing cursor. Each layout supplies its own height, line rectangle, hit test and
 * painting, all from fixed pixel constants. Only lines inside the paint event's rectangle are
 * drawn, and the totals come from total_debit and total_credit.
 */
#include "screens/accounts/trial_balance_phone.h"

#include <QMouseEvent>
#include <QPainter>

#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/accounts/accounts_kit.h"
#include "widgets/fonts.h"

namespace kasro {

namespace {
// Pixel sizes: table header 36, row 44, total 40, code column 44, each figure column 120; phone
// entry 78 and phone footer 64.
constexpr int kTbHead = 36;
constexpr int kTbRow = 44;
constexpr int kTbTotal = 40;
constexpr int kTbCode = 44;
constexpr int kTbFig = 120;
constexpr int kTbEntry = 78;
constexpr int kTbFooter = 64;

// One figure on one line, cut with an ellipsis when the column is too narrow.
void tbFigure(QPainter& p, const QRect& r, const QString& text, Qt::Alignment align) {
    const QFontMetrics fm(p.font());
    p.drawText(r, int(align | Qt::AlignVCenter), fm.elidedText(text, Qt::ElideRight, r.width()));
}

// Up to two lines, the second cut with an ellipsis.
// atTop: a single line stands on the first line's place instead of the middle.
void tbTwoLines(QPainter& p, const QRect& r, const QString& text, bool atTop = false) {
    // Text that fits goes on one line; with atTop it sits in a first-line-high box at the top
    // instead of being centred in r.
    const QFontMetrics fm(p.font());
    if (fm.horizontalAdvance(text) <= r.width()) {
        p.drawText(atTop ? QRect(r.left(), r.top(), r.width(), fm.height()) : r, Qt::AlignLeft | Qt::AlignVCenter,
                   text);
        return;
    }
    // Break at the last space that fits, else mid-word.
    int cut = text.size();
    while (cut > 0 && fm.horizontalAdvance(text.left(cut)) > r.width()) --cut;
    // The search covers one character past the fitting part, so a space just after it still
    // counts. E.g. if "Sundry debto" fits, the break falls at index 6, giving "Sundry" on the
    // first line and "debtors control" elided on the second.
    const int space = text.left(cut + 1).lastIndexOf(u' ');
    if (space > 0) cut = space;
    const QString first = text.left(cut).trimmed();
    const QString rest = fm.elidedText(text.mid(cut).trimmed(), Qt::ElideRight, r.width());
    const int h = fm.height();
    // The pair of lines is centred vertically in r.
    const int top = r.top() + (r.height() - 2 * h) / 2;
    p.drawText(QRect(r.left(), top, r.width(), h), Qt::AlignLeft | Qt::AlignVCenter, first);
    p.drawText(QRect(r.left(), top + h, r.width(), h), Qt::AlignLeft | Qt::AlignVCenter, rest);
}
}  // namespace

// m_lines points into m_data, so m_data must not be changed after construction. Non-object entries
// are skipped, and a non-array leaves no lines.
_TrialLines::_TrialLines(Json data, OnOpen onOpen, QWidget* parent)
    : QWidget(parent), m_data(std::move(data)), m_onOpen(std::move(onOpen)) {
    const Json& lines = m_data.is_object() && m_data.contains("lines") ? m_data["lines"] : m_data;
    if (lines.is_array())
        for (const Json& l : lines)
            if (l.is_object()) m_lines.push_back(&l);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Mouse tracking delivers moves with no button held, so the cursor can change on hover.
    setMouseTracking(true);
}

// Only positive values are shown. Zero or negative gives a blank when blankZero is set, else "0".
QString _TrialLines::figure(const Json& value, bool blankZero) {
    const double v = asDouble(value);
    if (v > 0) return Fmt::number(v);
    return blankZero ? QString() : QStringLiteral("0");
}

QSize _TrialLines::sizeHint() const { return {400, heightForWidth(400)}; }

void _TrialLines::mouseReleaseEvent(QMouseEvent* event) {
    const int i = lineAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && i >= 0 && m_onOpen) {
        // The line is copied first, so the callback's argument does not depend on this widget or
        // m_data staying alive during the call.
        const Json picked = line(i);
        m_onOpen(picked);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void _TrialLines::mouseMoveEvent(QMouseEvent* event) {
    setCursor(lineAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

// ---- the wide table

int _TrialTable::heightForWidth(int) const { return kTbHead + 1 + lineCount() * kTbRow + 1 + kTbTotal; }

QRect _TrialTable::lineRect(int i) const { return QRect(0, kTbHead + 1 + i * kTbRow, width(), kTbRow); }

int _TrialTable::lineAt(QPoint point) const {
    const int y = point.y() - (kTbHead + 1);
    if (y < 0) return -1;
    const int i = y / kTbRow;
    return i < lineCount() ? i : -1;
}

void _TrialTable::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const int w = width();
    auto cells = [&](int top, int h, const QString& code, const QString& name, const QString& debit,
                     const QString& credit, bool bold) {
        const QRect r(0, top, w, h);
        p.setFont(uiFont(12, 400));
        p.setPen(AppColors::muted());
        p.drawText(QRect(r.left(), r.top(), kTbCode, h), Qt::AlignLeft | Qt::AlignVCenter, code);
        p.setFont(uiFont(13.5, bold ? 800 : 500));
        p.setPen(bold ? AppColors::ink() : AppColors::inkSoft());
        // The name column takes what the code and both figure columns leave, minus an 8 px gap,
        // and never goes below zero.
        tbTwoLines(p, QRect(r.left() + kTbCode, r.top(), std::max(0, w - kTbCode - 2 * kTbFig - 8), h), name);
        p.setPen(AppColors::ink());
        tbFigure(p, QRect(w - 2 * kTbFig, r.top(), kTbFig, h), debit, Qt::AlignRight);
        tbFigure(p, QRect(w - kTbFig, r.top(), kTbFig, h), credit, Qt::AlignRight);
    };
    cells(0, kTbHead, kasro::tr(QStringLiteral("Code")), kasro::tr(QStringLiteral("Account")),
          kasro::tr(QStringLiteral("Debit")), kasro::tr(QStringLiteral("Credit")), true);
    p.fillRect(QRect(0, kTbHead, w, 1), AppColors::line());
    // Only the lines in the dirty band are painted: a long books' table costs what is on screen.
    const QRect dirty = event->rect();
    // Maps the dirty rectangle to row indices, e.g. a dirty band from 0 to 300 covers rows 0 to 5.
    // With no lines, last is -1 and the loop is skipped.
    const int first = std::max(0, (dirty.top() - kTbHead - 1) / kTbRow);
    const int last = std::min(lineCount() - 1, (dirty.bottom() - kTbHead - 1) / kTbRow);
    for (int i = first; i <= last; ++i) {
        const Json& l = line(i);
        // The total row is drawn even when it lies outside the dirty band.
        cells(kTbHead + 1 + i * kTbRow, kTbRow, asStr(fieldOf(l, "code")), kasro::tr(asStr(fieldOf(l, "name"))),
              figure(fieldOf(l, "debit"), true), figure(fieldOf(l, "credit"), true), false);
    }
    const int foot = kTbHead + 1 + lineCount() * kTbRow;
    p.fillRect(QRect(0, foot, w, 1), AppColors::line());
    cells(foot + 1, kTbTotal, QString(), kasro::tr(QStringLiteral("Total")),
          Fmt::number(asDouble(fieldOf(m_data, "total_debit"))), Fmt::number(asDouble(fieldOf(m_data, "total_credit"))),
          true);
}

// ---- the phone's entries

int TrialBalancePhone::heightForWidth(int) const { return lineCount() * kTbEntry + kTbFooter; }

QRect TrialBalancePhone::lineRect(int i) const { return QRect(0, i * kTbEntry, width(), kTbEntry); }

int TrialBalancePhone::lineAt(QPoint point) const {
    if (point.y() < 0) return -1;
    const int i = point.y() / kTbEntry;
    return i < lineCount() ? i : -1;
}

void TrialBalancePhone::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const int w = width();
    const int pad = 14;
    // The muted label sits at the left and the figure is right-aligned in the space after the
    // label plus 8 px.
    auto side = [&](const QRect& r, const QString& label, const QString& fig, bool bold) {
        p.setFont(uiFont(11.5, 400));
        p.setPen(AppColors::muted());
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, label);
        const int labelW = QFontMetrics(p.font()).horizontalAdvance(label) + 8;
        p.setFont(uiFont(13.5, bold ? 800 : 600));
        p.setPen(AppColors::ink());
        tbFigure(p, r.adjusted(labelW, 0, 0, 0), fig, Qt::AlignRight);
    };
    const QString debit = kasro::tr(QStringLiteral("Debit"));
    const QString credit = kasro::tr(QStringLiteral("Credit"));
    // Two columns with a 16 px gap inside the padding, e.g. a width of 360 gives 158, so credit
    // starts at x 188.
    const int half = (w - 2 * pad - 16) / 2;
    const QRect dirty = event->rect();
    const int first = std::max(0, dirty.top() / kTbEntry);
    const int last = std::min(lineCount() - 1, dirty.bottom() / kTbEntry);
    for (int i = first; i <= last; ++i) {
        const Json& l = line(i);
        const QRect r = lineRect(i);
        if (i > 0) p.fillRect(QRect(0, r.top(), w, 1), AppColors::line());
        // The code (small, muted) and the name (semibold) as one text of up to two lines.
        const QString code = asStr(fieldOf(l, "code"));
        p.setFont(uiFont(12, 400));
        const int codeW = code.isEmpty() ? 0 : QFontMetrics(p.font()).horizontalAdvance(code + QStringLiteral("  "));
        p.setPen(AppColors::muted());
        p.setFont(uiFont(13.5, 600));
        // The code box takes the height of a semibold 13.5 line so the code and the name's first
        // line share one vertical centre; codeW includes two spaces as a gap.
        const int lineH = QFontMetrics(p.font()).height();
        p.setFont(uiFont(12, 400));
        p.drawText(QRect(pad, r.top() + 8, codeW, lineH), Qt::AlignLeft | Qt::AlignVCenter, code);
        p.setFont(uiFont(13.5, 600));
        p.setPen(AppColors::ink());
        tbTwoLines(p, QRect(pad + codeW, r.top() + 8, w - 2 * pad - codeW, 36), kasro::tr(asStr(fieldOf(l, "name"))),
                   true);
        // Within a 78 px entry, the name takes 8 to 44 and the debit and credit row takes 48 to
        // 68.
        const int y = r.top() + 48;
        side(QRect(pad, y, half, 20), debit, figure(fieldOf(l, "debit"), false), false);
        side(QRect(pad + half + 16, y, half, 20), credit, figure(fieldOf(l, "credit"), false), false);
    }
    const int foot = lineCount() * kTbEntry;
    // The footer starts with a 2 px rule, then "Total" at 8 below it and the bold totals at 34
    // below it.
    p.fillRect(QRect(0, foot, w, 2), AppColors::line());
    p.setFont(uiFont(14, 800));
    p.setPen(AppColors::ink());
    p.drawText(QRect(pad, foot + 8, w - 2 * pad, 20), Qt::AlignLeft | Qt::AlignVCenter,
               kasro::tr(QStringLiteral("Total")));
    side(QRect(pad, foot + 34, half, 20), debit, Fmt::number(asDouble(fieldOf(m_data, "total_debit"))), true);
    side(QRect(pad + half + 16, foot + 34, half, 20), credit, Fmt::number(asDouble(fieldOf(m_data, "total_credit"))),
         true);
}

}  // namespace kasro

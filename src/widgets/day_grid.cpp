/*
 * Builds and paints the custom date-range picker. DayGrid's static helpers work on zero-padded
 * "yyyy-MM-dd" day keys, which sort as strings in date order, so range tests, min and max are
 * plain string comparisons. DayGridPanel holds the shown month (m_y, m_m), the current range and
 * anchor, and the month and year boxes; DayCells reads these back through the panel to size, paint
 * and hit-test one cell per day. A left release on a cell goes to _pickDay, which folds the tap
 * into a range with DayGrid::tap and reports it through OnPick, while the panel's own range
 * changes only through setRange.
 */
#include "widgets/day_grid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

#include "core/clock.h"
#include "core/theme.h"
#include "core/tr.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"

namespace kasro {

// ---- DayGrid

const QStringList& DayGrid::monthNames() {
    // Indexed by month - 1 elsewhere, so callers must pass months 1 to 12.
    static const QStringList names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return names;
}

const QStringList& DayGrid::weekdayNames() {
    static const QStringList names = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return names;
}

// Fixed widths of 4, 2 and 2 digits make string order match date order for four-digit years;
// keyOf(2024, 3, 5) gives "2024-03-05".
QString DayGrid::keyOf(int year, int month, int day) {
    return QStringLiteral("%1-%2-%3")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

QString DayGrid::keyOfDate(const QDate& date) { return keyOf(date.year(), date.month(), date.day()); }

QDate DayGrid::dateOf(const QString& key) {
    // Fixed positions 0, 5 and 8 of a "yyyy-MM-dd" key; toInt yields 0 where the text is not a
    // number.
    const int y = key.mid(0, 4).toInt();
    const int m = key.mid(5, 2).toInt();
    const int d = key.mid(8, 2).toInt();
    // From the first of the year, so that a day or month past its end rolls over like a calendar.
    return QDate(y, 1, 1).addMonths(m - 1).addDays(d - 1);
}

int DayGrid::daysIn(int year, int month) {
    // Counts from 1 January so a month past 12 rolls into the next year; an invalid date falls
    // back to 30 days. For example, daysIn(2024, 2) is 29.
    const QDate first = QDate(year, 1, 1).addMonths(month - 1);
    return first.isValid() ? first.daysInMonth() : 30;
}

QString DayGrid::weekdayOf(int year, int month, int day) {
    const QDate d = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, matching weekdayNames; an invalid date
    // gives an empty name.
    return d.isValid() ? weekdayNames().at(d.dayOfWeek() - 1) : QString();
}

QList<int> DayGrid::years(int year) {
    QList<int> out;
    // Six years, oldest first, ending at the given year: years(2025) gives 2020 to 2025.
    for (int y = year - 5; y <= year; ++y) out << y;
    return out;
}

QList<int> DayGrid::monthsOf(int year, const QDate& today) {
    // A past year offers all twelve months; any other year stops at today's month, so months to
    // come cannot be shown.
    const int last = year < today.year() ? 12 : today.month();
    QList<int> out;
    for (int m = 1; m <= last; ++m) out << m;
    return out;
}

DayTap DayGrid::tap(const std::optional<QString>& anchor, const QString& key) {
    // A second tap on a different day closes the range, ordered by string comparison, and clears
    // the anchor. Otherwise, with no anchor or with a tap on the anchor itself, a one-day range
    // starts and is anchored there. Anchor "2024-03-10" and tap "2024-03-02" give 02 to 10 with no
    // anchor.
    if (anchor && *anchor != key) return {std::nullopt, qMin(*anchor, key), qMax(*anchor, key)};
    return {key, key, key};
}

std::pair<QString, QString> DayGrid::wholeMonth(int year, int month, const QString& todayKey) {
    const QString from = keyOf(year, month, 1);
    const QString last = keyOf(year, month, daysIn(year, month));
    // The end is clamped to today. With today "2024-03-12", March gives "2024-03-01" to
    // "2024-03-12"; a past month runs to its last day.
    return {from, todayKey < last ? todayKey : last};
}

QString DayGrid::label(const QString& from, const QString& to) {
    auto one = [](const QString& key) -> QString {
        const int m = key.mid(5, 2).toInt();
        // Day as two digits plus the untranslated month name, with no year; a month outside 1 to
        // 12 leaves only the day and a space. "2024-03-01" to "2024-03-05" reads "01 Mar to 05
        // Mar".
        return key.mid(8, 2) + QLatin1Char(' ') + (m >= 1 && m <= 12 ? monthNames().at(m - 1) : QString());
    };
    if (from == to) return one(from);
    return one(from) + QStringLiteral(" to ") + one(to);
}

int DayGrid::columnsFor(double width) {
    // At 760 pixels or more, 16 columns; from 440, 11; narrower, 7.
    if (width >= 760) return 16;
    if (width >= 440) return 11;
    return 7;
}

int DayGrid::cellWidthFor(double width) {
    const int c = columnsFor(width);
    // Columns are separated by 4-pixel gaps. A width of 500 gives 11 columns of floor((500 - 40) /
    // 11) = 41 pixels.
    return int(std::floor((width - (c - 1) * 4) / c));
}

// ---- DayCells

DayCells::DayCells(DayGridPanel* panel) : QWidget(panel), m_panel(panel) {
    // Width follows the panel; height comes from heightForWidth.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
}

int DayCells::heightForWidth(int width) const {
    const int c = DayGrid::columnsFor(width);
    const int days = DayGrid::daysIn(m_panel->year(), m_panel->month());
    // Rows are ceil(days / columns), 40 pixels tall with 4-pixel gaps: 31 days in 7 columns make 5
    // rows, 5 * 40 + 4 * 4 = 216.
    const int rows = (days + c - 1) / c;
    return rows * 40 + (rows - 1) * 4;
}

// 360 is the same fallback width that columns() and cellWidth() use before the widget has a size.
QSize DayCells::sizeHint() const { return {360, heightForWidth(360)}; }
QSize DayCells::minimumSizeHint() const { return {0, heightForWidth(360)}; }

QRect DayCells::cellRect(int day) const {
    const int c = columns();
    const int w = cellWidth();
    const int i = day - 1;
    // Days fill the grid row by row from the top left with a vertical pitch of 44 (40 plus the
    // gap). At width 360 there are 7 cells, each 48 wide, so day 9 sits at x 52, y 44.
    return QRect((i % c) * (w + 4), (i / c) * 44, w, 40);
}

int DayCells::dayAt(const QPoint& point) const {
    const int days = DayGrid::daysIn(m_panel->year(), m_panel->month());
    // Points in the gaps between cells match no day and give 0.
    for (int d = 1; d <= days; ++d)
        if (cellRect(d).contains(point)) return d;
    return 0;
}

void DayCells::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int y = m_panel->year();
    const int m = m_panel->month();
    const QString todayKey = DayGrid::keyOfDate(m_panel->today());
    const QString from = m_panel->from();
    const QString to = m_panel->to();
    const QColor primary = AppColors::teal700();
    const QColor onPrimary = Qt::white;
    QColor faint = primary;
    faint.setAlphaF(0.12);
    const QFont dayFont = uiFont(13, 500);
    for (int d = 1; d <= DayGrid::daysIn(y, m); ++d) {
        const QString k = DayGrid::keyOf(y, m, d);
        // An empty from means no range, so nothing is highlighted; otherwise the two ends are
        // filled and days strictly between them are tinted.
        const bool end = !from.isEmpty() && (k == from || k == to);
        const bool inside = !end && !from.isEmpty() && k > from && k < to;
        const bool today = k == todayKey;
        // Days after today are drawn at 30 percent opacity to match _pickDay's refusal of future
        // days.
        const bool future = k > todayKey;
        // The half-pixel inset keeps the 1-pixel border on whole pixels.
        const QRectF cell = QRectF(cellRect(d)).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setOpacity(future ? 0.3 : 1.0);
        p.setPen(QPen(end || today ? primary : inside ? faint : AppColors::line(), 1));
        p.setBrush(end ? primary : inside ? faint : AppColors::panel());
        p.drawRoundedRect(cell, 6, 6);
        const QFont numFont = uiFont(13, end ? 700 : inside ? 600 : 500);
        const QFontMetricsF fm(numFont);
        const QString num = QString::number(d);
        const QFont weekFont = uiFont(9.5, 400);
        const QFontMetricsF wm(weekFont);
        // The number (13 pixels) plus a 2-pixel gap plus the weekday line form one block that is
        // centred vertically in the cell.
        const double block = 13 + 2 + wm.height();
        const double top = cell.top() + (cell.height() - block) / 2;
        p.setPen(end ? onPrimary : inside ? primary : AppColors::ink());
        paintTabular(
            p, QPointF(cell.center().x() - tabularWidth(numFont, num) / 2, top + fm.ascent() - (fm.height() - 13) / 2),
            numFont, num);
        QColor weekColor = end ? onPrimary : AppColors::muted();
        if (end) weekColor.setAlphaF(0.8);
        p.setPen(weekColor);
        p.setFont(weekFont);
        // 15 = the 13-pixel number plus the 2-pixel gap, so the weekday sits right under it.
        p.drawText(QRectF(cell.left(), top + 15, cell.width(), wm.height()), Qt::AlignHCenter | Qt::AlignTop,
                   DayGrid::weekdayOf(y, m, d));
    }
    Q_UNUSED(dayFont);
}

void DayCells::mouseReleaseEvent(QMouseEvent* event) {
    // Picks happen on release of the left button; other buttons go to the base class.
    if (event->button() == Qt::LeftButton) {
        const int d = dayAt(event->position().toPoint());
        if (d > 0) m_panel->_pickDay(d);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- DayGridPanel

DayGridPanel::DayGridPanel(QString from, QString to, std::optional<QString> anchor, std::optional<QString> view,
                           OnPick onPick, QWidget* parent)
    : QWidget(parent),
      m_from(std::move(from)),
      m_to(std::move(to)),
      m_anchor(std::move(anchor)),
      m_onPick(std::move(onPick)),
      m_today(Clock::today()) {
    // A view is used only when it is a "yyyy-MM" key; otherwise the month of a full 10-character
    // to key is shown, and failing that, today's month.
    static const QRegularExpression monthKey(QStringLiteral("^\\d{4}-\\d{2}$"));
    if (view && monthKey.match(*view).hasMatch()) {
        m_y = view->left(4).toInt();
        m_m = view->mid(5, 2).toInt();
    } else if (m_to.size() == 10) {
        const QDate d = DayGrid::dateOf(m_to);
        m_y = d.year();
        m_m = d.month();
    } else {
        m_y = m_today.year();
        m_m = m_today.month();
    }
    // The pattern accepts months such as "13", so out-of-range months fall back to today's month.
    if (m_m < 1 || m_m > 12) m_m = m_today.month();

    auto* outer = new QVBoxLayout(this);
    // The extra top space matches the box that paintEvent starts 8 pixels down.
    outer->setContentsMargins(10, 18, 10, 10);  // 8 above the box, 10 inside
    outer->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_monthBox = new KitCombo(40, this);
    m_monthBox->setAccessibleName(kasro::tr(QStringLiteral("Month")));
    m_monthBox->setObjectName(QStringLiteral("Month"));
    m_yearBox = new KitCombo(40, this);
    m_yearBox->setAccessibleName(kasro::tr(QStringLiteral("Year")));
    m_yearBox->setObjectName(QStringLiteral("Year"));
    // The year box is filled once from today's year; sync appends the shown year if it is older
    // than this list.
    for (int y : DayGrid::years(m_today.year())) m_yearBox->addItem(QString::number(y), y);
    m_whole = new KitButton(QStringLiteral("Whole month"), QString(), [](const QWidget*) {
        ButtonStyle s;
        s.background = &AppColors::teal100;
        s.foreground = &AppColors::teal800;
        s.disabledForeground = &AppColors::muted;
        s.minimumSize = {0, 40};
        s.paddingH = 14;
        s.radius = 8;
        return s;
    });
    // The button's handler picks the shown month, up to today, as a finished range.
    m_whole->setOnPressed([this] { _wholeMonth(); });
    m_hint = new KitText(QStringLiteral("Tap a day, then another day for a range"),
                         TextStyle{12, 400, 0, 0, &AppColors::muted}, this);
    row->addWidget(m_monthBox, 0, Qt::AlignVCenter);
    row->addWidget(m_yearBox, 0, Qt::AlignVCenter);
    row->addWidget(m_whole, 0, Qt::AlignVCenter);
    row->addWidget(m_hint, 1, Qt::AlignVCenter);
    outer->addLayout(row);
    m_cells = new DayCells(this);
    outer->addWidget(m_cells);

    // activated fires only on a user choice, not on sync's programmatic changes; item data holds
    // the month or year number.
    connect(m_monthBox, &QComboBox::activated, this, [this](int i) { chooseMonth(m_monthBox->itemData(i).toInt()); });
    connect(m_yearBox, &QComboBox::activated, this, [this](int i) { chooseYear(m_yearBox->itemData(i).toInt()); });
    // Names are translated again when the look changes.
    onLookChanged(this, [this] {
        m_monthBox->setAccessibleName(kasro::tr(QStringLiteral("Month")));
        m_yearBox->setAccessibleName(kasro::tr(QStringLiteral("Year")));
        update();
    });

    // Fills the month box for the starting year and clamps m_m to a month that the box offers.
    sync();
}

void DayGridPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 8.5 top inset leaves the strip above the rounded box unpainted.
    const QRectF box = QRectF(rect()).adjusted(0.5, 8.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::line(), 1));
    p.setBrush(AppColors::panel());
    p.drawRoundedRect(box, 12, 12);
}

// Day 1 keeps keyOf valid; the first 7 characters are "yyyy-MM", so March 2024 gives "2024-03".
QString DayGridPanel::_viewKey() const { return DayGrid::keyOf(m_y, m_m, 1).left(7); }

void DayGridPanel::setRange(const QString& from, const QString& to, const std::optional<QString>& anchor) {
    m_from = from;
    m_to = to;
    m_anchor = anchor;
    // Only the cells repaint; the shown month and boxes stay as they are.
    m_cells->update();
}

void DayGridPanel::_pickDay(int day) {
    const QString k = DayGrid::keyOf(m_y, m_m, day);
    // Plain string comparison works here because keys sort in date order.
    if (k > DayGrid::keyOfDate(m_today)) return;  // days to come cannot be picked
    const DayTap t = DayGrid::tap(m_anchor, k);
    // The view goes along so the owner can reopen the panel on the same month.
    if (m_onPick) m_onPick(t.from, t.to, t.anchor, _viewKey());
}

void DayGridPanel::_wholeMonth() {
    const auto [from, to] = DayGrid::wholeMonth(m_y, m_m, DayGrid::keyOfDate(m_today));
    // No anchor is passed, so the next tap starts a new range.
    if (m_onPick) m_onPick(from, to, std::nullopt, _viewKey());
}

void DayGridPanel::chooseMonth(int month) {
    m_m = month;
    sync();
}

void DayGridPanel::chooseYear(int year) {
    m_y = year;
    // Moving to the current year pulls a later month back to today's month before sync rebuilds
    // the month list.
    if (year == m_today.year() && m_m > m_today.month()) m_m = m_today.month();
    sync();
}

void DayGridPanel::sync() {
    const QList<int> months = DayGrid::monthsOf(m_y, m_today);
    // A month the year does not offer falls back to its last available month.
    if (!months.contains(m_m)) m_m = months.last();
    {
        // The blockers keep clear, addItem and setCurrentIndex from emitting signals while the
        // boxes are refilled.
        const QSignalBlocker b1(m_monthBox);
        const QSignalBlocker b2(m_yearBox);
        m_monthBox->clear();
        for (int m : months) m_monthBox->addItem(DayGrid::monthNames().at(m - 1), m);
        m_monthBox->setCurrentIndex(months.indexOf(m_m));
        const int yi = m_yearBox->findData(m_y);
        // A year from a view outside years() is appended so that it can be selected.
        if (yi < 0) m_yearBox->addItem(QString::number(m_y), m_y);
        m_yearBox->setCurrentIndex(m_yearBox->findData(m_y));
    }
    // The number of days, and so the number of rows and the height, may change with the month.
    m_cells->updateGeometry();
    m_cells->update();
}

}  // namespace kasro

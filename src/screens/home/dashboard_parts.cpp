/*
 * Holds the home page's small rules and reusable layout pieces. The dash functions read the
 * session's rights and settings or reshape parts of the dashboard answer: which blocks show, count
 * phrases, chart labels and values, and the expiry alert window. _Grid lays its children out in
 * equal-width columns and re-lays them whenever a resize changes how many fit on a row.
 * _DeskSection is a heading row with an optional button at the end.
 */
#include "screens/home/dashboard_parts.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <algorithm>

#include "app_state/session.h"
#include "core/fmt.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"

namespace kasro {

// ---- rules

namespace dash {

Flags Flags::now() {
    const Session& s = Session::instance();
    Flags f;
    f.reports = s.can(perm::reports());
    // Costs needs reports as well, so any page showing profit also shows the period figures.
    f.costs = f.reports && s.seeCost();
    f.stock = s.can(perm::inventory()) || s.can(perm::medicines());
    f.salesList = s.can(perm::sales());
    return f;
}

QString billCount(qint64 n) {
    return n == 1 ? kasro::tr(QStringLiteral("1 bill")) : kasro::tr(QStringLiteral("{n} bills"), Json{{"n", n}});
}

QString customerCount(qint64 n) {
    return n == 1 ? kasro::tr(QStringLiteral("1 customer"))
                  : kasro::tr(QStringLiteral("{n} customers"), Json{{"n", n}});
}

// The name is split at each single blank, so a name that starts with a blank gives an empty first
// word.
QString firstWord(const QString& name) { return name.split(QLatin1Char(' ')).value(0); }

int cardsPerRow(int width) { return width >= 640 ? 3 : 2; }

// From 640 wide every action goes on one row, with at least one column even for a count of 0;
// narrower screens always use 2.
int actionsPerRow(int width, int count) { return width >= 640 ? std::max(count, 1) : 2; }

QStringList chartLabels(const Json& series, qint64 days, bool desktop) {
    QStringList out;
    for (const Json& entry : asList(series)) {
        const QString day = asStr(entry.value("day", Json()));
        // Only the desktop's 7-day chart uses the day of the month. A day that will not parse
        // still adds an empty label, so the labels stay in step with chartValues.
        if (desktop && days == 7) {
            const std::optional<QDate> date = Fmt::parse(day);
            out << (date ? QString::number(date->day()) : QString());
        } else {
            out << Fmt::shortDate(day);
        }
    }
    return out;
}

QList<double> chartValues(const Json& series) {
    QList<double> out;
    for (const Json& entry : asList(series)) out << asDouble(entry.value("total", Json()));
    return out;
}

qint64 alertDays(const Json& inventory) {
    // The answer's alert_days is used only when inventory is an object that has that key;
    // otherwise the shop's setting from the session is used.
    return inventory.is_object() && inventory.contains("alert_days") ? asInt(inventory["alert_days"])
                                                                     : Session::instance().expiryAlertDays();
}

}  // namespace dash

// ---- grid

_Grid::_Grid(QList<QWidget*> children, std::function<int(int)> perRow, QWidget* parent)
    : QWidget(parent), m_items(std::move(children)), m_perRowOf(std::move(perRow)) {
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(8);
    for (QWidget* w : m_items) w->setParent(this);
    // At construction the row count comes from perRow(0); the first resize then places the
    // children again for the real width.
    place(m_perRowOf(0));
}

void _Grid::place(int perRow) {
    // A count below 1 is raised to 1. An unchanged count returns early, so repeated resizes do not
    // rebuild the grid.
    perRow = std::max(perRow, 1);
    if (perRow == m_perRow) return;
    m_perRow = perRow;
    for (QWidget* w : m_items) m_grid->removeWidget(w);
    // Stretches from the old layout are cleared first. When going from 3 to 2 per row, this stops
    // column 2 from keeping its stretch.
    for (int c = 0; c < m_grid->columnCount(); ++c) m_grid->setColumnStretch(c, 0);
    // Item i goes to row i / perRow and column i % perRow. For example, 5 items at 3 per row put
    // items 3 and 4 in row 1, columns 0 and 1. Column 2 keeps its stretch, so the short row keeps
    // the same widths.
    for (int i = 0; i < m_items.size(); ++i) m_grid->addWidget(m_items[i], i / perRow, i % perRow);
    for (int c = 0; c < perRow; ++c) m_grid->setColumnStretch(c, 1);
}

void _Grid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int next = std::max(m_perRowOf(width()), 1);
    if (next != m_perRow) {
        place(next);
        // The new rows take effect at once, not on the next event loop turn.
        m_grid->activate();
    }
}

_DeskSection::_DeskSection(const QString& title, KitButton* trailing, QWidget* parent)
    : QWidget(parent), m_trailing(trailing) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 18, 2, 10);
    row->setSpacing(8);
    m_title = new KitText(title, TextStyle{15, 700, 0, 0, &AppColors::ink});
    m_title->setFit(KitText::Fit::Elide);
    row->addWidget(m_title, 1);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
}

}  // namespace kasro

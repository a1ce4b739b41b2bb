/*
 * Builds the expense voucher list: a top block with the local note, an add button, range chips and
 * a search box, over a PagedList that fetches "/accounts/vouchers" pages of kind "expense"
 * filtered by the chosen range and query, with a total bar as the list's header. Any change of
 * range or query recomputes key(), and the list is restarted with a fresh loader only when that
 * key differs from the stored one. Each page of data goes through applyPage, which shows the
 * server's "sum" when it is a number and otherwise adds up the loaded rows. Rows are measured and
 * painted through the same linesOf, so their heights match what is drawn.
 */
#include "screens/accounts/expenses_view.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/stock_text.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/accounts/accounts_kit.h"
#include "screens/accounts/voucher_form.h"
#include "widgets/floating_button.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/range_chips.h"
#include "widgets/search_field.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// Side of the square kind badge and the gap to the text, in pixels; the text column is the row
// width minus both (50 px in all).
constexpr int kBadge = 38;
constexpr int kBadgeGap = 12;
const char* const kExpense = "expense";

// Reads a key only from an object row; any other row (null, array, scalar) passes an empty Json to
// asStr instead of calling value on it.
QString field(const Json& row, const char* key) { return asStr(row.is_object() ? row.value(key, Json()) : Json()); }

TwoLine::Lines linesOf(const Json& row) {
    return {.title = _VoucherTile::title(row),
            .subtitle = _VoucherTile::subtitle(row),
            .trailing = _money(row.is_object() ? row.value("amount", Json()) : Json()),
            .titleColor = {},
            .trailingColor = {}};
}

// q and range are captured by value, so each loader keeps the filter it was built with; a new
// filter needs a new loader, which restart() supplies.
PagedView::Loader loaderFor(QString q, DateRangeChoice range) {
    return [q, range](int limit, qint64 offset) {
        return PageResult::get(QStringLiteral("/accounts/vouchers"),
                               {{QStringLiteral("kind"), QString::fromLatin1(kExpense)},
                                {QStringLiteral("from"), range.fromYmd()},
                                {QStringLiteral("to"), range.toYmd()},
                                {QStringLiteral("q"), q}},
                               limit, offset);
    };
}

}  // namespace

// ---- one voucher row

QString _VoucherTile::title(const Json& row) {
    // For kind "expense", number "V-12", debit "Rent" and credit "Cash" this gives "V-12 · Rent ·
    // from Cash"; income and transfer list the credit first, and any other kind spells out both
    // sides with the translated "Debit" and "Credit".
    const QString kind = field(row, "kind");
    const QString debit = field(row, "debit_name"), credit = field(row, "credit_name");
    QString what;
    if (kind == QLatin1String("expense"))
        what = debit + QStringLiteral(" · from ") + credit;
    else if (kind == QLatin1String("income"))
        what = credit + QStringLiteral(" · into ") + debit;
    else if (kind == QLatin1String("transfer"))
        what = credit + QStringLiteral(" to ") + debit;
    else
        what = kasro::tr(QStringLiteral("Debit")) + QLatin1Char(' ') + debit + QStringLiteral(" · ") +
               kasro::tr(QStringLiteral("Credit")) + QLatin1Char(' ') + credit;
    return field(row, "no") + QStringLiteral(" · ") + what;
}

QString _VoucherTile::subtitle(const Json& row) {
    // The day of the voucher, with " · " and the note appended only when the note is not empty.
    QString sub = dayText(row.is_object() ? row.value("date", Json()) : Json());
    const QString note = field(row, "note");
    if (!note.isEmpty()) sub += QStringLiteral(" · ") + note;
    return sub;
}

RowPainter _VoucherTile::painter() {
    return {.height =
                [](const Json& row, int width) {
                    // The row is at least as tall as the badge; at width 400 the lines wrap in 350
                    // px, and their painted height wins when it is larger.
                    return std::max(kBadge, TwoLine::paintedHeight(linesOf(row), width - kBadge - kBadgeGap));
                },
            .paint =
                [](QPainter& p, const QRect& r, const Json& row, const RowPaintState&) {
                    // The kind's tone colours the glyph, and the same colour at 10% opacity fills
                    // the badge behind it.
                    const _Kind& kind = _kindOf(field(row, "kind"));
                    const QColor tone = kind.tone();
                    QColor tint = tone;
                    tint.setAlphaF(0.10);
                    // Centres the badge vertically in the row; the half pixel rounds the centre
                    // before toRect truncates it.
                    const QRectF badge(r.left(), r.center().y() - kBadge / 2.0 + 0.5, kBadge, kBadge);
                    paintIconBadge(p, badge.toRect(), kind.icon, 20, tint, tone);
                    // Text starts past the badge and gap, matching the width used by the height
                    // function above.
                    TwoLine::paint(p, r.adjusted(kBadge + kBadgeGap, 0, 0, 0), linesOf(row));
                },
            .insets = {12, 10, 12, 10}};
}

// ---- the view

ExpensesView::ExpensesView(QWidget* parent)
    : QWidget(parent), m_choices(DateRangeChoice::standard()), _range(m_choices.value(3)) {
    // The right to add is read once, at construction: it decides whether the add button, the
    // floating button and the empty-list hint exist. _range starts as the fourth standard choice.
    const bool canAdd = Session::instance().can(perm::accountsAdd());
    const _Kind& kind = _kindOf(QString::fromLatin1(kExpense));
    // Callbacks that can run after the view is gone (detached tasks, chip and tap handlers) hold
    // this guard and do nothing once it is null.
    QPointer<ExpensesView> self(this);
    auto add = [self] {
        if (self) startDetached(self->add());
    };

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 0);
    col->setSpacing(10);
    auto* top = new QWidget;
    auto* topCol = new QVBoxLayout(top);
    topCol->setContentsMargins(0, 0, 0, 0);
    topCol->setSpacing(10);
    m_note = new _LocalNote;
    topCol->addWidget(m_note);
    m_addRow = new QWidget;
    auto* addLine = new QHBoxLayout(m_addRow);
    addLine->setContentsMargins(0, 0, 0, 0);
    addLine->addStretch(1);
    if (canAdd) {
        m_add = new WebButton(kind.addLabel, QStringLiteral("add"), add);
        m_add->setObjectName(QStringLiteral("accounts.add"));
        addLine->addWidget(m_add);
    }
    topCol->addWidget(m_addRow);
    // The filter row is left empty here; relayout() puts the chips and search box into it in the
    // order that fits the width.
    m_filters = new QBoxLayout(QBoxLayout::LeftToRight);
    m_filters->setSpacing(10);
    m_chips = new RangeChips(_range, m_choices, [self](const DateRangeChoice& r) {
        if (self) self->setRange(r);
    });
    m_search = new SearchField(QStringLiteral("Search note or account"), 350);
    // this is the connection's context, so the slot is dropped with the view and needs no guard.
    connect(m_search, &SearchField::changed, this, [this](const QString& q) { setQuery(q); });
    topCol->addLayout(m_filters);
    col->addWidget(new Constrained(top));

    // The key is stored before the list is built, so a setter called with unchanged values does
    // not reload the first page.
    m_key = key();
    m_list = new PagedList(
        loaderFor(m_query, _range), _VoucherTile::painter(),
        PagedListOptions{.pageSize = 50,
                         .id = QStringLiteral("acc_vouchers"),
                         .emptyIcon = kind.icon,
                         .emptyTitle = QStringLiteral("No entries in this period"),
                         .emptyMessage = canAdd ? QStringLiteral("Add one with \"Add expense\".") : QString(),
                         .insets = QMargins(0, 0, 0, 96),
                         .onTap = [self](const Json& row, int) {
                             // A tap opens the voucher form for the row's own kind, filled with
                             // that row.
                             if (self)
                                 startDetached(
                                     showVoucherForm(self, asStr(row.value("kind", Json())), std::optional(row)));
                         }});
    m_totalBox = new QWidget;
    auto* totalCol = new QVBoxLayout(m_totalBox);
    totalCol->setContentsMargins(0, 0, 0, 8);
    m_total = new TotalBar(QString(), QString());
    m_total->setObjectName(QStringLiteral("expensesTotal"));
    // applyPage builds the label from already translated pieces, so the text widget must not
    // translate it again.
    m_total->labelText()->setTranslated(false);  // put together from translated pieces
    totalCol->addWidget(m_total);
    // Stays hidden until a page with rows arrives.
    m_totalBox->hide();
    m_list->setHeader(m_totalBox);
    // Each page of data arrives here; applyPage keeps it in m_data so a language change can
    // rebuild the label.
    m_list->setOnData([this](const PagedData& d) { applyPage(d); });
    col->addWidget(m_list, 1);
    if (canAdd) {
        m_fab = new FloatingButton(kind.addLabel, QStringLiteral("add"), add, this);
        m_fab->setObjectName(QStringLiteral("accounts.add"));
    }

    onWideChanged(this, [this](bool wide) { relayout(wide); });
    onLangChanged(this, [this] { applyPage(m_data); });
    // Places the filters once for the current width; later changes come through onWideChanged.
    relayout(isWideLayout(this));
}

// With query "fuel" this is "v|expense|fuel|" followed by the range's label, first day and last
// day, joined with "|"; a different label with the same days still counts as a change.
QString ExpensesView::key() const {
    return QStringLiteral("v|") + QString::fromLatin1(kExpense) + QLatin1Char('|') + m_query + QLatin1Char('|') +
           _range.label + QLatin1Char('|') + _range.fromYmd() + QLatin1Char('|') + _range.toYmd();
}

void ExpensesView::setRange(const DateRangeChoice& range) {
    _range = range;
    // The chips are set too, so a range set from code is shown as selected.
    m_chips->setValue(range);
    restart();
}

void ExpensesView::setQuery(const QString& query) {
    m_query = query;
    restart();
}

void ExpensesView::restart() {
    const QString k = key();
    // An equal key means nothing the loader depends on has changed, so the loaded pages are kept.
    if (k == m_key) return;
    m_key = k;
    m_list->restart(loaderFor(m_query, _range));
}

void ExpensesView::relayout(bool wide) {
    // Both widgets are taken out first because they come back in a different order; removeWidget
    // leaves them alive.
    m_filters->removeWidget(m_chips);
    m_filters->removeWidget(m_search);
    if (wide) {
        // The chips take the free width, the search box beside them.
        m_filters->setDirection(QBoxLayout::LeftToRight);
        m_filters->addWidget(m_chips, 1);
        m_filters->addWidget(m_search, 0);
        m_search->setFixedWidth(300);
    } else {
        // Narrow: the search box sits above the chips, and its width limits are reset because
        // setFixedWidth(300) had set both minimum and maximum.
        m_filters->setDirection(QBoxLayout::TopToBottom);
        m_filters->addWidget(m_search);
        m_filters->addWidget(m_chips);
        m_search->setMinimumWidth(0);
        m_search->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // The inline add row shows only on wide layouts and only when the add button exists; the
    // floating button takes its place on narrow ones.
    m_addRow->setVisible(wide && m_add);
    if (m_fab) m_fab->setVisible(!wide);
}

void ExpensesView::applyPage(const PagedData& data) {
    m_data = data;
    const Json& rows = data.rows();
    // With no rows the total bar is hidden and its text is left unchanged.
    m_totalBox->setVisible(!rows.empty());
    if (rows.empty()) return;
    double sum = 0;
    bool whole = false;
    // The server's "sum" is preferred because it covers every matching voucher; without it only
    // the loaded rows are added, so after two pages of 50 out of 120 the total covers 100 rows
    // while the count shows data.total.
    if (data.result) {
        const auto it = data.result->raw.find("sum");
        if (it != data.result->raw.end() && it->is_number()) {
            sum = it->get<double>();
            whole = true;
        }
    }
    if (!whole)
        for (const Json& row : rows) sum += asDouble(row.is_object() ? row.value("amount", Json()) : Json());
    // The translated entry name, lower-cased, fills {kind} and the total match count fills {n}.
    const QString what = kasro::tr(_kindOf(QString::fromLatin1(kExpense)).entryName).toLower();
    m_total->labelText()->setText(
        kasro::tr(QStringLiteral("Total {kind} ({n})"), Json{{"kind", toStd(what)}, {"n", data.total}}));
    m_total->setValue(_money(sum));
}

QCoro::Task<> ExpensesView::add() {
    // The form runs in the view's context; the task ends when the opened form's task completes.
    auto opening = showVoucherForm(this, QString::fromLatin1(kExpense));
    co_await std::move(opening);
}

}  // namespace kasro

/*
 * Shows one of three statements chosen by tab chips. Profit and loss is driven by the period
 * chips, while the balance sheet and trial balance are driven by an as-at date. Each tab, range or
 * date change that alters key() makes makeLive replace the LiveView. The new loader calls _load
 * with copies of the current settings and hands the answer to apply. apply builds the current
 * tab's blocks and swaps them into a fresh section list inside m_content. Width and look changes
 * rerun apply on the LiveView's last data.
 */
#include "screens/accounts/statements_view.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/accounts/account_links.h"
#include "screens/accounts/accounts_kit.h"
#include "screens/accounts/trial_balance_phone.h"
#include "widgets/async_view.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/range_chips.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {
QCoro::Task<> stNothing() { co_return; }

// Only bs and tb pass through unchanged; any other value, including an empty one, becomes pl.
QString stTabOf(const QString& tab) {
    if (tab == QLatin1String("bs") || tab == QLatin1String("tb")) return tab;
    return QStringLiteral("pl");
}

// A wrapping muted note, used for "None" placeholders and the net profit explanation.
QWidget* stMuted(const QString& text) {
    auto* t = new KitText(text, TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    t->setFit(KitText::Fit::Wrap);
    return t;
}
}  // namespace

_StatementsView::_StatementsView(const QString& tab, QWidget* parent)
    : QWidget(parent),
      m_tab(stTabOf(tab)),
      m_choices(DateRangeChoice::standard()),
      m_range(m_choices.value(3)),
      m_asAt(_today()) {
    QPointer<_StatementsView> self(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* top = new QWidget;
    auto* topCol = new QVBoxLayout(top);
    topCol->setContentsMargins(16, 12, 16, 8);
    topCol->setSpacing(10);
    m_tabs = new FilterChipsRow({{QStringLiteral("pl"), QStringLiteral("Profit and loss")},
                                 {QStringLiteral("bs"), QStringLiteral("Balance sheet")},
                                 {QStringLiteral("tb"), QStringLiteral("Trial balance")}},
                                m_tab, [self](const QString& key) {
                                    if (self) self->setTab(key);
                                });
    topCol->addWidget(m_tabs);
    m_chips = new RangeChips(m_range, m_choices, [self](const DateRangeChoice& r) {
        if (self) self->setRange(r);
    });
    topCol->addWidget(m_chips);
    // Tapping the field opens the date picker as a detached task, guarded by the QPointer.
    m_asAtField = new DateField(QStringLiteral("As at"), m_asAt, [self] {
        if (self) startDetached(self->_pickAsAt());
    });
    m_asAtField->setFixedWidth(220);
    topCol->addWidget(m_asAtField, 0, Qt::AlignLeft);
    col->addWidget(top);
    col->addWidget(new Divider);
    auto* holder = new QWidget;
    m_holderCol = new QVBoxLayout(holder);
    m_holderCol->setContentsMargins(0, 0, 0, 0);
    col->addWidget(holder, 1);
    // Must come after the tab chips, period chips, date field and holder exist, because makeLive
    // changes their state and adds to the holder.
    makeLive();
    // The trial balance changes its form at 900; the gross profit's label is joined in the language.
    onWideChanged(this, [this](bool) {
        if (m_live && m_live->data()) apply(*m_live->data());
    });
    onLookChanged(this, [this] {
        if (m_live && m_live->data()) apply(*m_live->data());
    });
}

QString _StatementsView::key() const {
    // Holds tab, range and as-at date whatever the tab, so even a change the current tab's request
    // ignores makes the setters call makeLive.
    return QStringLiteral("st|") + m_tab + QLatin1Char('|') + m_range.label + QLatin1Char('|') + m_range.fromYmd() +
           QLatin1Char('|') + m_range.toYmd() + QLatin1Char('|') + Fmt::ymd(m_asAt);
}

QCoro::Task<Json> _StatementsView::_load(QString tab, DateRangeChoice range, QDate asAt) {
    QString path;
    ApiClient::Query query;
    // pl sends from and to. Any other tab sends only as_at, to the balance sheet for bs and to the
    // trial balance otherwise.
    if (tab == QLatin1String("pl")) {
        path = QStringLiteral("/accounts/profit-loss");
        query = {{QStringLiteral("from"), range.fromYmd()}, {QStringLiteral("to"), range.toYmd()}};
    } else {
        path = tab == QLatin1String("bs") ? QStringLiteral("/accounts/balance-sheet")
                                          : QStringLiteral("/accounts/trial-balance");
        query = {{QStringLiteral("as_at"), Fmt::ymd(asAt)}};
    }
    auto call = ApiClient::instance().get(path, query);
    const Json answer = co_await std::move(call);
    co_return asMap(answer);
}

void _StatementsView::makeLive() {
    const bool pl = m_tab == QLatin1String("pl");
    // Period chips show only for profit and loss and the date field only for the other two tabs;
    // the tab chips are kept in step with m_tab.
    m_chips->setVisible(pl);
    m_asAtField->setVisible(!pl);
    m_tabs->setSelected(m_tab);
    if (m_live) {
        // The old LiveView is taken out of the layout and hidden at once, and destroyed later by
        // the event loop.
        m_holderCol->removeWidget(m_live);
        m_live->hide();
        m_live->deleteLater();
    }
    // The old list belonged to the old content, so the pointer is cleared so that apply does not
    // try to remove it from the new layout.
    m_list = nullptr;
    m_content = new QWidget;
    auto* c = new QVBoxLayout(m_content);
    c->setContentsMargins(0, 0, 0, 0);
    // Copies of the settings go into the loader, so this LiveView keeps requesting what was
    // current when it was made.
    const QString tab = m_tab;
    const DateRangeChoice range = m_range;
    const QDate asAt = m_asAt;
    m_live = new LiveView<Json>([tab, range, asAt] { return _load(tab, range, asAt); }, m_content,
                                [this](const Json& a) { apply(a); });
    m_holderCol->addWidget(m_live);
}

void _StatementsView::setTab(const QString& tab) {
    const QString before = key();
    m_tab = stTabOf(tab);
    if (key() != before) makeLive();
}

void _StatementsView::setRange(const DateRangeChoice& range) {
    const QString before = key();
    m_range = range;
    m_chips->setValue(range);
    if (key() != before) makeLive();
}

void _StatementsView::setAsAt(const QDate& day) {
    const QString before = key();
    m_asAt = day;
    m_asAtField->setValue(day);
    if (key() != before) makeLive();
}

QCoro::Task<> _StatementsView::_pickAsAt() {
    QPointer<_StatementsView> self(this);
    // The picker allows days from _firstPickDay() up to today and yields no value on cancel. The
    // guard after the await covers the view being destroyed while the picker is open.
    auto picking = pickDate(this, DatePick{m_asAt, _firstPickDay(), _today(), kasro::tr(QStringLiteral("As at"))});
    const std::optional<QDate> day = co_await std::move(picking);
    if (!self || !day) co_return;
    setAsAt(*day);
}

QCoro::Task<> _StatementsView::reload() {
    if (!m_live) co_return;
    auto running = m_live->reload(false);
    co_await std::move(running);
}

// Each call builds a complete new list for the current tab and swaps out the previous one, so it
// can be rerun on the same data after width or look changes.
void _StatementsView::apply(const Json& answer) {
    m_answer = answer;
    QList<QWidget*> blocks;
    if (m_tab == QLatin1String("bs"))
        blocks = _balanceSheet(answer);
    else if (m_tab == QLatin1String("tb"))
        blocks = _trialBalance(answer);
    else
        blocks = _profitLoss(answer);
    auto* gap = new QWidget;
    gap->setFixedHeight(2);
    // A 2-pixel spacer is placed at the top of every tab's blocks.
    blocks.prepend(gap);
    QPointer<_StatementsView> self(this);
    auto* list = _sectionList(this, blocks, [self]() -> QCoro::Task<> { return self ? self->reload() : stNothing(); });
    auto* c = static_cast<QVBoxLayout*>(m_content->layout());
    // The old list is removed and hidden right away and destroyed later by the event loop.
    if (m_list) {
        c->removeWidget(m_list);
        m_list->hide();
        m_list->deleteLater();
    }
    m_list = list;
    c->addWidget(m_list);
}

// Wraps the children in a card under a 15-point bold title, with a 6-pixel gap after the title.
QWidget* _StatementsView::_card(const QString& title, const QList<QWidget*>& children) {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(new KitText(title, TextStyle{15, 700}));
    col->addSpacing(6);
    for (QWidget* w : children) col->addWidget(w);
    return new AppCard(inner);
}

// The code column appears only for a non-empty code and is fixed at 44 pixels so amounts line up.
// translate chooses a translated KitText or a data text for the label. With no colour given, the
// amount is red when negative and ink otherwise.
QWidget* _StatementsView::_amountRow(const QString& label, const Json& value, bool bold, const QString& code,
                                     ColorFn color, std::function<void()> onTap, bool translate) {
    auto* row = new _TapRow(std::move(onTap));
    row->setObjectName(QStringLiteral("amountRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 6);
    h->setSpacing(8);
    if (!code.isEmpty()) {
        auto* c = _dataText(code, TextStyle{12, 400, 0, 0, &AppColors::muted});
        c->setFixedWidth(44);
        h->addWidget(c);
    }
    const TextStyle style =
        bold ? TextStyle{14, 800, 0, 0, &AppColors::ink} : TextStyle{14, 500, 0, 0, &AppColors::inkSoft};
    auto* l = translate ? new KitText(label, style) : _dataText(label, style);
    l->setObjectName(QStringLiteral("label"));
    h->addWidget(l, 1);
    if (!color) color = Money::negative(asDouble(value)) ? ColorFn(&AppColors::redInk) : ColorFn(&AppColors::ink);
    auto* v = _dataText(_money(value), TextStyle{14, bold ? 800 : 600, 0, 0, color});
    v->setTabular(true);
    v->setObjectName(QStringLiteral("value"));
    h->addWidget(v);
    return row;
}

// Builds a tap callback that opens the row's ledger as a detached task and does nothing once the
// view is gone.
std::function<void()> _StatementsView::_ledger(const Json& row) {
    QPointer<_StatementsView> self(this);
    return [self, row] {
        if (self) startDetached(_openLedger(self, row));
    };
}

// One account line showing code, name and the amount under amountKey, opening that account's
// ledger when tapped.
QWidget* _StatementsView::accountRow(const Json& row, const char* amountKey) {
    return _amountRow(asStr(fieldOf(row, "name")), fieldOf(row, amountKey), false, asStr(fieldOf(row, "code")), {},
                      _ledger(row));
}

QList<QWidget*> _StatementsView::_profitLoss(const Json& a) {
    QList<QWidget*> out;
    const Json margin = fieldOf(a, "gross_margin");
    // The label is translated before the margin is appended, which is why its row is passed
    // translate = false.
    QString grossLabel = kasro::tr(QStringLiteral("Gross profit"));
    if (margin.is_number()) grossLabel += QStringLiteral(" (") + Fmt::number(asDouble(margin)) + QStringLiteral("%)");
    out << _card(QStringLiteral("Trading"),
                 {_amountRow(QStringLiteral("Sales"), fieldOf(a, "sales")),
                  _amountRow(QStringLiteral("Less discounts"), fieldOf(a, "discounts")),
                  _amountRow(QStringLiteral("Less cost of products sold"), fieldOf(a, "cogs")), new Divider,
                  _amountRow(grossLabel, fieldOf(a, "gross_profit"), true, {}, {}, {}, false)});
    QList<QWidget*> income;
    double incomeTotal = 0;
    for (const Json& row : asList(fieldOf(a, "income"))) {
        // Rows with code 3001 are skipped. The other income total is summed here from the rows
        // shown, whereas the operating expense total below is taken from the answer's
        // operating_expenses.
        if (asStr(fieldOf(row, "code")) == QLatin1String("3001")) continue;
        incomeTotal += asDouble(fieldOf(row, "amount"));
        income << accountRow(row, "amount");
    }
    if (income.isEmpty())
        income << stMuted(QStringLiteral("None"));
    else
        income << new Divider << _amountRow(QStringLiteral("Total other income"), Json(incomeTotal), true);
    out << _card(QStringLiteral("Other income"), income);
    QList<QWidget*> expenses;
    for (const Json& row : asList(fieldOf(a, "expenses"))) {
        const QString code = asStr(fieldOf(row, "code"));
        // Rows with code 4001 or 4005 are left out of the operating expense list.
        if (code == QLatin1String("4001") || code == QLatin1String("4005")) continue;
        expenses << accountRow(row, "amount");
    }
    if (expenses.isEmpty())
        expenses << stMuted(QStringLiteral("None"));
    else
        expenses << new Divider
                 << _amountRow(QStringLiteral("Total operating expenses"), fieldOf(a, "operating_expenses"), true);
    out << _card(QStringLiteral("Operating expenses"), expenses);
    const Json net = fieldOf(a, "net_profit");
    // Chooses the loss label and red colour when net_profit reads below zero, and green otherwise.
    const bool loss = asDouble(net) < 0;
    out << _card(QStringLiteral("Result"),
                 {_amountRow(QStringLiteral("Total income"), fieldOf(a, "total_income")),
                  _amountRow(QStringLiteral("Total expenses"), fieldOf(a, "total_expense")), new Divider,
                  _amountRow(loss ? QStringLiteral("Net loss") : QStringLiteral("Net profit"), net, true, {},
                             loss ? ColorFn(&AppColors::redInk) : ColorFn(&AppColors::good)),
                  stMuted(QStringLiteral("Net profit = total income minus total expenses (cost of products and "
                                         "discounts included)."))});
    return out;
}

QList<QWidget*> _StatementsView::_balanceSheet(const Json& a) {
    QList<QWidget*> out;
    // The answer's balanced flag picks the notice text and tone. All section totals are read from
    // the answer's totals map, not summed here.
    const bool balanced = asBool(fieldOf(a, "balanced"));
    out << new NoticeBox(balanced ? QStringLiteral("Balanced: assets equal liabilities plus equity.")
                                  : QStringLiteral("Not balanced: assets do not equal liabilities plus equity."),
                         balanced ? Tone::ok : Tone::bad);
    const Json totals = asMap(fieldOf(a, "totals"));
    QList<QWidget*> assets;
    for (const Json& row : asList(fieldOf(a, "assets"))) assets << accountRow(row, "balance");
    assets << new Divider << _amountRow(QStringLiteral("Total assets"), fieldOf(totals, "assets"), true);
    out << _card(QStringLiteral("Assets"), assets);
    QList<QWidget*> liabilities;
    for (const Json& row : asList(fieldOf(a, "liabilities"))) liabilities << accountRow(row, "balance");
    // Only liabilities get a "None" placeholder; the assets and equity cards always end with their
    // total rows.
    if (liabilities.isEmpty()) liabilities << stMuted(QStringLiteral("None"));
    liabilities << new Divider << _amountRow(QStringLiteral("Total liabilities"), fieldOf(totals, "liabilities"), true);
    out << _card(QStringLiteral("Liabilities"), liabilities);
    QList<QWidget*> equity;
    for (const Json& row : asList(fieldOf(a, "equity"))) equity << accountRow(row, "balance");
    equity << _amountRow(QStringLiteral("Profit to date (retained)"), fieldOf(a, "retained_earnings"));
    equity << new Divider << _amountRow(QStringLiteral("Total equity"), fieldOf(totals, "equity"), true);
    out << _card(QStringLiteral("Equity"), equity);
    out << _card(QStringLiteral("Check"),
                 {_amountRow(QStringLiteral("Total assets"), fieldOf(totals, "assets")),
                  _amountRow(QStringLiteral("Liabilities plus equity"), fieldOf(totals, "liabilities_equity"), true)});
    return out;
}

QList<QWidget*> _StatementsView::_trialBalance(const Json& a) {
    QList<QWidget*> out;
    const bool balanced = asBool(fieldOf(a, "balanced"));
    out << new NoticeBox(balanced ? QStringLiteral("Balanced: debits equal credits.")
                                  : QStringLiteral("Not balanced: debits and credits differ."),
                         balanced ? Tone::ok : Tone::bad);
    QPointer<_StatementsView> self(this);
    auto open = [self](const Json& line) {
        if (self) startDetached(_openLedger(self, line));
    };
    // The wide table or the phone layout is chosen when the blocks are built, which is why the
    // width handler in the constructor reruns apply. Both open the tapped line's ledger.
    if (isWideLayout(this))
        out << new AppCard(new _TrialTable(a, open), CardOptions{{14, 4, 14, 4}});
    else
        out << new AppCard(new TrialBalancePhone(a, open), CardOptions{{0, 0, 0, 0}});
    return out;
}

}  // namespace kasro

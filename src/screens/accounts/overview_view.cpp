/*
 * Builds the accounts overview: an optional row of quick-add buttons, the period chips, and a
 * holder whose LiveView runs _load for the chosen range and hands the merged answer to apply.
 * apply stores the answer, passes the check part to the books check and calls sync. sync tears
 * down and rebuilds the figure tiles, the money accounts card and the period card inside
 * m_figures. A range change rebuilds the whole live block through makeLive, but only when the key
 * differs, while width or look changes rerun sync on the stored answer.
 */
#include "screens/accounts/overview_view.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/accounts/account_links.h"
#include "screens/accounts/accounts_kit.h"
#include "screens/accounts/books_check.h"
#include "screens/accounts/voucher_form.h"
#include "widgets/async_view.h"
#include "widgets/flow_row.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/range_chips.h"

namespace kasro {

namespace {
// Rounds to two decimals by scaling by 100. For example, 7.126 becomes 712.6, rounds to 713 and
// gives 7.13. std::round sends halves away from zero.
double ovRound2(double v) { return std::round(v * 100.0) / 100.0; }

QString ovAsAtLine(const Json& s) {
    return kasro::tr(QStringLiteral("As at {date}"), Json{{"date", toStd(Fmt::date(asStr(fieldOf(s, "as_at"))))}});
}

// True only when net_profit is a JSON number below zero. A missing or non-numeric value never
// counts as a loss.
bool ovIsLoss(const Json& period) {
    const Json n = fieldOf(period, "net_profit");
    return n.is_number() && asDouble(n) < 0;
}

// An already finished task that reload callbacks return once the view is gone, so the caller still
// gets something to await.
QCoro::Task<> ovNothing() { co_return; }

// Gives w a zero-margin vertical layout with the given spacing and returns w itself. Callers get
// the layout back through w->layout() and cast it.
QWidget* ovColumn(QWidget* w, int spacing = 0) {
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return w;
}
}  // namespace

// costs = sales - gross profit, otherIncome = income - sales, operatingExpenses = expense - costs,
// where costs is the already rounded value. For example, sales 1000, gross 400, income 1100 and
// expense 900 give costs 600, otherIncome 100 and operatingExpenses 300.
OverviewSplit overviewSplit(const Json& period) {
    const double sales = asDouble(fieldOf(period, "sales"));
    const double gross = asDouble(fieldOf(period, "gross_profit"));
    const double income = asDouble(fieldOf(period, "income"));
    const double expense = asDouble(fieldOf(period, "expense"));
    OverviewSplit out;
    out.costs = ovRound2(sales - gross);
    out.otherIncome = ovRound2(income - sales);
    out.operatingExpenses = ovRound2(expense - out.costs);
    return out;
}

// Includes the label as well as both dates, so two choices covering the same days still give
// different keys. setRange compares these keys to decide whether to rebuild.
QString _OverviewView::keyFor(const DateRangeChoice& range) {
    return QStringLiteral("ov|") + range.label + QLatin1Char('|') + range.fromYmd() + QLatin1Char('|') + range.toYmd();
}

// The three requests run one after another. A failed summary request propagates out of the task,
// while failures of the check or loans request fall back to empty objects so the figures can still
// show.
QCoro::Task<Json> _OverviewView::_load(DateRangeChoice range) {
    const ApiClient::Query query{{QStringLiteral("from"), range.fromYmd()}, {QStringLiteral("to"), range.toYmd()}};
    auto summaryCall = ApiClient::instance().get(QStringLiteral("/accounts/summary"), query);
    const Json summary = asMap(co_await std::move(summaryCall));
    Json check = Json::object();
    try {
        auto checkCall = ApiClient::instance().get(QStringLiteral("/accounts/check"));
        check = asMap(co_await std::move(checkCall));
    } catch (...) {
        check = Json::object();
    }
    Json loans = Json::object();
    // The loans endpoint is called only when the summary lacks loans_taken or loans_given. sync
    // then reads to_pay or to_receive for whichever one is null.
    if (fieldOf(summary, "loans_taken").is_null() || fieldOf(summary, "loans_given").is_null()) {
        try {
            auto loansCall = ApiClient::instance().get(QStringLiteral("/accounts/loans"));
            const Json answer = co_await std::move(loansCall);
            loans = asMap(fieldOf(answer, "totals"));
        } catch (...) {
            loans = Json::object();
        }
    }
    // apply and sync read these keys back by name: s, check and loans.
    co_return Json{{"s", summary}, {"check", check}, {"loans", loans}};
}

_OverviewView::_OverviewView(OnOpen onOpen, QWidget* parent)
    : QWidget(parent),
      m_onOpen(std::move(onOpen)),
      m_choices(DateRangeChoice::standard()),
      m_range(m_choices.value(3)) {
    // The QPointer copies captured below make the button, chip and reload callbacks do nothing
    // once the view has been destroyed.
    QPointer<_OverviewView> self(this);
    QList<QWidget*> blocks;
    if (Session::instance().can(perm::accountsAdd())) {
        auto* row = new FlowRow(8);
        for (const auto& [key, kind] : _kinds()) {
            // Copied into a named QString so the lambda captures the key by value for each button.
            const QString k = key;
            auto* button = new WebButton(
                kind.addLabel, kind.icon,
                [self, k] {
                    if (self) startDetached(showVoucherForm(self, k));
                },
                WebButtonKind::outline);
            row->add(button);
            // Buttons are also kept in m_add so addButtons() can return them.
            m_add << button;
        }
        blocks << row;
    }
    m_chips = new RangeChips(m_range, m_choices, [self](const DateRangeChoice& r) {
        if (self) self->setRange(r);
    });
    blocks << m_chips;
    // The holder stays in the section list for the view's life, and makeLive only swaps the
    // LiveView inside m_holderCol.
    auto* holder = new QWidget;
    m_holderCol = new QVBoxLayout(holder);
    m_holderCol->setContentsMargins(0, 0, 0, 0);
    blocks << holder;
    // The list's reload callback awaits reload() while the view exists and a finished task
    // otherwise.
    m_list = _sectionList(this, blocks, [self]() -> QCoro::Task<> { return self ? self->reload() : ovNothing(); });
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_list);
    // Must run after m_holderCol exists, because makeLive adds the new LiveView to it.
    makeLive();
    // Tiles per row and colours depend on width and look, so both changes rebuild the figures from
    // m_answer. sync returns at once until a load has been applied.
    onWideChanged(this, [this](bool) { sync(); });
    onLookChanged(this, [this] { sync(); });
}

// Deletes the previous LiveView and resets the tile list, the answer and m_loaded, so sync and the
// accessors see an empty state until the new answer is applied.
void _OverviewView::makeLive() {
    delete m_live;
    m_tiles.clear();
    m_loaded = false;
    m_answer = Json::object();
    m_content = new QWidget;
    m_contentCol = new QVBoxLayout(m_content);
    m_contentCol->setContentsMargins(0, 0, 0, 0);
    m_contentCol->setSpacing(0);
    // m_figures is the 12-spaced column that sync empties and refills on each call.
    m_figures = ovColumn(new QWidget, 12);
    m_contentCol->addWidget(m_figures);
    m_contentCol->addWidget(new SectionHeader(QStringLiteral("Books check")));
    QPointer<_OverviewView> self(this);
    m_check =
        new _BooksCheck(Json::object(), [self]() -> QCoro::Task<> { return self ? self->reload() : ovNothing(); });
    m_contentCol->addWidget(new AppCard(m_check));
    // The range is copied into the loader, so this LiveView keeps requesting the range it was made
    // for even after m_range changes.
    const DateRangeChoice range = m_range;
    m_live = new LiveView<Json>([range] { return _load(range); }, m_content, [this](const Json& a) { apply(a); });
    m_holderCol->addWidget(m_live);
    // Loading starts here only if the view is already visible.
    if (isVisible()) m_live->start();
}

void _OverviewView::setRange(const DateRangeChoice& range) {
    // Choosing the same range again moves the chips but keeps the current LiveView and its data,
    // because the key does not change.
    const QString before = key();
    m_range = range;
    m_chips->setValue(range);
    if (key() != before) makeLive();
}

QCoro::Task<> _OverviewView::reload() {
    // Does nothing before a LiveView exists; otherwise it awaits that LiveView's reload.
    if (!m_live) co_return;
    auto running = m_live->reload(false);
    co_await std::move(running);
}

StatTile* _OverviewView::tile(const QString& label) const {
    // Linear search on each tile's visible label text, returning the first match or null when none
    // matches.
    for (StatTile* t : m_tiles)
        if (t->labelText()->text() == label) return t;
    return nullptr;
}

void _OverviewView::apply(const Json& answer) {
    m_answer = answer;
    m_loaded = true;
    // The books check gets its part of the answer before sync rebuilds the figures.
    m_check->setCheck(asMap(fieldOf(answer, "check")));
    sync();
}

void _OverviewView::sync() {
    // Skips the rebuild until a load has been applied and the figures column exists.
    if (!m_loaded || !m_figures) return;
    const Json s = asMap(fieldOf(m_answer, "s"));
    const Json loans = asMap(fieldOf(m_answer, "loans"));
    const Json period = asMap(fieldOf(s, "period"));
    auto* box = static_cast<QVBoxLayout*>(m_figures->layout());
    // takeAt(0) is repeated until the layout is empty, deleting each widget. The old tiles and
    // cards are destroyed this way, which is why m_tiles and both card pointers are reset below.
    while (QLayoutItem* item = box->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_tiles.clear();
    m_moneyCard = nullptr;
    m_periodCard = nullptr;

    QPointer<_OverviewView> self(this);
    // Returns a factory: each call makes a callback that forwards the section name to m_onOpen.
    // The callback does nothing if the view is gone or no callback was given.
    auto open = [self](const char* section) {
        const QString key = QString::fromLatin1(section);
        return [self, key] {
            if (self && self->m_onOpen) self->m_onOpen(key);
        };
    };
    auto redIf = [](double v) { return Money::negative(v) ? ColorFn(&AppColors::redInk) : ColorFn(); };
    const QString asAt = ovAsAtLine(s);
    double bank = 0;
    // The bank figure sums the balance of every money row except code 1001, while the cash tile
    // reads the separate cash field. For example, rows 1001:500, 1002:300 and 1003:-50 give a bank
    // figure of 250.
    for (const Json& row : asList(fieldOf(s, "money")))
        if (asStr(fieldOf(row, "code")) != QLatin1String("1001")) bank += asDouble(fieldOf(row, "balance"));
    const Json cash = fieldOf(s, "cash");
    const bool loss = ovIsLoss(period);
    const Json net = fieldOf(period, "net_profit");
    // The summary's own loan figures win, and the loans totals are used only where the summary
    // field is null.
    const Json taken = fieldOf(s, "loans_taken").is_null() ? fieldOf(loans, "to_pay") : fieldOf(s, "loans_taken");
    const Json given = fieldOf(s, "loans_given").is_null() ? fieldOf(loans, "to_receive") : fieldOf(s, "loans_given");
    // Subtitles arrive as final text, so translation is turned off for them. An empty subtitle is
    // hidden. The order of the add calls sets the order of the tiles.
    auto add = [this](StatTile* t, const QString& sub) {
        t->subText()->setTranslated(false);
        t->subText()->setText(sub);
        t->subText()->setVisible(!sub.isEmpty());
        m_tiles << t;
    };
    add(_statTile(QStringLiteral("payments"), _money(cash), QStringLiteral("Cash in hand"), {}, Tone::ok,
                  redIf(asDouble(cash))),
        asAt);
    add(_statTile(QStringLiteral("account_balance"), _money(bank), QStringLiteral("Bank and wallets"), {}, Tone::info,
                  redIf(bank)),
        asAt);
    add(_statTile(QStringLiteral("people"), _money(fieldOf(s, "receivable")), QStringLiteral("Customers udhaar"), {},
                  Tone::bad),
        asAt);
    add(_statTile(QStringLiteral("local_shipping"), _money(fieldOf(s, "payable")), QStringLiteral("Suppliers payable"),
                  {}, Tone::warn),
        asAt);
    add(_statTile(QStringLiteral("inventory_2"), _money(fieldOf(s, "stock")), QStringLiteral("Stock at cost"), {},
                  Tone::ok),
        asAt);
    // A non-numeric net profit shows as 0 and is labelled as profit.
    add(_statTile(QStringLiteral("trending_up"), _money(net.is_number() ? net : Json(0)),
                  loss ? QStringLiteral("Net loss") : QStringLiteral("Net profit"), {}, loss ? Tone::bad : Tone::ok,
                  loss ? ColorFn(&AppColors::redInk) : ColorFn(&AppColors::good), open("statements")),
        kasro::tr(m_range.label));
    add(_statTile(QStringLiteral("south_west"), _money(taken), QStringLiteral("Loans taken"), {}, Tone::warn, {},
                  open("loans")),
        kasro::tr(QStringLiteral("Left to pay back")));
    add(_statTile(QStringLiteral("north_east"), _money(given), QStringLiteral("Loans given"), {}, Tone::info, {},
                  open("loans")),
        kasro::tr(QStringLiteral("Left to receive back")));
    // Fills each row left to right and pads the last row with blank widgets. With 8 tiles, the
    // wide layout gives rows of 3, 3 and 2 plus a blank, and the narrow layout gives four rows of
    // 2.
    const int perRow = isWideLayout(this) ? 3 : 2;
    for (int i = 0; i < m_tiles.size(); i += perRow) {
        QList<QWidget*> cells;
        for (int j = i; j < i + perRow; ++j)
            cells << (j < m_tiles.size() ? static_cast<QWidget*>(m_tiles[j]) : new QWidget);
        box->addWidget(new TileRow(cells, 12));
    }

    auto* asAtText = _dataText(asAt, TextStyle{12, 400, 0, 0, &AppColors::muted});
    auto* moneyHead = new SectionHeader(QStringLiteral("Money accounts"), asAtText);
    m_moneyCard = moneyCardOf(s);
    auto* periodHead = new SectionHeader(QString());
    // The title is built already translated, so label translation is turned off to avoid
    // translating it twice.
    periodHead->titleLabel()->setTranslated(false);
    periodHead->titleLabel()->setText(
        kasro::tr(QStringLiteral("Period: {range}"), Json{{"range", toStd(kasro::tr(m_range.label))}}));
    m_periodCard = periodCardOf(s);
    box->addWidget(new DeskColumns({moneyHead, m_moneyCard}, {periodHead, m_periodCard}, 12));
}

// Lists every money row with a tap that opens its ledger. The total adds every balance, including
// the code 1001 row that the bank tile leaves out; with the rows above it is 750.
QWidget* _OverviewView::moneyCardOf(const Json& s) {
    auto* inner = ovColumn(new QWidget);
    auto* col = static_cast<QVBoxLayout*>(inner->layout());
    double total = 0;
    QPointer<_OverviewView> self(this);
    for (const Json& row : asList(fieldOf(s, "money"))) {
        const double balance = asDouble(fieldOf(row, "balance"));
        total += balance;
        // The row is captured by value, so the tap opens the ledger for the data as it was when
        // the card was built.
        auto* line = new _TapRow([self, row] {
            if (self) startDetached(_openLedger(self, row));
        });
        line->setObjectName(QStringLiteral("moneyRow"));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 10, 0, 10);
        h->setSpacing(12);
        h->addWidget(new IconBadge(QStringLiteral("account_balance_wallet"), Tone::ok, 36));
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        auto* name = _dataText(asStr(fieldOf(row, "name")), TextStyle{14, 700});
        names->addWidget(name);
        auto* code = _dataText(asStr(fieldOf(row, "code")), TextStyle{12, 400, 0, 0, &AppColors::muted});
        names->addWidget(code);
        h->addLayout(names, 1);
        // Shows the balance as returned, with its currency, in red when it is negative.
        auto* amount =
            _dataText(Fmt::money(fieldOf(row, "balance"), _cur()),
                      TextStyle{14, 700, 0, 0, Money::negative(balance) ? ColorFn(&AppColors::redInk) : ColorFn()});
        amount->setTabular(true);
        h->addWidget(amount);
        col->addWidget(line);
        col->addWidget(new Divider);
    }
    auto* totalRow = new QWidget;
    auto* t = new QHBoxLayout(totalRow);
    t->setContentsMargins(0, 12, 0, 0);
    t->addWidget(new KitText(QStringLiteral("Total money"), TextStyle{14, 700}), 1);
    auto* sum = _dataText(_money(total), TextStyle{17, 800});
    sum->setTabular(true);
    t->addWidget(sum);
    col->addWidget(totalRow);
    return new AppCard(inner);
}

// Lists sales, the derived costs, gross profit, the derived other income and operating expenses,
// then net profit in bold, in red for a loss and green for a profit.
QWidget* _OverviewView::periodCardOf(const Json& s) {
    const Json period = asMap(fieldOf(s, "period"));
    const OverviewSplit split = overviewSplit(period);
    const bool loss = ovIsLoss(period);
    auto* inner = ovColumn(new QWidget);
    auto* col = static_cast<QVBoxLayout*>(inner->layout());
    col->addWidget(new InfoRow(QStringLiteral("Sales"), _money(fieldOf(period, "sales"))));
    col->addWidget(new InfoRow(QStringLiteral("Cost of products and discounts"), _money(split.costs)));
    const Json gross = fieldOf(period, "gross_profit");
    col->addWidget(new InfoRow(QStringLiteral("Gross profit"), _money(gross), false,
                               Money::negative(asDouble(gross)) ? ColorFn(&AppColors::redInk) : ColorFn()));
    col->addWidget(new InfoRow(QStringLiteral("Other income"), _money(split.otherIncome)));
    col->addWidget(new InfoRow(QStringLiteral("Operating expenses"), _money(split.operatingExpenses)));
    const Json net = fieldOf(period, "net_profit");
    col->addWidget(new InfoRow(loss ? QStringLiteral("Net loss") : QStringLiteral("Net profit"),
                               _money(net.is_number() ? net : Json(0)), true,
                               loss ? ColorFn(&AppColors::redInk) : ColorFn(&AppColors::good)));
    return new AppCard(inner);
}

}  // namespace kasro

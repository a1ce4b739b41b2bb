/*
 * Builds the journal screen: range chips, account and source drop-downs and a search field drive a
 * paged list of book lines read from /accounts/journal, with a totals card as the list's header.
 * Each setter stores its filter and calls restart, which rebuilds the list's loader only when the
 * joined key of all filters differs from the last one used. The chart of accounts loads in the
 * background and then fills the account drop-down. A change of look refills both drop-downs. A
 * change of width moves the filter widgets between a one-row and a two-row grid.
 */
#include "screens/accounts/journal_view.h"

#include <QGridLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "core/detached_task.h"
#include "core/money.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/accounts/accounts_kit.h"
#include "screens/accounts/ledger_parts.h"
#include "screens/accounts/voucher_form.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/range_chips.h"
#include "widgets/search_field.h"

namespace kasro {

namespace {

// One page of the journal for the filters.
PagedView::Loader loaderFor(QString from, QString to, QString q, QString account, QString source) {
    // The filters are captured by value, so every page of one list asks with the same filters
    // while PagedList supplies the limit and offset. A filter change builds a new loader rather
    // than changing this one.
    return [from, to, q, account, source](int limit, qint64 offset) {
        return PageResult::get(QStringLiteral("/accounts/journal"),
                               {{QStringLiteral("from"), from},
                                {QStringLiteral("to"), to},
                                {QStringLiteral("q"), q},
                                {QStringLiteral("account"), account},
                                {QStringLiteral("ref_type"), source}},
                               limit, offset);
    };
}

// A drop-down under its label (translated).
QWidget* labelled(const QString& label, QWidget* field) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(new KitText(label, TextStyle{12.5, 600, 0, 0, &AppColors::muted}));
    col->addWidget(field);
    return box;
}

}  // namespace

// ---- the totals card

_JournalTotals::_JournalTotals(QWidget* parent) : QWidget(parent) {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new KitText(QStringLiteral("Totals"), TextStyle{15, 700}));
    m_pill = new Pill(QStringLiteral("Equal"), Tone::ok);
    head->addWidget(m_pill);
    head->addStretch(1);
    col->addLayout(head);
    m_debit = new InfoRow(QStringLiteral("Total debit"), QString());
    m_credit = new InfoRow(QStringLiteral("Total credit"), QString());
    col->addWidget(m_debit);
    col->addWidget(m_credit);
    m_note = new KitText(QStringLiteral("With an account, source or search filter only some lines of each event "
                                        "show, so the two totals can differ."),
                         TextStyle{12, 400, 0, 0, &AppColors::muted});
    col->addWidget(m_note);
    auto* box = new QVBoxLayout(this);
    // The bottom margin of 8 keeps the card apart from the first list row beneath it.
    box->setContentsMargins(0, 0, 0, 8);
    box->addWidget(new AppCard(inner, CardOptions{.insets = QMargins(16, 12, 16, 12)}));
    set(Json(), false);
}

void _JournalTotals::set(const Json& totals, bool filtered) {
    // _lineAmount turns a missing or non-finite sum into 0. An empty Json therefore shows two zero
    // sums under "Equal".
    const double debit = _lineAmount(totals, "debit");
    const double credit = _lineAmount(totals, "credit");
    // For example, debit 1500 and credit 1500 give "Equal" in the ok tone, and 1500 against 1400
    // gives "Not equal" in the bad tone.
    const bool equal = Money::same(debit, credit);
    m_pill->setText(equal ? QStringLiteral("Equal") : QStringLiteral("Not equal"));
    m_pill->setTone(equal ? Tone::ok : Tone::bad);
    // With a filter active only part of each event is listed, so a balance check would mislead.
    // The pill is hidden and the note takes its place.
    m_pill->setVisible(!filtered);
    m_debit->setValue(_money(debit));
    m_credit->setValue(_money(credit));
    m_note->setVisible(filtered);
}

// ---- the view

JournalView::JournalView(QWidget* parent)
    : QWidget(parent), m_ranges(DateRangeChoice::standard()), m_range(m_ranges.value(3, DateRangeChoice::allTime())) {
    // m_range starts at the fourth standard range, or at all time when the standard list has fewer
    // than four.
    auto* top = new QWidget;
    auto* topCol = new QVBoxLayout(top);
    topCol->setContentsMargins(0, 0, 0, 0);
    topCol->setSpacing(10);
    topCol->addWidget(new _LocalNote);
    // A chip choice goes through setRange, the same path the other filters take.
    m_chips = new RangeChips(m_range, m_ranges, [this](const DateRangeChoice& r) { setRange(r); });
    topCol->addWidget(m_chips);

    m_accountBox = new KitCombo(40);
    m_sourceBox = new KitCombo(40);
    // Long account names are cut, never widen the page.
    for (KitCombo* box : {m_accountBox, m_sourceBox}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Together with the Ignored horizontal policy, the layout can give the combo any width,
        // and it still measures about six characters of content.
        box->setMinimumContentsLength(6);
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    m_searchField = new SearchField(QStringLiteral("Search description"));
    connect(m_searchField, &SearchField::changed, this, [this](const QString& text) { setSearch(text); });
    // QComboBox emits activated only on a user choice, so the programmatic rebuilds in
    // fillAccounts never come back here. Item data 0 marks "All accounts" and maps to no account.
    // An entry with data 17 gives setAccount(17).
    connect(m_accountBox, &QComboBox::activated, this, [this](int index) {
        const qint64 id = m_accountBox->itemData(index).toLongLong();
        setAccount(id == 0 ? std::nullopt : std::optional<qint64>(id));
    });
    // The "All sources" entry carries an empty string, which setSource stores as "no source
    // filter".
    connect(m_sourceBox, &QComboBox::activated, this,
            [this](int index) { setSource(m_sourceBox->itemData(index).toString()); });
    m_filters = new QWidget;
    // The drop-downs' fixed widths of the wide row never hold a window back from the narrow layout.
    m_filters->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_grid = new QGridLayout(m_filters);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(8);
    topCol->addWidget(m_filters);

    m_totals = new _JournalTotals;
    // The tap handler can run after the view is gone, so it checks this guard before it starts
    // opening a record.
    QPointer<JournalView> self(this);
    m_list = new PagedList(
        loaderFor({}, {}, {}, {}, {}),
        RowPainter{.height =
                       [](const Json& row, int width) {
                           // In the journal a card shows no running balance but does show the
                           // account. Height and paint both use the shared layout cache, so they
                           // agree.
                           return _LineTile{row, false, true}.height(width);
                       },
                   .paint =
                       [](QPainter& p, const QRect& r, const Json& row, const RowPaintState&) {
                           _LineTile{row, false, true}.paint(p, r);
                       }},
        PagedListOptions{.pageSize = 50,
                         .id = QStringLiteral("acc_journal"),
                         .emptyIcon = QStringLiteral("menu_book"),
                         .emptyTitle = QStringLiteral("No entries in this period"),
                         .emptyMessage = QStringLiteral("Sales, payments, purchases, supplier payments, opening "
                                                        "balances and stock changes post here by themselves. Your own "
                                                        "entries come from Overview, Cash / Bank and Expenses."),
                         .insets = QMargins(16, 8, 16, 24),
                         .onTap = [self](const Json& row, int) {
                             if (self && _LineTile{row, false, true}.tappable()) startDetached(self->_open(row));
                         }});
    // The totals card sits at the head of the list and scrolls with the rows.
    m_list->setHeader(m_totals);
    // Every data arrival refreshes the totals from that answer, using the filtered state at that
    // moment.
    m_list->setOnData([this](const PagedData& d) { showTotals(d); });
    // The key is seeded here, so a setter that leaves every filter as it was does not restart the
    // list.
    m_key = listKey();

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto* topBox = new QWidget;
    auto* topPad = new QVBoxLayout(topBox);
    topPad->setContentsMargins(16, 12, 16, 4);
    topPad->addWidget(new Constrained(top));
    box->addWidget(topBox);
    box->addWidget(m_list, 1);

    onWideChanged(this, [this](bool wide) { placeFilters(wide); });
    placeFilters(isWideLayout(this));
    onLookChanged(this, [this] {
        // Setting the count to -1 defeats fillAccounts' early return, so the "All accounts" entry
        // is rebuilt in the new language. fillSources always rebuilds.
        m_accountsFilled = -1;
        fillAccounts();
        fillSources();
    });
    fillAccounts();
    fillSources();
    // The chart arrives later. Until then the account drop-down holds only "All accounts".
    startDetached(_loadChart());
}

void JournalView::placeFilters(bool wide) {
    while (m_grid->count() > 0) delete m_grid->takeAt(0);
    // Everything is hidden first, and the field helper and the search field show again only what
    // this layout uses.
    for (QWidget* w : m_filters->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->hide();
    static const char* kAccountField = "accountField";
    static const char* kSourceField = "sourceField";
    auto field = [this](const char* name, const QString& label, QWidget* combo) {
        // The labelled wrappers are found by object name and reused. The first call creates them,
        // so each combo is wrapped only once.
        auto* found = m_filters->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        if (!found) {
            found = labelled(label, combo);
            found->setObjectName(QString::fromLatin1(name));
            found->setParent(m_filters);
        }
        found->show();
        return found;
    };
    QWidget* account = field(kAccountField, QStringLiteral("Account"), m_accountBox);
    QWidget* source = field(kSourceField, QStringLiteral("Source"), m_sourceBox);
    // On the first call the search field has no parent yet. Later calls leave it where it is.
    m_searchField->setParent(m_filters);
    m_searchField->show();
    if (wide) {
        // setFixedWidth sets both the minimum and the maximum width. The narrow branch undoes both
        // so the fields can share the row.
        account->setFixedWidth(260);
        source->setFixedWidth(200);
        m_grid->addWidget(account, 0, 0, Qt::AlignBottom);
        m_grid->addWidget(source, 0, 1, Qt::AlignBottom);
        m_grid->addWidget(m_searchField, 0, 2, Qt::AlignBottom);
        m_grid->setColumnStretch(0, 0);
        m_grid->setColumnStretch(1, 0);
        m_grid->setColumnStretch(2, 1);
    } else {
        for (QWidget* w : {account, source}) {
            w->setMinimumWidth(0);
            w->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        // In the narrow layout the search field spans both columns of row 0, and the two
        // drop-downs split row 1 evenly. Column 2's stretch is cleared because it is unused here.
        m_grid->addWidget(m_searchField, 0, 0, 1, 2);
        m_grid->addWidget(account, 1, 0);
        m_grid->addWidget(source, 1, 1);
        m_grid->setColumnStretch(0, 1);
        m_grid->setColumnStretch(1, 1);
        m_grid->setColumnStretch(2, 0);
    }
}

bool JournalView::filtered() const {
    // The date range is not counted, matching the totals note, which names only the account,
    // source and search filters.
    return m_account.has_value() || !m_source.isEmpty() || !m_search.trimmed().isEmpty();
}

QString JournalView::listKey() const {
    // For example, search "rent", account 12 and no source give "rent|12||", followed by the
    // range's label and its two dates joined the same way.
    return QStringList{m_search,          m_account ? QString::number(*m_account) : QString(),
                       m_source,          m_range.label,
                       m_range.fromYmd(), m_range.toYmd()}
        .join(QLatin1Char('|'));
}

void JournalView::restart() {
    const QString key = listKey();
    // Choosing the same entry again, or typing only spaces, gives an equal key and leaves the list
    // and its scroll position alone.
    if (key == m_key) return;
    m_key = key;
    m_list->restart(loaderFor(m_range.fromYmd(), m_range.toYmd(), m_search,
                              m_account ? QString::number(*m_account) : QString(), m_source));
}

void JournalView::setRange(const DateRangeChoice& range) {
    m_range = range;
    m_chips->setValue(range);
    restart();
}

void JournalView::setAccount(std::optional<qint64> id) {
    m_account = id;
    // The rebuild re-selects the entry whose data matches the new account, so the drop-down and
    // m_account stay in step.
    fillAccounts();
    restart();
}

void JournalView::setSource(const QString& refType) {
    m_source = refType;
    fillSources();
    restart();
}

void JournalView::setSearch(const QString& text) {
    // Trimming makes "rent " and "rent" give one key, so the list does not restart.
    m_search = text.trimmed();
    restart();
}

void JournalView::fillAccounts() {
    const int n = int(m_chart.size());
    // The rebuild is skipped while both the chart's size and the chosen account are unchanged. The
    // initial value of -1 forces the first rebuild.
    if (n == m_accountsFilled && m_account == m_accountFilledFor) return;
    m_accountsFilled = n;
    m_accountFilledFor = m_account;
    // The blocker keeps the combo's own signals quiet while its items are cleared and added back.
    const QSignalBlocker quiet(m_accountBox);
    m_accountBox->clear();
    m_accountBox->addItem(kasro::tr(QStringLiteral("All accounts")), QVariant(qint64(0)));
    for (const Json& a : m_chart)
        m_accountBox->addItem(asStr(fieldOf(a, "code")) + QLatin1Char(' ') + asStr(fieldOf(a, "name")),
                              QVariant(asInt(fieldOf(a, "id"))));
    const int at = m_accountBox->findData(QVariant(m_account.value_or(0)));
    // When the chosen account is not among the loaded entries, the first entry, "All accounts", is
    // shown.
    m_accountBox->setCurrentIndex(at < 0 ? 0 : at);
}

void JournalView::fillSources() {
    const QSignalBlocker quiet(m_sourceBox);
    m_sourceBox->clear();
    m_sourceBox->addItem(kasro::tr(QStringLiteral("All sources")), QString());
    for (const auto& [type, label] : sourceLabels()) m_sourceBox->addItem(kasro::tr(label), type);
    const int at = m_sourceBox->findData(m_source);
    m_sourceBox->setCurrentIndex(at < 0 ? 0 : at);
}

void JournalView::showTotals(const PagedData& d) {
    // The totals come from the whole answer, not the shown rows. Without a result the card gets a
    // missing value and shows zero sums.
    const Json& totals = d.result ? fieldOf(d.result->raw, "totals") : fieldOf(Json(), "totals");
    m_totals->set(totals, filtered());
}

QCoro::Task<> JournalView::_loadChart() {
    QPointer<JournalView> self(this);
    Json chart;
    try {
        auto loading = kasro::_loadChart();
        chart = co_await loading;
    } catch (...) {
        co_return;  // only "All accounts" is offered then
    }
    // The view may have been destroyed while the chart loaded, so nothing is touched after the
    // await without this check.
    if (!self) co_return;
    // An answer that is not an array counts as an empty chart. A new size then makes fillAccounts
    // rebuild.
    m_chart = chart.is_array() ? std::move(chart) : Json::array();
    fillAccounts();
}

QCoro::Task<> JournalView::_open(Json line) {
    auto opening = _openSource(this, std::move(line));
    co_await opening;
}

}  // namespace kasro

/*
 * Builds the loans section: it fetches per-person loan totals for the chosen date range, then
 * shows two stat tiles, a Not settled/All filter and one card per person, and it opens the loan
 * form or a person's history from those cards. _LoansView owns a LiveView that makeLive rebuilds
 * whenever the range key changes. The LiveView hands each answer to apply, which stores it and
 * calls sync to rebuild the tiles, the chip counts and the cards. Cards are built in chunks by
 * moreCards as the list scrolls. The form and history dialogs each end with a reload, and a
 * history tile's delete reloads the history list through the callback its body gives it.
 */
#include "screens/accounts/loans_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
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
#include "screens/accounts/loan_form.h"
#include "widgets/async_view.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/range_chips.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {
// A task that finishes at once. Guarded callbacks return it when their object is gone, so callers
// still get a task to await.
QCoro::Task<> lnNothing() { co_return; }

// Cards made at a time: the first paint of a long list costs only these.
constexpr int kLoanCardChunk = 30;

// Formats a count with no decimals, e.g. 7 for the chip label "All (7)".
QString lnWhole(double v) { return Fmt::number(v, 0); }

// The delete's answer, an empty map when it answers lnNothing: only a failure counts as none.
QCoro::Task<Json> lnDeleted(QString path) {
    auto call = ApiClient::instance().del(path);
    const Json answer = co_await std::move(call);
    // Only null is replaced; any other answer is passed on unchanged.
    co_return answer.is_null() ? Json::object() : answer;
}
}  // namespace

// ---- one side of a card

_LoanSide::_LoanSide(const QString& title, double amount, const QString& detail, bool taken,
                     std::optional<Action> action, QWidget* parent)
    : QWidget(parent), m_settled(Money::same(amount, 0)) {
    // m_settled is fixed once here, by comparing the amount with zero through Money::same rather
    // than ==. It decides both the Settled pill and the muted ink.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 4);
    row->setSpacing(10);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    m_title = new KitText(title, TextStyle{12.5, 600, 0, 0, &AppColors::muted});
    head->addWidget(m_title);
    if (m_settled) {
        m_pill = new Pill(QStringLiteral("Settled"), Tone::ok);
        head->addWidget(m_pill);
    }
    head->addStretch(1);
    col->addLayout(head);
    // Settled wins over the side, so a settled taken side is muted, not red. Otherwise a taken
    // side is red and a given side is teal.
    ColorFn ink = m_settled ? ColorFn(&AppColors::muted)
                  : taken   ? ColorFn(&AppColors::redInk)
                            : ColorFn(&AppColors::teal800);
    m_amount = _dataText(_money(amount), TextStyle{20, 800, 0, 0, ink});
    m_amount->setTabular(true);
    col->addWidget(m_amount);
    auto* d = _dataText(detail, TextStyle{12, 400, 0, 0, &AppColors::muted});
    d->setFit(KitText::Fit::Elide);
    col->addWidget(d);
    row->addLayout(col, 1);
    // The button exists only when the caller passes an action. personCard passes one only to a
    // user with the add right, and only when Money::owes holds for the amount.
    if (action) {
        m_action =
            new KitButton(action->label, Icon(), std::function<ButtonStyle(const QWidget*)>(&outlinedButtonStyle));
        m_action->setOnPressed(action->run);
        row->addWidget(m_action, 0, Qt::AlignVCenter);
    }
}

// Paints only a one-pixel line across the top, which divides this side from what is above it in
// the card; the child widgets draw everything else.
void _LoanSide::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), AppColors::line());
}

// ---- the history

_LoanEntryTile::_LoanEntryTile(Json voucher, std::function<QCoro::Task<>()> reload, QWidget* parent)
    : QWidget(parent), m_voucher(std::move(voucher)), m_reload(std::move(reload)) {
    // An unknown kind still gets a row. It shows the raw kind with a generic handshake icon and is
    // handled as money in.
    const QString kind = asStr(fieldOf(m_voucher, "kind"));
    const auto& kinds = _loanKinds();
    const auto it = kinds.constFind(kind);
    const bool known = it != kinds.cend();
    // Unknown kinds default to money in, which picks the debit name, a plus sign and teal.
    const bool moneyIn = known ? it->moneyIn : true;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 8, 4, 8);
    row->setSpacing(12);
    if (known) {
        // The kind is copied into the lambda, so the icon keeps its own value and asks color() for
        // the theme in force each time.
        const _LoanKind k = *it;
        row->addWidget(new IconGlyph(k.icon, 24, [k] { return k.color(); }), 0, Qt::AlignTop);
    } else {
        row->addWidget(new IconGlyph(QStringLiteral("handshake"), 24, &AppColors::inkSoft), 0, Qt::AlignTop);
    }
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    m_title = new KitText(known ? it->label : kind, TextStyle{14, 700});
    // Only known labels are translated; a raw kind from the server is shown as it is.
    m_title->setTranslated(known);
    m_title->setFit(KitText::Fit::Elide);
    col->addWidget(m_title);
    // The subtitle is the date, then the voucher number, then debit_name when money comes in or
    // credit_name when it goes out.
    QStringList parts{Fmt::date(asStr(fieldOf(m_voucher, "date"))), asStr(fieldOf(m_voucher, "no")),
                      asStr(fieldOf(m_voucher, moneyIn ? "debit_name" : "credit_name"))};
    const QString note = asStr(fieldOf(m_voucher, "note"));
    // The note is appended only when it is not empty, so no separator trails the subtitle.
    if (!note.isEmpty()) parts << note;
    m_subtitle = _dataText(parts.join(QStringLiteral(" · ")), TextStyle{12, 400, 0, 0, &AppColors::muted});
    m_subtitle->setMaxLines(2);
    col->addWidget(m_subtitle);
    row->addLayout(col, 1);
    m_amount =
        _dataText((moneyIn ? QStringLiteral("+") : QStringLiteral("-")) + _money(fieldOf(m_voucher, "amount")),
                  TextStyle{14, 800, 0, 0, moneyIn ? ColorFn(&AppColors::teal800) : ColorFn(&AppColors::redInk)});
    m_amount->setTabular(true);
    row->addWidget(m_amount, 0, Qt::AlignVCenter);
    // The delete button is made only for users with the accounts delete right; other users get no
    // control.
    if (Session::instance().can(perm::accountsDelete())) {
        QPointer<_LoanEntryTile> self(this);
        auto redStyle = [](const QWidget* w) {
            ButtonStyle s = textButtonStyle(w);
            s.foreground = &AppColors::redInk;
            return s;
        };
        m_delete = new KitButton(QString(), QStringLiteral("delete_outline"),
                                 std::function<ButtonStyle(const QWidget*)>(redStyle));
        m_delete->setToolTip(kasro::tr(QStringLiteral("Delete")));
        // The QPointer turns a press after the tile is gone into a no-op. The delete runs
        // detached, so the press handler returns at once.
        m_delete->setOnPressed([self] {
            if (self) startDetached(self->_delete());
        });
        row->addWidget(m_delete, 0, Qt::AlignVCenter);
    }
}

QCoro::Task<> _LoanEntryTile::_delete() {
    // self is checked after each await, because the tile can be destroyed while the question or
    // the request is pending, for example when the history list is rebuilt.
    QPointer<_LoanEntryTile> self(this);
    const QString no = asStr(fieldOf(m_voucher, "no"));
    auto asking =
        confirmDialog(this, QStringLiteral("Delete this entry?"),
                      kasro::tr(QStringLiteral("{no} will be removed from your books."), Json{{"no", toStd(no)}}),
                      QStringLiteral("Delete"), ConfirmOptions{.danger = true});
    const bool yes = co_await std::move(asking);
    // Nothing is sent if the user says no, if the tile was destroyed during the question, or if
    // dataChangesReach(this) is false.
    if (!self || !yes || !dataChangesReach(this)) co_return;
    // The voucher's id builds the path, e.g. id 42 gives /accounts/vouchers/42.
    const QString path = QStringLiteral("/accounts/vouchers/") + QString::number(asInt(fieldOf(m_voucher, "id")));
    // apiCall receives a function that makes the request, not a request already running.
    const std::function<QCoro::Task<Json>()> request = [path] { return lnDeleted(path); };
    auto call = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await std::move(call);
    // A failure is already shown; the list stays as it was.
    if (!self || !answer) co_return;
    // The reload comes from the history body and refreshes that list, which can rebuild its rows
    // and so delete this tile. Nothing of the tile is used after it.
    if (m_reload) {
        auto reloading = m_reload();
        co_await std::move(reloading);
    }
}

namespace {
// The content of the history sheet: a head with the party's name, a LiveView that loads the
// party's loan vouchers and lists them as tiles, and a Close button.
class _LoanHistoryBody : public QWidget {
public:
    _LoanHistoryBody(const QString& party, AppSheet* sheet) {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(4, 4, 4, 4);
        col->setSpacing(10);
        auto* head = new QHBoxLayout;
        head->setSpacing(10);
        head->addWidget(new IconGlyph(QStringLiteral("history"), 22, &AppColors::teal800));
        auto* title = _dataText(party, TextStyle{17, 700});
        title->setFit(KitText::Fit::Elide);
        head->addWidget(title, 1);
        col->addLayout(head);
        m_rows = new QWidget;
        auto* rowsCol = new QVBoxLayout(m_rows);
        rowsCol->setContentsMargins(0, 0, 0, 0);
        rowsCol->setSpacing(0);
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* inner = new QWidget;
        auto* innerCol = new QVBoxLayout(inner);
        innerCol->setContentsMargins(0, 0, 0, 0);
        innerCol->addWidget(m_rows);
        innerCol->addStretch(1);
        scroll->setWidget(inner);
        // The party is copied into the loader, so every reload asks for the same party.
        const QString p = party;
        m_live = new LiveView<Json>([p]() -> QCoro::Task<Json> { return load(p); }, scroll,
                                    [this](const Json& list) { apply(list); });
        // A fixed size keeps the sheet the same whether the list is empty or long; the scroll area
        // takes the overflow.
        m_live->setFixedSize(480, 420);
        m_live->setObjectName(QStringLiteral("loanHistory"));
        col->addWidget(m_live, 1);
        auto* close = new KitButton(QStringLiteral("Close"), Icon(),
                                    std::function<ButtonStyle(const QWidget*)>(&textButtonStyle));
        // Guarded so that a Close press after the sheet is gone does nothing.
        QPointer<AppSheet> s(sheet);
        close->setOnPressed([s] {
            if (s) s->closeWith(true);
        });
        col->addWidget(close, 0, Qt::AlignRight);
    }

private:
    // Asks for vouchers of kind loans for this party; apply sees the answer as asList returns it.
    static QCoro::Task<Json> load(QString party) {
        auto call = ApiClient::instance().get(
            QStringLiteral("/accounts/vouchers"),
            {{QStringLiteral("kind"), QStringLiteral("loans")}, {QStringLiteral("party"), party}});
        const Json answer = co_await std::move(call);
        co_return asList(answer);
    }
    // Old rows are hidden and deleted later rather than at once, since this can run while one of
    // those tiles is still awaiting inside its own delete.
    void apply(const Json& list) {
        auto* col = static_cast<QVBoxLayout*>(m_rows->layout());
        while (QLayoutItem* item = col->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        if (list.empty()) {
            col->addWidget(new EmptyState(QStringLiteral("handshake"), QStringLiteral("No loans yet")));
            return;
        }
        // Each tile's reload holds only a guarded pointer to the LiveView; once the view is gone,
        // the reload returns lnNothing.
        QPointer<LiveView<Json>> live(m_live);
        const std::function<QCoro::Task<>()> reload = [live]() -> QCoro::Task<> {
            return live ? live->reload(false) : lnNothing();
        };
        bool first = true;
        for (const Json& v : list) {
            // Dividers go only between tiles, so n entries give n−1 dividers.
            if (!first) col->addWidget(new Divider);
            first = false;
            col->addWidget(new _LoanEntryTile(v, reload));
        }
    }
    QWidget* m_rows;
    LiveView<Json>* m_live;
};
}  // namespace

// The sheet's result type is bool, matching the body's closeWith(true). The result is not used;
// the task only completes when the sheet closes.
QCoro::Task<> showLoanHistory(QWidget* context, QString party) {
    QPointer<QWidget> guard(context);
    std::function<QWidget*(AppSheet*)> build = [party](AppSheet* sheet) -> QWidget* {
        return new _LoanHistoryBody(party, sheet);
    };
    auto opening = showAppSheet<bool>(guard, build, SheetOptions{.maxWidth = 540});
    co_await std::move(opening);
}

// ---- the section

bool _LoansView::openPerson(const Json& person) {
    // A person is open when either balance differs from zero under Money::same. E.g. to_pay 0 with
    // to_receive 500 is open; both 0 is settled.
    return !Money::same(asDouble(fieldOf(person, "to_pay")), 0) ||
           !Money::same(asDouble(fieldOf(person, "to_receive")), 0);
}

// The range is taken by value, because the LiveView's loader calls this later with its own copy.
QCoro::Task<Json> _LoansView::_load(DateRangeChoice range) {
    auto call = ApiClient::instance().get(QStringLiteral("/accounts/loans"), {{QStringLiteral("from"), range.fromYmd()},
                                                                              {QStringLiteral("to"), range.toYmd()}});
    const Json answer = co_await std::move(call);
    co_return asMap(answer);
}

// Label and both dates make up the key, so setRange rebuilds the LiveView only when one of the
// three changes. Choosing the current chip again keeps the loaded data.
QString _LoansView::key() const {
    return QStringLiteral("loans|") + m_range.label + QLatin1Char('|') + m_range.fromYmd() + QLatin1Char('|') +
           m_range.toYmd();
}

// A one-day range shows a single date; any other shows "<from> to <to>". The tiles' period text
// uses it.
QString _LoansView::_periodText() const {
    const QString from = m_range.fromYmd(), to = m_range.toYmd();
    if (from == to) return Fmt::date(from);
    return Fmt::date(from) + QStringLiteral(" to ") + Fmt::date(to);
}

// value(3) picks the fourth standard choice as the starting range, or a default DateRangeChoice if
// the list is shorter.
_LoansView::_LoansView(QWidget* parent)
    : QWidget(parent), m_choices(DateRangeChoice::standard()), m_range(m_choices.value(3)) {
    // Before the chips are made: the counted labels are joined in the new language before the chips
    // translate what they hold.
    onLookChanged(this, [this] { sync(); });
    // The lambdas stored in child widgets capture this QPointer, so a late call after the view is
    // gone does nothing.
    QPointer<_LoansView> self(this);
    QList<QWidget*> blocks;
    // The two add buttons are made only for users who may add entries; otherwise m_add stays
    // empty.
    if (Session::instance().can(perm::accountsAdd())) {
        auto* buttons = new QWidget;
        auto* row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addStretch(0);
        auto* given = new WebButton(
            QStringLiteral("Loan given"), QStringLiteral("north_east"),
            [self] {
                if (self) self->openForm(QStringLiteral("loan_given"), std::nullopt, std::nullopt);
            },
            WebButtonKind::outline);
        auto* taken = new WebButton(QStringLiteral("Loan taken"), QStringLiteral("south_west"), [self] {
            if (self) self->openForm(QStringLiteral("loan_taken"), std::nullopt, std::nullopt);
        });
        row->addWidget(given);
        row->addWidget(taken);
        row->addStretch(1);
        m_add << given << taken;
        // The row's items are stretch, given, taken, stretch, at indexes 0–3. When wide, index 0
        // takes the space and pushes the buttons right. When narrow, index 3 takes it and they sit
        // left.
        onWideChanged(buttons, [row](bool wide) {
            row->setStretch(0, wide ? 1 : 0);
            row->setStretch(3, wide ? 0 : 1);
        });
        blocks << buttons;
    }
    m_chips = new RangeChips(m_range, m_choices, [self](const DateRangeChoice& r) {
        if (self) self->setRange(r);
    });
    blocks << m_chips;
    auto* holder = new QWidget;
    m_holderCol = new QVBoxLayout(holder);
    m_holderCol->setContentsMargins(0, 0, 0, 0);
    blocks << holder;
    // The callback handed to _sectionList is guarded: once the view is gone it returns lnNothing
    // instead of touching the view.
    m_list = _sectionList(this, blocks, [self]() -> QCoro::Task<> { return self ? self->reload() : lnNothing(); });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Within 600 pixels of the bottom, the next chunk of cards is built before the user
        // reaches the end. moreCards returns at once when every card is already built.
        if (value >= m_list->verticalScrollBar()->maximum() - 600) moreCards();
    });
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_list);
    // This must come after m_holderCol exists, since makeLive adds the LiveView to it.
    makeLive();
}

// Replaces the whole content for a new range: the old LiveView is deleted later, and a new
// LiveView gets new tiles, a filter row, a cards box and a footer. m_openOnly is kept; the new
// filter row starts on open until sync restores the selection.
void _LoansView::makeLive() {
    if (m_live) {
        m_holderCol->removeWidget(m_live);
        m_live->hide();
        m_live->deleteLater();
    }
    // With m_loaded false, sync does nothing until the new answer arrives, so a look change in
    // between builds nothing from the cleared state.
    m_loaded = false;
    m_tiles.clear();
    m_cards.clear();
    m_shown.clear();
    m_answer = Json::object();
    m_content = new QWidget;
    m_contentCol = new QVBoxLayout(m_content);
    m_contentCol->setContentsMargins(0, 0, 0, 0);
    m_contentCol->setSpacing(12);
    m_tileRow = new QWidget;
    auto* tileCol = new QVBoxLayout(m_tileRow);
    tileCol->setContentsMargins(0, 0, 0, 0);
    m_contentCol->addWidget(m_tileRow);
    QPointer<_LoansView> self(this);
    m_filter = new FilterChipsRow(
        {{QStringLiteral("open"), QStringLiteral("Not settled")}, {QStringLiteral("all"), QStringLiteral("All")}},
        QStringLiteral("open"), [self](const QString& key) {
            if (self) self->setOpenOnly(key == QLatin1String("open"));
        });
    m_contentCol->addWidget(m_filter);
    m_cardsBox = new QWidget;
    auto* cards = new QVBoxLayout(m_cardsBox);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(12);
    m_contentCol->addWidget(m_cardsBox);
    auto* foot =
        new KitText(QStringLiteral("Each entry is posted to the books: Loans taken or Loans given on one side, "
                                   "cash or bank on the other."),
                    TextStyle{12, 400, 0, 0, &AppColors::muted});
    foot->setFit(KitText::Fit::Wrap);
    m_contentCol->addWidget(foot);
    // The range is copied, so this LiveView keeps loading the range it was made for even after
    // m_range changes.
    const DateRangeChoice range = m_range;
    m_live = new LiveView<Json>([range] { return _load(range); }, m_content, [this](const Json& a) { apply(a); });
    m_holderCol->addWidget(m_live);
}

// The chips are set even when the key stays the same. Only a change of label or of either date
// rebuilds the view and fetches again.
void _LoansView::setRange(const DateRangeChoice& range) {
    const QString before = key();
    m_range = range;
    m_chips->setValue(range);
    if (key() != before) makeLive();
}

// Re-filters the stored answer; nothing is fetched.
void _LoansView::setOpenOnly(bool on) {
    m_openOnly = on;
    sync();
}

// Reloads through the current LiveView, or finishes at once when there is none.
QCoro::Task<> _LoansView::reload() {
    if (!m_live) co_return;
    auto running = m_live->reload(false);
    co_await std::move(running);
}

void _LoansView::apply(const Json& answer) {
    m_answer = answer;
    // Setting m_loaded lets sync, and every later look or filter change, rebuild from this answer.
    m_loaded = true;
    sync();
}

// Rebuilds the tiles, the filter chips' counts and labels, and the first chunk of cards from
// m_answer. It runs on each answer, each filter change and each look change, so the texts also
// pick up a new language.
void _LoansView::sync() {
    if (!m_loaded) return;
    const Json totals = asMap(fieldOf(m_answer, "totals"));
    // Tiles.
    auto* tileCol = static_cast<QVBoxLayout*>(m_tileRow->layout());
    // The tiles are deleted at once here, unlike the cards below, which are deleted later.
    while (QLayoutItem* item = tileCol->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_tiles.clear();
    // The sub-line names the period unless the range is all time, e.g. "<amount> taken, <from> to
    // <to>" versus "<amount> taken in all".
    const bool all = m_range.isAllTime;
    auto sub = [&](const char* amountKey, const QString& inAll, const QString& inPeriod) {
        const Json args{{"amount", toStd(_money(fieldOf(totals, amountKey)))}, {"period", toStd(_periodText())}};
        return kasro::tr(all ? inAll : inPeriod, args);
    };
    auto* owe = _statTile(QStringLiteral("south_west"), _money(fieldOf(totals, "to_pay")),
                          QStringLiteral("You owe (loans taken)"), {}, Tone::bad);
    // The sub-line is already translated with its arguments filled in, so the tile must not
    // translate it again.
    owe->subText()->setTranslated(false);
    owe->subText()->setText(
        sub("taken", QStringLiteral("{amount} taken in all"), QStringLiteral("{amount} taken, {period}")));
    owe->subText()->show();
    auto* owed = _statTile(QStringLiteral("north_east"), _money(fieldOf(totals, "to_receive")),
                           QStringLiteral("Owed to you (loans given)"), {}, Tone::ok);
    owed->subText()->setTranslated(false);
    owed->subText()->setText(
        sub("given", QStringLiteral("{amount} given in all"), QStringLiteral("{amount} given, {period}")));
    owed->subText()->show();
    m_tiles << owe << owed;
    tileCol->addWidget(new TileRow({owe, owed}, 10));

    // Chips with their counts; the people shown.
    const Json& people = m_answer.is_object() && m_answer.contains("people") && m_answer["people"].is_array()
                             ? m_answer["people"]
                             : Json::array();
    int open = 0, count = 0;
    m_shown.clear();
    // Entries that are not objects are skipped and not counted. count is every person and open the
    // unsettled ones, so 5 people with 2 open give "Not settled (2)" and "All (5)".
    for (const Json& p : people) {
        if (!p.is_object()) continue;
        ++count;
        const bool isOpen = openPerson(p);
        if (isOpen) ++open;
        if (!m_openOnly || isOpen) m_shown << &p;
    }
    // The labels are rebuilt with the new counts on every sync, then the selection is restored
    // from m_openOnly.
    m_filter->setOptions(
        {{QStringLiteral("open"), kasro::tr(QStringLiteral("Not settled ({n})"), Json{{"n", toStd(lnWhole(open))}})},
         {QStringLiteral("all"), kasro::tr(QStringLiteral("All ({n})"), Json{{"n", toStd(lnWhole(count))}})}});
    m_filter->setSelected(m_openOnly ? QStringLiteral("open") : QStringLiteral("all"));

    auto* cards = static_cast<QVBoxLayout*>(m_cardsBox->layout());
    // The old cards are hidden and deleted later. m_cards restarts empty, so moreCards builds from
    // the top again.
    while (QLayoutItem* item = cards->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_cards.clear();
    m_empty = nullptr;
    // "Every loan is settled" means people exist but the filter hides all of them; "No loans yet"
    // means there are none. No cards are built in either case.
    if (m_shown.isEmpty()) {
        m_empty = count > 0 ? new EmptyState(QStringLiteral("handshake"), QStringLiteral("Every loan is settled"))
                            : new EmptyState(
                                  QStringLiteral("handshake"), QStringLiteral("No loans yet"),
                                  QStringLiteral("Record money borrowed from a person or bank, or lent to staff."));
        cards->addWidget(m_empty);
        return;
    }
    moreCards();
}

// Builds up to 30 more cards after those already built. E.g. with 75 people shown, the first call
// builds 0–29, the next 30–59, the next 60–74, and a fourth returns at once.
void _LoansView::moreCards() {
    if (!m_cardsBox || m_cards.size() >= m_shown.size()) return;
    auto* cards = static_cast<QVBoxLayout*>(m_cardsBox->layout());
    const int end = std::min<int>(m_shown.size(), m_cards.size() + kLoanCardChunk);
    for (int i = m_cards.size(); i < end; ++i) {
        QWidget* card = personCard(*m_shown[i]);
        m_cards << card;
        cards->addWidget(card);
    }
}

// Each pass adds at least one card while some are missing, so the loop ends with every shown
// person carded.
void _LoansView::showAllCards() {
    while (m_cards.size() < m_shown.size()) moreCards();
}

// A card has the name, the last entry and a History button, then up to two sides. The taken side
// appears when anything was taken or repaid or to_pay is not zero; the given side follows the same
// test on its own fields.
QWidget* _LoansView::personCard(const Json& person) {
    QPointer<_LoansView> self(this);
    const QString party = asStr(fieldOf(person, "party"));
    const bool mayAdd = Session::instance().can(perm::accountsAdd());
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = _dataText(party, TextStyle{15, 700});
    name->setFit(KitText::Fit::Elide);
    names->addWidget(name);
    auto* last = _dataText(QString(), TextStyle{12, 400, 0, 0, &AppColors::muted});
    last->setText(kasro::tr(QStringLiteral("Last entry {date} · {n} entries"),
                            Json{{"date", toStd(Fmt::date(asStr(fieldOf(person, "last_date"))))},
                                 {"n", toStd(lnWhole(std::trunc(asDouble(fieldOf(person, "entries")))))}}));
    names->addWidget(last);
    head->addLayout(names, 1);
    auto* history = new KitButton(QStringLiteral("History"), QStringLiteral("history"),
                                  std::function<ButtonStyle(const QWidget*)>(&textButtonStyle));
    history->setObjectName(QStringLiteral("history"));
    history->setOnPressed([self, party] {
        if (self) startDetached(self->historyThenReload(party));
    });
    head->addWidget(history, 0, Qt::AlignTop);
    col->addLayout(head);

    const double taken = asDouble(fieldOf(person, "taken")), repaid = asDouble(fieldOf(person, "repaid"));
    const double toPay = asDouble(fieldOf(person, "to_pay"));
    if (taken > 0 || repaid > 0 || !Money::same(toPay, 0)) {
        std::optional<_LoanSide::Action> action;
        // Pay back opens loan_repay for this party with the amount left as its limit; e.g. to_pay
        // 1200 passes 1200.
        if (mayAdd && Money::owes(toPay))
            action = _LoanSide::Action{QStringLiteral("Pay back"), [self, party, toPay] {
                                           if (self) self->openForm(QStringLiteral("loan_repay"), toPay, party);
                                       }};
        auto* side = new _LoanSide(QStringLiteral("Left to pay back"), toPay,
                                   kasro::tr(QStringLiteral("{paid} paid back of {total}"),
                                             Json{{"paid", toStd(Fmt::money(Json(repaid), _cur()))},
                                                  {"total", toStd(Fmt::money(Json(taken), _cur()))}}),
                                   true, action);
        side->setObjectName(QStringLiteral("takenSide"));
        col->addWidget(side);
    }
    const double given = asDouble(fieldOf(person, "given")), received = asDouble(fieldOf(person, "received"));
    const double toReceive = asDouble(fieldOf(person, "to_receive"));
    if (given > 0 || received > 0 || !Money::same(toReceive, 0)) {
        std::optional<_LoanSide::Action> action;
        // Receive back opens loan_back for this party with to_receive as its limit, under the same
        // add right and Money::owes test.
        if (mayAdd && Money::owes(toReceive))
            action = _LoanSide::Action{QStringLiteral("Receive back"), [self, party, toReceive] {
                                           if (self) self->openForm(QStringLiteral("loan_back"), toReceive, party);
                                       }};
        auto* side = new _LoanSide(QStringLiteral("Left to receive"), toReceive,
                                   kasro::tr(QStringLiteral("{paid} received back of {total}"),
                                             Json{{"paid", toStd(Fmt::money(Json(received), _cur()))},
                                                  {"total", toStd(Fmt::money(Json(given), _cur()))}}),
                                   false, action);
        side->setObjectName(QStringLiteral("givenSide"));
        col->addWidget(side);
    }
    auto* card = new AppCard(inner);
    // The card's object name is the party, which is how callers find a given person's card.
    card->setObjectName(party);
    return card;
}

void _LoansView::openForm(QString kind, std::optional<double> limit, std::optional<QString> party) {
    // Runs detached so the click returns at once; the reload follows when the form closes.
    startDetached(formThenReload(std::move(kind), limit, std::move(party)));
}

QCoro::Task<> _LoansView::formThenReload(QString kind, std::optional<double> limit, std::optional<QString> party) {
    QPointer<_LoansView> self(this);
    // The people of the current answer are handed to the form, which suggests parties from them.
    const Json people = asList(fieldOf(m_answer, "people"));
    auto form = showLoanForm(this, kind, limit, party, people);
    co_await std::move(form);
    // The view may be gone by the time the dialog closes. Only a live view reloads, which picks up
    // any entry just saved.
    if (!self) co_return;
    auto again = reload();
    co_await std::move(again);
}

QCoro::Task<> _LoansView::historyThenReload(QString party) {
    QPointer<_LoansView> self(this);
    auto history = showLoanHistory(this, party);
    co_await std::move(history);
    // Reloads after the history closes, since entries may have been deleted there.
    if (!self) co_return;
    auto again = reload();
    co_await std::move(again);
}

}  // namespace kasro

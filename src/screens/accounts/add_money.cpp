/*
 * Builds the form that records money coming into one cash or bank account, and posts it as one
 * voucher. The constructor lays out the amount, the source tiles, the lender field and the
 * moved-from tiles. After that, every change (typing, a tile pick, the date, the look) runs
 * sync(), which redraws all widgets from the public fields date, _src, movedFrom, error and busy.
 * The source list is rebuilt from the chart on each sync, so a source shows only while its other
 * account is active; the loan source is always there. _save checks the input, picks the voucher
 * kind and sides from _src, posts through runAction, and closes the sheet after the toast.
 */
#include "screens/accounts/add_money.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/accounts/accounts_kit.h"
#include "screens/accounts/take_out.h"
#include "widgets/ancestor.h"
#include "widgets/feedback.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/look.h"
#include "widgets/money_input.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// Compares a source key with a fixed ASCII name. It is used wherever _src decides what is shown or
// posted.
bool isSource(const QString& key, const char* name) { return key == QLatin1String(name); }

// Each source is built once, on first call, and the same reference is returned afterwards. The
// first string is the key that _src stores and that isSource tests in sync and _save; the other
// strings are what the tile shows.
const _Source& ownerSource() {
    static const _Source s{QStringLiteral("owner"), QStringLiteral("savings"), QStringLiteral("Owner put money in"),
                           QStringLiteral("Your own money put into the shop (capital)")};
    return s;
}
const _Source& loanSource() {
    static const _Source s{QStringLiteral("loan"), QStringLiteral("handshake"), QStringLiteral("Loan taken"),
                           QStringLiteral("Borrowed from someone, to pay back later")};
    return s;
}
const _Source& incomeSource() {
    static const _Source s{QStringLiteral("income"), QStringLiteral("auto_awesome"), QStringLiteral("Other income"),
                           QStringLiteral("Not from sales: commission, rent received, scrap")};
    return s;
}
const _Source& movedSource() {
    static const _Source s{QStringLiteral("moved"), QStringLiteral("swap_horiz"),
                           QStringLiteral("From another cash or bank"),
                           QStringLiteral("Moved from one of your own accounts")};
    return s;
}
const _Source& openingSource() {
    static const _Source s{QStringLiteral("opening"), QStringLiteral("account_balance"),
                           QStringLiteral("Was already in it"),
                           QStringLiteral("Money that was there before you started Kasro")};
    return s;
}

// Two columns of source cards once the window is 560 wide.
int sourceColumns(const QWidget* grid, int) { return grid->window()->width() >= 560 ? 2 : 1; }

}  // namespace

_AddMoneyDialog::_AddMoneyDialog(Json account, Json chart, QWidget* parent)
    : QWidget(parent), m_account(std::move(account)), m_chart(asList(chart)) {
    // The date starts at the current moment; the form's date field edits this member through the
    // pointer given to _formTail.
    date = Clock::now();
    // _sources() always holds the loan source, so front() is valid. With the 5001 entry active the
    // form opens on the owner source, otherwise on the loan.
    _src = _sources().front().key;
    const Json others = _others();
    // movedFrom stays empty when there is no other money account. In that case the moved source is
    // not offered either, since _sources tests the same list.
    if (!others.empty()) movedFrom = asInt(fieldOf(others.front(), "id"));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_head = new _MoneyHead(QStringLiteral("add_card"));
    col->addWidget(m_head);
    col->addSpacing(12);

    m_amount = moneyField(QStringLiteral("Amount"));
    col->addWidget(m_amount);
    // Typing keeps the error line: the next save works it out again.
    connect(m_amount->lineEdit(), &QLineEdit::textChanged, this, [this] { sync(); });

    col->addWidget(_label(QStringLiteral("Where is this money from?")));
    // The tiles start empty; sync fills them with _sources() and the current key. A pick stores
    // the key and redraws, so the lender field and the moved block show or hide with it.
    m_sourceTiles = new ChoiceTiles(
        {}, QString(),
        [this](const QString& key) {
            _src = key;
            sync();
        },
        &sourceColumns);
    col->addWidget(m_sourceTiles);

    col->addSpacing(14);
    m_lender = new FormField(QStringLiteral("Who gave the loan?"));
    m_lender->setHint(QStringLiteral("Name of the person or bank"));
    QLineEdit* lenderEdit = m_lender->lineEdit();
    lenderEdit->setMaxLength(120);
    lenderEdit->setInputMethodHints(Qt::ImhPreferUppercase);
    m_lender->setLeadIcon(QStringLiteral("person_outline"));
    col->addWidget(m_lender);

    // The label and the tiles share one wrapper, so a single setVisible hides both.
    m_movedBlock = new QWidget;
    auto* movedCol = new QVBoxLayout(m_movedBlock);
    movedCol->setContentsMargins(0, 0, 0, 0);
    movedCol->setSpacing(0);
    movedCol->addWidget(_label(QStringLiteral("Moved from")));
    m_movedTiles = new AccountTiles(Json::array(), std::nullopt, {}, 0, true);
    // The tiles are filled by sync only while the moved source is picked. A pick stores the
    // account id and redraws.
    m_movedTiles->setOnPick([this](qint64 id) {
        movedFrom = id;
        sync();
    });
    movedCol->addWidget(m_movedTiles);
    col->addWidget(m_movedBlock);

    // _formTail adds the date and note, the error line, and the save and cancel buttons under the
    // column, bound to the date member. Save starts _save detached; the last callback only
    // redraws.
    const _FormTail tail = _formTail(
        col, &date, QStringLiteral("Add money"), [this] { startDetached(_save()); }, [this] { sync(); });
    m_dateNote = tail.dateNote;
    m_error = tail.error;
    m_save = tail.save;
    m_cancel = tail.cancel;
    QLineEdit* amountEdit = m_amount->lineEdit();
    // Focus is set on a zero timer, so it happens after the constructor has returned. Because the
    // edit is the timer's context object, the call is dropped if the edit is destroyed first.
    QTimer::singleShot(0, amountEdit, [amountEdit] { amountEdit->setFocus(); });
    onLookChanged(this, [this] { sync(); });
    sync();
}

// Returns the first entry whose code matches and whose active flag is set. An inactive entry with
// that code is skipped, not returned.
std::optional<Json> _AddMoneyDialog::_byCode(const QString& code) const {
    for (const Json& e : m_chart)
        if (asStr(fieldOf(e, "code")) == code && asBool(fieldOf(e, "active"))) return e;
    return std::nullopt;
}

std::optional<Json> _AddMoneyDialog::_capital() const { return _byCode(QStringLiteral("5001")); }
std::optional<Json> _AddMoneyDialog::_opening() const { return _byCode(QStringLiteral("9001")); }

// Prefers the entry coded 3002. Otherwise it takes the first active income account, in chart
// order, whose code is not 3001. When neither exists the result is empty, and the income source is
// hidden.
std::optional<Json> _AddMoneyDialog::_otherIncome() const {
    if (std::optional<Json> own = _byCode(QStringLiteral("3002"))) return own;
    for (const Json& e : m_chart)
        if (asBool(fieldOf(e, "active")) && asStr(fieldOf(e, "account_type")) == QLatin1String("income") &&
            asStr(fieldOf(e, "code")) != QLatin1String("3001"))
            return e;
    return std::nullopt;
}

// Lists every active money account except the one the money goes into, in chart order. The list
// decides whether the moved source is offered and also fills the moved-from tiles.
Json _AddMoneyDialog::_others() const {
    Json out = Json::array();
    const qint64 into = _intoId();
    for (const Json& e : m_chart)
        if (asBool(fieldOf(e, "is_money")) && asBool(fieldOf(e, "active")) && asInt(fieldOf(e, "id")) != into)
            out.push_back(e);
    return out;
}

qint64 _AddMoneyDialog::_intoId() const { return asInt(fieldOf(m_account, "id")); }

// The order here is the order of the tiles. For example, a chart with 5001 active, no income
// accounts, no 9001 and one other money account gives owner, loan, moved.
QList<_Source> _AddMoneyDialog::_sources() const {
    QList<_Source> out;
    if (_capital()) out << ownerSource();
    out << loanSource();
    if (_otherIncome()) out << incomeSource();
    if (!_others().empty()) out << movedSource();
    if (_opening()) out << openingSource();
    return out;
}

// Sets every widget from the state fields and can be called any number of times. The balance line
// reads m_account, which this form never changes, so it shows the balance the form opened with.
void _AddMoneyDialog::sync() {
    m_head->set(
        kasro::tr(QStringLiteral("Add money to {name}"), Json{{"name", toStd(asStr(fieldOf(m_account, "name")))}}),
        kasro::tr(QStringLiteral("In it now:")) + QLatin1Char(' ') + _money(fieldOf(m_account, "balance")));
    m_sourceTiles->set(_sources(), _src);
    m_lender->setVisible(isSource(_src, "loan"));
    const bool moved = isSource(_src, "moved");
    m_movedBlock->setVisible(moved);
    // The tiles get the other accounts, the current pick and the typed amount, parsed again on
    // each call.
    if (moved) m_movedTiles->set(_others(), movedFrom, parseMoney(m_amount->text()), true);
    m_dateNote->setDate(date.date());
    m_error->set(error);
    // While a post runs, cancel and save are both disabled.
    m_cancel->setEnabled(!busy);
    m_save->setBusy(busy);
    m_save->setEnabled(!busy);
}

QCoro::Task<> _AddMoneyDialog::_save() {
    // A save started while a post is still running returns at once.
    if (busy) co_return;
    // self tells whether the form was deleted while the request was awaited.
    QPointer<QWidget> self(this);
    const double amount = parseMoney(m_amount->text());
    const QString lender = m_lender->text().trimmed();
    error.reset();
    // Written as !(amount > 0), so zero, negatives and NaN are all refused.
    if (!(amount > 0))
        error = QStringLiteral("Enter the amount");
    else if (isSource(_src, "loan") && lender.isEmpty())
        error = QStringLiteral("Enter who gave the loan");
    // Shows the new error, or clears an old one, before deciding whether to stop.
    sync();
    if (error) co_return;

    Json body = Json::object();
    body["date"] = toStd(Fmt::ymd(date.date()));
    body["amount"] = amount;
    body["note"] = toStd(m_dateNote->noteField()->text().trimmed());
    // The other side of each source; a source whose account is gone is never offered.
    std::optional<Json> other;
    // journal is the kind for the owner and opening sources; income and moved replace it below.
    QString kind = QStringLiteral("journal");
    if (isSource(_src, "owner")) {
        other = _capital();
    } else if (isSource(_src, "opening")) {
        other = _opening();
    } else if (isSource(_src, "income")) {
        other = _otherIncome();
        kind = QStringLiteral("income");
    } else if (isSource(_src, "moved") && movedFrom) {
        other = Json{{"id", *movedFrom}};
        kind = QStringLiteral("transfer");
    }
    // When other is set, the receiving account is the debit and the other account the credit. For
    // example, the owner source into account 7 with capital id 12 gives kind journal, debit 7,
    // credit 12. Without other, a loan_taken voucher names the money account and the trimmed
    // lender as party.
    if (other) {
        body["kind"] = toStd(kind);
        body["debit_account_id"] = _intoId();
        body["credit_account_id"] = asInt(fieldOf(*other, "id"));
    } else {
        body["kind"] = "loan_taken";
        body["money_account_id"] = _intoId();
        body["party"] = toStd(lender);
    }
    std::function<QCoro::Task<Json>()> request = [body] { return _postVoucher(body); };
    ActionSteps steps;
    // runAction turns busy on and off through this callback, and each change redraws the buttons.
    steps.busy = [this](bool on) {
        busy = on;
        sync();
    };
    steps.close = false;  // the toast says what was saved first
    auto running = runAction<Json>(this, request, steps);
    const std::optional<Json> answer = co_await std::move(running);
    // When the form is gone or no answer came back, there is no toast and no close.
    if (!self || !answer) co_return;
    // The sheet is looked up before the toast and closed after it with true. Per the header, that
    // result is what showAddMoneyForm hands back as saved.
    auto* sheet = findAncestor<AppSheet>(this);
    showToast(this,
              kasro::tr(QStringLiteral("{amount} added to {name}"),
                        Json{{"amount", toStd(_money(amount))}, {"name", toStd(asStr(fieldOf(m_account, "name")))}}));
    if (sheet) sheet->closeWith(true);
}

QCoro::Task<bool> showAddMoneyForm(QWidget* context, Json chart, Json account) {
    // The dialog is made only when _openMoneyForm calls make; chart and account are copied into
    // the lambda for that call.
    std::function<QWidget*()> make = [chart, account]() -> QWidget* { return new _AddMoneyDialog(account, chart); };
    auto opening = _openMoneyForm(context, make);
    co_return co_await std::move(opening);
}

}  // namespace kasro

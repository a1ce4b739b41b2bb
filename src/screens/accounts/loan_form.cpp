/*
 * Records one of four loan kinds (taken, paid back, given, received back) as an accounts voucher
 * from a form shown in a sheet. A fixed table of kinds gives each its icon, colours, title and
 * whether money comes in; the dialog keeps the chosen kind, party, account, date, errors and a
 * saving flag as its state. Every change goes through sync, which redraws the labels, errors,
 * account list and Save button from that state. showLoanForm loads the chart of accounts first,
 * then opens the sheet; _save validates, may ask about a short paying account, posts the voucher,
 * toasts its number and closes.
 */
#include "screens/accounts/loan_form.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/accounts_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "screens/accounts/accounts_kit.h"
#include "screens/accounts/voucher_form.h"
#include "widgets/ancestor.h"
#include "widgets/async_view.h"
#include "widgets/feedback.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_layout.h"
#include "widgets/look.h"
#include "widgets/money_input.h"
#include "widgets/pay_account_chips.h"
#include "widgets/range_chips.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// A null answer comes back as an empty object, so the caller can look up fields on it.
QCoro::Task<Json> postLoan(Json body) {
    auto call = ApiClient::instance().post(QStringLiteral("/accounts/vouchers"), body);
    Json answer = co_await std::move(call);
    co_return answer.is_null() ? Json::object() : answer;
}

}  // namespace

// The palette's dark flag picks between the two colours stored for the kind.
QColor _LoanKind::color() const { return AppColors::palette().dark ? dark : light; }

// Built once, on the first call, and shared by every dialog. loan_taken and loan_back are the
// kinds whose money comes in, so their account label reads "Received into".
const QMap<QString, _LoanKind>& _loanKinds() {
    static const QMap<QString, _LoanKind> kinds = {
        {QStringLiteral("loan_taken"),
         {QStringLiteral("south_west"), QColor(0x15, 0x65, 0xC0), QColor(0x5A, 0xA2, 0xF2),
          QStringLiteral("Record a loan taken"), QStringLiteral("Loan taken"), true}},
        {QStringLiteral("loan_repay"),
         {QStringLiteral("north_east"), QColor(0xC6, 0x28, 0x28), QColor(0xEF, 0x53, 0x50),
          QStringLiteral("Pay back a loan"), QStringLiteral("Loan paid back"), false}},
        {QStringLiteral("loan_given"),
         {QStringLiteral("north_east"), QColor(0x8A, 0x5D, 0x00), QColor(0xF5, 0xC4, 0x52),
          QStringLiteral("Record a loan given"), QStringLiteral("Loan given"), false}},
        {QStringLiteral("loan_back"),
         {QStringLiteral("south_west"), QColor(0x2E, 0x7D, 0x32), QColor(0x34, 0xA8, 0x53),
          QStringLiteral("Receive a loan back"), QStringLiteral("Loan received back"), true}},
    };
    return kinds;
}

// Case-insensitive substring match on the trimmed text, in the order of people, with duplicates
// kept: "ali" matches both "Ali Bank" and "Khalid". Blank text or a people value that is not an
// array gives no suggestions.
QStringList _partySuggestions(const Json& people, const QString& typed) {
    const QString needle = typed.trimmed().toLower();
    QStringList out;
    if (needle.isEmpty()) return out;
    if (!people.is_array()) return out;
    for (const Json& person : people) {
        const QString party = asStr(fieldOf(person, "party"));
        if (party.toLower().contains(needle)) out << party;
    }
    return out;
}

_LoanDialog::_LoanDialog(QString kind, std::optional<QString> party, std::optional<double> limit, Json chart,
                         Json people, QWidget* parent)
    : QWidget(parent),
      _kind(std::move(kind)),
      m_fixedParty(std::move(party)),
      m_limit(limit),
      m_chart(asList(chart)),
      m_people(std::move(people)) {
    // An unknown kind falls back to loan_taken, so later lookups of _kind in the table always find
    // an entry.
    if (!_loanKinds().contains(_kind)) _kind = QStringLiteral("loan_taken");
    date = Clock::now();
    const Json money = _moneyAccounts();
    // The default account is the active money account with code "1001", else the first money
    // account; with none, account stays unset and Save asks for one.
    for (const Json& e : money)
        if (asStr(fieldOf(e, "code")) == QLatin1String("1001")) {
            account = asInt(fieldOf(e, "id"));
            break;
        }
    if (!account && !money.empty()) account = asInt(fieldOf(money.front(), "id"));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    m_head = new _DialogHead(Icon(), {}, QString());
    col->addWidget(m_head);
    // Kind chips appear only when no party is fixed, and they offer only the two opening kinds.
    if (!m_fixedParty) {
        m_chips = new FilterChipsRow({{QStringLiteral("loan_taken"), QStringLiteral("Loan taken")},
                                      {QStringLiteral("loan_given"), QStringLiteral("Loan given")}},
                                     _kind, [this](const QString& key) { setKind(key); });
        col->addWidget(m_chips);
    }

    m_party = new FormField(QString());
    QLineEdit* partyEdit = m_party->lineEdit();
    partyEdit->setMaxLength(120);
    partyEdit->setInputMethodHints(Qt::ImhPreferUppercase);
    QAction* person = partyEdit->addAction(QIcon(), QLineEdit::LeadingPosition);
    // The leading icon is repainted on every theme change so its muted colour follows the theme.
    auto paintIconOf = [person] {
        person->setIcon(QIcon(iconPixmap(QStringLiteral("person_outline"), 20, AppColors::muted())));
    };
    onThemeChanged(m_party, paintIconOf);
    paintIconOf();
    // A fixed party is shown but cannot be edited or focused.
    if (m_fixedParty) {
        m_party->setText(*m_fixedParty);
        partyEdit->setReadOnly(true);
        partyEdit->setEnabled(false);
    }
    m_suggestions = new QStringListModel(this);
    m_completer = new QCompleter(m_suggestions, this);
    // The popup shows the model's list as given; the matching itself is done by _partySuggestions
    // on each edit.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setWidget(partyEdit);
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
            [partyEdit](const QString& chosen) { partyEdit->setText(chosen); });
    connect(partyEdit, &QLineEdit::textEdited, this, [this](const QString& text) { suggest(text); });
    col->addWidget(m_party);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_amount = moneyField(QStringLiteral("Amount"));
    // With a limit, the amount starts at what is left on the loan.
    if (m_limit) m_amount->setText(moneyFieldText(*m_limit));
    m_dateField = new DateField(QStringLiteral("Date"), date.date(), [this] { startDetached(_pickDate()); });
    row->addWidget(m_amount, 1, Qt::AlignTop);
    row->addWidget(m_dateField, 1, Qt::AlignTop);
    col->addLayout(row);

    auto* accountCol = new QVBoxLayout;
    accountCol->setSpacing(6);
    m_accountLabel = new KitText(QString(), TextStyle{12, 600, 0, 0, &AppColors::inkSoft});
    accountCol->addWidget(m_accountLabel);
    m_accountBox = new KitCombo(42);
    m_accountBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_accountBox->setMinimumContentsLength(12);
    accountCol->addWidget(m_accountBox);
    m_accountError = new KitText(QString(), TextStyle{12, 500, 0, 1.3, &AppColors::red500});
    m_accountError->setTranslated(false);
    accountCol->addWidget(m_accountError);
    m_oldHint = new KitText(
        QStringLiteral("For a loan from before you started the books: it is added without changing cash or bank."),
        TextStyle{12, 400, 0, 1.3, &AppColors::muted});
    accountCol->addWidget(m_oldHint);
    col->addLayout(accountCol);
    // Item data is the account id, or 0 for the old-loan entry.
    connect(m_accountBox, &QComboBox::activated, this, [this](int index) {
        account = m_accountBox->itemData(index).toLongLong();
        sync();
    });

    m_note = new FormField(QStringLiteral("Note (optional)"));
    m_note->setLines(2, 255);
    col->addWidget(m_note);

    m_save = new BusyButton(QStringLiteral("Save"), [this] { startDetached(_save()); });
    m_cancel = new KitButton(QStringLiteral("Cancel"), Icon(), &outlinedButtonStyle);
    m_cancel->setOnPressed([this] {
        if (auto* sheet = findAncestor<AppSheet>(this)) sheet->dismiss();
    });
    col->addWidget(new FormActions({m_save, m_cancel}));
    // Focus is set from the event loop, after the form is shown; with a fixed party the amount
    // field gets it.
    QLineEdit* first = m_fixedParty ? m_amount->lineEdit() : partyEdit;
    QTimer::singleShot(0, first, [first] { first->setFocus(); });
    // Clearing the key forces sync to rebuild the account list, so names and balances are redrawn
    // in the new look.
    onLookChanged(this, [this] {
        m_accountKey.clear();
        sync();
    });
    sync();
}

bool _LoanDialog::_opening() const {
    return _kind == QLatin1String("loan_taken") || _kind == QLatin1String("loan_given");
}

Json _LoanDialog::_moneyAccounts() const {
    Json out = Json::array();
    for (const Json& e : m_chart)
        if (asBool(fieldOf(e, "is_money")) && asBool(fieldOf(e, "active"))) out.push_back(e);
    return out;
}

void _LoanDialog::setKind(const QString& kind) {
    if (!_loanKinds().contains(kind)) return;
    _kind = kind;
    sync();
}

void _LoanDialog::suggest(const QString& typed) {
    const QStringList found = _partySuggestions(m_people, typed);
    m_suggestions->setStringList(found);
    if (found.isEmpty())
        m_completer->popup()->hide();
    else
        m_completer->complete();
}

void _LoanDialog::sync() {
    // A const map's [] answers a copy: the colour reader keeps its own, not a pointer into this frame.
    const _LoanKind k = _loanKinds()[_kind];
    m_head->set(
        k.icon, [k] { return k.color(); }, k.title);
    if (m_chips) m_chips->setSelected(_kind);
    // For loan_taken and loan_repay the party is the lender, so its label asks who the loan was
    // taken from.
    const bool taken = _kind == QLatin1String("loan_taken") || _kind == QLatin1String("loan_repay");
    m_party->labelText()->setText(taken ? QStringLiteral("Taken from (person or bank)") : QStringLiteral("Given to"));
    m_party->setError(errors.contains(QStringLiteral("party")) ? std::optional<QString>(errors[QStringLiteral("party")])
                                                               : std::nullopt,
                      false);
    m_amount->setError(errors.contains(QStringLiteral("amount"))
                           ? std::optional<QString>(errors[QStringLiteral("amount")])
                           : std::nullopt,
                       false);
    m_accountLabel->setText(k.moneyIn ? QStringLiteral("Received into") : QStringLiteral("Paid from"));

    const Json money = _moneyAccounts();
    const bool old = _opening();
    // The list is rebuilt only when kind or item count changes, so syncs from typing or the busy
    // flag keep the combo as it is. Two money accounts and loan_given give
    // "loanmoney|loan_given|3".
    const int count = int(money.size()) + (old ? 1 : 0);
    const QString key = QStringLiteral("loanmoney|") + _kind + QLatin1Char('|') + QString::number(count);
    if (key != m_accountKey) {
        m_accountKey = key;
        m_accountBox->clear();
        for (const Json& e : money)
            m_accountBox->addItem(
                asStr(fieldOf(e, "name")) + QStringLiteral(" (") + _money(fieldOf(e, "balance")) + QStringLiteral(")"),
                asInt(fieldOf(e, "id")));
        // The old-loan entry, with id 0, exists only for the opening kinds, loan_taken and
        // loan_given.
        if (old) m_accountBox->addItem(kasro::tr(QStringLiteral("Old loan, from before (no cash now)")), qint64(0));
    }
    // If the account is not in the list, findData gives -1 and the combo shows no choice.
    m_accountBox->setCurrentIndex(account ? m_accountBox->findData(*account) : -1);
    const QString accountError = errors.value(QStringLiteral("account"));
    m_accountError->setText(accountError);
    m_accountError->setVisible(!accountError.isEmpty());
    // The hint shows only when the old-loan entry (id 0) is chosen.
    m_oldHint->setVisible(account && *account == 0);
    m_dateField->setValue(date.date());
    m_save->setLabel(saving ? QStringLiteral("Saving...") : QStringLiteral("Save"));
    m_save->setEnabled(!saving);
}

QCoro::Task<> _LoanDialog::_pickDate() {
    // The dialog may close while the picker is open; the guard stops the write afterwards.
    QPointer<_LoanDialog> self(this);
    auto picking =
        kasro::pickDate(this, DatePick{date.date(), _firstPickDay(), _today(), kasro::tr(QStringLiteral("Date"))});
    const std::optional<QDate> day = co_await std::move(picking);
    if (!self || !day) co_return;
    // Only the day changes; the time of day from the clock is kept.
    date = QDateTime(*day, date.time());
    sync();
}

QCoro::Task<> _LoanDialog::_save() {
    // A second press while a save runs does nothing.
    if (saving) co_return;
    QPointer<_LoanDialog> self(this);
    const double amount = parseMoney(m_amount->text());
    const QString party = m_party->text().trimmed();
    errors.clear();
    if (party.isEmpty()) errors[QStringLiteral("party")] = kasro::tr(QStringLiteral("Enter who the loan is with"));
    // !(amount > 0) rejects zero, negatives and NaN alike; only a positive amount is checked
    // against the remaining limit.
    if (!(amount > 0))
        errors[QStringLiteral("amount")] = kasro::tr(QStringLiteral("Enter an amount"));
    else if (m_limit && Money::above(amount, *m_limit))
        errors[QStringLiteral("amount")] =
            kasro::tr(QStringLiteral("Only {amount} is left on this loan"), Json{{"amount", toStd(_money(*m_limit))}});
    if (!account) errors[QStringLiteral("account")] = kasro::tr(QStringLiteral("Choose an account"));
    // Sync runs before the early return so the new errors are shown.
    sync();
    if (!errors.isEmpty()) co_return;

    // The check applies only when money goes out of a real account; the old-loan entry (0) moves
    // no cash.
    if (!_loanKinds()[_kind].moneyIn && *account > 0) {
        std::optional<Json> paying;
        for (const Json& e : _moneyAccounts())
            if (asInt(fieldOf(e, "id")) == *account) paying = e;
        if (paying) {
            // When the balance shown comes from the books that take the loan, they refuse a short
            // account whatever the user says: say so, without offering to save anyway.
            const bool shortRefused = !AccountsApi::_server() || AccountsApi::showingLocal().value();
            // The user's answer decides whether to go on; false, or a closed dialog, stops the
            // save.
            auto asking = MoneyAccountField::enoughIn(this, paying, amount, shortRefused);
            const bool go = co_await std::move(asking);
            if (!self || !go) co_return;
        }
    }
    // Checked again after the awaits, just before anything is sent.
    if (!self || !dataChangesReach(this)) co_return;
    Json body = Json::object();
    body["kind"] = toStd(_kind);
    body["party"] = toStd(party);
    body["money_account_id"] = *account;
    body["amount"] = amount;
    body["date"] = toStd(Fmt::ymd(date.date()));
    body["note"] = toStd(m_note->text().trimmed());
    // The request captures its own copy of the body.
    std::function<QCoro::Task<Json>()> request = [body] { return postLoan(body); };
    ActionSteps steps;
    // The busy callback drives the saving flag, so Save shows "Saving..." and is disabled during
    // the call.
    steps.busy = [this](bool on) {
        saving = on;
        sync();
    };
    steps.close = false;  // the toast names the saved entry first
    auto running = runAction<Json>(this, request, steps);
    const std::optional<Json> answer = co_await std::move(running);
    if (!self || !answer) co_return;
    // The toast names the entry by the "no" field of the answer.
    showToast(this, kasro::tr(QStringLiteral("Saved")) + QLatin1Char(' ') + asStr(fieldOf(*answer, "no")));
    closeHolder(this, true);
}

QCoro::Task<> showLoanForm(QWidget* context, QString kind, std::optional<double> limit, std::optional<QString> party,
                           Json people) {
    // The caller's widget may go away during the chart load; the guard is checked after it.
    QPointer<QWidget> guard(context);
    Json chart;
    // A failed chart load shows the error as a toast and opens no sheet.
    try {
        auto loading = _loadChart();
        chart = co_await std::move(loading);
    } catch (const ApiException& e) {
        if (guard && dataChangesReach(guard)) showToast(guard, e.message, {.error = true});
        co_return;
    }
    if (!guard || !dataChangesReach(guard)) co_return;
    // The builder captures copies of every argument; the dialog is made inside the sheet, wrapped
    // in a scroll form, at most 460 wide.
    std::function<QWidget*(AppSheet*)> build = [kind, party, limit, chart, people](AppSheet*) -> QWidget* {
        return scrollForm(new _LoanDialog(kind, party, limit, chart, people));
    };
    auto opening = showAppSheet<bool>(guard, build, SheetOptions{.maxWidth = 460});
    co_await std::move(opening);
}

}  // namespace kasro

/*
 * Builds the take-out and transfer money forms and the pieces they share, each shown in an app
 * sheet through _openMoneyForm. Each dialog keeps its editable state in public fields (date,
 * chosen source or accounts, error, busy), and one sync() method redraws every widget from those
 * fields. Every input handler updates a field and then calls sync(). Saving first validates and
 * calls sync() so the error line shows. It then builds a voucher body and runs a POST to
 * "/accounts/vouchers" through runAction, which flips busy on and off. On success it shows a toast
 * and closes the sheet with true, which becomes the form's awaited result.
 */
#include "screens/accounts/take_out.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/accounts/accounts_kit.h"
#include "widgets/ancestor.h"
#include "widgets/feedback.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/look.h"
#include "widgets/money_input.h"
#include "widgets/range_chips.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// Compares the selected source key with a plain ASCII name; the keys are "owner", "moved" and
// "loan" from the choices defined below.
bool isPurpose(const QString& key, const char* name) { return key == QLatin1String(name); }

// Closing with true is what turns _openMoneyForm's awaited value into true; the call does nothing
// when the dialog is not inside an AppSheet.
void closeWithTrue(QWidget* dialog) {
    if (auto* sheet = findAncestor<AppSheet>(dialog)) sheet->closeWith(true);
}

// A zero-delay single shot puts focus off until the event loop runs, once the form sits in its
// sheet; with the edit as the context object, the call is dropped if the edit is destroyed first.
void focusSoon(QLineEdit* edit) {
    QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
}

}  // namespace

// ---- shared pieces

QWidget* _label(const QString& text) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 14, 0, 8);
    col->addWidget(new KitText(text, TextStyle{14, 700, 0, 0, &AppColors::ink}));
    return box;
}

// Starts hidden, so an empty error line takes no height until set() gets a message.
_ErrorLine::_ErrorLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("money-form-error"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 10, 0, 0);
    m_text = new KitText(QString(), TextStyle{13, 600, 0, 1.3, &AppColors::redInk});
    col->addWidget(m_text);
    hide();
}

// nullopt clears the text and hides the line. Args are used only when they are a JSON object, so
// the default null Json takes the plain path, e.g. "Enter the amount" with no args.
void _ErrorLine::set(const std::optional<QString>& message, const Json& args) {
    if (!message) {
        m_text->setText(QString());
        hide();
        return;
    }
    if (args.is_object())
        m_text->setText(*message, args);
    else
        m_text->setText(*message);
    show();
}

_ErrorLine* _error() { return new _ErrorLine; }

// `date` is held by pointer and written through by the picker lambda, so it must outlive the tail;
// both dialogs pass their own date field. `tail{}` starts every pointer as null before each one is
// filled.
_FormTail _formTail(QVBoxLayout* col, QDateTime* date, const QString& saveLabel, std::function<void()> onSave,
                    std::function<void()> changed) {
    _FormTail tail{};
    col->addSpacing(14);
    // Only the day changes and the time of day is kept, e.g. 14:05 on the old day becomes 14:05 on
    // the picked day.
    tail.dateNote = new _DateNote(date->date(), [date, changed](QDate day) {
        *date = QDateTime(day, date->time());
        changed();
    });
    col->addWidget(tail.dateNote);
    tail.error = _error();
    col->addWidget(tail.error);
    col->addSpacing(16);
    tail.save = new BusyButton(saveLabel, std::move(onSave), false, QStringLiteral("check"));
    tail.cancel = new KitButton(QStringLiteral("Cancel"), Icon(), &outlinedButtonStyle);
    KitButton* cancel = tail.cancel;
    // Cancel calls dismiss rather than closeWith(true), so the form's awaited result is not a
    // save.
    cancel->setOnPressed([cancel] {
        if (auto* sheet = findAncestor<AppSheet>(cancel)) sheet->dismiss();
    });
    col->addWidget(new FormActions({tail.save, tail.cancel}));
    return tail;
}

_DateNote::_DateNote(QDate date, std::function<void(QDate)> onPick, QWidget* parent)
    : QWidget(parent), m_onPick(std::move(onPick)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // The tap starts pick() detached; pick guards against this row being destroyed while the
    // picker is open.
    m_date = new DateField(QStringLiteral("Date"), date, [this] { startDetached(pick()); });
    m_note = new FormField(QStringLiteral("Note (optional)"));
    m_note->lineEdit()->setMaxLength(255);
    row->addWidget(m_date, 1, Qt::AlignTop);
    row->addWidget(m_note, 1, Qt::AlignTop);
}

void _DateNote::setDate(QDate date) { m_date->setValue(date); }

QCoro::Task<> _DateNote::pick() {
    // The row may be deleted while the picker is awaited, so the QPointer is checked before
    // m_onPick runs. The picker opens on the current value or today, limited from _firstPickDay()
    // to today.
    QPointer<_DateNote> self(this);
    auto picking = kasro::pickDate(this, DatePick{m_date->value().value_or(_today()), _firstPickDay(), _today(),
                                                  kasro::tr(QStringLiteral("Date"))});
    const std::optional<QDate> day = co_await std::move(picking);
    if (!self || !day) co_return;
    if (m_onPick) m_onPick(*day);
}

_MoneyHead::_MoneyHead(const Icon& icon, QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 4);
    col->setSpacing(6);
    auto* glyph = new IconGlyph(icon, 34, &AppColors::teal700);
    col->addWidget(glyph, 0, Qt::AlignHCenter);
    m_title = new KitText(QString(), TextStyle{18, 800, 0, 1.25, &AppColors::ink});
    m_title->setTranslated(false);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    col->addWidget(m_title);
    m_sub = new KitText(QString(), TextStyle{13, 500, 0, 0, &AppColors::muted});
    m_sub->setTranslated(false);
    m_sub->setTabular(true);
    m_sub->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_sub->hide();
    col->addWidget(m_sub);
}

void _MoneyHead::set(const QString& title, const QString& sub) {
    m_title->setText(title);
    m_sub->setText(sub);
    m_sub->setVisible(!sub.isEmpty());
}

QCoro::Task<Json> _postVoucher(Json body) {
    auto call = ApiClient::instance().post(QStringLiteral("/accounts/vouchers"), body);
    Json answer = co_await std::move(call);
    // A null answer becomes an empty object; any other answer is returned as it came.
    co_return answer.is_null() ? Json::object() : answer;
}

QCoro::Task<bool> _openMoneyForm(QWidget* context, std::function<QWidget*()> make) {
    // build calls make() for the content and wraps it in scrollForm. A sheet that ends without a
    // bool gives nullopt, and that reads as false.
    QPointer<QWidget> guard(context);
    if (!guard) co_return false;
    std::function<QWidget*(AppSheet*)> build = [make](AppSheet*) -> QWidget* { return scrollForm(make()); };
    auto opening = showAppSheet<bool>(guard, build, SheetOptions{.maxWidth = 560});
    const std::optional<bool> saved = co_await std::move(opening);
    co_return saved.value_or(false);
}

// ---- take out

const MoneyChoice& _drawingsChoice() {
    // A function-local static is built once and returned by reference. Its key "owner" is the one
    // that isPurpose and _save test.
    static const MoneyChoice c{QStringLiteral("owner"), QStringLiteral("savings"), QStringLiteral("Owner takes it"),
                               QStringLiteral("For the owner's own use (drawings)")};
    return c;
}
const MoneyChoice& _movedOutChoice() {
    static const MoneyChoice c{QStringLiteral("moved"), QStringLiteral("swap_horiz"),
                               QStringLiteral("Into my other account"),
                               QStringLiteral("Cash to the bank, bank to a wallet")};
    return c;
}
const MoneyChoice& _lentChoice() {
    static const MoneyChoice c{QStringLiteral("loan"), QStringLiteral("handshake"), QStringLiteral("Lent to someone"),
                               QStringLiteral("To get back later (shows on Loans)")};
    return c;
}

// State is set before any widget exists. _src defaults to the first offered choice, and into
// defaults to the first other money account, or stays empty when there is none.
_TakeOutDialog::_TakeOutDialog(Json account, Json chart, QWidget* parent)
    : QWidget(parent), m_account(std::move(account)), m_chart(asList(chart)) {
    date = Clock::now();
    _src = _sources().front().key;
    const Json others = _others();
    if (!others.empty()) into = asInt(fieldOf(others.front(), "id"));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_head = new _MoneyHead(QStringLiteral("outbox"));
    col->addWidget(m_head);
    col->addSpacing(12);

    m_amount = moneyField(QStringLiteral("Amount"));
    m_amount->setObjectName(QStringLiteral("take-out-amount"));
    m_amount->errorText()->setMaxLines(2);
    col->addWidget(m_amount);
    // Typing clears any error from an earlier save attempt before re-syncing, so a stale message
    // does not stay under a changed amount.
    connect(m_amount->lineEdit(), &QLineEdit::textChanged, this, [this] {
        error.reset();
        sync();
    });

    col->addWidget(_label(QStringLiteral("Where does this money go?")));
    // Built empty; sync() fills it with _sources() and marks _src as selected.
    m_purposes = new ChoiceTiles({}, QString(), [this](const QString& key) { pick(key); });
    col->addWidget(m_purposes);

    m_personBlock = new QWidget;
    auto* personCol = new QVBoxLayout(m_personBlock);
    personCol->setContentsMargins(0, 14, 0, 0);
    m_person = new FormField(QStringLiteral("Who got the loan?"));
    m_person->setObjectName(QStringLiteral("take-out-person"));
    m_person->setHint(QStringLiteral("Name of the person or bank"));
    QLineEdit* personEdit = m_person->lineEdit();
    personEdit->setMaxLength(120);
    personEdit->setInputMethodHints(Qt::ImhPreferUppercase);
    m_person->setLeadIcon(QStringLiteral("person_outline"));
    personCol->addWidget(m_person);
    col->addWidget(m_personBlock);

    m_intoBlock = new QWidget;
    auto* intoCol = new QVBoxLayout(m_intoBlock);
    intoCol->setContentsMargins(0, 0, 0, 0);
    intoCol->setSpacing(0);
    intoCol->addWidget(_label(QStringLiteral("Put it into")));
    // Empty until sync() fills it, which happens only while the "moved" purpose is chosen.
    m_intoTiles = new AccountTiles(Json::array(), std::nullopt, {}, 0, false);
    m_intoTiles->setOnPick([this](qint64 id) {
        into = id;
        sync();
    });
    intoCol->addWidget(m_intoTiles);
    col->addWidget(m_intoBlock);

    // The tail writes a picked day into `date` and then calls sync(); Save starts _save()
    // detached.
    const _FormTail tail = _formTail(
        col, &date, QStringLiteral("Take out"), [this] { startDetached(_save()); }, [this] { sync(); });
    m_dateNote = tail.dateNote;
    m_error = tail.error;
    m_save = tail.save;
    m_cancel = tail.cancel;
    m_save->setObjectName(QStringLiteral("take-out-save"));
    focusSoon(m_amount->lineEdit());
    // Texts and colours are set only in sync(), so a change of look has to re-run it.
    onLookChanged(this, [this] { sync(); });
    sync();
}

std::optional<Json> _TakeOutDialog::_drawings() const {
    // Returns the first chart entry with code "5002" that is also active; with none, the owner
    // choice is not offered and the owner voucher is never built.
    for (const Json& e : m_chart)
        if (asStr(fieldOf(e, "code")) == QLatin1String("5002") && asBool(fieldOf(e, "active"))) return e;
    return std::nullopt;
}

// Active money accounts other than the one money is taken from; these feed both the "moved" choice
// and the into tiles.
Json _TakeOutDialog::_others() const {
    Json out = Json::array();
    const qint64 fromId = _fromId();
    for (const Json& e : m_chart)
        if (asBool(fieldOf(e, "is_money")) && asBool(fieldOf(e, "active")) && asInt(fieldOf(e, "id")) != fromId)
            out.push_back(e);
    return out;
}

qint64 _TakeOutDialog::_fromId() const { return asInt(fieldOf(m_account, "id")); }
QString _TakeOutDialog::_name() const { return asStr(fieldOf(m_account, "name")); }
double _TakeOutDialog::_balance() const { return asDouble(fieldOf(m_account, "balance")); }
double _TakeOutDialog::_amt() const { return parseMoney(m_amount->text()); }
// Short when Money::covers says the balance does not cover the typed amount.
bool _TakeOutDialog::_short() const { return !Money::covers(_balance(), _amt()); }

QString _TakeOutDialog::_shortMsg() const {
    return kasro::tr(QStringLiteral("Not enough in {name}: it has {amount}"),
                     Json{{"name", toStd(_name())}, {"amount", toStd(_money(_balance()))}});
}

// The order is owner, moved, loan. The loan choice is always added, so the list is never empty and
// the constructor's front() always has an element.
QList<MoneyChoice> _TakeOutDialog::_sources() const {
    QList<MoneyChoice> out;
    if (_drawings()) out << _drawingsChoice();
    if (!_others().empty()) out << _movedOutChoice();
    out << _lentChoice();
    return out;
}

void _TakeOutDialog::pick(const QString& key) {
    _src = key;
    sync();
}

// Called after every change of state or look; widgets never read their values anywhere else.
void _TakeOutDialog::sync() {
    m_head->set(kasro::tr(QStringLiteral("Take money out of {name}"), Json{{"name", toStd(_name())}}),
                kasro::tr(QStringLiteral("In it now:")) + QLatin1Char(' ') + _money(_balance()));
    const double amount = _amt();
    const bool isShortNow = _short();
    // When short, the help line is blanked and the shortage message shows as the error. Otherwise
    // a positive amount shows what remains, e.g. a balance of 500 and an amount of 120 give "Left
    // after" with 380 formatted by _money.
    if (isShortNow) {
        m_amount->setHelp(QString());
        m_amount->setError(_shortMsg(), false);
    } else {
        m_amount->setError(std::nullopt);
        if (amount > 0) {
            m_amount->setHelp(QStringLiteral("Left after: {amount}"));
            m_amount->helpText()->setText(QStringLiteral("Left after: {amount}"),
                                          Json{{"amount", toStd(_money(_balance() - amount))}});
        } else {
            m_amount->setHelp(QString());
        }
    }
    m_purposes->set(_sources(), _src);
    m_personBlock->setVisible(isPurpose(_src, "loan"));
    const bool moved = isPurpose(_src, "moved");
    m_intoBlock->setVisible(moved);
    // The into tiles are refreshed only while their block is visible; the amount is passed along
    // with the list.
    if (moved) m_intoTiles->set(_others(), into, amount, false);
    m_dateNote->setDate(date.date());
    m_error->set(error, errorArgs);
    m_cancel->setEnabled(!busy);
    m_save->setBusy(busy);
    // Save is off while busy or short; a zero or empty amount leaves it on and is caught by
    // _save's checks instead.
    m_save->setEnabled(!busy && !isShortNow);
}

QCoro::Task<> _TakeOutDialog::_save() {
    // A second press while a request runs does nothing.
    if (busy) co_return;
    QPointer<QWidget> self(this);
    const double amount = _amt();
    const QString person = m_person->text().trimmed();
    error.reset();
    errorArgs = Json();
    // Checks run in this order and only the first failure is reported. `!(amount > 0)` also
    // rejects a NaN amount.
    if (!(amount > 0)) {
        error = QStringLiteral("Enter the amount");
    } else if (!Money::covers(_balance(), amount)) {
        error = QStringLiteral("Not enough in {name}: it has {amount}");
        errorArgs = Json{{"name", toStd(_name())}, {"amount", toStd(_money(_balance()))}};
    } else if (isPurpose(_src, "loan") && person.isEmpty()) {
        error = QStringLiteral("Enter who got the loan");
    }
    // Runs before the early return so the new error, or the cleared one, shows at once.
    sync();
    if (error) co_return;

    Json body = Json::object();
    body["date"] = toStd(Fmt::ymd(date.date()));
    body["amount"] = amount;
    body["note"] = toStd(m_dateNote->noteField()->text().trimmed());
    const std::optional<Json> drawings = _drawings();
    // Owner with an active drawings entry builds a journal (debit drawings, credit this account).
    // Moved with a chosen account builds a transfer (debit that account, credit this one).
    // Anything else goes as loan_given, with this account as the money account and the trimmed
    // person as the party.
    if (isPurpose(_src, "owner") && drawings) {
        body["kind"] = "journal";
        body["debit_account_id"] = asInt(fieldOf(*drawings, "id"));
        body["credit_account_id"] = _fromId();
    } else if (isPurpose(_src, "moved") && into) {
        body["kind"] = "transfer";
        body["debit_account_id"] = *into;
        body["credit_account_id"] = _fromId();
    } else {
        body["kind"] = "loan_given";
        body["money_account_id"] = _fromId();
        body["party"] = toStd(person);
    }
    // The body is captured by value, so the request does not read the dialog's widgets again.
    std::function<QCoro::Task<Json>()> request = [body] { return _postVoucher(body); };
    ActionSteps steps;
    // runAction switches busy through this, and sync() then disables Cancel and Save and shows the
    // busy state.
    steps.busy = [this](bool on) {
        busy = on;
        sync();
    };
    steps.close = false;  // the toast says what was saved first
    auto running = runAction<Json>(this, request, steps);
    const std::optional<Json> answer = co_await std::move(running);
    // Nothing more happens if the dialog is gone or runAction gave no answer.
    if (!self || !answer) co_return;
    showToast(this, kasro::tr(QStringLiteral("{amount} taken out of {name}"),
                              Json{{"amount", toStd(_money(amount))}, {"name", toStd(_name())}}));
    closeWithTrue(this);
}

QCoro::Task<bool> showTakeOutForm(QWidget* context, Json chart, Json account) {
    // The lambda copies chart and account, so each call of make builds a dialog from its own
    // copies.
    std::function<QWidget*()> make = [chart, account]() -> QWidget* { return new _TakeOutDialog(account, chart); };
    auto opening = _openMoneyForm(context, make);
    co_return co_await std::move(opening);
}

// ---- transfer

_TransferDialog::_TransferDialog(Json accounts, qint64 fromId, QWidget* parent)
    : QWidget(parent), m_accounts(asList(accounts)) {
    // `to` starts as the first account other than the starting source, or empty when there is no
    // other account.
    date = Clock::now();
    from = fromId;
    to = firstOtherThan(from);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_head = new _MoneyHead(QStringLiteral("swap_horiz"));
    col->addWidget(m_head);
    col->addSpacing(12);
    m_amount = moneyField(QStringLiteral("Amount"));
    m_amount->setObjectName(QStringLiteral("transfer-amount"));
    col->addWidget(m_amount);
    connect(m_amount->lineEdit(), &QLineEdit::textChanged, this, [this] {
        error.reset();
        sync();
    });

    col->addWidget(_label(QStringLiteral("From account")));
    m_fromTiles = new AccountTiles(
        Json::array(), std::nullopt, [this](qint64 id) { _pickFrom(id); }, 0, true);
    col->addWidget(m_fromTiles);
    col->addWidget(_label(QStringLiteral("To account")));
    m_toTiles = new AccountTiles(
        Json::array(), std::nullopt,
        [this](qint64 id) {
            to = id;
            sync();
        },
        0, false);
    col->addWidget(m_toTiles);

    const _FormTail tail = _formTail(
        col, &date, QStringLiteral("Transfer money"), [this] { startDetached(_save()); }, [this] { sync(); });
    m_dateNote = tail.dateNote;
    m_error = tail.error;
    m_save = tail.save;
    m_cancel = tail.cancel;
    m_save->setObjectName(QStringLiteral("transfer-save"));
    focusSoon(m_amount->lineEdit());
    onLookChanged(this, [this] { sync(); });
    sync();
}

// Returns nullopt for an empty id or an id not found in the list.
std::optional<Json> _TransferDialog::_acc(std::optional<qint64> id) const {
    if (!id) return std::nullopt;
    for (const Json& e : m_accounts)
        if (asInt(fieldOf(e, "id")) == *id) return e;
    return std::nullopt;
}

// Returns the first id that differs from the given one. An empty id gives the first account, and a
// list holding only that id gives nullopt.
std::optional<qint64> _TransferDialog::firstOtherThan(std::optional<qint64> id) const {
    for (const Json& e : m_accounts) {
        const qint64 other = asInt(fieldOf(e, "id"));
        if (!id || other != *id) return other;
    }
    return std::nullopt;
}

double _TransferDialog::_amt() const { return parseMoney(m_amount->text()); }

// An unknown source account is never treated as short; _save reports it as an account error
// instead.
bool _TransferDialog::isShort() const {
    const std::optional<Json> f = _acc(from);
    return f && !Money::covers(asDouble(fieldOf(*f, "balance")), _amt());
}

// If the new source equals the target, the target moves on, e.g. accounts 1, 2, 3 with from 1 and
// to 2: picking 2 as the source makes to 1.
void _TransferDialog::_pickFrom(qint64 id) {
    from = id;
    if (to == from) to = firstOtherThan(from);
    sync();
}

// The target tiles list every account except the source, so the same account cannot be picked on
// both sides.
void _TransferDialog::sync() {
    m_head->set(kasro::tr(QStringLiteral("Transfer money")), QString());
    const double amount = _amt();
    m_fromTiles->set(m_accounts, from, amount, true);
    Json rest = Json::array();
    for (const Json& e : m_accounts)
        if (!from || asInt(fieldOf(e, "id")) != *from) rest.push_back(e);
    m_toTiles->set(rest, to, amount, false);
    m_dateNote->setDate(date.date());
    m_error->set(error, errorArgs);
    m_cancel->setEnabled(!busy);
    m_save->setBusy(busy);
    // from == to also holds when both are empty, so Save stays off until two accounts exist.
    m_save->setEnabled(!busy && !isShort() && from != to);
}

QCoro::Task<> _TransferDialog::_save() {
    if (busy) co_return;
    QPointer<QWidget> self(this);
    const std::optional<Json> f = _acc(from), t = _acc(to);
    const double amount = _amt();
    error.reset();
    errorArgs = Json();
    // Both accounts must be found before from and to are dereferenced; finding both means both ids
    // are set.
    if (!f || !t || *from == *to) {
        error = QStringLiteral("Pick two different accounts");
    } else if (!(amount > 0)) {
        error = QStringLiteral("Enter the amount");
    } else if (!Money::covers(asDouble(fieldOf(*f, "balance")), amount)) {
        error = QStringLiteral("Not enough in {name}: it has {amount}");
        errorArgs = Json{{"name", toStd(asStr(fieldOf(*f, "name")))},
                         {"amount", toStd(_money(asDouble(fieldOf(*f, "balance"))))}};
    }
    sync();
    if (error) co_return;

    Json body = Json::object();
    body["kind"] = "transfer";
    body["date"] = toStd(Fmt::ymd(date.date()));
    body["amount"] = amount;
    body["note"] = toStd(m_dateNote->noteField()->text().trimmed());
    // Debit goes to the receiving account and credit to the sending one, the same shape as
    // take-out's "moved" voucher.
    body["debit_account_id"] = *to;
    body["credit_account_id"] = *from;
    // The names are read before the await, so the toast needs no account lookup after saving.
    const QString fromName = asStr(fieldOf(*f, "name")), toName = asStr(fieldOf(*t, "name"));
    std::function<QCoro::Task<Json>()> request = [body] { return _postVoucher(body); };
    ActionSteps steps;
    steps.busy = [this](bool on) {
        busy = on;
        sync();
    };
    steps.close = false;  // the toast says what was saved first
    auto running = runAction<Json>(this, request, steps);
    const std::optional<Json> answer = co_await std::move(running);
    if (!self || !answer) co_return;
    showToast(this,
              kasro::tr(QStringLiteral("{amount} moved from {from} to {to}"),
                        Json{{"amount", toStd(_money(amount))}, {"from", toStd(fromName)}, {"to", toStd(toName)}}));
    closeWithTrue(this);
}

QCoro::Task<bool> showTransferForm(QWidget* context, Json accounts, qint64 fromId) {
    std::function<QWidget*()> make = [accounts, fromId]() -> QWidget* { return new _TransferDialog(accounts, fromId); };
    auto opening = _openMoneyForm(context, make);
    co_return co_await std::move(opening);
}

}  // namespace kasro

/*
 * Builds and runs the form that adds or edits a money account. The constructor reads the stored
 * account JSON into the fields, chips and date, and sync() then redraws every piece from the
 * shared state: _kind, _date, _nameError, _saving and m_fixedKind. The chips go through setKind,
 * the date field through pickDate, and Save through _save. _save checks the name, builds the
 * request with body() and sends it as a POST for a new account or a PUT to its id.
 * showMoneyAccountForm wraps the form in a scrolling sheet and returns the id the sheet closes
 * with.
 */
#include "screens/accounts/money_account_form.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "core/detached_task.h"
#include "core/field_rules.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "screens/accounts/accounts_kit.h"
#include "widgets/ancestor.h"
#include "widgets/choice_chip.h"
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

// Chooses PUT for an edit and POST for a new account. Any exception from the call passes through
// to the caller's co_await, where _save separates ApiException from other failures.
QCoro::Task<Json> sendMoneyAccount(bool edit, QString path, Json body) {
    ApiClient& client = ApiClient::instance();
    auto call = edit ? client.put(path, body) : client.post(path, body);
    Json answer = co_await std::move(call);
    co_return answer;
}

// Each chip keeps its English label and translates it again whenever the language changes. Its
// object name is money-type-<kind>.
ChoiceChip* kindChip(const QString& kind, const QString& label, const Icon& icon) {
    auto* chip = new ChoiceChip(kasro::tr(label));
    chip->setObjectName(QStringLiteral("money-type-") + kind);
    chip->setGlyph(icon);
    chip->setCheckable(true);
    onLangChanged(chip, [chip, label] { chip->setText(kasro::tr(label)); });
    return chip;
}

// setMaxLength caps what can be typed: 120 characters for the names, title and branch, and 60 for
// the account number.
FormField* textField(const QString& label, const char* key, int most) {
    auto* field = new FormField(label);
    field->setObjectName(QString::fromLatin1(key));
    field->lineEdit()->setMaxLength(most);
    return field;
}

// Puts two widgets in equal halves (stretch 1 each), aligned to the top so fields of different
// heights line up at their tops.
QWidget* sideBySide(QWidget* a, QWidget* b) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(a, 1, Qt::AlignTop);
    line->addWidget(b, 1, Qt::AlignTop);
    return row;
}

}  // namespace

// A given account is kept as a map through asMap. With none, the form is in add mode, because
// editing() only asks whether m_account holds a value.
_MoneyAccountDialog::_MoneyAccountDialog(std::optional<Json> account, QWidget* parent)
    : QWidget(parent), m_account(account ? std::optional<Json>(asMap(*account)) : std::nullopt) {
    const Json a = m_account.value_or(Json::object());
    // An account flagged is_system locks the kind: setKind ignores the chips, and sync disables
    // them and shows the note.
    m_fixedKind = asBool(fieldOf(a, "is_system"));
    // Only an existing account whose money_kind is not cash starts as bank. A new account always
    // starts as cash.
    _kind = m_account && moneyKindOf(a) != QLatin1String("cash") ? QStringLiteral("bank") : QStringLiteral("cash");
    _date = _today();
    const QString storedDay = asStr(fieldOf(a, "opening_date"));
    // Only the first ten characters (yyyy-MM-dd) are read, so a stored value with a time after the
    // day still parses. A shorter or invalid value leaves today's date.
    if (storedDay.size() >= 10) {
        const QDate d = QDate::fromString(storedDay.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) _date = d;
    }

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* head = new QVBoxLayout;
    head->setSpacing(6);
    m_icon = new IconGlyph(QStringLiteral("account_balance_wallet"), 30, &AppColors::teal800);
    head->addWidget(m_icon, 0, Qt::AlignLeft);
    m_title = new KitText(editing() ? QStringLiteral("Edit account") : QStringLiteral("Add account"),
                          TextStyle{18, 800, 0, 0, &AppColors::ink});
    head->addWidget(m_title);
    col->addLayout(head);

    auto* typeCol = new QVBoxLayout;
    typeCol->setSpacing(6);
    typeCol->addWidget(new KitText(QStringLiteral("Type"), TextStyle{12, 600, 0, 0, &AppColors::inkSoft}));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_cashChip = kindChip(QStringLiteral("cash"), QStringLiteral("Cash"), QStringLiteral("account_balance_wallet"));
    m_bankChip = kindChip(QStringLiteral("bank"), QStringLiteral("Bank"), QStringLiteral("account_balance"));
    connect(m_cashChip, &QAbstractButton::clicked, this, [this] { setKind(QStringLiteral("cash")); });
    connect(m_bankChip, &QAbstractButton::clicked, this, [this] { setKind(QStringLiteral("bank")); });
    chips->addWidget(m_cashChip);
    chips->addWidget(m_bankChip);
    chips->addStretch(1);
    typeCol->addLayout(chips);
    m_fixedNote =
        new KitText(QStringLiteral("A built-in account keeps its type."), TextStyle{12, 400, 0, 0, &AppColors::muted});
    typeCol->addWidget(m_fixedNote);
    col->addLayout(typeCol);

    m_name = textField(QStringLiteral("Account name"), "money-acc-name", 120);
    m_name->setText(asStr(fieldOf(a, "name")));
    // A new word clears the engine's refusal shown under the name.
    connect(m_name->lineEdit(), &QLineEdit::textEdited, this, [this] {
        // Returns at once when no error is shown, so ordinary typing does not touch the field.
        // textEdited fires for user edits only, not for setText.
        if (!_nameError) return;
        _nameError.reset();
        m_name->setError(std::nullopt);
    });
    col->addWidget(m_name);

    m_bank = new QWidget;
    auto* bankCol = new QVBoxLayout(m_bank);
    bankCol->setContentsMargins(0, 0, 0, 0);
    bankCol->setSpacing(12);
    m_acTitle = textField(QStringLiteral("Account title (optional)"), "money-acc-title", 120);
    m_acTitle->setHelp(QStringLiteral("The name the bank account is in, as on the cheque book."));
    m_acTitle->setText(asStr(fieldOf(a, "account_title")));
    bankCol->addWidget(m_acTitle);
    m_number = textField(QStringLiteral("Account number or IBAN (optional)"), "money-acc-no", 60);
    m_number->setText(asStr(fieldOf(a, "account_no")));
    m_branch = textField(QStringLiteral("Branch (optional)"), "money-acc-branch", 120);
    m_branch->setText(asStr(fieldOf(a, "branch")));
    bankCol->addWidget(sideBySide(m_number, m_branch));
    col->addWidget(m_bank);

    const double opening = asDouble(fieldOf(a, "opening_balance"));
    // A stored negative opening keeps its minus, so an edit sends it back instead of its opposite.
    m_opening = moneyField(QStringLiteral("Opening balance"), opening < 0);
    m_opening->setObjectName(QStringLiteral("money-acc-opening"));
    // Zero shows as an empty field. Any other value is formatted and has its thousands commas
    // removed, so the field holds a plain number that parseMoney can read back.
    m_opening->setText(opening != 0 ? Fmt::number(opening).remove(QLatin1Char(',')) : QString());
    // Tapping the date field starts pickDate detached, because the callback cannot await it.
    m_dateField = new DateField(QStringLiteral("Opening date"), _date, [this] { startDetached(pickDate()); });
    col->addWidget(sideBySide(m_opening, m_dateField));

    m_save = new BusyButton(QStringLiteral("Save"), [this] { startDetached(_save()); });
    m_save->setObjectName(QStringLiteral("money-acc-save"));
    m_cancel = new KitButton(QStringLiteral("Cancel"), Icon(), &outlinedButtonStyle);
    m_cancel->setOnPressed([this] {
        // Cancel dismisses the enclosing sheet, so the await in showMoneyAccountForm ends with no
        // id.
        if (auto* sheet = findAncestor<AppSheet>(this)) sheet->dismiss();
    });
    col->addWidget(new FormActions({m_save, m_cancel}));
    QLineEdit* name = m_name->lineEdit();
    // Focus is set on a later turn of the event loop, after the form has been placed and shown.
    QTimer::singleShot(0, name, [name] { name->setFocus(); });
    // The first sync sets the chips, labels, help, bank block visibility and Save label from the
    // state read above.
    sync();
}

// Any kind other than cash maps to the bank chip.
ChoiceChip* _MoneyAccountDialog::chip(const QString& kind) const {
    return kind == QLatin1String("cash") ? m_cashChip : m_bankChip;
}

void _MoneyAccountDialog::setKind(const QString& kind) {
    // Any value other than cash is stored as bank. With a fixed kind, the kind stays as it is, but
    // sync still runs and sets the chips back to the stored kind.
    if (!m_fixedKind) _kind = kind == QLatin1String("cash") ? QStringLiteral("cash") : QStringLiteral("bank");
    sync();
}

// Writes every state field to the widgets. Each change of _kind, _date, _nameError or _saving is
// followed by a call here.
void _MoneyAccountDialog::sync() {
    const bool cash = _cash();
    m_icon->setIconName(cash ? QStringLiteral("account_balance_wallet") : QStringLiteral("account_balance"));
    m_cashChip->setChecked(cash);
    m_bankChip->setChecked(!cash);
    m_cashChip->setEnabled(!m_fixedKind);
    m_bankChip->setEnabled(!m_fixedKind);
    m_fixedNote->setVisible(m_fixedKind);
    m_name->labelText()->setText(cash ? QStringLiteral("Account name") : QStringLiteral("Bank or account name"));
    if (cash)
        m_name->setHint(QStringLiteral("Cash box"));
    else
        m_name->setHint(QStringLiteral("HBL"), false);  // a bank's own name
    m_name->setHelp(cash ? QStringLiteral("A name you will know it by, such as Cash box, Till 2 or Safe.") : QString());
    // m_ownNameError tells the field whether the message is this form's own text or the engine's
    // sentence, shown as it came.
    m_name->setError(_nameError, m_ownNameError);
    // Hidden, the bank fields keep their text: back on bank it is there again.
    m_bank->setVisible(!cash);
    m_dateField->setValue(_date);
    // While a save runs, the button reads Saving... and is disabled. Together with the _saving
    // check in _save, this keeps a second tap from sending twice.
    m_save->setLabel(_saving ? QStringLiteral("Saving...") : QStringLiteral("Save"));
    m_save->setEnabled(!_saving);
}

// A cash account sends the bank fields as empty strings, even when the hidden fields still hold
// text. note is copied from the stored account because the form has no field for it. The name is
// tidied by collapseBlanks, the same way _save checks it.
Json _MoneyAccountDialog::body() const {
    const bool cash = _cash();
    const Json a = m_account.value_or(Json::object());
    Json b = Json::object();
    b["name"] = collapseBlanks(m_name->text());
    b["account_type"] = "asset";
    b["is_money"] = true;
    b["money_kind"] = _kind;
    b["opening_balance"] = parseMoney(m_opening->text());
    b["opening_date"] = Fmt::ymd(_date);
    b["note"] = asStr(fieldOf(a, "note"));
    b["account_title"] = cash ? QString() : m_acTitle->text().trimmed();
    b["account_no"] = cash ? QString() : m_number->text().trimmed();
    b["branch"] = cash ? QString() : m_branch->text().trimmed();
    return b;
}

QCoro::Task<> _MoneyAccountDialog::pickDate() {
    // The QPointer shows whether the form was deleted while the picker was open, for example when
    // the sheet closed.
    QPointer<_MoneyAccountDialog> self(this);
    // The picker starts at the current opening date, with _firstPickDay() and _today() passed as
    // its range.
    auto picking = kasro::pickDate(this, DatePick{_date, _firstPickDay(), _today(), kasro::tr("Opening date")});
    const std::optional<QDate> day = co_await std::move(picking);
    // A cancelled pick gives no day and leaves the date as it was.
    if (!self || !day) co_return;
    _date = *day;
    sync();
}

QCoro::Task<> _MoneyAccountDialog::_save() {
    // A second call while a save is in flight returns at once.
    if (_saving) co_return;
    // A name of only blanks counts as empty: the form's own message goes under the field and
    // nothing is sent.
    if (collapseBlanks(m_name->text()).isEmpty()) {
        _nameError = QStringLiteral("Enter the account name");
        m_ownNameError = true;
        sync();
        co_return;
    }
    // _saving is set and synced before the request, so Save stays disabled for the whole call.
    _saving = true;
    _nameError.reset();
    sync();
    const Json sent = body();
    const bool edit = editing();
    // For an edit, the id comes from the stored account and goes into the path; id 42 gives
    // /accounts/chart/42.
    const qint64 id = edit ? asInt(fieldOf(*m_account, "id")) : 0;
    const QString path =
        edit ? QStringLiteral("/accounts/chart/") + QString::number(id) : QStringLiteral("/accounts/chart");
    // Failures are caught into locals and handled after the try, once self shows the form still
    // exists.
    QPointer<_MoneyAccountDialog> self(this);
    Json answer;
    std::optional<ApiException> refused;
    std::exception_ptr failure;
    try {
        auto call = sendMoneyAccount(edit, path, sent);
        answer = co_await std::move(call);
    } catch (const ApiException& e) {
        refused = e;
    } catch (...) {
        failure = std::current_exception();
    }
    // If the form was deleted during the call, nothing more touches it.
    if (!self) co_return;
    if (refused || failure) {
        _saving = false;
        // A 409 refusal is placed under the name field as the engine's message. Every refusal also
        // shows an error toast, other failures go to showError, and in both cases Save is enabled
        // again.
        if (refused && refused->status == 409) {
            _nameError = refused->message;
            m_ownNameError = false;  // the engine's sentence, shown as it came
        }
        sync();
        if (refused)
            showToast(this, refused->message, {.error = true});
        else
            showError(this, failure);
        co_return;
    }
    showToast(this, QStringLiteral("Saved"));
    // A new account's id is read from the id field of the answer; an edit keeps the id it sent to.
    const qint64 savedId = edit ? id : asInt(fieldOf(asMap(answer), "id"));
    // closeWith hands the id to the sheet, and showMoneyAccountForm returns it.
    if (auto* sheet = findAncestor<AppSheet>(this)) sheet->closeWith(savedId);
}

QCoro::Task<std::optional<qint64>> showMoneyAccountForm(QWidget* context, std::optional<Json> account) {
    // The builder captures the account by value and makes a fresh form, wrapped by scrollForm,
    // when the sheet calls it.
    std::function<QWidget*(AppSheet*)> build = [account](AppSheet*) -> QWidget* {
        return scrollForm(new _MoneyAccountDialog(account));
    };
    // 460 is the sheet's maximum width. The awaited result is the id from closeWith, or empty when
    // the sheet is dismissed.
    auto opening = showAppSheet<qint64>(context, build, SheetOptions{.maxWidth = 460});
    const std::optional<qint64> saved = co_await std::move(opening);
    co_return saved;
}

}  // namespace kasro

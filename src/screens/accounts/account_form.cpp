/*
 * Shows a sheet for adding or editing an account in the chart of accounts. _AccountDialog copies
 * the given account JSON into plain fields (type, money flag and kind, opening date) and builds
 * the form; after every change sync() pushes those fields back into the widgets. _save checks the
 * name, builds body(), and sends it through runAction with sendAccount (POST for a new account,
 * PUT for an edit). On success it closes the enclosing AppSheet with the answer as JSON text.
 * showAccountForm opens that sheet and parses the text back, giving nullopt when the sheet closes
 * without a result.
 */
#include "screens/accounts/account_form.h"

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
#include "data/books.h"
#include "screens/accounts/accounts_kit.h"
#include "widgets/ancestor.h"
#include "widgets/feedback.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_switch.h"
#include "widgets/money_input.h"
#include "widgets/range_chips.h"
#include "widgets/seg_buttons.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// The order here is the order of the type combo.
const QStringList& accountTypes() {
    static const QStringList types = {QStringLiteral("asset"), QStringLiteral("liability"), QStringLiteral("equity"),
                                      QStringLiteral("income"), QStringLiteral("expense")};
    return types;
}

// An empty answer still tells the form that the save went through.
QCoro::Task<Json> sendAccount(bool edit, QString path, Json body) {
    ApiClient& client = ApiClient::instance();
    auto call = edit ? client.put(path, body) : client.post(path, body);
    Json answer = co_await std::move(call);
    // A null answer becomes an empty object; _save then puts the account id in its place.
    co_return answer.is_null() ? Json::object() : answer;
}

KitText* mutedLine(const QString& text, double px = 12) {
    auto* t = new KitText(text, TextStyle{px, 400, 0, 0, &AppColors::muted});
    return t;
}

}  // namespace

// ---- the money kind choice

MoneyKindPicker::MoneyKindPicker(const QString& value, std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_seg = new SegButtons(
        QString(),
        {{QStringLiteral("cash"), QStringLiteral("Cash")}, {QStringLiteral("bank"), QStringLiteral("Bank or wallet")}},
        [onChanged = std::move(onChanged)](const QVariant& v) {
            if (onChanged) onChanged(v.toString());
        },
        true);
    m_seg->setIcons({QStringLiteral("payments"), QStringLiteral("account_balance")});
    col->addWidget(m_seg);
    setValue(value);
}

void MoneyKindPicker::setValue(const QString& value) {
    // Anything other than "cash", including an empty string, shows as bank.
    m_seg->setValue(value == QLatin1String("cash") ? QStringLiteral("cash") : QStringLiteral("bank"));
}

QString MoneyKindPicker::value() const { return m_seg->value().toString(); }

// ---- the dialog

QString _typeHelp(const QString& type) {
    if (type == QLatin1String("asset")) return QStringLiteral("What the shop owns: cash, bank, udhaar, stock");
    if (type == QLatin1String("liability")) return QStringLiteral("What the shop owes: suppliers, tax, loans");
    if (type == QLatin1String("equity")) return QStringLiteral("The owner's money in the business");
    if (type == QLatin1String("income")) return QStringLiteral("Money earned: sales and other income");
    if (type == QLatin1String("expense")) return QStringLiteral("Money spent: cost of products, rent, salaries, bills");
    return {};
}

_AccountDialog::_AccountDialog(std::optional<Json> account, std::optional<QString> fixedType, QWidget* parent)
    : QWidget(parent), m_account(account ? asMap(*account) : Json::object()), m_fixed(std::move(fixedType)) {
    // Edit mode follows whether an account was passed, not whether it has an id.
    m_edit = account.has_value();
    m_builtIn = asBool(fieldOf(m_account, "is_system"));
    m_records = asBool(fieldOf(m_account, "derived"));
    const QString storedType = asStr(fieldOf(m_account, "account_type"));
    // Type comes from the stored account, else the fixed type, else "expense".
    _type = !storedType.isEmpty() ? storedType : m_fixed.value_or(QStringLiteral("expense"));
    openedOn = _today();
    if (m_edit) {
        holdsMoney = asBool(fieldOf(m_account, "is_money"));
        if (holdsMoney) moneyChoice = moneyKindOf(m_account);
        // A missing or unparsable opening date keeps today.
        if (const std::optional<QDate> d = Fmt::parse(asStr(fieldOf(m_account, "opening_date")))) openedOn = *d;
    }

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    m_head = new _DialogHead(QStringLiteral("account_tree"), &AppColors::teal800,
                             m_edit ? QStringLiteral("Edit account") : QStringLiteral("Add account"));
    col->addWidget(m_head);
    if (m_edit) {
        m_codeLine = mutedLine(asStr(fieldOf(m_account, "code")) + QStringLiteral(" · ") + typeLabel(storedType), 13);
        // Joined at run time from code and type label, so it is shown as it is.
        m_codeLine->setTranslated(false);
        col->addWidget(m_codeLine);
    }

    m_name = new FormField(QStringLiteral("Account name"));
    m_name->lineEdit()->setMaxLength(120);
    m_name->setText(asStr(fieldOf(m_account, "name")));
    // The name's message goes as soon as the name is long enough; a new one waits for the next save.
    connect(m_name->lineEdit(), &QLineEdit::textChanged, this, [this] {
        // Clears only an existing error, once the name has 2 characters after blanks collapse; "a
        // " still counts as 1. A new error is only set by _save.
        if (nameError && collapseBlanks(m_name->text()).size() >= 2) {
            nameError.reset();
            m_name->setError(std::nullopt);
        }
    });
    col->addWidget(m_name);

    auto* typeCol = new QVBoxLayout;
    typeCol->setSpacing(6);
    typeCol->addWidget(new KitText(QStringLiteral("Type"), TextStyle{12, 600, 0, 0, &AppColors::inkSoft}));
    m_typeBox = new KitCombo(42);
    for (const QString& t : accountTypes()) m_typeBox->addItem(typeLabel(t), t);
    typeCol->addWidget(m_typeBox);
    m_help = mutedLine(QString());
    typeCol->addWidget(m_help);
    col->addLayout(typeCol);
    // Tied to activated, which fires on user choice only, so sync's setCurrentIndex does not call
    // setType again.
    connect(m_typeBox, &QComboBox::activated, this,
            [this](int index) { setType(m_typeBox->itemData(index).toString()); });

    m_moneyRow = new QWidget;
    auto* moneyLine = new QHBoxLayout(m_moneyRow);
    moneyLine->setContentsMargins(0, 0, 0, 0);
    auto* moneyText = new QVBoxLayout;
    moneyText->setSpacing(2);
    moneyText->addWidget(new KitText(QStringLiteral("Holds money (cash, bank or wallet)"), TextStyle{14, 600}));
    moneyText->addWidget(mutedLine(QStringLiteral("Expenses can be paid from it and money transferred to it")));
    moneyLine->addLayout(moneyText, 1);
    m_switch = new KitSwitch;
    moneyLine->addWidget(m_switch, 0, Qt::AlignVCenter);
    col->addWidget(m_moneyRow);
    // For a built-in account setHoldsMoney ignores the click and the switch stays disabled.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { setHoldsMoney(on); });

    m_kind = new MoneyKindPicker(moneyChoice, [this](const QString& v) {
        moneyChoice = v;
        sync();
    });
    col->addWidget(m_kind);

    // Accounts kept up to date from records get a notice and no opening row, so m_opening and
    // m_date are only created in the else branch; sync and body test for them.
    if (m_records) {
        m_notice =
            new NoticeBox(QStringLiteral("Your sales, payments, purchases and stock keep this account up to date, "
                                         "so it takes no opening balance."),
                          Tone::neutral);
        col->addWidget(m_notice);
    } else {
        const double opening = asDouble(fieldOf(m_account, "opening_balance"));
        // A stored negative opening keeps its sign, so a rename does not turn it into its opposite.
        m_negativeOpening = opening < 0;
        m_openingRow = new QWidget;
        auto* row = new QHBoxLayout(m_openingRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        m_opening = moneyField(QStringLiteral("Opening balance"), m_negativeOpening);
        m_opening->setText(moneyFieldText(m_negativeOpening ? opening : std::abs(opening), true));
        m_date = new DateField(QStringLiteral("Opening date"), openedOn, [this] { startDetached(pickDate()); });
        row->addWidget(m_opening, 1, Qt::AlignTop);
        row->addWidget(m_date, 1, Qt::AlignTop);
        col->addWidget(m_openingRow);
    }

    m_note = new FormField(QStringLiteral("Note"));
    m_note->setLines(2, 255);
    m_note->setText(asStr(fieldOf(m_account, "note")));
    col->addWidget(m_note);

    m_save = new BusyButton(QStringLiteral("Save"), [this] { startDetached(_save()); });
    m_cancel = new KitButton(QStringLiteral("Cancel"), Icon(), &outlinedButtonStyle);
    m_cancel->setOnPressed([this] {
        if (auto* sheet = findAncestor<AppSheet>(this)) sheet->dismiss();
    });
    col->addWidget(new FormActions({m_save, m_cancel}));
    QLineEdit* name = m_name->lineEdit();
    // Focus is set on the next event-loop pass, after the dialog has been placed in its sheet.
    QTimer::singleShot(0, name, [name] { name->setFocus(); });
    sync();
}

void _AccountDialog::setType(const QString& type) {
    _type = type;
    // Only assets can hold money, so switching to another type clears the flag; switching back to
    // asset leaves the switch off.
    if (_type != QLatin1String("asset")) holdsMoney = false;
    sync();
}

void _AccountDialog::setHoldsMoney(bool on) {
    // A built-in account keeps its stored money flag.
    if (m_builtIn) return;
    holdsMoney = on;
    sync();
}

void _AccountDialog::sync() {
    const int at = m_typeBox->findData(_type);
    m_typeBox->setCurrentIndex(at);
    // The type is locked for built-in accounts and when the caller fixed it.
    m_typeBox->setEnabled(!m_builtIn && !m_fixed);
    if (m_builtIn) {
        m_help->setTranslated(true);
        m_help->setText(QStringLiteral("A built-in account keeps its type."));
    } else {
        // The type's help lines are shown as written.
        m_help->setTranslated(false);
        m_help->setText(_typeHelp(_type));
    }
    const bool asset = _type == QLatin1String("asset");
    m_moneyRow->setVisible(asset);
    m_switch->setChecked(holdsMoney);
    m_switch->setEnabled(!m_builtIn);
    // The cash/bank choice shows only for a non-built-in asset that holds money.
    m_kind->setVisible(asset && holdsMoney && !m_builtIn);
    m_kind->setValue(moneyChoice);
    if (m_opening) {
        // The help line depends on whether the type is debit natured.
        m_opening->setHelp(Books::isDebitNature(_type) ? QStringLiteral("What it had on the opening date")
                                                       : QStringLiteral("What was owed or earned on the opening date"));
    }
    if (m_date) m_date->setValue(openedOn);
    m_save->setLabel(saving ? QStringLiteral("Saving...") : QStringLiteral("Save"));
    m_save->setEnabled(!saving);
}

Json _AccountDialog::body() const {
    const bool asset = _type == QLatin1String("asset");
    Json b = Json::object();
    b["name"] = collapseBlanks(m_name->text());
    b["account_type"] = _type;
    // is_money and money_kind are sent only for assets; the opening balance is 0 for accounts kept
    // up to date from records.
    b["is_money"] = asset && holdsMoney;
    if (asset && holdsMoney) b["money_kind"] = moneyChoice;
    b["opening_balance"] = m_records || !m_opening ? 0.0 : parseMoney(m_opening->text());
    b["opening_date"] = Fmt::ymd(openedOn);
    b["note"] = m_note->text().trimmed();
    return b;
}

QCoro::Task<> _AccountDialog::pickDate() {
    QPointer<_AccountDialog> self(this);
    auto picking = kasro::pickDate(this, DatePick{openedOn, _firstPickDay(), _today(), kasro::tr("Opening date")});
    const std::optional<QDate> day = co_await std::move(picking);
    // A cancelled pick (no day) or a dialog closed meanwhile leaves the date as it was.
    if (!self || !day) co_return;
    openedOn = *day;
    sync();
}

QCoro::Task<> _AccountDialog::_save() {
    if (saving) co_return;
    const QString name = collapseBlanks(m_name->text());
    // Same 2-letter limit that the live check in the constructor uses to clear the error.
    nameError = name.size() < 2 ? std::optional<QString>(QStringLiteral("Enter at least 2 letters")) : std::nullopt;
    m_name->setError(nameError, true);
    if (nameError) co_return;
    const Json sent = body();
    const qint64 id = asInt(fieldOf(m_account, "id"));
    const bool edit = m_edit;
    // Example: editing id 42 sends a PUT to /accounts/chart/42; a new account is POSTed to
    // /accounts/chart.
    const QString path =
        edit ? QStringLiteral("/accounts/chart/") + QString::number(id) : QStringLiteral("/accounts/chart");
    QPointer<_AccountDialog> self(this);
    // Captures path and body by value, so the request does not read the dialog's widgets.
    std::function<QCoro::Task<Json>()> request = [edit, path, sent] { return sendAccount(edit, path, sent); };
    ActionSteps steps;
    // runAction reports busy through this, which disables Save and shows "Saving...".
    steps.busy = [this](bool on) {
        saving = on;
        sync();
    };
    steps.close = false;  // the toast says what was saved first
    auto running = runAction<Json>(this, request, steps);
    const std::optional<Json> answer = co_await std::move(running);
    // Stops without closing when no answer came back or the dialog is gone.
    if (!self || !answer) co_return;
    showToast(this, QStringLiteral("Saved"));
    Json result = asMap(*answer);
    // An empty answer is replaced by the id that was sent, so the caller still gets an object.
    if (result.empty()) result = Json{{"id", id}};
    if (auto* sheet = findAncestor<AppSheet>(this)) sheet->closeWith(QString::fromUtf8(dumpJson(result)));
}

QCoro::Task<std::optional<Json>> showAccountForm(QWidget* context, std::optional<Json> account,
                                                 std::optional<QString> fixedType) {
    std::function<QWidget*(AppSheet*)> build = [account, fixedType](AppSheet*) -> QWidget* {
        return scrollForm(new _AccountDialog(account, fixedType));
    };
    auto opening = showAppSheet<QString>(context, build, SheetOptions{.maxWidth = 460});
    const std::optional<QString> closed = co_await std::move(opening);
    if (!closed) co_return std::nullopt;
    // Parsed with exceptions turned off (third argument false), so text that fails to parse does
    // not throw here.
    co_return asMap(Json::parse(closed->toStdString(), nullptr, false));
}

}  // namespace kasro

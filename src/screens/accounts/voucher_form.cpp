/*
 * Builds and runs the sheet that adds, edits or deletes one accounting voucher of kind expense,
 * income, transfer or journal. showVoucherForm loads the chart of accounts first and hands it to
 * _VoucherDialog. The dialog keeps the chosen debit and credit ids, the date, the error messages
 * and a busy flag as its state. Each change to that state ends in sync(), which refills both
 * _AccountPicker lists from _sidesFor and refreshes labels, hints and buttons. _save validates,
 * may ask about a short money account, then sends the voucher through sendVoucher; _delete hands
 * confirmation and sending to runAction.
 */
#include "screens/accounts/voucher_form.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/lang.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/accounts_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/books.h"
#include "screens/accounts/account_form.h"
#include "screens/accounts/accounts_kit.h"
#include "widgets/ancestor.h"
#include "widgets/async_view.h"
#include "widgets/feedback.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/money_input.h"
#include "widgets/pay_account_chips.h"
#include "widgets/range_chips.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// The order in which account types are grouped in the picker. A header row stores its type's
// position plus one, negated, so headers carry -1 to -5; the picker's activated handler ignores
// any value not above zero.
const QStringList& typeOrder() {
    static const QStringList order = {QStringLiteral("asset"), QStringLiteral("liability"), QStringLiteral("equity"),
                                      QStringLiteral("income"), QStringLiteral("expense")};
    return order;
}

bool isKind(const QString& kind, const char* key) { return kind == QLatin1String(key); }

// The answer of a voucher write, an empty map for an empty answer.
QCoro::Task<Json> sendVoucher(QString method, QString path, Json body) {
    // Only POST and PUT send the body; any other method, DELETE here, goes to del without one.
    ApiClient& client = ApiClient::instance();
    auto call = method == QLatin1String("POST")  ? client.post(path, body)
                : method == QLatin1String("PUT") ? client.put(path, body)
                                                 : client.del(path);
    Json answer = co_await std::move(call);
    // A null reply becomes an empty object, so callers get an object whatever the server answered.
    co_return answer.is_null() ? Json::object() : answer;
}

}  // namespace

// ---- kinds and sides

const QList<QPair<QString, _Kind>>& _kinds() {
    // Each kind maps to an icon, a tone colour and three labels: a plural title, the entry name
    // that sync() shows before the voucher number, and the heading used when adding one.
    static const QList<QPair<QString, _Kind>> kinds = {
        {QStringLiteral("expense"),
         {QStringLiteral("receipt_long"), &AppColors::danger, QStringLiteral("Expenses"), QStringLiteral("Expense"),
          QStringLiteral("Add expense")}},
        {QStringLiteral("income"),
         {QStringLiteral("savings"), &AppColors::good, QStringLiteral("Other income"), QStringLiteral("Income"),
          QStringLiteral("Add income")}},
        {QStringLiteral("transfer"),
         {QStringLiteral("swap_horiz"), &AppColors::info, QStringLiteral("Transfers"), QStringLiteral("Transfer"),
          QStringLiteral("Transfer money")}},
        {QStringLiteral("journal"),
         {QStringLiteral("edit_note"), &AppColors::purple, QStringLiteral("Journal entries"),
          QStringLiteral("Journal entry"), QStringLiteral("Journal entry")}},
    };
    return kinds;
}

const _Kind& _kindOf(const QString& key) {
    for (const auto& [k, kind] : _kinds())
        if (k == key) return kind;
    // An unknown key falls back to the last entry, so any kind outside these four gets the journal
    // icon and labels.
    return _kinds().back().second;
}

QCoro::Task<Json> _loadChart() {
    // Errors from the request are not caught here; showVoucherForm catches ApiException around
    // this call.
    auto reading = ApiClient::instance().get(QStringLiteral("/accounts/chart"));
    const Json answer = co_await std::move(reading);
    co_return asList(answer);
}

// Returns the accounts offered as {debit side, credit side}. Inactive accounts are skipped
// entirely, and derived accounts can still count as money but never as plain expense or income.
// Expense offers plain expense accounts to debit and money accounts to credit; income offers the
// reverse; transfer offers money on both; journal or any other kind offers every active account.
std::pair<Json, Json> _sidesFor(const QString& kind, const Json& chart) {
    Json active = Json::array(), money = Json::array(), plainExpense = Json::array(), plainIncome = Json::array();
    for (const Json& e : asList(chart)) {
        if (!asBool(fieldOf(e, "active"))) continue;
        active.push_back(e);
        if (asBool(fieldOf(e, "is_money"))) money.push_back(e);
        if (asBool(fieldOf(e, "derived"))) continue;
        const QString type = asStr(fieldOf(e, "account_type"));
        if (type == QLatin1String("expense")) plainExpense.push_back(e);
        if (type == QLatin1String("income")) plainIncome.push_back(e);
    }
    if (isKind(kind, "expense")) return {plainExpense, money};
    if (isKind(kind, "income")) return {money, plainIncome};
    if (isKind(kind, "transfer")) return {money, money};
    return {active, active};
}

// ---- the account picker

_AccountPicker::_AccountPicker(std::function<void(qint64)> onChanged, QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    m_label = new RequiredLabel(QString());
    col->addWidget(m_label);
    m_combo = new KitCombo(42);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(12);
    m_combo->setMaxVisibleItems(14);  // about 420 high
    if (auto* view = qobject_cast<QListView*>(m_combo->view())) view->setTextElideMode(Qt::ElideRight);
    col->addWidget(m_combo);
    m_error = new KitText(QString(), TextStyle{12, 500, 0, 1.3, &AppColors::red500});
    m_error->setTranslated(false);
    m_error->hide();
    col->addWidget(m_error);
    // activated comes from a user pick or from choose(), not from setCurrentIndex in set(), so
    // rebuilding the list never reports a change back to the dialog.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        const qint64 value = m_combo->itemData(index).toLongLong();
        if (value > 0 && m_onChanged) m_onChanged(value);
    });
}

// Rebuilds the model only when the label, the shown id, the entry count or the translated hint
// changed; otherwise only the enabled state and the error are updated. shownId keeps the chosen id
// only if that id is among entries, so a choice not on offer shows the placeholder.
void _AccountPicker::set(const QString& label, std::optional<qint64> chosen, const Json& entries, bool enabled,
                         const std::optional<QString>& error) {
    m_label->setText(kasro::tr(label));
    std::optional<qint64> shownId;
    for (const Json& e : entries)
        if (chosen && asInt(fieldOf(e, "id")) == *chosen) shownId = chosen;
    const QString hint = kasro::tr(QStringLiteral("Choose an account"));
    const QString key = label + QLatin1Char('|') + (shownId ? QString::number(*shownId) : QString()) +
                        QLatin1Char('|') + QString::number(entries.size()) + QLatin1Char('|') + hint;
    if (key != m_key) {
        m_key = key;
        QList<QString> present;
        // Keeps the types that have at least one entry, in typeOrder; an entry whose type is
        // outside that list is never added.
        for (const QString& type : typeOrder())
            for (const Json& e : entries)
                if (asStr(fieldOf(e, "account_type")) == type) {
                    present << type;
                    break;
                }
        // With two or more types, each group gets a disabled bold upper-case header and items read
        // "code name"; with a single type only plain names are listed.
        const bool grouped = present.size() > 1;
        auto* model = new QStandardItemModel(m_combo);
        for (const QString& type : present) {
            if (grouped) {
                auto* head = new QStandardItem(kasro::tr(typeLabel(type)).toUpper());
                head->setData(-qint64(typeOrder().indexOf(type) + 1), Qt::UserRole);
                head->setFlags(Qt::NoItemFlags);
                head->setFont(uiFont(11, 700));
                model->appendRow(head);
            }
            for (const Json& e : entries) {
                if (asStr(fieldOf(e, "account_type")) != type) continue;
                const QString name = asStr(fieldOf(e, "name"));
                auto* item = new QStandardItem(grouped ? asStr(fieldOf(e, "code")) + QLatin1Char(' ') + name : name);
                item->setData(asInt(fieldOf(e, "id")), Qt::UserRole);
                model->appendRow(item);
            }
        }
        m_combo->setModel(model);  // the combo deletes the model it owned before
        m_combo->setPlaceholderText(hint);
        // Index -1 shows the placeholder, both when nothing is chosen and when findData finds no
        // row for the id.
        m_combo->setCurrentIndex(shownId ? m_combo->findData(*shownId) : -1);
    }
    m_combo->setEnabled(enabled);
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

QList<QPair<qint64, QString>> _AccountPicker::items() const {
    QList<QPair<qint64, QString>> out;
    // Header rows are included, with their negative data and upper-case titles.
    for (int i = 0; i < m_combo->count(); ++i) out.append({m_combo->itemData(i).toLongLong(), m_combo->itemText(i)});
    return out;
}

std::optional<qint64> _AccountPicker::shown() const {
    // The placeholder state gives no id rather than the data of some row.
    if (m_combo->currentIndex() < 0) return std::nullopt;
    return m_combo->currentData().toLongLong();
}

// An id with no row leaves the picker as it is. Otherwise activated is emitted by hand, since
// setCurrentIndex does not emit it, so onChanged runs just as for a user pick.
void _AccountPicker::choose(qint64 id) {
    const int at = m_combo->findData(id);
    if (at < 0) return;
    m_combo->setCurrentIndex(at);
    Q_EMIT m_combo->activated(at);
}

// ---- the dialog

_VoucherDialog::_VoucherDialog(QString kind, std::optional<Json> voucher, Json chart, QWidget* parent)
    : QWidget(parent), _chart(asList(chart)), m_kind(std::move(kind)), m_voucher(std::move(voucher)) {
    const _Kind& k = _kindOf(m_kind);
    // Editing takes the date and both ids from the voucher, keeping the current time of day; a
    // date Fmt cannot parse falls back to now. Adding presets the active account with code 1001 as
    // the credit of an expense or the debit of an income.
    if (m_voucher) {
        const Json& v = *m_voucher;
        const std::optional<QDate> day = Fmt::parse(asStr(fieldOf(v, "date")));
        _date = day ? QDateTime(*day, Clock::now().time()) : Clock::now();
        if (!fieldOf(v, "debit_account_id").is_null()) debitId = asInt(fieldOf(v, "debit_account_id"));
        if (!fieldOf(v, "credit_account_id").is_null()) creditId = asInt(fieldOf(v, "credit_account_id"));
    } else {
        _date = Clock::now();
        for (const Json& e : _chart) {
            if (asStr(fieldOf(e, "code")) != QLatin1String("1001") || !asBool(fieldOf(e, "active"))) continue;
            if (isKind(m_kind, "expense")) creditId = asInt(fieldOf(e, "id"));
            if (isKind(m_kind, "income")) debitId = asInt(fieldOf(e, "id"));
            break;
        }
    }
    // Read once to build the controls; sync() asks the session again on each pass.
    const bool editable = _canEdit();

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    m_head = new _DialogHead(k.icon, k.tone, k.addLabel);
    col->addWidget(m_head);
    m_addedBy = new KitText(QString(), TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    col->addWidget(m_addedBy);
    m_noMoney =
        new NoticeBox(QStringLiteral("Add a cash, bank or wallet account first (Chart of accounts)."), Tone::bad);
    col->addWidget(m_noMoney);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_dateField = new DateField(QStringLiteral("Date"), _date.date(), [this] {
        if (_canEdit()) startDetached(_pickDate());
    });
    m_dateField->setEnabled(editable);
    m_amount = moneyField(QStringLiteral("Amount"));
    m_amount->setRequired(true);
    m_amount->lineEdit()->setEnabled(editable);
    if (m_voucher) m_amount->setText(moneyFieldText(asDouble(fieldOf(*m_voucher, "amount"))));
    connect(m_amount->lineEdit(), &QLineEdit::textChanged, this, [this] {
        // The amount's message goes as soon as an amount stands; a new one waits for the next save.
        if (parseMoney(m_amount->text()) > 0) errors.remove(QStringLiteral("amount"));
        sync();
    });
    row->addWidget(m_dateField, 1, Qt::AlignTop);
    row->addWidget(m_amount, 1, Qt::AlignTop);
    col->addLayout(row);

    m_debit = new _AccountPicker([this](qint64 id) {
        debitId = id;
        sync();
    });
    m_credit = new _AccountPicker([this](qint64 id) {
        creditId = id;
        sync();
    });
    // Expense and journal put the debit picker on top; income and transfer put the credit picker
    // ("Income account", "From account") first.
    const bool debitFirst = isKind(m_kind, "expense") || !(isKind(m_kind, "income") || isKind(m_kind, "transfer"));
    col->addWidget(debitFirst ? m_debit : m_credit);
    // The new-account button sits between the two pickers, only for expense and income, only when
    // the form is editable and the user may add accounts.
    if ((isKind(m_kind, "expense") || isKind(m_kind, "income")) && editable &&
        Session::instance().can(perm::accountsAdd())) {
        const QString type = m_kind;
        ButtonStyle small = textButtonStyle(this);
        small.minimumSize = {0, 32};
        small.narrowMinHeight = 32;
        small.paddingH = 6;
        small.fontPx = 12.5;
        small.iconPx = 16;
        m_newAccount = new KitButton(
            isKind(m_kind, "expense") ? QStringLiteral("New expense account") : QStringLiteral("New income account"),
            QStringLiteral("add"), small);
        m_newAccount->setOnPressed([this, type] { startDetached(_newAccount(type)); });
        col->addWidget(m_newAccount, 0, Qt::AlignLeft);
    }
    col->addWidget(debitFirst ? m_credit : m_debit);

    auto* hintBox = new QWidget;
    auto* hintCol = new QVBoxLayout(hintBox);
    hintCol->setContentsMargins(0, 0, 0, 0);
    hintCol->setSpacing(6);
    hintCol->addWidget(
        new KitText(QStringLiteral("Debit raises assets and expenses; credit raises liabilities, income and equity."),
                    TextStyle{12.5, 400, 0, 1.3, &AppColors::blueInk}));
    m_effects = new KitText(QString(), TextStyle{13, 700, 0, 1.3, &AppColors::ink});
    m_effects->setTranslated(false);  // built from translated pieces
    hintCol->addWidget(m_effects);
    m_journalBox = new AppCard(hintBox, {.insets = {12, 10, 12, 10}, .color = &AppColors::blue100});
    col->addWidget(m_journalBox);
    m_transfer = new KitText(QString(), TextStyle{12.5, 400, 0, 1.3, &AppColors::muted});
    col->addWidget(m_transfer);

    m_note = new FormField(QStringLiteral("Note (optional)"));
    m_note->setLines(2, 255);
    m_note->linesBox()->setEnabled(editable);
    m_note->lineEdit()->setEnabled(editable);
    if (m_voucher) m_note->setText(asStr(fieldOf(*m_voucher, "note")));
    m_counter = new KitText(QString(), TextStyle{11.5, 400, 0, 0, &AppColors::muted});
    m_counter->setTranslated(false);
    m_counter->setAlignment(Qt::AlignRight);
    // The counter goes in just before the note field's last layout item.
    static_cast<QBoxLayout*>(m_note->layout())->insertWidget(m_note->layout()->count() - 1, m_counter);
    connect(m_note->lineEdit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { m_counter->setText(QStringLiteral("%1/255").arg(text.size())); });
    // The note text was set before the textChanged connection existed, so the counter is filled
    // once by hand here.
    m_counter->setText(QStringLiteral("%1/255").arg(m_note->text().size()));
    col->addWidget(m_note);

    QList<QWidget*> actions;
    // Without the right to add or edit there is no Save, and the outlined button reads Close
    // instead of Cancel.
    if (editable) {
        m_save = new BusyButton(QStringLiteral("Save"), [this] { startDetached(_save()); });
        actions << m_save;
    }
    m_cancel =
        new KitButton(editable ? QStringLiteral("Cancel") : QStringLiteral("Close"), Icon(), &outlinedButtonStyle);
    m_cancel->setOnPressed([this] {
        if (auto* sheet = findAncestor<AppSheet>(this)) sheet->dismiss();
    });
    actions << m_cancel;
    // Delete depends only on the delete right and an existing voucher, not on the edit right.
    if (m_voucher && Session::instance().can(perm::accountsDelete())) {
        ButtonStyle danger = outlinedButtonStyle(this);
        danger.foreground = &AppColors::danger;
        m_deleteButton = new KitButton(QStringLiteral("Delete"), QStringLiteral("delete_outline"), danger);
        m_deleteButton->setOnPressed([this] { startDetached(_delete()); });
        actions << m_deleteButton;
    }
    col->addWidget(new FormActions(actions));
    if (!m_voucher && editable) {
        QLineEdit* amount = m_amount->lineEdit();
        // Focus is deferred to the event loop instead of being set while the dialog is still being
        // built.
        QTimer::singleShot(0, amount, [amount] { amount->setFocus(); });
    }
    // A look change reruns sync() so every part set there is drawn again.
    onLookChanged(this, [this] { sync(); });
    sync();
}

bool _VoucherDialog::_canEdit() const {
    return Session::instance().can(m_voucher ? perm::accountsEdit() : perm::accountsAdd());
}

Json _VoucherDialog::_withCurrent(Json list, std::optional<qint64> id) const {
    // When editing, the voucher's stored account stays on offer even where _sidesFor left it out,
    // for example once it is inactive, by appending its chart entry. New vouchers, an absent id,
    // an id already listed, or an id no longer in the chart leave the list as it is.
    if (!m_voucher || !id) return list;
    for (const Json& e : list)
        if (asInt(fieldOf(e, "id")) == *id) return list;
    if (const std::optional<Json> current = entry(id)) list.push_back(*current);
    return list;
}

std::optional<Json> _VoucherDialog::entry(std::optional<qint64> id) const {
    // Looks the id up in the chart held by the dialog, so accounts created since loading are only
    // found after _newAccount reloads it.
    if (!id) return std::nullopt;
    for (const Json& e : _chart)
        if (asInt(fieldOf(e, "id")) == *id) return e;
    return std::nullopt;
}

_AccountPicker* _VoucherDialog::firstPicker() const {
    const bool debitFirst = isKind(m_kind, "expense") || !(isKind(m_kind, "income") || isKind(m_kind, "transfer"));
    return debitFirst ? m_debit : m_credit;
}

QDate _VoucherDialog::firstDay() const {
    const QDate first = _firstPickDay();
    // An older stored voucher can still be picked on its own day.
    return _date.date().isValid() && _date.date() < first ? _date.date() : first;
}

// Redraws the whole dialog from its state; it reads the fields and builds nothing new, so it can
// run after any change.
void _VoucherDialog::sync() {
    const _Kind& k = _kindOf(m_kind);
    const bool editable = _canEdit();
    if (m_voucher) {
        // The heading is already composed from a translated name and a number, so it must not be
        // translated again.
        m_head->set(k.icon, k.tone, kasro::tr(k.entryName) + QLatin1Char(' ') + asStr(fieldOf(*m_voucher, "no")));
        m_head->titleText()->setTranslated(false);
    }
    const QString staff = m_voucher ? asStr(fieldOf(*m_voucher, "staff")).trimmed() : QString();
    m_addedBy->setVisible(!staff.isEmpty());
    if (!staff.isEmpty()) m_addedBy->setText(QStringLiteral("Added by {name}"), Json{{"name", toStd(staff)}});

    // The notice about money accounts shows for every kind but journal when the chart has no
    // active money account.
    bool anyMoney = false;
    for (const Json& e : _chart)
        if (asBool(fieldOf(e, "is_money")) && asBool(fieldOf(e, "active"))) anyMoney = true;
    m_noMoney->setVisible(!isKind(m_kind, "journal") && !anyMoney);

    auto [debits, credits] = _sidesFor(m_kind, _chart);
    debits = _withCurrent(
        debits, m_voucher ? std::optional<qint64>(asInt(fieldOf(*m_voucher, "debit_account_id"))) : std::nullopt);
    credits = _withCurrent(
        credits, m_voucher ? std::optional<qint64>(asInt(fieldOf(*m_voucher, "credit_account_id"))) : std::nullopt);
    static const QMap<QString, QPair<QString, QString>> labels = {
        {QStringLiteral("expense"), {QStringLiteral("Expense account"), QStringLiteral("Paid from")}},
        {QStringLiteral("income"), {QStringLiteral("Received into"), QStringLiteral("Income account")}},
        {QStringLiteral("transfer"), {QStringLiteral("To account"), QStringLiteral("From account")}},
    };
    const QPair<QString, QString> label =
        labels.value(m_kind, {QStringLiteral("Debit account"), QStringLiteral("Credit account")});
    // An empty or absent message means no error. Messages are stored untranslated and translated
    // here, so a language change shows them in the new language.
    auto error = [this](const char* key) -> std::optional<QString> {
        const QString e = errors.value(QString::fromLatin1(key));
        return e.isEmpty() ? std::nullopt : std::optional<QString>(kasro::tr(e));
    };
    m_debit->set(label.first, debitId, debits, editable, error("debit"));
    m_credit->set(label.second, creditId, credits, editable, error("credit"));
    m_amount->setError(error("amount"), false);

    const double amount = parseMoney(m_amount->text());
    const std::optional<Json> debit = entry(debitId), credit = entry(creditId);
    m_journalBox->setVisible(isKind(m_kind, "journal"));
    if (isKind(m_kind, "journal")) {
        QStringList parts;
        // For a journal, says which way each side moves: a debit raises an account whose type
        // Books counts as debit nature and lowers any other, and a credit does the opposite. The
        // amount is added only when it is above zero.
        auto effect = [&](const Json& account, bool debitSide) {
            const bool debitNature = Books::isDebitNature(asStr(fieldOf(account, "account_type")));
            const bool up = debitSide ? debitNature : !debitNature;
            QString line = kasro::tr(up ? QStringLiteral("{name} goes up") : QStringLiteral("{name} goes down"),
                                     Json{{"name", toStd(asStr(fieldOf(account, "name")))}});
            if (amount > 0) line += QLatin1Char(' ') + _money(amount);
            parts << line;
        };
        if (debit) effect(*debit, true);
        if (credit) effect(*credit, false);
        m_effects->setText(parts.join(QStringLiteral(" · ")));
        m_effects->setVisible(!parts.isEmpty());
    }
    // The transfer line needs both accounts in the chart and different; money leaves the credit
    // account and enters the debit one.
    const bool transferLine = isKind(m_kind, "transfer") && debit && credit && debitId != creditId;
    m_transfer->setVisible(transferLine);
    if (transferLine)
        m_transfer->setText(
            QStringLiteral("Money leaves {from} and goes into {to}."),
            Json{{"from", toStd(asStr(fieldOf(*credit, "name")))}, {"to", toStd(asStr(fieldOf(*debit, "name")))}});

    m_dateField->setValue(_date.date());
    if (m_save) {
        // Save reads "Saving..." and is disabled while a request runs; Delete is disabled too.
        m_save->setLabel(busy ? QStringLiteral("Saving...") : QStringLiteral("Save"));
        m_save->setEnabled(!busy);
    }
    if (m_deleteButton) m_deleteButton->setEnabled(!busy);
}

QCoro::Task<> _VoucherDialog::_pickDate() {
    // The QPointer tells whether the dialog still exists after the picker closes; a cancelled pick
    // returns no day and leaves the date alone. The range runs from firstDay() to today, and the
    // time of day is kept.
    QPointer<_VoucherDialog> self(this);
    auto picking =
        kasro::pickDate(this, DatePick{_date.date(), firstDay(), _today(), kasro::tr(QStringLiteral("Date"))});
    const std::optional<QDate> day = co_await std::move(picking);
    if (!self || !day) co_return;
    _date = QDateTime(*day, _date.time());
    sync();
}

// After the account form saves, the chart is reloaded so the pickers can offer the new account,
// which is then chosen: as debit for expense, as credit for income. If the reload gives nothing,
// neither the chart nor the choice changes.
QCoro::Task<> _VoucherDialog::_newAccount(QString type) {
    QPointer<_VoucherDialog> self(this);
    auto opening = showAccountForm(this, std::nullopt, type);
    const std::optional<Json> saved = co_await std::move(opening);
    if (!self || !saved) co_return;
    std::function<QCoro::Task<Json>()> request = [] { return _loadChart(); };
    auto loading = apiCall<Json>(this, request);
    const std::optional<Json> chart = co_await std::move(loading);
    if (!self || !chart) co_return;
    _chart = asList(*chart);
    const qint64 id = asInt(fieldOf(*saved, "id"));
    if (type == QLatin1String("expense"))
        debitId = id;
    else
        creditId = id;
    sync();
}

QCoro::Task<> _VoucherDialog::_save() {
    // The busy flag stops a second save from starting while one is running.
    if (busy) co_return;
    QPointer<_VoucherDialog> self(this);
    const double amount = parseMoney(m_amount->text());
    // Messages are rebuilt from scratch on every save. Example: no accounts and amount "0" give
    // three messages; the same account on both sides gives "Choose two different accounts" on
    // credit only.
    errors.clear();
    if (!debitId) errors[QStringLiteral("debit")] = QStringLiteral("Choose an account");
    if (!creditId)
        errors[QStringLiteral("credit")] = QStringLiteral("Choose an account");
    else if (creditId == debitId)
        errors[QStringLiteral("credit")] = QStringLiteral("Choose two different accounts");
    if (!(amount > 0)) errors[QStringLiteral("amount")] = QStringLiteral("Enter an amount");
    sync();
    if (!errors.isEmpty()) co_return;

    // Only kinds that pay out of the credit account check its balance, and only when that account
    // is a money account.
    if (isKind(m_kind, "expense") || isKind(m_kind, "transfer")) {
        std::optional<Json> paying = entry(creditId);
        if (paying && asBool(fieldOf(*paying, "is_money"))) {
            // What this voucher already took from the account is there to spend again.
            if (m_voucher && asInt(fieldOf(*m_voucher, "credit_account_id")) == *creditId &&
                !fieldOf(*paying, "balance").is_null())
                (*paying)["balance"] = asDouble(fieldOf(*paying, "balance")) + asDouble(fieldOf(*m_voucher, "amount"));
            // When the balance shown comes from the books that take the voucher, they refuse a short
            // account whatever the user says: say so, without offering to save anyway.
            const bool shortRefused = !AccountsApi::_server() || AccountsApi::showingLocal().value();
            // MoneyAccountField::enoughIn answers whether saving should go on; a false answer or a
            // closed dialog stops here.
            auto asking = MoneyAccountField::enoughIn(this, paying, amount, shortRefused);
            const bool go = co_await std::move(asking);
            if (!self || !go) co_return;
        }
    }

    Json body = Json::object();
    body["kind"] = toStd(m_kind);
    body["date"] = toStd(Fmt::ymd(_date.date()));
    // Both ids are set here, since validation returned earlier when either was missing.
    body["debit_account_id"] = *debitId;
    body["credit_account_id"] = *creditId;
    body["amount"] = amount;
    body["note"] = toStd(m_note->text().trimmed());
    // Edits PUT to the voucher's own path; new vouchers POST to the collection.
    const QString method = m_voucher ? QStringLiteral("PUT") : QStringLiteral("POST");
    const QString path = m_voucher
                             ? QStringLiteral("/accounts/vouchers/") + QString::number(asInt(fieldOf(*m_voucher, "id")))
                             : QStringLiteral("/accounts/vouchers");
    std::function<QCoro::Task<Json>()> request = [method, path, body] { return sendVoucher(method, path, body); };
    // busySteps keeps the sheet open after success so the toast comes first; close() follows it.
    auto running = runAction<Json>(this, request, busySteps());
    const std::optional<Json> answer = co_await std::move(running);
    if (!self || !answer) co_return;
    // A new voucher's toast adds the number the server gave it in "no".
    showToast(this, m_voucher ? kasro::tr(QStringLiteral("Saved"))
                              : kasro::tr(QStringLiteral("Saved")) + QLatin1Char(' ') + asStr(fieldOf(*answer, "no")));
    close();
}

ActionSteps _VoucherDialog::busySteps() {
    ActionSteps steps;
    // Each busy change redraws the buttons through sync().
    steps.busy = [this](bool on) {
        busy = on;
        sync();
    };
    steps.close = false;  // the toast names the saved entry first
    return steps;
}

QCoro::Task<> _VoucherDialog::_delete() {
    // Runs only for an existing voucher and never while another request is busy.
    if (busy || !m_voucher) co_return;
    const QString no = asStr(fieldOf(*m_voucher, "no"));
    ActionSteps steps = busySteps();
    steps.confirmTitle = QStringLiteral("Delete this entry?");
    steps.confirmMessage = kasro::tr(QStringLiteral("{no} will be removed from your books."), Json{{"no", toStd(no)}});
    steps.confirmLabel = QStringLiteral("Delete");
    steps.danger = true;
    steps.doneToast = QStringLiteral("Entry deleted");
    // Unlike a save, the steps here close the sheet, so nothing follows the call.
    steps.close = true;
    const QString path = QStringLiteral("/accounts/vouchers/") + QString::number(asInt(fieldOf(*m_voucher, "id")));
    const QString method = QStringLiteral("DELETE");
    std::function<QCoro::Task<Json>()> request = [method, path] { return sendVoucher(method, path, Json()); };
    auto running = runAction<Json>(this, request, steps);
    co_await std::move(running);
}

void _VoucherDialog::close() {
    // Closes with true as the sheet's result; Cancel dismisses the sheet instead.
    if (auto* sheet = findAncestor<AppSheet>(this)) sheet->closeWith(true);
}

QCoro::Task<> showVoucherForm(QWidget* context, QString kind, std::optional<Json> voucher) {
    // The guard and dataChangesReach are checked after each await, because the context can go away
    // while the chart loads.
    QPointer<QWidget> guard(context);
    Json chart;
    try {
        auto loading = _loadChart();
        chart = co_await std::move(loading);
    } catch (const ApiException& e) {
        // A failed load shows a toast instead of an empty form.
        if (guard && dataChangesReach(guard)) showToast(guard, e.message, {.error = true});
        co_return;
    }
    if (!guard || !dataChangesReach(guard)) co_return;
    // The builder copies kind, voucher and chart, so each build makes a fresh dialog wrapped by
    // scrollForm.
    std::function<QWidget*(AppSheet*)> build = [kind, voucher, chart](AppSheet*) -> QWidget* {
        return scrollForm(new _VoucherDialog(kind, voucher, chart));
    };
    auto opening = showAppSheet<bool>(guard, build, SheetOptions{.maxWidth = 460});
    // The sheet's result is awaited but not used.
    co_await std::move(opening);
}

}  // namespace kasro

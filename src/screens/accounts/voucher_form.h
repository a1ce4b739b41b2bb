// The voucher form: adds, shows, corrects or deletes an expense, an other-income entry, a transfer
// between money accounts or a journal entry. Also the list of the four voucher kinds the accounts
// screens share (_kinds).
#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "core/json.h"
#include "widgets/fonts.h"
#include "widgets/kit_text.h"

namespace kasro {

struct ActionSteps;

class BusyButton;
class DateField;
class FormField;
class KitButton;
class KitCombo;
class KitText;
class NoticeBox;
class RequiredLabel;
class _DialogHead;

struct _Kind {
    Icon icon;
    ColorFn tone;
    QString listTitle;
    QString entryName;
    QString addLabel;
};
// expense, income, transfer, journal, in this order.
const QList<QPair<QString, _Kind>>& _kinds();
// The kind of a key; journal for any other key.
const _Kind& _kindOf(const QString& key);

// GET "/accounts/chart" as a list of maps.
QCoro::Task<Json> _loadChart();
// The entries each side offers for a kind: (debit side, credit side).
std::pair<Json, Json> _sidesFor(const QString& kind, const Json& chart);

// A drop-down of chart entries: grouped under disabled type headers (-1 asset .. -5 expense) when
// more than one type is offered, "code name" items then, plain names otherwise.
class _AccountPicker : public QWidget {
    Q_OBJECT
public:
    _AccountPicker(std::function<void(qint64 id)> onChanged, QWidget* parent = nullptr);
    void set(const QString& label, std::optional<qint64> chosen, const Json& entries, bool enabled,
             const std::optional<QString>& error);
    KitCombo* combo() const { return m_combo; }
    RequiredLabel* label() const { return m_label; }
    KitText* errorText() const { return m_error; }
    // The items as offered: value and text.
    QList<QPair<qint64, QString>> items() const;
    // The chosen item's value, none while the field is empty.
    std::optional<qint64> shown() const;
    // Chooses the item of that value as a user would.
    void choose(qint64 id);

private:
    std::function<void(qint64)> m_onChanged;
    RequiredLabel* m_label;
    KitCombo* m_combo;
    KitText* m_error;
    QString m_english;
    QString m_key;
};

class _VoucherDialog : public QWidget {
    Q_OBJECT
public:
    _VoucherDialog(QString kind, std::optional<Json> voucher, Json chart, QWidget* parent = nullptr);

    // ---- state
    Json _chart;
    QDateTime _date;
    std::optional<qint64> debitId;
    std::optional<qint64> creditId;
    QMap<QString, QString> errors;  // "debit", "credit", "amount"
    bool busy = false;

    QString kind() const { return m_kind; }
    bool stored() const { return m_voucher.has_value(); }
    bool _canEdit() const;
    // The list, with the chart entry of `id` added at its end when the list lacks it.
    Json _withCurrent(Json list, std::optional<qint64> id) const;
    QCoro::Task<> _save();
    QCoro::Task<> _delete();
    QCoro::Task<> _newAccount(QString type);
    QCoro::Task<> _pickDate();
    // The first day the date picker offers: 1 January ten years back, earlier for an older voucher.
    QDate firstDay() const;

    // ---- pieces (tests read and click them)
    _DialogHead* head() const { return m_head; }
    KitText* addedBy() const { return m_addedBy; }
    NoticeBox* noMoneyNotice() const { return m_noMoney; }
    DateField* dateField() const { return m_dateField; }
    FormField* amountField() const { return m_amount; }
    _AccountPicker* debitPicker() const { return m_debit; }
    _AccountPicker* creditPicker() const { return m_credit; }
    _AccountPicker* firstPicker() const;
    KitButton* newAccountButton() const { return m_newAccount; }
    QWidget* journalHint() const { return m_journalBox; }
    KitText* effectsLine() const { return m_effects; }
    KitText* transferLine() const { return m_transfer; }
    FormField* noteField() const { return m_note; }
    KitText* noteCounter() const { return m_counter; }
    KitButton* deleteButton() const { return m_deleteButton; }
    KitButton* cancelButton() const { return m_cancel; }
    BusyButton* saveButton() const { return m_save; }

private:
    void sync();
    std::optional<Json> entry(std::optional<qint64> id) const;
    void close();
    // The runner's busy state for this dialog.
    ActionSteps busySteps();

    QString m_kind;
    std::optional<Json> m_voucher;
    _DialogHead* m_head;
    KitText* m_addedBy;
    NoticeBox* m_noMoney;
    DateField* m_dateField;
    FormField* m_amount;
    _AccountPicker* m_debit;
    _AccountPicker* m_credit;
    KitButton* m_newAccount = nullptr;
    QWidget* m_journalBox;
    KitText* m_effects;
    KitText* m_transfer;
    FormField* m_note;
    KitText* m_counter;
    KitButton* m_deleteButton = nullptr;
    KitButton* m_cancel;
    BusyButton* m_save = nullptr;
};

// Loads the chart and opens the dialog for the kind (a stored voucher, or none for a new one);
// completes when it closes. A failed chart load shows its error toast and opens nothing.
QCoro::Task<> showVoucherForm(QWidget* context, QString kind, std::optional<Json> voucher = std::nullopt);

}  // namespace kasro

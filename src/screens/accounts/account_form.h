// The account form: adds an account to the chart or edits one (name, type, whether it holds money
// and of which kind, opening balance and date, note). The engine decides every rule but the name's
// length; its refusals come back as error toasts and the form stays open.
#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"

namespace kasro {

class BusyButton;
class DateField;
class FormField;
class KitButton;
class KitCombo;
class KitSwitch;
class KitText;
class NoticeBox;
class SegButtons;
class _DialogHead;

// "Cash" or "Bank or wallet"; any value but "cash" shows the second as chosen.
class MoneyKindPicker : public QWidget {
    Q_OBJECT
public:
    MoneyKindPicker(const QString& value, std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const;
    SegButtons* buttons() const { return m_seg; }

private:
    SegButtons* m_seg;
};

// The dialog's content; closes its sheet with the save's answer (a JSON text).
class _AccountDialog : public QWidget {
    Q_OBJECT
public:
    _AccountDialog(std::optional<Json> account, std::optional<QString> fixedType, QWidget* parent = nullptr);

    // ---- state
    QString _type;
    bool holdsMoney = false;
    QString moneyChoice = QStringLiteral("bank");
    QDate openedOn;
    std::optional<QString> nameError;
    bool saving = false;

    bool builtIn() const { return m_builtIn; }
    bool keptByRecords() const { return m_records; }
    // The body a save sends, from what the form holds now.
    Json body() const;
    void setType(const QString& type);
    void setHoldsMoney(bool on);
    QCoro::Task<> _save();

    // ---- pieces (tests read and click them)
    _DialogHead* head() const { return m_head; }
    KitText* codeLine() const { return m_codeLine; }
    FormField* nameField() const { return m_name; }
    KitCombo* typeBox() const { return m_typeBox; }
    KitText* typeHelp() const { return m_help; }
    QWidget* moneyRow() const { return m_moneyRow; }
    KitSwitch* moneySwitch() const { return m_switch; }
    MoneyKindPicker* kindPicker() const { return m_kind; }
    NoticeBox* recordsNotice() const { return m_notice; }
    QWidget* openingRow() const { return m_openingRow; }
    FormField* openingField() const { return m_opening; }
    DateField* dateField() const { return m_date; }
    FormField* noteField() const { return m_note; }
    BusyButton* saveButton() const { return m_save; }
    KitButton* cancelButton() const { return m_cancel; }

private:
    void sync();
    QCoro::Task<> pickDate();

    Json m_account;
    std::optional<QString> m_fixed;
    bool m_edit = false;
    bool m_builtIn = false;
    bool m_records = false;
    bool m_negativeOpening = false;
    _DialogHead* m_head;
    KitText* m_codeLine = nullptr;
    FormField* m_name;
    KitCombo* m_typeBox;
    KitText* m_help;
    QWidget* m_moneyRow;
    KitSwitch* m_switch;
    MoneyKindPicker* m_kind;
    NoticeBox* m_notice = nullptr;
    QWidget* m_openingRow = nullptr;
    FormField* m_opening = nullptr;
    DateField* m_date = nullptr;
    FormField* m_note;
    BusyButton* m_save;
    KitButton* m_cancel;
};

// The type's help line ("Money earned: sales and other income"...), empty for another text.
QString _typeHelp(const QString& type);

// Opens the dialog (460 wide) and completes when it closes: none when closed without saving, else
// the save's answer as a map, or {"id": the edited account's id} when that answer is empty.
QCoro::Task<std::optional<Json>> showAccountForm(QWidget* context, std::optional<Json> account = std::nullopt,
                                                 std::optional<QString> fixedType = std::nullopt);

}  // namespace kasro

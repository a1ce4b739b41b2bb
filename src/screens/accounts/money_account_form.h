// The money account form: adds a cash box, a till, a bank account or a wallet, or edits one. It only
// ever saves asset accounts that hold money; the engine gives a new one its code and checks the rules
// again (its refusals come back as error toasts, a duplicate name also under the name).
#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/json.h"

namespace kasro {

class BusyButton;
class ChoiceChip;
class DateField;
class FormField;
class IconGlyph;
class KitButton;
class KitText;

class _MoneyAccountDialog : public QWidget {
    Q_OBJECT
public:
    explicit _MoneyAccountDialog(std::optional<Json> account, QWidget* parent = nullptr);

    // ---- state
    QString _kind;  // "cash" or "bank"
    QDate _date;
    std::optional<QString> _nameError;
    bool _saving = false;

    bool _fixedKind() const { return m_fixedKind; }
    bool _cash() const { return _kind == QLatin1String("cash"); }
    bool editing() const { return m_account.has_value(); }
    // The body a save sends, from what the form holds now.
    Json body() const;
    // What a chip does: the kind changes and the form redraws (never for a built-in account).
    void setKind(const QString& kind);
    QCoro::Task<> _save();

    // ---- pieces (tests read and click them)
    IconGlyph* headIcon() const { return m_icon; }
    KitText* titleText() const { return m_title; }
    ChoiceChip* chip(const QString& kind) const;
    KitText* fixedNote() const { return m_fixedNote; }
    FormField* nameField() const { return m_name; }
    QWidget* bankBlock() const { return m_bank; }
    FormField* titleField() const { return m_acTitle; }
    FormField* numberField() const { return m_number; }
    FormField* branchField() const { return m_branch; }
    FormField* openingField() const { return m_opening; }
    DateField* dateField() const { return m_dateField; }
    BusyButton* saveButton() const { return m_save; }
    KitButton* cancelButton() const { return m_cancel; }

private:
    void sync();
    QCoro::Task<> pickDate();

    std::optional<Json> m_account;
    bool m_fixedKind = false;
    bool m_ownNameError = false;  // the name's error is this form's sentence (translated), not the engine's
    IconGlyph* m_icon;
    KitText* m_title;
    ChoiceChip* m_cashChip;
    ChoiceChip* m_bankChip;
    KitText* m_fixedNote;
    FormField* m_name;
    QWidget* m_bank;
    FormField* m_acTitle;
    FormField* m_number;
    FormField* m_branch;
    FormField* m_opening;
    DateField* m_dateField;
    BusyButton* m_save;
    KitButton* m_cancel;
};

// Opens the dialog (460 wide) over the page: the saved account's id, none when cancelled or dismissed.
QCoro::Task<std::optional<qint64>> showMoneyAccountForm(QWidget* context, std::optional<Json> account = std::nullopt);

}  // namespace kasro

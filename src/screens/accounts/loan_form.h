// The loan form: a loan taken or given, a payment back on a loan taken, or money received back on a
// loan given, with the cash or bank account the money moves through (or, for a new loan, an old loan
// from before the books, moving no money).
#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "core/json.h"
#include "widgets/fonts.h"
#include "widgets/kit_text.h"

class QCompleter;
class QStringListModel;

namespace kasro {

class BusyButton;
class DateField;
class FilterChipsRow;
class FormField;
class KitButton;
class KitCombo;
class KitText;
class RequiredLabel;
class _DialogHead;

struct _LoanKind {
    Icon icon;
    QColor light;
    QColor dark;
    QString title;  // the form's title
    QString label;  // the history rows' word
    bool moneyIn = false;
    QColor color() const;  // by the theme in force
};
// loan_taken, loan_repay, loan_given, loan_back.
const QMap<QString, _LoanKind>& _loanKinds();

// The parties of the people list whose lower-case form holds the trimmed text, in the list's order;
// none for an empty (or blank) text.
QStringList _partySuggestions(const Json& people, const QString& typed);

class _LoanDialog : public QWidget {
    Q_OBJECT
public:
    _LoanDialog(QString kind, std::optional<QString> party, std::optional<double> limit, Json chart, Json people,
                QWidget* parent = nullptr);

    // ---- state
    QString _kind;
    QDateTime date;
    std::optional<qint64> account;  // 0 for an old loan
    QMap<QString, QString> errors;  // "party", "amount", "account"
    bool saving = false;

    bool _opening() const;
    Json _moneyAccounts() const;
    void setKind(const QString& kind);
    QCoro::Task<> _save();
    QCoro::Task<> _pickDate();

    // ---- pieces (tests read and click them)
    _DialogHead* head() const { return m_head; }
    FilterChipsRow* kindChips() const { return m_chips; }
    FormField* partyField() const { return m_party; }
    QCompleter* completer() const { return m_completer; }
    FormField* amountField() const { return m_amount; }
    DateField* dateField() const { return m_dateField; }
    KitText* accountLabel() const { return m_accountLabel; }
    KitCombo* accountBox() const { return m_accountBox; }
    KitText* accountError() const { return m_accountError; }
    KitText* oldLoanHint() const { return m_oldHint; }
    FormField* noteField() const { return m_note; }
    BusyButton* saveButton() const { return m_save; }
    KitButton* cancelButton() const { return m_cancel; }

private:
    void sync();
    void suggest(const QString& typed);

    std::optional<QString> m_fixedParty;
    std::optional<double> m_limit;
    Json m_chart;
    Json m_people;
    QString m_accountKey;
    _DialogHead* m_head;
    FilterChipsRow* m_chips = nullptr;
    FormField* m_party;
    QCompleter* m_completer;
    QStringListModel* m_suggestions;
    FormField* m_amount;
    DateField* m_dateField;
    KitText* m_accountLabel;
    KitCombo* m_accountBox;
    KitText* m_accountError;
    KitText* m_oldHint;
    FormField* m_note;
    BusyButton* m_save;
    KitButton* m_cancel;
};

// Reads the chart and shows the dialog; completes when it closes. A failed read shows its error
// toast and opens nothing.
QCoro::Task<> showLoanForm(QWidget* context, QString kind, std::optional<double> limit = std::nullopt,
                           std::optional<QString> party = std::nullopt, Json people = Json::array());

}  // namespace kasro

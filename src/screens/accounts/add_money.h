// Money coming into a cash or bank account: the owner's own money, a loan taken, other income, money
// moved from another of the shop's accounts, or money that was there before the books began. One
// voucher per save.
#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/json.h"
#include "screens/accounts/money_tiles.h"

namespace kasro {

class AccountTiles;
class BusyButton;
class ChoiceTiles;
class FormField;
class KitButton;
class _DateNote;
class _ErrorLine;
class _MoneyHead;

// One place the money comes from (the same shape as a tile's choice).
using _Source = MoneyChoice;

class _AddMoneyDialog : public QWidget {
    Q_OBJECT
public:
    _AddMoneyDialog(Json account, Json chart, QWidget* parent = nullptr);

    // ---- state
    QDateTime date;
    QString _src;
    std::optional<qint64> movedFrom;
    std::optional<QString> error;
    bool busy = false;

    // The active chart entry of that code, none when missing or archived.
    std::optional<Json> _byCode(const QString& code) const;
    std::optional<Json> _capital() const;
    std::optional<Json> _opening() const;
    // Other Income, else the first other active income account that is not Product Sales.
    std::optional<Json> _otherIncome() const;
    Json _others() const;
    qint64 _intoId() const;
    QList<_Source> _sources() const;
    QCoro::Task<> _save();

    // ---- pieces (tests read and click them)
    _MoneyHead* head() const { return m_head; }
    FormField* amountField() const { return m_amount; }
    ChoiceTiles* sourceTiles() const { return m_sourceTiles; }
    FormField* lenderField() const { return m_lender; }
    QWidget* movedBlock() const { return m_movedBlock; }
    AccountTiles* movedTiles() const { return m_movedTiles; }
    _DateNote* dateNote() const { return m_dateNote; }
    _ErrorLine* errorLine() const { return m_error; }
    KitButton* cancelButton() const { return m_cancel; }
    BusyButton* saveButton() const { return m_save; }

private:
    void sync();

    Json m_account;
    Json m_chart;
    _MoneyHead* m_head;
    FormField* m_amount;
    ChoiceTiles* m_sourceTiles;
    FormField* m_lender;
    QWidget* m_movedBlock;
    AccountTiles* m_movedTiles;
    _DateNote* m_dateNote;
    _ErrorLine* m_error;
    KitButton* m_cancel;
    BusyButton* m_save;
};

// Opens the add-money form for the money account over the page, with the chart the page read; true
// once a voucher was saved, false when cancelled or dismissed (also while it saves).
QCoro::Task<bool> showAddMoneyForm(QWidget* context, Json chart, Json account);

}  // namespace kasro

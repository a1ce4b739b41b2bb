// Money leaving a cash or bank account: the take-out form (the owner's own use, into another of the
// shop's accounts, or lent to someone) and the transfer form between two of the shop's accounts,
// with the pieces the money forms share (the section label, the error line, the date and note row).
#pragma once

#include <QBoxLayout>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"
#include "screens/accounts/money_tiles.h"

namespace kasro {

class AccountTiles;
class BusyButton;
class ChoiceTiles;
class DateField;
class FormField;
class KitButton;
class KitText;

// A section heading: the text translated, bold, 14 above and 8 below.
QWidget* _label(const QString& text);

// The form's error line ("money-form-error"): the message in the error colour, 10 above; nothing
// while there is none.
class _ErrorLine : public QWidget {
    Q_OBJECT
public:
    explicit _ErrorLine(QWidget* parent = nullptr);
    // An English message (translated here; placeholders filled after translation), or none.
    void set(const std::optional<QString>& message, const Json& args = Json());
    KitText* text() const { return m_text; }

private:
    KitText* m_text;
};
_ErrorLine* _error();

// The date (no clear button) and the note, side by side, 10 apart. Tapping the date opens the date
// picker from 1 January ten years back to today; a picked day goes to onPick.
class _DateNote : public QWidget {
    Q_OBJECT
public:
    _DateNote(QDate date, std::function<void(QDate)> onPick, QWidget* parent = nullptr);
    void setDate(QDate date);
    DateField* dateField() const { return m_date; }
    FormField* noteField() const { return m_note; }
    QCoro::Task<> pick();

private:
    std::function<void(QDate)> m_onPick;
    DateField* m_date;
    FormField* m_note;
};

// The end every money form shares: the date and note 14 below the fields, the error line, then the
// save and cancel buttons 16 below. A picked day goes into `date` and runs `changed`; Cancel
// dismisses the sheet the form is in.
struct _FormTail {
    _DateNote* dateNote;
    _ErrorLine* error;
    BusyButton* save;
    KitButton* cancel;
};
_FormTail _formTail(QVBoxLayout* col, QDateTime* date, const QString& saveLabel, std::function<void()> onSave,
                    std::function<void()> changed);

// The head of a money form: an icon, the title and an optional muted line under it, centred.
class _MoneyHead : public QWidget {
    Q_OBJECT
public:
    _MoneyHead(const Icon& icon, QWidget* parent = nullptr);
    // Already translated texts.
    void set(const QString& title, const QString& sub);
    KitText* titleText() const { return m_title; }
    KitText* subText() const { return m_sub; }

private:
    KitText* m_title;
    KitText* m_sub;
};

// The purposes of a take-out, in the order they are offered.
const MoneyChoice& _drawingsChoice();
const MoneyChoice& _movedOutChoice();
const MoneyChoice& _lentChoice();

class _TakeOutDialog : public QWidget {
    Q_OBJECT
public:
    _TakeOutDialog(Json account, Json chart, QWidget* parent = nullptr);

    // ---- state
    QDateTime date;
    QString _src;
    std::optional<qint64> into;  // the put-into account
    std::optional<QString> error;
    Json errorArgs;
    bool busy = false;

    std::optional<Json> _drawings() const;
    Json _others() const;
    qint64 _fromId() const;
    QString _name() const;
    double _balance() const;
    double _amt() const;
    bool _short() const;
    QString _shortMsg() const;
    QList<MoneyChoice> _sources() const;
    QCoro::Task<> _save();

    // ---- pieces (tests read and click them)
    _MoneyHead* head() const { return m_head; }
    FormField* amountField() const { return m_amount; }
    ChoiceTiles* purposeTiles() const { return m_purposes; }
    FormField* personField() const { return m_person; }
    QWidget* intoBlock() const { return m_intoBlock; }
    AccountTiles* intoTiles() const { return m_intoTiles; }
    _DateNote* dateNote() const { return m_dateNote; }
    _ErrorLine* errorLine() const { return m_error; }
    KitButton* cancelButton() const { return m_cancel; }
    BusyButton* saveButton() const { return m_save; }

private:
    void sync();
    void pick(const QString& key);

    Json m_account;
    Json m_chart;
    _MoneyHead* m_head;
    FormField* m_amount;
    ChoiceTiles* m_purposes;
    QWidget* m_personBlock;
    FormField* m_person;
    QWidget* m_intoBlock;
    AccountTiles* m_intoTiles;
    _DateNote* m_dateNote;
    _ErrorLine* m_error;
    KitButton* m_cancel;
    BusyButton* m_save;
};

class _TransferDialog : public QWidget {
    Q_OBJECT
public:
    _TransferDialog(Json accounts, qint64 fromId, QWidget* parent = nullptr);

    // ---- state
    QDateTime date;
    std::optional<qint64> from;
    std::optional<qint64> to;
    std::optional<QString> error;
    Json errorArgs;
    bool busy = false;

    std::optional<Json> _acc(std::optional<qint64> id) const;
    double _amt() const;
    bool isShort() const;
    void _pickFrom(qint64 id);
    QCoro::Task<> _save();

    // ---- pieces
    _MoneyHead* head() const { return m_head; }
    FormField* amountField() const { return m_amount; }
    AccountTiles* fromTiles() const { return m_fromTiles; }
    AccountTiles* toTiles() const { return m_toTiles; }
    _DateNote* dateNote() const { return m_dateNote; }
    _ErrorLine* errorLine() const { return m_error; }
    KitButton* cancelButton() const { return m_cancel; }
    BusyButton* saveButton() const { return m_save; }

private:
    void sync();
    std::optional<qint64> firstOtherThan(std::optional<qint64> id) const;

    Json m_accounts;
    _MoneyHead* m_head;
    FormField* m_amount;
    AccountTiles* m_fromTiles;
    AccountTiles* m_toTiles;
    _DateNote* m_dateNote;
    _ErrorLine* m_error;
    KitButton* m_cancel;
    BusyButton* m_save;
};

// POST "/accounts/vouchers" with the body; an empty map for an empty answer.
QCoro::Task<Json> _postVoucher(Json body);

// Opens the content in the app's sheet (up to 560 wide) and awaits it: true only when the content
// closed it with true.
QCoro::Task<bool> _openMoneyForm(QWidget* context, std::function<QWidget*()> make);

// Opens the take-out form for the money account over the page; true once a voucher was saved, false
// when cancelled or dismissed (also while it saves).
QCoro::Task<bool> showTakeOutForm(QWidget* context, Json chart, Json account);
// Opens the transfer form between the money accounts, from the account of that id; true once saved.
QCoro::Task<bool> showTransferForm(QWidget* context, Json accounts, qint64 fromId);

}  // namespace kasro

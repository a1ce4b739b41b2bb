// The money account a payment goes into or comes out of: a row of chips with balances, and the
// checks that warn before more is paid from an account than it holds.
#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"

namespace kasro {

class FlowRow;

// One read of the shared list of money accounts; waiters that come while it is pending share it.
class MoneyAccountRead : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    QList<Json> list;
    void finish(QList<Json> result) {
        list = std::move(result);
        finished = true;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};
class KitText;

// One chip: the account's name (translated) and its balance.
class PayAccountChip : public QAbstractButton {
    Q_OBJECT
public:
    PayAccountChip(Json account, QString currency, QWidget* parent = nullptr);
    const Json& account() const { return m_account; }
    QString code() const;
    QString shownText() const;  // the line as drawn
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Json m_account;
    QString m_currency;
    // The text's width, measured once per text and font: the chip row is laid out again on every
    // change of the bill, far more often than the text changes.
    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable int m_textWidth = -1;  // not measured yet
};

// The caller holds the chosen code and passes it back with setSelectedCode; the chips report a tap,
// and choose an account of the list by themselves when the caller's code is not in it.
class PayAccountChips : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const QString& code, const QString& method)>;
    PayAccountChips(QString selectedCode, OnChanged onChanged, QString label, QWidget* parent = nullptr);

    // The pay method a money account implies ("cash", "jazzcash", "easypaisa", "cheque", "bank").
    static QString methodFor(const Json& account);

    void setSelectedCode(const QString& code);
    QString selectedCode() const { return m_selectedCode; }
    const QList<Json>& accounts() const { return m_accounts; }
    QList<PayAccountChip*> chips() const;
    bool loaded() const { return m_loaded; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> load();
    void ensure();
    void rebuild();
    void syncChecked();

    QString m_selectedCode;
    OnChanged m_onChanged;
    KitText* m_caption;
    FlowRow* m_row;
    QList<Json> m_accounts;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_stale = false;  // the data changed since the shown list was read
};

class MoneyAccountField {
public:
    // True when the payment may go on: nothing to check, enough in the account, or the user chose
    // "Save anyway". False when the user stopped, or the page went away while the list was read.
    // shortRefused: the books that take the write refuse a short account whatever the user says, so
    // the warning offers no "Save anyway" and a short account stops the payment.
    static QCoro::Task<bool> enoughFor(QWidget* context, QString code, double amount, bool shortRefused = false);
    static QCoro::Task<bool> enoughIn(QWidget* context, std::optional<Json> account, double amount,
                                      bool shortRefused = false);

    // Forgets the shared list (tests).
    static void resetCache();
    // The one read of the list: GET "/money-accounts" through the routed client (tests point it elsewhere).
    static std::function<QCoro::Task<Json>()> readList;
};

}  // namespace kasro

// What the ledger page and the journal share: the labels of a book line's source, the tone of an
// account type, the painted card of one book line (_LineTile) and the opening of the record behind
// a line (_openSource).
#pragma once

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/json.h"
#include "widgets/paged.h"
#include "widgets/tone.h"

class QPainter;
class QWidget;

namespace kasro {

// Each reference type of a book line and its label (English), in the order the journal offers them.
const QList<QPair<QString, QString>>& sourceLabels();
// The label of a reference type; the type itself when it has none.
QString sourceLabel(const QString& refType);

// The tone of an account type: asset info, liability warn, income ok, expense bad, else neutral.
Tone _typeTone(const QString& accountType);

// One book line as a card: the description, the day (with the account in the journal) and the
// source, the debit or credit on the right and, in the ledger, the running balance under it.
struct _LineTile {
    const Json& line;
    bool showBalance = true;
    bool showAccount = false;

    // What the card shows, in the current language.
    QString title() const;
    QString subtitle() const;
    QString amount() const;
    QColor amountColor() const;
    QString balance() const;
    QColor balanceColor() const;
    // Only lines of a sale, a purchase or a voucher open something.
    bool tappable() const;

    int height(int width) const;
    void paint(QPainter& painter, const QRect& content) const;
};

// A line card laid out for one width: its texts broken into lines and measured. Kept by what the
// card shows and the width (see _LineTile::laidOut), so a page painted again, stepped back to or
// asked for its heights once more is not laid out anew.
struct _LineCard {
    QStringList title;     // at most two lines
    QStringList subtitle;  // one line, two with the account
    QString amount;
    QString balance;  // empty without the balance
    int rightWidth = 0;
    int height = 0;
};
std::shared_ptr<const _LineCard> _laidOut(const _LineTile& tile, int width);

// A whole ledger or journal line as a double: missing or unreadable counts as 0.
double _lineAmount(const Json& line, const char* key);

// Opens the record behind a line: a sale's or a purchase's page, or the voucher form of a voucher
// (found among the vouchers of its kind). Anything else opens nothing.
QCoro::Task<> _openSource(QWidget* context, Json line);
// The voucher kind of a voucher line's description: its prefix before the first "-".
QString _voucherKindOf(const QString& description);

// A ledger answer as the page keeps it: shared, never copied; the last holder frees it off the UI
// thread, since thousands of lines take a while to free.
using LedgerAnswer = std::shared_ptr<const Json>;
LedgerAnswer _keepLedger(Json answer);

}  // namespace kasro

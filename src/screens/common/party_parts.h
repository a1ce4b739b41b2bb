// What the customer and supplier pages share: the head of a person's page and the ledger row.
#pragma once

#include <QColor>
#include <QString>
#include <functional>

#include "core/json.h"
#include "widgets/paged.h"

class QHBoxLayout;
class QPainter;
class QRect;

namespace kasro {

class KitText;

// The label of a ledger entry's kind (English; shown translated); an unknown kind as it is.
QString _ledgerKind(const QString& kind);

// The head of a person's page (a customer's, a supplier's): an icon badge beside the name over the
// phone, both shown as typed.
struct PartyHead {
    QHBoxLayout* row;
    KitText* name;
    KitText* phone;
};
PartyHead partyHead(const QString& icon);

// One ledger entry painted as a card row: kind and number, day and detail, the signed amount and
// the balance after it.
struct _LedgerTile {
    Json entry;
    QString currency;
    std::function<void()> onTap{};

    // What the row shows, in the current language.
    static QString title(const Json& entry);
    static QString subtitle(const Json& entry);
    // "- Rs 500.00" for a credit, else "+ Rs 1,200.00".
    static QString amount(const Json& entry, const QString& currency);
    static QColor amountColor(const Json& entry);
    static QString balance(const Json& entry, const QString& currency);

    static int height(int width);
    void paint(QPainter& painter, const QRect& content) const;
    static void paint(QPainter& painter, const QRect& content, const Json& entry, const QString& currency);
    // The painter of a list of entries kept by the caller.
    static IndexPainter painter(std::function<const Json&(int index)> entryAt, QString currency);
};

}  // namespace kasro

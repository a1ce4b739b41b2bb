// Who may write what in the synchronised tables: one statement that the local router's write rows
// and the service's push and import both read, so a member's device can send only what the app
// itself would let that member do.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "core/json_fwd.h"

namespace kasro {

// Every group must pass; within a group any one key suffices (the route rows' form). The owner
// passes everything.
using Need = std::vector<QStringList>;

template <class Can>
bool meets(const Need& need, Can can) {
    for (const QStringList& group : need) {
        bool any = false;
        for (const QString& key : group)
            if (can(key)) {
                any = true;
                break;
            }
        if (!any) return false;
    }
    return true;
}

struct ColumnNeed {
    QString col;
    Need need;
};

// The rows a document writes with it (a sale's lines, stock moves and payment): written together
// with a document that is new, or still arriving from the member who made it, they need the
// document's right instead of their own.
struct WithDocument {
    QString table;        // the document's table
    QString col;          // the column of the row naming the document
    QStringList reasons;  // for stock moves: the reasons this document writes; empty: any row
    Need add;             // a new row written with its document
    Need del;             // a row deleted with its document
    int sign = 0;         // for stock moves: the sign the document's moves carry (0: either)
    bool gone = false;    // written when the document is deleted (a deleted sale's stock coming back)
};

struct WriteRule {
    QString table;
    Need add;   // a new row on its own
    Need edit;  // a changed column of a stored row, unless `cols` names the column
    Need del;   // a deletion
    std::vector<ColumnNeed> cols;
    std::vector<WithDocument> docs;
    QStringList amounts;  // money and quantities: within the store's limit either way
    QStringList dates;    // date texts: a real calendar day in front
};

class WriteRules {
public:
    WriteRules() = delete;

    // The largest amount, price or quantity the store keeps either way.
    static constexpr double kMaxAmount = 1e9;

    // The rule of a synchronised table; every synchronised table has one.
    static const WriteRule& of(const QString& table);
    static const WriteRule* find(const QString& table);
    static const std::vector<WriteRule>& all();

    // What a changed column of a stored row needs.
    static const Need& editOf(const WriteRule& rule, const QString& col);

    // The selling rights: a bill discount, a price below the list price, an unpaid rest.
    static const Need& discount();
    static const Need& belowList();
    static const Need& credit();

    // A date text whose leading day is a real calendar day from year 1 (2024-02-30 and 0000-00-00 are not).
    static bool realDate(const QString& text);
};

}  // namespace kasro

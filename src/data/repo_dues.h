// What is still owed on each sale or purchase: the party's balance laid on its newest open documents first.
#pragma once

#include <QHash>
#include <QString>
#include <vector>

#include "data/repo.h"

namespace kasro {

struct DuesRepo : RepoFrame {
    // One document asked about: its uid, its party (customer or supplier; empty for none) and its own
    // open amount, total - paid rounded to 2 decimals.
    struct DueDoc {
        QString uid;
        QString party;
        double open = 0;
    };

    // Document uid -> due, for every document asked about. kind: "sale" or "purchase".
    // Two queries whatever the number of documents (more only past SQLite's variable limit).
    static QHash<QString, double> _fifoDues(Db& db, const QString& kind, const std::vector<DueDoc>& docs);
    // The dues of listed rows of one kind ("uid", "total", "paid" and "customer_uid" or "supplier_uid"),
    // with the sum of the positive ones: the list pages and their due sums share this one walk.
    struct RowDues {
        QHash<QString, double> dues;
        double sum = 0;
    };
    static DueDoc _dueDoc(const QString& kind, const Json& row);
    static RowDues _rowDues(Db& db, const QString& kind, const Json& rows);

    // "?, ?, ?": the placeholders of an IN list of n values.
    static QString _inMarks(qsizetype n);
};

}  // namespace kasro

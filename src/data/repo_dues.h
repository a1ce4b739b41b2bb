// What is still owed on each sale or purchase: the party's balance laid on its newest open documents first.
#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>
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
    // What the shop owes the supplier row of that alias, as one SQL value: its opening balance and
    // purchases, less every payment made to it and the stock sent back to it, each return valued at
    // the cost frozen with its move. The supplier pages and the purchases' dues both read it.
    static QString _supplierBalanceSql(const QString& alias);
    static RowDues _rowDues(Db& db, const QString& kind, const Json& rows);

    // ---- the sales and purchases lists (kind "sale" or "purchase"; fromWhere " FROM sales s ... WHERE ..."
    // or " FROM purchases p ... WHERE ...")
    // The sum of the positive dues of the list's open documents: the same walk as the page's dues, read
    // without building records.
    static double _openDue(Db& db, const QString& kind, const QString& fromWhere, const Json& args);
    // The whole list's count, its sums (name -> SQL, rounded to the cent) and its open due ("due", last),
    // kept until the data changes, so a page step reads its page alone.
    struct ListFigures {
        qint64 n = 0;
        Json sums = Json::object();
    };
    // keptDue, when given, may answer the due from kept figures instead of the walk (nullopt: walk).
    using KeptDue = std::function<std::optional<double>()>;
    static ListFigures _listFigures(Db& db, const QString& kind, const QString& fromWhere, const Json& args,
                                    const Sums& sums, const KeptDue& keptDue = {});
    // The due of every sale dated in [from, to) from the kept open sums, when those days hold every sale
    // and the sums' triggers are all in the file; nullopt otherwise. The same figure as _openDue over
    // those sales.
    static std::optional<double> _keptSaleDue(Db& db, const QString& from, const QString& to);
    // Whether every trigger that keeps the open sales' sums and the customers' figures is in the file.
    static bool _saleSumsTracked(Db& db);
    // A page's rows as the list shows them: each as `shape` makes it (its figures and party), then its
    // items count, reference, items text, its due once its party's balance is laid on its open documents
    // ("due") and its own open amount ("bill_due"). A document's due depends on its party's other
    // documents only, so the page's own rows give the same dues as the whole list's walk.
    using RowShape = Json (*)(const Json& row);
    using ItemTexts = Json (*)(Db& db, const QStringList& uids);
    static Json _dueRows(Db& db, const QString& kind, const Json& rows, const QString& prefix, ItemTexts itemTexts,
                         RowShape shape);

    // "?, ?, ?": the placeholders of an IN list of n values.
    static QString _inMarks(qsizetype n);
};

}  // namespace kasro

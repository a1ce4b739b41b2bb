// The synchronised tables: the shop's own records that stay in step with the service.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace kasro {

// One synchronised table. Besides `cols` every such table has uid, a leading `no` when it is numbered,
// updated_at and dirty.
struct SyncTable {
    QString name;
    QStringList cols;     // the data columns in table order (never uid, no, updated_at or dirty)
    QString prefix;       // document-number letter of a numbered table; empty when the table has none
    QSet<QString> reals;  // stored as REAL
    QSet<QString> ones;   // whole numbers whose default is 1
    QSet<QString> zeros;  // whole numbers whose default is 0

    bool hasPrefix() const { return !prefix.isEmpty(); }
    // The columns carried on the wire besides uid and updated_at: "no" first for a numbered table.
    QStringList wireCols() const;
};

// The fourteen synchronised tables, parents before the tables that point to them.
const std::vector<SyncTable>& syncTables();

// The table of that name, or nullptr when the name is not a synchronised table.
const SyncTable* syncTable(const QString& name);

}  // namespace kasro

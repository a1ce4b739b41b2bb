// The books: the chart of accounts and the double-entry lines derived from the stored records.
// Nothing here is stored as postings; every line is rebuilt from the records when they change.
#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "data/db.h"
#include "data/json.h"

namespace kasro {

// One line of the books. Built by the derivation and never changed afterwards.
struct BookLine {
    QString date;  // day key the line counts on
    qint64 accountId = 0;
    bool isDebit = false;
    double amount = 0;    // above 0, rounded to 2 decimals
    QString description;  // at most 255 characters
    QString refType;  // sale, payment, purchase, sup_payment, cust_opening, sup_opening, stock, acct_opening, voucher
    QString refUid;
    QString at;     // time of the source, YYYY-MM-DD HH:MM:SS, or empty
    qint64 id = 0;  // 1..n in list order
};

using BookLines = std::vector<BookLine>;

// A built-in account of every shop's chart.
struct BuiltInAccount {
    const char* code;
    const char* name;
    const char* type;
    int isSystem;
    int isMoney;
    bool derived;
};

// Everything here runs on the database worker, with the connection it is given.
class Books {
public:
    Books() = delete;

    // The 21 accounts every shop has, codes ascending.
    static const std::vector<BuiltInAccount>& builtIns();
    static bool isDerived(const QString& code);

    // Inserts the built-in accounts that are missing; an existing code is left exactly as it is.
    static void ensureChart(Db& db);
    // Every account row, archived ones too, ordered by code.
    static Json _accounts(Db& db);

    // The cached book lines, rebuilt when the store's change counter or the books' revision moved.
    // Shared and read-only.
    static std::shared_ptr<const BookLines> lines(Db& db);
    // A new list of lines from the stored rows; also freezes unit costs of moves that have none yet.
    static BookLines _build(Db& db);

    struct Net {
        double net = 0;  // debits minus credits, unrounded
        qint64 count = 0;
    };
    // Per account id; both day bounds are included, a missing bound does not limit.
    static QHash<qint64, Net> _nets(Db& db, const std::optional<QString>& from = std::nullopt,
                                    const std::optional<QString>& to = std::nullopt);

    // The chart of accounts with balances, ordered by code; 2002 is left out while it has no lines.
    static Json chart(Db& db);

    // Refuses a payment above the money account's book balance. `account` is a code (text) or an id
    // (whole number); the lines of `skipVoucher` are left out of the balance.
    static void needFunds(Db& db, const Json& account, double amount, std::optional<qint64> skipVoucher = std::nullopt);

    static bool isDebitNature(const QString& type);
    static QString moneyCode(const Json& method);
    // The kind a money account shows: its stored kind when cash or bank, else by its code.
    static QString moneyKind(const QString& code, const QString& storedKind);
    static bool isLoan(const QString& kind);
    static QString vno(const QString& kind, const Json& no);
    static std::optional<QString> day(const Json& value);
    static QString _atOf(const Json& value);

    // The books' own revision, raised by voucher and account writes.
    static qint64 revision();
    static void bumpRevision();
    // How many times the lines were built (a rebuild shows in it).
    static qint64 buildCount();
    // Drops the cached lines (the store moved to another database).
    static void resetCache();
};

}  // namespace kasro

// The books: the chart of accounts and the double-entry lines derived from the stored records.
// The lines are kept in the shop file and in memory; those of a document are derived again when it
// changes.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/json.h"
#include "data/db.h"
#include "data/route.h"

namespace kasro {

class ApiClient;
class Txn;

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

    // The cached book lines, brought up to date when the store's change counter or the books' revision
    // moved: the documents the writes since touched are derived again (the connection notes them), all
    // lines only when the notes cannot say (another connection wrote, a new day, the chart's codes).
    // Shared and read-only.
    static std::shared_ptr<const BookLines> lines(Db& db);
    // A new list of lines from the stored rows; also freezes unit costs of moves that have none yet.
    static BookLines _build(Db& db);

    // The lines to read one account's ledger from, numbered as in the whole list: that account's kept
    // lines while no whole list is held, else the whole list.
    static std::shared_ptr<const BookLines> _linesFor(Db& db, qint64 accountId);

    struct Net {
        double net = 0;  // debits minus credits, unrounded
        qint64 count = 0;
    };
    // Per account id; both day bounds are included, a missing bound does not limit.
    static QHash<qint64, Net> _nets(Db& db, const std::optional<QString>& from = std::nullopt,
                                    const std::optional<QString>& to = std::nullopt);

    // The chart of accounts with balances, ordered by code; 2002 is left out while it has no lines.
    static Json chart(Db& db);
    // One account row as the answers carry it: "balance" is the natural balance of `net`.
    static Json _accOut(const Json& row, double net, qint64 lines);
    // The acc_accounts row of an id; "Account not found" (404) when there is none.
    static Json _account(Db& db, qint64 id);
    // The net on the account's own side (debit nature: as is; else negated), rounded to 2 decimals.
    static double _natural(const QString& type, double net);
    // A day key of an optional date argument; none when absent or unreadable.
    static std::optional<QString> _dayArg(const std::optional<QString>& value);

    // ---- statements (books_statements.cpp) ----
    // Each read is one job on the database worker: `co_await Repo::job(&Books::trialBalance, asAt)`.
    // Profit and loss over from..to; an absent bound does not limit (not even "to" by today).
    static Json profitLoss(Db& db, const std::optional<QString>& from, const std::optional<QString>& to);
    // Balances as at the day (today when absent or unreadable).
    static Json balanceSheet(Db& db, const std::optional<QString>& asAt);
    static Json trialBalance(Db& db, const std::optional<QString>& asAt);
    // The overview: balances as at "to" (else today) and the profit and loss from "from" to that day.
    static Json summary(Db& db, const std::optional<QString>& from, const std::optional<QString>& to);

    // ---- ledger, journal and voucher list (books_ledger.cpp) ----
    // The router's query keys; dates are reduced to day keys, limits and offsets fall back when unreadable.
    // A limit of none: 50000 lines.
    struct LedgerQuery : PageQuery {
        std::optional<QString> from = std::nullopt;
        std::optional<QString> to = std::nullopt;

        static LedgerQuery read(const Query& query);
    };
    // A limit of none: 500 lines.
    struct JournalQuery : PageQuery {
        std::optional<qint64> account = std::nullopt;  // above 0: that account only
        std::optional<QString> from = std::nullopt;
        std::optional<QString> to = std::nullopt;
        QString refType = {};
        QString q = {};

        static JournalQuery read(const Query& query);
    };
    // A limit of none: 500 vouchers.
    struct VoucherQuery : PageQuery {
        std::optional<qint64> account = std::nullopt;
        std::optional<QString> from = std::nullopt;
        // One of the eight kinds, or "loans"; anything else lists every kind.
        std::optional<QString> kind = std::nullopt;
        std::optional<QString> party = std::nullopt;
        std::optional<QString> to = std::nullopt;
        QString q = {};

        static VoucherQuery read(const Query& query);
    };

    // One account's lines in a period, newest first, with the balance brought forward, a running
    // balance and the period's totals.
    static Json ledger(Db& db, qint64 id, const LedgerQuery& query);
    // Book lines of every account, newest first; paged: {"rows", "total", "totals"}.
    static Json journal(Db& db, const JournalQuery& query);
    // The stored vouchers, newest first; paged: {"rows", "total", "sum"}.
    static Json vouchers(Db& db, const VoucherQuery& query);

    // The line is the account's own opening balance (not a customer's or a supplier's).
    static bool isOwnOpening(const QString& refType, const QString& refUid, qint64 accountId);
    // The same of a line of a ledger answer.
    static bool isOwnOpening(const Json& line, qint64 accountId);
    // A ledger answer with the account's own opening line folded into "opening" (service answers may
    // list it); answers without such a line come back unchanged. Pure.
    static Json foldOwnOpening(const Json& answer, qint64 accountId);

    // Refuses a payment above the money account's book balance. `account` is a code (text) or an id
    // (whole number); the lines of `skipVoucher` are left out of the balance.
    static void needFunds(Db& db, const Json& account, double amount, std::optional<qint64> skipVoucher = std::nullopt);

    // ---- voucher and account writes (books_writes.cpp) ----
    // Each write is one job on the database worker: `co_await Repo::job(&Books::saveVoucher, body, id, staff)`.
    // Writes pass the store's write gate and commit in one transaction; afterwards the books' revision
    // rises and DataBus is bumped on the UI thread. The store's change hook is not run.
    // No id adds a voucher; an id edits that one. Answers {"id", "no"}.
    static Json saveVoucher(Db& db, const Json& body, std::optional<qint64> id, const QString& staff);
    static Json deleteVoucher(Db& db, qint64 id);  // {"ok": true}
    // No id adds an account; an id edits that one. Answers {"id"}.
    static Json saveAccount(Db& db, const Json& body, std::optional<qint64> id);
    static Json restoreAccount(Db& db, qint64 id);  // {"ok": true}
    // Deletes an unused account, archives a used one: {"deleted", "archived"}.
    static Json deleteAccount(Db& db, qint64 id);
    // The local rows of the accounting router (books_routes.cpp).
    static std::vector<Route> routes();
    // The open cash, bank and wallet accounts with their balances: [{id, code, name, kind, balance}].
    static Json moneyAccounts(Db& db);
    // The code of the open money account a document names; "" when it names none (the caller's
    // default), a 400 error when the code is no open money account.
    static QString moneyAccount(Txn& txn, const Json& code);
    static QString moneyAccount(Db& db, const Json& code);
    // Empties the chart and the vouchers inside the caller's transaction (the local data is wiped); the
    // caller signals the change after its commit.
    static void wipe(Txn& txn);
    // Book lines on the account, its own opening line left out.
    static qint64 _used(Db& db, qint64 id);
    // The voucher rules of the four non-loan kinds.
    static void _checkVoucher(Db& db, const QString& kind, qint64 debitId, qint64 creditId);
    // (debit id, credit id) of a loan kind; a money account id below 1 means an old loan.
    static std::pair<qint64, qint64> _loanSides(Db& db, const QString& kind, qint64 moneyAccountId);
    // What is still open with the party on "taken" or "given" loans, one voucher left out when given.
    static double _loanLeft(Db& db, const QString& side, const QString& party, std::optional<qint64> leaveOut);
    // Refuses the write with the gate's text while the gate is closed.
    static void _writable();
    // After a books write: the revision rises now, DataBus is bumped on the UI thread.
    static void _changed();

    // ---- loans report and books check (books_check.cpp) ----
    // Per person: period figures from..to and what is still open up to "to".
    static Json loans(Db& db, const std::optional<QString>& from, const std::optional<QString>& to);
    // The trial balance as at today and the receivable and payable accounts against the records.
    static Json check(Db& db);

    static bool isDebitNature(const QString& type);
    static QString moneyCode(const Json& method);
    static QString _moneyCodeOfText(const QString& method);
    // The kind a money account shows: its stored kind when cash or bank, else by its code.
    static QString moneyKind(const QString& code, const QString& storedKind);
    static bool isLoan(const QString& kind);
    static QString vno(const QString& kind, const Json& no);
    static std::optional<QString> day(const Json& value);
    static QString _atOf(const Json& value);
    // The same two rules on a text, for the derivation's rows.
    static std::optional<QString> _dayOfText(const QString& text);
    static QString _atOfText(const QString& text);

    // ---- upload to the service (books_upload.cpp): UI thread, jobs on the worker ----
    // Whether a voucher or an account waits to be sent (a deletion of a sent voucher included).
    static QCoro::Task<bool> hasPendingUpload();
    // Sends the chart and the waiting vouchers through the client's remote calls, marking each one as
    // it is done, so that an interrupted upload resumes. Answers how many vouchers were sent.
    static QCoro::Task<qint64> uploadTo(ApiClient& client);
    // What the service receives for an account (a row of acc_accounts) and a voucher.
    static Json _accountBody(const Json& account);
    // `moneyId`: the service id of a loan's money side (0: Opening Balance Equity); unused otherwise.
    static Json _voucherBody(const Json& voucher, qint64 debitId, qint64 creditId, qint64 moneyId);

    // The books' own revision, raised by voucher and account writes.
    static qint64 revision();
    static void bumpRevision();
    // How many times the lines were built or brought up to date (a rebuild shows in it).
    static qint64 buildCount();
    // How many times every line was derived from the stored rows.
    static qint64 fullBuildCount();
    // Drops the cached lines (the store moved to another database); the file's kept books stay.
    static void resetCache();
    // The tables and triggers of the books kept in the shop file: the lines, each account's sums per day,
    // the stamp, and the notes of the documents each write touches.
    static QStringList keptSchema();
};

}  // namespace kasro

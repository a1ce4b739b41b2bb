// The books' own writes: vouchers and the chart of accounts. Every refusal comes before anything is
// written, or inside the one transaction that then rolls back.
#include <QCoreApplication>
#include <QStringList>

#include "core/fmt.h"
#include "core/money.h"
#include "core/record_views.h"
#include "core/records.h"
#include "core/rounding.h"
#include "data/books.h"
#include "data/data_bus.h"
#include "data/store.h"

namespace kasro {

namespace {

// The eight kinds a voucher may be saved with. The match is exact and case-sensitive, and an empty
// kind fails it.
bool isWriteKind(const QString& kind) {
    static const QStringList kinds{QStringLiteral("expense"),    QStringLiteral("income"),
                                   QStringLiteral("transfer"),   QStringLiteral("journal"),
                                   QStringLiteral("loan_taken"), QStringLiteral("loan_repay"),
                                   QStringLiteral("loan_given"), QStringLiteral("loan_back")};
    return kinds.contains(kind);
}

// The day a body names, else today; refused when it lies ahead.
QString bodyDay(const Json& body, const char* key) {
    // A missing or unreadable date becomes today. The check compares the key texts, so a day after
    // today is refused before anything is written.
    const QString day = Books::day(fieldOf(body, key)).value_or(Repo::todayKey());
    if (day > Repo::todayKey()) throw Repo::_bad(QStringLiteral("The date cannot be in the future"));
    return day;
}

// The id of the account holding a built-in code. A chart without it is a not-found error, which is
// why saveVoucher runs ensureChart before the loan sides are looked up.
qint64 accountIdOfCode(Db& db, const char* code) {
    const Json id = db.scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = ?"),
                              Json::array({QString::fromLatin1(code)}));
    if (id.is_null()) throw Repo::_notFound(QStringLiteral("Account not found"));
    return asInt(id);
}

// The refusal for an archived account, named by the account's own name.
QString archivedText(const Json& account) {
    return textOf(account["name"]) + QStringLiteral(" is archived. Restore it first.");
}

// Spaces at either end and letter case are ignored: " North Shop" and "north shop " count as the
// same party.
bool sameParty(const QString& stored, const QString& party) {
    return stored.trimmed().compare(party.trimmed(), Qt::CaseInsensitive) == 0;
}

// The first code of the range new accounts of a type are numbered in; 900 codes each.
qint64 firstCodeOf(const QString& type) {
    // Each type numbers new accounts from its first code over 900 codes: asset 1100 to 1999,
    // expense 4100 to 4999. Any other type gives 0, which saveAccount treats as no type chosen.
    static const QHash<QString, qint64> first{{QStringLiteral("asset"), 1100},
                                              {QStringLiteral("liability"), 2100},
                                              {QStringLiteral("income"), 3100},
                                              {QStringLiteral("expense"), 4100},
                                              {QStringLiteral("equity"), 5100}};
    return first.value(type, 0);
}

}  // namespace

// ---------------------------------------------------------------- gate and signal

void Books::_writable() {
    // Any refusal text from Repo::writeBlock ends the write with status 402 and the code
    // read_only; every write method here calls this first, before it reads the body.
    if (auto refusal = Repo::writeBlock()) throw ApiException(*refusal, QStringLiteral("read_only"), 402);
}

// Called only after a write has gone through, so a refused or rolled-back write raises no signal.
void Books::_changed() {
    // The revision bump happens at once, on the writer's thread; without an application object it
    // is the only notice given.
    bumpRevision();
    // Listeners are UI objects: the bump is queued to the UI thread and so follows the commit.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { DataBus::instance().bump(); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- vouchers

std::pair<qint64, qint64> Books::_loanSides(Db& db, const QString& kind, qint64 moneyAccountId) {
    // Borrowed kinds (loan_taken, loan_repay) book against the account of code 2003, lent kinds
    // against 1005.
    const bool borrowed = kind == QLatin1String("loan_taken") || kind == QLatin1String("loan_repay");
    const qint64 loan = accountIdOfCode(db, borrowed ? "2003" : "1005");
    qint64 money = 0;
    // With no money account given, only an opening kind may go on, and its money side is the
    // account of code 9001.
    if (moneyAccountId < 1) {
        // An old loan, from before the books: no money moves now.
        if (kind != QLatin1String("loan_taken") && kind != QLatin1String("loan_given"))
            throw Repo::_bad(QStringLiteral("Choose the cash or bank account"));
        money = accountIdOfCode(db, "9001");
    } else {
        // The chosen account must be a money account and must not be archived.
        const Json account = _account(db, moneyAccountId);
        if (asInt(account["is_money"]) == 0) throw Repo::_bad(QStringLiteral("Choose a cash or bank account"));
        if (asInt(account["status"]) == 0) throw Repo::_bad(archivedText(account));
        money = moneyAccountId;
    }
    // The pair is (debit, credit). loan_taken and loan_back debit the money side; loan_repay and
    // loan_given credit it. For example, loan_repay paid from account 12 gives (loan account, 12).
    if (kind == QLatin1String("loan_taken") || kind == QLatin1String("loan_back")) return {money, loan};
    return {loan, money};
}

// What is still open with one party: the sum of the opening vouchers minus the closing ones, over
// live vouchers only. Taken 500 and repaid 200 leave 300. leaveOut skips the voucher being edited,
// so its old amount does not count against its new one.
double Books::_loanLeft(Db& db, const QString& side, const QString& party, std::optional<qint64> leaveOut) {
    const bool taken = side == QLatin1String("taken");
    const QString opening = taken ? QStringLiteral("loan_taken") : QStringLiteral("loan_given");
    const QString closing = taken ? QStringLiteral("loan_repay") : QStringLiteral("loan_back");
    double left = 0;
    // Letter case is compared in C++, so that names beyond ASCII match as the owner typed them.
    db.each(QStringLiteral("SELECT id, kind, amount, party FROM acc_vouchers WHERE deleted = 0 AND kind IN (?, ?)"),
            Json::array({opening, closing}), [&](const Db::Row& v) {
                if (leaveOut && asInt(v.value(0)) == *leaveOut) return;
                if (!sameParty(v.text(3), party)) return;
                left += v.text(1) == opening ? v.number(2) : -v.number(2);
            });
    return round2(left) + 0.0;
}

// The rules for kinds that are not loans. The two sides must differ and be live, and an account
// with a derived code is allowed only in a journal entry. Then each kind has its shape: an expense
// debits an expense account and credits a money account; income debits money and credits an income
// account; a transfer has money on both sides. A journal entry has no shape rule.
void Books::_checkVoucher(Db& db, const QString& kind, qint64 debitId, qint64 creditId) {
    if (debitId == creditId) throw Repo::_bad(QStringLiteral("Choose two different accounts"));
    const bool journal = kind == QLatin1String("journal");
    Json sides[2];
    for (int i = 0; i < 2; ++i) {
        const Json account = _account(db, i == 0 ? debitId : creditId);
        if (asInt(account["status"]) == 0) throw Repo::_bad(archivedText(account));
        if (!journal && isDerived(textOf(account["code"])))
            throw Repo::_bad(textOf(account["name"]) +
                             QStringLiteral(" is kept by the records and cannot be used here"));
        sides[i] = account;
    }
    const bool debitMoney = asInt(sides[0]["is_money"]) != 0;
    const bool creditMoney = asInt(sides[1]["is_money"]) != 0;
    if (kind == QLatin1String("expense") &&
        !(textOf(sides[0]["account_type"]) == QLatin1String("expense") && creditMoney))
        throw Repo::_bad(QStringLiteral("An expense is paid from a cash or bank account into an expense account"));
    if (kind == QLatin1String("income") && !(debitMoney && textOf(sides[1]["account_type"]) == QLatin1String("income")))
        throw Repo::_bad(QStringLiteral("Other income goes from an income account into a cash or bank account"));
    if (kind == QLatin1String("transfer") && !(debitMoney && creditMoney))
        throw Repo::_bad(QStringLiteral("A transfer moves money between two cash or bank accounts"));
}

// The order is fixed: check the fields, run ensureChart, check funds, then do everything that
// reads or writes the vouchers in one transaction, and signal only after it commits.
Json Books::saveVoucher(Db& db, const Json& body, std::optional<qint64> id, const QString& staff) {
    _writable();
    const VoucherBody in(body);
    const QString kind = textOf(in.kind());
    if (!isWriteKind(kind)) throw Repo::_bad(QStringLiteral("Choose what kind of entry this is"));
    // Written as !(amount > 0), so zero, negatives and any value that does not compare all stop
    // here.
    const double amount = round2(Repo::_n(in.amount())) + 0.0;
    if (!(amount > 0)) throw Repo::_bad(QStringLiteral("Enter an amount"));
    if (amount > Repo::kMaxAmount) throw Repo::_bad(QStringLiteral("The amount is too large"));
    const QString date = bodyDay(body, "date");
    qint64 debitId = asInt(in.debitAccountId());
    qint64 creditId = asInt(in.creditAccountId());
    QString party = Repo::_clip(textOf(in.party()).simplified(), 120);
    const bool loan = isLoan(kind);
    // Loan kinds skip this check: their given account ids are replaced by _loanSides inside the
    // transaction.
    if (!loan && (debitId < 1 || creditId < 1)) throw Repo::_bad(QStringLiteral("Choose an account"));
    if (loan && party.isEmpty()) throw Repo::_bad(QStringLiteral("Enter who the loan is with"));
    const QString note = Repo::_clip(textOf(in.note()).trimmed(), 255);
    const qint64 moneyId = asInt(in.moneyAccountId());
    ensureChart(db);

    // The credit side is what needFunds is given, with the edited id. For loans this first
    // _loanSides call also raises the money-account refusals before the transaction starts.
    const qint64 paying = loan ? _loanSides(db, kind, moneyId).second : creditId;
    needFunds(db, Json(paying), amount, id);

    const Json answer = db.transaction([&] {
        if (loan) {
            // The first live voucher with this party fixes how it is spelled.
            db.each(
                QStringLiteral("SELECT party FROM acc_vouchers WHERE deleted = 0 AND TRIM(party) <> '' ORDER BY id"),
                Json::array(), [&, settled = false](const Db::Row& v) mutable {
                    if (settled || !sameParty(v.text(0), party)) return;
                    const QString spelled = v.text(0).trimmed();
                    if (!spelled.isEmpty()) party = spelled;
                    settled = true;
                });
            std::tie(debitId, creditId) = _loanSides(db, kind, moneyId);
            // A repayment cannot exceed what is left with that party. With 300 left, 350 is
            // refused with "Only 300 is left…". When nothing is left, the refusal says there is no
            // open loan.
            if (kind == QLatin1String("loan_repay") || kind == QLatin1String("loan_back")) {
                const double left = _loanLeft(
                    db, kind == QLatin1String("loan_repay") ? QStringLiteral("taken") : QStringLiteral("given"), party,
                    id);
                if (Money::above(amount, left)) {
                    if (left > 0)
                        throw Repo::_bad(QStringLiteral("Only ") + Fmt::number(left) +
                                         QStringLiteral(" is left on loans with ") + party);
                    throw Repo::_bad(QStringLiteral("There is no open loan with ") + party);
                }
            }
        } else {
            _checkVoucher(db, kind, debitId, creditId);
        }
        const QString now = Repo::toDb();
        Json out = Json::object();
        // Numbers run per kind: the highest number of that kind plus one. Deleted rows count too,
        // so expenses numbered 1 to 7 give 8 even when 7 was deleted.
        if (!id) {
            const qint64 no = asInt(db.scalar(
                QStringLiteral("SELECT IFNULL(MAX(no), 0) + 1 FROM acc_vouchers WHERE kind = ?"), Json::array({kind})));
            db.run(QStringLiteral("INSERT INTO acc_vouchers (kind, no, date, debit_account_id, credit_account_id, "
                                  "amount, note, party, staff, created_at, updated_at, deleted, uploaded) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                   Json::array({kind, no, date, debitId, creditId, amount, note, party, staff, now, now}));
            out["id"] = db.lastInsertRowId();
            out["no"] = vno(kind, no);
            return out;
        }
        // An edit must find a live row of the same kind. It keeps the number, staff and
        // created_at, and resets uploaded to 0 so the next upload sends the voucher again.
        const Json row = db.queryOne(QStringLiteral("SELECT kind, no FROM acc_vouchers WHERE id = ? AND deleted = 0"),
                                     Json::array({*id}));
        if (row.is_null()) throw Repo::_notFound(QStringLiteral("Entry not found"));
        if (textOf(row["kind"]) != kind) throw Repo::_bad(QStringLiteral("The kind of an entry cannot change"));
        db.run(QStringLiteral("UPDATE acc_vouchers SET date = ?, debit_account_id = ?, credit_account_id = ?, "
                              "amount = ?, note = ?, party = ?, updated_at = ?, uploaded = 0 WHERE id = ?"),
               Json::array({date, debitId, creditId, amount, note, party, now, *id}));
        out["id"] = *id;
        out["no"] = vno(kind, row["no"]);
        return out;
    });
    // Reached only when the transaction returns; a throw inside it skips the signal.
    _changed();
    return answer;
}

// Only marks the row deleted and not uploaded, so the upload can remove a voucher already sent.
// Deleting the same id twice gives not found.
Json Books::deleteVoucher(Db& db, qint64 id) {
    _writable();
    const qint64 changed =
        db.run(QStringLiteral(
                   "UPDATE acc_vouchers SET deleted = 1, updated_at = ?, uploaded = 0 WHERE id = ? AND deleted = 0"),
               Json::array({Repo::toDb(), id}));
    if (changed == 0) throw Repo::_notFound(QStringLiteral("Entry not found"));
    _changed();
    Json out = Json::object();
    out["ok"] = true;
    return out;
}

// ---------------------------------------------------------------- accounts

qint64 Books::_used(Db& db, qint64 id) {
    // Counts the cached book lines on this account, leaving out its opening-balance lines.
    qint64 n = 0;
    for (const BookLine& l : *lines(db))
        if (l.accountId == id && l.refType != QLatin1String("acct_opening")) ++n;
    return n;
}

// New accounts get the next code of their type's range. Edits keep built-in rows' type and money
// flag, and some changes are refused once the account has entries.
Json Books::saveAccount(Db& db, const Json& body, std::optional<qint64> id) {
    _writable();
    const MoneyAccount in(body);
    const QString name = textOf(in.name()).simplified();
    if (name.isEmpty()) throw Repo::_bad(QStringLiteral("Enter the account name"));
    if (name.size() > 120) throw Repo::_bad(QStringLiteral("The account name is too long"));
    const QString type = textOf(in.accountType());
    if (firstCodeOf(type) == 0) throw Repo::_bad(QStringLiteral("Choose the account type"));
    const Json& moneyFlag = in.isMoney();
    // Only a JSON true counts as money; 1 or "true" count as false.
    const bool money = moneyFlag.is_boolean() && moneyFlag.get<bool>();
    QString kindGiven = textOf(in.moneyKind());
    // Any kind other than cash or bank is dropped to empty.
    if (kindGiven != QLatin1String("cash") && kindGiven != QLatin1String("bank")) kindGiven.clear();
    // The sign is kept as given: a negative opening is the owner's own figure, within the amounts the books keep.
    const double opening =
        Repo::_amount(round2(Repo::_n(in.openingBalance())) + 0.0, QStringLiteral("The opening balance is too large"));
    const QString openingDate = bodyDay(body, "opening_date");
    const QString note = Repo::_clip(textOf(in.note()).trimmed(), 255);
    // Bank details: only the keys the body carries are written.
    std::vector<std::pair<QString, QString>> details;
    // Each detail key is written only when the body carries it, trimmed and clipped to its own
    // length.
    static const std::pair<const char*, int> kDetails[] = {{"account_title", 120}, {"account_no", 60}, {"branch", 120}};
    for (const auto& [key, most] : kDetails)
        if (body.is_object() && body.contains(key))
            details.emplace_back(QString::fromLatin1(key), Repo::_clip(textOf(body.at(key)).trimmed(), most));
    ensureChart(db);
    // Entries are counted before the transaction, and only for an edit.
    const qint64 used = id ? _used(db, *id) : 0;

    const qint64 savedId = db.transaction([&]() -> qint64 {
        // The name check ignores case and the account itself; a new account passes -1, so no row
        // is excluded.
        const Json clash =
            db.queryOne(QStringLiteral("SELECT id FROM acc_accounts WHERE LOWER(name) = LOWER(?) AND id <> ?"),
                        Json::array({name, id.value_or(-1)}));
        if (!clash.is_null()) throw Repo::_conflict(QStringLiteral("An account with this name already exists"));
        if (money && type != QLatin1String("asset"))
            throw Repo::_bad(QStringLiteral("Only an asset account can hold money (cash, bank or wallet)"));

        QStringList columns;
        Json values = Json::array();
        // Collects column and value in step, so the insert and the update share one list of
        // fields.
        auto set = [&](const QString& column, const Json& value) {
            columns << column;
            values.push_back(value);
        };
        if (!id) {
            // With expense 4100 to 4999, a highest code of 4107 gives 4108, no code yet gives
            // 4100, and 4999 leads to 5000, which is refused.
            const qint64 first = firstCodeOf(type);
            const qint64 last = first + 899;
            const Json highest = db.scalar(QStringLiteral("SELECT MAX(CAST(code AS INTEGER)) FROM acc_accounts WHERE "
                                                          "CAST(code AS INTEGER) BETWEEN ? AND ?"),
                                           Json::array({first, last}));
            const qint64 code = highest.is_null() ? first : std::max(first, asInt(highest) + 1);
            if (code > last) throw Repo::_bad(QStringLiteral("No account code is left for this type"));
            set(QStringLiteral("code"), QString::number(code));
            set(QStringLiteral("name"), name);
            set(QStringLiteral("account_type"), type);
            set(QStringLiteral("is_system"), 0);
            set(QStringLiteral("is_money"), money ? 1 : 0);
            set(QStringLiteral("money_kind"),
                money ? (kindGiven.isEmpty() ? QStringLiteral("bank") : kindGiven) : QString());
            set(QStringLiteral("status"), 1);
            set(QStringLiteral("opening_balance"), opening);
            set(QStringLiteral("opening_date"), openingDate);
            set(QStringLiteral("note"), note);
            for (const auto& [column, value] : details) set(column, value);
            set(QStringLiteral("created_at"), Repo::toDb());
            set(QStringLiteral("uploaded"), 0);
            // One placeholder for each collected column.
            QStringList marks;
            for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
            db.run(QStringLiteral("INSERT INTO acc_accounts (%1) VALUES (%2)")
                       .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                   values);
            return db.lastInsertRowId();
        }
        // In an edit, a built-in row keeps its stored type and money flag, and any account with a
        // derived code is given an opening balance of 0.
        const Json row = _account(db, *id);
        const bool builtIn = asInt(row["is_system"]) != 0;
        const QString storedType = textOf(row["account_type"]);
        // Changing the type is refused for built-ins and for accounts that already have entries.
        if (type != storedType) {
            if (builtIn) throw Repo::_bad(QStringLiteral("The type of a built-in account cannot change"));
            if (used > 0)
                throw Repo::_bad(QStringLiteral("This account already has entries, so its type cannot change"));
        }
        // Past payments through a used money account would silently move to 1001 or 1002.
        if (!builtIn && !money && asInt(row["is_money"]) != 0 && used > 0)
            throw Repo::_bad(QStringLiteral("This account already has entries, so it must stay a money account"));
        set(QStringLiteral("name"), name);
        set(QStringLiteral("account_type"), builtIn ? storedType : type);
        set(QStringLiteral("is_money"), builtIn ? Json(asInt(row["is_money"])) : Json(money ? 1 : 0));
        // A user account's kind is rewritten only when a valid kind was given. A kind sent with
        // is_money false clears it to empty.
        if (!builtIn && !kindGiven.isEmpty()) set(QStringLiteral("money_kind"), money ? kindGiven : QString());
        set(QStringLiteral("opening_balance"), isDerived(textOf(row["code"])) ? 0.0 : opening);
        set(QStringLiteral("opening_date"), openingDate);
        set(QStringLiteral("note"), note);
        for (const auto& [column, value] : details) set(column, value);
        set(QStringLiteral("uploaded"), 0);
        // The id is pushed after all the assigned values, to match the final placeholder of the
        // WHERE.
        QStringList assignments;
        for (const QString& c : columns) assignments << c + QStringLiteral(" = ?");
        values.push_back(*id);
        db.run(QStringLiteral("UPDATE acc_accounts SET %1 WHERE id = ?").arg(assignments.join(QStringLiteral(", "))),
               values);
        return *id;
    });
    _changed();
    Json out = Json::object();
    out["id"] = savedId;
    return out;
}

// The looked-up row is not used. The account is set active and marked for upload whether or not it
// was archived.
Json Books::restoreAccount(Db& db, qint64 id) {
    _writable();
    _account(db, id);
    db.run(QStringLiteral("UPDATE acc_accounts SET status = 1, uploaded = 0 WHERE id = ?"), Json::array({id}));
    _changed();
    Json out = Json::object();
    out["ok"] = true;
    return out;
}

// Built-ins are refused. An account with no live vouchers on either side and no cached lines is
// removed for good; any other is archived and marked for upload.
Json Books::deleteAccount(Db& db, qint64 id) {
    _writable();
    const Json row = _account(db, id);
    if (asInt(row["is_system"]) != 0) throw Repo::_bad(QStringLiteral("Built-in accounts cannot be removed"));
    const qint64 uses = asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM acc_vouchers WHERE deleted = 0 AND "
                                                       "(debit_account_id = ? OR credit_account_id = ?)"),
                                        Json::array({id, id}))) +
                        _used(db, id);
    if (uses == 0)
        db.run(QStringLiteral("DELETE FROM acc_accounts WHERE id = ?"), Json::array({id}));
    else
        db.run(QStringLiteral("UPDATE acc_accounts SET status = 0, uploaded = 0 WHERE id = ?"), Json::array({id}));
    _changed();
    Json out = Json::object();
    // Exactly one of the two flags is true.
    out["deleted"] = uses == 0;
    out["archived"] = uses != 0;
    return out;
}

// Empties both tables inside the caller's transaction, vouchers first. No write check and no
// DataBus signal here, only the revision bump.
void Books::wipe(Txn& txn) {
    txn.db.run(QStringLiteral("DELETE FROM acc_vouchers"));
    txn.db.run(QStringLiteral("DELETE FROM acc_accounts"));
    bumpRevision();
}

}  // namespace kasro

// The books' writes (vouchers and accounts), the loans report and the books check.
#include <gtest/gtest.h>

#include "books_fixture.h"
#include "core/records.h"
#include "data/data_bus.h"
#include "support/api_error.h"

using namespace kasro;
using kasro::test::apiErrorOf;
using kasro::test::BooksStoreTest;
using kasro::test::runTask;

namespace {

// Fixture helpers wrap each Books call in a Repo job run through runTask, so a helper returns only
// once the store's job has finished, and refusals come back as an ApiException with message, code
// and status.
class BooksWritesTest : public BooksStoreTest {
protected:
    // With no id a new voucher is created; with an id that voucher is edited. The staff name is
    // stored on the row, as the first test reads back.
    Json save(const Json& body, std::optional<qint64> id = std::nullopt, const QString& staff = {}) {
        return runTask(Repo::job(&Books::saveVoucher, body, id, staff));
    }
    // The save must throw; the caught ApiException is returned for the test to compare.
    ApiException saveError(const Json& body, std::optional<qint64> id = std::nullopt) {
        return apiErrorOf([&] { save(body, id); });
    }
    // Creates an account, or edits the one with this id; tests read the new id from the answer's
    // "id".
    Json saveAccount(const Json& body, std::optional<qint64> id = std::nullopt) {
        return runTask(Repo::job(&Books::saveAccount, body, id));
    }
    ApiException accountError(const Json& body, std::optional<qint64> id = std::nullopt) {
        return apiErrorOf([&] { saveAccount(body, id); });
    }
    // The answer says whether the account was deleted or archived: an account named by a live
    // voucher is archived, an unused one is deleted.
    Json removeAccount(qint64 id) { return runTask(Repo::job(&Books::deleteAccount, id)); }
    // Reads the stored row with plain SQL, not through Books, so tests see exactly what was
    // written; a missing id gives a null Json.
    Json account(qint64 id) {
        return job([id](Db& c) {
            return c.queryOne(QStringLiteral("SELECT * FROM acc_accounts WHERE id = ?"), Json::array({id}));
        });
    }
    // Cash in Hand opened with the amount, through the account writes.
    void cash(double amount) {
        // Edits the built-in 1001 account instead of creating one, so its opening balance is the
        // money the expense tests spend.
        saveAccount({{"name", "Cash in Hand"}, {"account_type", "asset"}, {"opening_balance", amount}}, idOf("1001"));
    }
    // Pays out of Cash in Hand (1001) into the debit account. No date is sent, so the store puts
    // in its own day, 2024-06-01 in these tests.
    Json expense(double amount, const QString& debit = QStringLiteral("4003")) {
        return Json{{"kind", "expense"},
                    {"amount", amount},
                    {"debit_account_id", idOf(debit)},
                    {"credit_account_id", idOf("1001")}};
    }
    // A money_account_id of 0 names no account; the loans test uses this for an old loan with no
    // balance test.
    Json loan(const QString& kind, double amount, const QString& party, qint64 money) {
        return Json{{"kind", kind}, {"amount", amount}, {"party", party}, {"money_account_id", money}};
    }
    // Debit and credit codes of a voucher's stored row.
    QString sides(qint64 id) {
        // Looks up both sides' account codes, giving e.g. "4003/1001" for an expense paid from
        // cash.
        return job([id](Db& c) {
            const Json r =
                c.queryOne(QStringLiteral("SELECT (SELECT code FROM acc_accounts WHERE id = v.debit_account_id) AS d, "
                                          "(SELECT code FROM acc_accounts WHERE id = v.credit_account_id) AS c "
                                          "FROM acc_vouchers v WHERE id = ?"),
                           Json::array({id}));
            return QString(textOf(r["d"]) + "/" + textOf(r["c"]));
        });
    }
    qint64 voucherCount() {
        return job([](Db& c) { return asInt(c.scalar(QStringLiteral("SELECT COUNT(*) FROM acc_vouchers"))); });
    }
    // Both bounds are optional; the report test shows that without "from" every voucher falls in
    // the period.
    Json loans(std::optional<QString> from = {}, std::optional<QString> to = {}) {
        return runTask(Repo::job(&Books::loans, from, to));
    }
    Json check() { return runTask(Repo::job(&Books::check)); }
    // A committed store change, as the store's writers raise it.
    void changed() {
        // The body is empty; only the commit matters. Tests call this after raw SQL inserts so the
        // store takes those rows into account.
        write([](Txn&) {});
    }
};

// ---------------------------------------------------------------- vouchers

TEST_F(BooksWritesTest, AnExpenseIsRefusedBeyondTheCashAndItsEditLeavesItselfOut) {
    // Cash holds 250, so 250.01 is one cent too much and exactly 250 passes.
    cash(250);
    const ApiException e = saveError(expense(250.01));
    EXPECT_EQ(e.message.toStdString(),
              "Not enough money in Cash in Hand: 250 is there, this needs 250.01. Add money to it or move money into "
              "it first.");
    EXPECT_EQ(e.status, 400);
    // The answer holds only the id and the number, two fields in all; numbers run per kind, EXP-
    // for expenses.
    const Json first = save(expense(250), std::nullopt, "Asma");
    EXPECT_EQ(first["no"], "EXP-0001");
    EXPECT_EQ(first.size(), 2u);
    const qint64 id = asInt(first["id"]);
    // Editing with the same 250 passes although Cash in Hand now holds 0: the edited voucher's own
    // amount is left out of the balance test, and the edit keeps its number.
    EXPECT_EQ(save(expense(250), id)["no"], "EXP-0001");
    const Json row =
        job([id](Db& c) { return c.queryOne("SELECT * FROM acc_vouchers WHERE id = ?", Json::array({id})); });
    EXPECT_EQ(row["staff"], "Asma");
    // uploaded starts at 0 on a new voucher.
    EXPECT_EQ(row["date"], "2024-06-01");
    EXPECT_EQ(row["uploaded"], 0);
    EXPECT_EQ(sides(id), "4003/1001");
    // The edit rewrote the one row rather than adding a second.
    EXPECT_EQ(voucherCount(), 1);
}

TEST_F(BooksWritesTest, TheStepsRefuseInTheirOrder) {
    cash(100);
    // While a write block is set, every write is refused with its message, code read_only and
    // status 402 before the body is read, so a null body or an array gets the same error.
    Repo::setWriteBlock([] { return std::optional<QString>(QStringLiteral("Renew to keep writing")); });
    for (const Json& body : {Json(), Json::object(), expense(5)}) {
        const ApiException e = saveError(body);
        EXPECT_EQ(e.message, "Renew to keep writing");
        EXPECT_EQ(e.code, "read_only");
        EXPECT_EQ(e.status, 402);
    }
    EXPECT_EQ(apiErrorOf([&] { saveAccount(Json::array()); }).code, "read_only");
    EXPECT_EQ(apiErrorOf([&] { runTask(Repo::job(&Books::deleteVoucher, qint64(1))); }).code, "read_only");
    Repo::setWriteBlock({});

    // Kept for the end: its credit side 5001 is not a money account, so no cash test applies and
    // an amount of 1,000,000,000 can pass with only 100 in cash.
    Json big = expense(0);
    big["credit_account_id"] = idOf("5001");  // pays from no money account, so no balance test
    big["kind"] = "journal";
    struct Case {
        Json body;
        const char* message;
    };
    const Json tomorrow = Json{{"kind", "journal"}, {"amount", 1}, {"date", "2024-06-02"}};
    // Each case is listed in the order the checks run: the body gets past every check before its
    // own and fails at the named one, e.g. a kind of "gift" fails before its amount is looked at.
    const std::vector<Case> cases{
        {Json::array({1, 2}), "Choose what kind of entry this is"},
        {Json{{"kind", "gift"}, {"amount", 5}}, "Choose what kind of entry this is"},
        {Json{{"kind", "expense"}, {"amount", 0.004}}, "Enter an amount"},
        {Json{{"kind", "expense"}, {"amount", "abc"}}, "Enter an amount"},
        {Json{{"kind", "expense"}, {"amount", "1000000000.01"}}, "The amount is too large"},
        {tomorrow, "The date cannot be in the future"},
        {Json{{"kind", "expense"}, {"amount", 5}, {"debit_account_id", 0}, {"credit_account_id", 99999}},
         "Choose an account"},
        {Json{{"kind", "loan_taken"}, {"amount", 5}, {"party", "   "}}, "Enter who the loan is with"},
        {Json{{"kind", "journal"}, {"amount", 5}, {"debit_account_id", 99998}, {"credit_account_id", 99999}},
         "Account not found"},
        // The shortage comes before the side rules.
        {expense(100.01, "4001"),
         "Not enough money in Cash in Hand: 100 is there, this needs 100.01. Add money to "
         "it or move money into it first."},
        {expense(100, "4001"), "Cost of Products Sold is kept by the records and cannot be used here"},
        // A journal entry paying out of a money account is tested like an expense.
        {Json{{"kind", "journal"},
              {"amount", 100.01},
              {"debit_account_id", idOf("5002")},
              {"credit_account_id", idOf("1001")}},
         "Not enough money in Cash in Hand: 100 is there, this needs 100.01. Add money to it or move money into it "
         "first."},
        {expense(10, "3002"), "An expense is paid from a cash or bank account into an expense account"},
        {Json{{"kind", "expense"},
              {"amount", 1},
              {"debit_account_id", idOf("1001")},
              {"credit_account_id", idOf("1001")}},
         "Choose two different accounts"},
        {Json{{"kind", "income"},
              {"amount", 1},
              {"debit_account_id", idOf("1001")},
              {"credit_account_id", idOf("4003")}},
         "Other income goes from an income account into a cash or bank account"},
        {Json{{"kind", "transfer"},
              {"amount", 1},
              {"debit_account_id", idOf("1002")},
              {"credit_account_id", idOf("4003")}},
         "A transfer moves money between two cash or bank accounts"},
    };
    // The body is printed on a mismatch, to tell which case failed.
    for (const Case& c : cases) EXPECT_EQ(saveError(c.body).message, c.message) << c.body.dump();
    // A date with a time keeps its day; the largest amount passes; a journal may use a derived account.
    big["amount"] = 1000000000;
    big["debit_account_id"] = idOf("4001");
    // The time is dropped and only the day 2024-05-03 is stored, as the query below reads.
    big["date"] = "2024-05-03 10:00";
    const Json ok = save(big);
    EXPECT_EQ(ok["no"], "JV-0001");
    EXPECT_EQ(job([](Db& c) { return c.scalar("SELECT date FROM acc_vouchers"); }), "2024-05-03");
    EXPECT_EQ(voucherCount(), 1);
}

TEST_F(BooksWritesTest, ArchivedAccountsAreRefusedBeforeTheIncomeRule) {
    // A new money account with 50 in it. The income below gives it a live voucher, so removing it
    // archives it instead of deleting it.
    const qint64 wallet = asInt(saveAccount(
        {{"name", "Easy Wallet"}, {"account_type", "asset"}, {"is_money", true}, {"opening_balance", 50}})["id"]);
    save(Json{{"kind", "income"}, {"amount", 5}, {"debit_account_id", wallet}, {"credit_account_id", idOf("3002")}});
    EXPECT_EQ(removeAccount(wallet)["archived"], true);
    // 4003 as the credit side would break the income rule too, but the archive test runs first, so
    // its message is the one returned.
    EXPECT_EQ(
        saveError(
            Json{{"kind", "income"}, {"amount", 5}, {"debit_account_id", wallet}, {"credit_account_id", idOf("4003")}})
            .message,
        "Easy Wallet is archived. Restore it first.");
    EXPECT_EQ(saveError(loan("loan_taken", 5, "Ali", wallet)).message, "Easy Wallet is archived. Restore it first.");
    // 4003 is not a money account, so a loan cannot use it.
    EXPECT_EQ(saveError(loan("loan_taken", 5, "Ali", idOf("4003"))).message, "Choose a cash or bank account");
    // Once restored, the same loan is saved and takes the first loan_taken number.
    EXPECT_EQ(runTask(Repo::job(&Books::restoreAccount, wallet))["ok"], true);
    EXPECT_EQ(save(loan("loan_taken", 5, "Ali", wallet))["no"], "LT-0001");
}

TEST_F(BooksWritesTest, LoansSettleTheSpellingAndTheOpenAmount) {
    cash(2000);
    // The party's spaces are trimmed and inner runs collapsed before storing; the loan puts cash
    // 1001 on the debit side and 2003 on the credit side.
    const Json taken = save(loan("loan_taken", 1200, "  Sana   Malik ", idOf("1001")));
    const qint64 takenId = asInt(taken["id"]);
    EXPECT_EQ(taken["no"], "LT-0001");
    EXPECT_EQ(sides(takenId), "1001/2003");
    EXPECT_EQ(job([](Db& c) { return c.scalar("SELECT party FROM acc_vouchers"); }), "Sana Malik");
    // The party is matched whatever its case; 1,200 is open, so 1200.01 is refused with the amount
    // written with a thousands separator and the party as first stored.
    EXPECT_EQ(saveError(loan("loan_repay", 1200.01, "sana malik", idOf("1001"))).message,
              "Only 1,200 is left on loans with Sana Malik");
    // A repayment needs a money account, unlike the loan_given with 0 further down.
    EXPECT_EQ(saveError(loan("loan_repay", 5, "sana malik", 0)).message, "Choose the cash or bank account");
    // The repayment takes the stored spelling "Sana Malik" and the loan's sides swapped.
    const qint64 repay = asInt(save(loan("loan_repay", 1200, "sana malik", idOf("1001")))["id"]);
    EXPECT_EQ(sides(repay), "2003/1001");
    EXPECT_EQ(
        job([repay](Db& c) { return c.scalar("SELECT party FROM acc_vouchers WHERE id = ?", Json::array({repay})); }),
        "Sana Malik");
    // With all 1,200 repaid, even 1 is refused, with a message of its own.
    EXPECT_EQ(saveError(loan("loan_repay", 1, "Sana Malik", idOf("1001"))).message,
              "There is no open loan with Sana Malik");
    // The edited repayment leaves itself out of the open amount.
    EXPECT_EQ(save(loan("loan_repay", 1000, "Sana Malik", idOf("1001")), repay)["no"], "LR-0001");
    // Lent from no money account: an old loan, no balance test.
    const qint64 given = asInt(save(loan("loan_given", 50000, "Ali", 0))["id"]);
    // With no money account, loan_given puts 1005 on the debit side and 9001 on the credit side.
    EXPECT_EQ(sides(given), "1005/9001");
    // Deleting the loan leaves the repayments; a deleted voucher is gone for edits and deletes.
    EXPECT_EQ(runTask(Repo::job(&Books::deleteVoucher, takenId))["ok"], true);
    // A second delete of the same voucher answers 404.
    EXPECT_EQ(apiErrorOf([&] { runTask(Repo::job(&Books::deleteVoucher, takenId)); }).status, 404);
    EXPECT_EQ(saveError(loan("loan_taken", 5, "Sana Malik", idOf("1001")), takenId).message, "Entry not found");
}

TEST_F(BooksWritesTest, NumbersRunPerKindAndAreNeverReused) {
    cash(1000);
    std::vector<qint64> ids;
    // Five expenses take EXP-0001 to EXP-0005.
    for (int i = 0; i < 5; ++i) ids.push_back(asInt(save(expense(10))["id"]));
    // Deleting EXP-0005 does not free its number: the next expense is EXP-0006, while the first
    // income still starts at INC-0001.
    runTask(Repo::job(&Books::deleteVoucher, ids.back()));
    EXPECT_EQ(save(expense(10))["no"], "EXP-0006");
    EXPECT_EQ(save(Json{{"kind", "income"},
                        {"amount", 5},
                        {"debit_account_id", idOf("1001")},
                        {"credit_account_id", idOf("3002")}})["no"],
              "INC-0001");
    Json asIncome = expense(10);
    asIncome["kind"] = "journal";
    // Sent as a journal against an expense voucher, so the kind would change and the edit is
    // refused.
    EXPECT_EQ(saveError(asIncome, ids[0]).message, "The kind of an entry cannot change");
    // The voucher deleted above can no longer be edited; the refusal is a 404.
    EXPECT_EQ(saveError(expense(10), ids.back()).message, "Entry not found");
    EXPECT_EQ(saveError(expense(10), ids.back()).status, 404);
}

TEST_F(BooksWritesTest, AWriteRaisesTheRevisionAndBumpsTheBusWithoutTheChangeHook) {
    cash(100);
    // Events already queued by cash() are delivered first, so the counters below see only this
    // save.
    QCoreApplication::processEvents();
    changeSignals = 0;
    const qint64 rev = Books::revision();
    const qint64 bus = DataBus::instance().revision();
    save(expense(10));
    // Books::revision rises by one at once, during the save.
    EXPECT_EQ(Books::revision(), rev + 1);
    QCoreApplication::processEvents();
    // The bus revision moves only after events are processed, so its bump is queued and not made
    // during the save.
    EXPECT_EQ(DataBus::instance().revision(), bus + 1);
    // changeSignals counts the fixture's change hook; a voucher save leaves it at 0.
    EXPECT_EQ(changeSignals, 0);
    // A refusal changes nothing.
    saveError(expense(1000));
    QCoreApplication::processEvents();
    EXPECT_EQ(Books::revision(), rev + 1);
    EXPECT_EQ(DataBus::instance().revision(), bus + 1);
}

// ---------------------------------------------------------------- accounts

TEST_F(BooksWritesTest, NewAccountsTakeTheNextCodeOfTheirRange) {
    // An array body has no name, so the first check refuses it.
    EXPECT_EQ(accountError(Json::array()).message, "Enter the account name");
    EXPECT_EQ(accountError({{"name", "   "}, {"account_type", "expense"}}).message, "Enter the account name");
    // A name of 121 characters is refused.
    EXPECT_EQ(accountError({{"name", QString(121, 'x')}, {"account_type", "expense"}}).message,
              "The account name is too long");
    // "cost" is not an accepted account type.
    EXPECT_EQ(accountError({{"name", "Fuel"}, {"account_type", "cost"}}).message, "Choose the account type");
    // Names are trimmed and inner spaces collapsed; the first new expense account gets 4100 and
    // the next 4101.
    const qint64 fuel = asInt(saveAccount({{"name", "  Fuel  "}, {"account_type", "expense"}})["id"]);
    const qint64 internet = asInt(saveAccount({{"name", "Internet   bills"}, {"account_type", "expense"}})["id"]);
    EXPECT_EQ(account(fuel)["code"], "4100");
    EXPECT_EQ(account(internet)["code"], "4101");
    EXPECT_EQ(account(internet)["name"], "Internet bills");
    // Internet bills has no vouchers, so it is deleted outright rather than archived.
    const Json removed = removeAccount(internet);
    EXPECT_EQ(removed, (Json{{"deleted", true}, {"archived", false}}));
    // The freed code 4101 goes to the next expense account: account codes are reused, unlike
    // voucher numbers.
    EXPECT_EQ(account(asInt(saveAccount({{"name", "Cleaning"}, {"account_type", "expense"}})["id"]))["code"], "4101");
    // Names are compared whatever their case and across types, so FUEL clashes with Fuel and "cash
    // in hand" with the built-in; each clash answers 409.
    const ApiException dup = accountError({{"name", "FUEL"}, {"account_type", "expense"}});
    EXPECT_EQ(dup.message, "An account with this name already exists");
    EXPECT_EQ(dup.status, 409);
    EXPECT_EQ(accountError({{"name", "cash in hand"}, {"account_type", "asset"}}).status, 409);
    // An account renamed in other letters of itself passes.
    saveAccount({{"name", "FUEL"}, {"account_type", "expense"}}, fuel);
    EXPECT_EQ(account(fuel)["name"], "FUEL");
    // is_money is only accepted on an asset account.
    EXPECT_EQ(accountError({{"name", "Card"}, {"account_type", "liability"}, {"is_money", true}}).message,
              "Only an asset account can hold money (cash, bank or wallet)");
    const qint64 wallet = asInt(saveAccount({{"name", "Wallet"}, {"account_type", "asset"}, {"is_money", true}})["id"]);
    // The first new money account gets 1100; money_kind defaults to bank and the opening date to
    // the store's today.
    EXPECT_EQ(account(wallet)["code"], "1100");
    EXPECT_EQ(account(wallet)["money_kind"], "bank");
    EXPECT_EQ(account(wallet)["opening_date"], "2024-06-01");
    // An opening date after today is refused.
    EXPECT_EQ(accountError({{"name", "Later"}, {"account_type", "asset"}, {"opening_date", "2024-06-02"}}).message,
              "The date cannot be in the future");
}

TEST_F(BooksWritesTest, AFullRangeIsRefusedAndADuplicateArchivedNameToo) {
    sql("INSERT INTO acc_accounts (code, name, account_type, status) VALUES ('5999', 'Last', 'equity', 0)");
    const ApiException e = accountError({{"name", "Partner"}, {"account_type", "equity"}});
    EXPECT_EQ(e.message, "No account code is left for this type");
    EXPECT_EQ(e.status, 400);
    EXPECT_EQ(accountError({{"name", "LAST"}, {"account_type", "income"}}).status, 409);
}

TEST_F(BooksWritesTest, EditsKeepWhatTheRulesKeep) {
    const qint64 receivable = idOf("1003");
    // The opening balance of 750 on the built-in receivable 1003 is not kept: it reads back 0.
    saveAccount({{"name", "Customers Udhaar (Receivable)"}, {"account_type", "asset"}, {"opening_balance", 750}},
                receivable);
    EXPECT_EQ(asDouble(account(receivable)["opening_balance"]), 0);
    EXPECT_EQ(accountError({{"name", "Cash in Hand"}, {"account_type", "expense"}}, idOf("1001")).message,
              "The type of a built-in account cannot change");
    // The string "2000" is accepted as an amount, and the built-in cash account stays a money
    // account.
    saveAccount({{"name", "Cash in Hand"}, {"account_type", "asset"}, {"opening_balance", "2000"}}, idOf("1001"));
    EXPECT_EQ(asDouble(account(idOf("1001"))["opening_balance"]), 2000);
    EXPECT_EQ(asInt(account(idOf("1001"))["is_money"]), 1);
    EXPECT_EQ(apiErrorOf([&] { removeAccount(idOf("1001")); }).message, "Built-in accounts cannot be removed");
    // Editing an unknown id answers 404.
    EXPECT_EQ(accountError({{"name", "X"}, {"account_type", "asset"}}, 99999).status, 404);

    // A negative opening keeps its sign and posts on the swapped sides.
    const qint64 safe = asInt(saveAccount({{"name", "Safe"},
                                           {"account_type", "asset"},
                                           {"is_money", true},
                                           {"money_kind", "cash"},
                                           {"opening_balance", -300},
                                           {"account_no", "  12-34 "}})["id"]);
    // account_no is stored trimmed, so "  12-34 " reads back as 12-34.
    EXPECT_EQ(asDouble(account(safe)["opening_balance"]), -300);
    EXPECT_EQ(account(safe)["account_no"], "12-34");
    // Books::lines gives the posted lines. The opening of -300 posts two lines of 300 tagged
    // acct_opening with the account's id: Safe on the credit side and the other account on the
    // debit side.
    const auto lines = job([](Db& c) { return Books::lines(c); });
    int found = 0;
    for (const BookLine& l : *lines)
        if (l.refType == "acct_opening" && l.refUid == QString::number(safe)) {
            EXPECT_EQ(l.amount, 300);
            EXPECT_EQ(l.isDebit, l.accountId != safe);
            ++found;
        }
    EXPECT_EQ(found, 2);
    // Its only line is its opening: the type may change; bank details absent stay, empty clears.
    saveAccount({{"name", "Safe"}, {"account_type", "expense"}, {"opening_balance", -300}}, safe);
    EXPECT_EQ(account(safe)["account_type"], "expense");
    EXPECT_EQ(asInt(account(safe)["is_money"]), 0);
    EXPECT_EQ(account(safe)["account_no"], "12-34");
    // An explicit null clears account_no to an empty string.
    saveAccount({{"name", "Safe"}, {"account_type", "asset"}, {"account_no", nullptr}}, safe);
    EXPECT_EQ(account(safe)["account_no"], "");
}

TEST_F(BooksWritesTest, AUsedAccountKeepsItsTypeAndItsMoneyFlag) {
    cash(500);
    const qint64 wallet = asInt(saveAccount({{"name", "Wallet"}, {"account_type", "asset"}, {"is_money", true}})["id"]);
    const qint64 rent = asInt(saveAccount({{"name", "Godown Rent"}, {"account_type", "expense"}})["id"]);
    // A transfer into Wallet and an expense out of it into Godown Rent give both accounts entries.
    save(
        Json{{"kind", "transfer"}, {"amount", 100}, {"debit_account_id", wallet}, {"credit_account_id", idOf("1001")}});
    save(Json{{"kind", "expense"}, {"amount", 40}, {"debit_account_id", rent}, {"credit_account_id", wallet}});
    EXPECT_EQ(accountError({{"name", "Godown Rent"}, {"account_type", "asset"}}, rent).message,
              "This account already has entries, so its type cannot change");
    EXPECT_EQ(accountError({{"name", "Wallet"}, {"account_type", "asset"}, {"is_money", false}}, wallet).message,
              "This account already has entries, so it must stay a money account");
    // Turning the flag on stays allowed, and so does clearing it on an unused account.
    const qint64 box = asInt(saveAccount({{"name", "Box"}, {"account_type", "asset"}, {"is_money", true}})["id"]);
    // Leaving is_money out of the body clears the flag on Box, which has no entries.
    saveAccount({{"name", "Box"}, {"account_type", "asset"}}, box);
    EXPECT_EQ(asInt(account(box)["is_money"]), 0);
    saveAccount({{"name", "Box"}, {"account_type", "asset"}, {"is_money", true}, {"money_kind", "cash"}}, box);
    EXPECT_EQ(account(box)["money_kind"], "cash");
    // A live voucher archives the account; once only deleted vouchers name it, it is deleted.
    EXPECT_EQ(removeAccount(rent), (Json{{"deleted", false}, {"archived", true}}));
    // Status 0 is the archived state.
    EXPECT_EQ(asInt(account(rent)["status"]), 0);
    // Deleting Godown Rent's only voucher leaves just deleted vouchers naming it, so the next
    // remove deletes the row.
    const qint64 v = asInt(job([rent](Db& c) {
        return c.scalar("SELECT id FROM acc_vouchers WHERE debit_account_id = ?", Json::array({rent}));
    }));
    runTask(Repo::job(&Books::deleteVoucher, v));
    EXPECT_EQ(removeAccount(rent)["deleted"], true);
    EXPECT_TRUE(account(rent).is_null());
}

TEST_F(BooksWritesTest, WipeEmptiesTheBooksUntilTheChartIsEnsuredAgain) {
    cash(100);
    save(expense(10));
    const qint64 rev = Books::revision();
    // Books::wipe takes a Txn, so it runs inside a transaction on the job's Db.
    job([](Db& c) {
        c.transaction([&] {
            Txn txn(c);
            Books::wipe(txn);
        });
    });
    // The wipe raises the books revision by one, like a voucher write.
    EXPECT_EQ(Books::revision(), rev + 1);
    EXPECT_EQ(voucherCount(), 0);
    EXPECT_EQ(job([](Db& c) { return asInt(c.scalar("SELECT COUNT(*) FROM acc_accounts")); }), 0);
    // The raw count is 0 after the wipe, but reading through Books::_accounts brings back the
    // chart's 21 accounts.
    EXPECT_EQ(job([](Db& c) { return Books::_accounts(c).size(); }), 21u);
}

// ---------------------------------------------------------------- loans report

TEST_F(BooksWritesTest, LoansReportPeriodAndOutstanding) {
    // With no vouchers the report still holds an empty list and four zero totals.
    EXPECT_EQ(loans().dump(), R"({"people":[],"totals":{"to_pay":0.0,"to_receive":0.0,"taken":0.0,"given":0.0}})");
    cash(5000);
    // Ali borrows 900 in April and repays 250 in May as "ALI ". Bilal is lent 300 in March and 300
    // in May and pays back 600 in March, so nothing of his is open.
    Json body = loan("loan_taken", 900, "Ali", idOf("1001"));
    body["date"] = "2024-04-01";
    save(body);
    body = loan("loan_repay", 250, "ALI ", idOf("1001"));
    body["date"] = "2024-05-10";
    save(body);
    body = loan("loan_given", 300, "bilal", idOf("1001"));
    body["date"] = "2024-05-20";
    save(body);
    body = loan("loan_given", 300, "Bilal", idOf("1001"));
    body["date"] = "2024-03-01";
    save(body);
    body = loan("loan_back", 600, "Bilal", idOf("1001"));
    body["date"] = "2024-03-02";
    save(body);  // bilal: nothing open
    // A voucher stored after "to" changes nothing.
    body = loan("loan_repay", 50, "Ali", idOf("1001"));
    body["date"] = "2024-06-01";
    save(body);
    // A raw row with the date "someday", an amount as text and a padded party; the report still
    // counts its 70 as owed.
    sql("INSERT INTO acc_vouchers (kind, no, date, debit_account_id, credit_account_id, amount, party) VALUES "
        "('loan_taken', 99, 'someday', 1, 2, '70', '  zed')");

    // For May, Ali's 900 is before the period, so taken reads 0, while the 650 still owed is open.
    // The June repayment after "to" is left out. Total to_pay is 650 + 70 = 720.
    const Json report = loans(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31"));
    ASSERT_EQ(report["people"].size(), 3u) << report.dump();
    // Here the order follows the open amounts: Ali 650, zed 70, bilal 0.
    const Json ali = report["people"][0];
    EXPECT_EQ(ali.dump(), R"({"party":"Ali","taken":0.0,"repaid":250.0,"given":0.0,"received":0.0,"entries":1,)"
                          R"("last_date":"2024-05-10","to_pay":650.0,"to_receive":0.0})");
    EXPECT_EQ(report["people"][1]["party"], "zed");  // no day: outstanding only, never a last date
    EXPECT_EQ(report["people"][1]["entries"], 0);
    EXPECT_TRUE(report["people"][1]["last_date"].is_null());
    EXPECT_EQ(report["people"][2]["party"], "bilal");  // spelled as its first voucher
    EXPECT_EQ(report["people"][2]["given"], 300.0);
    EXPECT_EQ(report["totals"].dump(), R"({"to_pay":720.0,"to_receive":0.0,"taken":0.0,"given":300.0})");

    // Without "from", every voucher is in the period; settled people stay listed.
    const Json all = loans(std::nullopt, QStringLiteral("2024-05-31"));
    EXPECT_EQ(all["people"].size(), 3u);
    // A person settled before "from" with nothing in the period is left out.
    EXPECT_EQ(loans(QStringLiteral("2024-05-21"), QStringLiteral("2024-05-31"))["people"].size(), 2u);
}

TEST_F(BooksWritesTest, LoansReportOrdersEqualSumsByCodePoints) {
    // Each loan is 100 with no money account, so all three sums are equal.
    for (const char* party : {"zara", "Zara2", "Amir"}) save(loan("loan_taken", 100, party, 0));
    const Json people = loans()["people"];
    ASSERT_EQ(people.size(), 3u);
    // By code points uppercase comes before lowercase: "Amir", then "Zara2", then "zara".
    EXPECT_EQ(people[0]["party"], "Amir");
    EXPECT_EQ(people[1]["party"], "Zara2");
    EXPECT_EQ(people[2]["party"], "zara");
}

// ---------------------------------------------------------------- books check

TEST_F(BooksWritesTest, CheckOfAnEmptyShopMatches) {
    // With no records and no vouchers every figure is 0, and both sides count as balanced and
    // matching.
    EXPECT_EQ(check().dump(),
              R"({"balanced":true,"total_debit":0.0,"total_credit":0.0,)"
              R"("receivable":{"ledger":0.0,"records":0.0,"customers":0.0,"unassigned":0.0,"matches":true},)"
              R"("payable":{"ledger":0.0,"records":0.0,"suppliers":0.0,"unassigned":0.0,"matches":true}})");
}

TEST_F(BooksWritesTest, CheckComparesTheRecordsWithTheBooks) {
    // Customer Bilal opens at 1000. Sale walk (504) is paid in full. Sale s2 (80) is unpaid and
    // assigned to Bilal.
    sql("INSERT INTO customers (uid, name, opening_balance, created_at) VALUES ('c1', 'Bilal', 1000, '2024-01-11')");
    sql("INSERT INTO sales (uid, no, customer_name, date, subtotal, discount, tax, total, paid) VALUES "
        "('walk', 1, '', '2024-05-02', 504, 0, 0, 504, 504), ('s2', 2, '', '2024-05-03', 80, 0, 0, 80, 0)");
    sql("UPDATE sales SET customer_uid = 'c1' WHERE uid = 's2'");
    // p1 settles walk. p2 pays 30 for customer "gone", who does not exist, so it becomes the
    // unassigned -30.
    sql("INSERT INTO payments (uid, no, sale_uid, date, amount, method) VALUES ('p1', 1, 'walk', '2024-05-02', 504, "
        "'cash'), ('p2', 2, '', '2024-05-04', 30, 'cash')");
    sql("UPDATE payments SET customer_uid = 'gone' WHERE uid = 'p2'");
    // A supplier owed a purchase of 100, of which 3 x 4.125 went back (frozen cost) and 10 came back
    // from a batch whose supplier no longer exists.
    sql("INSERT INTO suppliers (uid, name, opening_balance, created_at) VALUES ('sup', 'Hilal', 200, '2024-01-10')");
    sql("INSERT INTO purchases (uid, no, supplier_uid, date, total) VALUES ('pu', 1, 'sup', '2024-05-01', 100)");
    // b1 is Hilal's, b2 names supplier "old", which does not exist, and b3 names none.
    sql("INSERT INTO batches (uid, medicine_uid, supplier_uid, cost) VALUES ('b1', 'm1', 'sup', 9), "
        "('b2', 'm1', 'old', 5), ('b3', 'm1', '', 7)");
    sql("INSERT INTO stock_moves (uid, medicine_uid, batch_uid, date, qty_delta, reason) VALUES "
        "('r1', 'm1', 'b1', '2024-05-05', -3, 'return'), ('r2', 'm1', 'b2', '2024-05-05', -2, 'return'), "
        "('r3', 'm1', 'b3', '2024-05-05', -1, 'return')");
    // r1's frozen cost of 4.125 is used instead of b1's 9: 3 x 4.125 = 12.375, counted as 12.38.
    // r2 gives 2 x 5 = 10 for the missing supplier; r3's batch names no supplier and adds nothing.
    sql("INSERT INTO move_costs (uid, unit_cost) VALUES ('r1', 4.125)");
    // The records were inserted with raw SQL, so a committed change is raised for the store to
    // take them in.
    changed();
    // A line after today counts in the ledger figures only.
    cash(2000);
    save(loan("loan_taken", 5, "Ali", 0));
    // Every voucher moves to 2024-07-01, after today. A raw journal of 7 then debits 1003 on that
    // day, and bumpRevision makes the store read the new rows.
    sql("UPDATE acc_vouchers SET date = '2024-07-01'");
    sql("INSERT INTO acc_vouchers (kind, no, date, debit_account_id, credit_account_id, amount) VALUES "
        "('journal', 1, '2024-07-01', (SELECT id FROM acc_accounts WHERE code = '1003'), (SELECT id FROM acc_accounts "
        "WHERE code = '9001'), 7)");
    Books::bumpRevision();

    const Json c = check();
    EXPECT_TRUE(c["balanced"]);
    const Json receivable = c["receivable"];
    EXPECT_EQ(receivable["records"], 1050.0);  // 1000 + 504 + 80 - 504 - 30
    // Bilal owes his 1000 opening plus the unpaid 80; adding the unassigned -30 gives the records'
    // 1050.
    EXPECT_EQ(receivable["customers"], 1080.0);
    EXPECT_EQ(receivable["unassigned"], -30.0);
    // The ledger is the 1050 plus the future 7, so receivable does not match.
    EXPECT_EQ(receivable["ledger"], 1057.0);
    EXPECT_FALSE(receivable["matches"]);
    const Json payable = c["payable"];
    EXPECT_EQ(payable["records"], 277.62);  // 200 + 100 - 12.38 - 10
    // Hilal is owed 200 + 100 - 12.38 = 287.62; the unassigned -10 of batch b2 brings the records
    // to 277.62, equal to the ledger.
    EXPECT_EQ(payable["suppliers"], 287.62);
    EXPECT_EQ(payable["unassigned"], -10.0);
    EXPECT_EQ(payable["ledger"], 277.62);
    EXPECT_TRUE(payable["matches"]);
    // The lines after today are not in the trial balance.
    const Json trial = runTask(Repo::job(&Books::trialBalance, std::optional<QString>()));
    EXPECT_EQ(c["total_debit"], trial["total_debit"]);
    // Moving the vouchers back into the past brings them into the totals, so the total debit
    // changes.
    sql("UPDATE acc_vouchers SET date = '2024-05-01'");
    Books::bumpRevision();
    EXPECT_NE(check()["total_debit"], c["total_debit"]);
}

}  // namespace

// The four statements of the books: profit and loss, balance sheet, trial balance and the overview
// summary. Each is one pass over the chart and one over the per-account nets of the cached lines.
#include <cmath>

#include "core/money.h"
#include "core/records.h"
#include "core/rounding.h"
#include "data/books.h"
#include "data/repo.h"

namespace kasro {

namespace {

// Adding 0.0 turns a negative zero into a plain one.
double roundedAmount(double x) { return round2(x) + 0.0; }

// One listed account: its id, code and name, plus the figure under the caller's key ("amount" in
// profit and loss, "balance" in the balance sheet and summary).
Json statementRow(const Json& account, const char* amountKey, double amount) {
    Json r = Json::object();
    r["id"] = asInt(account["id"]);
    r["code"] = textOf(account["code"]);
    r["name"] = textOf(account["name"]);
    r[amountKey] = amount;
    return r;
}

// The amount of the first row with that code, 0 when none was kept.
double amountOf(const Json& rows, const char* code) {
    // A straight scan, so with two rows of the same code the earlier one wins.
    for (const Json& r : rows)
        if (textOf(r["code"]) == QLatin1String(code)) return asDouble(r["amount"]);
    return 0;
}

}  // namespace

// Turns the plain net (debit minus credit) into the account's own sign. For a type that is not of
// debit nature, a net of -250 becomes 250, so income shows as a positive figure.
double Books::_natural(const QString& type, double net) { return roundedAmount(isDebitNature(type) ? net : -net); }

// An absent bound stays absent. A present one goes through day(), and a text that gives no day
// counts as no bound; the callers with as_at then fall back to today.
std::optional<QString> Books::_dayArg(const std::optional<QString>& value) {
    return value ? day(Json(*value)) : std::nullopt;
}

// Income and expense accounts over the period from..to, either bound open; other types are skipped
// before their net is even read.
Json Books::profitLoss(Db& db, const std::optional<QString>& fromArg, const std::optional<QString>& toArg) {
    const auto from = _dayArg(fromArg);
    const auto to = _dayArg(toArg);
    const Json accounts = _accounts(db);
    const auto nets = _nets(db, from, to);
    Json income = Json::array();
    Json expenses = Json::array();
    double incomeSum = 0;
    double expenseSum = 0;
    for (const Json& a : accounts) {
        const QString type = textOf(a["account_type"]);
        const bool isIncome = type == QLatin1String("income");
        if (!isIncome && type != QLatin1String("expense")) continue;
        // An account with no cached lines in the period gets the hash's default Net.
        const Net n = nets.value(asInt(a["id"]));
        const double amount = _natural(type, n.net);
        // An account whose lines cancel out is listed at 0; one without lines is not.
        if (amount == 0 && n.count == 0) continue;
        (isIncome ? income : expenses).push_back(statementRow(a, "amount", amount));
        (isIncome ? incomeSum : expenseSum) += amount;
    }
    // The three figures are picked by code from the rows just listed, so an account left out for
    // having no lines counts as 0.
    const double sales = amountOf(income, "3001");
    const double cogs = amountOf(expenses, "4001");
    const double discounts = amountOf(expenses, "4005");
    const double totalIncome = roundedAmount(incomeSum);
    const double totalExpense = roundedAmount(expenseSum);
    // Sales 1000, discounts 50 and cogs 600 give a gross profit of 350.
    const double grossProfit = roundedAmount(sales - discounts - cogs);
    // Left unrounded. The margin exists only when this is above 0: with the numbers above, 350 /
    // 950 * 100 gives 36.84.
    const double netSales = sales - discounts;

    Json out = Json::object();
    out["from"] = from ? Json(*from) : Json();
    out["to"] = to ? Json(*to) : Json();
    out["income"] = std::move(income);
    out["expenses"] = std::move(expenses);
    out["sales"] = sales;
    out["discounts"] = discounts;
    out["cogs"] = cogs;
    out["gross_profit"] = grossProfit;
    out["gross_margin"] = netSales > 0 ? Json(roundedAmount(grossProfit / netSales * 100)) : Json();
    // Cogs and discounts are expense rows too, so they are taken back out: total expense 900, cogs
    // 600 and discounts 50 leave 250.
    out["operating_expenses"] = roundedAmount(totalExpense - cogs - discounts);
    out["total_income"] = totalIncome;
    out["total_expense"] = totalExpense;
    out["net_profit"] = roundedAmount(totalIncome - totalExpense);
    return out;
}

// Every line from the start of the books up to as_at, which defaults to today.
Json Books::balanceSheet(Db& db, const std::optional<QString>& asAtArg) {
    const QString asAt = _dayArg(asAtArg).value_or(RepoFrame::todayKey());
    const Json accounts = _accounts(db);
    const auto nets = _nets(db, std::nullopt, asAt);
    Json assets = Json::array();
    Json liabilities = Json::array();
    Json equity = Json::array();
    double assetSum = 0;
    double liabilitySum = 0;
    double equitySum = 0;
    double incomeSum = 0;
    double expenseSum = 0;
    for (const Json& a : accounts) {
        const QString type = textOf(a["account_type"]);
        const Net n = nets.value(asInt(a["id"]));
        const double balance = _natural(type, n.net);
        // The same rule as profit and loss: an account that nets to 0 is still listed when it has
        // lines.
        const bool listed = balance != 0 || n.count > 0;
        if (type == QLatin1String("asset")) {
            if (!listed) continue;
            assets.push_back(statementRow(a, "balance", balance));
            assetSum += balance;
        } else if (type == QLatin1String("liability")) {
            if (!listed) continue;
            liabilities.push_back(statementRow(a, "balance", balance));
            liabilitySum += balance;
        } else if (type == QLatin1String("equity")) {
            if (!listed) continue;
            equity.push_back(statementRow(a, "balance", balance));
            equitySum += balance;
        } else if (type == QLatin1String("income")) {
            incomeSum += balance;
        } else if (type == QLatin1String("expense")) {
            expenseSum += balance;
        }
    }
    // Income 1200 and expense 900 give 300, which is added to equity rather than shown as an
    // account.
    const double retained = roundedAmount(incomeSum - expenseSum);
    Json totals = Json::object();
    const double totalAssets = roundedAmount(assetSum);
    const double totalLiabilities = roundedAmount(liabilitySum);
    const double totalEquity = roundedAmount(roundedAmount(equitySum) + retained);
    totals["assets"] = totalAssets;
    totals["liabilities"] = totalLiabilities;
    totals["equity"] = totalEquity;
    totals["liabilities_equity"] = roundedAmount(totalLiabilities + totalEquity);

    Json out = Json::object();
    out["as_at"] = asAt;
    out["assets"] = std::move(assets);
    out["liabilities"] = std::move(liabilities);
    out["equity"] = std::move(equity);
    out["retained_earnings"] = retained;
    out["totals"] = std::move(totals);
    // The three rounded totals are compared with Money::same, not exact equality.
    out["balanced"] = Money::same(totalAssets - totalLiabilities - totalEquity, 0);
    return out;
}

// Lists every account whose rounded plain net is not 0, each on its debit or credit side, as of
// as_at.
Json Books::trialBalance(Db& db, const std::optional<QString>& asAtArg) {
    const QString asAt = _dayArg(asAtArg).value_or(RepoFrame::todayKey());
    const Json accounts = _accounts(db);
    const auto nets = _nets(db, std::nullopt, asAt);
    Json rows = Json::array();
    double debits = 0;
    double credits = 0;
    for (const Json& a : accounts) {
        // The plain net, debit minus credit, whatever the account's side.
        const double n = roundedAmount(nets.value(asInt(a["id"])).net);
        // Unlike the two statements above, an account whose lines cancel out is left off.
        if (n == 0) continue;
        // A net of -125.5 becomes a credit of 125.5 and a debit of 0.
        const double debit = n > 0 ? n : 0;
        const double credit = n < 0 ? -n : 0;
        debits += debit;
        credits += credit;
        Json r = Json::object();
        r["id"] = asInt(a["id"]);
        r["code"] = textOf(a["code"]);
        r["name"] = textOf(a["name"]);
        r["account_type"] = textOf(a["account_type"]);
        r["debit"] = debit;
        r["credit"] = credit;
        rows.push_back(std::move(r));
    }
    Json out = Json::object();
    out["as_at"] = asAt;
    out["lines"] = std::move(rows);
    out["total_debit"] = roundedAmount(debits);
    out["total_credit"] = roundedAmount(credits);
    // The unrounded sums are compared, while the totals shown are rounded.
    out["balanced"] = Money::same(debits, credits);
    return out;
}

// The balances run from the start of the books to as_at, which is "to" or today. The period profit
// uses "from" up to that same day.
Json Books::summary(Db& db, const std::optional<QString>& from, const std::optional<QString>& to) {
    const QString asAt = _dayArg(to).value_or(RepoFrame::todayKey());
    const Json accounts = _accounts(db);
    const auto nets = _nets(db, std::nullopt, asAt);
    Json money = Json::array();
    for (const Json& a : accounts) {
        // Only money accounts that are not archived.
        if (asDouble(a["is_money"]) == 0 || asDouble(a["status"]) == 0) continue;
        // Here the plain net is shown, not passed through _natural as the named balances below
        // are.
        money.push_back(statementRow(a, "balance", roundedAmount(nets.value(asInt(a["id"])).net)));
    }
    // The first account with the code, in its natural sign; 0 when the chart has no such code.
    auto balanceOf = [&](const char* code) {
        for (const Json& a : accounts)
            if (textOf(a["code"]) == QLatin1String(code))
                return _natural(textOf(a["account_type"]), nets.value(asInt(a["id"])).net);
        return 0.0;
    };

    Json out = Json::object();
    out["as_at"] = asAt;
    out["money"] = std::move(money);
    out["cash"] = balanceOf("1001");
    out["bank"] = balanceOf("1002");
    out["receivable"] = balanceOf("1003");
    out["payable"] = balanceOf("2001");
    out["stock"] = balanceOf("1004");
    out["tax_payable"] = balanceOf("2002");
    out["loans_taken"] = balanceOf("2003");
    out["loans_given"] = balanceOf("1005");
    // The period always ends on as_at, also when no "to" was given.
    const Json pl = profitLoss(db, from, asAt);
    Json period = Json::object();
    period["from"] = pl["from"];
    period["to"] = pl["to"];
    period["income"] = pl["total_income"];
    period["expense"] = pl["total_expense"];
    period["net_profit"] = pl["net_profit"];
    period["gross_profit"] = pl["gross_profit"];
    period["sales"] = pl["sales"];
    out["period"] = std::move(period);
    return out;
}

}  // namespace kasro

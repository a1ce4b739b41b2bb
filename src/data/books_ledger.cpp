// The line-level reads of the books: an account's ledger, the journal and the voucher list, with the
// account map they share with the chart and the folding of an account's own opening line.
#include <QStringList>
#include <algorithm>
#include <string_view>

#include "core/records.h"
#include "core/rounding.h"
#include "data/books.h"
#include "data/repo.h"

namespace kasro {

namespace {

// The page size for a ledger when the caller gives no limit.
constexpr qint64 kLedgerCap = 50000;
// The page size for the journal and the voucher list when no limit is given.
constexpr qint64 kListCap = 500;

// The page [min(skip, n), min(n, skip + cap)) of n items.
std::pair<size_t, size_t> pageBounds(size_t n, std::optional<qint64> limit, std::optional<qint64> offset,
                                     qint64 defaultCap) {
    const size_t skip = size_t(RepoFrame::_skip(offset));
    const size_t cap = size_t(RepoFrame::_cap(limit, defaultCap));
    // An offset past the end gives an empty page: with n 10, skip 20 and cap 5 the result is [10,
    // 10); with skip 4 it is [4, 9).
    const size_t first = std::min(skip, n);
    return {first, std::min(n, first + cap)};
}

// Only these kinds filter the voucher list; any other text, the empty one included, adds no
// condition on kind.
bool isVoucherKind(const QString& kind) {
    static const QStringList kinds{QStringLiteral("expense"),    QStringLiteral("income"),
                                   QStringLiteral("transfer"),   QStringLiteral("journal"),
                                   QStringLiteral("loan_taken"), QStringLiteral("loan_repay"),
                                   QStringLiteral("loan_given"), QStringLiteral("loan_back")};
    return kinds.contains(kind);
}

// A day key or a time stamp as one number that sorts as its text does: both are digits in fixed
// places, so sorting a long ledger compares numbers instead of texts.
qint64 digitsKey(const QString& text) {
    // Any character that is not a digit is skipped: "12-34" gives 1234. The order of the numbers
    // matches the text order only when the texts share one layout and length.
    qint64 k = 0;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9') k = k * 10 + (c.unicode() - u'0');
    return k;
}

Json dayOrNull(const std::optional<QString>& day) { return day ? Json(*day) : Json(); }

// A map built in one go: long answers (a whole ledger) are made of thousands of these.
class RowMaker {
public:
    // Reserving up front avoids regrowth; the map keeps keys in the order they were added, and add
    // does not look for an earlier key of the same name.
    explicit RowMaker(size_t keys) { m_map.reserve(keys); }
    template <class T>
    RowMaker& add(const char* key, T&& value) {
        m_map.emplace_back(key, Json(std::forward<T>(value)));
        return *this;
    }
    // Moves the map out, leaving this maker empty.
    Json take() { return Json(std::move(m_map)); }

private:
    Json::object_t m_map;
};

Json listOf(size_t n) {
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(n);
    return list;
}

// Rounds both sums to cents; adding 0.0 turns a negative zero into positive zero.
Json debitCreditTotals(double debit, double credit) {
    Json t = Json::object();
    t["debit"] = round2(debit) + 0.0;
    t["credit"] = round2(credit) + 0.0;
    return t;
}

}  // namespace

// ---------------------------------------------------------------- accounts

Json Books::_accOut(const Json& row, double net, qint64 lines) {
    // Turns a stored account row into its answer shape. The balance is the given net, shown on the
    // account's natural side through _natural.
    const qint64 id = asInt(row["id"]);
    const QString code = textOf(row["code"]);
    const QString type = textOf(row["account_type"]);
    const bool money = asInt(row["is_money"]) != 0;
    Json m = Json::object();
    m["id"] = id;
    m["code"] = code;
    m["name"] = textOf(row["name"]);
    m["account_type"] = type;
    m["is_system"] = asInt(row["is_system"]) != 0;
    m["is_money"] = money;
    // Non-money accounts get an empty money kind.
    m["money_kind"] = money ? moneyKind(code, textOf(row["money_kind"])) : QString();
    m["active"] = asInt(row["status"]) != 0;
    m["opening_balance"] = RepoFrame::_n(row["opening_balance"]);
    const auto opened = day(row["opening_date"]);
    m["opening_date"] = opened ? Json(*opened) : Json();
    m["note"] = textOf(row["note"]);
    m["account_title"] = textOf(row["account_title"]);
    m["account_no"] = textOf(row["account_no"]);
    m["branch"] = textOf(row["branch"]);
    m["balance"] = _natural(type, net);
    m["lines"] = lines;
    m["derived"] = isDerived(code);
    return m;
}

Json Books::_account(Db& db, qint64 id) {
    const Json row = db.queryOne(QStringLiteral("SELECT * FROM acc_accounts WHERE id = ?"), Json::array({id}));
    // Throws, so every caller can use the row it gets back without checking it.
    if (row.is_null()) throw RepoFrame::_notFound(QStringLiteral("Account not found"));
    return row;
}

// True for the opening line posted for this very account: ref type acct_opening with the account's
// id, as decimal text, as the ref uid.
bool Books::isOwnOpening(const QString& refType, const QString& refUid, qint64 accountId) {
    return refType == QLatin1String("acct_opening") && refUid == QString::number(accountId);
}

// The same test on a finished answer line. A non-object, a missing field or a ref_type that is not
// a string gives false.
bool Books::isOwnOpening(const Json& line, qint64 accountId) {
    if (!line.is_object()) return false;
    // A ledger holds thousands of lines, nearly all of another type: the type is compared as
    // stored, without making a text of it, and looked for from the end, where a line keeps its source.
    const auto& fields = line.get_ref<const Json::object_t&>();
    // Scans from the last field back and returns rend when the key is missing.
    const auto named = [&fields](std::string_view key) {
        return std::find_if(fields.rbegin(), fields.rend(), [key](const auto& f) { return f.first == key; });
    };
    const auto type = named("ref_type");
    if (type == fields.rend() || !type->second.is_string() ||
        type->second.get_ref<const std::string&>() != "acct_opening")
        return false;
    const auto uid = named("ref_uid");
    // textOf turns the stored uid into text for the comparison with the id.
    return uid != fields.rend() && textOf(uid->second) == QString::number(accountId);
}

// ---------------------------------------------------------------- ledger

Json Books::ledger(Db& db, qint64 id, const LedgerQuery& query) {
    // Builds one account's ledger for the period: brought-forward balance, running balances oldest
    // first, totals for the whole period, and a page of rows newest first.
    ensureChart(db);
    const Json account = _account(db, id);
    const QString type = textOf(account["account_type"]);
    // Decides which side raises the balance. For a debit-natured account a debit adds and a credit
    // subtracts; otherwise the reverse.
    const bool debitNature = isDebitNature(type);
    const auto from = _dayArg(query.from);
    const auto to = _dayArg(query.to);

    // The cached list is shared: the period is a list of pointers into it, sorted on its own.
    const auto all = _linesFor(db, id);
    double broughtForward = 0;
    struct Placed {
        qint64 day;
        qint64 at;  // -1 without a time
        bool own;   // on the account's own side
        const BookLine* line;
    };
    std::vector<Placed> period;
    for (const BookLine& l : *all) {
        // The cached list can hold lines of other accounts, so each line is checked.
        if (l.accountId != id) continue;
        const double signedAmount = l.isDebit ? l.amount : -l.amount;
        // Day texts compare as texts. Lines before `from` go into the amount brought forward, and
        // lines after `to` are dropped.
        if (from && l.date < *from) {
            broughtForward += signedAmount;
        } else if (!to || l.date <= *to) {
            // The account's own opening line joins the brought-forward amount even when it is
            // dated inside the period, so it shows in `opening` and never as a row.
            if (isOwnOpening(l.refType, l.refUid, id))
                broughtForward += signedAmount;
            else
                period.push_back(
                    {digitsKey(l.date), l.at.isEmpty() ? -1 : digitsKey(l.at), l.isDebit == debitNature, &l});
        }
    }
    // Oldest first: by day, timed lines before untimed ones, by time, the account's own side first
    // (a credit into a liability runs before a debit out of it at the same moment), then as built.
    std::sort(period.begin(), period.end(), [](const Placed& a, const Placed& b) {
        if (a.day != b.day) return a.day < b.day;
        // When exactly one of the two lines has a time, the timed one sorts first.
        if ((a.at < 0) != (b.at < 0)) return a.at >= 0;
        if (a.at != b.at) return a.at < b.at;
        if (a.own != b.own) return a.own;
        // The line id breaks the last tie, so the order is total and the same on every call.
        return a.line->id < b.line->id;
    });

    // `broughtForward` is debit minus credit; _natural shows it on the account's own side.
    const double opening = _natural(type, broughtForward);
    double balance = opening;
    double debits = 0;
    double credits = 0;
    std::vector<double> balances;
    balances.reserve(period.size());
    for (const Placed& p : period) {
        const BookLine* l = p.line;
        const double debit = l->isDebit ? l->amount : 0;
        const double credit = l->isDebit ? 0 : l->amount;
        // Rounded at each step. For an asset opening at 100, a credit of 30 leaves 70, and a later
        // debit of 10 brings it to 80.
        balance = round2(debitNature ? balance + debit - credit : balance + credit - debit) + 0.0;
        balances.push_back(balance);
        debits += debit;
        credits += credit;
    }

    // Newest first, then the page.
    const size_t n = period.size();
    const auto [first, last] = pageBounds(n, query.limit, query.offset, kLedgerCap);
    Json rows = listOf(last - first);
    for (size_t k = first; k < last; ++k) {
        // The page counts from the newest line: k 0 maps to i n-1, so offsets apply to the
        // newest-first order.
        const size_t i = n - 1 - k;
        const BookLine& l = *period[i].line;
        rows.push_back(RowMaker(8)
                           .add("id", l.id)
                           .add("date", l.date)
                           .add("description", l.description)
                           .add("debit", l.isDebit ? l.amount : 0.0)
                           .add("credit", l.isDebit ? 0.0 : l.amount)
                           .add("balance", balances[i])
                           .add("ref_type", l.refType)
                           .add("ref_uid", l.refUid)
                           .take());
    }

    Json out = Json::object();
    // The count excludes lines folded into the opening. A net of 0 is passed in, so the account's
    // own balance field here does not carry the ledger's closing.
    out["account"] = _accOut(account, 0, qint64(n));
    out["from"] = dayOrNull(from);
    out["to"] = dayOrNull(to);
    out["opening"] = opening;
    // With no line in the period, the closing equals the opening. The totals cover the whole
    // period, not just the page.
    out["closing"] = balance;
    out["totals"] = debitCreditTotals(debits, credits);
    if (query.paged) {
        // Copied before `rows` is moved, so a paged answer carries the same page under both keys.
        out["lines"] = rows;
        out["rows"] = std::move(rows);
        out["total"] = qint64(n);
    } else {
        out["lines"] = std::move(rows);
    }
    return out;
}

// Takes a finished ledger answer, folds the account's own opening lines into `opening`, and
// recomputes the remaining balances and the debit and credit totals. The answer comes back
// unchanged when it is not an object, has no lines array, or holds no such line.
Json Books::foldOwnOpening(const Json& answer, qint64 accountId) {
    if (!answer.is_object()) return answer;
    const auto found = answer.find("lines");
    if (found == answer.end() || !found->is_array()) return answer;
    const Json& given = *found;
    const bool any = std::any_of(given.begin(), given.end(), [&](const Json& l) { return isOwnOpening(l, accountId); });
    if (!any) return answer;

    const Json account = answer.value("account", Json());
    const Json typeValue = account.is_object() ? account.value("account_type", Json()) : Json();
    // A missing account type is treated as an asset, so it is debit-natured with sign +1.
    const double sign = isDebitNature(typeValue.is_null() ? QStringLiteral("asset") : textOf(typeValue)) ? 1 : -1;
    double opening = asDouble(answer.value("opening", Json()));
    double debits = 0;
    double credits = 0;
    Json kept = Json::array();
    for (const Json& l : given) {
        // Lines that are not objects are left out of the result.
        if (!l.is_object()) continue;
        const double debit = asDouble(l.value("debit", Json()));
        const double credit = asDouble(l.value("credit", Json()));
        if (isOwnOpening(l, accountId)) {
            // For a credit-natured account (sign -1), an opening line with a credit of 500 raises
            // the opening by 500.
            opening += (debit - credit) * sign;
            continue;
        }
        debits += debit;
        credits += credit;
        kept.push_back(l);
    }
    opening = round2(opening) + 0.0;
    // The lines come newest first: the balances run from the last one up.
    double balance = opening;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        // Walks `kept` in reverse, oldest to newest, rewriting each line's balance from the new
        // opening.
        balance = round2(balance + (asDouble((*it)["debit"]) - asDouble((*it)["credit"])) * sign) + 0.0;
        (*it)["balance"] = balance;
    }

    Json out = answer;
    out["opening"] = opening;
    // Other fields of the given totals are kept; only debit and credit are replaced with the sums
    // of the kept lines.
    Json totals = asMap(answer.value("totals", Json()));
    totals["debit"] = round2(debits) + 0.0;
    totals["credit"] = round2(credits) + 0.0;
    out["totals"] = std::move(totals);
    out["lines"] = std::move(kept);
    return out;
}

// ---------------------------------------------------------------- journal

Json Books::journal(Db& db, const JournalQuery& query) {
    // Filters every book line by period, account, ref type and description text, then returns a
    // page newest day first with each line's account code and name.
    QHash<qint64, std::pair<QString, QString>> names;  // id -> code, name
    for (const Json& a : _accounts(db)) names.insert(asInt(a["id"]), {textOf(a["code"]), textOf(a["name"])});
    const auto from = _dayArg(query.from);
    const auto to = _dayArg(query.to);
    // An account of 0 or below means no account filter.
    const qint64 account = query.account.value_or(0);
    // The search is a lower-case substring match on the description.
    const QString search = query.q.trimmed().toLower();

    const auto all = lines(db);
    struct Placed {
        qint64 day;
        const BookLine* line;
    };
    std::vector<Placed> matching;
    double debits = 0;
    double credits = 0;
    for (const BookLine& l : *all) {
        if (from && l.date < *from) continue;
        if (to && l.date > *to) continue;
        if (account > 0 && l.accountId != account) continue;
        if (!query.refType.isEmpty() && l.refType != query.refType) continue;
        if (!search.isEmpty() && !l.description.toLower().contains(search)) continue;
        // The totals cover every matching line, not only the page.
        matching.push_back({digitsKey(l.date), &l});
        (l.isDebit ? debits : credits) += l.amount;
    }
    // Newest day first; within a day the lines of one posting stand together, in the order built. Only
    // the lines up to the end of the page are put in order.
    const auto [first, last] = pageBounds(matching.size(), query.limit, query.offset, kListCap);
    std::partial_sort(matching.begin(), matching.begin() + qsizetype(last), matching.end(),
                      [](const Placed& a, const Placed& b) {
                          // Day keys are compared in reverse for newest first; ref type and ref
                          // uid then group the lines of one posting, and id keeps their built
                          // order.
                          if (a.day != b.day) return a.day > b.day;
                          const BookLine& x = *a.line;
                          const BookLine& y = *b.line;
                          if (x.refType != y.refType) return x.refType < y.refType;
                          if (x.refUid != y.refUid) return x.refUid < y.refUid;
                          return x.id < y.id;
                      });

    Json rows = listOf(last - first);
    for (size_t i = first; i < last; ++i) {
        const BookLine& l = *matching[i].line;
        // A line whose account is not in the chart gets null code and name.
        const auto named = names.constFind(l.accountId);
        const bool known = named != names.constEnd();
        rows.push_back(RowMaker(10)
                           .add("id", l.id)
                           .add("date", l.date)
                           .add("account_id", l.accountId)
                           .add("code", known ? Json(named->first) : Json())
                           .add("account", known ? Json(named->second) : Json())
                           .add("debit", l.isDebit ? l.amount : 0.0)
                           .add("credit", l.isDebit ? 0.0 : l.amount)
                           .add("description", l.description)
                           .add("ref_type", l.refType)
                           .add("ref_uid", l.refUid)
                           .take());
    }
    // Unpaged callers get a bare array, without the total count or the sums.
    if (!query.paged) return rows;
    Json out = Json::object();
    out["rows"] = std::move(rows);
    out["total"] = qint64(matching.size());
    out["totals"] = debitCreditTotals(debits, credits);
    return out;
}

// ---------------------------------------------------------------- voucher list

Json Books::vouchers(Db& db, const VoucherQuery& query) {
    // Lists vouchers that are not deleted, filtered by kind, party, day range, account and text.
    // Paged, it also returns the count and amount sum of every match.
    ensureChart(db);
    QStringList cond{QStringLiteral("v.deleted = 0")};
    Json args = Json::array();
    const QString kind = query.kind.value_or(QString());
    // "loans" selects the four loan kinds together. An unknown kind is ignored rather than
    // rejected.
    if (kind == QLatin1String("loans")) {
        cond << QStringLiteral("v.kind IN ('loan_taken', 'loan_repay', 'loan_given', 'loan_back')");
    } else if (isVoucherKind(kind)) {
        cond << QStringLiteral("v.kind = ?");
        args.push_back(kind);
    }
    const QString party = query.party.value_or(QString()).trimmed();
    if (!party.isEmpty()) {
        // Trimmed and case-blind, as the loans report keys its people, so a row there finds its
        // vouchers here.
        cond << QStringLiteral("LOWER(TRIM(v.party)) = LOWER(TRIM(?))");
        args.push_back(party);
    }
    // Vouchers are stored on day keys; only the day part of a stored value counts.
    if (const auto from = _dayArg(query.from)) {
        // The first 10 characters of a stored value are its day part.
        cond << QStringLiteral("substr(v.date, 1, 10) >= ?");
        args.push_back(*from);
    }
    if (const auto to = _dayArg(query.to)) {
        cond << QStringLiteral("substr(v.date, 1, 10) <= ?");
        args.push_back(*to);
    }
    if (query.account.value_or(0) > 0) {
        // A voucher matches when the account is on either side.
        cond << QStringLiteral("(v.debit_account_id = ? OR v.credit_account_id = ?)");
        args.push_back(*query.account);
        args.push_back(*query.account);
    }
    // Cut as the store's searches are, far inside SQLite's limit on pattern length.
    const QString q = query.q.trimmed().left(RepoFrame::kSearchLength);
    if (!q.isEmpty()) {
        // % and _ typed by the user stay LIKE wildcards.
        const QString like = QLatin1Char('%') + q + QLatin1Char('%');
        // Searched in the note and in the names of both accounts.
        cond << QStringLiteral("(v.note LIKE ? OR d.name LIKE ? OR c.name LIKE ?)");
        for (int i = 0; i < 3; ++i) args.push_back(like);
    }
    // One shared tail, so the count and the page match exactly the same vouchers.
    const QString from = QStringLiteral(
                             " FROM acc_vouchers v JOIN acc_accounts d ON d.id = v.debit_account_id "
                             "JOIN acc_accounts c ON c.id = v.credit_account_id WHERE ") +
                         cond.join(QStringLiteral(" AND "));

    // The count and the sum cover every matching voucher, not only the page.
    const Json whole =
        query.paged ? db.queryOne(QStringLiteral("SELECT COUNT(*) AS n, IFNULL(SUM(v.amount), 0) AS s") + from, args)
                    : Json();
    // A copy, so the count query's arguments stay free of the paging values; LIMIT comes before
    // OFFSET, matching the order of the placeholders.
    Json pageArgs = args;
    pageArgs.push_back(RepoFrame::_cap(query.limit, kListCap));
    pageArgs.push_back(RepoFrame::_skip(query.offset));
    // Newest day first; the id breaks ties within a day.
    const Json page = db.query(QStringLiteral("SELECT v.id, v.kind, v.no, v.date, v.debit_account_id, d.name AS "
                                              "debit_name, v.credit_account_id, c.name AS credit_name, v.amount, "
                                              "v.note, v.party, v.staff, v.created_at") +
                                   from + QStringLiteral(" ORDER BY v.date DESC, v.id DESC LIMIT ? OFFSET ?"),
                               pageArgs);
    Json rows = Json::array();
    for (const Json& v : page) {
        const QString k = textOf(v["kind"]);
        const auto d = day(v["date"]);
        // A staff value that is not a string, or is empty, becomes null.
        const QString staff = v["staff"].is_string() ? textOf(v["staff"]) : QString();
        Json r = Json::object();
        r["id"] = asInt(v["id"]);
        r["kind"] = k;
        r["no"] = vno(k, v["no"]);
        r["date"] = d ? Json(*d) : Json();
        r["debit_account_id"] = v["debit_account_id"];
        r["debit_name"] = textOf(v["debit_name"]);
        r["credit_account_id"] = v["credit_account_id"];
        r["credit_name"] = textOf(v["credit_name"]);
        r["amount"] = asDouble(v["amount"]);
        r["note"] = textOf(v["note"]);
        r["party"] = textOf(v["party"]);
        r["staff"] = staff.isEmpty() ? Json() : Json(staff);
        r["created_at"] = v["created_at"];
        rows.push_back(std::move(r));
    }
    if (!query.paged) return rows;
    Json out = Json::object();
    out["rows"] = std::move(rows);
    out["total"] = asInt(whole["n"]);
    // The sum covers every matching voucher and is rounded to cents; adding 0.0 clears a negative
    // zero.
    out["sum"] = round2(asDouble(whole["s"])) + 0.0;
    return out;
}

}  // namespace kasro

// The sync family: push and pull of the shop's synchronised tables, the full import, the shared catalogue.
#include <httplib.h>
#include <sodium.h>

#include <QFile>
#include <cmath>
#include <fstream>
#include <mutex>

#include "core/perms.h"
#include "core/records.h"
#include "data/sync_tables.h"
#include "data/write_rules.h"
#include "service.h"

namespace kasro::service {

namespace {

// Bodies of a push and of a whole shop's import may be large; other JSON paths keep the small cap.
constexpr size_t kPushCap = 16u * 1024u * 1024u;
// Sixty mebibytes. loadCatalog below also uses this cap when it parses a catalogue file that it
// reads whole.
constexpr size_t kImportCap = 60u * 1024u * 1024u;

// What a new row of each table cannot be without, as every device writes it.
const QStringList& essentialCols(const QString& table) {
    // The map is built once, on the first call. applyRow adds these columns to the schema's NOT
    // NULL columns without a default, and demands all of them of a new row only. A table not
    // listed here gets the empty list, so only its schema decides what its new rows must carry.
    static const std::map<QString, QStringList> map{
        {QStringLiteral("categories"), {QStringLiteral("name")}},
        {QStringLiteral("medicines"), {QStringLiteral("name")}},
        {QStringLiteral("suppliers"), {QStringLiteral("name")}},
        {QStringLiteral("customers"), {QStringLiteral("name")}},
        {QStringLiteral("purchases"), {QStringLiteral("total")}},
        {QStringLiteral("batches"), {QStringLiteral("medicine_uid")}},
        {QStringLiteral("purchase_items"),
         {QStringLiteral("purchase_uid"), QStringLiteral("medicine_uid"), QStringLiteral("qty")}},
        {QStringLiteral("supplier_payments"), {QStringLiteral("amount")}},
        {QStringLiteral("sales"), {QStringLiteral("date"), QStringLiteral("total")}},
        {QStringLiteral("sale_items"), {QStringLiteral("sale_uid"), QStringLiteral("qty")}},
        {QStringLiteral("payments"), {QStringLiteral("amount")}},
        {QStringLiteral("quotations"), {QStringLiteral("total")}},
        {QStringLiteral("quotation_items"), {QStringLiteral("quotation_uid"), QStringLiteral("qty")}},
        {QStringLiteral("stock_moves"), {QStringLiteral("qty_delta")}},
    };
    // An empty list returned by reference for unlisted tables. Being static, the reference stays
    // valid after the call.
    static const QStringList none;
    const auto it = map.find(table);
    return it == map.end() ? none : it->second;
}

// Only true or the number 1 (1.0 as well) mark a deletion. For example, absent, null, false, 0 and
// 2 all leave the row live.
bool isDeleted(const Json& row) {
    const Json& d = row.contains("deleted") ? row["deleted"] : Json();
    return d == Json(true) || (d.is_number() && d.get<double>() == 1);
}

// What reading each table's rows needs: any one of these rights, as the app's router asks for the same records
// (a sale's lines with the sale, the reports over sales, payments and stock). An empty list stands for the
// products, their stock and the customer list, which the router shows to every member; the service gives them to
// a member who holds any area of the shop at all.
const QStringList& readRights(const QString& table) {
    // Keys are table names; the values are the rights that mayRead checks. A missing table falls
    // to the list below rather than to an empty list.
    static const std::map<QString, QStringList> map{
        {QStringLiteral("categories"), {}},
        {QStringLiteral("medicines"), {}},
        {QStringLiteral("batches"), {}},
        {QStringLiteral("stock_moves"), {}},
        {QStringLiteral("customers"), {}},
        {QStringLiteral("suppliers"), {"suppliers", "purchases", "reports"}},
        {QStringLiteral("purchases"), {"purchases", "suppliers", "reports"}},
        {QStringLiteral("purchase_items"), {"purchases", "suppliers", "reports"}},
        {QStringLiteral("supplier_payments"), {"suppliers", "purchases", "reports"}},
        {QStringLiteral("sales"), {"sales", "customers", "reports"}},
        {QStringLiteral("sale_items"), {"sales", "customers", "reports"}},
        {QStringLiteral("payments"), {"customers", "sales", "reports"}},
        {QStringLiteral("quotations"), {"quotations"}},
        {QStringLiteral("quotation_items"), {"quotations"}},
    };
    // An unlisted table asks for the right "-". The list is not empty, so mayRead never takes its
    // any-area branch for it, and outside "*" only a rights set holding that literal key reads it.
    static const QStringList nobody{QStringLiteral("-")};
    const auto it = map.find(table);
    return it == map.end() ? nobody : it->second;
}

// "*" reads everything. A non-empty list needs one matching right. An empty list needs any right
// that Perms::isArea accepts. For example, rights {"sales"} read payments but not suppliers, and
// read medicines only if isArea("sales") holds.
bool mayRead(const QSet<QString>& rights, const QString& table) {
    if (rights.contains(QStringLiteral("*"))) return true;
    const QStringList& any = readRights(table);
    if (!any.isEmpty()) {
        for (const QString& r : any)
            if (rights.contains(r)) return true;
        return false;
    }
    for (const QString& r : rights)
        if (Perms::isArea(r)) return true;
    return false;
}

// Holding "*" or "cost.view" decides whether the pull and the push's rejected rows carry the cost
// column, and whether keepHiddenCosts runs.
bool seesCost(const QSet<QString>& rights) {
    return rights.contains(QStringLiteral("*")) || rights.contains(QStringLiteral("cost.view"));
}

// A row pushed by a member who may not see costs: that member's device never held the costs (the pull leaves
// them out), so a stored row keeps its own and a new sale line takes its batch's, else its product's.
void keepHiddenCosts(Db& shop, const SyncTable& t, Json& row) {
    // Non-objects, deletions and tables without a cost column among their reals pass through as
    // sent.
    if (!row.is_object() || isDeleted(row) || !t.reals.contains(QStringLiteral("cost"))) return;
    const QString uid = asStr(fieldOf(row, "uid"));
    // The stored row is looked up in the shop table itself, not in svc_versions, so a row that was
    // deleted counts as not stored.
    const bool stored =
        !shop.queryOne(QStringLiteral("SELECT 1 AS k FROM ") + t.name + QStringLiteral(" WHERE uid = ?"),
                       Json::array({uid}))
             .is_null();
    // A stored row of any table loses the pushed cost, and because the update only sets columns
    // the row carries, the stored cost survives. A new row of a table other than sale_items keeps
    // whatever cost it brought.
    if (stored || t.name != QLatin1String("sale_items")) {
        if (stored) Perms::dropCost(row);
        return;
    }
    // The batch's cost wins, then the product's, then 0. For example, a line whose batch_uid
    // matches no batch takes its medicine's cost, and one matching neither gets 0.
    const Json known = shop.queryOne(QStringLiteral("SELECT COALESCE((SELECT cost FROM batches WHERE uid = ?), "
                                                    "(SELECT cost FROM medicines WHERE uid = ?), 0) AS cost"),
                                     Json::array({fieldOf(row, "batch_uid"), fieldOf(row, "medicine_uid")}));
    // This overwrites any cost the device put on the new line.
    row["cost"] = asDouble(fieldOf(known, "cost"));
}

// Times the service takes from a device: whole milliseconds between 1970 and 2100.
constexpr qint64 kLatestTime = 4102444800000LL;

// A whole number from a JSON number, saturated into [lo, hi]; nothing when it is no finite number.
std::optional<qint64> wholeIn(const Json& v, qint64 lo, qint64 hi) {
    // Integers are clamped. An unsigned value above hi becomes hi, and otherwise it is raised to
    // lo when below it.
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            return u > std::uint64_t(hi) ? hi : std::max<qint64>(lo, qint64(u));
        }
        // Signed values are clamped into [lo, hi]. For example, -5 with lo 0 gives 0.
        return std::clamp<qint64>(v.get<std::int64_t>(), lo, hi);
    }
    // Floats are saturated at the ends and truncated toward zero between them. For example, 12.9
    // gives 12, and 1e30 gives hi.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        if (d <= double(lo)) return lo;
        if (d >= double(hi)) return hi;
        return qint64(d);
    }
    // Strings, booleans, null and containers give nothing, which callers turn into a refusal or a
    // default of 0.
    return std::nullopt;
}

// A uid is 1 to 64 characters, each an ASCII letter or digit or one of - _ . :. For example,
// "a1-b:2" passes, while "a b" and an empty string fail. Ids from newUid fit this shape.
bool uidShape(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (const char ch : s)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_' || ch == '.' || ch == ':'))
            return false;
    return true;
}

// The declared columns of a synchronised table in the app's schema.
struct ColInfo {
    // kind picks the value check in checkRow. A column that the schema does not list keeps the
    // default Text.
    enum Kind { Integer, Real, Text } kind = Text;
    bool required = false;  // NOT NULL without a default: a new row must carry it
    // This refuses null in checkRow even when the column has a default.
    bool notNull = false;
    bool amount = false;  // within the store's amount limit either way
    bool date = false;    // a real calendar day in front
};
using TableInfo = std::map<QString, ColInfo>;

// One cache serves the whole process. It is keyed by table name only, so every shop shares the
// schema read from whichever shop's Db asked first. The mutex guards the lookup and the insertion.
// The returned reference stays valid because map nodes never move.
const TableInfo& tableInfo(Db& shop, const SyncTable& t) {
    static std::mutex lock;
    static std::map<QString, TableInfo> cache;
    std::lock_guard guard(lock);
    auto it = cache.find(t.name);
    if (it != cache.end()) return it->second;
    TableInfo info;
    for (const Json& c : shop.query(QStringLiteral("PRAGMA table_info(") + t.name + QLatin1Char(')'))) {
        ColInfo ci;
        const QString type = asStr(fieldOf(c, "type")).toUpper();
        // The kind comes from substrings of the declared type, and INT is tested first. For
        // example, "BIGINT" is Integer, "NUMERIC(10,2)" and "DOUBLE" are Real, and "TEXT",
        // "VARCHAR" or an empty type are Text.
        ci.kind = type.contains(QLatin1String("INT")) ? ColInfo::Integer
                  : type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("NUM")) ||
                          type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB"))
                      ? ColInfo::Real
                      : ColInfo::Text;
        ci.notNull = asInt(fieldOf(c, "notnull")) == 1;
        // A NOT NULL column with a default may be left out of a new row, since the database fills
        // it in.
        ci.required = ci.notNull && fieldOf(c, "dflt_value").is_null();
        info[asStr(fieldOf(c, "name"))] = ci;
    }
    // The table's reals are forced to Real whatever their declared type. A column declared INTEGER
    // that holds money is then checked as a number with a range, not as a whole number.
    for (const QString& col : t.reals)
        if (info.count(col)) info[col].kind = ColInfo::Real;
    // The write rules mark amount columns, which get WriteRules::kMaxAmount as their limit, and
    // date columns, which must pass WriteRules::realDate.
    const WriteRule& rule = WriteRules::of(t.name);
    for (const QString& col : rule.amounts)
        if (info.count(col)) info[col].amount = true;
    for (const QString& col : rule.dates)
        if (info.count(col)) info[col].date = true;
    return cache.emplace(t.name, std::move(info)).first->second;
}

// The uid is quoted at most 64 characters long, and as "?" when the row has no string uid. This
// keeps the message bounded for any input.
ApiException badRow(const SyncTable& t, const Json& row, const QString& what) {
    const QString uid =
        row.contains("uid") && row["uid"].is_string() ? row["uid"].get<QString>().left(64) : QStringLiteral("?");
    return badRequest(QStringLiteral("A row of %1 (uid %2): %3").arg(t.name, uid, what));
}

// One row checked against its table's columns: shapes, types, ranges and lengths.
void checkRow(const SyncTable& t, const TableInfo& info, const Json& row) {
    // The map shape and the uid are checked first because every later message and every write keys
    // on the uid.
    if (!row.is_object()) throw badRequest(QStringLiteral("A row of %1 is not a map.").arg(t.name));
    if (!row.contains("uid") || !row["uid"].is_string() || !uidShape(row["uid"].get_ref<const std::string&>()))
        throw badRequest(QStringLiteral("A row of %1 has no valid uid.").arg(t.name));
    // Only a non-number, or a non-finite float, fails here. An out-of-range time such as -5 passes
    // and is clamped to 0 when the row is applied.
    if (row.contains("updated_at") && !wholeIn(row["updated_at"], 0, kLatestTime))
        throw badRow(t, row, QStringLiteral("updated_at must be a number."));
    // deleted may be null, a boolean or any number, but isDeleted honours only true and 1.
    if (row.contains("deleted") && !row["deleted"].is_null() && !row["deleted"].is_boolean() &&
        !row["deleted"].is_number())
        throw badRow(t, row, QStringLiteral("deleted must be true or false."));
    // A deletion carries only its uid's meaning, so its other columns go unchecked.
    if (isDeleted(row)) return;
    // Only the table's wire columns are checked. Other keys in the row are ignored here and never
    // written, since applyRow writes only t.cols.
    for (const QString& col : t.wireCols()) {
        const std::string key = col.toStdString();
        if (!row.contains(key)) continue;
        const Json& v = row[key];
        const auto ci = info.find(col);
        // A wire column that the schema does not report is treated as optional Text.
        const ColInfo c = ci == info.end() ? ColInfo{} : ci->second;
        if (v.is_null()) {
            if (c.notNull) throw badRow(t, row, QStringLiteral("%1 must have a value.").arg(col));
            continue;
        }
        if (v.is_object() || v.is_array()) throw badRow(t, row, QStringLiteral("%1 must be a plain value.").arg(col));
        // "no" is always a positive integer up to 1e12, whatever its declared type. applyRow still
        // decides whether the pushed number is kept.
        if (col == QLatin1String("no")) {
            if (!v.is_number_integer() || v.get<double>() < 1 || v.get<double>() > 1.0e12)
                throw badRow(t, row, QStringLiteral("no must be a whole number from 1."));
            continue;
        }
        switch (c.kind) {
            case ColInfo::Integer: {
                // Booleans are accepted for integer columns, and applyRow stores them as 1 or 0.
                if (v.is_boolean()) break;
                if (!v.is_number()) throw badRow(t, row, QStringLiteral("%1 must be a number.").arg(col));
                const double d = v.get<double>();
                // Whole values up to 9e15 in size stay below 2^53, so the double holds them
                // exactly. A float such as 3.0 passes, while 3.5 is refused.
                if (!std::isfinite(d) || std::fabs(d) > 9.0e15 || std::floor(d) != d)
                    throw badRow(t, row, QStringLiteral("%1 must be a whole number in range.").arg(col));
                break;
            }
            case ColInfo::Real: {
                if (!v.is_number()) throw badRow(t, row, QStringLiteral("%1 must be a number.").arg(col));
                const double d = v.get<double>();
                // Amount columns are limited by WriteRules::kMaxAmount and other reals by 1e12, in
                // either sign.
                if (!std::isfinite(d) || std::fabs(d) > (c.amount ? WriteRules::kMaxAmount : 1.0e12))
                    throw badRow(t, row, QStringLiteral("%1 must be a number in range.").arg(col));
                break;
            }
            case ColInfo::Text: {
                if (!v.is_string()) throw badRow(t, row, QStringLiteral("%1 must be text.").arg(col));
                const std::string& text = v.get_ref<const std::string&>();
                if (c.date) {
                    if (!WriteRules::realDate(QString::fromStdString(text)))
                        throw badRow(t, row, QStringLiteral("%1 must be a real date.").arg(col));
                } else if (col.endsWith(QLatin1String("_uid"))) {
                    if (!text.empty() && !uidShape(text))
                        throw badRow(t, row, QStringLiteral("%1 is not a valid uid.").arg(col));
                } else if (text.size() > (col.endsWith(QLatin1String("_json")) ? 256u * 1024u : 8u * 1024u)) {
                    throw badRow(t, row, QStringLiteral("%1 is too long.").arg(col));
                }
                break;
            }
        }
    }
}

// Every row of a changes map is checked before anything is written: one bad row refuses the request.
void checkChanges(Db& shop, const Json& changes) {
    // This runs before the push opens its transaction, so a malformed row is refused before
    // anything is read for rights or written.
    if (!changes.is_object()) throw badRequest(QStringLiteral("changes must be a map of tables."));
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const SyncTable* t = syncTable(QString::fromStdString(it.key()));
        // Unknown table names are skipped silently, matching the push loop, which walks
        // syncTables() and never looks at them.
        if (!t) continue;
        if (!it.value().is_array()) throw badRequest(QStringLiteral("The rows of %1 must be a list.").arg(t->name));
        const TableInfo& info = tableInfo(shop, *t);
        for (const Json& row : it.value()) checkRow(*t, info, row);
    }
}

// Who writes, and what this request has written so far: rows written with their document pass on the
// document's right while that document is new here, or still arriving from the member who made it.
struct Writer {
    // The caller's rights as svc.rightsOf reports them; meets() consults them.
    QSet<QString> rights;
    // Compared with svc_writers.user_id to tell whether a stored document was first written by
    // this caller.
    qint64 userId = 0;
    // True when the rights hold "*". An owner's rows skip checkWrite entirely, and the Writer's
    // docs map is then left unused.
    bool owner = false;
    // Fresh is created earlier in this request. Own is stored, live and first written by this
    // user. Deleted is marked deleted in svc_versions. Other covers the rest, including a document
    // never seen and an empty uid.
    enum class Doc { Fresh, Own, Deleted, Other };
    // Keyed by (table, uid). Answers are cached so that later rows of the same request see the
    // states applyRow sets.
    std::map<std::pair<QString, QString>, Doc> docs;

    // An owner meets every need. Anyone else is matched key by key against their rights through
    // kasro::meets.
    bool meets(const Need& need) const {
        return owner || kasro::meets(need, [this](const QString& key) { return rights.contains(key); });
    }
};

// The tables whose rows carry others with them; their first writer is kept for the rows that follow.
bool isDocTable(const QString& table) {
    // Only new rows of these tables are recorded as Fresh and in svc_writers, so only they can
    // pass a right on to the rows that follow.
    return table == QLatin1String("sales") || table == QLatin1String("purchases") ||
           table == QLatin1String("medicines");
}

Writer::Doc docState(Db& shop, Writer& w, const QString& table, const QString& uid) {
    // A row with no document link can never be carried by a document.
    if (uid.isEmpty()) return Writer::Doc::Other;
    const auto key = std::make_pair(table, uid);
    const auto it = w.docs.find(key);
    // The cache includes states written by applyRow, so a sale created earlier in the same push
    // reads as Fresh here.
    if (it != w.docs.end()) return it->second;
    Writer::Doc state = Writer::Doc::Other;
    const Json v = shop.queryOne(QStringLiteral("SELECT deleted FROM svc_versions WHERE tbl = ? AND uid = ?"),
                                 Json::array({table, uid}));
    // The version row, not the shop table, decides deletion, so a document deleted long ago reads
    // as Deleted.
    if (!v.is_null() && asInt(v["deleted"]) == 1) {
        state = Writer::Doc::Deleted;
    } else if (!v.is_null()) {
        // A live document is Own only when svc_writers names this user. A missing writer row
        // leaves it Other.
        const Json by = shop.scalar(QStringLiteral("SELECT user_id FROM svc_writers WHERE tbl = ? AND uid = ?"),
                                    Json::array({table, uid}));
        if (!by.is_null() && asInt(by) == w.userId) state = Writer::Doc::Own;
    }
    w.docs.emplace(key, state);
    return state;
}

// 403 with the code NO_PERMISSION. The message names the column whose change needed the missing
// right.
ApiException refused(const SyncTable& t, const QString& uid, const QString& col) {
    return fail(403,
                QStringLiteral("A row of %1 (uid %2), %3: your role does not let you make this change.")
                    .arg(t.name, uid.left(64), col),
                QStringLiteral("NO_PERMISSION"));
}

// Null equals only null. Numbers and booleans compare as numbers within a relative tolerance of
// 1e-9 of max(1, |x|). For example, true equals 1, and 100 equals 100.0000000001 because the gap
// of 1e-10 is within 1e-7. Everything else, such as strings, must match exactly.
bool sameValue(const Json& a, const Json& b) {
    if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
    const auto num = [](const Json& v) { return v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>(); };
    if ((a.is_number() || a.is_boolean()) && (b.is_number() || b.is_boolean())) {
        const double x = num(a), y = num(b);
        return std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(x));
    }
    return a == b;
}

// A value of the row as it will be: the pushed one, else the stored one.
const Json& valueOf(const Json& row, const Json& existing, const char* key) {
    // A key the row carries wins even when its value is null.
    if (row.contains(key)) return row[key];
    return fieldOf(existing, key);
}

// A bill's discount and unpaid rest each need their selling right.
void checkSale(const SyncTable& t, const QString& uid, const Json& row, const Json& existing, const Writer& w) {
    // A discount of half a cent or less needs no right, so 0.004 passes without
    // WriteRules::discount().
    if (asDouble(valueOf(row, existing, "discount")) > 0.005 && !w.meets(WriteRules::discount()))
        throw refused(t, uid, QStringLiteral("discount"));
    // Leaving more than half a cent unpaid needs the credit right. For example, total 100 with
    // paid 99.99 gives 99.99 < 99.995, which is refused without credit.
    if (asDouble(valueOf(row, existing, "paid")) < asDouble(valueOf(row, existing, "total")) - 0.005 &&
        !w.meets(WriteRules::credit()))
        throw refused(t, uid, QStringLiteral("paid"));
}

// A line sold below its batch's price, or the product's when it has no batch, needs the price right.
void checkLine(Db& shop, const SyncTable& t, const QString& uid, const Json& row, const Json& existing,
               const Writer& w) {
    // Holders of the below-list right skip both price lookups.
    if (w.meets(WriteRules::belowList())) return;
    const double price = asDouble(valueOf(row, existing, "price"));
    Json list;
    const QString batch = asStr(valueOf(row, existing, "batch_uid"));
    // The batch's price is tried first, but only when the line names a batch.
    if (!batch.isEmpty())
        list = shop.scalar(QStringLiteral("SELECT price FROM batches WHERE uid = ?"), Json::array({batch}));
    // The product's price is used when there is no batch, when the batch is not found, or when its
    // price is not above 0.
    if (list.is_null() || !(asDouble(list) > 0))
        list = shop.scalar(QStringLiteral("SELECT price FROM medicines WHERE uid = ?"),
                           Json::array({valueOf(row, existing, "medicine_uid")}));
    // With no list price found, the line passes. The tolerance is 0.00005: against a list price of
    // 10, a price of 9.9999 is refused.
    if (!list.is_null() && price < asDouble(list) - 0.00005) throw refused(t, uid, QStringLiteral("price"));
}

// The document a row is written with, when it passes its right on: its rule entry, or nothing.
const WithDocument* carriedBy(Db& shop, Writer& w, const WriteRule& rule, const Json& row, const Json& existing,
                              bool deletion) {
    // Rule entries are tried in order, and the first that fits is returned.
    for (const WithDocument& d : rule.docs) {
        // An entry limited to reasons applies only when the row's reason, pushed or stored, is one
        // of them.
        if (!d.reasons.isEmpty() && !d.reasons.contains(asStr(valueOf(row, existing, "reason")))) continue;
        // The document is the one named by the row's d.col, such as a line's sale uid. Its state
        // comes through docState, so earlier rows of this push count.
        const Writer::Doc state = docState(shop, w, d.table, asStr(valueOf(row, existing, d.col.toUtf8().constData())));
        if (deletion) {
            // A deletion is carried only when its document is already deleted, whether in this
            // push or before, and the entry gives a deletion need.
            if (state == Writer::Doc::Deleted && !d.del.empty()) return &d;
            continue;
        }
        // An add is carried when the entry has an add need and the document is Fresh or Own. An
        // entry with gone set accepts the document in any state.
        if (d.add.empty() || (!d.gone && state != Writer::Doc::Fresh && state != Writer::Doc::Own)) continue;
        // A signed entry applies only to moves in its direction or of zero. For example, with sign
        // -1 a qty_delta of 3 gives -3 < 0 and is skipped.
        if (d.sign != 0 && asDouble(valueOf(row, existing, "qty_delta")) * d.sign < 0) continue;
        return &d;
    }
    return nullptr;
}

// What the member may write, as the app's router lets them: the new row, each changed column of a stored
// row, the deletion, each checked against the shared statement of rights.
void checkWrite(Db& shop, Writer& w, const SyncTable& t, const QString& uid, const Json& row, const Json& existing,
                bool deletion) {
    // The rule holds the table's needs: add, del, per-column edits, and the documents that can
    // carry them.
    const WriteRule& rule = WriteRules::of(t.name);
    const bool sale = t.name == QLatin1String("sales"), line = t.name == QLatin1String("sale_items");
    if (deletion) {
        // Deleting a row that is not stored uses the table's own deletion need, never a
        // document's.
        const WithDocument* d = existing.is_null() ? nullptr : carriedBy(shop, w, rule, row, existing, true);
        if (!w.meets(d ? d->del : rule.del)) throw refused(t, uid, QStringLiteral("deleted"));
        return;
    }
    if (existing.is_null()) {
        const WithDocument* d = carriedBy(shop, w, rule, row, existing, false);
        // A refusal names the first document column when the table has documents, else uid.
        if (!w.meets(d ? d->add : rule.add))
            throw refused(t, uid, rule.docs.empty() ? QStringLiteral("uid") : rule.docs.front().col);
        if (d && d->table == QLatin1String("sales")) {
            const QString saleUid = asStr(fieldOf(row, d->col.toUtf8().constData()));
            // This cap applies only under an Own sale. A Fresh sale was written whole in this push
            // and is not summed.
            if (line && docState(shop, w, d->table, saleUid) == Writer::Doc::Own) {
                // A line arriving after its sale still fits the bill the member made.
                const double lines = asDouble(
                    shop.scalar(QStringLiteral("SELECT IFNULL(SUM(amount), 0) FROM sale_items WHERE sale_uid = ?"),
                                Json::array({saleUid})));
                const double subtotal = asDouble(
                    shop.scalar(QStringLiteral("SELECT subtotal FROM sales WHERE uid = ?"), Json::array({saleUid})));
                // Stored lines plus this one may exceed the sale's subtotal by at most half a
                // cent. For example, subtotal 50 with lines of 45 refuses a new line of 6, since
                // 51 > 50.005.
                if (lines + asDouble(fieldOf(row, "amount")) > subtotal + 0.005)
                    throw refused(t, uid, QStringLiteral("amount"));
            }
            // A payment carried by a sale may not exceed that sale's stored total by more than
            // half a cent.
            if (t.name == QLatin1String("payments") &&
                asDouble(fieldOf(row, "amount")) >
                    asDouble(
                        shop.scalar(QStringLiteral("SELECT total FROM sales WHERE uid = ?"), Json::array({saleUid}))) +
                        0.005)
                throw refused(t, uid, QStringLiteral("amount"));
        }
        if (sale) checkSale(t, uid, row, existing, w);
        if (line) checkLine(shop, t, uid, row, existing, w);
        return;
    }
    // A stored row needs a right for each column it changes. A column resent unchanged, or left
    // out, needs none.
    bool changed = false;
    for (const QString& col : t.cols) {
        const std::string key = col.toStdString();
        // existing holds t.cols here because applyRow selects them whenever the writer is checked.
        if (!row.contains(key) || sameValue(row[key], existing[key])) continue;
        changed = true;
        if (!w.meets(WriteRules::editOf(rule, col))) throw refused(t, uid, col);
    }
    // The sale and line checks rerun on the row as it will be only when some column changed, so a
    // resend of an unchanged bill passes.
    if (changed && sale) checkSale(t, uid, row, existing, w);
    if (changed && line) checkLine(shop, t, uid, row, existing, w);
}

// The rights are read once per request. The Writer then lives for the whole push or import,
// carrying its docs cache from row to row.
Writer writerOf(Service& svc, const Caller& c) {
    Writer w;
    w.rights = svc.rightsOf(c);
    w.owner = w.rights.contains(QStringLiteral("*"));
    w.userId = c.userId;
    return w;
}

// Applied is written. Same means nothing was written: an identical resend, or a deletion that the
// caller does not allow. Older means the stored version is newer, and the push sends its row back
// as rejected.
enum class Outcome { Applied, Same, Older };

// Newer wins per row: `at` is the row's time in service time, `source` the time as the device sent it.
Outcome applyRow(Service& svc, Db& shop, const SyncTable& t, const Json& row, qint64 at, qint64 source,
                 bool allowDelete, Writer& writer) {
    // The uid is already a string of uid shape, because checkRow ran on every row before this.
    const QString uid = row["uid"].get<QString>();
    const bool deletion = isDeleted(row);
    // An owner is never checked.
    const bool checked = !writer.owner;
    const Json v = shop.queryOne(QStringLiteral("SELECT deleted, updated_at, source_at FROM svc_versions "
                                                "WHERE tbl = ? AND uid = ?"),
                                 Json::array({t.name, uid}));
    if (!v.is_null()) {
        // The same device time with the same deletion state is a resend. For example, a retried
        // push carrying updated_at 1700 meets source_at 1700 and is skipped without rewriting.
        if (!v["source_at"].is_null() && asInt(v["source_at"]) == source && (asInt(v["deleted"]) == 1) == deletion)
            return Outcome::Same;
        // Strictly older service time loses. An equal time goes ahead and overwrites.
        if (at < asInt(v["updated_at"])) return Outcome::Older;
        // A deleted sale stays deleted: a late copy of it goes back to the device as the deletion.
        if (!deletion && asInt(v["deleted"]) == 1 &&
            (t.name == QLatin1String("sales") || t.name == QLatin1String("sale_items")))
            return Outcome::Older;
    }
    // The member's checks compare with the whole stored row; the owner's need only its number.
    const Json existing = shop.queryOne(
        QStringLiteral("SELECT ") + (t.hasPrefix() ? QStringLiteral("no") : QStringLiteral("uid")) +
            QStringLiteral(" AS k") + (checked ? QStringLiteral(", ") + t.cols.join(QStringLiteral(", ")) : QString()) +
            QStringLiteral(" FROM ") + t.name + QStringLiteral(" WHERE uid = ?"),
        Json::array({uid}));
    // Rights are checked before any write of this row. A refusal throws, and the push's
    // transaction stores nothing.
    if (checked) checkWrite(shop, writer, t, uid, row, existing, deletion);
    if (deletion) {
        // The import passes false. Its deletions are already dropped before applyRow, so this is a
        // second guard.
        if (!allowDelete) return Outcome::Same;
        shop.run(QStringLiteral("DELETE FROM ") + t.name + QStringLiteral(" WHERE uid = ?"), Json::array({uid}));
        svc.stampVersion(shop, t.name, uid, at, true, source);
        // Later rows in the push, such as the sale's lines, then find the document Deleted, and
        // their deletions can be carried.
        if (checked && isDocTable(t.name)) writer.docs[{t.name, uid}] = Writer::Doc::Deleted;
        return Outcome::Applied;
    }
    // A new row must carry every schema-required and essential column with a value. For example, a
    // new sale_items row without qty fails with "qty is missing."
    if (existing.is_null()) {
        const TableInfo& info = tableInfo(shop, t);
        const QStringList& essential = essentialCols(t.name);
        for (const QString& col : t.cols) {
            const auto ci = info.find(col);
            const bool needed = (ci != info.end() && ci->second.required) || essential.contains(col);
            if (needed && (!row.contains(col.toStdString()) || row[col.toStdString()].is_null()))
                throw badRow(t, row, QStringLiteral("%1 is missing.").arg(col));
        }
    }
    // Only the columns the row carries are written, so on update the others keep their stored
    // values. Booleans are stored as 1 or 0.
    QStringList cols;
    Json args = Json::array();
    for (const QString& col : t.cols) {
        const std::string key = col.toStdString();
        if (!row.contains(key)) continue;
        const Json& value = row[key];
        cols << col;
        args.push_back(value.is_boolean() ? Json(value.get<bool>() ? 1 : 0) : value);
    }
    if (t.hasPrefix()) {
        // A stored document keeps the number it has. A new one keeps the number it brings unless another
        // document holds it; else it is numbered once, here.
        Json no = !existing.is_null() && !existing["k"].is_null() ? existing["k"] : Json();
        // A new row keeps its pushed number when no other uid holds it.
        if (no.is_null() && row.contains("no") && row["no"].is_number_integer() &&
            shop.queryOne(QStringLiteral("SELECT 1 FROM ") + t.name + QStringLiteral(" WHERE no = ? AND uid <> ?"),
                          Json::array({row["no"], uid}))
                .is_null())
            no = row["no"];
        // Otherwise the row takes the next number after the highest. For example, stored numbers
        // up to 41 give 42.
        if (no.is_null()) no = asInt(shop.scalar(QStringLiteral("SELECT COALESCE(MAX(no), 0) + 1 FROM ") + t.name));
        cols << QStringLiteral("no");
        args.push_back(no);
    }
    // updated_at is the service time, not the device's. dirty is 0 because the row now matches the
    // service.
    cols << QStringLiteral("updated_at") << QStringLiteral("dirty");
    args.push_back(at);
    args.push_back(0);
    // The uid is only written on insert. On update it serves as the key.
    if (existing.is_null()) {
        cols.prepend(QStringLiteral("uid"));
        args.insert(args.begin(), uid);
        QStringList marks;
        for (qsizetype i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
        shop.run(QStringLiteral("INSERT INTO ") + t.name + QLatin1Char('(') + cols.join(QStringLiteral(", ")) +
                     QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                 args);
    } else {
        QStringList sets;
        for (const QString& c : cols) sets << c + QStringLiteral(" = ?");
        args.push_back(uid);
        shop.run(QStringLiteral("UPDATE ") + t.name + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                     QStringLiteral(" WHERE uid = ?"),
                 args);
    }
    // The version stamp records the service time and the device time. The device time is what the
    // resend test above compares.
    svc.stampVersion(shop, t.name, uid, at, false, source);
    // Only a checked writer creating a document records it. INSERT OR IGNORE keeps the first
    // writer if one is already recorded.
    if (checked && existing.is_null() && isDocTable(t.name)) {
        writer.docs[{t.name, uid}] = Writer::Doc::Fresh;
        shop.run(QStringLiteral("INSERT OR IGNORE INTO svc_writers(tbl, uid, user_id) VALUES (?, ?, ?)"),
                 Json::array({t.name, uid, writer.userId}));
    }
    return Outcome::Applied;
}

// Non-finite values become 0, and the rest are clamped to 0..100. For example, 150 gives 100.
double taxPercent(const Json& v) {
    const double d = asDouble(v);
    return std::isfinite(d) ? std::clamp(d, 0.0, 100.0) : 0.0;
}

// The columns of the shop profile a device sends, checked before anything is stored. Only the keys it carries change:
// an absent or null key, or an empty name or currency, leaves the stored value as it is; a key of the wrong kind is
// refused with its name.
Json profileColumns(const Json& p) {
    if (!p.is_object()) throw badRequest(QStringLiteral("profile must be a map."));
    // A key counts as given only when it is present and not null.
    const auto given = [&](const char* key) { return p.contains(key) && !p[key].is_null(); };
    const auto wrong = [](const char* key, const char* what) {
        return badRequest(QStringLiteral("profile.%1 must be %2.").arg(QLatin1String(key), QLatin1String(what)));
    };
    Json out = Json::object();
    const auto set = [&](const char* col, Json value) { out[col] = std::move(value); };
    // Limits count UTF-16 characters after QString conversion.
    for (const auto& [key, most] : {std::pair{"name", 255},
                                    {"owner_name", 255},
                                    {"phone", 255},
                                    {"address", 255},
                                    {"currency", 20},
                                    {"receipt_note", 255},
                                    {"phone2", 255},
                                    {"biz_kind", 40}}) {
        if (!given(key)) continue;
        if (!p[key].is_string()) throw wrong(key, "text");
        const QString text = p[key].get<QString>();
        // Name and currency are trimmed, and a blank value is ignored. The other texts are stored
        // as sent, so an empty phone clears it.
        const bool keepsOld =
            QLatin1String(key) == QLatin1String("name") || QLatin1String(key) == QLatin1String("currency");
        if (keepsOld && text.trimmed().isEmpty()) continue;
        set(key, keepsOld ? text.trimmed().left(most) : text.left(most));
    }
    if (given("tax_percent")) {
        if (!p["tax_percent"].is_number()) throw wrong("tax_percent", "a number");
        set("tax_percent", taxPercent(p["tax_percent"]));
    }
    if (given("expiry_alert_days")) {
        // Days are saturated into 7..365. For example, 3 gives 7, 400 gives 365, and the string
        // "30" is refused.
        const auto days = wholeIn(p["expiry_alert_days"], 7, 365);
        if (!days) throw wrong("expiry_alert_days", "a number");
        set("expiry_alert_days", *days);
    }
    // Booleans and numbers are accepted and stored as 1 or 0 through asBool.
    if (given("tables_on")) {
        if (!p["tables_on"].is_boolean() && !p["tables_on"].is_number()) throw wrong("tables_on", "true or false");
        set("tables_on", asBool(p["tables_on"]) ? 1 : 0);
    }
    // The list is stored as serialized JSON in rooms_json. Its entries are not checked here.
    if (given("rooms")) {
        if (!p["rooms"].is_array()) throw wrong("rooms", "a list");
        set("rooms_json", dumpJson(p["rooms"]).toStdString());
    }
    return out;
}

// Writes the columns of profileColumns() when the profile is newer than the service's.
void applyProfile(Service& svc, qint64 shopId, const Json& columns, qint64 at) {
    // Only a strictly newer profile is written. An equal time, as in a resent profile, changes
    // nothing.
    if (at <= asInt(svc.shopRow(shopId)["profile_updated_at"])) return;
    QStringList sets;
    Json args = Json::array();
    // In this file the column names come from profileColumns, so the SQL only ever names its fixed
    // set of columns.
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        sets << QString::fromStdString(it.key()) + QStringLiteral(" = ?");
        args.push_back(it.value());
    }
    // profile_updated_at advances even when no column was given.
    sets << QStringLiteral("profile_updated_at = ?");
    args.push_back(at);
    args.push_back(shopId);
    svc.db().run(
        QStringLiteral("UPDATE shops SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = ?"), args);
}

// An absent parameter gives the fallback. Text that is not a whole number is refused. For example,
// "since=abc" is refused, while "since=-5" gives -5 and is left to the caller to clamp.
qint64 queryInt(const httplib::Request& req, const char* key, qint64 fallback) {
    if (!req.has_param(key)) return fallback;
    bool ok = false;
    const qint64 v = QString::fromStdString(req.get_param_value(key)).toLongLong(&ok);
    if (!ok) throw badRequest(QStringLiteral("%1 must be a whole number.").arg(QLatin1String(key)));
    return v;
}

// Eight random bytes from libsodium become 16 lowercase hex characters, which fits uidShape.
QString newUid() {
    unsigned char b[8];
    randombytes_buf(b, sizeof b);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(b), sizeof b).toHex());
}

// Reads an import body {"data": {"tables": {name: [row, ...]}, "shop": {...}}} from its file, handing each
// row over as soon as it is complete; the checks of the whole-body parse are kept.
class ImportReader : public nlohmann::json_sax<Json> {
public:
    using RowFn = std::function<void(const QString&, Json&&)>;
    using ShopFn = std::function<void(Json&&)>;
    // onRow receives each complete row with its table key. onShop receives the data.shop map.
    ImportReader(RowFn onRow, ShopFn onShop) : m_onRow(std::move(onRow)), m_onShop(std::move(onShop)) {}

    // The parse streams from the file, so only the row being built is held in memory.
    void read(const QString& path) {
        std::ifstream in(path.toStdString(), std::ios::binary);
        if (!in) throw std::runtime_error("the spooled body could not be read");
        // sax_parse reports false only when a handler returns false. The handlers here return true
        // or throw, so errors surface as exceptions.
        if (!Json::sax_parse(in, this)) throw badRequest(QStringLiteral("The request is not valid JSON."));
        // A body without an object at data is refused after the whole file has been read and its
        // rows handed over.
        if (!m_sawData) throw badRequest(QStringLiteral("data must be a map."));
    }

    bool null() override { return scalar(Json()); }
    bool boolean(bool v) override { return scalar(Json(v)); }
    bool number_integer(number_integer_t v) override { return scalar(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(Json(v)); }
    bool string(string_t& v) override { return scalar(Json(std::move(v))); }
    // Binary values cannot come from JSON text and are kept as null.
    bool binary(binary_t&) override { return scalar(Json()); }
    // Inside a value being built, the key names its next member. Outside, it is recorded at the
    // current depth, where spot() reads it.
    bool key(string_t& k) override {
        if (!m_stack.empty())
            m_key = k;
        else
            m_keys[size_t(m_depth)] = k;
        return true;
    }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    // Malformed JSON surfaces as a request error, not as a false return.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        throw badRequest(QStringLiteral("The request is not valid JSON."));
    }

private:
    enum class Spot { Root, Data, Tables, Table, Row, Shop, Other };
    // Where a value that starts now sits.
    Spot spot() const {
        if (m_depth == 0) return Spot::Root;
        if (m_path.size() >= 1 && m_path[0] != Spot::Root) return Spot::Other;
        if (m_depth == 1) return m_keys[1] == "data" ? Spot::Data : Spot::Other;
        if (m_path[1] != Spot::Data) return Spot::Other;
        if (m_depth == 2) return m_keys[2] == "tables" ? Spot::Tables : m_keys[2] == "shop" ? Spot::Shop : Spot::Other;
        if (m_path[2] != Spot::Tables) return Spot::Other;
        if (m_depth == 3) return Spot::Table;
        if (m_depth == 4 && m_path[3] == Spot::Table) return Spot::Row;
        return Spot::Other;
    }
    // Scalars inside a value being built are stored in it. Elsewhere they are checked against
    // their spot.
    bool scalar(Json&& v) {
        if (!m_stack.empty()) {
            put(std::move(v));
            return true;
        }
        const Spot at = spot();
        if (at == Spot::Root) throw badRequest(QStringLiteral("The request must be a JSON object."));
        if (at == Spot::Data) throw badRequest(QStringLiteral("data must be a map."));
        if (at == Spot::Tables && !v.is_null()) throw badRequest(QStringLiteral("changes must be a map of tables."));
        if (at == Spot::Shop && !v.is_null()) throw badRequest(QStringLiteral("shop must be a map."));
        // A scalar in place of a table's rows is refused only for a known table. Unknown tables
        // are ignored.
        if (at == Spot::Table && syncTable(QString::fromStdString(m_keys[3])))
            throw badRequest(QStringLiteral("The rows of %1 must be a list.").arg(QString::fromStdString(m_keys[3])));
        // A scalar row is refused whichever table it sits under.
        if (at == Spot::Row)
            throw badRequest(QStringLiteral("A row of %1 is not a map.").arg(QString::fromStdString(m_keys[3])));
        return true;
    }
    // Objects take the last key seen inside the value, and arrays append.
    void put(Json&& v) {
        Json* top = m_stack.back();
        if (top->is_object())
            (*top)[m_key] = std::move(v);
        else
            top->push_back(std::move(v));
    }
    bool open(bool object) {
        // Containers outside the value and inside it both count toward kMaxJsonDepth.
        if (m_depth + int(m_stack.size()) >= kMaxJsonDepth)
            throw badRequest(QStringLiteral("The request is nested too deeply."));
        if (!m_stack.empty()) {
            Json* top = m_stack.back();
            put(object ? Json::object() : Json::array());
            // The new child is pushed so that its members go into it. It is popped before its
            // parent takes another element.
            m_stack.push_back(top->is_object() ? &(*top)[m_key] : &top->back());
            return true;
        }
        const Spot at = spot();
        // A table is known when syncTable finds its key. Only the rows of known tables are built
        // and handed over.
        const bool known = at == Spot::Table && syncTable(QString::fromStdString(m_keys[3]));
        if (at == Spot::Root && !object) throw badRequest(QStringLiteral("The request must be a JSON object."));
        if (at == Spot::Data && !object) throw badRequest(QStringLiteral("data must be a map."));
        if (at == Spot::Tables && !object) throw badRequest(QStringLiteral("changes must be a map of tables."));
        if (at == Spot::Shop && !object) throw badRequest(QStringLiteral("shop must be a map."));
        if (known && object)
            throw badRequest(QStringLiteral("The rows of %1 must be a list.").arg(QString::fromStdString(m_keys[3])));
        if (at == Spot::Data) m_sawData = true;
        // Row objects of a known table, and the shop map, are built whole in m_value. Everything
        // else is only walked.
        if ((at == Spot::Row && object && m_tableKnown) || at == Spot::Shop) {
            m_value = Json::object();
            m_stack.push_back(&m_value);
            m_building = at;
            return true;
        }
        if (at == Spot::Row && !object && m_tableKnown)
            throw badRequest(QStringLiteral("A row of %1 is not a map.").arg(QString::fromStdString(m_keys[3])));
        // This is set as each table's container opens and read by the rows inside it.
        if (at == Spot::Table) m_tableKnown = known;
        m_path.resize(size_t(m_depth));
        m_path.push_back(at);
        ++m_depth;
        // A slot is kept for the key at the new depth, so that key() can record it.
        if (m_depth >= int(m_keys.size())) m_keys.resize(size_t(m_depth) + 1);
        return true;
    }
    bool close() {
        if (!m_stack.empty()) {
            m_stack.pop_back();
            // The outermost built container has closed, so the row or shop map is complete and is
            // handed over. Rows are named by the table key at depth 3.
            if (m_stack.empty()) {
                if (m_building == Spot::Shop)
                    m_onShop(std::move(m_value));
                else
                    m_onRow(QString::fromStdString(m_keys[3]), std::move(m_value));
                // m_value is reset so that the next row starts from null.
                m_value = Json();
            }
            return true;
        }
        // An outer container closes, and its spot is dropped from the path.
        --m_depth;
        m_path.resize(size_t(m_depth));
        return true;
    }

    RowFn m_onRow;
    ShopFn m_onShop;
    int m_depth = 0;                     // containers open outside a value being built
    std::vector<Spot> m_path;            // what each of them is
    std::vector<std::string> m_keys{6};  // the key at each depth
    std::vector<Json*> m_stack;          // the value being built
    // The row or shop map being built. The stack's first pointer points at it.
    Json m_value;
    // The last key seen inside the value being built.
    std::string m_key;
    // Which callback receives m_value when it is complete.
    Spot m_building = Spot::Other;
    // Whether the table whose rows are being read is one of the sync tables.
    bool m_tableKnown = false;
    // Set when an object opens at data, and checked once the parse ends.
    bool m_sawData = false;
};

}  // namespace

void Service::syncRoutes() {
    // Push: every row is checked, then all are applied in one transaction, and the rows that lost
    // to newer stored versions are returned with the service's copy.
    onBody("/sync/push", kPushCap, false, [this](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        const Json body = parseObject(req.body, kPushCap);
        // A closed branch refuses writes with 403 and BRANCH_CLOSED, before any row is looked at.
        if (asInt(shopRow(c.shopId)["closed"]) == 1)
            throw fail(403, QStringLiteral("This branch is closed: you can view its records, not change them."),
                       QStringLiteral("BRANCH_CLOSED"));
        const qint64 now = nowMs();
        std::optional<qint64> clientNow;
        // client_now is the device's clock at sending. Without it the offset is 0, and device
        // times are used as they are.
        if (body.contains("client_now") && !body["client_now"].is_null()) {
            clientNow = wholeIn(body["client_now"], 0, kLatestTime);
            if (!clientNow) throw badRequest(QStringLiteral("client_now must be a number."));
        }
        // Device times become service times through the device's own clock at sending; both lie between 1970
        // and 2100, so nothing here can overflow.
        const qint64 offset = clientNow ? now - *clientNow : 0;
        // Device times are shifted by the clock offset and capped at now, so no row is ever
        // stamped in the future. For example, a device 60000 ms behind gets offset 60000, and its
        // row at s is stamped s + 60000.
        const auto serviceTime = [&](qint64 source) { return std::clamp<qint64>(source + offset, 0, now); };
        // A push without changes can still carry a profile.
        const Json changes = body.contains("changes") ? body["changes"] : Json::object();
        const bool withProfile = body.contains("profile") && !body["profile"].is_null();
        if (withProfile && !body["profile"].is_object()) throw badRequest(QStringLiteral("profile must be a map."));
        Db& shop = shopDb(c.shopId);
        // All rows are checked before the transaction. A shape error refuses the request before
        // any rights are looked up.
        checkChanges(shop, changes);
        // A cashier's profile is ignored: only an owner or a manager changes the shop's profile.
        const Json profile = withProfile && (c.role == QLatin1String("owner") || c.role == QLatin1String("manager"))
                                 ? profileColumns(body["profile"])
                                 : Json();
        Writer writer = writerOf(*this, c);
        const bool costsHidden = !seesCost(writer.rights);
        Json rejected = Json::array();
        // A row the member may not write refuses the whole push: nothing of it is stored.
        shop.transaction([&] {
            // Rows are applied in the order of syncTables(), whatever order the body lists its
            // tables in. That order matters because docState sees documents created earlier in the
            // push.
            for (const SyncTable& t : syncTables()) {
                const std::string key = t.name.toStdString();
                if (!changes.contains(key)) continue;
                for (const Json& sent : changes[key]) {
                    Json hidden;
                    // The copy is adjusted, so the body's row keeps what the device sent.
                    if (costsHidden) keepHiddenCosts(shop, t, hidden = sent);
                    const Json& row = costsHidden ? hidden : sent;
                    // A row without a usable updated_at counts as device time 0.
                    const qint64 source = wholeIn(fieldOf(row, "updated_at"), 0, kLatestTime).value_or(0);
                    const QString uid = row["uid"].get<QString>();
                    // The device gets the stored row to adopt, costs dropped as in a pull. When
                    // rowForPull finds nothing, the entry carries only table and uid.
                    if (applyRow(*this, shop, t, row, serviceTime(source), source, true, writer) == Outcome::Older) {
                        Json entry{{"table", t.name}, {"uid", uid}};
                        Json current = rowForPull(shop, t.name, uid);
                        if (costsHidden) Perms::dropCost(current);
                        if (!current.is_null()) entry["row"] = current;
                        rejected.push_back(entry);
                    }
                }
            }
        });
        // The profile is written after the transaction, with its own time shifted like the rows'.
        if (profile.is_object())
            applyProfile(*this, c.shopId, profile,
                         serviceTime(wholeIn(fieldOf(body["profile"], "updated_at"), 0, kLatestTime).value_or(0)));
        return Json{{"ok", true}, {"rejected", rejected}, {"server_time", nowMs()}};
    });

    on("GET", "/sync/pull", [this](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        // A negative cursor is raised to 0.
        qint64 since = std::max<qint64>(0, queryInt(req, "since", 0));
        // Page sizes run from 1 to 2000, with 500 when none is given.
        const qint64 limit = std::clamp<qint64>(queryInt(req, "limit", 500), 1, 2000);
        // Only the tables the member may read, and without costs for a member who may not see them.
        const QSet<QString> rights = rightsOf(c);
        const bool costsHidden = !seesCost(rights);
        QStringList readable, scope;
        // Slot 0 is the cursor, filled in once the scope check below has settled it.
        Json args = Json::array({0});
        for (const SyncTable& t : syncTables())
            if (mayRead(rights, t.name)) {
                readable << QStringLiteral("?");
                scope << t.name;
                args.push_back(t.name);
            }
        // One row more than the page is asked for, so that its presence sets more.
        args.push_back(limit + 1);
        // A device's cursor says what it was given, not what it lacks: when this token's rights to read changed,
        // or its device may have pulled under another member (a token's first pull past the start), it starts
        // again from the first version, so rows and costs it was not given before reach it now.
        if (!costsHidden) scope << QStringLiteral("cost");
        const QString scopeText = scope.join(QLatin1Char(' '));
        const Json given =
            db().scalar(QStringLiteral("SELECT pull_scope FROM tokens WHERE hash = ?"), Json::array({c.tokenHash}));
        // A token with no recorded scope, or a different one, pulls again from 0. For example, a
        // member given "sales" has sales rows resent from the start.
        if (!given.is_string() || given.get<QString>() != scopeText) {
            since = 0;
            db().run(QStringLiteral("UPDATE tokens SET pull_scope = ? WHERE hash = ?"),
                     Json::array({scopeText, c.tokenHash}));
        }
        args[0] = since;
        Db& shop = shopDb(c.shopId);
        // A member who may read no table gets no rows, and the query is not run.
        const Json rows =
            readable.isEmpty()
                ? Json::array()
                : shop.query(QStringLiteral("SELECT tbl, uid, version FROM svc_versions WHERE version > ? "
                                            "AND tbl IN (") +
                                 readable.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY version LIMIT ?"),
                             args);
        const bool more = qint64(rows.size()) > limit;
        Json changes = Json::object();
        // A cursor ahead of the shop's counter is brought back to it. For example, since 900
        // against counter 850 returns version 850 when nothing is found.
        qint64 version = std::min<qint64>(since, asInt(shop.scalar(QStringLiteral("SELECT version FROM svc_counter"))));
        for (qint64 i = 0; i < std::min<qint64>(limit, qint64(rows.size())); ++i) {
            const Json& r = rows[size_t(i)];
            Json row = rowForPull(shop, asStr(fieldOf(r, "tbl")), asStr(fieldOf(r, "uid")));
            // The cursor moves past every version read, including rows that rowForPull no longer
            // finds, so they are not asked for again.
            version = asInt(fieldOf(r, "version"));
            if (row.is_null()) continue;
            if (costsHidden) Perms::dropCost(row);
            changes[asStr(fieldOf(r, "tbl")).toStdString()].push_back(row);
        }
        // Only these keys of the shop's answer go to the device.
        const Json s = shopAnswer(c.shopId);
        Json shopState = Json::object();
        for (const char* key :
             {"reorder_default", "logo_tag", "profile_updated_at", "name", "owner_name", "phone", "address", "currency",
              "receipt_note", "tax_percent", "expiry_alert_days", "phone2", "biz_kind", "tables_on", "rooms"})
            shopState[key] = s[key];
        return Json{
            {"version", version}, {"changes", changes}, {"more", more}, {"shop", shopState}, {"server_time", nowMs()}};
    });

    // The whole shop from a device: the body is spooled to a file as it arrives and read back row by row, so
    // neither the body nor its parse is ever held whole.
    onBody("/sync/import", kImportCap, true, [this](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        // The import is for managers and above. Their rows are still checked for rights through
        // the Writer below.
        needManager(c);
        if (asInt(shopRow(c.shopId)["closed"]) == 1)
            throw fail(403, QStringLiteral("This branch is closed: you can view its records, not change them."),
                       QStringLiteral("BRANCH_CLOSED"));
        Db& shop = shopDb(c.shopId);
        qint64 imported = 0;
        Json profile, profileSet;
        // The import is checked row by row as a push is: a manager writes only what their rights cover.
        Writer writer = writerOf(*this, c);
        // Rows are checked and applied one by one as the reader produces them, inside one
        // transaction. A bad row throws out of the callback partway through the file.
        shop.transaction([&] {
            ImportReader reader(
                [&](const QString& table, Json&& row) {
                    const SyncTable* t = syncTable(table);
                    // Rows of unknown tables are dropped.
                    if (!t) return;
                    checkRow(*t, tableInfo(shop, *t), row);
                    // The import adds and updates; it never removes anything the service holds.
                    if (isDeleted(row)) return;
                    // No client clock is sent with an import, so the device time serves as both
                    // the service time and the source time.
                    const qint64 at = wholeIn(fieldOf(row, "updated_at"), 0, kLatestTime).value_or(0);
                    // Only rows actually written are counted. Resends and older rows are not.
                    if (applyRow(*this, shop, *t, row, at, at, false, writer) == Outcome::Applied) ++imported;
                },
                [&](Json&& shopMap) { profile = std::move(shopMap); });
            reader.read(spoolPath());
            // The profile is checked inside the transaction, so a malformed shop map throws there
            // too.
            if (profile.is_object()) profileSet = profileColumns(profile);
        });
        if (profileSet.is_object())
            applyProfile(*this, c.shopId, profileSet,
                         wholeIn(fieldOf(profile, "profile_updated_at"), 0, kLatestTime).value_or(0));
        return Json{{"ok", true}, {"imported", imported}, {"server_time", nowMs()}};
    });

    // Any authenticated caller may pull the shared catalogue. No rights are consulted.
    on("GET", "/catalog/pull", [this](const httplib::Request& req, httplib::Response&) {
        auth(req);
        const qint64 since = std::max<qint64>(0, queryInt(req, "since", 0));
        const qint64 limit = std::clamp<qint64>(queryInt(req, "limit", 500), 1, 2000);
        // Both catalogue tables are merged in one version order. One extra row is asked for to
        // detect more.
        const Json rows = db().query(
            QStringLiteral("SELECT 'c' AS k, uid, version FROM cat_categories WHERE version > ? UNION ALL "
                           "SELECT 'm', uid, version FROM cat_medicines WHERE version > ? ORDER BY version LIMIT ?"),
            Json::array({since, since, limit + 1}));
        Json categories = Json::array(), medicines = Json::array();
        // The cursor stays at since when the page is empty.
        qint64 cursor = since;
        for (qint64 i = 0; i < std::min<qint64>(limit, qint64(rows.size())); ++i) {
            const Json& r = rows[size_t(i)];
            cursor = asInt(fieldOf(r, "version"));
            // 'c' marks a category and anything else a medicine. Each row is then fetched whole
            // from its table.
            if (asStr(fieldOf(r, "k")) == QLatin1String("c")) {
                Json row =
                    db().queryOne(QStringLiteral("SELECT uid, name, version, updated_at, deleted FROM cat_categories "
                                                 "WHERE uid = ?"),
                                  Json::array({fieldOf(r, "uid")}));
                categories.push_back(row);
            } else {
                Json row =
                    db().queryOne(QStringLiteral("SELECT uid, name, generic, category_uid, sku, unit, price, active, "
                                                 "version, updated_at, deleted FROM cat_medicines WHERE uid = ?"),
                                  Json::array({fieldOf(r, "uid")}));
                medicines.push_back(row);
            }
        }
        return Json{{"categories", categories},
                    {"medicines", medicines},
                    {"cursor", cursor},
                    {"more", qint64(rows.size()) > limit}};
    });
}

// Loads a catalogue file of categories and medicines into the shared tables in one transaction,
// and returns the number of entries written.
int Service::loadCatalog(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw badRequest(QStringLiteral("Cannot read %1.").arg(file));
    // The whole file is read into memory and parsed under the import cap.
    const Json doc = parseObject(f.readAll().toStdString(), kImportCap);
    int count = 0;
    db().transaction([&] {
        // Numbering continues from the highest version in either table, so pulls with an older
        // cursor see every loaded row.
        qint64 version =
            asInt(db().scalar(QStringLiteral("SELECT MAX(v) FROM (SELECT MAX(version) AS v FROM cat_categories "
                                             "UNION ALL SELECT MAX(version) FROM cat_medicines)")));
        // Every row of one load shares the same updated_at.
        const qint64 now = nowMs();
        for (const char* list : {"categories", "medicines"}) {
            if (!doc.contains(list)) continue;
            if (!doc[list].is_array()) throw badRequest(QStringLiteral("%1 must be a list.").arg(QLatin1String(list)));
            for (const Json& r : doc[list]) {
                // Any entry that is not a map, or that has a blank name, refuses the whole file.
                if (!r.is_object() || asStr(fieldOf(r, "name")).trimmed().isEmpty())
                    throw badRequest(QStringLiteral("Every %1 entry needs a name.").arg(QLatin1String(list)));
                // An entry without a uid gets a fresh random one, so loading the same file twice
                // adds it twice.
                const QString uid = asStr(fieldOf(r, "uid")).isEmpty() ? newUid() : asStr(fieldOf(r, "uid"));
                const int deleted = asBool(fieldOf(r, "deleted")) ? 1 : 0;
                // INSERT OR REPLACE writes over an entry with the same key. Each row takes the
                // next version, categories before medicines. For example, a highest version of 120
                // gives the first category 121.
                if (QLatin1String(list) == QLatin1String("categories"))
                    db().run(
                        QStringLiteral("INSERT OR REPLACE INTO cat_categories(uid, name, version, updated_at, deleted) "
                                       "VALUES (?, ?, ?, ?, ?)"),
                        Json::array({uid, asStr(fieldOf(r, "name")).trimmed(), ++version, now, deleted}));
                else
                    db().run(
                        QStringLiteral("INSERT OR REPLACE INTO cat_medicines(uid, name, generic, category_uid, sku, "
                                       "unit, price, active, version, updated_at, deleted) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        Json::array({uid, asStr(fieldOf(r, "name")).trimmed(),
                                     asStrOrNull(fieldOf(r, "generic")).value_or(QString()),
                                     asStrOrNull(fieldOf(r, "category_uid")).value_or(QString()),
                                     asStrOrNull(fieldOf(r, "sku")).value_or(QString()),
                                     asStrOrNull(fieldOf(r, "unit")).value_or(QString()), asDouble(fieldOf(r, "price")),
                                     r.contains("active") ? (asBool(fieldOf(r, "active")) ? 1 : 0) : 1, ++version, now,
                                     deleted}));
                ++count;
            }
        }
    });
    // The count is logged with the file's name, as well as returned.
    log(QStringLiteral("shared catalogue: %1 rows loaded from %2").arg(count).arg(file));
    return count;
}

}  // namespace kasro::service

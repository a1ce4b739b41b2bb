// Every route's answer on a fixed shop, held against the answers recorded in route_answers.json: a
// change to how the routers are put together must not change one byte of what they answer, their
// errors included. Record ids are random, so each is written as its table and row number ("sales#2");
// the sync stamps read the wall clock, so they are written as "ms".
// KASRO_WRITE_ROUTE_ANSWERS=1 writes the file anew (only when an answer is meant to change).
#include <QFile>
#include <QRegularExpression>

#include "data/accounts_api.h"
#include "data/api_client.h"
#include "local_api_fixture.h"

namespace kasro::test {
namespace {

// The path is the build's KASRO_TEST_SOURCE_DIR joined at compile time to a literal, so the file
// read and rewritten is the one in the source tree.
const QString kFile = QStringLiteral(KASRO_TEST_SOURCE_DIR "/tests/data/route_answers.json");

// Each test gets a fresh instance, so the log and the id names fill in the order the test body
// makes its calls. Adding, moving or removing a call can shift row numbers and "#n" names for
// every call after it, and the recording must then be written anew.
class RouteAnswersTest : public LocalApiTest {
protected:
    void SetUp() override {
        LocalApiTest::SetUp();
        // Set after the base SetUp, so anything it leaves in the seams is replaced.
        AccountsApi::seams = {};  // the local books
    }

    // One routed call, its answer or its error written to the log; the answer comes back as it is.
    Json call(const QString& method, const QString& path, const Json& body = Json::object(),
              LocalApi::Query query = {}) {
        ApiClient& api = ApiClient::instance();
        Json entry = Json::object();
        // A call is logged as one line such as "GET medicines q=pa", with the query pairs in the
        // Query container's iteration order. ids() then turns any uid in the path into its name.
        QString shown = method + QLatin1Char(' ') + path;
        for (auto it = query.cbegin(); it != query.cend(); ++it)
            shown += QLatin1Char(' ') + it.key() + QLatin1Char('=') + it.value();
        entry["call"] = toStd(ids(shown));
        entry["as"] = toStd(who.role);
        // An empty body is left out of the entry, so GETs, DELETEs and bodiless POSTs log no
        // "body" key.
        if (!body.empty()) entry["body"] = ids(body);
        Json answer;
        try {
            // Any method other than GET, POST or PUT is sent as a delete.
            if (method == QLatin1String("GET"))
                answer = runTask(api.get(path, query));
            else if (method == QLatin1String("POST"))
                answer = runTask(api.post(path, body));
            else if (method == QLatin1String("PUT"))
                answer = runTask(api.put(path, body));
            else
                answer = runTask(api.del(path));
            // learnIds runs before the answer is renamed, so a uid created by this call gets its
            // table and row name, not the "#n" name of first appearance.
            learnIds();
            entry["answer"] = ids(answer);
        } catch (const ApiException& e) {
            // A failed call logs status, code and message instead of an answer. The answer stays a
            // null Json, so uidOf on it gives an empty string.
            entry["error"] =
                Json::object({{"status", e.status}, {"code", toStd(e.code)}, {"message", toStd(ids(e.message))}});
        }
        log.push_back(entry);
        // The caller gets the raw answer with real uids, which later paths such as
        // "medicines/<uid>" need; only the log holds the renamed copy.
        return answer;
    }
    Json get(const QString& path, LocalApi::Query query = {}) {
        return call(QStringLiteral("GET"), path, Json::object(), std::move(query));
    }
    // The whole journal lists one day's lines in the order the books were derived, which follows the
    // random ids: held as a set of lines without their line numbers.
    void logRead(const QString& path, const LocalApi::Query& query) {
        get(path, query);
        // The entry get just pushed; its answer has already passed through ids(), so the journal
        // lines below hold names, not uids.
        Json& answer = log.back()["answer"];
        // Only the unfiltered journal is reordered. A filtered or paged journal, a non-array
        // answer and every other route are logged as answered.
        if (path != QLatin1String("accounts/journal") || !query.isEmpty() || !answer.is_array()) return;
        std::vector<std::string> lines;
        for (Json& line : answer) {
            // Dropping "id" removes the line numbers, which follow the random ids; dump gives each
            // line a text for the sort to compare.
            line.erase("id");
            lines.push_back(line.dump());
        }
        // Sorted by that text and parsed back, the logged journal no longer follows the order the
        // ids gave.
        std::sort(lines.begin(), lines.end());
        answer = Json::array();
        for (const std::string& line : lines) answer.push_back(Json::parse(line));
    }
    static QString uidOf(const Json& answer) {
        // Gives an empty string for an error's null answer, or for any answer that is not an
        // object with "uid".
        return answer.is_object() && answer.contains("uid") ? textOf(answer["uid"]) : QString();
    }

    // The table and row of every record id in the store, kept once seen: rows are numbered in the
    // order they were written, which the calls fix.
    void learnIds() {
        // job runs the lambda on the database and returns its result: a [uid, "table#rowid"] pair
        // for each row of each table that has both columns.
        const Json found = job([](Db& db) {
            Json out = Json::array();
            // Every table in sqlite_master is tried, so a new table with a uid column is named
            // without any change here.
            const Json tables = db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
            for (const Json& t : tables) {
                const QString name = textOf(t["name"]);
                try {
                    // The name is the table plus the row's rowid, as in "sales#2".
                    for (const Json& row : db.query(QStringLiteral("SELECT uid, rowid AS n FROM \"%1\"").arg(name)))
                        out.push_back(Json::array({row["uid"], toStd(name + QLatin1Char('#') + textOf(row["n"]))}));
                } catch (...) {
                    // no uid column, or no row numbers
                }
            }
            return out;
        });
        // A uid keeps the first name it got. One already named "#n" by ids(), or found under a
        // table listed earlier, is not renamed, so a name never changes once logged.
        for (const Json& pair : found) {
            const QString uid = textOf(pair[0]);
            if (!m_seen.contains(uid)) m_seen.insert(uid, textOf(pair[1]));
        }
    }
    // A record id as its table and row; one never stored as its place of first appearance.
    QString ids(const QString& text) {
        // A record id is exactly 16 lowercase hex digits standing as a whole word, as in
        // "aaaa000000000001"; longer runs and uppercase are left alone.
        static const QRegularExpression uid(QStringLiteral("\\b[0-9a-f]{16}\\b"));
        QString out = text;
        QRegularExpressionMatchIterator it = uid.globalMatch(text);
        // Matches are collected from the unchanged text first, so replacing in out cannot disturb
        // the iteration.
        std::vector<QString> found;
        while (it.hasNext()) found.push_back(it.next().captured());
        for (const QString& u : found) {
            // An id not found in the store is numbered by how many names exist so far: with 12
            // known, it becomes "#13". Meeting it again reuses that name.
            if (!m_seen.contains(u)) m_seen.insert(u, QStringLiteral("#%1").arg(m_seen.size() + 1));
            // Every occurrence is replaced at once, so a repeat of the same id later in found
            // finds nothing left to replace.
            out.replace(u, m_seen.value(u));
        }
        return out;
    }
    // Rewrites only string values, recursing through arrays and objects; object keys are copied as
    // they are.
    Json ids(const Json& value) {
        if (value.is_string()) return toStd(ids(textOf(value)));
        if (value.is_array()) {
            Json out = Json::array();
            for (const Json& v : value) out.push_back(ids(v));
            return out;
        }
        if (value.is_object()) {
            Json out = Json::object();
            // Only a numeric "updated_at" becomes "ms"; a text updated_at is treated like any
            // other string.
            for (auto it = value.begin(); it != value.end(); ++it)
                // The sync stamp is the wall clock's, not the fixed one.
                out[it.key()] = it.key() == "updated_at" && it.value().is_number() ? Json("ms") : ids(it.value());
            return out;
        }
        // Numbers, booleans and null pass through unchanged, so totals and counts are compared
        // exactly.
        return value;
    }

    // One entry per call, in call order; its index is the "call i" a failing comparison reports.
    Json log = Json::array();

private:
    // Maps each uid to its name. learnIds and ids() share it, and it is never cleared during a
    // test.
    QMap<QString, QString> m_seen;
};

using Q = LocalApi::Query;

// The shop is built only through routes, failing calls included, so the recording covers each
// route's errors as well as its answers. The order of calls fixes every row number and name in the
// file.
TEST_F(RouteAnswersTest, EveryRouteAnswersAsRecorded) {
    // ---- the shop, built through the write routes
    const QString tablets = uidOf(call("POST", "categories", {{"name", "Tablets"}}));
    const QString syrups = uidOf(call("POST", "categories", {{"name", "Syrups"}}));
    // Syrups is renamed here and is one of the records deleted at the end.
    call("PUT", "categories/" + syrups, {{"name", "Syrups & drops"}});
    const QString panadol = uidOf(call("POST", "medicines",
                                       {{"name", "Panadol 500 mg"},
                                        {"generic", "Paracetamol"},
                                        {"price", 12},
                                        {"cost", 8},
                                        {"sku", "8901"},
                                        {"category_uid", toStd(tablets)},
                                        {"reorder_level", 40}}));
    const QString zinc =
        uidOf(call("POST", "medicines",
                   {{"name", "Zinc_50% syrup"}, {"price", 30}, {"cost", 20}, {"category_uid", toStd(syrups)}}));
    const QString flour = uidOf(call("POST", "medicines", {{"name", "Flour"}, {"item_kind", "raw"}, {"cost", 2}}));
    const QString spare = uidOf(call("POST", "medicines", {{"name", "Spare"}, {"price", 1}}));
    call("PUT", "medicines/" + zinc, {{"name", "Zinc_50% syrup"}, {"price", 32}, {"cost", 20}});
    // A medicine with an empty name; whatever the route answers is logged like any other call.
    call("POST", "medicines", {{"name", ""}});
    sharedProduct(QStringLiteral("aaaa000000000001"), QStringLiteral("Shared salt"), QStringLiteral("555"));
    // sharedProduct is a fixture helper; the adopt route is then called on the uid it was given.
    call("POST", "medicines/aaaa000000000001/adopt");

    const QString ali =
        uidOf(call("POST", "suppliers", {{"name", "Ali Traders"}, {"phone", "0300"}, {"opening_balance", 100}}));
    const QString bashir = uidOf(call("POST", "suppliers", {{"name", "Bashir_%"}, {"phone", "0311"}}));
    call("PUT", "suppliers/" + bashir, {{"name", "Bashir_% Co"}, {"phone", "0311"}});
    cash(5000);
    // The whole answer is kept because the purchases read below takes the uid from it.
    const Json bought =
        call("POST", "purchases",
             {{"supplier_uid", toStd(ali)},
              {"invoice_no", "INV-7"},
              {"date", "2024-05-20"},
              {"paid", 300},
              {"method", "cash"},
              {"lines", Json::array({Json::object({{"medicine_uid", toStd(panadol)},
                                                   {"qty", 100},
                                                   {"cost", 8},
                                                   {"price", 12},
                                                   {"batch_no", "B1"},
                                                   {"expiry", "2025-01-01"}}),
                                     Json::object({{"medicine_uid", toStd(zinc)},
                                                   {"qty", 20},
                                                   {"cost", 20},
                                                   {"price", 32},
                                                   {"batch_no", "Z1"},
                                                   {"expiry", "2024-06-20"}}),
                                     Json::object({{"medicine_uid", toStd(flour)}, {"qty", 50}, {"cost", 2}})})}});
    const QString bought2 = uidOf(
        call("POST", "purchases",
             {{"supplier_uid", toStd(bashir)},
              {"date", "2024-05-25"},
              {"lines", Json::array({Json::object({{"medicine_uid", toStd(spare)}, {"qty", 5}, {"cost", 1}})})}}));
    // A purchase with no lines and no supplier.
    call("POST", "purchases", {{"lines", Json::array()}});
    const QString supplierPaid =
        uidOf(call("POST", "supplier-payments", {{"supplier_uid", toStd(ali)}, {"amount", 150}, {"method", "cash"}}));

    const QString sara =
        uidOf(call("POST", "customers", {{"name", "Sara"}, {"phone", "0345"}, {"opening_balance", 50}}));
    const QString omar = uidOf(call("POST", "customers", {{"name", "Omar_%"}, {"phone", "0346"}}));
    call("PUT", "customers/" + omar, {{"name", "Omar_% Khan"}, {"phone", "0346"}});
    const QString sold =
        uidOf(call("POST", "sales",
                   {{"customer_uid", toStd(sara)},
                    {"paid", 10},
                    {"lines", Json::array({Json::object({{"medicine_uid", toStd(panadol)}, {"qty", 3}}),
                                           Json::object({{"medicine_uid", toStd(zinc)}, {"qty", 1}})})}}));
    call("POST", "sales", {{"lines", Json::array({Json::object({{"medicine_uid", toStd(panadol)}, {"qty", 2}})})}});
    // "nothing" is not 16 hex digits, so it appears as written in the logged body.
    call("POST", "sales", {{"lines", Json::array({Json::object({{"medicine_uid", "nothing"}, {"qty", 2}})})}});
    const QString received =
        uidOf(call("POST", "payments", {{"customer_uid", toStd(sara)}, {"amount", 20}, {"method", "cash"}}));
    const QString quoted =
        uidOf(call("POST", "quotations",
                   {{"customer_uid", toStd(omar)},
                    {"lines", Json::array({Json::object({{"medicine_uid", toStd(panadol)}, {"qty", 4}})})}}));
    // quoted2 stays open while quoted is converted on the next line, so the quotation reads see
    // one of each.
    const QString quoted2 = uidOf(call(
        "POST", "quotations", {{"lines", Json::array({Json::object({{"medicine_uid", toStd(zinc)}, {"qty", 1}})})}}));
    call("POST", "quotations/" + quoted + "/convert");

    const Json panadolDoc = call("GET", "medicines/" + panadol);
    // Each of these medicines was bought once above, and the first listed batch is the one
    // adjusted and written off below.
    const QString batch = textOf(panadolDoc["batches"][0]["uid"]);
    const Json zincDoc = call("GET", "medicines/" + zinc);
    const QString zincBatch = textOf(zincDoc["batches"][0]["uid"]);
    call("POST", "inventory/batches/" + batch + "/adjust", {{"qty", 90}, {"note", "count"}});
    // A qty that is not a number.
    call("POST", "inventory/batches/" + batch + "/adjust", {{"qty", "x"}});
    call("POST", "inventory/batches/" + zincBatch + "/write-off", {{"note", "broken"}});
    // The qty is given as text; the next call gives no qty at all.
    call("POST", "medicines/" + flour + "/use", {{"qty", "2.5"}, {"note", "bread"}});
    call("POST", "medicines/" + flour + "/use", Json::object());
    call("POST", "inventory");

    // ---- the accounting books
    call("PUT", "accounts/chart/1",
         {{"name", "Cash in Hand"},
          {"account_type", "asset"},
          {"opening_balance", 1000},
          {"opening_date", "2023-01-01"}});
    const Json rent = call("POST", "accounts/chart", {{"name", "Back room"}, {"account_type", "expense"}});
    // The chart answers a numeric id, not a uid. It is kept as number text for paths and read
    // filters, and ids() leaves it unchanged in the log.
    const QString rentId = QString::number(asInt(rent["id"]));
    const Json voucher = call("POST", "accounts/vouchers",
                              {{"kind", "expense"},
                               {"amount", 100},
                               {"date", "2024-05-02"},
                               {"note", "rent"},
                               {"party", "Ali"},
                               {"debit_account_id", asInt(rent["id"])},
                               {"credit_account_id", 1}});
    const QString voucherId = QString::number(asInt(voucher["id"]));
    // A negative amount with no date or accounts.
    call("POST", "accounts/vouchers", {{"kind", "expense"}, {"amount", -5}});
    // The new note "rent 50%_" holds % and _, which the voucher read with q "50%_" searches for.
    call("PUT", "accounts/vouchers/" + voucherId,
         {{"kind", "expense"},
          {"amount", 120},
          {"date", "2024-05-03"},
          {"note", "rent 50%_"},
          {"party", "Ali"},
          {"debit_account_id", asInt(rent["id"])},
          {"credit_account_id", 1}});
    call("POST", "accounts/unknown");
    call("PUT", "accounts/unknown/1");

    // ---- every read, as the owner and as a cashier who may not see costs
    const QString search = QStringLiteral("a_%");
    // Searches such as "a_%", "omar_%", "bashir_%" and "50%_" carry the % and _ characters that
    // names above were given.
    const std::vector<std::pair<QString, Q>> reads = {
        {"dashboard", {}},
        {"dashboard", {{"days", "7"}}},
        {"dashboard", {{"days", "14"}}},
        {"reports", {{"from", "2024-05-01"}, {"to", "2024-06-30"}}},
        {"reports", {}},
        {"reports/dead-stock", {{"days", "7"}}},
        {"reports/peak-hours", {{"from", "2024-05-01"}, {"to", "2024-06-30"}}},
        {"sales-items", {}},
        {"sales-items", {{"filter", "all"}, {"q", "pan"}}},
        {"sales-items", {{"category", tablets}, {"from", "2024-06-01"}, {"to", "2024-06-01"}, {"medicine", panadol}}},
        {"categories", {}},
        {"top-sellers", {}},
        {"products", {}},
        {"products", {{"catalog", "1"}}},
        {"medicines/" + panadol + "/next-batch", {}},
        {"medicines/" + panadol + "/batches", {}},
        {"medicines/" + zinc, {}},
        {"medicines/unknown", {}},
        {"medicines", {}},
        {"medicines", {{"catalog", "0"}, {"q", "pa"}}},
        {"medicines", {{"q", search}}},
        {"medicines", {{"category", tablets}}},
        {"medicines", {{"filter", "low"}}},
        {"medicines", {{"paged", "1"}, {"limit", "2"}, {"offset", "1"}}},
        {"medicines", {{"paged", "1"}, {"limit", "x"}, {"filter", "expiring"}}},
        {"inventory/summary", {}},
        {"inventory/batches", {}},
        {"inventory/batches", {{"medicine", panadol}}},
        {"inventory/batches", {{"paged", "1"}, {"limit", "1"}, {"q", "zin"}}},
        {"inventory/batches", {{"filter", "expired"}}},
        {"inventory/moves", {}},
        {"inventory/moves", {{"paged", "1"}, {"limit", "2"}, {"medicine", panadol}}},
        {"inventory", {}},
        {"customers/" + sara + "/ledger", {}},
        {"customers/" + sara, {}},
        {"customers", {}},
        {"customers", {{"filter", "udhaar"}}},
        {"customers", {{"q", "omar_%"}}},
        {"customers", {{"paged", "1"}, {"limit", "1"}, {"offset", "1"}}},
        {"sales/" + sold, {}},
        {"sales/unknown", {}},
        {"sales", {}},
        {"sales", {{"customer", sara}}},
        {"sales", {{"q", "sar"}, {"from", "2024-06-01"}, {"to", "2024-06-01"}}},
        {"sales", {{"paged", "1"}, {"limit", "1"}}},
        {"payments/" + received, {}},
        {"payments", {}},
        {"payments", {{"customer", sara}, {"paged", "1"}}},
        {"quotations/" + quoted2, {}},
        {"quotations", {}},
        {"quotations", {{"status", "converted"}}},
        {"quotations", {{"q", "omar"}, {"paged", "1"}}},
        {"suppliers/" + ali + "/ledger", {}},
        {"suppliers/" + ali, {}},
        {"suppliers", {}},
        {"suppliers", {{"q", "bashir_%"}}},
        {"suppliers", {{"paged", "1"}, {"limit", "1"}, {"offset", "1"}}},
        {"purchases/" + uidOf(bought), {}},
        {"purchases", {}},
        {"purchases", {{"supplier", ali}}},
        {"purchases", {{"q", "inv-7"}, {"from", "2024-05-01"}, {"to", "2024-05-31"}}},
        {"purchases", {{"paged", "1"}, {"limit", "1"}}},
        {"supplier-payments", {}},
        {"money-accounts", {}},
        {"accounts/chart", {}},
        {"accounts/loans", {}},
        {"accounts/vouchers", {}},
        {"accounts/vouchers", {{"paged", "1"}, {"q", "50%_"}, {"kind", "expense"}, {"party", "Ali"}}},
        {"accounts/vouchers", {{"account", rentId}, {"from", "2024-05-01"}, {"to", "2024-05-31"}, {"limit", "1"}}},
        {"accounts/journal", {}},
        {"accounts/journal", {{"paged", "1"}, {"ref_type", "voucher"}, {"account", "1"}}},
        {"accounts/ledger/1", {}},
        {"accounts/ledger/1", {{"paged", "1"}, {"limit", "2"}, {"from", "2024-05-01"}}},
        {"accounts/ledger/x", {}},
        {"accounts/trial-balance", {}},
        {"accounts/balance-sheet", {{"as_at", "2024-05-31"}}},
        {"accounts/profit-loss", {{"from", "2024-05-01"}, {"to", "2024-06-30"}}},
        {"accounts/summary", {}},
        {"accounts/check", {}},
        {"accounts/other", {}},
    };
    for (const auto& [path, query] : reads) logRead(path, query);
    // The same reads run again under role "cashier" with the listed names given to as(); each
    // entry's "as" tells the two passes apart.
    as(QStringLiteral("cashier"),
       QStringList{QStringLiteral("sales"), QStringLiteral("customers"), QStringLiteral("reports"),
                   QStringLiteral("inventory"), QStringLiteral("accounts"), QStringLiteral("purchases")});
    for (const auto& [path, query] : reads) logRead(path, query);
    // The removals run as the owner again.
    as(QStringLiteral("owner"));

    // ---- the removals last, each once more when the record is gone
    call("POST", "accounts/chart/" + rentId + "/restore");
    call("DELETE", "accounts/vouchers/" + voucherId);
    call("DELETE", "accounts/chart/" + rentId);
    call("POST", "accounts/chart/" + rentId + "/restore");
    call("POST", "accounts/rebuild");
    // Each path is deleted twice, so the second answer records what the route says for a record
    // that is already gone. "accounts/vouchers/x" uses an id that is not a number.
    for (const QString& path : QStringList{"quotations/" + quoted2, "payments/" + received, "sales/" + sold,
                                           "supplier-payments/" + supplierPaid, "purchases/" + bought2,
                                           "customers/" + omar, "suppliers/" + bashir, "medicines/" + spare,
                                           "categories/" + syrups, QStringLiteral("accounts/vouchers/x")}) {
        call("DELETE", path);
        call("DELETE", path);
    }

    // With the variable set, the file is rewritten from this run's log and nothing is compared, so
    // the test passes whatever the answers are.
    if (qEnvironmentVariableIsSet("KASRO_WRITE_ROUTE_ANSWERS")) {
        QFile out(kFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Written with dump(1), the same form the comparison below produces, so the file text and
        // the checked text are made the same way.
        out.write(QByteArray::fromStdString(log.dump(1)) + '\n');
        return;
    }
    QFile in(kFile);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << kFile.toStdString();
    const Json recorded = Json::parse(in.readAll().toStdString());
    // A different number of entries, such as from one call added, stops the test before any entry
    // is compared.
    ASSERT_EQ(recorded.size(), log.size());
    for (size_t i = 0; i < log.size(); ++i) {
        // Entries are compared as dumped text, so a number written as 12 in one and 12.0 in the
        // other differs even though the values are equal. The first mismatch stops the test and
        // names its call index.
        ASSERT_EQ(log[i].dump(1), recorded[i].dump(1)) << "call " << i;
    }
}

}  // namespace
}  // namespace kasro::test

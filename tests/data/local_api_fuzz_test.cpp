// Malformed bodies and paths through every write route, as the owner: each call ends in an answer or
// a clear ApiException, and the file stays whole. A fixed seed makes a failure repeat.
#include <limits>
#include <random>

#include "local_api_fixture.h"

namespace kasro::test {

namespace {

// Seeded source of odd JSON values, bodies and path segments. Every draw comes from one generator,
// so each value depends on the draws before it: adding or reordering a pick call shifts everything
// after it.
class Junk {
public:
    // The list must hold at least one uid: body reads m_uids[0] and the other draws index it with
    // pick(size).
    explicit Junk(QStringList uids) : m_uids(std::move(uids)) {}

    // Uniform over 0 to n - 1 inclusive, so n must be at least 1; pick(4) == 0 is a one-in-four
    // chance.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    Json scalar() {
        // Cases 20 and 21 both fall to the default, so a real uid comes back about 2 times in 22.
        switch (pick(22)) {
            case 0:
                return nullptr;
            case 1:
                return true;
            case 2:
                return -1;
            case 3:
                return 0;
            case 4:
                return 1e308;
            case 5:
                return -1e308;
            case 6:
                return std::numeric_limits<qint64>::max();
            case 7:
                // Above the qint64 range, so the Json holds it as an unsigned number.
                return std::numeric_limits<quint64>::max();
            case 8:
                return 4.9e-324;
            case 9:
                // Cases 9 to 12 are text that only reads like a number.
                return "nan";
            case 10:
                return "inf";
            case 11:
                return "-inf";
            case 12:
                return "1e999";
            case 13:
                return std::string(20000, 'x');
            case 14:
                return "";
            case 15:
                return " 7 ";
            case 16:
                return "چائے\t\n'\"; DROP TABLE sales; --";
            case 17:
                return "2024-02-30 25:61";
            case 18:
                return 2.5;
            case 19:
                return "-3";
            default:
                // A uid that exists in the store, so some calls reach real records.
                return toStd(m_uids[pick(int(m_uids.size()))]);
        }
    }
    // From depth 3 on only scalars come. Below it, 3 draws in 5 are scalars, 1 in 5 an array of 0
    // to 3 values one level deeper, and 1 in 5 a map one level deeper. Since each container raises
    // the depth, nesting always ends.
    Json value(int depth) {
        const int kind = depth >= 3 ? 0 : pick(5);
        if (kind == 3) {
            Json list = Json::array();
            for (int i = pick(4); i > 0; --i) list.push_back(value(depth + 1));
            return list;
        }
        if (kind == 4) return object(depth + 1);
        return scalar();
    }
    // A key drawn twice keeps its last value, so a map may hold fewer keys than its one to eight
    // draws.
    Json object(int depth) {
        Json out = Json::object();
        for (int i = 1 + pick(8); i > 0; --i) out[kKeys[pick(int(std::size(kKeys)))]] = value(depth);
        return out;
    }
    // Mostly maps of known keys, sometimes with nearly valid lines; now and then no map at all.
    Json body() {
        // Outcome 0 gives a bare value of any kind, 1 an array around a map, and 2 to 7 a map.
        // Half of those maps get a lines array whose first entry names m_uids[0], the test's
        // product, and whose second entry is a random map.
        switch (pick(8)) {
            case 0:
                return value(1);
            case 1:
                return Json::array({object(1)});
            default: {
                Json b = object(0);
                if (pick(2) == 0) {
                    Json line = object(1);
                    line["medicine_uid"] = toStd(m_uids[0]);
                    b["lines"] = Json::array({line, object(2)});
                }
                return b;
            }
        }
    }
    // One draw in four gives a 5000-character segment, one in four a fixed odd text, and two in
    // four a known uid.
    QString segment() {
        static const char* odd[] = {"unknown", "..",   "%2F", " ", "'; DELETE FROM sales; --",
                                    "چائے",    "?x=1", "a/b", "0"};
        switch (pick(4)) {
            case 0:
                return QString(5000, QLatin1Char('z'));
            case 1:
                return QString::fromUtf8(odd[pick(int(std::size(odd)))]);
            default:
                return m_uids[pick(int(m_uids.size()))];
        }
    }

private:
    // Field names drawn for every generated map, so bodies carry keys such as lines, qty or
    // medicine_uid rather than arbitrary ones.
    static constexpr const char* kKeys[] = {"name",         "qty",
                                            "price",        "cost",
                                            "discount",     "discount_type",
                                            "paid",         "amount",
                                            "date",         "lines",
                                            "medicine_uid", "batch_uid",
                                            "customer_uid", "supplier_uid",
                                            "note",         "reason",
                                            "opening",      "options_json",
                                            "pack_size",    "strip_size",
                                            "method",       "account_code",
                                            "uid",          "update_prices",
                                            "icon",         "item_kind",
                                            "track_serial", "warranty_months",
                                            "phone",        "opening_balance",
                                            "invoice_no",   "addons",
                                            "serials",      "expiry",
                                            "batch_no",     "reorder_level",
                                            "active",       "category_uid",
                                            "pack_unit",    "sku",
                                            "pack_barcode", "order_type",
                                            "extras",       "customer_name",
                                            "description",  "email"};

    std::mt19937 m_rng{20241214};
    QStringList m_uids;
};

}  // namespace

TEST_F(LocalApiTest, MalformedWritesEndInAnAnswerOrAClearError) {
    const QString tea = product(QStringLiteral("Tea"), {{"cost", 4}});
    const QString batch = receive(tea, 40, {}, 4, 10);
    const QString ali = customer(QStringLiteral("Ali"));
    const QString seller = supplier(QStringLiteral("Babar Traders"));
    cash(1000);
    const QString quote =
        textOf(post(QStringLiteral("quotations"), Json::object({{"lines", lines({{tea, 2}})}}))["uid"]);
    const QString sale = textOf(post(QStringLiteral("sales"), Json::object({{"lines", lines({{tea, 1}})}}))["uid"]);
    // Tea comes first, since body puts m_uids[0] into its nearly valid lines.
    Junk junk({tea, batch, ali, seller, quote, sale});

    int answered = 0;
    int refused = 0;
    for (const LocalApi::Route& row : LocalApi::routes()) {
        if (row.method == QLatin1String("GET")) continue;
        // Fourteen rounds per non-GET route. Routes without {id} keep their path and vary only by
        // body and by the slash wrapping.
        for (int round = 0; round < 14; ++round) {
            QString path = row.path;
            path.replace(QStringLiteral("{id}"), junk.segment());
            // One path in four is wrapped: a path p with segment s becomes "//p//s".
            if (junk.pick(4) == 0) path = QStringLiteral("//") + path + QStringLiteral("//") + junk.segment();
            const Json body = junk.body();
            // The replace handler keeps dump from throwing on invalid UTF-8 in a generated body.
            const std::string trace = QString(row.method + QLatin1Char(0x20) + path.left(80)).toStdString() + " " +
                                      body.dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 300);
            try {
                call(row.method, path, body);
                ++answered;
            } catch (const ApiException& e) {
                ++refused;
                EXPECT_FALSE(e.message.trimmed().isEmpty()) << trace;
                EXPECT_NE(e.code, "db_error") << e.message.toStdString() << " | " << trace;
                EXPECT_GE(e.status, 400) << trace;
                EXPECT_LT(e.status, 500) << e.message.toStdString() << " | " << trace;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "unexpected " << e.what() << " | " << trace;
            }
        }
    }
    EXPECT_GT(answered, 0);
    EXPECT_GT(refused, 0);

    // The file must stay whole, and every stored sale and purchase must still have items.
    EXPECT_EQ(textOf(value(QStringLiteral("PRAGMA integrity_check"))), "ok");
    EXPECT_EQ(
        asInt(value(QStringLiteral(
            "SELECT COUNT(*) FROM sales s WHERE NOT EXISTS (SELECT 1 FROM sale_items i WHERE i.sale_uid = s.uid)"))),
        0);
    EXPECT_EQ(asInt(value(QStringLiteral("SELECT COUNT(*) FROM purchases p WHERE NOT EXISTS "
                                         "(SELECT 1 FROM purchase_items i WHERE i.purchase_uid = p.uid)"))),
              0);
}

}  // namespace kasro::test

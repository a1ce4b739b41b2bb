// The product list's search through its indexes, held against the plain query over the same rows:
// the same rows in the same order with the same totals and stock, for a table of cases and a fixed-seed
// random run; and every write visible to the very next search.
#include <gtest/gtest.h>

#include <random>

#include "catalogue_fixture.h"

using namespace kasro;
using kasro::test::CatalogueTest;
using kasro::test::runTask;

namespace {

// Name parts in several scripts, with the wildcards and quotes a search must take literally.
const QStringList kParts = {
    "Pana", "dol",    "Zinc", "ora",  "Tab",  "Syrup",   "50%",      "x_y", "a\\b", "\"q\"",
    "Аспи", "рин",    "ПАРА", "Βιτα", "μίνη", "پیناڈول", "阿司匹林", "💊",   "İlaç", "straße",
    "Ibu",  "PROFEN", "Cal",  "pol",  "  ",   "mg",      "500",      "tab", "Ora",  "*",
};

// More own products than the index narrows a search to, so the common words take the path in name order.
constexpr int kOwn = 3200;
constexpr int kShared = 300;

QString pick(std::mt19937& rng, const QStringList& from) {
    return from[std::uniform_int_distribution<int>(0, int(from.size()) - 1)(rng)];
}
int below(std::mt19937& rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
// Quantities and costs in quarters add up exactly in binary, so any order of summing gives one answer.
double quarters(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng) / 4.0; }

QString nameOf(std::mt19937& rng) {
    QString name;
    const int parts = 1 + below(rng, 3);
    for (int i = 0; i < parts; ++i) name += (i ? QStringLiteral(" ") : QString()) + pick(rng, kParts);
    // Nearly every name ends with a dose, so " mg" is a search that most names match.
    if (below(rng, 20) != 0) name += QStringLiteral(" %1 mg").arg(below(rng, 40));
    return name;
}

class CatalogueSearchTest : public CatalogueTest {
protected:
    // A generated shop: own products in every state, shared ones (some taken over, some hidden),
    // categories, barcodes on every level, batches fresh, expired and undated with moves either way.
    void generate() {
        std::mt19937 rng(7);
        job([&](Db& c) {
            c.transaction([&] {
                for (int i = 0; i < 3; ++i)
                    c.run("INSERT INTO categories(uid, name) VALUES (?, ?)",
                          Json::array({QStringLiteral("cat%1").arg(i), QStringLiteral("Cat %1").arg(i)}));
                for (int i = 0; i < kOwn; ++i) {
                    const QString uid = QStringLiteral("own%1").arg(i, 5, 10, QLatin1Char('0'));
                    m_barcodes << QStringLiteral("89%1").arg(i, 8, 10, QLatin1Char('0'));
                    const Json generic = below(rng, 4) == 0 ? Json() : Json(toStd(nameOf(rng)));
                    c.run(
                        "INSERT INTO medicines(uid, name, generic, category_uid, sku, strip_barcode, pack_barcode, "
                        "reorder_level, price, cost, active, item_kind) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 10, 4, ?, ?)",
                        Json::array({uid, nameOf(rng), generic,
                                     below(rng, 4) ? Json(toStd(QStringLiteral("cat%1").arg(below(rng, 3)))) : Json(),
                                     m_barcodes.last(), i % 3 == 0 ? QStringLiteral("77%1").arg(i) : QString(),
                                     i % 5 == 0 ? QStringLiteral("66%1").arg(i) : QString(), quarters(rng, 0, 40),
                                     below(rng, 10) ? 1 : 0, below(rng, 15) ? QString() : QStringLiteral("made")}));
                    if (below(rng, 3) != 0) continue;
                    for (int b = 0, n = 1 + below(rng, 3); b < n; ++b) {
                        const QString batch = uid + QStringLiteral("b%1").arg(b);
                        const QString expiry = pick(rng, {"", "2024-05-31", "2024-06-01", "2025-01-01", "2023-02-02"});
                        c.run(
                            "INSERT INTO batches(uid, medicine_uid, batch_no, expiry, cost, price) VALUES (?, ?, "
                            "'', ?, ?, ?)",
                            Json::array({batch, uid, expiry, quarters(rng, 1, 40), quarters(rng, 0, 60)}));
                        for (int m = 0, k = below(rng, 3); m < k; ++m)
                            c.run(
                                "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason) "
                                "VALUES (?, ?, ?, '2024-05-01', ?, 'purchase')",
                                Json::array({QString(batch + QStringLiteral("m%1").arg(m)), uid, batch,
                                             quarters(rng, -20, 200)}));
                    }
                }
                for (int i = 0; i < kShared; ++i) {
                    // Every tenth shared product is one the shop took over: its uid is an own product's.
                    const QString uid = i % 10 == 0 ? QStringLiteral("own%1").arg(i, 5, 10, QLatin1Char('0'))
                                                    : QStringLiteral("sh%1").arg(i);
                    c.run(
                        "INSERT INTO catalog_medicines(uid, name, generic, category_uid, sku, unit, price, active) "
                        "VALUES (?, ?, ?, ?, ?, '', 9, ?)",
                        Json::array({uid, nameOf(rng), below(rng, 2) ? Json(toStd(nameOf(rng))) : Json(),
                                     below(rng, 3) ? Json(toStd(QStringLiteral("cat%1").arg(below(rng, 3)))) : Json(),
                                     i % 7 == 0 ? m_barcodes[i] : QStringLiteral("55%1").arg(i),
                                     below(rng, 8) ? 1 : 0}));
                    if (i % 13 == 0)
                        c.run("INSERT INTO catalog_hidden(tbl, uid) VALUES ('medicines', ?)", Json::array({uid}));
                }
            });
        });
    }

    struct Figures {
        double stock = 0;
        double expired = 0;
        double value = 0;
    };

    // Stock, expired stock and value of every own product, as the per-batch stock rule gives them. The
    // rows do not change while a test compares, so this is read once.
    const QHash<QString, Figures>& stockOf() {
        if (m_stock.isEmpty())
            for (const Json& r :
                 rows("SELECT b.medicine_uid AS uid, "
                      "SUM(CASE WHEN IFNULL(b.expiry, '') = '' OR b.expiry >= ?1 THEN bq.qty END) AS stock, "
                      "SUM(CASE WHEN IFNULL(b.expiry, '') <> '' AND b.expiry < ?1 THEN bq.qty END) AS expired, "
                      "SUM(CASE WHEN IFNULL(b.expiry, '') = '' OR b.expiry >= ?1 THEN bq.qty * b.cost END) AS value "
                      "FROM batches b JOIN (SELECT batch_uid, SUM(qty_delta) AS qty FROM stock_moves GROUP BY "
                      "batch_uid) bq ON bq.batch_uid = b.uid GROUP BY b.medicine_uid",
                      Json::array({Repo::todayKey()})))
                m_stock.insert(textOf(r["uid"]), {asDouble(r["stock"]), asDouble(r["expired"]), asDouble(r["value"])});
        return m_stock;
    }

    // The plain statements of the list, without any index in mind: the own matches by name, then the
    // shared ones, paged as one sequence.
    Json plain(const Repo::MedicineQuery& query) {
        const QHash<QString, Figures>& stock = stockOf();
        const QString q = query.q.trimmed(), cat = query.category.trimmed(), like = Repo::_contains(q);
        const qint64 limit = std::clamp<qint64>(query.limit.value_or(1000), 1, 50000);
        const qint64 offset = std::max<qint64>(query.offset.value_or(0), 0);
        const bool byStock = query.filter == "low" || query.filter == "out" || query.filter == "expired";

        QString cond = query.filter == "inactive" ? "m.active = 0" : "m.active = 1";
        Json args = Json::array();
        if (!q.isEmpty()) {
            cond +=
                " AND (m.name LIKE ? ESCAPE '\\' OR m.generic LIKE ? ESCAPE '\\' OR (m.sku = ? OR "
                "m.strip_barcode = ? OR m.pack_barcode = ?))";
            for (const QString& a : {like, like, q, q, q}) args.push_back(a);
        }
        if (!cat.isEmpty()) {
            cond += " AND m.category_uid = ?";
            args.push_back(cat);
        }
        const QString ownSql = "SELECT m.uid, m.reorder_level, m.item_kind FROM medicines m WHERE " + cond +
                               " ORDER BY m.name COLLATE NOCASE, m.uid";
        QStringList ownPage;
        qint64 ownTotal = 0;
        if (byStock) {
            for (const Json& m : rows(ownSql, args)) {
                const Figures f = stock.value(textOf(m["uid"]));
                const bool made = textOf(m["item_kind"]) == "made";
                if (query.filter == "low" && !(f.stock <= asDouble(m["reorder_level"]) && !made)) continue;
                if (query.filter == "out" && !(f.stock <= 0 && !made)) continue;
                if (query.filter == "expired" && !(f.expired > 0)) continue;
                if (ownTotal >= offset && ownTotal < offset + limit) ownPage << textOf(m["uid"]);
                ++ownTotal;
            }
        } else {
            ownTotal = asInt(value("SELECT COUNT(*) FROM (" + ownSql + ")", args));
            Json pargs = args;
            pargs.push_back(limit);
            pargs.push_back(offset);
            for (const Json& m : rows(ownSql + " LIMIT ? OFFSET ?", pargs)) ownPage << textOf(m["uid"]);
        }
        Json out = Json::object({{"rows", Json::array()}, {"total", ownTotal}, {"own", ownTotal}});
        for (const QString& uid : ownPage) {
            const Figures f = stock.value(uid);
            out["rows"].push_back(Json::object({{"uid", toStd(uid)},
                                                {"stock", Repo::round2(f.stock)},
                                                {"expired", Repo::round2(f.expired)},
                                                {"value", Repo::round2(f.value)}}));
        }
        if (!query.filter.isEmpty() || !query.catalog.value_or(true)) return out;

        QString scond =
            "m.active = 1 AND NOT EXISTS (SELECT 1 FROM medicines o WHERE o.uid = m.uid) AND NOT EXISTS "
            "(SELECT 1 FROM catalog_hidden h WHERE h.tbl = 'medicines' AND h.uid = m.uid)";
        Json sargs = Json::array();
        if (!q.isEmpty()) {
            scond += " AND (m.name LIKE ? ESCAPE '\\' OR m.generic LIKE ? ESCAPE '\\' OR m.sku = ?)";
            for (const QString& a : {like, like, q}) sargs.push_back(a);
        }
        if (!cat.isEmpty()) {
            scond += " AND m.category_uid = ?";
            sargs.push_back(cat);
        }
        out["total"] = ownTotal + asInt(value("SELECT COUNT(*) FROM catalog_medicines m WHERE " + scond, sargs));
        if (qint64(ownPage.size()) < limit) {
            Json pargs = sargs;
            pargs.push_back(limit - qint64(ownPage.size()));
            pargs.push_back(std::max<qint64>(offset - ownTotal, 0));
            for (const Json& r : rows("SELECT m.uid FROM catalog_medicines m WHERE " + scond +
                                          " ORDER BY m.name COLLATE NOCASE, m.uid LIMIT ? OFFSET ?",
                                      pargs))
                out["rows"].push_back(r);
        }
        return out;
    }

    // The store's page against the plain one: rows, order, totals and each own row's stock figures.
    void expectSame(const Repo::MedicineQuery& query) {
        const Json got = page(query), want = plain(query);
        ASSERT_EQ(got["rows"].size(), want["rows"].size());
        for (size_t i = 0; i < want["rows"].size(); ++i) {
            const Json &g = got["rows"][i], &w = want["rows"][i];
            ASSERT_EQ(g["uid"], w["uid"]) << "row " << i;
            if (asBool(g["catalog"])) continue;
            EXPECT_EQ(asDouble(g["stock"]), asDouble(w["stock"])) << textOf(g["uid"]).toStdString();
            EXPECT_EQ(asDouble(g["expired"]), asDouble(w["expired"]));
            EXPECT_EQ(asDouble(g["value"]), asDouble(w["value"]));
        }
        EXPECT_EQ(asInt(got["total"]), asInt(want["total"]));
        EXPECT_EQ(asInt(got["own"]), asInt(want["own"]));
    }

    QStringList m_barcodes;
    QHash<QString, Figures> m_stock;
};

Repo::MedicineQuery ask(const QString& q, const QString& filter = {}, std::optional<qint64> limit = std::nullopt,
                        std::optional<qint64> offset = std::nullopt) {
    Repo::MedicineQuery m;
    m.q = q;
    m.filter = filter;
    m.limit = limit;
    m.offset = offset;
    return m;
}

}  // namespace

TEST_F(CatalogueSearchTest, IndexedSearchAnswersAsThePlainQuery) {
    generate();
    const QStringList texts = {
        "",
        "Pana",
        "pana",
        "PANADOL",
        "ora",
        "tab",
        "Tab Syrup",
        "dol 1",
        "аспи",
        "АСПИ",
        "рин",
        "βιτα",
        "پیناڈول",
        "阿司匹林",
        "💊",
        "💊 m",
        "50%",
        "%",
        "_",
        "x_y",
        "a\\b",
        "\\",
        "\"q\"",
        "\"",
        "*",
        "'",
        "a",
        "Ор",
        "İlaç",
        "ilaç",
        "STRASSE",
        "straße",
        "8900000042",
        "890000004",
        "770",
        "7730",
        "6610",
        "  Zinc  ",
        "Ibu PROFEN",
        "mg 3",
        QString(10000, 'a'),
        QString(600, QChar(0x0434)) + "x",
        "%_%_",
        "Syrup 50% x_y",
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        expectSame(ask(text));
        expectSame(ask(text, {}, 7, 3));
    }
    for (const QString filter : {"all", "inactive", "low", "out", "expired"}) {
        SCOPED_TRACE(filter.toStdString());
        expectSame(ask({}, filter, 50));
        expectSame(ask("ora", filter, 20, 5));
        expectSame(ask(" mg", filter, 30, 40));
        expectSame(ask("Pana", filter));
    }
    Repo::MedicineQuery byCategory = ask("ora");
    byCategory.category = "cat1";
    expectSame(byCategory);
    byCategory.catalog = false;
    expectSame(byCategory);
    // A page that straddles the own products and the shared ones.
    const qint64 own = asInt(plain(ask("Pana"))["own"]);
    expectSame(ask("Pana", {}, 10, own - 4));
}

// A thousand random queries in ten parts of a hundred, so that no one test runs long: every part
// draws the whole sequence and asks its own hundred.
class CatalogueRandomSearchTest : public CatalogueSearchTest, public ::testing::WithParamInterface<int> {};

TEST_P(CatalogueRandomSearchTest, ThousandRandomQueriesAnswerAsThePlainQuery) {
    generate();
    const int part = GetParam();
    std::mt19937 rng(20241214);
    for (int n = 0; n < 1000; ++n) {
        Repo::MedicineQuery query;
        switch (below(rng, 6)) {
            case 0:  // a piece of a name, any case
            case 1: {
                const QString name = nameOf(rng);
                const QList<uint> chars = name.toUcs4();
                const int from = below(rng, int(chars.size()));
                const int len = 1 + below(rng, 6);
                const QList<uint> part = chars.mid(from, len);
                QString piece = QString::fromUcs4(reinterpret_cast<const char32_t*>(part.constData()), part.size());
                query.q = below(rng, 2) ? piece.toUpper() : piece.toLower();
                break;
            }
            case 2:  // a barcode whole, or cut short
                query.q = pick(rng, m_barcodes);
                if (below(rng, 2)) query.q.chop(1 + below(rng, 4));
                break;
            case 3:
                query.q = pick(rng, kParts);
                break;
            case 4:
                query.q = pick(rng, kParts) + QLatin1Char(' ') + pick(rng, kParts);
                break;
            default:
                break;
        }
        if (below(rng, 5) == 0) query.filter = pick(rng, {"all", "inactive", "low", "out", "expired"});
        if (below(rng, 5) == 0) query.category = QStringLiteral("cat%1").arg(below(rng, 3));
        if (below(rng, 4) == 0) query.catalog = below(rng, 2) == 0;
        query.limit = 1 + below(rng, 60);  // the default page of 1000 is in the table of cases
        if (below(rng, 3) == 0) query.offset = below(rng, 200);
        SCOPED_TRACE(QStringLiteral("query %1: \"%2\" filter %3 limit %4 offset %5")
                         .arg(n)
                         .arg(query.q, query.filter)
                         .arg(query.limit.value_or(-1))
                         .arg(query.offset.value_or(-1))
                         .toStdString());
        if (n / 100 != part) continue;
        expectSame(query);
        if (HasFatalFailure() || HasNonfatalFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, CatalogueRandomSearchTest, ::testing::Range(0, 10));

// Every write reaches the index at once: the next search sees it.
TEST_F(CatalogueSearchTest, EveryWriteIsVisibleToTheNextSearch) {
    const auto found = [&](const QString& q) { return names(page(ask(q))["rows"]); };
    const QString uid = product("Panadol Extra", Json::object({{"sku", "8901"}}));
    EXPECT_EQ(found("adol ex"), QStringList{"Panadol Extra"});
    EXPECT_EQ(found("8901"), QStringList{"Panadol Extra"});

    runTask(Repo::job(&Repo::saveMedicine, Json::object({{"name", "Calpol Syrup"}, {"price", 10}, {"sku", "8902"}}),
                      std::optional<QString>(uid)));
    EXPECT_EQ(found("adol ex"), QStringList{});
    EXPECT_EQ(found("8901"), QStringList{});
    EXPECT_EQ(found("pol syr"), QStringList{"Calpol Syrup"});
    EXPECT_EQ(found("8902"), QStringList{"Calpol Syrup"});

    runTask(Repo::job(&Repo::deleteMedicine, uid));
    EXPECT_EQ(found("pol syr"), QStringList{});

    // A page of the shared list as the catalogue sync writes it: new rows, a changed name, a removal.
    sharedProduct("s1", "Shared Brufen", "5501");
    sharedProduct("s2", "Shared Disprin", "5502");
    EXPECT_EQ(found("brufen"), QStringList{"Shared Brufen"});
    sql("UPDATE sync_flag SET applying = 1");
    sql("INSERT OR REPLACE INTO catalog_medicines(uid, name, generic, sku, unit, price, active) VALUES ('s1', "
        "'Shared Nurofen', '', '5501', '', 7, 1)");
    sql("DELETE FROM catalog_medicines WHERE uid = 's2'");
    sql("UPDATE sync_flag SET applying = 0");
    EXPECT_EQ(found("brufen"), QStringList{});
    EXPECT_EQ(found("nurofen"), QStringList{"Shared Nurofen"});
    EXPECT_EQ(found("disprin"), QStringList{});

    // Taken over: listed once, as the shop's own, and the edit of its own copy is what is found.
    runTask(Repo::job(&Repo::adoptMedicine, "s1"));
    const Json adopted = page(ask("nurofen"));
    ASSERT_EQ(adopted["rows"].size(), 1u);
    EXPECT_FALSE(asBool(adopted["rows"][0]["catalog"]));
    runTask(Repo::job(&Repo::saveMedicine, Json::object({{"name", "Nurofen Plus"}, {"price", 7}}),
                      std::optional<QString>("s1")));
    EXPECT_EQ(found("ofen pl"), QStringList{"Nurofen Plus"});
    EXPECT_EQ(asInt(page(ask("nurofen"))["total"]), 1);
}

TEST_F(CatalogueSearchTest, OneCharacterSymbolsAndVeryLongTextsAnswer) {
    product("A");
    product("Zinc 50% cream");
    product(QString(499, 'b') + "!");
    sharedProduct("s1", "Shared %_ thing");
    const auto found = [&](const QString& q) { return names(page(ask(q))["rows"]); };
    EXPECT_EQ(found("a"), (QStringList{"A", "Zinc 50% cream", "Shared %_ thing"}));
    EXPECT_EQ(found("%"), (QStringList{"Zinc 50% cream", "Shared %_ thing"}));
    EXPECT_EQ(found("%_"), QStringList{"Shared %_ thing"});
    EXPECT_EQ(found("*\"'"), QStringList{});
    // Of a text longer than the store seeks, its start decides.
    EXPECT_EQ(found(QString(499, 'b') + "!" + QString(9500, 'x')), QStringList{QString(499, 'b') + "!"});
    EXPECT_EQ(found(QString(10000, 'z')), QStringList{});
}

// A page's batches are gathered product by product: uids that are prefixes of one another, batches
// entered out of order and products without any keep each product's own figures and prices.
TEST_F(CatalogueSearchTest, BatchesOfNeighbouringProductsStayWithTheirProduct) {
    const QStringList uids = {"p", "p1", "p10", "p2", "q"};
    for (const QString& uid : uids)
        sql("INSERT INTO medicines(uid, name, price, cost, active) VALUES (?, ?, 10, 4, 1)",
            Json::array({uid, QString("Tab " + uid)}));
    // uid, product, expiry, price, quantity: interleaved across the products on purpose.
    const std::tuple<const char*, const char*, const char*, double, double> batches[] = {
        {"b1", "p10", "", 12, 5},         {"b2", "p", "2999-01-01", 11, 3},
        {"b3", "p1", "2001-01-01", 9, 7}, {"b4", "p10", "2999-01-01", 14, 2},
        {"b5", "p", "", 0, -1},           {"b6", "p1", "", 13, 4},
        {"b7", "p2", "", 15, 0},
    };
    for (const auto& [uid, product, expiry, price, qty] : batches) {
        sql("INSERT INTO batches(uid, medicine_uid, batch_no, expiry, cost, price) VALUES (?, ?, '', ?, 2, ?)",
            Json::array({uid, product, expiry, price}));
        sql("INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason) "
            "VALUES (?, ?, ?, '2024-05-01', ?, 'purchase')",
            Json::array({std::string("m") + uid, product, uid, qty}));
    }
    expectSame(ask(""));
    expectSame(ask("Tab p1"));
    const Json got = page(ask(""));
    // price_min, price_max, next_price of each product, from its own sellable batches only.
    const QHash<QString, std::tuple<double, double, double>> prices = {
        {"p", {11, 11, 11}}, {"p1", {13, 13, 13}}, {"p10", {12, 14, 14}}, {"p2", {10, 10, 10}}, {"q", {10, 10, 10}}};
    ASSERT_EQ(got["rows"].size(), size_t(uids.size()));
    for (const Json& r : got["rows"]) {
        const auto [lo, hi, next] = prices.value(textOf(r["uid"]));
        SCOPED_TRACE(textOf(r["uid"]).toStdString());
        EXPECT_EQ(asDouble(r["price_min"]), lo);
        EXPECT_EQ(asDouble(r["price_max"]), hi);
        EXPECT_EQ(asDouble(r["next_price"]), next);
    }
}

TEST_F(CatalogueSearchTest, FewMatchesKeepTheDatabasesNameOrder) {
    // Case twins (a tie the uid settles), letters outside ASCII that the order does not fold, names
    // with a NUL inside, and prefixes; a shared product among them.
    const std::pair<const char*, std::string> rows[] = {
        {"u5", "abc tab"},
        {"u1", "ABC Tab"},
        {"u7", std::string("abc\0a", 5)},
        {"u2", std::string("abc\0z", 5)},
        {"u0", "Abc"},
        {"u6", "abc\xc3\xa9"},
        {"u3", "abc\xc3\x89"},
        {"u4", "abc Tab"},
    };
    for (const auto& [uid, name] : rows)
        sql("INSERT INTO medicines(uid, name, price, cost, active) VALUES (?, ?, 10, 4, 1)", Json::array({uid, name}));
    sql("INSERT INTO catalog_medicines(uid, name, price, active) VALUES ('s1', 'ABC shared', 9, 1)");
    // All on one page (ordered after the read), and in pages of three (ordered by the statement).
    expectSame(ask("abc"));
    for (const qint64 offset : {0, 3, 6}) expectSame(ask("abc", {}, 3, offset));
    const Json got = page(ask("abc"));
    ASSERT_EQ(got["rows"].size(), 9u);
    EXPECT_EQ(asInt(got["total"]), 9);
}

// The slim list is the full list of products(catalog) field for field (values and their JSON types) on
// the fields it keeps, in the same order and for any limit; the levels, kinds and pictures the
// generated shop leaves plain are set on some products first.
TEST_F(CatalogueSearchTest, SlimListIsTheFullListOnItsFields) {
    generate();
    sql("UPDATE medicines SET pack_size = 100, strip_size = 10, pack_unit = 'Box', buy_unit = 'pack', "
        "sell_unit = 'strip', unit = 'Tab' WHERE rowid % 4 = 0");
    sql("UPDATE medicines SET strip_size = 12, strip_unit = '', sell_unit = 'bogus', icon = 'pill' WHERE rowid % 6 = "
        "1");
    sql("UPDATE medicines SET item_kind = 'raw', name_ur = 'kachha' WHERE rowid % 11 = 2");
    sql("UPDATE medicines SET is_addon = 1, track_serial = 1, image_v = 3 WHERE rowid % 9 = 3");
    sql("UPDATE medicines SET item_kind = 'other', cost = '2.5', price = 'x' WHERE rowid % 13 = 4");
    const QStringList kept = {"uid",        "name",         "generic",    "category",      "sku",          "unit",
                              "price",      "cost",         "icon",       "pack_unit",     "pack_size",    "strip_unit",
                              "strip_size", "buy_unit",     "sell_unit",  "strip_barcode", "pack_barcode", "item_kind",
                              "name_ur",    "track_serial", "is_addon",   "image_v",       "stock",        "is_low",
                              "price_min",  "price_max",    "next_price", "catalog",       "batches"};
    for (const bool catalog : {false, true}) {
        const Json full = runTask(Repo::job(&Repo::products, catalog));
        ASSERT_GT(full.size(), 1000u);
        // Past the own products for the buying side, at the raw ones dropped, the whole list and beyond.
        for (const std::optional<qint64> limit :
             {std::optional<qint64>(1), std::optional<qint64>(40), std::optional<qint64>(2900),
              std::optional<qint64>(3000), std::optional<qint64>(qint64(full.size()) + 400), std::optional<qint64>()}) {
            SCOPED_TRACE(std::to_string(catalog) + " " + std::to_string(limit.value_or(-1)));
            const Json slim = runTask(Repo::job(&Repo::slimProducts, catalog, limit));
            const Json& rows = slim["rows"];
            // The rows read before the raw ones are dropped decide where the list stops.
            size_t n = 0;
            while (n < full.size() && n < rows.size() && textOf(full[n]["uid"]) == textOf(rows[n]["uid"])) ++n;
            ASSERT_EQ(n, rows.size());
            EXPECT_EQ(asBool(slim["more"]), limit && rows.size() < full.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                const Json& s = rows[i];
                const Json& f = full[i];
                QStringList keys;
                for (auto it = s.begin(); it != s.end(); ++it) keys << QString::fromStdString(it.key());
                QStringList expected = kept;
                if (!f.contains("icon")) expected.removeAll("icon");
                ASSERT_EQ(keys, expected) << textOf(f["uid"]).toStdString();
                for (const QString& k : expected)
                    ASSERT_EQ(s[toStd(k)].dump(), f[toStd(k)].dump())
                        << textOf(f["uid"]).toStdString() << " " << k.toStdString();
            }
        }
    }
}

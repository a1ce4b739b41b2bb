// Prices, costs and quantities beyond what the store keeps, and searches beyond SQLite's pattern limit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "catalogue_fixture.h"
#include "core/rounding.h"

using namespace kasro;
using kasro::test::apiErrorOf;
using kasro::test::CatalogueTest;
using kasro::test::runTask;

namespace {

// Adds two helpers to the catalogue fixture: a product save that goes through the store's job
// path, and a row count that reads a whole table.
class StoreLimitsTest : public CatalogueTest {
protected:
    // With no uid the body creates a product; with a uid it edits that product.
    Json save(const Json& body, std::optional<QString> uid = std::nullopt) {
        return runTask(Repo::job(&Repo::saveMedicine, body, std::move(uid)));
    }
    // The table name is pasted into the SQL text, so it takes only the fixed table names these
    // tests pass.
    qint64 count(const char* table) {
        return asInt(value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))));
    }
};

}  // namespace

// Huge values, of either sign up to the largest double, must come back finite from both rounding
// helpers and from the store's own round2.
TEST(StoreRounding, AFiniteValueNeverRoundsToInfinity) {
    const double max = std::numeric_limits<double>::max();
    for (const double x : {1e308, -1e308, max, -max, 1e306, 4.5e15}) {
        EXPECT_TRUE(std::isfinite(round2(x))) << x;
        EXPECT_TRUE(std::isfinite(round4(x))) << x;
        EXPECT_TRUE(std::isfinite(Repo::round2(x))) << x;
    }
    // 1e308 has no room for decimals, so it is returned as it came in.
    EXPECT_EQ(round2(1e308), 1e308);  // too large to hold decimals: unchanged
    // 2.00005 sits on the half at the fourth decimal, and it is expected to go up to 2.0001.
    EXPECT_DOUBLE_EQ(round4(2.00005), 2.0001);
    EXPECT_TRUE(std::isnan(round2(std::nan(""))));
}

// Quantity text clamps at a billion either way: both infinities and 1e308 read as beyond the
// limit, NaN reads as "0", and values inside the limit print plainly.
TEST(StoreRounding, ShortageQuantitiesNeverReadInfOrNan) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double qty;
        const char* text;
    } cases[] = {{inf, "more than 1000000000"},
                 {-inf, "less than -1000000000"},
                 {1e308, "more than 1000000000"},
                 {std::nan(""), "0"},
                 {1e9, "1000000000"},
                 {2.5, "2.5"}};
    for (const auto& c : cases) EXPECT_EQ(Repo::_qtyText(c.qty), c.text) << c.qty;
}

// Each case puts one amount past the limit, whether as a number or as numeric text, too high or
// too low. The save must fail with that field's message and status 400.
TEST_F(StoreLimitsTest, AProductWithAnAmountBeyondTheLimitIsRefusedAndNothingIsWritten) {
    const QString kept = product("Kept", Json::object({{"cost", 2}}));
    // Taken after the kept product is saved, so it counts only what the refused saves might add.
    const qint64 changes = Repo::changeCounter();
    const char* price = "The selling price is too large";
    const char* cost = "The cost price is too large";
    const char* opening = "The opening stock is too large";
    const struct {
        Json body;
        bool edit;
        const char* message;
    } cases[] = {
        {{{"name", "A"}, {"price", 1e308}}, false, price},
        {{{"name", "A"}, {"price", "1e308"}}, false, price},
        {{{"name", "A"}, {"price", -2e9}}, false, price},
        {{{"name", "A"}, {"price", 1000000000.01}}, false, price},
        {{{"name", "A"}, {"cost", 1e308}}, false, cost},
        {{{"name", "A"}, {"opening", {{"qty", 5}, {"cost", 1e308}}}}, false, cost},
        {{{"name", "A"}, {"cost", 3}, {"opening", {{"qty", 5}, {"cost", 1e308}}}}, false, cost},
        {{{"name", "A"}, {"opening", {{"qty", 1e308}}}}, false, opening},
        {{{"name", "A"}, {"opening", {{"qty", "1e308"}, {"batch_no", "B1"}}}}, false, opening},
        {{{"name", "A"}, {"reorder_level", 1e308}}, false, "The low-stock level is too large"},
        {{{"name", "Kept"}, {"cost", 1e308}}, true, cost},
        {{{"name", "Kept"}, {"price", 1e308}}, true, price},
    };
    for (const auto& c : cases) {
        // The edit cases aim at the existing "Kept" product, so a refused edit is checked as well
        // as a refused create.
        const ApiException e = apiErrorOf([&] { save(c.body, c.edit ? std::optional<QString>(kept) : std::nullopt); });
        EXPECT_EQ(e.message, c.message) << c.body.dump();
        EXPECT_EQ(e.status, 400) << c.body.dump();
    }
    // Only the kept product remains. No refused save left a product, a batch or a stock move
    // behind.
    EXPECT_EQ(count("medicines"), 1);
    EXPECT_EQ(count("batches"), 0);
    EXPECT_EQ(count("stock_moves"), 0);
    EXPECT_DOUBLE_EQ(asDouble(value("SELECT cost FROM medicines WHERE uid = ?", Json::array({kept}))), 2);
    // An unchanged counter shows the refused saves did not count as changes.
    EXPECT_EQ(Repo::changeCounter(), changes);

    // The limit itself is kept.
    const QString big = textOf(save(Json::object(
        {{"name", "Big"}, {"price", 1e9}, {"cost", -1e9}, {"opening", {{"qty", 1e9}, {"cost", 1e9}}}}))["uid"]);
    // A cost of -1e9 and an opening of 1e9 are accepted, so the limit includes its own magnitude
    // on both sides. The opening is written as stock moves that add up to exactly 1e9.
    EXPECT_DOUBLE_EQ(
        asDouble(value("SELECT SUM(qty_delta) FROM stock_moves WHERE medicine_uid = ?", Json::array({big}))), 1e9);
}

// Every n here is refused by the user-facing actions and by the lower-level writers: 1e308,
// infinity, NaN, and one past a billion.
TEST_F(StoreLimitsTest, StockActionsRefuseQuantitiesBeyondTheLimit) {
    const QString med = product("Flour", Json::object({{"item_kind", "raw"}}));
    const QString batch = receive(med, 10);
    const double inf = std::numeric_limits<double>::infinity();
    const qint64 moves = count("stock_moves");
    for (const double n : {1e308, inf, std::nan(""), 1e9 + 1}) {
        EXPECT_EQ(apiErrorOf([&] { runTask(Repo::job(&Repo::adjustBatch, batch, n, QString())); }).message,
                  "Enter the units on the shelf.")
            << n;
        EXPECT_EQ(apiErrorOf([&] { runTask(Repo::job(&Repo::useRaw, med, n, QString())); }).message,
                  "Enter how much was used")
            << n;
        // The move writer and the allocation refuse what a caller let through, rather than skip it.
        EXPECT_EQ(apiErrorOf([&] {
                      write([&](Txn& t) {
                          // Multiplying by 1e300 turns each n into infinity or NaN; for example,
                          // (1e9 + 1) × 1e300 overflows to infinity. The move writer therefore
                          // always sees a non-finite quantity.
                          Repo::_move(t, med, batch, QStringLiteral("adjust"), Repo::toDb(), {}, n * 1e300);
                      });
                  }).message,
                  "Enter a valid quantity")
            << n;
        EXPECT_EQ(apiErrorOf([&] {
                      write([&](Txn& t) {
                          Repo::Taken taken;
                          // The allocation is handed n itself, with no scaling.
                          Repo::_allocate(t, med, QStringLiteral("Flour"), std::nullopt, taken, 1, n);
                      });
                  }).message,
                  "Enter a valid quantity")
            << n;
    }
    // No move was written by any of the refused calls.
    EXPECT_EQ(count("stock_moves"), moves);
    // A billion exactly is still a valid count on the shelf.
    EXPECT_TRUE(asBool(runTask(Repo::job(&Repo::adjustBatch, batch, 1e9, QString()))["ok"]));
}

// The product name is long enough that a query built from it can be cut to the search length and
// still match it. Each case checks product search and batch search together.
TEST_F(StoreLimitsTest, ASearchLongerThanSqlitePatternLimitStillAnswers) {
    const QString name = QStringLiteral("Panadol ") + QString(600, QLatin1Char('x'));
    const QString med = product(name);
    receive(med, 4, {}, 1, 0, QStringLiteral("B1"));
    const struct {
        QString q;
        int found;  // products and batches found
    } cases[] = {
        {name + QString(60000, QLatin1Char('x')), 1},  // longer than 50,000 bytes: its start is sought
        {QString(26000, QLatin1Char('_')), 0},         // escaped, the pattern alone would pass 50,000 bytes
        {QString(20000, QChar(0x0628)), 0},            // two bytes a character in UTF-8
        {QString(499, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QString(9000, QLatin1Char('y')),
         1},  // the cut falls inside a character made of two halves
    };
    for (const auto& c : cases) {
        Repo::MedicineQuery products;
        products.q = c.q;
        // Both the product page total and the batch list must agree with the expected count.
        EXPECT_EQ(asInt(page(products)["total"]), c.found) << c.q.size();
        Repo::BatchQuery batches;
        batches.q = c.q;
        EXPECT_EQ(runTask(Repo::job(&Repo::batches, batches)).size(), size_t(c.found)) << c.q.size();
    }
    // 600 '%' signs are first cut to kSearchLength characters. Each kept sign becomes two
    // characters when escaped, and the pattern has two more characters around it.
    EXPECT_EQ(Repo::_contains(QString(600, QLatin1Char('%'))).size(), 2 + 2 * Repo::kSearchLength);
}

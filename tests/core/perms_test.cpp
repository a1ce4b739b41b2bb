/*
 * Checks the permission catalogue and its helpers: renaming of an old area, which names a role
 * ends up with, cleaning and default cashier grants, reading grant lists from JSON, and dropping
 * cost fields from page data.
 */
#include "core/perms.h"

#include <gtest/gtest.h>

namespace kasro {
namespace {

// Builds a QStringList from UTF-8 literals so expected lists read compactly.
QStringList L(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names) out << QString::fromUtf8(n);
    return out;
}

// Slices at fixed indices pin the catalogue order, which the outputs of clean and effective
// follow.
TEST(Perms, CatalogueHasThirtyTwoNamesInOrder) {
    const QStringList& all = Perms::all();
    ASSERT_EQ(all.size(), 32);
    EXPECT_EQ(all.first(), "sales");
    EXPECT_EQ(all.mid(0, 4), L({"sales", "sales.add", "sales.delete", "quotations"}));
    EXPECT_EQ(all.mid(14, 2), L({"inventory", "inventory.edit"}));
    EXPECT_EQ(all.mid(23, 2), L({"reports", "accounts"}));
    EXPECT_EQ(all.mid(28), L({"sale.price", "sale.discount", "sale.udhaar", "cost.view"}));
    EXPECT_EQ(Perms::areas().size(), 9u);
    EXPECT_EQ(Perms::extras().back().label, "See cost price, stock value and profit");
}

// Only the whole area name or its dotted prefix is renamed; "categoriesx" keeps its spelling.
TEST(Perms, NormalizeMapsTheOldAreaName) {
    EXPECT_EQ(Perms::normalize("categories"), "medicines");
    EXPECT_EQ(Perms::normalize("categories.add"), "medicines.add");
    EXPECT_EQ(Perms::normalize("categoriesx"), "categoriesx");
    EXPECT_EQ(Perms::normalize("sales.add"), "sales.add");
}

// grants is optional so an absent list can be told apart from an empty one.
struct EffectiveCase {
    const char* role;
    std::optional<QStringList> grants;
    QStringList expected;
};

TEST(Perms, EffectiveByRoleAndGrantList) {
    const QStringList none;
    // Owner gets everything in every case; a manager with no list or an area-only list gets
    // everything, while an action adds its area; a cashier's areas expand to their default actions
    // plus the three sale extras, an empty list leaves only the extras and no list leaves nothing;
    // another role gets only its actions and their areas.
    const EffectiveCase cases[] = {
        {"owner", std::nullopt, Perms::all()},
        {"owner", QStringList{}, Perms::all()},
        {"owner", L({"sales.add"}), Perms::all()},
        {"manager", std::nullopt, Perms::all()},
        {"manager", L({"sales"}), Perms::all()},
        {"manager", L({"sales.add"}), L({"sales", "sales.add"})},
        {"cashier", L({"sales", "customers", "reports"}),
         L({"sales", "sales.add", "customers", "customers.add", "customers.edit", "reports", "sale.price",
            "sale.discount", "sale.udhaar"})},
        {"cashier", QStringList{}, L({"sale.price", "sale.discount", "sale.udhaar"})},
        {"cashier", std::nullopt, none},
        {"cashier", L({"medicines.add", "categories.add"}), L({"medicines", "medicines.add"})},
        {"clerk", L({"sales"}), none},
        {"clerk", L({"sales.add"}), L({"sales", "sales.add"})},
        {"Owner", std::nullopt, none},  // roles compare exactly
    };
    for (const auto& c : cases) EXPECT_EQ(Perms::effective(QString::fromUtf8(c.role), c.grants), c.expected) << c.role;
}

TEST(Perms, CleanKeepsKnownNamesWithTheirAreas) {
    // Duplicates collapse, unknown names drop, an action pulls in its area, and the result follows
    // catalogue order, so cost.view moves to the end.
    EXPECT_EQ(Perms::clean(L({"cost.view", "sales.add", "sales.add", "nonsense"})),
              L({"sales", "sales.add", "cost.view"}));
    EXPECT_EQ(Perms::clean(L({"sale.price"})), L({"sale.price"}));  // "sale" is no area
    // A cashier never gets delete or cost.view by default; unknown areas are skipped.
    EXPECT_EQ(Perms::defaultCashier(L({"inventory", "bogus", "accounts"})),
              L({"inventory", "inventory.edit", "accounts", "accounts.add", "accounts.edit", "sale.price",
                 "sale.discount", "sale.udhaar"}));
}

TEST(Perms, GrantListReadsOnlyAList) {
    EXPECT_FALSE(Perms::grantsOf(Json("sales")).has_value());
    EXPECT_FALSE(Perms::grantsOf(Json()).has_value());
    // Only a JSON array counts as a list; non-string entries become their text, so 5 becomes "5".
    EXPECT_EQ(Perms::grantsOf(Json::array({"sales", 5, true})), L({"sales", "5", "true"}));
}

TEST(Perms, StripCostCopiesWithoutCostFieldsAtEveryDepth) {
    const Json page = Json::parse(R"({"rows":[{"name":"A","cost":2,"profit":1,"batches":[{"value":3,"qty":1}]}],
                                     "total":1,"sum":{"margin":4,"cogs":1,"stock_value":9,"expired_value":1,"amount":7}})");
    // The keys cost, profit, value, margin, cogs, stock_value and expired_value go at every depth,
    // including inside arrays; other keys stay.
    const Json stripped = Perms::stripCost(page);
    EXPECT_EQ(stripped, Json::parse(R"({"rows":[{"name":"A","batches":[{"qty":1}]}],"total":1,"sum":{"amount":7}})"));
    EXPECT_TRUE(page["rows"][0].contains("cost"));  // the input is untouched
    EXPECT_EQ(Perms::stripCost(Json(5)), Json(5));
    // A string value is kept even when it spells a cost key, because only object keys are matched.
    EXPECT_EQ(Perms::stripCost(Json("cost")), Json("cost"));
    // In place: the same fields go, the rest keeps its order.
    Json held = page;
    Perms::dropCost(held);
    EXPECT_EQ(held, stripped);
}

}  // namespace
}  // namespace kasro

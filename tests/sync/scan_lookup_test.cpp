/*
 * Checks that a scanned code is matched against the SKUs of the shop's own products.
 */
#include <gtest/gtest.h>

#include "app_state/session_fixture.h"
#include "core/records.h"
#include "data/scan.h"
#include "data/store.h"

namespace kasro::test {
namespace {

using ScanLookupTest = SessionTest;

TEST_F(ScanLookupTest, LooksTheCodeUpAmongTheShopsProducts) {
    // Made to order: sellable without stock.
    for (const Json& p : {Json{{"name", "Tea"}, {"price", 10}, {"item_kind", "made"}, {"sku", "0400638133393"}},
                          Json{{"name", "Rice"}, {"price", 90}, {"item_kind", "made"}, {"sku", "RICE-5"}}})
        runTask(Repo::job(&Repo::saveMedicine, p, std::nullopt));
    // The 12-digit code finds the product whose 13-digit SKU is the same code with a leading zero.
    // An unknown code and a blank code find nothing.
    const auto match = runTask(lookUpBarcode("400638133393"));
    ASSERT_TRUE(match);
    EXPECT_EQ(asStr(match->product["name"]), "Tea");
    EXPECT_FALSE(runTask(lookUpBarcode("NOPE-1")));
    EXPECT_FALSE(runTask(lookUpBarcode("  ")));
}

}  // namespace
}  // namespace kasro::test

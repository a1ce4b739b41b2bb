#include "core/biz_kinds.h"

#include <gtest/gtest.h>

namespace kasro {
namespace {

TEST(BizKinds, FeaturesOfEachKind) {
    const QStringList features{"expiry", "kitchen", "serial", "variants", "weight"};
    const std::pair<const char*, const char*> cases[] = {
        // kind -> the features it has, in the order above
        {"", "expiry kitchen serial variants weight"},
        {"bakery", "expiry kitchen weight"},
        {"meat", "expiry kitchen weight"},
        {"jewellery", "serial variants"},
        {"cosmetics", "expiry variants"},
        {"pharmacy", "expiry"},
        {"salon", ""},
        {"stationery", ""},
        {"florist", ""},  // a kind from a newer service switches the table's features off
    };
    for (const auto& [kind, expected] : cases) {
        QStringList on;
        for (const QString& f : features)
            if (kindHasFeature(QString::fromUtf8(kind), f)) on << f;
        EXPECT_EQ(on.join(' '), QString::fromUtf8(expected)) << kind;
    }
    EXPECT_TRUE(kindHasFeature("salon", "loyalty"));  // an unknown feature is on for every kind
    EXPECT_TRUE(kindHasFeature("florist", "loyalty"));
}

TEST(BizKinds, LabelsAndOrder) {
    ASSERT_EQ(bizKinds().size(), 19u);
    EXPECT_EQ(bizKinds().front().first, "general");
    EXPECT_EQ(bizKinds().back().first, "wholesale");
    EXPECT_EQ(bizKindLabel(""), "Not set: show everything");
    EXPECT_EQ(bizKindLabel("bakery"), "Bakery and sweets");
    EXPECT_EQ(bizKindLabel("florist"), "florist");
    EXPECT_EQ(kindFeatures().size(), 5u);
}

}  // namespace
}  // namespace kasro

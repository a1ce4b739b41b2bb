// Options, combinations, pick keys and the stored options text of variant products.
#include <gtest/gtest.h>

#include "core/json.h"
#include "screens/products/product_form_model.h"
#include "screens/products/product_parts.h"

namespace kasro::test {
namespace {

// Names each pick under the fixed base "Shirt".
QStringList namesOf(const QList<Pick>& picks) {
    QStringList out;
    for (const Pick& p : picks) out << variantName("Shirt", p);
    return out;
}

TEST(VariantOptions, CombinationsVaryTheLastOptionFastestAndSkipOptionsWithoutValues) {
    // No options, or only options without values, give no combinations at all.
    EXPECT_TRUE(combosOf({}).isEmpty());
    EXPECT_TRUE(combosOf({{"Colour", {}}, {"Size", {}}}).isEmpty());
    // Material has no values and is skipped instead of wiping out the product.
    const QList<Pick> two = combosOf({{"Colour", {"Red", "Blue"}}, {"Material", {}}, {"Size", {"S", "M"}}});
    EXPECT_EQ(namesOf(two),
              (QStringList{"Shirt - Red / S", "Shirt - Red / M", "Shirt - Blue / S", "Shirt - Blue / M"}));
    EXPECT_EQ(two[0], (Pick{{"Colour", "Red"}, {"Size", "S"}}));

    // 2 x 3 x 2 = 12; C changes fastest, then B, so index 11 takes the last value of each option.
    const QList<Pick> twelve = combosOf({{"A", {"1", "2"}}, {"B", {"x", "y", "z"}}, {"C", {"p", "q"}}});
    ASSERT_EQ(twelve.size(), 12);
    EXPECT_EQ(twelve[0], (Pick{{"A", "1"}, {"B", "x"}, {"C", "p"}}));
    EXPECT_EQ(twelve[1], (Pick{{"A", "1"}, {"B", "x"}, {"C", "q"}}));
    EXPECT_EQ(twelve[11], (Pick{{"A", "2"}, {"B", "z"}, {"C", "q"}}));
}

// Keys are trimmed, lowercased "name=value" pairs joined by "|", ordered by the names' character
// codes: "Size" comes before "material" because capital letters sort first.
TEST(VariantOptions, PickKeysIgnoreOrderCaseAndBlanksButSortNamesByCharacterCode) {
    struct Case {
        Pick pick;
        const char* key;
    };
    const Case cases[] = {
        {{{"Size", " M "}, {"Colour", "Red"}}, "colour=red|size=m"},
        {{{"Colour", "Red"}, {"Size", "m"}}, "colour=red|size=m"},
        {{{"Colour", "red "}}, "colour=red"},
        {{{"material", "Cotton"}, {"Size", "L"}}, "size=l|material=cotton"},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(pickKey(c.pick), c.key) << c.key;
}

TEST(VariantOptions, NamesAndTheStoredTextAreWrittenToTheCharacter) {
    // The base is trimmed and followed by " - " and the values joined with " / ".
    EXPECT_EQ(variantName("  Polo Shirt ", {{"Colour", "Red"}}), "Polo Shirt - Red");
    EXPECT_EQ(variantName("Polo Shirt", {{"Colour", "Red"}, {"Size", "M"}}), "Polo Shirt - Red / M");
    // Material has no values, so it is left out of "all".
    EXPECT_EQ(
        optionsJson("Polo Shirt", {{"Colour", "Red"}, {"Size", "M"}},
                    {{"Colour", {"Red", "Blue"}}, {"Size", {"M"}}, {"Material", {}}}),
        R"({"base":"Polo Shirt","pick":{"Colour":"Red","Size":"M"},"all":[{"name":"Colour","values":["Red","Blue"]},{"name":"Size","values":["M"]}]})");
    // The pick is written as given, the base exactly as passed.
    EXPECT_EQ(optionsJson(" Tee ", {{"Size", " M "}}, {}), R"({"base":" Tee ","pick":{"Size":" M "},"all":[]})");
    EXPECT_EQ(ProductOption({"Size", {"M"}}).toJson().dump(), R"({"name":"Size","values":["M"]})");
}

TEST(VariantOptions, StoredOptionsAndPicksReadBackLeniently) {
    // Numbers and booleans become text; an entry named 7, one without values, and the bare string
    // are dropped; values are kept exactly, duplicates included.
    const Json all = Json::parse(
        R"([{"name":"Size","values":[32, "34", true]},{"name":7,"values":["x"]},{"name":"Fit"},"odd",{"name":"Colour","values":[" red ","red"]}])");
    const ProductOptions options = optionsFrom(all);
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0], (ProductOption{"Size", {"32", "34", "true"}}));
    EXPECT_EQ(options[1], (ProductOption{"Colour", {" red ", "red"}}));
    // An object where a list is expected reads as no options.
    EXPECT_TRUE(optionsFrom(Json::object()).isEmpty());

    EXPECT_EQ(pickFrom(Json::parse(R"({"Size":32,"Colour":"Red"})")), (Pick{{"Size", "32"}, {"Colour", "Red"}}));
    // A list where an object is expected reads as an empty pick.
    EXPECT_TRUE(pickFrom(Json::array()).isEmpty());
}

TEST(VariantOptions, MergingKeepsNamesExactValuesByTextAndColourAndSizeFirst) {
    // Colour and Size go first; names match exactly, so "colour" stays separate; " m " and "l"
    // match M and L after trimming and ignoring case, and the first spelling is kept.
    const ProductOptions merged = mergeOptions({{"Material", {"Cotton"}}, {"Size", {"M"}}},
                                               {{"colour", {"red"}}, {"Size", {" m ", "L", "l"}}, {"Colour", {"Red"}}});
    ASSERT_EQ(merged.size(), 4);
    EXPECT_EQ(merged[0], (ProductOption{"Colour", {"Red"}}));
    EXPECT_EQ(merged[1], (ProductOption{"Size", {"M", "L"}}));
    EXPECT_EQ(merged[2], (ProductOption{"Material", {"Cotton"}}));
    EXPECT_EQ(merged[3], (ProductOption{"colour", {"red"}}));

    const ProductOptions fromPicks =
        optionsOfPicks({{{"Size", "M"}, {"Colour", "Red"}}, {{"Size", "m "}, {"Colour", "Blue"}}});
    EXPECT_EQ(fromPicks, (ProductOptions{{"Size", {"M"}}, {"Colour", {"Red", "Blue"}}}));
}

TEST(VariantOptions, ColoursSizesAndRanks) {
    ASSERT_EQ(colourSwatches().size(), 19);
    ASSERT_EQ(sizePresets().size(), 5);
    EXPECT_EQ(sizePresets()[2].sizes.size(), 10);
    // The lookup trims and ignores case, but "skyblue" without the space matches no swatch.
    EXPECT_EQ(colourOf("  SKY BLUE "), QColor::fromRgba(0xFF7CC4F0));
    EXPECT_EQ(colourOf("Silver"), QColor::fromRgba(0xFFC4C8CC));
    EXPECT_FALSE(colourOf("skyblue").has_value());
    // Only the exact names Colour and Size get ranks 0 and 1; every other name, "colour" included,
    // gets 2.
    EXPECT_EQ(_rank("Colour"), 0);
    EXPECT_EQ(_rank("Size"), 1);
    EXPECT_EQ(_rank("colour"), 2);
    // Trims and ignores case but keeps inner spaces.
    EXPECT_TRUE(_has({"Red", "Blue"}, " RED "));
    EXPECT_FALSE(_has({"Sky blue"}, "Skyblue"));
}

TEST(VariantOptions, FamilyIdsAndGeneratedBarcodes) {
    const qint64 us = 1'797'000'123'456'789;
    const QString id = MedicineFormModel::familyId(us);
    // The first sixteen characters are the microseconds as zero-padded hex.
    EXPECT_EQ(id.left(16), QStringLiteral("%1").arg(quint64(us), 16, 16, QLatin1Char('0')));
    EXPECT_EQ(id.mid(16), QString::number(456 * 7919, 16));
    EXPECT_LE(id.size(), 22);
    // The stamp is the last eight digits of the milliseconds: 1797000123456 gives "00123456"; the
    // barcode then adds "2" before it and a three-digit index, "007", after it.
    EXPECT_EQ(MedicineFormModel::skuStamp(1'797'000'123'456), "00123456");
    EXPECT_EQ(MedicineFormModel::variantSku("00123456", 7), "200123456007");
}

}  // namespace
}  // namespace kasro::test

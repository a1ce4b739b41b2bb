/*
 * Checks the lenient readers that turn loosely typed JSON fields into text, numbers, flags, maps
 * and lists, and the limits around nesting depth. The copy readers are driven with maps tens of
 * thousands of levels deep to show they copy without recursion. Parsing is shown to refuse input
 * past kMaxJsonDepth with a 400 bad_request error, while malformed text only comes back discarded.
 * Further tests cover QString conversion, the shared DataBus revision and its synchronous changed
 * signal, and the record views that read fields in place and write them under the store's key
 * names.
 */
#include "core/records.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/record_views.h"
#include "data/api_exception.h"
#include "data/app_db.h"
#include "data/data_bus.h"
#include "data/parse_json.h"
#include "support/coro.h"

using namespace kasro;

TEST(Records, StrReadsTextFormsWithoutTrimming) {
    // asStr gives the JSON text form of numbers and flags; the second argument replaces both an
    // empty string and null, while whitespace passes through untouched.
    EXPECT_EQ(asStr(Json(0)), "0");
    EXPECT_EQ(asStr(Json(12.5)), "12.5");
    EXPECT_EQ(asStr(Json(true)), "true");
    EXPECT_EQ(asStr(Json(""), "x"), "x");
    EXPECT_EQ(asStr(Json(), "x"), "x");
    EXPECT_EQ(asStr(Json("  ")), "  ");
    EXPECT_EQ(asStr(Json()), "");
}

TEST(Records, StrOrNullTrimsAndGivesNoneForBlank) {
    // asStrOrNull trims first, so a blank string counts as missing just like null, and a number
    // still reads as its text.
    EXPECT_FALSE(asStrOrNull(Json("   ")).has_value());
    EXPECT_FALSE(asStrOrNull(Json()).has_value());
    EXPECT_EQ(asStrOrNull(Json(" a ")).value(), "a");
    EXPECT_EQ(asStrOrNull(Json(3)).value(), "3");
}

TEST(Records, NumbersParseLeniently) {
    struct Case {
        Json in;
        double num;
        qint64 whole;
    };
    // Each case checks asDouble and asInt together: strings are trimmed and parsed ("1e3" gives
    // 1000), asInt truncates toward zero (-7.9 gives -7), and text that is no number, non-finite
    // values, flags, null and maps all give 0.
    const Case cases[] = {
        {Json("12.5"), 12.5, 12},  {Json("abc"), 0, 0},       {Json(true), 0, 0},
        {Json("7.9"), 7.9, 7},     {Json("-7.9"), -7.9, -7},  {Json("nan"), 0, 0},
        {Json("inf"), 0, 0},       {Json("-Infinity"), 0, 0}, {Json(), 0, 0},
        {Json::object(), 0, 0},    {Json(42), 42, 42},        {Json(" 12 "), 12, 12},
        {Json("1e3"), 1000, 1000}, {Json(""), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.dump());
        EXPECT_DOUBLE_EQ(asDouble(c.in), c.num);
        EXPECT_EQ(asInt(c.in), c.whole);
    }
    // asNum keeps an integer an integer, even when it came as text, and a float stays a float.
    EXPECT_TRUE(asNum(Json(5)).is_number_integer());
    EXPECT_TRUE(asNum(Json("5")).is_number_integer());
    EXPECT_TRUE(asNum(Json(5.0)).is_number_float());
    EXPECT_EQ(asInt(Json(9007199254740993LL)), 9007199254740993LL);  // whole numbers stay exact
}

TEST(Records, BoolIsStrict) {
    // Only 1, true, "true" and "1" count as true; other spellings, other capitalisation and other
    // numbers are all false.
    EXPECT_TRUE(asBool(Json(1)));
    EXPECT_TRUE(asBool(Json("true")));
    EXPECT_TRUE(asBool(Json("1")));
    EXPECT_TRUE(asBool(Json(true)));
    for (const Json& v : {Json("yes"), Json("TRUE"), Json(0), Json(2), Json(), Json("0")}) {
        SCOPED_TRACE(v.dump());
        EXPECT_FALSE(asBool(v));
    }
}

TEST(Records, MapAndListCopy) {
    Json src = {{"a", 1}};
    // asMap returns an independent map, so writing the copy leaves src alone; a non-map input
    // yields an empty map rather than throwing.
    Json copy = asMap(src);
    copy["a"] = 2;
    EXPECT_EQ(src["a"], 1);
    EXPECT_TRUE(asMap(Json("x")).is_object());
    EXPECT_TRUE(asMap(Json()).empty());

    Json list = Json::array({Json{{"n", 1}}, Json("text"), Json{{"n", 2}}});
    // asList keeps only the map entries, in order, so the middle string is dropped and two maps
    // remain.
    Json maps = asList(list);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0]["n"], 1);
    EXPECT_EQ(maps[1]["n"], 2);
    EXPECT_TRUE(asList(Json::object()).empty());
}

namespace {

// {"a": {"a": ... {"a": [1, "x"]}}}: a map nested `levels` deep around a short list. Built and read
// with loops, since the value is too deep for anything recursive.
Json deepMap(int levels) {
    Json root = Json::object();
    Json* at = &root;
    // Each pass adds one map under "a" and steps into it, giving `levels` maps in all: deepMap(3)
    // is {"a":{"a":{"a":[1,"x"]}}}.
    for (int i = 1; i < levels; ++i) at = &((*at)["a"] = Json::object());
    (*at)["a"] = Json::array({1, "x"});
    return root;
}
int mapLevels(const Json& value, Json* leaf = nullptr) {
    int levels = 0;
    const Json* at = &value;
    // Counts maps by following the "a" key until it reaches something that is not a map, and
    // copies that value out as the leaf when asked.
    for (; at->is_object(); at = &(*at)["a"]) ++levels;
    if (leaf) *leaf = *at;
    return levels;
}

}  // namespace

TEST(Records, ReadersCopyAnyDepthWithoutRecursion) {
    const int kDeep = 50000;  // a recursive copy overflows the main thread's stack at about 20,000
    const Json source = deepMap(kDeep);
    Json copy = asMap(source);
    Json leaf;
    // The copy has the same 50000 levels and the same list at the bottom.
    EXPECT_EQ(mapLevels(copy, &leaf), kDeep);
    EXPECT_EQ(leaf, Json::array({1, "x"}));
    copy["a"] = 1;  // a copy, not a view
    EXPECT_EQ(mapLevels(source), kDeep);

    Json list = Json::array();  // filled by moves: a list literal would copy the deep map recursively
    list.push_back("text");
    list.push_back(deepMap(kDeep));
    list.push_back(Json{{"n", 2}});
    Json maps = asList(list);
    ASSERT_EQ(maps.size(), 2u);
    // The leading string is dropped, so the deep map moves to index 0.
    EXPECT_EQ(mapLevels(maps[0]), kDeep);
    EXPECT_EQ(maps[1], (Json{{"n", 2}}));

    // Order, kinds and mixed nesting survive the copy.
    const Json mixed = Json::parse(R"({"z": 1, "a": [{"k": [true, null, 2.5]}, []], "m": {}, "s": "t"})");
    // Comparing dumps checks key order as well as values.
    EXPECT_EQ(asMap(mixed).dump(), mixed.dump());
    EXPECT_EQ(asList(Json::array({mixed, mixed}))[1].dump(), mixed.dump());
    Json wrapped = mixed;  // past the depth where the copy stops using the library's own
    for (int i = 0; i < kMaxJsonDepth + 6; ++i) wrapped = Json{{"w", std::move(wrapped)}, {"i", i}};
    EXPECT_EQ(asMap(wrapped).dump(), wrapped.dump());

    // A value too deep to write out has no text form.
    EXPECT_EQ(asStr(source, "none"), "none");
    EXPECT_EQ(textOf(deepMap(kMaxJsonDepth - 1)).size(), (kMaxJsonDepth - 1) * 6 + 7);  // {"a": per level, then [1,"x"]
    // deepMap(kMaxJsonDepth) has one list inside the last map, which puts it one level past the
    // limit; one map fewer stays within it.
    EXPECT_TRUE(nestsDeeper(deepMap(kMaxJsonDepth), kMaxJsonDepth));
    EXPECT_FALSE(nestsDeeper(deepMap(kMaxJsonDepth - 1), kMaxJsonDepth));
}

TEST(Records, ADeepBodyIsReadOnTheDatabaseWorker) {
    const Json body = deepMap(100000);
    AppDb db(QStringLiteral(":memory:"));
    // The callable runs inside db.run, so the 100000-level copy and count happen on the database
    // worker's stack; runTask waits for the result.
    const int levels = kasro::test::runTask(db.run([&body](Db&) { return mapLevels(asMap(body)); }));
    EXPECT_EQ(levels, 100000);
}

TEST(Records, ParseRefusesNestingDeeperThanTheLimit) {
    // nested(3) is "[[[]]]", three arrays deep.
    auto nested = [](int levels) -> QByteArray { return QByteArray(levels, '[') + QByteArray(levels, ']'); };
    EXPECT_TRUE(parseJson(nested(kMaxJsonDepth)).is_array());
    // The second argument sets the limit, here 2; the object is one level deep and the brackets
    // inside its string are not counted.
    EXPECT_TRUE(parseJson("{\"a\": \"[[[[[[[[\\\"[[[[\"}", 2).is_object());  // brackets in texts do not count
    // Malformed or empty text comes back discarded instead of throwing; only excess depth throws.
    EXPECT_TRUE(parseJson("{not json").is_discarded());
    EXPECT_TRUE(parseJson("").is_discarded());
    // One level over, far over, an object wrapping a limit-depth array, and unclosed braces are
    // all refused for depth, even text that would never parse.
    const QList<QByteArray> tooDeep{nested(kMaxJsonDepth + 1), nested(1000000),
                                    QByteArray("{\"a\":") + nested(kMaxJsonDepth) + "}", QByteArray(500000, '{')};
    for (const QByteArray& text : tooDeep) {
        SCOPED_TRACE(text.left(80).toStdString());
        try {
            parseJson(text);
            ADD_FAILURE() << "not refused";
        } catch (const ApiException& e) {
            EXPECT_EQ(e.code, "bad_request");
            EXPECT_EQ(e.status, 400);
            EXPECT_EQ(e.message, "The data is nested too deeply to be read (more than 64 levels).");
        }
    }
    // With an explicit limit of 3, three levels pass and four throw.
    EXPECT_NO_THROW(parseJson(nested(3), 3));
    EXPECT_THROW(parseJson(nested(4), 3), ApiException);
}

TEST(Records, QStringConvertsBothWays) {
    Json r;
    r["name"] = QStringLiteral("Chāy");
    // Json stores a QString and gives it back unchanged, and dump writes the non-ASCII letter as
    // raw bytes instead of an escape.
    EXPECT_EQ(r["name"].get<QString>(), QStringLiteral("Chāy"));
    EXPECT_EQ(r.dump(), "{\"name\":\"Ch\xc4\x81y\"}");
}

TEST(DataBus, BumpRaisesRevisionAndNotifies) {
    auto& bus = DataBus::instance();
    // DataBus is one shared instance, so the test works from the current revision rather than a
    // fixed number.
    const qint64 before = bus.revision();
    bus.bump();  // no listener: only the revision moves
    EXPECT_EQ(bus.revision(), before + 1);
    QSignalSpy spy(&bus, &DataBus::changed);
    bus.bump();
    EXPECT_EQ(spy.count(), 1);  // synchronously, before bump returns
}

TEST(Records, FieldOfReadsInPlaceAndGivesNullOtherwise) {
    const Json row = Json::parse(R"({"name":"Tea","price":null,"lines":[1,2]})");
    EXPECT_EQ(&fieldOf(row, "lines"), &row["lines"]);  // the stored value, not a copy
    EXPECT_EQ(fieldOf(row, "name"), "Tea");
    EXPECT_TRUE(fieldOf(row, "price").is_null());
    // Null, scalars and arrays have no fields, even an array whose only entry is a map holding the
    // key.
    for (const Json& notMap : {Json(), Json(3), Json("text"), Json::array({Json::object({{"name", "Tea"}})})})
        EXPECT_TRUE(fieldOf(notMap, "name").is_null()) << notMap.dump();
    EXPECT_TRUE(fieldOf(row, "missing").is_null());
}

TEST(RecordViews, ReadInPlaceAndWriteUnderTheKeysTheStoreReads) {
    Json body = Json::object();
    // SaleBodyOut writes through to body; each accessor gives the slot under the store's key, such
    // as customer_uid for customerUid.
    const SaleBodyOut out(body);
    out.uid() = QStringLiteral("s1");
    // Assigning an empty Json stores an explicit null, which the dump below shows.
    out.customerUid() = Json();
    out.accountCode() = QStringLiteral("1000");
    out.lines() = Json::array();
    Json line = Json::object();
    BillLineOut(line).medicineUid() = QStringLiteral("m1");
    BillLineOut(line).qty() = 2;
    out.lines() = Json::array({line});
    EXPECT_EQ(body.dump(),
              R"({"uid":"s1","customer_uid":null,"account_code":"1000","lines":[{"medicine_uid":"m1","qty":2}]})");

    const SaleBody in(body);
    // SaleBody reads in place: lines refers to the stored array itself.
    EXPECT_EQ(&in.lines().get(), &body["lines"]);
    EXPECT_EQ(textOf(BillLine(in.lines().get()[0]).medicineUid()), "m1");
    // A missing field, or a body that is no map, reads as null and leaves the refusal to the reader.
    EXPECT_TRUE(in.discount().get().is_null());
    const Json notMap = Json::array({body});
    EXPECT_TRUE(SaleBody(notMap).uid().get().is_null());
    const Json voucher = Json::parse(R"({"kind":"expense","amount":"12.5","party":7})");
    EXPECT_EQ(textOf(VoucherBody(voucher).kind()), "expense");
    // textOf gives a number's text, so party 7 reads as "7".
    EXPECT_EQ(textOf(VoucherBody(voucher).party()), "7");
    EXPECT_TRUE(VoucherBody(voucher).note().get().is_null());
}

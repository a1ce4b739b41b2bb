#include "data/records.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "data/data_bus.h"

using namespace kasro;

TEST(Records, StrReadsTextFormsWithoutTrimming) {
    EXPECT_EQ(asStr(Json(0)), "0");
    EXPECT_EQ(asStr(Json(12.5)), "12.5");
    EXPECT_EQ(asStr(Json(true)), "true");
    EXPECT_EQ(asStr(Json(""), "x"), "x");
    EXPECT_EQ(asStr(Json(), "x"), "x");
    EXPECT_EQ(asStr(Json("  ")), "  ");
    EXPECT_EQ(asStr(Json()), "");
}

TEST(Records, StrOrNullTrimsAndGivesNoneForBlank) {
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
    EXPECT_TRUE(asNum(Json(5)).is_number_integer());
    EXPECT_TRUE(asNum(Json("5")).is_number_integer());
    EXPECT_TRUE(asNum(Json(5.0)).is_number_float());
    EXPECT_EQ(asInt(Json(9007199254740993LL)), 9007199254740993LL);  // whole numbers stay exact
}

TEST(Records, BoolIsStrict) {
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
    Json copy = asMap(src);
    copy["a"] = 2;
    EXPECT_EQ(src["a"], 1);
    EXPECT_TRUE(asMap(Json("x")).is_object());
    EXPECT_TRUE(asMap(Json()).empty());

    Json list = Json::array({Json{{"n", 1}}, Json("text"), Json{{"n", 2}}});
    Json maps = asList(list);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0]["n"], 1);
    EXPECT_EQ(maps[1]["n"], 2);
    EXPECT_TRUE(asList(Json::object()).empty());
}

TEST(Records, QStringConvertsBothWays) {
    Json r;
    r["name"] = QStringLiteral("Chāy");
    EXPECT_EQ(r["name"].get<QString>(), QStringLiteral("Chāy"));
    EXPECT_EQ(r.dump(), "{\"name\":\"Ch\xc4\x81y\"}");
}

TEST(DataBus, BumpRaisesRevisionAndNotifies) {
    auto& bus = DataBus::instance();
    const qint64 before = bus.revision();
    bus.bump();  // no listener: only the revision moves
    EXPECT_EQ(bus.revision(), before + 1);
    QSignalSpy spy(&bus, &DataBus::changed);
    bus.bump();
    EXPECT_EQ(spy.count(), 1);  // synchronously, before bump returns
}

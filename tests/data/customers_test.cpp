#include <gtest/gtest.h>

#include "sales_fixture.h"
#include "support/api_error.h"

using namespace kasro;
using kasro::test::apiErrorOf;

// ---------------------------------------------------------------- the party body

TEST(PartyBody, ReadsTrimmedTextsAndALenientOpeningBalance) {
    const Json body = Json::parse(R"({"name": "  Ali Khan ", "phone": " 0300 ", "email": " a@b.pk ", "address": null,
        "opening_balance": " 12.125 ", "note": 7, "extra": "ignored"})");
    const Json rec = Repo::_party(body);
    EXPECT_EQ(rec.dump(),
              R"({"name":"Ali Khan","phone":"0300","address":"","opening_balance":12.13,"note":"7","active":1})");
    const Json supplier = Repo::_party(body, true);
    EXPECT_EQ(textOf(supplier["email"]), "a@b.pk");
    // The email sits between phone and address, as the supplier form stores it.
    std::vector<std::string> keys;
    for (auto it = supplier.begin(); it != supplier.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"name", "phone", "email", "address", "opening_balance", "note", "active"}));
    EXPECT_DOUBLE_EQ(
        asDouble(Repo::_party(Json::parse(R"({"name": "A", "opening_balance": "abc"})"))["opening_balance"]), 0);
    EXPECT_DOUBLE_EQ(
        asDouble(Repo::_party(Json::parse(R"({"name": "A", "opening_balance": -200})"))["opening_balance"]), -200);
}

TEST(PartyBody, RefusesABlankNameAndAnEndlessBalance) {
    for (const char* bad : {R"({})", R"({"name": "   "})", R"({"name": null})", R"([1, 2])", R"("Ali")"}) {
        const ApiException e = apiErrorOf([&] { Repo::_party(Json::parse(bad)); });
        EXPECT_EQ(e.message, "Enter a name") << bad;
        EXPECT_EQ(e.status, 400) << bad;
    }
    const ApiException e = apiErrorOf([] { Repo::_party(Json::parse(R"({"name": "A", "opening_balance": 1e12})")); });
    EXPECT_EQ(e.status, 400);
}

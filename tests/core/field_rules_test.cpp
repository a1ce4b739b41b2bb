// The account forms' field rules, case by case.
#include "core/field_rules.h"

#include <gtest/gtest.h>

namespace kasro {
namespace {

struct Case {
    FieldMessage (*rule)(const QString&);
    QString text;
    std::optional<QString> message;  // none: valid
};

TEST(FieldRules, EachRuleJudgesItsCases) {
    const QString bad = QStringLiteral("Enter a valid email");
    const QString shopChars = QStringLiteral("Use letters, numbers and . , & ' - ( ) / # only");
    const QString realPhone = QStringLiteral("Enter a real phone number, like 0300 1234567");
    const std::vector<Case> cases = {
        {&emailRule, " owner@kasro.pk ", std::nullopt},
        {&emailRule, "   ", "Enter your email"},
        {&emailRule, "shop@mail", bad},
        {&emailRule, "x y@z.pk", bad},
        {&emailRule, "a@b@c.pk", bad},
        {&emailRule, "a@b.", bad},
        {&emailRule, QString::fromUtf8("a\u00A0b@c.pk"), bad},  // a no-break space counts as a blank
        {&passwordRule, "abcd", "At least 6 characters"},
        {&passwordRule, "abcde", "At least 6 characters"},
        {&passwordRule, "      ", std::nullopt},  // not trimmed
        {&passwordRule, QString(100, 'p'), std::nullopt},
        {&passwordRule, QString(101, 'p'), "At most 100 characters"},
        {&phoneRule, "0321 7654321", std::nullopt},
        {&phoneRule, "0300-1234567", std::nullopt},
        {&phoneRule, "+92 300 123 4567", std::nullopt},
        {&phoneRule, "0300.1234567", "Enter a valid phone number"},
        {&phoneRule, "(0300) 1234567", "Enter a valid phone number"},
        {&phoneRule, "12345", realPhone},
        {&phoneRule, "123456", realPhone},
        {&phoneRule, "1234567", std::nullopt},
        {&phoneRule, QString(16, '1'), realPhone},
        {&phoneRule, "  ", "Enter the shop phone number"},
        {&personNameRule, "Z", "Name must be 2 to 50 letters"},
        {&personNameRule, "Z   ", "Name must be 2 to 50 letters"},
        {&personNameRule, "Sara3", "Use letters only"},
        {&personNameRule, "Sara    Khan", std::nullopt},
        {&personNameRule, QString::fromUtf8("O'Brien-Smith Jr."), std::nullopt},
        {&personNameRule, QString::fromUtf8("علی رضا"), std::nullopt},
        {&personNameRule, QString(51, 'a'), "Name must be 2 to 50 letters"},
        {&shopNameRule, "2024", shopChars},
        {&shopNameRule, "12 34", shopChars},
        {&shopNameRule, "Fresh Mart!", shopChars},
        {&shopNameRule, "A.B, C&D's (Shop) 1/2 #3-x", std::nullopt},
        {&shopNameRule, QString::fromUtf8("دکان ۱"), std::nullopt},
        {&shopNameRule, "X", "Name must be 2 to 50 characters"},
        {&shopNameRule, QString(25, 'a') + "     " + QString(25, 'b'), "Name must be 2 to 50 characters"},
        {&shopNameRule, QString(24, 'a') + "     " + QString(25, 'b'), std::nullopt},  // 50 after collapsing
    };
    for (const Case& c : cases) EXPECT_EQ(c.rule(c.text), c.message) << c.text.toStdString();
}

TEST(FieldRules, LengthsCountUtf16Units) {
    // One emoji is two UTF-16 units: three of them make six.
    EXPECT_EQ(passwordRule(QString::fromUtf8("😀😀😀")), std::nullopt);
    EXPECT_EQ(passwordRule(QString::fromUtf8("😀😀")), QStringLiteral("At least 6 characters"));
}

// The one test of a real phone number, and the rule of every phone field built on it: an empty
// field passes the rule (a required field says so itself), anything else must look real.
TEST(FieldRules, PhoneNumbersThatLookRealAndThoseThatDoNot) {
    const QString notReal = QStringLiteral("Enter a real phone number, like 0300 1234567");
    const std::vector<std::pair<const char*, bool>> cases{
        {"0300-1234567", true},  // local mobile
        {"0321 7654321", true},  // local mobile with a blank
        {"0512345678", true},    // landline, 10 digits
        {"05112345678", true},   // landline, 11 digits
        {"+92 300 1234567", true},
        {"923001234567", true},
        {"0092 300 1234567", true},
        {"00000000000", false},   // one digit repeated
        {"0333 3333333", false},  // seven of one digit in a row
        {"03001111111", false},
        {"0300 123456", false},  // too short
        {"12", false},
        {"0300-12345678", false},  // a mobile one digit too long
        {"3001234567", false},     // no leading 0
    };
    for (const auto& [text, real] : cases) {
        const QString t = QString::fromUtf8(text);
        EXPECT_EQ(phoneLooksReal(t), real) << text;
        EXPECT_EQ(realPhoneRule(t), real ? std::nullopt : std::optional<QString>(notReal)) << text;
    }
    EXPECT_EQ(phoneLooksReal(""), false);
    EXPECT_EQ(realPhoneRule("  "), std::nullopt);
}

}  // namespace
}  // namespace kasro

#include "core/lang.h"
#include "core/tr.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <set>

#include "support/coro.h"

using namespace kasro;
using kasro::test::runTask;

namespace {

// Keeps the language and the settings seam of the one Lang as each test found them.
class LangTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = Json::object();
        Lang::instance().readSettings = [this]() -> QCoro::Task<Json> {
            ++reads;
            if (failRead) throw std::runtime_error("store closed");
            co_return saved;
        };
        Lang::instance().saveSettings = [this](Json change) -> QCoro::Task<> {
            saves.push_back(change);
            if (failSave) throw std::runtime_error("disk full");
            for (auto it = change.begin(); it != change.end(); ++it) saved[it.key()] = it.value();
            co_return;
        };
        runTask(Lang::instance().set(QStringLiteral("en")));
        saves.clear();
    }
    void TearDown() override {
        runTask(Lang::instance().set(QStringLiteral("en")));
        Lang::instance().readSettings = []() -> QCoro::Task<Json> { co_return Json::object(); };
        Lang::instance().saveSettings = [](Json) -> QCoro::Task<> { co_return; };
    }
    static void urdu() { runTask(Lang::instance().set(QStringLiteral("ur"))); }

    Json saved;
    std::vector<Json> saves;
    int reads = 0;
    bool failRead = false;
    bool failSave = false;
};

QSet<QString> placeholders(const QString& text) {
    static const QRegularExpression re(QStringLiteral("\\{\\w+\\}"));
    QSet<QString> out;
    for (auto it = re.globalMatch(text); it.hasNext();) out.insert(it.next().captured());
    return out;
}

QString valueIn(int table, const QString& key) {
    for (const auto& [k, v] : i18n::tables().at(size_t(table - 1)).pairs)
        if (k == key) return v;
    return {};
}

}  // namespace

TEST(TranslationTables, LoadFromResourcesInOrderWithoutProblems) {
    EXPECT_TRUE(i18n::loadProblems().isEmpty()) << i18n::loadProblems().join(QLatin1Char('\n')).toStdString();
    const auto& tables = i18n::tables();
    ASSERT_EQ(tables.size(), 12u);
    EXPECT_EQ(tables.front().name, "01-first.json");
    EXPECT_EQ(tables.back().name, "12-product-form.json");
    for (size_t i = 1; i < tables.size(); ++i) EXPECT_LT(tables[i - 1].name, tables[i].name);
}

TEST(TranslationTables, NoKeyTwiceInATableAndEveryValueKeepsItsPlaceholders) {
    for (const auto& table : i18n::tables()) {
        std::set<QString> keys;
        for (const auto& [key, value] : table.pairs) {
            EXPECT_TRUE(keys.insert(key).second) << table.name.toStdString() << ": " << key.toStdString();
            EXPECT_EQ(placeholders(key), placeholders(value)) << key.toStdString() << " -> " << value.toStdString();
            EXPECT_FALSE(value.trimmed().isEmpty()) << key.toStdString();
        }
    }
}

TEST(TranslationTables, ParserReportsAKeyTwiceAndKeepsFileOrder) {
    QStringList problems;
    const auto table = i18n::parseTable(QStringLiteral("t.json"),
                                        R"({"b": "B", "a": {"a": "x"}, "b": "B2", "c": "C"})", &problems);
    ASSERT_EQ(problems.size(), 2) << problems.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(problems[0].contains(QLatin1String("\"b\" occurs twice"))) << problems[0].toStdString();
    EXPECT_TRUE(problems[1].contains(QLatin1String("\"a\" has no text value"))) << problems[1].toStdString();
    ASSERT_EQ(table.pairs.size(), 2u);
    EXPECT_EQ(table.pairs[0].first, "b");
    EXPECT_EQ(table.pairs[1].first, "c");

    problems.clear();
    i18n::parseTable(QStringLiteral("t.json"), "[1, 2]", &problems);
    EXPECT_EQ(problems.size(), 1);
}

TEST(TranslationTables, CancelAndSaveHaveNoEntry) {
    EXPECT_TRUE(i18n::urduOf(QStringLiteral("Cancel")).isNull());
    EXPECT_TRUE(i18n::urduOf(QStringLiteral("Save")).isNull());
}

TEST(TranslationTables, EarlierTableWinsOverLaterDuplicates) {
    // The losing wordings are really in the later tables, so the order is what decides.
    struct Case { const char* key; int winner; const char* value; int loser; const char* lost; };
    const Case cases[] = {
        {"Try again", 1, "Dobara koshish karein", 2, "Dobara koshish"},
        {"Required", 2, "Zaroori hai", 12, "Zaroori"},
        {"Other", 2, "Deegar", 12, "Koi aur"},
        {"Kg", 2, "Kg", 12, "Kilo"},
        {"Remove {name}?", 2, "{name} ko hatayein?", 11, "{name} hatayein?"},
    };
    for (const auto& c : cases) {
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(valueIn(c.winner, key), QString::fromUtf8(c.value)) << c.key;
        EXPECT_EQ(valueIn(c.loser, key), QString::fromUtf8(c.lost)) << c.key;
        EXPECT_EQ(i18n::urduOf(key), QString::fromUtf8(c.value)) << c.key;
    }
}

TEST(TranslationTables, TellingRows) {
    const std::pair<const char*, const char*> rows[] = {
        {"Try again", "Dobara koshish karein"},
        {"Required", "Zaroori hai"},
        {"Other", "Deegar"},
        {"Kg", "Kg"},
        {"Remove {name}?", "{name} ko hatayein?"},
        {"Serial / IMEI: {n} of {q}", "Serial / IMEI: {q} mein se {n}"},
        {"{amount} moved from {from} to {to}", "{from} se {to} mein {amount} muntaqil"},
        {"Branch of {main}", "{main} ki branch"},
        {"Last {n} days", "Pichle {n} din"},
        {"1 customer", "1 gahak"},
        {"{n} customers", "{n} gahak"},
        {"1 day left", "1 din baqi"},
        {"{n} days left", "{n} din baqi"},
        {"to", "se"},
        {"and", "aur"},
        {"Online", "Online"},
        {"STOCK", "MAAL AUR STOCK"},
        {"Welcome back", "Khush aamdeed"},
        {"Forgot password?", "Password bhool gaye?"},
        {"6-digit code", "6 hindson ka code"},
        {"Cash", "Naqd"},
    };
    for (const auto& [key, value] : rows) EXPECT_EQ(i18n::urduOf(QString::fromUtf8(key)), QString::fromUtf8(value)) << key;
}

TEST_F(LangTest, EnglishKeepsTextsAndFillsPlaceholders) {
    EXPECT_EQ(kasro::tr(QStringLiteral("Last {n} days"), {{"n", 7}}), "Last 7 days");
    EXPECT_EQ(kasro::tr(QStringLiteral("Try again")), "Try again");
    EXPECT_EQ(kasro::tr(QStringLiteral("Cash")), "Cash");
}

TEST_F(LangTest, UrduLooksUpThenFills) {
    urdu();
    EXPECT_EQ(kasro::tr(QStringLiteral("Last {n} days"), {{"n", 7}}), "Pichle 7 din");
    EXPECT_EQ(kasro::tr(QStringLiteral("Serial / IMEI: {n} of {q}"), {{"n", 2}, {"q", 5}}), "Serial / IMEI: 5 mein se 2");
    EXPECT_EQ(kasro::tr(QStringLiteral("{amount} moved from {from} to {to}"),
                        {{"amount", "Rs 500"}, {"from", "Cash"}, {"to", "Bank"}}),
              "Cash se Bank mein Rs 500 muntaqil");
    EXPECT_EQ(kasro::tr(QStringLiteral("Try again")), "Dobara koshish karein");
    EXPECT_EQ(kasro::tr(QStringLiteral("Other")), "Deegar");
    EXPECT_EQ(kasro::tr(QStringLiteral("Cancel")), "Cancel");
    EXPECT_EQ(kasro::tr(QStringLiteral("Save")), "Save");
}

TEST_F(LangTest, OnlyTheExactKeyIsTranslated) {
    urdu();
    EXPECT_EQ(kasro::tr(QStringLiteral("Cash")), "Naqd");
    for (const char* near : {"cash", "CASH", "Cash ", " Cash", "Cash."})
        EXPECT_EQ(kasro::tr(QString::fromUtf8(near)), QString::fromUtf8(near)) << near;
    // A sentence joined at run time finds no entry.
    EXPECT_EQ(kasro::tr(QStringLiteral("Remove Ali?")), "Remove Ali?");
}

TEST_F(LangTest, ArgumentValues) {
    urdu();
    EXPECT_EQ(kasro::tr(QStringLiteral("Remove {name}?"), {{"name", nullptr}}), " ko hatayein?");
    EXPECT_EQ(kasro::tr(QStringLiteral("Remove {name}?")), "{name} ko hatayein?");
    EXPECT_EQ(kasro::tr(QStringLiteral("Serial / IMEI: {n} of {q}"), {{"n", 2}}), "Serial / IMEI: {q} mein se 2");
    EXPECT_EQ(kasro::tr(QStringLiteral("Last {n} days"), {{"n", 2.5}}), "Pichle 2.5 din");
    EXPECT_EQ(kasro::tr(QStringLiteral("Last {n} days"), {{"n", "7"}}), "Pichle 7 din");
    // Each argument works on the text as the previous one left it, in the map's order.
    EXPECT_EQ(kasro::tr(QStringLiteral("{a} {b}"), {{"a", "{b}"}, {"b", "x"}}), "x x");
    EXPECT_EQ(kasro::tr(QStringLiteral("{a} {b}"), {{"b", "x"}, {"a", "{b}"}}), "{b} x");
    EXPECT_EQ(kasro::tr(QStringLiteral("{n}/{n}"), {{"n", 3}}), "3/3");
}

TEST_F(LangTest, SetNormalisesSavesAndSignalsOnlyOnChange) {
    QSignalSpy spy(&Lang::instance(), &Lang::changed);
    runTask(Lang::instance().set(QStringLiteral("en")));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(saves.empty());

    urdu();
    EXPECT_TRUE(Lang::instance().isUrdu());
    EXPECT_EQ(Lang::instance().code(), "ur");
    EXPECT_EQ(spy.count(), 1);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], Json({{"app_lang", "ur"}}));

    urdu();  // already current: nothing saved, nothing rebuilt
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(saves.size(), 1u);

    for (const char* code : {"fr", "", "UR", "urdu"}) {
        runTask(Lang::instance().set(QString::fromUtf8(code)));
        EXPECT_FALSE(Lang::instance().isUrdu()) << code;
        EXPECT_EQ(Lang::instance().code(), "en");
        urdu();
    }
    EXPECT_EQ(saves.back(), Json({{"app_lang", "ur"}}));
    EXPECT_EQ(saves[1], Json({{"app_lang", "en"}}));
}

TEST_F(LangTest, FailedSaveKeepsTheSwitch) {
    failSave = true;
    urdu();
    EXPECT_TRUE(Lang::instance().isUrdu());
}

TEST_F(LangTest, LoadAppliesAStoredUrdu) {
    QSignalSpy spy(&Lang::instance(), &Lang::changed);
    saved = Json({{"app_lang", "ur"}});
    runTask(Lang::instance().load());
    EXPECT_TRUE(Lang::instance().isUrdu());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(saves.empty());
    runTask(Lang::instance().load());  // already Urdu: no second rebuild
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(LangTest, LoadLeavesEnglishOtherwise) {
    QSignalSpy spy(&Lang::instance(), &Lang::changed);
    for (const Json& stored : {Json({{"app_lang", "en"}}), Json({{"app_lang", ""}}), Json::object(),
                               Json({{"app_lang", nullptr}}), Json({{"app_lang", "ur "}})}) {
        saved = stored;
        runTask(Lang::instance().load());
        EXPECT_FALSE(Lang::instance().isUrdu()) << stored.dump();
    }
    failRead = true;
    runTask(Lang::instance().load());
    EXPECT_FALSE(Lang::instance().isUrdu());
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(LangTest, StoredEnglishDoesNotUndoUrdu) {
    urdu();
    saved = Json({{"app_lang", "en"}});
    runTask(Lang::instance().load());
    EXPECT_TRUE(Lang::instance().isUrdu());
}

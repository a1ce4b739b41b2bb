/*
 * Checks the translation layer: the numbered tables loaded from resources, the parser that reads
 * one table, exact-key lookup through i18n::urduOf and kasro::tr, placeholder filling, the
 * recording of texts with no entry, and the Lang singleton. Lang switches language, saves the
 * choice in the settings table and emits changed. The plain TEST cases look only at the tables.
 * LangTest cases share the one Lang instance over a fresh store, so the fixture puts the language
 * back to English before and after each one, keeping tests independent of their order. Tests that
 * swap the database Repo writes to, or Lang's settings hooks, must leave them as they found them.
 */
#include "core/tr.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <set>

#include "core/lang.h"
#include "data/store_fixture.h"
#include "support/coro.h"

using namespace kasro;
using kasro::test::runTask;

namespace {

// A fresh store for each test; the one Lang is put back to English before and after.
class LangTest : public kasro::test::StoreTest {
protected:
    // The language is switched before the row is deleted, so anything the switch saves is wiped.
    // Each test then starts in English with no app_lang row, which the first stored() check in
    // SetNormalisesSavesAndSignalsOnlyOnChange relies on.
    void SetUp() override {
        StoreTest::SetUp();
        runTask(Lang::instance().set(QStringLiteral("en")));
        sql(QStringLiteral("DELETE FROM settings WHERE key = 'app_lang'"));
    }
    void TearDown() override {
        // A test may have pointed Repo at the broken store. The fixture's own database is put back
        // first, so the reset to English and StoreTest's teardown work on a store that opens.
        Repo::useDb(m_db.get());
        runTask(Lang::instance().set(QStringLiteral("en")));
        StoreTest::TearDown();
    }
    // Runs the switch to Urdu to completion, including any save it makes, before the test goes on.
    static void urdu() { runTask(Lang::instance().set(QStringLiteral("ur"))); }
    // Reads the saved language straight from the settings table, bypassing Lang; a null Json means
    // there is no app_lang row.
    Json stored() {
        return job([](Db& c) { return c.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'app_lang'")); });
    }
    // Writes app_lang directly, around Lang, so a test can tell whether Lang later wrote over the
    // row or read from it.
    void store(const QString& value) {
        sql(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('app_lang', ?)"),
            Json::array({value}));
    }
    // A store whose file cannot be opened: every read and write fails.
    void breakStore() {
        // The path lies under /proc, where no folder can be made, so the database file cannot be
        // opened.
        m_broken = std::make_unique<AppDb>(QStringLiteral("/proc/kasro-no-such-folder/kasro.db"));
        Repo::useDb(m_broken.get());
        // Confirms that both a read and a write really throw before any test relies on the store
        // being broken.
        EXPECT_ANY_THROW(runTask(Repo::job(&Repo::getSettings)));
        EXPECT_ANY_THROW(runTask(Repo::job(&Repo::saveSettings, Json({{"app_lang", "ur"}}))));
    }
    // Owns the broken store for the rest of the test, since Repo::useDb is only handed a raw
    // pointer to it.
    std::unique_ptr<AppDb> m_broken;
};

// Collects each {word} marker once, as a set, so order and repeats do not matter: "{n}/{n}" gives
// just {"{n}"}. A translation may therefore reorder its placeholders, but it may not drop, add or
// rename one.
QSet<QString> placeholders(const QString& text) {
    static const QRegularExpression re(QStringLiteral("\\{\\w+\\}"));
    QSet<QString> out;
    for (auto it = re.globalMatch(text); it.hasNext();) out.insert(it.next().captured());
    return out;
}

// Looks a key up in one table by its 1-based number, as in the file names, so table 12 is
// tables()[11]. A number out of range makes .at throw, and a key that is absent gives a null
// QString.
QString valueIn(int table, const QString& key) {
    for (const auto& [k, v] : i18n::tables().at(size_t(table - 1)).pairs)
        if (k == key) return v;
    return {};
}

}  // namespace

// The problem list is printed on failure, so a broken table names itself in the test output.
TEST(TranslationTables, LoadFromResourcesInOrderWithoutProblems) {
    EXPECT_TRUE(i18n::loadProblems().isEmpty()) << i18n::loadProblems().join(QLatin1Char('\n')).toStdString();
    const auto& tables = i18n::tables();
    // Each area adds a numbered table of its own; every one loads, in the order of its number.
    ASSERT_GE(tables.size(), 17u);
    // The first and twelfth entries pin the numbering: index 11 holds the file that starts with
    // 12.
    EXPECT_EQ(tables.front().name, "01-first.json");
    EXPECT_EQ(tables[11].name, "12-product-form.json");
    std::set<QString> names;
    for (const auto& t : tables) names.insert(t.name);
    for (const char* name :
         {"13-stock-kit.json",      "14-documents.json",      "15-settings-cards.json", "16-staff-roles.json",
          "17-first-use.json",      "18-branches.json",       "19-datasync.json",       "20-product-form.json",
          "21-accounts-forms.json", "22-customers.json",      "23-settings.json",       "24-product-detail.json",
          "25-variants.json",       "26-purchase-entry.json", "27-money.json",          "28-help.json",
          "29-dashboard.json",      "30-sales-reports.json",  "31-catalogue.json",      "32-purchases-suppliers.json",
          "33-ledger.json"})
        EXPECT_TRUE(names.count(QString::fromLatin1(name))) << name;
    // Names must rise strictly. The two-digit prefixes make text order match number order, so
    // "01-first.json" sorts before "12-product-form.json".
    for (size_t i = 1; i < tables.size(); ++i) EXPECT_LT(tables[i - 1].name, tables[i].name);
}

TEST(TranslationTables, NoKeyTwiceInATableAndEveryValueKeepsItsPlaceholders) {
    for (const auto& table : i18n::tables()) {
        std::set<QString> keys;
        for (const auto& [key, value] : table.pairs) {
            // insert().second is false for a key already seen, so a repeated key is reported
            // together with its table's name.
            EXPECT_TRUE(keys.insert(key).second) << table.name.toStdString() << ": " << key.toStdString();
            // Key and value must carry the same set of markers. "Serial / IMEI: {n} of {q}"
            // becoming "{q} mein se {n}" passes, because only the order changes.
            EXPECT_EQ(placeholders(key), placeholders(value)) << key.toStdString() << " -> " << value.toStdString();
            // A value made only of blanks would show as nothing on screen, so it counts as a
            // failure.
            EXPECT_FALSE(value.trimmed().isEmpty()) << key.toStdString();
        }
    }
}

// The input has "b" twice and "a" mapped to an object. Each of these gives one problem, in the
// order met. Only pairs with text values survive, each key once and in file order, which leaves b
// and then c.
TEST(TranslationTables, ParserReportsAKeyTwiceAndKeepsFileOrder) {
    QStringList problems;
    const auto table =
        i18n::parseTable(QStringLiteral("t.json"), R"({"b": "B", "a": {"a": "x"}, "b": "B2", "c": "C"})", &problems);
    ASSERT_EQ(problems.size(), 2) << problems.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(problems[0].contains(QLatin1String("\"b\" occurs twice"))) << problems[0].toStdString();
    EXPECT_TRUE(problems[1].contains(QLatin1String("\"a\" has no text value"))) << problems[1].toStdString();
    ASSERT_EQ(table.pairs.size(), 2u);
    EXPECT_EQ(table.pairs[0].first, "b");
    EXPECT_EQ(table.pairs[1].first, "c");

    problems.clear();
    // A top level that is not an object gives a single problem, not one per element.
    i18n::parseTable(QStringLiteral("t.json"), "[1, 2]", &problems);
    EXPECT_EQ(problems.size(), 1);
}

// These two keys are left without an entry on purpose, so tr gives the English text back. The
// miss-recording test uses Cancel for the same reason.
TEST(TranslationTables, CancelAndSaveHaveNoEntry) {
    EXPECT_TRUE(i18n::urduOf(QStringLiteral("Cancel")).isNull());
    EXPECT_TRUE(i18n::urduOf(QStringLiteral("Save")).isNull());
}

TEST(TranslationTables, EarlierTableWinsOverLaterDuplicates) {
    // The losing wordings are really in the later tables, so the order is what decides.
    struct Case {
        const char* key;
        int winner;
        const char* value;
        int loser;
        const char* lost;
    };
    // Each row gives the table that should win, the winning value, and a later table holding a
    // different wording for the same key.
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
        // urduOf must answer with the winner's wording, which shows that the earlier table takes
        // precedence.
        EXPECT_EQ(i18n::urduOf(key), QString::fromUtf8(c.value)) << c.key;
    }
}

// Reference rows checked through urduOf alone. They cover reordered placeholders, singular and
// plural as separate keys, and entries whose value equals the key, such as "Online" and "Kg".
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
    for (const auto& [key, value] : rows)
        EXPECT_EQ(i18n::urduOf(QString::fromUtf8(key)), QString::fromUtf8(value)) << key;
}

// In English there is no lookup, only filling: "Last {n} days" with n = 7 gives "Last 7 days".
TEST_F(LangTest, EnglishKeepsTextsAndFillsPlaceholders) {
    EXPECT_EQ(kasro::tr(QStringLiteral("Last {n} days"), {{"n", 7}}), "Last 7 days");
    EXPECT_EQ(kasro::tr(QStringLiteral("Try again")), "Try again");
    EXPECT_EQ(kasro::tr(QStringLiteral("Cash")), "Cash");
}

// Lookup comes before filling, so arguments land wherever the Urdu wording puts them. "{n} of {q}"
// with n = 2 and q = 5 becomes "Serial / IMEI: 5 mein se 2".
TEST_F(LangTest, UrduLooksUpThenFills) {
    urdu();
    EXPECT_EQ(kasro::tr(QStringLiteral("Last {n} days"), {{"n", 7}}), "Pichle 7 din");
    EXPECT_EQ(kasro::tr(QStringLiteral("Serial / IMEI: {n} of {q}"), {{"n", 2}, {"q", 5}}),
              "Serial / IMEI: 5 mein se 2");
    EXPECT_EQ(kasro::tr(QStringLiteral("{amount} moved from {from} to {to}"),
                        {{"amount", "Rs 500"}, {"from", "Cash"}, {"to", "Bank"}}),
              "Cash se Bank mein Rs 500 muntaqil");
    EXPECT_EQ(kasro::tr(QStringLiteral("Try again")), "Dobara koshish karein");
    EXPECT_EQ(kasro::tr(QStringLiteral("Other")), "Deegar");
    // Keys with no entry come back unchanged even in Urdu.
    EXPECT_EQ(kasro::tr(QStringLiteral("Cancel")), "Cancel");
    EXPECT_EQ(kasro::tr(QStringLiteral("Save")), "Save");
}

// The match is exact, so case, surrounding spaces and trailing punctuation all make a different
// key.
TEST_F(LangTest, OnlyTheExactKeyIsTranslated) {
    urdu();
    EXPECT_EQ(kasro::tr(QStringLiteral("Cash")), "Naqd");
    for (const char* near : {"cash", "CASH", "Cash ", " Cash", "Cash."})
        EXPECT_EQ(kasro::tr(QString::fromUtf8(near)), QString::fromUtf8(near)) << near;
    // A sentence joined at run time finds no entry.
    EXPECT_EQ(kasro::tr(QStringLiteral("Remove Ali?")), "Remove Ali?");
}

// The expectations show four rules. A null argument fills as empty text. An argument that is not
// given leaves its marker in place. A number prints as given (2.5 stays 2.5). The text "7" fills
// exactly like the number 7.
TEST_F(LangTest, ArgumentValues) {
    urdu();
    EXPECT_EQ(kasro::tr(QStringLiteral("Remove {name}?"), {{"name", nullptr}}), " ko hatayein?");
    EXPECT_EQ(kasro::tr(QStringLiteral("Remove {name}?")), "{name} ko hatayein?");
    EXPECT_EQ(kasro::tr(QStringLiteral("Serial / IMEI: {n} of {q}"), {{"n", 2}}), "Serial / IMEI: {q} mein se 2");
    EXPECT_EQ(kasro::tr(QStringLiteral("Last {n} days"), {{"n", 2.5}}), "Pichle 2.5 din");
    EXPECT_EQ(kasro::tr(QStringLiteral("Last {n} days"), {{"n", "7"}}), "Pichle 7 din");
    // Each argument works on the text as the previous one left it, in the map's order.
    EXPECT_EQ(kasro::tr(QStringLiteral("{a} {b}"), {{"a", "{b}"}, {"b", "x"}}), "x x");
    // Here b is applied first, so its marker is already gone when a writes a new "{b}", and that
    // new marker stays in the output.
    EXPECT_EQ(kasro::tr(QStringLiteral("{a} {b}"), {{"b", "x"}, {"a", "{b}"}}), "{b} x");
    // Every occurrence of a marker is filled, not only the first one.
    EXPECT_EQ(kasro::tr(QStringLiteral("{n}/{n}"), {{"n", 3}}), "3/3");
}

// A set to the language already in use emits nothing and saves nothing. Each real change emits
// changed once and saves the code after normalising it.
TEST_F(LangTest, SetNormalisesSavesAndSignalsOnlyOnChange) {
    QSignalSpy spy(&Lang::instance(), &Lang::changed);
    runTask(Lang::instance().set(QStringLiteral("en")));  // already English
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(stored().is_null());

    urdu();
    EXPECT_TRUE(Lang::instance().isUrdu());
    EXPECT_EQ(Lang::instance().code(), "ur");
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(stored(), "ur");

    // The marker value shows whether the next set writes to the store; it must still be there
    // afterwards.
    store(QStringLiteral("marker"));
    urdu();  // already current: nothing saved, nothing rebuilt
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(stored(), "marker");

    // Any code other than exactly "ur" becomes English, including "UR" and "urdu". Each pass
    // switches back to Urdu so that the next set is a real change that saves.
    for (const char* code : {"fr", "", "UR", "urdu", "en"}) {
        runTask(Lang::instance().set(QString::fromUtf8(code)));
        EXPECT_FALSE(Lang::instance().isUrdu()) << code;
        EXPECT_EQ(Lang::instance().code(), "en");
        EXPECT_EQ(stored(), "en") << code;  // the normalised code is what is kept
        urdu();
    }
}

// The switch in memory holds even though the save throws inside the broken store.
TEST_F(LangTest, FailedSaveKeepsTheSwitch) {
    breakStore();
    urdu();
    EXPECT_TRUE(Lang::instance().isUrdu());
}

// load applies a stored "ur" through the same change path as set, so changed fires once and tr
// answers in Urdu. A second load finds nothing to change.
TEST_F(LangTest, LoadAppliesAStoredUrdu) {
    QSignalSpy spy(&Lang::instance(), &Lang::changed);
    store(QStringLiteral("ur"));
    runTask(Lang::instance().load());
    EXPECT_TRUE(Lang::instance().isUrdu());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(kasro::tr(QStringLiteral("Welcome back")), "Khush aamdeed");
    runTask(Lang::instance().load());  // already Urdu: no second rebuild
    EXPECT_EQ(spy.count(), 1);
}

// Only the exact stored "ur" switches the language. A missing, "en", empty, padded or upper-case
// value leaves English. An unreadable store lets load return without throwing, and without any
// signal.
TEST_F(LangTest, LoadLeavesEnglishOtherwise) {
    QSignalSpy spy(&Lang::instance(), &Lang::changed);
    runTask(Lang::instance().load());  // no setting at all
    EXPECT_FALSE(Lang::instance().isUrdu());
    for (const char* value : {"en", "", "ur ", "UR"}) {
        store(QString::fromUtf8(value));
        runTask(Lang::instance().load());
        EXPECT_FALSE(Lang::instance().isUrdu()) << value;
    }
    store(QStringLiteral("ur"));
    breakStore();
    runTask(Lang::instance().load());  // unreadable store: stays as it was
    EXPECT_FALSE(Lang::instance().isUrdu());
    EXPECT_EQ(spy.count(), 0);
}

// load only ever turns Urdu on: a stored "en" does not switch a running Urdu session back.
TEST_F(LangTest, StoredEnglishDoesNotUndoUrdu) {
    urdu();
    store(QStringLiteral("en"));
    runTask(Lang::instance().load());
    EXPECT_TRUE(Lang::instance().isUrdu());
}

// Each missed key is kept once, in first-seen order. These are not misses: a key with an entry
// (even one whose value equals the key), text with no letters, and text tr itself produced.
// Recording is global, so it is switched off at the end.
TEST(TranslationMisses, RecordsEachTextWithoutAnEntryOnceInOrder) {
    i18n::recordMisses(true);
    kasro::tr(QStringLiteral("Cancel"));     // no entry, on purpose
    kasro::tr(QStringLiteral("Online"));     // an entry that gives the text itself
    kasro::tr(QStringLiteral("Try again"));  // an entry
    kasro::tr(QStringLiteral("Nothing has {n} of this"), {{"n", 1}});
    kasro::tr(QStringLiteral("Cancel"));
    kasro::tr(QStringLiteral("try again"));  // case counts
    kasro::tr(QString());                    // no letters: nothing to translate
    kasro::tr(QStringLiteral("12,500 - 3"));
    // A text tr gave out, handed back to it (an element that translates what it is given).
    kasro::tr(kasro::tr(QStringLiteral("Last {n} days"), {{"n", 7}}));
    EXPECT_EQ(i18n::recordedMisses(), (QStringList{"Cancel", "Nothing has {n} of this", "try again"}));

    // Turning recording off keeps the list; turning it on again empties it.
    i18n::recordMisses(false);
    kasro::tr(QStringLiteral("Not recorded"));
    EXPECT_EQ(i18n::recordedMisses().size(), 3);
    i18n::recordMisses(true);  // starts afresh
    EXPECT_TRUE(i18n::recordedMisses().isEmpty());
    i18n::recordMisses(false);
}

// With both hooks null, Lang has no store. load leaves the language as it is, and set still
// switches but writes nothing, so the row put there by store() stays "ur" through both switches.
TEST_F(LangTest, WithoutSettingsHandedInTheSwitchStillHoldsAndLoadDoesNothing) {
    Lang& lang = Lang::instance();
    const auto read = lang.readSettings;
    const auto save = lang.saveSettings;
    lang.readSettings = nullptr;
    lang.saveSettings = nullptr;
    store(QStringLiteral("ur"));
    runTask(lang.load());  // nothing to read from: stays English
    EXPECT_FALSE(lang.isUrdu());
    urdu();
    EXPECT_TRUE(lang.isUrdu());
    EXPECT_EQ(stored(), "ur");  // the row written above, untouched
    runTask(lang.set(QStringLiteral("en")));
    EXPECT_EQ(stored(), "ur");
    // The hooks are put back by hand because TearDown does not reset them and every later test
    // shares this Lang.
    lang.readSettings = read;
    lang.saveSettings = save;
}

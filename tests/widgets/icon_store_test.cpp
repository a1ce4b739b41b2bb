/*
 * Tests the icon store directly: which names count as icons, how item names turn into search
 * words, how searches choose hosts, sets and order, and how icon loads are gathered into batches,
 * limited in flight, retried across hosts, built into drawings and cached in memory and on disk.
 * Each test runs against a fake service whose request log shows paths such as /h0/search or
 * /h1/mdi.json, so the host index and the set are read from the path. ManualTimers lets a test
 * hold the gathering timer, while _send, _reset, _running, _queued, _isMissing and _sendTimer
 * reach into the store's state.
 */
#include <QDir>
#include <QFile>
#include <QUrlQuery>
#include <atomic>

#include "item_icons_fixture.h"

namespace kasro {
namespace {

using test::FakeAnswer;
using test::FakeRequest;
using test::PictureTest;
using test::runTask;
using test::waitUntil;

// Builds an mdi set answer holding each name with the same body and a 24 by 24 size.
Json iconAnswer(const QStringList& names, const std::string& body = "<path d=\"M0 0h4v4H0z\"/>") {
    Json icons = Json::object();
    for (const QString& n : names) icons[toStd(n)] = {{"body", body}};
    return {{"prefix", "mdi"}, {"icons", icons}, {"width", 24}, {"height", 24}};
}

class IconStoreTest : public PictureTest {};

TEST_F(IconStoreTest, OnlyValidNamesAreIconsAndInvalidOnesAreNeverRequested) {
    // "mdi:" plus 77 letters is 81 characters and is rejected, while 76 letters, 80 characters, is
    // accepted.
    const QString longName = QStringLiteral("mdi:") + QString(77, QLatin1Char('a'));
    ASSERT_EQ(longName.size(), 81);
    // The accepted names here are lower-case set and icon parts with single hyphens, joined by one
    // colon; each rejected case breaks one of these: upper case, a space, a second colon, a
    // leading, trailing or doubled hyphen, path characters, excess length, or emptiness.
    const std::vector<std::pair<QString, bool>> cases = {{QStringLiteral("tabler:shopping-cart"), true},
                                                         {QStringLiteral("mdi:rice"), true},
                                                         {QStringLiteral("fluent-emoji-flat:cooked-rice"), true},
                                                         {QStringLiteral("mdi:") + QString(76, QLatin1Char('a')), true},
                                                         {QStringLiteral("Tabler:cart"), false},
                                                         {QStringLiteral("MDI:rice"), false},
                                                         {QStringLiteral("mdi cart"), false},
                                                         {QStringLiteral("mdi:cart:big"), false},
                                                         {QStringLiteral("mdi:cart-"), false},
                                                         {QStringLiteral("mdi:-rice"), false},
                                                         {QStringLiteral("mdi:a--b"), false},
                                                         {QStringLiteral("../x:y"), false},
                                                         {longName, false},
                                                         {QString(), false}};
    for (const auto& [name, valid] : cases) EXPECT_EQ(IconStore::isIcon(name), valid) << name.toStdString();

    // Loading an invalid name returns nothing at once: no timer starts, no request goes out, and
    // nothing is written to the icons folder.
    for (const auto& [name, valid] : cases) {
        if (valid) continue;
        EXPECT_EQ(loadIcon(name), std::nullopt);
    }
    EXPECT_FALSE(IconStore::_sendTimer()->isActive());
    EXPECT_EQ(service.requestCount(), 0u);
    // The data folder may be empty, or hold an icons folder that is itself empty.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty() ||
                QDir(dir.filePath(QStringLiteral("icons"))).isEmpty());

    // Colour is decided by the set, so noto counts and mdi does not.
    EXPECT_TRUE(IconStore::isColour(QStringLiteral("noto:rice")));
    EXPECT_FALSE(IconStore::isColour(QStringLiteral("mdi:rice")));
}

TEST_F(IconStoreTest, CleansItemNamesIntoSearchWords) {
    // Cleaning lower-cases, drops quantities with units, bracketed text, "Pack", a leading "The"
    // and extra spaces; a name that is only a quantity, or the name in another script, gives an
    // empty query.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("Surf Excel 500g Pack"), QStringLiteral("surf excel")},
        {QStringLiteral("Basmati Rice 5kg (Pack of 2)"), QStringLiteral("basmati rice")},
        {QStringLiteral("Milk 1.5 ltr"), QStringLiteral("milk")},
        {QStringLiteral("2 kg"), QString()},
        {QStringLiteral("500 g"), QString()},
        {QString::fromUtf8("چاول"), QString()},
        {QStringLiteral("  The  Green   Tea  "), QStringLiteral("green tea")}};
    for (const auto& [name, query] : cases) EXPECT_EQ(IconStore::queryOf(name), query) << name.toStdString();

    // Terms are the whole query, then its words from last to first; a one-letter query gives no
    // terms, so nothing is searched.
    EXPECT_EQ(IconStore::termsOf(QStringLiteral("basmati rice")),
              (QStringList{QStringLiteral("basmati rice"), QStringLiteral("rice"), QStringLiteral("basmati")}));
    EXPECT_EQ(IconStore::termsOf(QStringLiteral("tea")), QStringList{QStringLiteral("tea")});
    EXPECT_TRUE(IconStore::termsOf(QStringLiteral("t")).isEmpty());
}

TEST_F(IconStoreTest, SearchTriesTheWholeTextThenItsWordsAndStopsAtTheFirstAnswer) {
    // Only "chilli" has answers, so the search should stop there.
    service.setHandler([](const FakeRequest& r) {
        if (test::queryParam(r, "query") == "chilli")
            return FakeAnswer::json({{"icons", {"mdi:chili-mild", "noto:hot-pepper"}}});
        return FakeAnswer::json({{"icons", Json::array()}});
    });
    const QStringList found = runTask(IconStore::search(QStringLiteral("  Red Chilli Powder ")));
    // The noto icon is moved ahead of the mdi one although the answer lists it second.
    EXPECT_EQ(found, (QStringList{QStringLiteral("noto:hot-pepper"), QStringLiteral("mdi:chili-mild")}));
    std::vector<std::string> asked;
    // Only the first request is checked: it goes to the first host with a limit of 64, all ten
    // sets by default, and the whole phrase with spaces encoded as plus signs.
    for (const FakeRequest& r : service.requests()) {
        asked.push_back(test::queryParam(r, "query"));
        EXPECT_EQ(r.path, "/h0/search");
        EXPECT_EQ(test::queryParam(r, "limit"), "64");
        EXPECT_NE(r.target.find("query=red+chilli+powder"), std::string::npos);
        EXPECT_EQ(test::queryParam(r, "prefixes"),
                  "fluent-emoji-flat,noto,twemoji,emojione,streamline-emojis,mdi,tabler,ph,lucide,material-symbols");
        break;
    }
    asked.clear();
    // Words are tried last first, and "red" is never asked once "chilli" answers.
    for (const FakeRequest& r : service.requests()) asked.push_back(test::queryParam(r, "query"));
    EXPECT_EQ(asked, (std::vector<std::string>{"red chilli powder", "powder", "chilli"}));

    service.clearRequests();
    // A one-letter text gives no terms and so no request.
    EXPECT_TRUE(runTask(IconStore::search(QStringLiteral("r"))).isEmpty());
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(IconStoreTest, SearchPutsColourIconsFirstDropsBadNamesAndAsksTheChosenSets) {
    // The answer mixes valid names with an invalid string and a number; both are dropped, and the
    // valid ones keep their order within the colour and line groups.
    service.setHandler([](const FakeRequest&) {
        return FakeAnswer::json(
            {{"icons", {"mdi:rice", "tabler:bowl", "Bad Name", 7, "noto:cooked-rice", "twemoji:rice-ball"}}});
    });
    EXPECT_EQ(runTask(IconStore::search(QStringLiteral("rice"))),
              (QStringList{QStringLiteral("noto:cooked-rice"), QStringLiteral("twemoji:rice-ball"),
                           QStringLiteral("mdi:rice"), QStringLiteral("tabler:bowl")}));
    (void)runTask(IconStore::search(QStringLiteral("rice"), QStringLiteral("colour")));
    EXPECT_EQ(test::queryParam(service.lastRequest(), "prefixes"),
              "fluent-emoji-flat,noto,twemoji,emojione,streamline-emojis");
    (void)runTask(IconStore::search(QStringLiteral("rice"), QStringLiteral("line")));
    EXPECT_EQ(test::queryParam(service.lastRequest(), "prefixes"), "mdi,tabler,ph,lucide,material-symbols");
}

TEST_F(IconStoreTest, SearchFailsAfterThreeHostsAndSuggestComesBackEmpty) {
    // Each search host answers 503 once; after the third the search throws IconSearchFailed.
    service.setHandler([](const FakeRequest&) { return FakeAnswer::empty(503); });
    EXPECT_THROW(runTask(IconStore::search(QStringLiteral("milk"))), IconSearchFailed);
    std::vector<std::string> paths;
    for (const FakeRequest& r : service.requests()) paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/h0/search", "/h1/search", "/h2/search"}));

    // suggest turns the same failure into an empty string rather than an exception.
    EXPECT_EQ(runTask(IconStore::suggest(QStringLiteral("Milk Pack 1 ltr"))), QString());
    service.setHandler([](const FakeRequest&) {
        return FakeAnswer::json({{"icons", {"mdi:cup", "noto:glass-of-milk"}}});
    });
    // With answers again, suggest takes the first colour icon.
    EXPECT_EQ(runTask(IconStore::suggest(QStringLiteral("Milk Pack 1 ltr"))), QStringLiteral("noto:glass-of-milk"));
    service.clearRequests();
    // A name that cleans to nothing returns empty without a request.
    EXPECT_EQ(runTask(IconStore::suggest(QStringLiteral("500 g"))), QString());
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(IconStoreTest, ManyNamesOfOneSetGoOutInFewBatchesNeverMoreThanThreeAtOnce) {
    test::ManualTimers clock;
    std::atomic<int> inFlight{0};
    std::atomic<int> most{0};
    // Counts requests in flight and records the highest count seen; the compare-exchange loop only
    // raises most, retrying if another thread changed it first.
    service.setHandler([&](const FakeRequest& r) {
        const int now = ++inFlight;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Holding each answer 60 ms makes batches overlap, so the limit of three in flight is
        // really exercised.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        QStringList names = QString::fromStdString(test::queryParam(r, "icons")).split(QLatin1Char(','));
        --inFlight;
        return FakeAnswer::json(iconAnswer(names));
    });
    std::vector<QCoro::Task<std::optional<QString>>> loads;
    // Seventy mdi names of 30 characters each, the number padded to two digits, such as
    // shopping-basket-item-number-07.
    for (int i = 0; i < 70; ++i)
        loads.push_back(
            IconStore::load(QStringLiteral("mdi:shopping-basket-item-number-%1").arg(i, 2, 10, QLatin1Char('0'))));
    // The names are gathered for 40 ms.
    ASSERT_TRUE(IconStore::_sendTimer()->isActive());
    // The gathering wait is 40 ms: at 39 ms nothing is sent, at 40 ms the batches start.
    clock.advance(39);
    EXPECT_TRUE(IconStore::_sendTimer()->isActive());
    EXPECT_EQ(IconStore::_running(), 0);
    clock.advance(1);
    EXPECT_FALSE(IconStore::_sendTimer()->isActive());
    // Twelve names of 30 characters fill a request: six batches, three running, three queued.
    EXPECT_EQ(IconStore::_running(), 3);
    EXPECT_EQ(IconStore::_queued(), 3);
    int done = 0;
    for (auto& load : loads) done += runTask(std::move(load)).has_value() ? 1 : 0;
    EXPECT_EQ(done, 70);
    EXPECT_LE(most.load(), 3);
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 6u);
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].path, "/h0/mdi.json");
        // Twelve 30-character names joined by commas give 12 times 31 minus 1, 371 characters; the
        // last batch of 10 gives 309.
        EXPECT_EQ(test::queryParam(requests[i], "icons").size(), i < 5 ? 12u * 31 - 1 : 10u * 31 - 1);
    }
    // Each icon is fetched once: the next load is answered from memory.
    service.clearRequests();
    EXPECT_TRUE(loadIcon(QStringLiteral("mdi:shopping-basket-item-number-05")).has_value());
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(IconStoreTest, FiveFailedAttemptsOnTheHostsInTurnMarkNothingMissing) {
    // Every host answers 500 with plain text.
    service.setHandler([](const FakeRequest&) { return FakeAnswer::raw(500, "oops", "text/plain"); });
    EXPECT_EQ(loadIcon(QStringLiteral("mdi:rice")), std::nullopt);
    std::vector<std::string> paths;
    for (const FakeRequest& r : service.requests()) paths.push_back(r.path);
    // Five attempts rotate through the three hosts; the load then gives up, and a server error
    // does not mark the name missing, unlike a 404.
    EXPECT_EQ(paths, (std::vector<std::string>{"/h0/mdi.json", "/h1/mdi.json", "/h2/mdi.json", "/h0/mdi.json",
                                               "/h1/mdi.json"}));
    EXPECT_FALSE(IconStore::_isMissing(QStringLiteral("mdi:rice")));
    EXPECT_EQ(itemPictureSetup().batchPause.count(), 1);  // the test's; the default is 500 ms
    EXPECT_EQ(ItemPictureSetup{}.batchPause.count(), 500);

    // A later load asks again, and a mirror's answer serves.
    service.clearRequests();
    int n = 0;
    // The first two answers are not JSON and count as failures; the third, from the third host,
    // succeeds.
    service.setHandler([&n](const FakeRequest&) {
        return ++n < 3 ? FakeAnswer::raw(200, "not json", "text/plain")
                       : FakeAnswer::json(iconAnswer({QStringLiteral("rice")}));
    });
    EXPECT_TRUE(loadIcon(QStringLiteral("mdi:rice")).has_value());
    EXPECT_EQ(service.lastRequest().path, "/h2/mdi.json");
}

TEST_F(IconStoreTest, LoadsOfOneNameShareOneRequestAndTheDefaultsAreThePublicHosts) {
    service.setHandler([](const FakeRequest&) { return FakeAnswer::json(iconAnswer({QStringLiteral("tea")})); });
    // Two loads of one name made before sending share one request, which asks for "tea" once, and
    // both get the same drawing.
    auto first = IconStore::load(QStringLiteral("mdi:tea"));
    auto second = IconStore::load(QStringLiteral("mdi:tea"));
    // _send fires the gathered batch at once instead of waiting for the timer.
    IconStore::_send();
    const auto a = runTask(std::move(first));
    EXPECT_TRUE(a.has_value());
    EXPECT_EQ(runTask(std::move(second)), a);
    EXPECT_EQ(service.requestCount(), 1u);
    EXPECT_EQ(test::queryParam(service.lastRequest(), "icons"), "tea");

    const ItemPictureSetup defaults;
    EXPECT_EQ(defaults.iconHosts.value(0), QStringLiteral("https://api.iconify.design"));
    EXPECT_EQ(defaults.iconHosts.size(), 3);
    EXPECT_EQ(defaults.gather.count(), 40);
    EXPECT_EQ(defaults.iconTimeout.count(), 12000);
    EXPECT_EQ(defaults.photoTimeout.count(), 20000);
    EXPECT_EQ(defaults.searchPause.count(), 400);
    EXPECT_EQ(defaults.iconRetryStep.count(), 6000);
}

TEST_F(IconStoreTest, ANotFoundAnswerMarksTheWholeBatchMissing) {
    // A 404 covers every name in the request, so one answer marks both names missing.
    service.setHandler([](const FakeRequest&) { return FakeAnswer::empty(404); });
    auto a = IconStore::load(QStringLiteral("mdi:nothing-one"));
    auto b = IconStore::load(QStringLiteral("mdi:nothing-two"));
    IconStore::_send();
    EXPECT_EQ(runTask(std::move(a)), std::nullopt);
    EXPECT_EQ(runTask(std::move(b)), std::nullopt);
    EXPECT_EQ(service.requestCount(), 1u);
    EXPECT_TRUE(IconStore::_isMissing(QStringLiteral("mdi:nothing-two")));

    service.clearRequests();
    // A missing name is answered at once, with no timer and no request.
    EXPECT_EQ(runTask(IconStore::load(QStringLiteral("mdi:nothing-one"))), std::nullopt);
    EXPECT_FALSE(IconStore::_sendTimer()->isActive());
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(IconStoreTest, BuildsTheDrawingWithAliasesViewBoxAndThemeColourAndCachesIt) {
    // cup has a currentColor body, a width of 24.5 and a left of -2; plain has only a body;
    // no-body has none; mug is one alias hop from cup, while a1 reaches cup only after six hops.
    Json answer = {
        {"prefix", "mdi"},
        {"icons",
         {{"cup", {{"body", "<path fill=\"currentColor\" d=\"M1 1h8v8H1z\"/>"}, {"width", 24.5}, {"left", -2}}},
          {"plain", {{"body", "<circle cx=\"8\" cy=\"8\" r=\"4\"/>"}}},
          {"no-body", {{"width", 4}}}}},
        {"aliases",
         {{"mug", {{"parent", "cup"}}},
          {"a1", {{"parent", "a2"}}},
          {"a2", {{"parent", "a3"}}},
          {"a3", {{"parent", "a4"}}},
          {"a4", {{"parent", "a5"}}},
          {"a5", {{"parent", "a6"}}},
          {"a6", {{"parent", "cup"}}}}}};
    service.setHandler([answer](const FakeRequest&) { return FakeAnswer::json(answer); });
    std::vector<QCoro::Task<std::optional<QString>>> loads;
    for (const char* n : {"mdi:mug", "mdi:plain", "mdi:a1", "mdi:no-body", "mdi:absent"})
        loads.push_back(IconStore::load(QString::fromLatin1(n)));
    // All five names go out together, in the order asked, as one request.
    IconStore::_send();
    const auto mug = runTask(std::move(loads[0]));
    const auto plain = runTask(std::move(loads[1]));
    EXPECT_EQ(runTask(std::move(loads[2])), std::nullopt);  // six hops are one too many
    // A name with no body and a name absent from the answer both give nothing.
    EXPECT_EQ(runTask(std::move(loads[3])), std::nullopt);
    EXPECT_EQ(runTask(std::move(loads[4])), std::nullopt);
    EXPECT_EQ(service.requestCount(), 1u);
    EXPECT_EQ(test::queryParam(service.lastRequest(), "icons"), "mug,plain,a1,no-body,absent");

    // currentColor is replaced by the theme's teal in lower-case hex.
    const QString teal = AppColors::teal700().name().toLower();
    ASSERT_TRUE(mug.has_value());
    // The viewBox is left, top, width, height: -2, 0, 24.5, and 16 since the answer gives no
    // height, as the plain icon's "0 0 16 16" also shows.
    EXPECT_EQ(*mug, QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-2 0 24.5 16\"><path fill=\"") +
                        teal + QStringLiteral("\" d=\"M1 1h8v8H1z\"/></svg>"));
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->contains(QStringLiteral("viewBox=\"0 0 16 16\"")));
    // The too-long alias chain and the absent name are both marked missing.
    EXPECT_TRUE(IconStore::_isMissing(QStringLiteral("mdi:a1")));
    EXPECT_TRUE(IconStore::_isMissing(QStringLiteral("mdi:absent")));

    // Stored under the alias's own name, in memory and on disk.
    EXPECT_EQ(IconStore::cached(QStringLiteral("mdi:mug")), mug);
    // The parent cup is not cached, since only the asked name is stored.
    EXPECT_FALSE(IconStore::cached(QStringLiteral("mdi:cup")).has_value());
    // On disk the colon becomes a double underscore in the file name.
    QFile file(QDir(dir.filePath(QStringLiteral("icons"))).filePath(QStringLiteral("mdi__mug.svg")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), *mug);

    // A fresh process finds it on disk, and keeps the colour of the day it was fetched.
    file.close();
    // _reset empties the store's memory, so the load below is served from the file without a
    // request.
    IconStore::_reset();
    test::setTheme(QStringLiteral("obsidian"));
    service.clearRequests();
    EXPECT_EQ(loadIcon(QStringLiteral("mdi:mug")), mug);
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(IconStoreTest, SeedIconsNeedNoRequestAndForeignCacheFilesAreIgnored) {
    // kasro names are seeded and come without any request.
    const auto seeded = loadIcon(QStringLiteral("kasro:storefront"));
    ASSERT_TRUE(seeded.has_value());
    EXPECT_TRUE(seeded->contains(QStringLiteral("<svg")));
    EXPECT_TRUE(isSafeSvg(*seeded));
    EXPECT_EQ(service.requestCount(), 0u);

    // A file under a cached name whose content is not a drawing is not used; the icon is fetched
    // once instead.
    QDir().mkpath(dir.filePath(QStringLiteral("icons")));
    QFile foreign(QDir(dir.filePath(QStringLiteral("icons"))).filePath(QStringLiteral("mdi__odd.svg")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a drawing");
    foreign.close();
    service.setHandler([](const FakeRequest&) { return FakeAnswer::json(iconAnswer({QStringLiteral("odd")})); });
    EXPECT_TRUE(loadIcon(QStringLiteral("mdi:odd")).has_value());
    EXPECT_EQ(service.requestCount(), 1u);
}

TEST_F(IconStoreTest, WhateverAHostAnswersEndsAsNoIcon) {
    // Each answer is malformed in its own way: HTML, a bare array, icons as a list, a numeric
    // body, brackets nested 200 deep, five MiB of spaces, and a dropped connection.
    const std::vector<FakeAnswer> answers = {FakeAnswer::raw(200, "<html>", "text/html"),
                                             FakeAnswer::json(Json::array({1, 2})),
                                             FakeAnswer::json({{"icons", Json::array({"x"})}}),
                                             FakeAnswer::json({{"icons", {{"bad", {{"body", 42}}}}}}),
                                             FakeAnswer::raw(200, std::string(200, '[') + std::string(200, ']')),
                                             FakeAnswer::raw(200, std::string(5 * 1024 * 1024, ' ')),
                                             FakeAnswer::dropped()};
    int i = 0;
    for (const FakeAnswer& a : answers) {
        service.setHandler([a](const FakeRequest&) { return a; });
        EXPECT_EQ(loadIcon(QStringLiteral("mdi:bad")), std::nullopt) << i;
        // _reset clears any missing mark or cached drawing between cases, so each answer is tried
        // afresh.
        IconStore::_reset();
        ++i;
    }
    // Scripted or outside-referencing drawings are never handed to the renderer.
    EXPECT_FALSE(isSafeSvg(QStringLiteral("<svg><script>x()</script></svg>")));
    EXPECT_FALSE(isSafeSvg(QStringLiteral("<svg><image href=\"file:///etc/passwd\"/></svg>")));
    EXPECT_FALSE(isSafeSvg(QStringLiteral("<svg><rect fill=\"url(http://x/y)\"/></svg>")));
    // References inside the drawing, by # fragment, are accepted.
    EXPECT_TRUE(isSafeSvg(QStringLiteral("<svg><use href=\"#a\"/><rect fill=\"url(#g)\"/></svg>")));
}

}  // namespace
}  // namespace kasro

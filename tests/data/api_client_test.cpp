/*
 * Tests ApiClient against a FakeService on this computer. It covers how a path and query become a
 * URL, which headers each method sends, and how bodies are written. It checks how success and
 * error answers become Json or ApiException, and how time-outs, dropped connections, 401 answers,
 * multipart uploads, token revoking, over-deep JSON and unsafe base addresses are handled.
 * ApiClient is a singleton, so the fixture points it at the fake service and resets its token,
 * timing, auth hook and lastWasJson around each test. The fixture's static helpers reach the
 * client's private _split, _uri and _statusMessage steps.
 */
#include "data/api_client.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

#include "support/coro.h"
#include "support/fake_service.h"

using namespace kasro;
using namespace std::chrono_literals;
using kasro::test::FakeAnswer;
using kasro::test::FakeRequest;
using kasro::test::FakeService;
using kasro::test::pump;
using kasro::test::runTask;

namespace {

// The two texts a network-level failure carries: one for a wait that ran out, one for no
// connection at all.
const QString kTooLong = QStringLiteral("The server is taking too long to answer. Please try again.");
const QString kOffline = QStringLiteral("No internet connection. Check your network and try again.");

// Every test works on the one shared client instance.
ApiClient& api() { return ApiClient::instance(); }

// The headers the client chose, without those the HTTP stack adds to every request.
std::set<std::string> ownHeaders(const FakeRequest& r) {
    // Names are lowered before the check because HTTP header names ignore case, so "Accept" and
    // "accept" count as one.
    static const std::set<std::string> transport{
        "host", "content-length", "connection", "accept-encoding", "accept-language", "user-agent"};
    std::set<std::string> names;
    for (const auto& [name, value] : r.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (!transport.count(lower)) names.insert(lower);
    }
    return names;
}

// Runs call and returns the ApiException it throws. A call that returns normally adds a test
// failure and yields an exception with status -1, so the caller's checks fail too. Exceptions of
// other types pass straight through.
template <class F>
ApiException failureOf(F&& call) {
    try {
        call();
    } catch (const ApiException& e) {
        return e;
    }
    ADD_FAILURE() << "the call did not fail";
    return {QString(), QString(), -1};
}

// Waits until every reply the client started has been freed (abandoned ones included); a reply that
// is never freed is stopped by the per-test time-out.
bool repliesFreed() {
    // Replies made by a QNetworkAccessManager are its children, so an empty findChildren list
    // means every reply has been deleted.
    return test::waitUntil([] { return api().network().findChildren<QNetworkReply*>().isEmpty(); });
}

}  // namespace

namespace kasro::test {

// The client's fixture, and its friend: the internal steps are reached through its static members.
class ApiClientTest : public ::testing::Test {
public:
    // Returns the path stripped of its "?" part, together with the path's own query merged under
    // the given one.
    static std::pair<QString, ApiClient::Query> split(const QString& path, const ApiClient::Query& query) {
        return ApiClient::_split(path, query);
    }
    static QUrl uri(const QString& path, const ApiClient::Query& query = {}) { return api()._uri(path, query); }
    static QString statusMessage(int status) { return ApiClient::_statusMessage(status); }

protected:
    // Each field a test may change is reset, since the singleton client lives on from one test to
    // the next.
    void SetUp() override {
        api().setBaseUrl(service.baseUrl());
        api().setTiming({});
        api().token.reset();
        api().onAuthLost = nullptr;
        api().lastWasJson = false;
    }
    void TearDown() override {
        // An empty base URL clears the override, so tests outside this fixture fall back to the
        // environment or the build default.
        api().setBaseUrl({});
        api().setTiming({});
        api().token.reset();
        api().onAuthLost = nullptr;
    }

    // Short waits for the cases that provoke a time-out; the retry pause stays at its real 600 ms.
    static void shortTimeouts() {
        // Each wait is 200 ms, so a fake answer delayed by 600 ms or more arrives after the client
        // has given up.
        ApiClient::Timing t;
        t.request = 200ms;
        t.multipart = 200ms;
        t.revoke = 200ms;
        api().setTiming(t);
    }

    FakeService service;
};

}  // namespace kasro::test

using kasro::test::ApiClientTest;

// Later values win. The given query overrides the path's own q, and a key repeated in the path
// keeps its last value, so a=1&a=2 gives a=2.
TEST(ApiClientAddress, SplitLaysTheGivenQueryOverThePathQuery) {
    struct Case {
        QString path;
        ApiClient::Query query;
        QString bare;
        ApiClient::Query merged;
    };
    // Path values are decoded from percent and plus signs, so b=x%26y+z becomes "x&y z". A key
    // with no "=" gets an empty value, and the empty segment between "&&" is skipped.
    const std::vector<Case> cases{
        {"/reports?from=2024-01-01&q=", {{"q", "tea"}}, "/reports", {{"from", "2024-01-01"}, {"q", "tea"}}},
        {"/sales", {{"limit", "20"}}, "/sales", {{"limit", "20"}}},
        {"/sales", {}, "/sales", {}},
        {"/x?a=1&a=2&flag&&b=x%26y+z", {}, "/x", {{"a", "2"}, {"flag", ""}, {"b", "x&y z"}}},
        {"/x?q=%D8%A7%D9%84", {}, "/x", {{"q", QString::fromUtf8("\xd8\xa7\xd9\x84")}}},
        {"/x?", {{"k", "v"}}, "/x", {{"k", "v"}}},
    };
    for (const auto& c : cases) {
        const auto [bare, merged] = ApiClientTest::split(c.path, c.query);
        EXPECT_EQ(bare, c.bare) << c.path.toStdString();
        EXPECT_EQ(merged, c.merged) << c.path.toStdString();
    }
}

// Empty values are left out of the URL, so a query with only q="" leaves no "?" at all. The other
// values are fully encoded, including &, =, +, space and %.
TEST(ApiClientAddress, UriDropsEmptyValuesAndEncodesTheRest) {
    api().setBaseUrl(QStringLiteral("https://service.example/api"));
    EXPECT_EQ(ApiClientTest::uri("/auth/logout").toString(), "https://service.example/api/auth/logout");
    EXPECT_EQ(ApiClientTest::uri("/reports", {{"from", "2024-01-01"}, {"q", ""}}).toString(QUrl::FullyEncoded),
              "https://service.example/api/reports?from=2024-01-01");
    EXPECT_FALSE(ApiClientTest::uri("/reports", {{"q", ""}}).hasQuery());
    EXPECT_EQ(ApiClientTest::uri("/s", {{"q", "a&b=c+d %"}}).toString(QUrl::FullyEncoded),
              "https://service.example/api/s?q=a%26b%3Dc%2Bd%20%25");

    // Without an override the environment wins over the build setting.
    api().setBaseUrl({});
    // With no override the variable is used, and its trailing slash does not double up with the
    // path's leading one.
    qputenv("KASRO_API_BASE", "http://10.0.0.9:8080/api/");
    EXPECT_EQ(ApiClientTest::uri("/health").toString(), "http://10.0.0.9:8080/api/health");
    qunsetenv("KASRO_API_BASE");
    // With the variable removed as well, the build-time default is all that remains.
    EXPECT_EQ(api().baseUrl(), QStringLiteral(KASRO_API_BASE_DEFAULT));
}

// Known statuses have their own text, every 5xx shares one text, and any other status, 3xx
// included, names its number.
TEST(ApiClientAddress, StatusMessages) {
    EXPECT_EQ(ApiClientTest::statusMessage(404), "Not found.");
    EXPECT_EQ(ApiClientTest::statusMessage(429), "Too many requests. Please wait a moment.");
    EXPECT_EQ(ApiClientTest::statusMessage(418), "Something went wrong (error 418). Please try again.");
    EXPECT_EQ(ApiClientTest::statusMessage(302), "Something went wrong (error 302). Please try again.");
    EXPECT_EQ(ApiClientTest::statusMessage(500), "The server had a problem. Please try again shortly.");
    EXPECT_EQ(ApiClientTest::statusMessage(503), "The server had a problem. Please try again shortly.");
}

// The path's q is empty, but the given "tea" overrides it. A value that is empty when given
// directly, like "empty" below, is not sent.
TEST_F(ApiClientTest, GetSendsTheMergedQueryWithoutEmptyValues) {
    service.enqueue(FakeAnswer::json({{"rows", Json::array()}, {"total", 0}}));
    const Json answer = runTask(api().remoteGet("/reports?from=2024-01-01&q=", {{"q", "tea"}}));
    EXPECT_EQ(answer, (Json{{"rows", Json::array()}, {"total", 0}}));
    EXPECT_TRUE(api().lastWasJson);

    const FakeRequest r = service.lastRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/api/reports");
    const std::vector<std::pair<std::string, std::string>> expected{{"from", "2024-01-01"}, {"q", "tea"}};
    EXPECT_EQ(r.query, expected);

    // Delimiters and non-ASCII text inside a value arrive as they were.
    service.enqueue(FakeAnswer::json(Json::object()));
    // A value holding &, =, + and non-ASCII bytes must arrive decoded to exactly the same bytes.
    runTask(api().remoteGet("/products", {{"q", QString::fromUtf8("chai & doodh=1+1 \xd8\xa7")}, {"empty", ""}}));
    const FakeRequest r2 = service.lastRequest();
    ASSERT_EQ(r2.query.size(), 1u);
    EXPECT_EQ(r2.query[0].second, "chai & doodh=1+1 \xd8\xa7");
}

// Accept and X-Client go on every call. Authorization goes only with a non-empty token, so an
// empty token counts as none. Content-Type goes only on POST and PUT, the methods that carry a
// body.
TEST_F(ApiClientTest, HeadersPerMethodAndToken) {
    service.setHandler([](const FakeRequest&) { return FakeAnswer::json({{"ok", true}}); });
    struct Case {
        const char* method;
        std::optional<QString> token;
        std::set<std::string> headers;
    };
    const std::vector<Case> cases{
        {"GET", std::nullopt, {"accept", "x-client"}},
        {"GET", QString(), {"accept", "x-client"}},
        {"GET", QStringLiteral("tok-1"), {"accept", "x-client", "authorization"}},
        {"POST", std::nullopt, {"accept", "x-client", "content-type"}},
        {"PUT", QStringLiteral("tok-1"), {"accept", "x-client", "authorization", "content-type"}},
        {"DELETE", QStringLiteral("tok-1"), {"accept", "x-client", "authorization"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.token ? " token '" + c.token->toStdString() + "'" : " no token"));
        api().token = c.token;
        const std::string m = c.method;
        if (m == "GET") runTask(api().remoteGet("/shop"));
        if (m == "POST") runTask(api().remotePost("/shop"));
        if (m == "PUT") runTask(api().remotePut("/shop", {{"name", "Ali Store"}}));
        if (m == "DELETE") runTask(api().remoteDelete("/shop"));
        const FakeRequest r = service.lastRequest();
        EXPECT_EQ(r.method, m);
        EXPECT_EQ(ownHeaders(r), c.headers);
        EXPECT_EQ(r.header("Accept"), "application/json");
        EXPECT_EQ(r.header("X-Client"), "kasro-mobile/2");
        if (c.headers.count("authorization")) {
            EXPECT_EQ(r.header("Authorization"), "Bearer tok-1");
        }
        if (c.headers.count("content-type")) {
            EXPECT_EQ(r.header("Content-Type"), "application/json");
        }
    }
}

// A POST with no body sends "{}", a DELETE sends nothing, and a JSON body is written without
// spaces, keys in the order given.
TEST_F(ApiClientTest, BodiesOfPostPutAndDelete) {
    service.setHandler([](const FakeRequest&) { return FakeAnswer::empty(204); });

    runTask(api().remotePost("/support/tickets"));
    EXPECT_EQ(service.lastRequest().body, "{}");

    runTask(api().remotePost("/devices", {{"name", "Till 1"}, {"n", 2}}));
    EXPECT_EQ(service.lastRequest().body, R"({"name":"Till 1","n":2})");

    runTask(api().remotePut("/shop", {{"currency", "Rs"}}));
    EXPECT_EQ(service.lastRequest().method, "PUT");
    EXPECT_EQ(service.lastRequest().body, R"({"currency":"Rs"})");

    // A POST keeps its "?" part: only GET splits the query off.
    runTask(api().remotePost("/sync/push?device=d1"));
    EXPECT_EQ(service.lastRequest().path, "/api/sync/push");
    EXPECT_EQ(service.lastRequest().param("device"), "d1");

    runTask(api().remoteDelete("/devices/d1"));
    EXPECT_EQ(service.lastRequest().method, "DELETE");
    EXPECT_EQ(service.lastRequest().path, "/api/devices/d1");
    EXPECT_EQ(service.lastRequest().body, "");
}

// A success answer that cannot be read as JSON, or that reads as JSON null, gives null with
// lastWasJson false. Any other JSON value is returned, a list or a bare text included.
TEST_F(ApiClientTest, SuccessBodiesThatAreNotJsonAnswerNone) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        Json expected;
        bool wasJson;
    };
    const std::vector<Case> cases{
        {"empty 200", FakeAnswer::empty(200), nullptr, false},
        {"empty 204", FakeAnswer::empty(204), nullptr, false},
        {"not UTF-8", FakeAnswer::raw(200, "{\"name\":\"\xff\xfe\"}"), nullptr, false},
        {"not JSON", FakeAnswer::raw(200, "<html>ok</html>", "text/html"), nullptr, false},
        {"cut-off JSON", FakeAnswer::raw(200, "{\"rows\":[1,"), nullptr, false},
        {"JSON null", FakeAnswer::raw(200, "null"), nullptr, false},
        {"a list", FakeAnswer::raw(200, "[1,2]"), Json::array({1, 2}), true},
        {"a text", FakeAnswer::raw(201, "\"ok\""), "ok", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // lastWasJson is first set to the opposite of the expected value, so each case proves the
        // call actually wrote it.
        api().lastWasJson = !c.wasJson;
        service.enqueue(c.answer);
        EXPECT_EQ(runTask(api().remoteGet("/x")), c.expected);
        EXPECT_EQ(api().lastWasJson, c.wasJson);
    }
}

// The message is the answer's "message", or its first element when it is a list, if that is a
// non-empty text; otherwise it is the status text. The code is the answer's "code" only when that
// is a text, even an empty one; otherwise it is "http_" followed by the status.
TEST_F(ApiClientTest, ErrorAnswersGiveTheServiceTextOrTheStatusText) {
    struct Case {
        FakeAnswer answer;
        QString message;
        QString code;
        bool wasJson;
    };
    const std::vector<Case> cases{
        {FakeAnswer::empty(418), "Something went wrong (error 418). Please try again.", "http_418", false},
        {FakeAnswer::json({{"message", {"Bad thing", "Other"}}, {"code", "X1"}}, 500), "Bad thing", "X1", true},
        {FakeAnswer::json({{"message", "Enter a name"}, {"code", 7}}, 400), "Enter a name", "http_400", true},
        {FakeAnswer::json({{"message", "Enter a name"}, {"code", ""}}, 400), "Enter a name", "", true},
        {FakeAnswer::json({{"message", Json::array()}}, 502), "The server had a problem. Please try again shortly.",
         "http_502", true},
        {FakeAnswer::json({{"message", {""}}}, 409), "Something went wrong (error 409). Please try again.", "http_409",
         true},
        {FakeAnswer::json({{"message", 12}}, 404), "Not found.", "http_404", true},
        {FakeAnswer::json(Json::array({"message"}), 429), "Too many requests. Please wait a moment.", "http_429", true},
        {FakeAnswer::raw(500, "{\"message\":\"\xff\",\"code\":\"X2\"}"),
         "The server had a problem. Please try again shortly.", "http_500", false},
        {FakeAnswer::raw(503, "<h1>Service Unavailable</h1>", "text/html"),
         "The server had a problem. Please try again shortly.", "http_503", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString() + " " + c.answer.body);
        service.enqueue(c.answer);
        const ApiException e = failureOf([] { runTask(api().remoteGet("/x")); });
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.status, c.answer.status);
        EXPECT_FALSE(e.isNetwork());
        EXPECT_EQ(api().lastWasJson, c.wasJson);
    }
    // An error answer is an answer: GET is not tried again.
    EXPECT_EQ(service.requestCount(), cases.size());
}

// A 401 hands the same exception to onAuthLost only while a token is set. With no token it is just
// an error.
TEST_F(ApiClientTest, UnauthorisedEndsTheSessionOnlyWhileATokenIsHeld) {
    service.setHandler([](const FakeRequest&) {
        return FakeAnswer::json({{"message", "Session expired"}, {"code", "AUTH"}}, 401);
    });
    std::vector<ApiException> seen;
    api().onAuthLost = [&seen](const ApiException& e) { seen.push_back(e); };

    api().token = QStringLiteral("tok-1");
    const ApiException e = failureOf([] { runTask(api().remotePost("/sync/push", {{"rows", 1}})); });
    EXPECT_EQ(e.status, 401);
    EXPECT_EQ(e.code, "AUTH");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, "Session expired");
    EXPECT_EQ(seen[0].status, 401);

    api().token.reset();
    failureOf([] { runTask(api().remoteGet("/auth/me")); });
    EXPECT_EQ(seen.size(), 1u);

    // A hook that fails itself does not hide the call's own error.
    api().token = QStringLiteral("tok-1");
    api().onAuthLost = [](const ApiException&) { throw std::runtime_error("storage locked"); };
    EXPECT_EQ(failureOf([] { runTask(api().remoteGet("/auth/me")); }).status, 401);
}

// The delayed answer outlasts both 200 ms waits, so the GET is sent twice and then fails as a
// network error with status 0. lastWasJson is cleared even though it was set beforehand.
TEST_F(ApiClientTest, GetThatTimesOutIsTriedTwiceAfterAPause) {
    shortTimeouts();
    service.setHandler([](const FakeRequest&) { return FakeAnswer::json({{"late", true}}).after(3s); });
    api().lastWasJson = true;

    QElapsedTimer clock;
    clock.start();
    const ApiException e = failureOf([] { runTask(api().remoteGet("/catalog")); });
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(e.message, kTooLong);
    EXPECT_EQ(e.code, "network");
    EXPECT_EQ(e.status, 0);
    EXPECT_TRUE(e.isNetwork());
    EXPECT_FALSE(api().lastWasJson);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Two waits of 200 ms with the 600 ms pause between them.
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(requests[1].at - requests[0].at);
    // 15 ms of slack covers timer rounding; the upper bound only catches a retry sent far later
    // than the pause.
    EXPECT_GE(gap.count(), 600 - 15);
    EXPECT_LT(gap.count(), 200 + 600 + 1500);
    // The whole call spans first wait, pause and second wait: 200 + 600 + 200 = 1000 ms, less the
    // same slack.
    EXPECT_GE(elapsed, 200 + 600 + 200 - 15);
}

// Unlike a GET, a POST is not sent again after a time-out, so the service sees one request.
TEST_F(ApiClientTest, PostThatTimesOutFailsAtOnceAndTheAbandonedReplyIsFreed) {
    shortTimeouts();
    service.setHandler([](const FakeRequest&) { return FakeAnswer::json({{"late", true}}).after(600ms); });

    const ApiException e = failureOf([] { runTask(api().remotePost("/sync/push")); });
    EXPECT_EQ(e.message, kTooLong);
    EXPECT_EQ(e.code, "network");

    // The late answer still arrives on the wire; the client frees its reply and nothing else happens.
    EXPECT_TRUE(repliesFreed());
    EXPECT_EQ(service.requestCount(), 1u);

    // A later call on the same client works normally (with the usual time-out: a busy machine may take
    // longer than the short one to answer at once).
    api().setTiming({});
    service.setHandler([](const FakeRequest&) { return FakeAnswer::json({{"ok", 1}}); });
    EXPECT_EQ(runTask(api().remotePut("/shop", Json::object())), (Json{{"ok", 1}}));
}

// 100 ms is well inside the 2000 ms wait, so one request and its answer suffice, with no retry.
TEST_F(ApiClientTest, AnswerJustInsideTheTimeOutIsTaken) {
    api().setTiming({.request = 2000ms});
    service.enqueue(FakeAnswer::json({{"ok", 1}}).after(100ms));
    EXPECT_EQ(runTask(api().remoteGet("/x")), (Json{{"ok", 1}}));
    EXPECT_EQ(service.requestCount(), 1u);
}

TEST_F(ApiClientTest, ConnectionFailuresSayNoInternet) {
    int closedPort = 0;
    {
        // Once this service is destroyed its port is closed, so connecting there is refused.
        FakeService gone;
        closedPort = gone.port();
    }
    struct Case {
        const char* name;
        QString base;
    };
    const std::vector<Case> cases{
        {"refused", QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort)},
        {"name does not resolve", QStringLiteral("https://no-such-host.invalid/api")},
        {"not an address", QStringLiteral("nonsense:://\x01")},
    };
    // Refused, unresolvable and malformed bases all give the offline text, code "network" and
    // status 0, for GET and POST alike. The .invalid top-level name never resolves.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api().setBaseUrl(c.base);
        for (int method = 0; method < 2; ++method) {
            const ApiException e = failureOf([method] {
                if (method == 0)
                    runTask(api().remoteGet("/health"));
                else
                    runTask(api().remotePost("/sync/push", {{"rows", 1}}));
            });
            EXPECT_EQ(e.message, kOffline);
            EXPECT_EQ(e.code, "network");
            EXPECT_EQ(e.status, 0);
        }
    }
}

// A dropped connection reads as offline for both methods; neither the POST nor the retried GET
// gets an answer here.
TEST_F(ApiClientTest, DroppedConnectionSaysNoInternetAndGetIsRetried) {
    service.setHandler([](const FakeRequest&) { return FakeAnswer::dropped(); });
    EXPECT_EQ(failureOf([] { runTask(api().remotePost("/sync/push")); }).message, kOffline);
    EXPECT_EQ(failureOf([] { runTask(api().remoteGet("/health")); }).message, kOffline);

    // Dropped until the client's own retry 600 ms later, which is answered.
    auto first = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    service.setHandler([first](const FakeRequest&) {
        return std::chrono::steady_clock::now() - *first < 300ms ? FakeAnswer::dropped()
                                                                 : FakeAnswer::json({{"ok", true}});
    });
    *first = std::chrono::steady_clock::now();
    EXPECT_EQ(runTask(api().remoteGet("/health")), (Json{{"ok", true}}));
}

// Each field goes as its own part with no file name. File bytes go as one extra part named
// "files", with a default name "screenshot.jpg" and a generic content type.
TEST_F(ApiClientTest, MultipartCarriesFieldsAndOneFilePart) {
    service.setHandler([](const FakeRequest&) { return FakeAnswer::json({{"id", 9}}); });
    api().token = QStringLiteral("tok-1");
    // Nine bytes given with their length, so the zero byte inside does not cut the data short.
    const QByteArray picture("\x89PNG\r\n\x00\xff\x01", 9);

    const Json answer = runTask(api().postMultipart(
        "/support/tickets", {{"subject", "Printer"}, {"body", QString::fromUtf8("Line 1\nLine 2 \xd8\xa7")}}, picture));
    EXPECT_EQ(answer, (Json{{"id", 9}}));

    FakeRequest r = service.lastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/support/tickets");
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("X-Client"), "kasro-mobile/2");
    EXPECT_EQ(r.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(r.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    ASSERT_EQ(r.parts.size(), 3u);
    ASSERT_NE(r.part("subject"), nullptr);
    EXPECT_EQ(r.part("subject")->content, "Printer");
    EXPECT_EQ(r.part("subject")->fileName, "");
    EXPECT_EQ(r.part("body")->content, "Line 1\nLine 2 \xd8\xa7");
    const auto* file = r.part("files");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->fileName, "screenshot.jpg");
    EXPECT_EQ(file->contentType, "application/octet-stream");
    EXPECT_EQ(file->content, std::string(picture.constData(), size_t(picture.size())));

    // The given file name is used; without file bytes there is no file part at all.
    runTask(api().postMultipart("/support/tickets", {}, QByteArray("abc"), QStringLiteral("till.png")));
    r = service.lastRequest();
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.part("files")->fileName, "till.png");

    // With no file bytes, only the field part is sent.
    runTask(api().postMultipart("/support/tickets", {{"subject", "No picture"}}));
    r = service.lastRequest();
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.part("files"), nullptr);
}

// Multipart behaves like POST: a time-out ends it after one request, with no retry.
TEST_F(ApiClientTest, MultipartTimesOutWithoutRetry) {
    shortTimeouts();
    service.setHandler([](const FakeRequest&) { return FakeAnswer::json(Json::object()).after(2s); });
    EXPECT_EQ(failureOf([] { runTask(api().postMultipart("/support/tickets", {{"a", "b"}})); }).message, kTooLong);
    EXPECT_EQ(service.requestCount(), 1u);
}

// revoke sends a bodyless POST to /auth/logout with only Accept and the old token's Authorization,
// and no X-Client. It ignores the current token and never calls onAuthLost, even on a 401.
TEST_F(ApiClientTest, RevokeSendsOnlyItsTwoHeadersAndSwallowsEveryError) {
    api().token = QStringLiteral("current");
    int authLost = 0;
    api().onAuthLost = [&authLost](const ApiException&) { ++authLost; };

    service.enqueue(FakeAnswer::json({{"message", "gone"}}, 401));
    runTask(api().revoke(QStringLiteral("old-token")));
    FakeRequest r = service.lastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/auth/logout");
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(ownHeaders(r), (std::set<std::string>{"accept", "authorization"}));
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("Authorization"), "Bearer old-token");
    EXPECT_EQ(authLost, 0);

    // A time-out, a dropped connection and an unresolvable host each end quietly, with nothing
    // thrown.
    shortTimeouts();
    service.enqueue(FakeAnswer::empty(204).after(2s));
    EXPECT_NO_THROW(runTask(api().revoke(QStringLiteral("t"))));
    service.enqueue(FakeAnswer::dropped());
    EXPECT_NO_THROW(runTask(api().revoke(QStringLiteral("t"))));
    api().setBaseUrl(QStringLiteral("https://no-such-host.invalid/api"));
    EXPECT_NO_THROW(runTask(api().revoke(QStringLiteral("t"))));
    EXPECT_EQ(authLost, 0);
}

// Exactly kMaxJsonDepth levels of brackets is read as usual. One level more, or far more, is
// refused as a 400 "bad_request" instead of being parsed.
TEST_F(ApiClientTest, AnswersNestedTooDeeplyAreRefusedWithoutACrash) {
    auto nested = [](int levels) { return std::string(size_t(levels), '[') + std::string(size_t(levels), ']'); };
    // As deep as a record may be: read as usual.
    service.enqueue(FakeAnswer::raw(200, nested(kMaxJsonDepth)));
    EXPECT_TRUE(runTask(api().remoteGet("/x")).is_array());

    for (const int levels : {kMaxJsonDepth + 1, 100000}) {
        SCOPED_TRACE(levels);
        // The wrapping object adds one level, so levels - 1 brackets inside it give exactly levels
        // in all.
        service.enqueue(FakeAnswer::raw(200, "{\"rows\":" + nested(levels - 1) + "}"));
        const ApiException e = failureOf([] { runTask(api().remoteGet("/x")); });
        EXPECT_EQ(e.code, "bad_request");
        EXPECT_EQ(e.status, 400);
        EXPECT_TRUE(e.message.contains(QLatin1String("nested too deeply"))) << e.message.toStdString();
    }
    // Brackets inside texts are not nesting.
    service.enqueue(FakeAnswer::json({{"note", std::string(500, '[')}}));
    EXPECT_EQ(runTask(api().remoteGet("/x"))["note"].get<std::string>().size(), 500u);

    // An error answer that deep keeps its status; a 401 still ends the session.
    api().token = QStringLiteral("t");
    int authLost = 0;
    api().onAuthLost = [&authLost](const ApiException&) { ++authLost; };
    // A 401 body that is too deep is read as having no JSON. The code falls back to http_401, yet
    // the session still ends through onAuthLost.
    service.enqueue(FakeAnswer::raw(401, nested(100000)));
    const ApiException e = failureOf([] { runTask(api().remoteGet("/x")); });
    EXPECT_EQ(e.code, "http_401");
    EXPECT_EQ(e.status, 401);
    EXPECT_FALSE(api().lastWasJson);
    EXPECT_EQ(authLost, 1);
}

// Accepted: https in any case, or http only to loopback, meaning 127.x.x.x, [::1] or localhost in
// any case. Refused: a host that merely begins with those names, another private address, or an
// empty host.
TEST(ApiClientAddress, TheTokenTravelsOnlyOverHttpsOrToThisComputer) {
    struct Case {
        const char* base;
        bool safe;
    };
    const std::vector<Case> cases{
        {"https://api.kasro.app/api", true},
        {"HTTPS://api.kasro.app/api", true},
        {"http://127.0.0.1:8080/api", true},
        {"http://127.200.3.4/api", true},
        {"http://[::1]:9000/api", true},
        {"http://localhost:8080/api", true},
        {"http://LocalHost/api", true},
        {"http://10.0.0.9:8080/api", false},
        {"http://api.kasro.app/api", false},
        {"HTTP://192.168.1.5/api", false},
        {"http://127.0.0.1.example/api", false},
        {"http://localhost.example/api", false},
        {"http://[::2]/api", false},
        {"http:///api", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(ApiClient::isSafeBase(QString::fromUtf8(c.base)), c.safe);
    }

    // Refused when set, with a clear message; the address in use stays.
    api().setBaseUrl(QStringLiteral("https://service.example/api"));
    // setBaseUrl throws and leaves the previous address in use.
    const ApiException e = failureOf([] { api().setBaseUrl(QStringLiteral("http://10.0.0.9/api")); });
    EXPECT_EQ(e.code, "bad_request");
    EXPECT_EQ(e.message, "The service address must start with https:// (http:// only for this computer).");
    EXPECT_EQ(api().baseUrl(), "https://service.example/api");
    api().setBaseUrl({});
}

TEST_F(ApiClientTest, AnUnsafeAddressFromTheEnvironmentSendsNothing) {
    api().setBaseUrl({});
    qputenv("KASRO_API_BASE", service.baseUrl().replace(QLatin1String("127.0.0.1"), QLatin1String("0.0.0.0")).toUtf8());
    api().token = QStringLiteral("secret-token");
    for (const auto& header : api()._headers()) EXPECT_NE(header.first, "Authorization");
    const std::vector<std::function<void()>> calls{
        [] { runTask(api().remoteGet("/x")); },
        [] {
            runTask(api().remotePost("/x", {{"a", 1}}));
        },
        [] {
            runTask(api().remotePut("/x", {{"a", 1}}));
        },
        [] { runTask(api().remoteDelete("/x")); },
        [] {
            runTask(api().postMultipart("/x", {{"a", "b"}}));
        },
    };
    for (const auto& call : calls) EXPECT_EQ(failureOf(call).code, "bad_request");
    EXPECT_NO_THROW(runTask(api().revoke(QStringLiteral("secret-token"))));
    EXPECT_EQ(service.requestCount(), 0u);

    // The local service on this computer gets the token over http.
    qputenv("KASRO_API_BASE", service.baseUrl().toUtf8());
    service.enqueue(FakeAnswer::json(Json::object()));
    runTask(api().remoteGet("/x"));
    EXPECT_EQ(service.lastRequest().header("Authorization"), "Bearer secret-token");
    // Unset so that later tests see no base address coming from the environment.
    qunsetenv("KASRO_API_BASE");
}

// The service against hostile clients: rights and types on every pushed row, sign-in throttling, slow and
// oversized requests, deleted sales that stay deleted.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

#include "service_fixture.h"

namespace kasro::test {
namespace hardening {

using ServiceHardening = ServiceTest;

// Wall-clock milliseconds, the unit that updated_at and client_now take in every push below.
qint64 hNow() { return QDateTime::currentMSecsSinceEpoch(); }

// A complete sale row as a push carries it. subtotal is total plus discount, so total 450 with
// discount 50 gives subtotal 500, and paid always equals total. no is null, so the number is left
// to the service.
Json hSale(const char* uid, qint64 at, double total, double discount = 0) {
    return {{"uid", uid},
            {"updated_at", at},
            {"no", nullptr},
            {"customer_uid", nullptr},
            {"date", "2026-12-14 10:00:00"},
            {"subtotal", total + discount},
            {"discount", discount},
            {"tax", 0},
            {"total", total},
            {"paid", total},
            {"deleted", 0}};
}

// client_now is the device's own reading of the time, sent beside the changes.
Json hPush(const Json& changes, qint64 clientNow) { return {{"client_now", clientNow}, {"changes", changes}}; }

// A plain TCP connection to the service, for what an HTTP client library will not send; `from` picks the
// client's own loopback address, as another machine would have its own.
int rawConnect(int port, const char* from = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (from) {
        sockaddr_in me{};
        me.sin_family = AF_INET;
        inet_pton(AF_INET, from, &me.sin_addr);
        // A failed bind or connect closes the socket and returns -1, which every caller checks
        // with ASSERT_GE.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Loops because send may write only part of the buffer. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the test process. On an error the rest is
// simply left unsent.
void sendAll(int fd, const std::string& text) {
    size_t off = 0;
    while (off < text.size()) {
        const ssize_t n = ::send(fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += size_t(n);
    }
}

// What the service answers on a raw connection within ms (the status line and what follows).
std::string readSome(int fd, int ms) {
    std::string out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        // Each poll waits only for the time left before the deadline, and at least 1 ms, since a
        // timeout of 0 would return at once without waiting.
        const int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
        // A timeout or error ends the read with whatever has arrived so far.
        if (::poll(&p, 1, std::max(left, 1)) <= 0) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // recv returning 0 means the service closed the connection.
        if (n <= 0) break;
        out.append(buf, size_t(n));
        // Stops once the header block has ended and a closing brace has arrived, taken as the end
        // of a JSON body. An answer without a '}' is read until the deadline.
        if (out.find("\r\n\r\n") != std::string::npos && out.find('}') != std::string::npos) break;
    }
    return out;
}

TEST_F(ServiceHardening, ACashierCannotRewriteAnOwnersSaleOrWriteWhatTheRightsDoNotCover) {
    const Account owner = signUp(QStringLiteral("owner@rights.pk"));
    const Account cashier = staff(owner, QStringLiteral("cashier@rights.pk"), QStringLiteral("cashier"));
    const qint64 now = hNow();
    // The owner's sale, stamped 5 s before client_now.
    ASSERT_EQ(post("/sync/push", hPush({{"sales", {hSale("own1", now - 5000, 500)}}}, now), owner.token).status, 200);

    // The owner's sale with a changed total: 403, and the stored sale is unchanged.
    Reply r = post("/sync/push", hPush({{"sales", {hSale("own1", now - 1000, 1, 499)}}}, now), cashier.token);
    // The cashier's copy carries the later stamp (now - 1000 against now - 5000) and is still
    // refused: a newer stamp does not get past the rights check.
    EXPECT_EQ(r.status, 403) << r.raw;
    EXPECT_EQ(r.code(), "NO_PERMISSION");
    Json pulled = get("/sync/pull?since=0", owner.token).body["changes"]["sales"];
    ASSERT_EQ(pulled.size(), 1u);
    EXPECT_EQ(pulled[0]["total"], 500.0);
    EXPECT_EQ(pulled[0]["discount"], 0.0);

    // A product (no medicines right) refuses the whole push: the sale beside it is not stored either.
    const Json medicine = {{"uid", "med1"}, {"updated_at", now - 1000}, {"name", "Panadol"}, {"price", 10}};
    // A medicine and a sale go in one push; the refusal covers both rows, so neither is stored.
    r = post("/sync/push", hPush({{"medicines", {medicine}}, {"sales", {hSale("cash1", now - 1000, 20)}}}, now),
             cashier.token);
    EXPECT_EQ(r.status, 403) << r.raw;
    pulled = get("/sync/pull?since=0", owner.token).body["changes"];
    EXPECT_FALSE(pulled.contains("medicines"));
    // Still only own1; cash1 from the refused push is absent.
    EXPECT_EQ(pulled["sales"].size(), 1u);

    // The cashier's own sale, and the same sale again unchanged, go through as before.
    ASSERT_EQ(post("/sync/push", hPush({{"sales", {hSale("cash1", now - 1000, 20)}}}, now), cashier.token).status, 200);
    // Only the stamp moves, from now - 1000 to now - 900. Total, discount and paid stay the same,
    // so the resend passes.
    ASSERT_EQ(post("/sync/push", hPush({{"sales", {hSale("cash1", now - 900, 20)}}}, now), cashier.token).status, 200);
    // The owner may still correct a sale's money.
    r = post("/sync/push", hPush({{"sales", {hSale("own1", now - 800, 450, 50)}}}, now), owner.token);
    // The subtotal stays 500 (450 + 50) while total and discount change; the owner's push is
    // accepted.
    EXPECT_EQ(r.status, 200) << r.raw;
}

TEST_F(ServiceHardening, BadRowsRefuseThePushWithTheTableAndUidAndStoreNothing) {
    const Account a = signUp(QStringLiteral("types@shop.pk"));
    const qint64 now = hNow();
    // t0 is valid and t1 has a string total. The whole push is refused, so t0 is not stored
    // either, as the empty pull shows.
    Json bad = hSale("t1", now - 1000, 10);
    bad["total"] = "lots";
    Reply r = post("/sync/push", hPush({{"sales", {hSale("t0", now - 1000, 5), bad}}}, now), a.token);
    EXPECT_EQ(r.status, 400) << r.raw;
    // The message must name the table, the uid and the column, each checked on its own.
    EXPECT_NE(r.message().indexOf(QStringLiteral("sales")), -1) << r.raw;
    EXPECT_NE(r.message().indexOf(QStringLiteral("t1")), -1) << r.raw;
    EXPECT_NE(r.message().indexOf(QStringLiteral("total")), -1) << r.raw;
    EXPECT_TRUE(get("/sync/pull?since=0", a.token).body["changes"].empty());

    // A new sale with only its uid and time, numbers past their range, a uid of the wrong shape.
    const Json bare = {{"uid", "t2"}, {"updated_at", now - 1000}};
    // A sale the service does not yet hold must carry its full set of fields; a uid and a stamp
    // alone are refused.
    EXPECT_EQ(post("/sync/push", hPush({{"sales", {bare}}}, now), a.token).status, 400);
    Json huge = hSale("t3", now - 1000, 10);
    // 1e300 is a valid JSON number but far past the range an amount may take.
    huge["total"] = 1e300;
    EXPECT_EQ(post("/sync/push", hPush({{"sales", {huge}}}, now), a.token).status, 400);
    Json move = {{"uid", "m1"},    {"updated_at", now - 1000}, {"medicine_uid", "x'); DROP TABLE sales; --"},
                 {"qty_delta", 1}, {"date", "2026-01-01"},     {"reason", "adjust"}};
    // The push is refused with 400, and the pull that follows still reads the sales table.
    EXPECT_EQ(post("/sync/push", hPush({{"stock_moves", {move}}}, now), a.token).status, 400);
    EXPECT_TRUE(get("/sync/pull?since=0", a.token).body["changes"].empty());

    // Times at the ends of the integers neither overflow nor land outside a sane window.
    Json far = hSale("t4", 0, 10);
    // 9.2e18 sits just under the largest qint64, about 9.22e18. With client_now at -9.2e18,
    // updated_at minus client_now would be about 1.84e19, past that range, and the push must still
    // be stored.
    far["updated_at"] = 9.2e18;
    Json body = hPush({{"sales", {far}}}, 0);
    body["client_now"] = -9.2e18;
    r = post("/sync/push", body, a.token);
    ASSERT_EQ(r.status, 200) << r.raw;
    const Json stored = get("/sync/pull?since=0", a.token).body["changes"]["sales"];
    ASSERT_EQ(stored.size(), 1u);
    // Whatever the device claimed, the stored stamp ends up between 0 and the present moment.
    EXPECT_GE(stored[0]["updated_at"].get<qint64>(), 0);
    EXPECT_LE(stored[0]["updated_at"].get<qint64>(), hNow());
}

TEST_F(ServiceHardening, DatesAreRealDaysAmountsStayWithinTheStoresLimitAndNumbersStayTheServices) {
    const Account a = signUp(QStringLiteral("limits@shop.pk"));
    const qint64 now = hNow();
    // Each case pushes one row by itself.
    struct Case {
        const char* table;
        Json row;
        const char* column;  // the column a refusal names; none: stored
    };
    // Base rows. with() copies a base and overlays the uid and the given fields, so each case
    // differs from the base only where it names.
    const Json purchase{{"no", nullptr}, {"total", 100}, {"paid", 100}};
    const Json payment{{"no", nullptr}, {"amount", 50}, {"method", "cash"}};
    const auto with = [](Json row, const char* uid, Json fields) {
        row["uid"] = uid;
        for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
        return row;
    };
    // February 30 of 2024, an all-zero date and month 13 are refused; February 29 of 2024, a leap
    // year, passes, and so does a date in 2099. An amount of 1e9 + 1 is refused, -2e9 and an
    // opening balance of 1e12 likewise, while a stock move of 1e9 units is stored.
    const std::vector<Case> cases{
        {"purchases", with(purchase, "p1", {{"date", "2024-02-30 10:00:00"}}), "date"},
        {"purchases", with(purchase, "p2", {{"date", "0000-00-00 00:00:00"}}), "date"},
        {"purchases", with(purchase, "p3", {{"date", "2024-02-29 10:00:00"}}), nullptr},
        {"payments", with(payment, "r1", {{"date", "2024-13-01 10:00:00"}}), "date"},
        {"payments", with(payment, "r2", {{"date", "2099-01-01 10:00:00"}}), nullptr},
        {"payments", with(payment, "r3", {{"date", "2026-01-01 10:00:00"}, {"amount", 1e9 + 1}}), "amount"},
        {"supplier_payments", with(payment, "sp1", {{"date", "2026-01-01"}, {"amount", -2e9}}), "amount"},
        {"customers", {{"uid", "c1"}, {"name", "Asad"}, {"opening_balance", 1e12}}, "opening_balance"},
        {"stock_moves", {{"uid", "m1"}, {"medicine_uid", "x"}, {"date", "2026-01-01"}, {"qty_delta", 1e9}}, nullptr},
    };
    for (const Case& c : cases) {
        Json row = c.row;
        row["updated_at"] = now - 1000;
        // Supplier payments are pushed without the "no" field that the shared payment base
        // carries.
        if (QLatin1String(c.table) == QLatin1String("supplier_payments")) row.erase("no");
        const Reply r = post("/sync/push", hPush({{c.table, {row}}}, now), a.token);
        const std::string label = std::string(c.table) + " " + row["uid"].get<std::string>();
        if (!c.column) {
            EXPECT_EQ(r.status, 200) << label << ": " << r.raw;
            continue;
        }
        EXPECT_EQ(r.status, 400) << label << ": " << r.raw;
        // Each of the three parts, table, uid and column, must appear in the refusal's message.
        for (const QString& part :
             {QString::fromLatin1(c.table), row["uid"].get<QString>(), QString::fromLatin1(c.column)})
            EXPECT_NE(r.message().indexOf(part), -1) << label << ": " << r.raw;
    }
    Json pulled = get("/sync/pull?since=0", a.token).body["changes"];
    // Of the purchases and payments only p3 and r2 passed. The customer was refused, and the
    // stored stock move is not checked here.
    EXPECT_EQ(pulled["purchases"].size(), 1u);
    EXPECT_EQ(pulled["payments"].size(), 1u);
    EXPECT_FALSE(pulled.contains("customers"));

    // A stored document keeps its number when a device sends another; a new one bringing a taken number
    // gets the next one.
    Json sale = hSale("n1", now - 900, 10);
    // Sale n1 is first stored with number 7.
    sale["no"] = 7;
    ASSERT_EQ(post("/sync/push", hPush({{"sales", {sale}}}, now), a.token).status, 200);
    // The same n1 is resent claiming number 3, in the same push as a new n2 that claims 7.
    sale["no"] = 3;
    sale["updated_at"] = now - 800;
    ASSERT_EQ(post("/sync/push",
                   hPush({{"sales",
                           {sale,
                            [&] {
                                Json other = hSale("n2", now - 800, 10);
                                other["no"] = 7;
                                return other;
                            }()}}},
                         now),
                   a.token)
                  .status,
              200);
    std::map<std::string, qint64> numbers;
    const Json sales = get("/sync/pull?since=0", a.token).body["changes"]["sales"];
    for (const Json& s : sales) numbers[s["uid"].get<std::string>()] = s["no"].get<qint64>();
    // n1 keeps 7 despite the resend. n2's 7 is taken, so it gets 8.
    EXPECT_EQ(numbers["n1"], 7);
    EXPECT_EQ(numbers["n2"], 8);
}

TEST_F(ServiceHardening, ADeletedSaleStaysDeletedWhenALateCopyIsPushed) {
    const Account a = signUp(QStringLiteral("gone@shop.pk"));
    const qint64 now = hNow();
    // Stored at now - 5000, then deleted by a row stamped now - 4000 that carries only uid, stamp
    // and deleted.
    ASSERT_EQ(post("/sync/push", hPush({{"sales", {hSale("g1", now - 5000, 70)}}}, now), a.token).status, 200);
    ASSERT_EQ(post("/sync/push", hPush({{"sales", {{{"uid", "g1"}, {"updated_at", now - 4000}, {"deleted", 1}}}}}, now),
                   a.token)
                  .status,
              200);
    // A full copy stamped later (now - 1000) still loses to the deletion. The push answers 200,
    // lists the row under rejected and echoes the stored deleted row back.
    const Reply r = post("/sync/push", hPush({{"sales", {hSale("g1", now - 1000, 70)}}}, now), a.token);
    ASSERT_EQ(r.status, 200) << r.raw;
    ASSERT_EQ(r.body["rejected"].size(), 1u);
    EXPECT_EQ(r.body["rejected"][0]["row"]["deleted"], 1);
    const Json pulled = get("/sync/pull?since=0", a.token).body["changes"]["sales"];
    ASSERT_EQ(pulled.size(), 1u);
    EXPECT_EQ(pulled[0]["deleted"], 1);
}

TEST_F(ServiceHardening, TheSixthWrongPasswordWaitsAndSoDoesTheRightOne) {
    signUp(QStringLiteral("guess@shop.pk"), QStringLiteral("online"), QStringLiteral("right-pass"));
    // Each of the first five wrong passwords is answered 401; the lock starts at the sixth
    // attempt.
    for (int i = 0; i < 5; ++i) {
        const Reply r = post("/auth/login", {{"login", "guess@shop.pk"}, {"password", "wrong-pass"}});
        EXPECT_EQ(r.status, 401) << i << r.raw;
    }
    Reply r = post("/auth/login", {{"login", "guess@shop.pk"}, {"password", "wrong-pass"}});
    EXPECT_EQ(r.status, 429) << r.raw;
    EXPECT_EQ(r.code(), "TOO_MANY_TRIES");
    EXPECT_NE(r.message().indexOf(QStringLiteral("seconds")), -1) << r.raw;
    // While the lock holds, even the right password gets 429.
    r = post("/auth/login", {{"login", "guess@shop.pk"}, {"password", "right-pass"}});
    EXPECT_EQ(r.status, 429) << r.raw;
    // Neither a password nor the guesses reach the log.
    EXPECT_FALSE(logText().contains("wrong-pass"));
    EXPECT_FALSE(logText().contains("right-pass"));
}

TEST_F(ServiceHardening, SixteenDevicesSigningInAtOnceWithTheRightPasswordAllGetIn) {
    signUp(QStringLiteral("many@shop.pk"), QStringLiteral("online"), QStringLiteral("right-pass"));
    // Four earlier mistakes leave the login one failure short of its lock: the right password still goes in.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(post("/auth/login", {{"login", "many@shop.pk"}, {"password", "wrong-pass"}}).status, 401);
    // Each thread writes only its own slot, and the slots are read only after every thread has
    // been joined.
    std::vector<int> statuses(16, 0);
    std::vector<std::thread> devices;
    for (int i = 0; i < 16; ++i)
        devices.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            // A 60 s read timeout lets slow answers under load still count, instead of showing up
            // as -1.
            c.set_read_timeout(60, 0);
            const auto res =
                c.Post("/api/auth/login", Json{{"login", "many@shop.pk"}, {"password", "right-pass"}}.dump(),
                       "application/json");
            statuses[size_t(i)] = res ? res->status : -1;
        });
    for (auto& t : devices) t.join();
    // Sixteen right passwords after four failures all succeed, so the correct sign-ins do not use
    // up the one failure left before the lock.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(statuses[size_t(i)], 200) << "device " << i;
}

TEST_F(ServiceHardening, GuessesSideBySideStillStopAtTheFifthFailure) {
    signUp(QStringLiteral("side@shop.pk"), QStringLiteral("online"), QStringLiteral("right-pass"));
    std::vector<int> statuses(12, 0);
    std::vector<std::thread> guessers;
    for (int i = 0; i < 12; ++i)
        guessers.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(60, 0);
            const auto res = c.Post("/api/auth/login",
                                    Json{{"login", "side@shop.pk"}, {"password", "guess-" + std::to_string(i)}}.dump(),
                                    "application/json");
            statuses[size_t(i)] = res ? res->status : -1;
        });
    for (auto& t : guessers) t.join();
    // Twelve wrong guesses arrive at once: exactly five are judged and fail, and the other seven
    // hit the lock. Sending guesses side by side does not slip past the count of five.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 5);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 7);
}

TEST_F(ServiceHardening, FiveWrongPasswordsOnOneLoginLeaveAnotherLoginOnTheSameAddressAlone) {
    signUp(QStringLiteral("victim@shop.pk"), QStringLiteral("online"), QStringLiteral("right-pass"));
    signUp(QStringLiteral("bystander@shop.pk"), QStringLiteral("online"), QStringLiteral("other-pass"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(post("/auth/login", {{"login", "victim@shop.pk"}, {"password", "wrong-pass"}}).status, 401);
    // After five failures the victim's login is locked even for the right password.
    EXPECT_EQ(post("/auth/login", {{"login", "victim@shop.pk"}, {"password", "right-pass"}}).status, 429);
    // The other login on the same address: a mistake is only a mistake, and the right password goes in.
    EXPECT_EQ(post("/auth/login", {{"login", "bystander@shop.pk"}, {"password", "wrong-pass"}}).status, 401);
    // The lock is kept per login: the bystander on the same address gets a plain 401 for its
    // mistake and 200 for its right password.
    EXPECT_EQ(post("/auth/login", {{"login", "bystander@shop.pk"}, {"password", "other-pass"}}).status, 200);
    // So does a new shop's sign-up and its owner's sign-in.
    signUp(QStringLiteral("newcomer@shop.pk"), QStringLiteral("online"), QStringLiteral("third-pass"));
    // A login created after the lock, on the same address, signs in at once.
    EXPECT_EQ(post("/auth/login", {{"login", "newcomer@shop.pk"}, {"password", "third-pass"}}).status, 200);
}

TEST_F(ServiceHardening, AnotherShopAnswersWhileOneShopsClientsGuess) {
    const Account b = signUp(QStringLiteral("quiet@shop.pk"));
    signUp(QStringLiteral("busy@shop.pk"));
    // Times one authenticated request for shop B on a fresh connection, in milliseconds.
    const auto timeMe = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        httplib::Client c("127.0.0.1", port);
        auto res = c.Get("/api/auth/me", {{"Authorization", "Bearer " + b.token.toStdString()}});
        EXPECT_TRUE(res && res->status == 200);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    double quiet = 0;
    for (int i = 0; i < 5; ++i) quiet += timeMe();
    // The average of five requests with no load, the baseline for the comparison.
    quiet /= 5;

    std::atomic<bool> stop{false};
    std::vector<std::thread> guessers;
    for (int i = 0; i < 8; ++i)
        guessers.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            const std::string body = Json{{"login", "busy@shop.pk"}, {"password", "guess-" + std::to_string(i)}}.dump();
            while (!stop) c.Post("/api/auth/login", body, "application/json");
        });
    // 100 ms lets the guessers build up load before the measurement starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double busy = 0, worst = 0;
    for (int i = 0; i < 5; ++i) {
        const double t = timeMe();
        busy += t;
        worst = std::max(worst, t);
    }
    busy /= 5;
    stop = true;
    for (auto& t : guessers) t.join();
    // The figures are only printed and recorded; nothing asserts on the ratio.
    std::cout << "[ measure ] GET /auth/me of shop B: quiet " << quiet << " ms, while 8 clients of shop A guess "
              << busy << " ms (worst " << worst << " ms), ratio " << busy / std::max(quiet, 0.001) << std::endl;
    // RecordProperty adds the figures to the test's XML report.
    RecordProperty("me_quiet_ms", std::to_string(quiet));
    RecordProperty("me_busy_ms", std::to_string(busy));
}

TEST_F(ServiceHardening, HealthAnswersWhileSixtyFourIdleConnectionsSitOpen) {
    std::vector<int> idle;
    for (int i = 0; i < 64; ++i) {
        // Two other clients, each holding its full share of connections.
        const int fd = rawConnect(port, i < 32 ? "127.0.0.2" : "127.0.0.3");
        ASSERT_GE(fd, 0);
        // Odd-numbered connections send a request line and one header, without the blank line that
        // ends the headers. Even-numbered ones send nothing at all.
        if (i % 2) sendAll(fd, "GET /api/health HTTP/1.1\r\nHost: x\r\n");  // headers never finished
        idle.push_back(fd);
    }
    // Gives the service 200 ms to accept all 64 connections before the timed request.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto t0 = std::chrono::steady_clock::now();
    // Answered while every idle connection is still open (each stays so for seconds yet): the time is a
    // figure printed for the record, not a condition of the test.
    httplib::Client c("127.0.0.1", port);
    auto res = c.Get("/api/health");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    std::cout << "[ measure ] health with 64 idle connections: " << ms << " ms" << std::endl;

    // A client that never finishes its headers is let go: the service closes the connection.
    char buf[4096];
    // idle[1] is the first connection with unfinished headers. The loop reads until recv returns
    // 0, an orderly close, or -1. A poll timeout after 60 s leaves n at its last value, 1 or more,
    // which fails the check below.
    ssize_t n = 1;
    while (n > 0) {
        pollfd p{idle[1], POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) break;
        n = ::recv(idle[1], buf, sizeof buf, 0);
    }
    EXPECT_EQ(n, 0) << "the connection was not closed";
    for (const int fd : idle) ::close(fd);
}

TEST_F(ServiceHardening, OneClientHoldingAHundredConnectionsLeavesTheOthersServed) {
    // One client opens a hundred kept-alive connections, one after the other, each asking once.
    std::vector<int> held;
    int served = 0, busy = 0;
    for (int i = 0; i < 100; ++i) {
        const int fd = rawConnect(port, "127.0.0.2");
        ASSERT_GE(fd, 0);
        sendAll(fd, "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n");
        // One request per connection, waiting up to 10 s for its answer. The connection then stays
        // open and held.
        const std::string answer = readSome(fd, 10000);
        // rfind with position 0 tests whether the answer starts with the status line.
        if (answer.rfind("HTTP/1.1 200", 0) == 0) ++served;
        if (answer.rfind("HTTP/1.1 503", 0) == 0) ++busy;
        held.push_back(fd);
    }
    // Its share is served; past it, 503 at once.
    EXPECT_EQ(served, 32);
    // 32 served from one address, the same share as in the idle test; connections 33 to 100 get
    // 503.
    EXPECT_EQ(busy, 68);
    // Another client is answered while that share is held.
    httplib::Client c("127.0.0.1", port);
    for (int i = 0; i < 3; ++i) {
        auto res = c.Get("/api/health");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
    for (const int fd : held) ::close(fd);
}

TEST_F(ServiceHardening, OversizedBodiesAreRefusedBeforeTheyAreRead) {
    const Account a = signUp(QStringLiteral("big@shop.pk"));
    // A declared length past the cap: answered at once, with no byte of the body sent.
    int fd = rawConnect(port);
    // Headers only: Content-Length declares 100000000 bytes, about 100 MB, and no body follows.
    sendAll(fd, "POST /api/sync/push HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + a.token.toStdString() +
                    "\r\nContent-Type: application/json\r\nContent-Length: 100000000\r\n\r\n");
    std::string answer = readSome(fd, 2000);
    // The answer must start with 413, and its body must name too_large.
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
    EXPECT_NE(answer.find("too_large"), std::string::npos) << answer;
    ::close(fd);

    // A chunked body is stopped at the cap as it arrives, long before its 100 MB.
    fd = rawConnect(port);
    sendAll(fd, "POST /api/sync/push HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + a.token.toStdString() +
                    "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
    // 1 MiB of spaces per chunk; its hex size line reads 100000 (0x100000 is 1048576).
    const std::string piece(1024 * 1024, ' ');
    char sizeLine[32];
    snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", piece.size());
    const std::string chunk = std::string(sizeLine) + piece + "\r\n";
    size_t sent = 0;
    // A 2 s send timeout: once the service stops reading and the buffers fill, send fails and the
    // loop ends instead of blocking forever.
    timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // At most 100 chunks, the 100 MB the test's comment speaks of.
    while (sent < 100u * 1024u * 1024u) {
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
    }
    answer = readSome(fd, 2000);
    std::cout << "[ measure ] chunked push: " << sent / (1024 * 1024) << " MB sent before the service stopped it"
              << std::endl;
    // Under 48 MB must have gone out before the service cut the body off. Socket buffers let some
    // bytes past the cap count as sent.
    EXPECT_LT(sent, 48u * 1024u * 1024u);
    ::close(fd);
    // The service goes on.
    EXPECT_EQ(get("/auth/me", a.token).status, 200);

    // Small paths keep their own cap, and refuse a chunked body outright.
    const Reply r = send("PUT", "/shop", "{\"name\":\"" + std::string(2 * 1024 * 1024, 'x') + "\"}", a.token);
    // A PUT of /shop with a 2 MB name gets the same 413 and too_large code as the oversized push.
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.code(), "too_large");
}

}  // namespace hardening
}  // namespace kasro::test

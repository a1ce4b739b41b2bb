// The book of open and held bills: positions, limits, numbering, the stored copy and its timer.
#include "app_state/bill_book.h"

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QSignalSpy>

#include "app_state/session.h"
#include "core/records.h"
#include "data/app_db.h"
#include "data/store.h"
#include "support/coro.h"
#include "support/temp_dir.h"

namespace kasro::test {
namespace {

Json plainTea() { return Json::parse(R"({"uid":"tea","name":"Tea","stock":100,"price":5})"); }

// A book over an in-memory stored text, for one shop.
class BookTest : public ::testing::Test {
protected:
    BillBook::Hooks hooks() {
        // Builds the three hooks the book runs on: a loader, a writer and a shop getter. Each
        // reads the fixture's fields when it is called, so a test can change stored, loaderFails
        // or shop between calls.
        return BillBook::Hooks{[this] {
                                   // The coroutine lambda is invoked at once. Its values come in
                                   // as parameters, not captures: parameters are copied into the
                                   // coroutine frame, while captures would live in a temporary
                                   // lambda object that is gone once this call returns.
                                   return [](bool fails,
                                             std::optional<QString> stored) -> QCoro::Task<std::optional<QString>> {
                                       // The exception surfaces when the task is awaited. The
                                       // failing-loader case uses it to show that a failed load
                                       // still counts as loaded.
                                       if (fails) throw std::runtime_error("disk");
                                       co_return stored;
                                   }(loaderFails, stored);
                               },
                               [this](QString text) {
                                   // Each written text is recorded in order, so tests can count
                                   // the writes and parse the last one as the stored book.
                                   writes << text;
                                   return finished();
                               },
                               [this] { return shop; }};
    }
    std::unique_ptr<BillBook> loadedBook() {
        // Most tests start from this state: the load has run to its end before the book is handed
        // back.
        auto book = std::make_unique<BillBook>(hooks());
        runTask(book->load());
        return book;
    }
    // Lets the pending save run as its timer would.
    void fireSave(BillBook& book) {
        // The assertion comes first, so a test fails when no save is pending instead of forcing a
        // save that would not have happened.
        ASSERT_TRUE(book._saveTimer().isActive());
        // Emitting the timer's timeout by name runs the connected save without waiting out the
        // real interval. settle() follows before the test looks at writes.
        QMetaObject::invokeMethod(&book._saveTimer(), "timeout");
        settle();
    }
    static QList<qint64> numbers(const BillBook& book) {
        // Collects the bill numbers in book order, so whole layouts can be compared in one check.
        QList<qint64> out;
        for (const Bill& b : book.bills()) out << b->number();
        return out;
    }

    // nullopt means the loader finds nothing stored.
    std::optional<QString> stored;
    bool loaderFails = false;
    // The shop the hooks report. ShopSwitchDropsEveryBill changes it between two checkShop calls.
    QString shop = QStringLiteral("7");
    QStringList writes;
};

}  // namespace

TEST_F(BookTest, ClosingKeepsTheRightBillCurrent) {
    auto book = loadedBook();
    // A loaded book holds bill 1, so three opens give bills 1 to 4, with the newest at index 3
    // current.
    for (int i = 0; i < 3; ++i) book->open();
    ASSERT_EQ(numbers(*book), QList<qint64>({1, 2, 3, 4}));
    EXPECT_EQ(book->index(), 3);
    const Bill four = book->current();
    // Closing a bill before the current one shifts positions, but the same bill object stays
    // current.
    book->close(book->bills()[0]);
    EXPECT_EQ(book->current(), four);
    // Closing the current bill at the end makes the one before it current: of bills 2, 3, 4,
    // closing 4 leaves 3.
    book->close(four);
    EXPECT_EQ(book->current()->number(), 3);

    // With the middle bill current, closing it makes the next one current.
    book->open();  // bills 2, 3, 1
    // Index 1 is bill 3. Once it closes, bill 1 moves from index 2 into its place.
    book->select(1);
    const Bill next = book->bills()[2];
    book->close(book->current());
    EXPECT_EQ(book->current(), next);

    // The only bill is emptied instead, and numbered 1.
    book->close(book->bills()[0]);
    // With a tea line, the last remaining bill is not empty. Closing it shows the book empties it
    // rather than removing it.
    book->current()->add(plainTea());
    book->close(book->current());
    ASSERT_EQ(book->bills().size(), 1);
    EXPECT_TRUE(book->current()->isEmpty());
    EXPECT_EQ(book->current()->number(), 1);
}

TEST_F(BookTest, LimitsNumbersAndStepping) {
    auto book = loadedBook();
    // A loaded book already has one bill, so nine opens reach ten bills and the next open gives a
    // falsy result.
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(book->open());
    EXPECT_FALSE(book->open());
    book->close(book->bills()[1]);  // bill 2 goes
    // The number freed by the closed bill 2 goes to the next opened bill.
    EXPECT_EQ(book->open()->number(), 2);

    // Stepping wraps at both ends: forward from the last index 9 gives 0, and backward from 0
    // gives 9.
    book->select(9);
    book->step(1);
    EXPECT_EQ(book->index(), 0);
    book->step(-1);
    EXPECT_EQ(book->index(), 9);

    // Holding, the 31st held bill, resuming into a full book.
    for (int i = 0; i < 31; ++i) {
        book->current()->add(plainTea());
        // All 31 holds report success, yet only 30 held bills remain afterwards.
        ASSERT_TRUE(book->hold(book->current()));
        book->open();
    }
    EXPECT_EQ(book->held().size(), 30);
    // The bill opened at the end of the loop has no lines, so hold refuses it.
    EXPECT_FALSE(book->hold(book->current()));  // no lines
    const Bill held = book->held()[0];
    // heldAt is positive while a bill is held and goes back to 0 on resume.
    EXPECT_GT(held->heldAt(), 0);
    while (book->bills().size() < 10) book->open();
    book->current()->add(plainTea());
    // With ten bills and a current bill that has a line, there is no room, so resume refuses.
    EXPECT_FALSE(book->resume(held));
    book->current()->clearItems();  // blank: the held bill takes its place
    // The held bill takes the blank current bill's index, so the count stays at 10.
    const int at = book->index();
    EXPECT_TRUE(book->resume(held));
    EXPECT_EQ(book->current(), held);
    EXPECT_EQ(book->index(), at);
    EXPECT_EQ(held->heldAt(), 0);
    EXPECT_EQ(book->bills().size(), 10);
}

TEST_F(BookTest, HoldingTheOnlyBillLeavesAFreshOne) {
    auto book = loadedBook();
    book->open();
    // After bill 2 opens and bill 1 closes, bill 2 is alone. Holding it must leave a blank bill,
    // numbered 1 because that number is free again.
    book->close(book->bills()[0]);  // bill 2 alone
    book->current()->add(plainTea());
    ASSERT_TRUE(book->hold(book->current()));
    ASSERT_EQ(book->bills().size(), 1);
    EXPECT_EQ(book->current()->number(), 1);
    EXPECT_TRUE(book->current()->isBlank());
    book->current()->setTable("Hall", "4");
    // Table keys read "room|table". busyTables leaves out the bill it is asked for, so the current
    // bill's Hall 4 is busy for the held bill, while nothing is busy for the current one.
    EXPECT_TRUE(book->busyTables(book->held()[0]).contains("Hall|4"));
    EXPECT_TRUE(book->busyTables(book->current()).isEmpty());
}

TEST_F(BookTest, WritesOnceAfterTheLastChangeAndNeverBeforeTheLoad) {
    BillBook book(hooks());
    // Before the load, changes start no timer and flush writes nothing.
    book.current()->add(plainTea());
    book.open();
    EXPECT_FALSE(book._saveTimer().isActive());
    runTask(book.flush());
    EXPECT_TRUE(writes.isEmpty());

    runTask(book.load());
    EXPECT_TRUE(writes.isEmpty());  // the load itself writes nothing
    // Five changes in a row leave one pending save. The single-shot 400 ms timer fires once, and
    // that one write carries the last note, "4".
    for (int i = 0; i < 5; ++i) book.current()->setNote(QString::number(i));
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(book._saveTimer().interval(), 400);
    EXPECT_TRUE(book._saveTimer().isSingleShot());
    fireSave(book);
    ASSERT_EQ(writes.size(), 1);
    EXPECT_FALSE(book._saveTimer().isActive());
    // The stored text is an object with keys in the order shop, index, bills. bills[1] is the bill
    // opened before the load, where the notes went.
    const Json j = Json::parse(writes[0].toStdString());
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys << toQString(it.key());
    EXPECT_EQ(keys, QStringList({"shop", "index", "bills"}));
    EXPECT_EQ(j["shop"], "7");
    EXPECT_EQ(j["bills"][1]["note"], "4");
}

TEST_F(BookTest, RestoresTheStoredBookOfThisShopOnly) {
    // The second constructor argument is the bill number, as bills()[1]->number() == 6 shows.
    CartModel a(QString("a"), 4), b(QString("b"), 6), h(QString("h"), 2);
    a.add(plainTea());
    h.add(plainTea());
    // A book stored for shop 8 is not restored for shop 7, so its bill "a" does not come back.
    Json other = Json::object({{"shop", "8"}, {"index", 0}, {"bills", Json::array({a.toJson()})}});
    stored = QString::fromUtf8(dumpJson(other));
    auto foreign = loadedBook();
    EXPECT_EQ(foreign->current()->id() == "a", false);
    foreign->current()->setNote("x");  // the first change overwrites the other shop's book
    fireSave(*foreign);
    EXPECT_EQ(Json::parse(writes.last().toStdString())["shop"], "7");

    Json mine = Json::object({{"shop", "7"},
                              {"index", 5},
                              {"bills", Json::array({a.toJson(), b.toJson()})},
                              {"held", Json::array({h.toJson(), CartModel().toJson()})}});
    stored = QString::fromUtf8(dumpJson(mine));
    BillBook book(hooks());
    // This bill was changed before the load. It ends up after the two stored bills, keeps its
    // number 1 and becomes current at index 2, in place of the stored index 5.
    book.current()->setNote("typed while loading");  // set aside and kept
    QSignalSpy spy(&book, &BillBook::changed);
    runTask(book.load());
    ASSERT_EQ(book.bills().size(), 3);
    EXPECT_EQ(book.bills()[0]->id(), "a");
    EXPECT_EQ(book.bills()[1]->number(), 6);
    EXPECT_EQ(book.bills()[2]->note(), "typed while loading");
    EXPECT_EQ(book.bills()[2]->number(), 1);
    EXPECT_EQ(book.index(), 2);
    ASSERT_EQ(book.held().size(), 1);  // the held bill without lines is dropped
    EXPECT_EQ(book.held()[0]->id(), "h");
    // The load emits changed at least once but leaves no save pending.
    EXPECT_GE(spy.count(), 1);
    EXPECT_FALSE(book._saveTimer().isActive());

    // "index" past the end keeps the last bill current.
    BillBook plain(hooks());
    mine.erase("held");
    // With no bill set aside, stored index 5 over two bills becomes 1, the last bill.
    plain.restore(QString::fromUtf8(dumpJson(mine)));
    EXPECT_EQ(plain.index(), 1);

    // Unreadable text, a failing loader: the fresh book stays.
    for (const char* text : {"not json", "[1,2]", "{\"shop\":\"7\",\"bills\":\"x\"}", "   "}) {
        BillBook odd(hooks());
        odd.restore(QString::fromUtf8(text));
        EXPECT_EQ(odd.bills().size(), 1) << text;
        EXPECT_TRUE(odd.current()->isBlank()) << text;
    }
    loaderFails = true;
    // A throwing loader still leaves the book loaded with its one fresh bill.
    auto failed = loadedBook();
    EXPECT_TRUE(failed->loaded());
    EXPECT_EQ(failed->bills().size(), 1);
}

TEST_F(BookTest, QuotationAskedBeforeTheLoadStartsAfterIt) {
    BillBook book(hooks());
    // Before the load, startQuote does not change the current bill. The quotation is applied once
    // the load completes, still in one bill.
    book.startQuote();
    EXPECT_FALSE(book.current()->quote());
    runTask(book.load());
    EXPECT_TRUE(book.current()->quote());
    EXPECT_EQ(book.bills().size(), 1);

    // A current bill with lines: a new quotation bill opens.
    book.current()->setQuote(false);
    book.current()->add(plainTea());
    // Once the current bill has a line, startQuote opens a second bill as the quotation instead of
    // turning the current one.
    book.startQuote();
    EXPECT_EQ(book.bills().size(), 2);
    EXPECT_TRUE(book.current()->quote());
}

TEST_F(BookTest, ShopSwitchDropsEveryBill) {
    auto book = loadedBook();
    // Before the switch there is one held bill and two open bills.
    book->current()->add(plainTea());
    book->hold(book->current());
    book->open();
    book->checkShop();  // the first check only remembers the shop
    EXPECT_EQ(book->held().size(), 1);
    shop = "9";
    // The second check sees a new shop. It drops every held and open bill, leaves one blank bill
    // and schedules a save stamped with shop 9.
    book->checkShop();
    EXPECT_TRUE(book->held().isEmpty());
    ASSERT_EQ(book->bills().size(), 1);
    EXPECT_TRUE(book->current()->isBlank());
    fireSave(*book);
    EXPECT_EQ(Json::parse(writes.last().toStdString())["shop"], "9");
}

TEST_F(BookTest, ABillBeingSavedStaysPutAndANewScanGoesToANewBill) {
    auto book = loadedBook();
    const Bill saving = book->current();
    saving->add(plainTea());
    // While the mark is set, add answers with a refusal text. The note and stock changes are
    // dropped without a changed signal, and hold refuses.
    saving->_setSaving(true);
    QSignalSpy spy(book.get(), &BillBook::changed);
    EXPECT_EQ(saving->add(plainTea()), QString("This bill is being saved."));
    saving->setNote("x");
    saving->updateStock({{"tea", 1}}, {});
    EXPECT_EQ(saving->lines()[0].qty, 1);
    // The stock update gave tea 1, yet the line keeps its quantity 1 and stock 100.
    EXPECT_EQ(saving->lines()[0].stock, 100);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(book->hold(saving));

    // The scan opens a new bill; the save's close of the saved bill leaves the new one current.
    const Bill fresh = book->open();
    // A falsy answer from add means the line went in.
    ASSERT_FALSE(fresh->add(plainTea()));
    saving->_setSaving(false);
    book->close(saving);
    EXPECT_EQ(book->current(), fresh);
}

TEST_F(BookTest, ShutdownWritesWhatTheTimerStillHolds) {
    auto book = loadedBook();
    book->current()->setNote("last");
    ASSERT_TRUE(book->_saveTimer().isActive());
    // flushAndWait writes the pending save at once, stops the timer and reports true.
    EXPECT_TRUE(book->flushAndWait());
    EXPECT_FALSE(book->_saveTimer().isActive());
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(Json::parse(writes[0].toStdString())["bills"][0]["note"], "last");
}

// The book over the settings table of a database file, read back by a new book.
class BookStoreTest : public TempDirTest {
protected:
    // Session is one shared instance. Resetting it around each test keeps signed-in state and
    // settings from carrying over.
    void SetUp() override { Session::instance()._reset(); }
    void TearDown() override {
        // Detaches the store from any database even when a test ends early.
        Repo::useDb(nullptr);
        Session::instance()._reset();
    }
};

TEST_F(BookStoreTest, OpenAndHeldBillsComeBackFromTheDatabase) {
    QString before;
    {
        // This database object lives only in the block, so the file is closed before the second
        // one opens it.
        AppDb db(tempPath("kasro.db"));
        Repo::useDb(&db);
        // shop_id 7 is saved to the session settings before the store-backed book loads.
        runTask(Session::instance().saveSettings(oneSetting("shop_id", "7")));
        BillBook book(BillBook::storeHooks());
        runTask(book.load());
        book.current()->add(plainTea());
        book.current()->setCustomer(QString("c1"), "Ali", "0300", 20);
        book.hold(book.current());
        book.current()->add(plainTea());
        book.current()->setTable("Hall", "2");
        // A second open bill gets a line. select(0) then makes the first bill current, so the
        // stored index is 0.
        book.open(true)->add(plainTea());
        book.select(0);
        EXPECT_TRUE(book.flushAndWait());  // as at shutdown: the timer has not fired
        // The encoded book taken before the close must match what a new book loaded from the same
        // file encodes.
        before = book.encode();
        Repo::useDb(nullptr);
    }
    AppDb db(tempPath("kasro.db"));
    Repo::useDb(&db);
    BillBook again(BillBook::storeHooks());
    runTask(again.load());
    EXPECT_EQ(again.encode(), before);
    EXPECT_EQ(again.held().size(), 1);
    EXPECT_EQ(again.bills().size(), 2);
    EXPECT_EQ(again.index(), 0);
    Repo::useDb(nullptr);
}

}  // namespace kasro::test

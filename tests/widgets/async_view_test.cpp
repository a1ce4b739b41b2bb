/*
 * Tests AsyncView, LiveView and onDataChanged with Gate, a loader whose calls wait until the test
 * answers or fails them by call index. ViewFixture puts an AsyncView<QString> into a KitWindow
 * with a loader that calls gate.load() and an apply callback that records the shown string.
 * settle() runs after each step so coroutines and events can advance. The tests cover the first
 * load on show, the newest answer winning, renewWith swapping the loader, how failures and retries
 * show, late answers after the view is gone, and which screens a data-change bump reaches.
 */
#include "widgets/async_view.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QTest>

#include "data/data_bus.h"
#include "kit_fixture.h"
#include "widgets/kit_button.h"
#include "widgets/kit_views.h"

namespace kasro {
namespace {

using test::KitWindow;
using test::settle;

// A loader whose answers the test releases one by one, in any order.
class Gate : public QObject {
    Q_OBJECT
public:
    // Holds one record per load call, indexed in the order the calls started.
    struct Pending {
        QString answer;
        std::optional<ApiException> error;
        bool released = false;
    };
    QCoro::Task<QString> load() {
        // The index is taken before push_back, so it is this call's position and started() counts
        // the calls made.
        const int mine = static_cast<int>(m_pending.size());
        m_pending.push_back({});
        while (!m_pending[mine].released) co_await qCoro(this, &Gate::released);
        // A stored error wins over any answer; the exception thrown is a copy of the stored one.
        if (m_pending[mine].error) throw *m_pending[mine].error;
        co_return m_pending[mine].answer;
    }
    void answer(int i, const QString& text) {
        m_pending[i].answer = text;
        m_pending[i].released = true;
        Q_EMIT released();
    }
    void fail(int i, ApiException e) {
        m_pending[i].error = std::move(e);
        m_pending[i].released = true;
        Q_EMIT released();
    }
    int started() const { return static_cast<int>(m_pending.size()); }

Q_SIGNALS:
    void released();

private:
    std::vector<Pending> m_pending;
};

struct ViewFixture {
    ViewFixture() : window(1000) {
        view = new AsyncView<QString>([this] { return gate.load(); }, new QWidget,
                                      [this](const QString& data) { shown = data; });
        window.add(view);
    }
    // Members are destroyed in reverse order, so the window and its view go before the gate that
    // still holds waiting loads.
    Gate gate;
    KitWindow window;
    AsyncView<QString>* view;
    QString shown;
};

TEST(AsyncView, FirstLoadOnShowThenNewestAnswerWins) {
    ViewFixture f;
    settle();
    ASSERT_EQ(f.gate.started(), 1);
    EXPECT_EQ(f.view->showing(), AsyncViewBase::Showing::Loading);
    f.gate.answer(0, QStringLiteral("first"));
    settle();
    EXPECT_EQ(f.view->showing(), AsyncViewBase::Showing::Content);
    EXPECT_EQ(f.shown, QStringLiteral("first"));

    // Two reloads start loads 1 and 2 at once, without a settle. Answering 2 and then 1 shows that
    // the older answer is dropped, and generation() counts all three loads.
    f.view->reload();
    f.view->reload();
    ASSERT_EQ(f.gate.started(), 3);
    f.gate.answer(2, QStringLiteral("newest"));
    settle();
    f.gate.answer(1, QStringLiteral("older"));
    settle();
    EXPECT_EQ(f.shown, QStringLiteral("newest"));
    EXPECT_EQ(*f.view->data(), QStringLiteral("newest"));
    EXPECT_EQ(f.view->generation(), 3);
}

TEST(AsyncView, RenewLoadsOtherDataInPlaceAndKeepsItsLoaderForLaterLoads) {
    ViewFixture f;
    settle();
    f.gate.answer(0, QStringLiteral("cash"));
    settle();
    Gate other;
    // renewWith calls the new loader at once: started() is 1 before any settle.
    f.view->renewWith([&other] { return other.load(); });
    ASSERT_EQ(other.started(), 1);
    // No spinner over the content, yet loading, and nothing of the data before is kept.
    EXPECT_EQ(f.view->showing(), AsyncViewBase::Showing::Content);
    EXPECT_TRUE(f.view->loading());
    EXPECT_FALSE(f.view->data());
    other.answer(0, QStringLiteral("bank"));
    settle();
    EXPECT_FALSE(f.view->loading());
    EXPECT_EQ(f.shown, QStringLiteral("bank"));
    // A quiet reload (a data change) asks the new loader.
    f.view->reload();
    ASSERT_EQ(other.started(), 2);
    EXPECT_EQ(f.gate.started(), 1);
    EXPECT_FALSE(f.view->loading());
    other.answer(1, QStringLiteral("bank again"));
    settle();
    EXPECT_EQ(f.shown, QStringLiteral("bank again"));
}

TEST(AsyncView, ARenewThatFailsShowsTheErrorAndTryAgainAsksTheNewLoader) {
    ViewFixture f;
    settle();
    f.gate.answer(0, QStringLiteral("cash"));
    settle();
    Gate other;
    f.view->renewWith([&other] { return other.load(); });
    other.fail(0, ApiException(QStringLiteral("Server error"), QStringLiteral("server"), 500));
    settle();
    EXPECT_EQ(f.view->showing(), AsyncViewBase::Showing::Error);
    EXPECT_FALSE(f.view->hasData());
    // reload(true) shows the spinner again and asks the renewed loader, not the fixture's gate.
    f.view->reload(true);
    ASSERT_EQ(other.started(), 2);
    EXPECT_EQ(f.view->showing(), AsyncViewBase::Showing::Loading);
    other.answer(1, QStringLiteral("bank"));
    settle();
    EXPECT_EQ(f.view->showing(), AsyncViewBase::Showing::Content);
    EXPECT_EQ(f.shown, QStringLiteral("bank"));
}

TEST(AsyncView, FailedReloadAfterDataKeepsTheData) {
    ViewFixture f;
    settle();
    f.gate.answer(0, QStringLiteral("stock list"));
    settle();
    f.view->reload();
    f.gate.fail(1, ApiException(QStringLiteral("Server error"), QStringLiteral("server"), 500));
    settle();
    // A failed reload after data keeps the content shown and only records the error.
    EXPECT_EQ(f.view->showing(), AsyncViewBase::Showing::Content);
    EXPECT_EQ(f.shown, QStringLiteral("stock list"));
    ASSERT_TRUE(f.view->error());
    EXPECT_EQ(f.view->error()->message, QStringLiteral("Server error"));
}

TEST(AsyncView, FailedFirstLoadShowsErrorAndRetryLoadsAgain) {
    ViewFixture f;
    settle();
    f.gate.fail(0, ApiException::offline());
    settle();
    ASSERT_EQ(f.view->showing(), AsyncViewBase::Showing::Error);
    EXPECT_EQ(f.view->errorView()->headingLabel()->shownText(), QStringLiteral("You are offline"));
    EXPECT_EQ(f.view->errorView()->messageLabel()->shownText(), ApiException::offline().message);

    // The retry click starts the second load synchronously, as started() shows before any settle.
    QTest::mouseClick(f.view->errorView()->retryButton(), Qt::LeftButton);
    ASSERT_EQ(f.gate.started(), 2);
    EXPECT_EQ(f.view->showing(), AsyncViewBase::Showing::Loading);  // spinner again
    f.gate.answer(1, QStringLiteral("back"));
    settle();
    EXPECT_EQ(f.view->showing(), AsyncViewBase::Showing::Content);
    EXPECT_EQ(f.shown, QStringLiteral("back"));
}

TEST(AsyncView, OtherFailuresReadAsSomethingWentWrong) {
    KitWindow window(1000);
    auto* view = new AsyncView<int>(
        []() -> QCoro::Task<int> {
            throw std::runtime_error("disk");
            // The co_return makes the lambda a coroutine, so the throw happens inside the task,
            // where AsyncView catches it as a non-API failure.
            co_return 0;
        },
        nullptr, nullptr);
    window.add(view);
    settle();
    ASSERT_TRUE(view->error());
    EXPECT_EQ(view->error()->message, QStringLiteral("Something went wrong. Please try again."));
    EXPECT_EQ(view->error()->code, QStringLiteral("error"));
    EXPECT_EQ(view->errorView()->headingLabel()->shownText(), QStringLiteral("Could not load"));
}

TEST(AsyncView, AnswerAfterTheViewIsGoneIsDropped) {
    // The gate lives outside the block so it outlives the window; answering after the view is
    // destroyed must not reach the apply callback.
    auto gate = std::make_unique<Gate>();
    int applied = 0;
    {
        KitWindow window(1000);
        window.add(new AsyncView<QString>([&] { return gate->load(); }, nullptr, [&](const QString&) { ++applied; }));
        settle();
    }
    gate->answer(0, QStringLiteral("late"));
    settle();
    EXPECT_EQ(applied, 0);
}

TEST(LiveView, ReloadsQuietlyOnEveryDataChange) {
    Gate gate;
    KitWindow window(1000);
    QString shown;
    auto* view = new LiveView<QString>([&] { return gate.load(); }, new QWidget, [&](const QString& d) { shown = d; });
    // A bump before the view is in a window starts no load.
    DataBus::instance().bump();  // before the first load: nothing
    EXPECT_EQ(gate.started(), 0);
    window.add(view);
    settle();
    gate.answer(0, QStringLiteral("v1"));
    settle();
    DataBus::instance().bump();
    settle();
    ASSERT_EQ(gate.started(), 2);
    EXPECT_EQ(view->showing(), AsyncViewBase::Showing::Content);  // no spinner
    gate.answer(1, QStringLiteral("v2"));
    settle();
    EXPECT_EQ(shown, QStringLiteral("v2"));
}

TEST(OnDataChanged, AScreenThatLeftNoLongerReloads) {
    KitWindow window(1000);
    int hidden = 0, closed = 0, takenOut = 0, neverShown = 0;
    auto* page = new QWidget;  // a page of the window that is hidden still reloads
    auto* shut = new QWidget;
    auto* removed = new QWidget;
    window.add(page);
    window.add(shut);
    window.add(removed);
    onDataChanged(page, [&] { ++hidden; });
    onDataChanged(shut, [&] { ++closed; });
    onDataChanged(removed, [&] { ++takenOut; });
    QWidget spare;  // built before its window opens
    onDataChanged(&spare, [&] { ++neverShown; });
    page->hide();
    shut->close();
    removed->setParent(nullptr);  // out of the window, its deletion still pending
    removed->deleteLater();
    // The callbacks run inside bump() itself, since the counts are checked before settle. The
    // settle that follows lets deleteLater remove the widget taken out.
    DataBus::instance().bump();
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(takenOut, 0);
    EXPECT_EQ(neverShown, 1);
    settle();

    // A closed window's screens stop too.
    auto* inside = new QWidget;
    window.add(inside);
    int count = 0;
    onDataChanged(inside, [&] { ++count; });
    // Closing the top-level window stops callbacks for every widget inside it, even one added just
    // before.
    window.window->close();
    DataBus::instance().bump();
    EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace kasro

#include "async_view_test.moc"

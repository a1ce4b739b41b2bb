// The connect screen over the application: what it shows, what it keeps from the pages underneath,
// its retry, and pictures of it for the eye (build/gallery/connect-*.png).
#include "screens/common/connect_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <deque>
#include <memory>

#include "core/lang.h"
#include "core/theme.h"
#include "screens/common/online_gate_view.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "sync/online_gate.h"
#include "sync/sync_fixture.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"

namespace kasro::test {
namespace {

// Counts the mouse presses that reach a widget.
struct CountBackPresses : QObject {
    // The ternary picks the counter that the increment lands on. Returning false means counting
    // never consumes the press, so the cover still handles it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            ++(static_cast<QMouseEvent*>(event)->button() == Qt::BackButton ? back : other);
        return false;
    }
    int back = 0;
    int other = 0;
};

class ConnectTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The shop name is saved so the cover's shop label has something to show.
        runTask(session().saveSettings(oneSetting("shop_name", "Bilal Store")));
        // The gate is told it always applies, and its probe answers from the test's queue.
        gate().setApplies([] { return true; });
        gate().setProbe([this] {
            // The coroutine lambda takes the fixture as a parameter instead of capturing it,
            // because parameters are copied into the coroutine frame. Captures would live in the
            // lambda object, which is gone once this call returns.
            return [](decltype(this) t) -> QCoro::Task<bool> {
                ++t->probes;
                // Copying the shared_ptr keeps the hold flag alive for the frame while it waits
                // for the test to set it true.
                if (std::shared_ptr<bool> hold = t->hold) {
                    auto waiting = waitOpen(hold);
                    co_await std::move(waiting);
                }
                // An empty queue answers true, meaning online, so extra checks never cover the
                // page by accident.
                const bool answer = t->answers.empty() ? true : t->answers.front();
                if (!t->answers.empty()) t->answers.pop_front();
                co_return answer;
            }(this);
        });
        gate().watchBack();

        window = new QWidget;
        auto* box = new QVBoxLayout(window);
        box->setContentsMargins(0, 0, 0, 0);
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        search = new QLineEdit;
        column->addWidget(search);
        column->addStretch(1);
        // The gate view wraps content, which holds the search field, and fills the window. Content
        // is what the cover has to keep out of reach.
        view = new OnlineGateView(content);
        box->addWidget(view);
        window->resize(1280, 800);
        window->show();
        // The window must be active for focus and for the key clicks below to be delivered.
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        search->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override {
        delete window;
        runTask(Lang::instance().set("en"));
        runTask(ThemeChoice::instance().set("emerald"));
        SessionTest::TearDown();
    }

    OnlineGate& gate() { return OnlineGate::instance(); }
    void goDown() {
        // Two failed probes leave the gate down and the cover showing. probes reads 2 afterwards.
        answers = {false, false};
        runTask(gate().check());
        runTask(gate().check());
        QApplication::processEvents();
    }
    // What a keyboard-wedge scanner does: a burst of keys and Enter to whatever holds the focus.
    void scan(const QString& code) {
        // This falls back to the window when nothing holds focus. Focus is read again before Enter
        // in case the keys moved it.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClicks(target, code);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Return);
    }

    QWidget* window = nullptr;
    QWidget* content = nullptr;
    QLineEdit* search = nullptr;
    OnlineGateView* view = nullptr;
    // These are the probe answers, consumed front first.
    std::deque<bool> answers;
    // While hold is set and still false, the probe waits, so a check stays in progress until the
    // test sets *hold to true.
    std::shared_ptr<bool> hold;
    int probes = 0;
};

TEST_F(ConnectTest, TheCoverKeepsThePageUnderneathOutOfReach) {
    search->setText("pana");
    ASSERT_EQ(QApplication::focusWidget(), search);
    goDown();
    ASSERT_TRUE(view->covered());
    EXPECT_TRUE(view->cover()->isVisible());
    // The page underneath stays in place behind the cover rather than being torn down.
    EXPECT_TRUE(search->isVisible() || content->isVisibleTo(view));  // kept in place, not removed
    EXPECT_NE(QApplication::focusWidget(), search);
    scan("8964000123456");
    QTest::keyClicks(search, "99");  // even typed at it directly
    EXPECT_EQ(search->text(), "pana");

    answers = {true};
    runTask(gate().check());
    QApplication::processEvents();
    EXPECT_FALSE(view->covered());
    EXPECT_FALSE(view->cover()->isVisible());
    // Once the cover lifts, focus returns to the field that held it, and scanned keys reach it
    // again.
    EXPECT_EQ(QApplication::focusWidget(), search);  // back where it was
    scan("42");
    EXPECT_EQ(search->text(), "pana42");
}

TEST_F(ConnectTest, TheBackActionClosesNothingWhileCovered) {
    int escapes = 0;
    int backs = 0;
    // These shortcuts on the window stand in for the app's back actions, Escape and Alt+Left.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(esc, &QShortcut::activated, [&] { ++escapes; });
    auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), window);
    QObject::connect(back, &QShortcut::activated, [&] { ++backs; });
    goDown();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(escapes, 0);
    EXPECT_EQ(backs, 0);
    // The mouse's back button never reaches anything either.
    CountBackPresses counter;
    // The filter sits on the cover itself, so a back press never even reached the cover, while an
    // ordinary left click did.
    view->cover()->installEventFilter(&counter);
    QTest::mouseClick(view->cover(), Qt::BackButton);
    QTest::mouseClick(view->cover(), Qt::LeftButton);
    EXPECT_EQ(counter.back, 0);
    EXPECT_EQ(counter.other, 1);

    answers = {true};
    runTask(gate().check());
    QApplication::processEvents();
    QTest::keyClick(search, Qt::Key_Escape);
    QTest::keyClick(search, Qt::Key_Left, Qt::AltModifier);
    // With the cover gone, both shortcuts fire once, so the earlier zeros came from the cover.
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(backs, 1);
}

TEST_F(ConnectTest, TryAgainWaitsForTheCheckAndStaysAfterAFailure) {
    goDown();
    ConnectScreen* cover = view->cover();
    BusyButton* retry = cover->retryButton();
    EXPECT_EQ(cover->shopLabel()->shownText(), "Bilal Store");
    EXPECT_EQ(cover->titleLabel()->shownText(), "Connect to the internet");
    EXPECT_EQ(cover->textLabel()->shownText(),
              "Your plan works online only. Connect to Wi-Fi or mobile data to keep working.");
    EXPECT_EQ(retry->shownLabel(), "Try again");
    ASSERT_TRUE(retry->isEnabled());

    // The hold pauses the probe so the check stays in progress while the retry button is examined.
    hold = std::make_shared<bool>(false);
    answers = {false};
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_TRUE(gate().checking());
    EXPECT_FALSE(retry->isEnabled());
    EXPECT_TRUE(retry->isBusy());
    QTest::mouseClick(retry, Qt::LeftButton);  // a second press starts nothing
    // Two probes came from goDown and one from the first press; the second press during the check
    // added none.
    EXPECT_EQ(probes, 3);
    *hold = true;
    // Opening the hold lets the queued false answer through, so the cover stays and the button
    // becomes usable again.
    waitUntil([&] { return !gate().checking(); });
    EXPECT_TRUE(view->covered());
    EXPECT_TRUE(retry->isEnabled());
    EXPECT_FALSE(retry->isBusy());

    answers = {true};
    QTest::mouseClick(retry, Qt::LeftButton);
    waitUntil([&] { return !gate().checking(); });
    EXPECT_FALSE(view->covered());
}

TEST_F(ConnectTest, SigningOutRemovesTheCoverAtOnce) {
    goDown();
    ASSERT_TRUE(view->covered());
    // Once the gate no longer applies, the next check takes the cover down and re-enables the
    // page.
    gate().setApplies([] { return false; });
    runTask(gate().check());  // the gate notices it no longer applies
    QApplication::processEvents();
    EXPECT_FALSE(view->covered());
    EXPECT_TRUE(content->isEnabled());
}

TEST_F(ConnectTest, RomanUrduTranslatesAllButTheShopName) {
    goDown();
    runTask(Lang::instance().set("ur"));
    ConnectScreen* cover = view->cover();
    EXPECT_EQ(cover->shopLabel()->shownText(), "Bilal Store");
    EXPECT_EQ(cover->titleLabel()->shownText(), "Internet chalayein");
    // The body text is compared with its source text only to show it was translated, without
    // pinning the exact words.
    EXPECT_NE(cover->textLabel()->shownText(), cover->textLabel()->text());
    EXPECT_NE(cover->retryButton()->shownLabel(), "Try again");
}

TEST_F(ConnectTest, Gallery) {
    goDown();
    EXPECT_TRUE(fullyTranslated(view->cover()));
    // Gallery images are rendered at each of the standard sizes under the "connect" name.
    test::renderGallery(window, QStringLiteral("connect"), test::kGallerySizes);
}

}  // namespace
}  // namespace kasro::test

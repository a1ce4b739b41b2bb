/*
 * Tests of scanning, in three parts. The keyboard scan listener turns a fast burst of keys ending
 * in Enter into one code. The scanner page takes camera stills on a timer, decodes them off the UI
 * thread and guards against repeats, and falls back to typed codes. Further tests cover the
 * barcode kind rules and the barcode field. Time is controlled throughout: key events carry chosen
 * time stamps, the page's clock is fixed, and manual timers fire the stills. waitUntil pumps the
 * event loop until background decoding finishes.
 */
#include "widgets/scanner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "core/barcode_fixture.h"
#include "core/clock.h"
#include "support/fake_platform.h"
#include "sync/online_gate.h"
#include "widgets/barcode_box.h"
#include "widgets/kit_button.h"
#include "widgets/kit_fixture.h"
#include "widgets/page_stack.h"
#include "widgets/scan_listener.h"

namespace kasro::test {
namespace {

// Handles what is posted until the condition holds: for work on the thread pool, not for timers. No
// deadline (a second argument, once one, is ignored): a wait that never ends is stopped by the
// per-test time-out.
bool waitUntil(const std::function<bool()>& done, int = 0) {
    // Each pass runs a short event loop that quits after 2 ms, so results posted from the thread
    // pool get delivered between checks of the condition.
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A focusable widget that records the keys that reach it.
class KeyProbe : public QWidget {
public:
    // Strong focus lets setFocus land on the probe, so typed keys reach it as they would reach a
    // focused widget.
    KeyProbe() { setFocusPolicy(Qt::StrongFocus); }
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys << e->key(); }
};

// Key presses as a scanner gun types them, with the keyboard's own time stamps, each delivered to
// the focus widget (or the window) as the platform would.
void typeKeys(QWidget* window, const QString& text, ulong startMs, ulong stepMs, ulong enterAfterMs) {
    ulong at = startMs;
    // Digits are sent with their own key codes and every other character as Key_A. The real
    // character travels only in the event's text.
    auto send = [&](int key, const QString& chars) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, chars);
        e.setTimestamp(at);
        QApplication::sendEvent(target, &e);
    };
    // For "A7X9Q" at 1000 with 15 ms steps, the characters are stamped 1000, 1015 … 1060, and an
    // Enter delay of 15 stamps Enter at 1075.
    for (int i = 0; i < text.size(); ++i) {
        if (i > 0) at += stepMs;
        send(text.at(i).isDigit() ? Qt::Key_0 + text.at(i).digitValue() : Qt::Key_A, QString(text.at(i)));
    }
    at += enterAfterMs;
    send(Qt::Key_Return, QStringLiteral("\r"));
}

// The listener wraps a panel holding a probe and a text field, and records every code it reports.
// The window is made active first because an inactive window hears nothing.
class ListenerTest : public KitTest {
protected:
    void SetUp() override {
        installFakePlatform();
        win = std::make_unique<KitWindow>(900, 600);
        probe = new KeyProbe;
        field = new QLineEdit;
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->addWidget(probe);
        col->addWidget(field);
        listener = new KeyboardScanListener([this](const QString& code) { scans << code; }, inner);
        win->add(listener);
        win->window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(win->window));
        probe->setFocus();
        QApplication::processEvents();
    }
    std::unique_ptr<KitWindow> win;
    KeyboardScanListener* listener;
    KeyProbe* probe;
    QLineEdit* field;
    QStringList scans;
};

// With 15 ms gaps and Enter 15 ms after the last character, the burst is one scan. The characters
// still reach the focus widget and only Enter is withheld. With Enter 75 ms late it is ordinary
// typing, so Enter passes through.
TEST_F(ListenerTest, AFastBurstIsOneCodeAndOnlyItsEnterIsEaten) {
    typeKeys(win->window, "A7X9Q", 1000, 15, 15);
    EXPECT_EQ(scans, QStringList{"A7X9Q"});
    EXPECT_EQ(probe->keys.size(), 5);  // the characters still reach the focus widget
    EXPECT_FALSE(probe->keys.contains(Qt::Key_Return));

    typeKeys(win->window, "A7X9Q", 5000, 15, 75);  // Enter too late
    EXPECT_EQ(scans.size(), 1);
    EXPECT_EQ(probe->keys.count(Qt::Key_Return), 1);

    // Leading and trailing blanks are dropped from the reported code.
    typeKeys(win->window, "  55501  ", 9000, 10, 10);
    EXPECT_EQ(scans.last(), "55501");
}

// A focused line edit keeps the whole burst: its text, and one returnPressed for the Enter.
TEST_F(ListenerTest, FocusInATextFieldGivesTheKeysToTheField) {
    QSignalSpy entered(field, &QLineEdit::returnPressed);
    field->setFocus();
    typeKeys(win->window, "A7X9Q", 1000, 15, 15);
    EXPECT_TRUE(scans.isEmpty());
    EXPECT_EQ(field->text(), "A7X9Q");
    EXPECT_EQ(entered.count(), 1);
}

// An open confirmation blocks scanning. After it is dismissed and focus returns to the probe, the
// same burst is one scan.
TEST_F(ListenerTest, NothingIsScannedUnderAConfirmationOrTheOnlineCover) {
    AppSheet* sheet = openConfirmDialog(probe, "Delete purchase?", "This cannot be undone.", "Delete");
    QApplication::processEvents();
    typeKeys(win->window, "A7X9Q", 1000, 15, 15);
    EXPECT_TRUE(scans.isEmpty());
    sheet->dismiss();
    settle();
    probe->setFocus();
    typeKeys(win->window, "A7X9Q", 2000, 15, 15);
    EXPECT_EQ(scans.size(), 1);

    OnlineGate& gate = OnlineGate::instance();
    // Enough failed probes mark the gate as down. It is made not to apply and reset afterwards, so
    // it cannot block later tests.
    gate.setApplies([] { return true; });
    gate.setProbe([]() -> QCoro::Task<bool> { co_return false; });
    for (int i = 0; i < OnlineGate::kDownAfter; ++i) runTask(gate.check());
    ASSERT_TRUE(gate.blocked());
    typeKeys(win->window, "B7X9Q", 3000, 15, 15);
    gate.setApplies([] { return false; });
    gate._reset();
    EXPECT_EQ(scans.size(), 1);
}

TEST_F(ListenerTest, AnInactiveWindowHearsNothing) {
    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Keys that reach the inactive window (a late delivery) are not taken as a scan.
    QApplication::setActiveWindow(&other);
    QWidget* target = win->window;
    for (int i = 0; i < 5; ++i) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
        e.setTimestamp(1000 + i * 10);
        QApplication::sendEvent(target, &e);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    enter.setTimestamp(1060);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(scans.isEmpty());
}

// Two listeners stacked as pages, each wrapping its own probe. Only the top page's listener, and
// the fixture's listener outside the stack, report the burst.
TEST_F(ListenerTest, AListenerUnderAPushedPageHearsNothing) {
    auto* stack = new PageStack;
    win->add(stack);
    auto* lower = new KeyboardScanListener([this](const QString& c) { scans << "lower:" + c; }, new KeyProbe);
    stack->push(lower);
    auto* upperProbe = new KeyProbe;
    auto* upper = new KeyboardScanListener([this](const QString& c) { scans << "upper:" + c; }, upperProbe);
    stack->push(upper);
    QApplication::processEvents();
    upperProbe->setFocus();
    typeKeys(win->window, "12345", 1000, 10, 10);
    // The test's own listener and the top page's listener hear it; the covered one does not.
    EXPECT_TRUE(scans.contains("upper:12345"));
    EXPECT_FALSE(scans.contains("lower:12345"));
}

// ---- Scanner page

QImage stillOf(const std::string& digits) { return printed(written(ZXing::BarcodeFormat::EAN13, digits), 3, 640, 360); }

// The page's clock is fixed at a start time and its timers are manual. tick advances both, then
// waits for the decode to finish.
class ScannerPageTest : public KitTest {
protected:
    void SetUp() override {
        fakes = installFakePlatform();
        Clock::setFixed(start);
    }
    void TearDown() override {
        Clock::reset();
        PlatformRegistry::instance().clear();
        KitTest::TearDown();
    }
    ScannerPage* show(ScannerPage* page) {
        win = std::make_unique<KitWindow>(1280, 800);
        win->add(page);
        settle();
        return page;
    }
    // One still: the tick, then the decode off the UI thread.
    void tick(ScannerPage* page, qint64 atMs) {
        // atMs is the clock time the page sees for this still, which the repeat guard measures
        // against.
        Clock::setFixed(start.addMSecs(atMs));
        timers.advance(CameraView::kStillMs);
        ASSERT_TRUE(waitUntil([&] { return !page->cameraView()->reading(); }));
        settle();
    }
    // The handler appends each code to seen, which must outlive it, and reports one unit added.
    // With fail set, the coroutine throws instead, so the page meets the failure when it awaits
    // the result.
    static ScanHandler counting(QStringList& seen, bool fail = false) {
        return [&seen, fail](QString code) {
            return [](QStringList* seen, bool fail, QString code) -> QCoro::Task<ScanResult> {
                if (fail) throw std::runtime_error("store down");
                *seen << code;
                co_return ScanResult{true, "Added 1 Unit: " + code};
            }(&seen, fail, std::move(code));
        };
    }
    FakePlatform fakes;
    ManualTimers timers;
    const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
    std::unique_ptr<KitWindow> win;
};

// The code is taken at 0, refused at 700 and 1400, and taken again at 1500. The window is counted
// from the last take, not from the last sighting, because 1500 is only 100 after the 1400
// sighting. Its length is over 1400 and at most 1500 ms.
TEST_F(ScannerPageTest, ACameraCodeIsTakenAgainOnlyAfterTheRepeatWindow) {
    fakes.camera->picture = stillOf("5012345678900");
    QStringList seen;
    ScannerPage* page = show(new ScannerPage("Scan to sell", counting(seen), true));
    ASSERT_FALSE(page->cameraError());
    tick(page, 0);
    EXPECT_EQ(seen, QStringList{"5012345678900"});
    tick(page, 700);
    tick(page, 1400);
    EXPECT_EQ(seen.size(), 1);
    tick(page, 1500);
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(fakes.sounds->played.count(QUrl(Beep::kOk)), 2);
    EXPECT_EQ(page->doneButton()->shownLabel(), "Done (2 added)");
    EXPECT_EQ(page->bannerText()->shownText(), "Added 1 Unit: 5012345678900");
}

// An empty picture makes every still fail without a sound or a result. A still that is still busy
// is not retaken. Once the page closes, a later tick takes no still.
TEST_F(ScannerPageTest, NoStillIsTakenWhileBusyAndFailedStillsAreSilent) {
    fakes.camera->picture = QImage();  // every still fails
    QStringList seen;
    ScannerPage* page = show(new ScannerPage("Scan to sell", counting(seen), true));
    tick(page, 0);
    tick(page, 350);
    EXPECT_EQ(fakes.camera->lastSession->stillsTaken, 2);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_FALSE(page->lastResult());
    page->close();
    tick(page, 700);
    EXPECT_EQ(fakes.camera->lastSession->stillsTaken, 2);  // closing pauses the camera
}

// Typed codes bypass the camera's repeat guard, so the same code typed three times counts three.
// The field clears after each code.
TEST_F(ScannerPageTest, TypedCodesSkipTheGuardAndFailuresAreNotCounted) {
    fakes.camera->devices.clear();
    QStringList seen;
    ScannerPage* page = show(new ScannerPage("Scan to add stock", counting(seen), true));
    ASSERT_EQ(page->cameraError(), "No camera found on this computer.");
    EXPECT_TRUE(page->codeField()->isVisible());
    for (int i = 0; i < 3; ++i) {
        QTest::keyClicks(page->codeField(), "8901234567");
        QTest::keyClick(page->codeField(), Qt::Key_Return);
        settle();
    }
    EXPECT_EQ(seen.size(), 3);
    EXPECT_TRUE(page->codeField()->text().isEmpty());
    EXPECT_EQ(page->doneButton()->shownLabel(), "Done (3 added)");

    QStringList none;
    // A handler that throws gives a retry message and the failure beep only. The added count stays
    // 0, so the button drops its count.
    ScannerPage* failing = show(new ScannerPage("Scan to sell", counting(none, true), true));
    fakes.sounds->played.clear();
    runTask(failing->handle("8901234567", true));
    EXPECT_EQ(failing->bannerText()->shownText(), "Could not add 8901234567. Try again.");
    EXPECT_EQ(failing->added(), 0);
    EXPECT_EQ(failing->doneButton()->shownLabel(), "Done");
    EXPECT_EQ(fakes.sounds->played, QList<QUrl>{QUrl(Beep::kBad)});
}

// A camera that fails to open is not retried: five seconds later it still shows the error and has
// opened only once. The switch button stays hidden even with two devices, and focus goes to the
// code field.
TEST_F(ScannerPageTest, ACameraThatFailsToOpenLeavesTheTypedPanelForGood) {
    fakes.camera->sessionError = "busy";
    fakes.camera->devices << CameraDevice{"cam1", "Second", false, false};
    ScannerPage* page = show(new ScannerPage);
    ASSERT_EQ(page->cameraError(), "The camera could not start. Close other apps using it, or type the code.");
    EXPECT_FALSE(page->switchButton()->isVisible());
    EXPECT_TRUE(page->codeField()->hasFocus());
    fakes.camera->sessionError.clear();
    timers.advance(5000);
    EXPECT_TRUE(page->cameraError());
    EXPECT_EQ(fakes.camera->opened.size(), 1);
}

// With one camera, a click reopens nothing new. With two, each click opens the other one in turn.
TEST_F(ScannerPageTest, SwitchCameraAlternatesOnlyWithTwoCameras) {
    fakes.camera->picture = stillOf("5012345678900");
    ScannerPage* page = show(new ScannerPage);
    QTest::mouseClick(page->switchButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(fakes.camera->opened, QStringList{"cam0"});  // one camera: nothing to switch to
    fakes.camera->devices << CameraDevice{"cam1", "Second", false, false};
    ScannerPage* two = show(new ScannerPage);
    fakes.camera->opened.clear();
    QTest::mouseClick(two->switchButton(), Qt::LeftButton);
    settle();
    QTest::mouseClick(two->switchButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(fakes.camera->opened, QStringList({"cam1", "cam0"}));
}

// The default page is single mode: the first decoded code closes it with that code. A later code
// does not close it again. The close button closes it with an invalid value, meaning no code.
TEST_F(ScannerPageTest, SingleModeClosesWithTheFirstCodeOrWithNone) {
    fakes.camera->picture = stillOf("5012345678900");
    ScannerPage* page = show(new ScannerPage);
    QSignalSpy closed(page, &ScannerPage::closed);
    tick(page, 0);
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).toString(), "5012345678900");
    EXPECT_EQ(fakes.sounds->played, QList<QUrl>{QUrl(Beep::kOk)});
    runTask(page->handle("4006381333931", true));
    EXPECT_EQ(closed.count(), 1);  // closes once

    ScannerPage* cancelled = show(new ScannerPage);
    QSignalSpy closedNone(cancelled, &ScannerPage::closed);
    QTest::mouseClick(cancelled->closeButton(), Qt::LeftButton);
    ASSERT_EQ(closedNone.count(), 1);
    EXPECT_FALSE(closedNone.at(0).at(0).isValid());
}

// In single mode a refused code keeps the page open and shows the refusal for the trimmed code.
// The first accepted code closes it with that code.
TEST_F(ScannerPageTest, SingleModeWithAHandlerStaysOpenOnAFailure) {
    fakes.camera->devices.clear();
    bool ok = false;
    ScannerPage* page = show(new ScannerPage("Find by barcode", [&ok](QString code) {
        return taskOf(ok ? ScanResult{true, "Found"} : unknownBarcode(code));
    }));
    QSignalSpy closed(page, &ScannerPage::closed);
    runTask(page->handle("  1234  ", true));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(page->bannerText()->shownText(), "No product with barcode 1234");
    ok = true;
    runTask(page->handle("1234", true));
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).toString(), "1234");
}

// The box's scan button opens a scanner page in the window. A scanned code fills the box without
// its blanks, and the page is gone afterwards.
TEST_F(ScannerPageTest, TheScanButtonPutsTheScannedCodeIntoTheBarcodeBoxWithoutBlanks) {
    fakes.camera->devices.clear();
    win = std::make_unique<KitWindow>(1280, 800);
    auto* box = new BarcodeBox("Box barcode");
    win->add(box);
    QTest::mouseClick(box->scanButton()->button(), Qt::LeftButton);
    settle();
    ScannerPage* page = win->window->findChild<ScannerPage*>();
    ASSERT_TRUE(page);
    runTask(page->handle("AB 12 ", true));
    settle();
    EXPECT_EQ(box->code(), "AB12");
    EXPECT_FALSE(win->window->findChild<ScannerPage*>());
}

// ---- Barcode field

TEST(BarcodeKindTest, TheSymbologyFollowsDigitsLengthAndCheckDigit) {
    // Thirteen digits with a valid check digit are EAN-13. The same digits with a wrong check fall
    // back to Code 128, as do 14 digits, letters and an empty code. Twelve digits are UPC-A and
    // eight are EAN-8, after trimming blanks.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"5012345678900", "ean13"},    {"5012345678901", "code128"}, {"036000291452", "upca"}, {"96385074", "ean8"},
        {"12345678901231", "code128"}, {"AB-12", "code128"},         {" 96385074 ", "ean8"},   {"", "code128"},
    };
    for (const auto& [code, kind] : cases) EXPECT_EQ(barcodeKind(code), kind) << code;
    EXPECT_EQ(barcodeFor("036000291452"), ZXing::BarcodeFormat::UPCA);
    // For 4006381333931, weighting the first twelve digits alternately 1 and 3 gives 89. The check
    // digit is (10 − 89 % 10) % 10 = 1, which matches the last digit; 2 does not.
    EXPECT_TRUE(eanCheckOk("4006381333931"));
    EXPECT_FALSE(eanCheckOk("4006381333932"));
}

// The field drops blanks whether the code is typed or pasted, and keeps at most 80 characters: 90
// sevens become 80. A code with an accented letter is not drawn as a barcode. A view given only
// blanks counts as empty.
TEST_F(KitTest, BarcodeBoxRefusesBlanksAndDrawsWhatItCan) {
    KitWindow win(600, 400);
    auto* box = new BarcodeBox("Unit barcode");
    win.add(box);
    EXPECT_TRUE(box->frame()->empty());
    QTest::keyClicks(box->field(), "AB 12");
    EXPECT_EQ(box->code(), "AB12");
    QApplication::clipboard()->setText(" 50 12 ");
    box->field()->paste();
    EXPECT_EQ(box->code(), "AB125012");
    EXPECT_TRUE(box->frame()->preview()->drawable());
    box->field()->setText(QString(90, QChar('7')));
    EXPECT_EQ(box->code().size(), 80);
    box->field()->setText(QStringLiteral("caf\u00e9"));
    EXPECT_FALSE(box->frame()->preview()->drawable());  // shown as plain text

    auto* view = new BarcodeView("Pack barcode", "   ");
    win.add(view);
    EXPECT_TRUE(view->frame()->empty());
}

}  // namespace
}  // namespace kasro::test

// "Send this device's data online": the question, the upload, the toasts and what the shop is left with.
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "app_state/session_fixture.h"
#include "core/detached_task.h"
#include "screens/common/sync_words.h"
#include "support/translation.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"

namespace kasro::test {
namespace {

// Tests of sending a device's records to an online shop through sendDeviceDataOnline. SetUp marks
// an online shop with a pending first upload and a sync cursor of 12, keeps the account and gives
// the client a token. It also has the fake service answer the import with importAnswer, held back
// by importHold while holdImport is set; every other path answers ok. One customer row goes into
// the store, and a frame is shown around a plain page. send() starts the action detached and
// answered receives its result; press() clicks a sheet button by label, and imports() counts the
// import requests.
class SendDataTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        runTask(session().saveSettings(
            {{"shop_id", "7"}, {"shop_mode", "online"}, {"upload_pending", "1"}, {"sync_cursor", "12"}}));
        runTask(session()._keepAccount(answer(7, "online")));
        ApiClient::instance().token = "t";
        service.setHandler([this](const FakeRequest& r) {
            if (r.path == "/api/sync/import") {
                // Held until the test lets it go (or the service stops), however long the test takes.
                if (holdImport) return importAnswer.heldBy(importHold);
                return importAnswer;
            }
            return FakeAnswer::json(Json{{"ok", true}});
        });
        sql("INSERT INTO customers(uid, name) VALUES ('k1', 'Asad')");

        window = new QWidget;
        auto* box = new QVBoxLayout(window);
        box->setContentsMargins(0, 0, 0, 0);
        page = new QWidget;
        frame = new AppFrame(page);
        box->addWidget(frame);
        window->resize(900, 700);
        window->show();
        QApplication::setActiveWindow(window);
        pump(10);
    }
    void TearDown() override {
        // The frame and page go with the window; pumping lets deferred deletes run before the
        // session is torn down.
        delete window;
        pump(10);
        // One test switches to Urdu, so English is restored for the tests after it.
        runTask(Lang::instance().set("en"));
        SessionTest::TearDown();
    }

    // Starts the action on the page; its answer lands in `answered` once it ends.
    void send() {
        // Cleared so a result from an earlier send cannot pass for this one.
        answered.reset();
        startDetached(awaitInto(sendDeviceDataOnline(page), &answered));
        pump(10);
    }
    AppSheet* openSheet() const {
        // Finished sheets are skipped, so a closing sheet is not taken for the open one.
        for (AppSheet* s : window->findChildren<AppSheet*>())
            if (!s->isFinished()) return s;
        return nullptr;
    }
    void press(const QString& label) {
        AppSheet* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        KitButton* button = nullptr;
        // If several buttons share the label, the last one found is clicked.
        for (KitButton* b : sheet->findChildren<KitButton*>())
            if (b->label() == label) button = b;
        ASSERT_NE(button, nullptr) << label.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    bool waitAnswered() {
        // The wait's result is not used; answered itself is the verdict.
        waitUntil([&] { return answered.has_value(); });
        return answered.has_value();
    }
    QString toast() const { return frame->currentToast() ? frame->currentToast()->message() : QString(); }
    bool toastIsError() const { return frame->currentToast() && frame->currentToast()->isError(); }
    size_t imports() const {
        size_t n = 0;
        // Only import calls count; requests to other paths are not uploads.
        for (const FakeRequest& r : service.requests()) n += r.path == "/api/sync/import";
        return n;
    }

    QWidget* window = nullptr;
    QWidget* page = nullptr;
    AppFrame* frame = nullptr;
    std::optional<bool> answered;
    FakeAnswer importAnswer = FakeAnswer::json(Json{{"ok", true}});
    // Atomic because the service handler reads it while the test sets it.
    std::atomic<bool> holdImport{false};
    std::shared_ptr<AnswerHold> importHold = std::make_shared<AnswerHold>();
};

TEST_F(SendDataTest, AsksFirstInEitherLanguageAndCancelSendsNothing) {
    send();
    AppSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    QStringList texts;
    for (KitText* t : sheet->findChildren<KitText*>()) texts << t->shownText();
    EXPECT_TRUE(texts.contains("Send this device's data online?")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(
        texts.contains("All products, stock, sales and other records on this device are sent to your online "
                       "account. Keep the app open until it is done."));
    EXPECT_TRUE(fullyTranslated(sheet));
    press("Cancel");
    ASSERT_TRUE(waitAnswered());
    EXPECT_FALSE(*answered);
    // Cancelling sends no request at all and leaves the pending mark.
    EXPECT_EQ(service.requestCount(), 0u);
    EXPECT_EQ(session().setting("upload_pending"), "1");
    EXPECT_EQ(toast(), "");
}

TEST_F(SendDataTest, ASentUploadClearsTheMarkStartsSyncAndSaysSo) {
    send();
    press("Send now");
    ASSERT_TRUE(waitAnswered());
    EXPECT_TRUE(*answered);
    EXPECT_EQ(imports(), 1u);
    // A success clears the mark both in the session and in the stored settings, starts sync and
    // resets the cursor from 12 to 0.
    EXPECT_EQ(session().setting("upload_pending"), "");
    EXPECT_EQ(settingsInDb().value("upload_pending"), "");
    EXPECT_FALSE(deviceDataWaitingUpload());
    EXPECT_TRUE(SyncService::instance().running());
    EXPECT_EQ(session().setting("sync_cursor"), "0");
    EXPECT_EQ(toast(), "Done. Your data is online and syncs from now on.");
    EXPECT_FALSE(toastIsError());
    runTask(Lang::instance().set("ur"));
    // The done toast has an Urdu translation.
    EXPECT_NE(kasro::tr(toast()), toast());
}

TEST_F(SendDataTest, AFailureIsToldAndTheDeviceKeepsWaiting) {
    importAnswer = FakeAnswer::json(Json{{"message", "Only the owner can send the records."}}, 403);
    send();
    press("Send now");
    ASSERT_TRUE(waitAnswered());
    EXPECT_FALSE(*answered);
    EXPECT_EQ(toast(), "Only the owner can send the records.");
    EXPECT_TRUE(toastIsError());
    EXPECT_EQ(session().setting("upload_pending"), "1");
    EXPECT_FALSE(SyncService::instance().running());
    EXPECT_EQ(session().setting("sync_cursor"), "12");
    // The customer row is still marked dirty, so it remains to be sent.
    EXPECT_EQ(job([](Db& db) { return db.scalar("SELECT dirty FROM customers").get<qint64>(); }), 1);
}

TEST_F(SendDataTest, AScreenClosedMeanwhileGetsNoToastButTheUploadCompletes) {
    holdImport = true;
    send();
    press("Send now");
    // Waits for the import to reach the service before the page is removed.
    waitUntil([&] { return imports() != 0; });
    ASSERT_EQ(imports(), 1u);
    QPointer<QWidget> left(page);
    // Replacing the frame's content destroys the page, which the QPointer then confirms.
    frame->setContent(new QWidget);  // the owner left the screen
    pump(10);
    ASSERT_TRUE(left.isNull());
    holdImport = false;
    // Letting the held answer go lets the upload finish with no page left to toast on.
    importHold->release();
    ASSERT_TRUE(waitAnswered());
    EXPECT_TRUE(*answered);
    EXPECT_EQ(toast(), "");
    EXPECT_EQ(session().setting("upload_pending"), "");
}

}  // namespace
}  // namespace kasro::test

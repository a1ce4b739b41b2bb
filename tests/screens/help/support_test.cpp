// The Support page, its new request dialog and a request's page over the fake service; pictures in
// build/gallery/support-*.png.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUrlQuery>

#include "screens/help/help_fixture.h"
#include "screens/help/support_screen.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/choice_chip.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/links.h"
#include "widgets/shell_nav.h"

namespace kasro::test {
namespace {

// Builds one request record with a fixed update time, so the rows' date column is predictable.
Json request(qint64 id, const char* subject, const Json& topic, const char* status) {
    return Json{
        {"id", id}, {"subject", subject}, {"topic", topic}, {"status", status}, {"updated_at", "2026-12-01 10:00:00"}};
}

// Builds a request page answer with a fixed id of 4 and a fixed subject. The messages go under
// "thread".
Json threadOf(const char* status, const Json& messages) {
    return Json{{"id", 4}, {"subject", "Printer stopped"}, {"status", status}, {"thread", messages}};
}

// Each test starts with a readable configuration that holds a phone number, a WhatsApp number,
// hours and an email address, and with an empty request list. A test replaces a route before
// opening the page to change what that page reads.
class SupportTest : public HelpTest {
protected:
    void SetUp() override {
        HelpTest::SetUp();
        route("GET /api/public/config", FakeAnswer::json(Json{{"support", Json{{"phone", "0300 1234567"},
                                                                               {"whatsapp", "+92 300 1234567"},
                                                                               {"hours", "9 am to 9 pm"},
                                                                               {"email", "help@kasro.pk"}}}}));
        route("GET /api/support/requests", FakeAnswer::json(Json::array()));
    }
    // Waits until loading has ended and contact details are held. A test whose configuration
    // cannot be read opens the page itself instead.
    SupportScreen* openSupport(HelpWindow& w) {
        auto* page = new SupportScreen;
        w.open(page);
        until([page] { return !page->loading() && !page->support().empty(); });
        return page;
    }
    static QString shown(QWidget* w) {
        if (auto* k = qobject_cast<KitText*>(w)) return k->shownText();
        return {};
    }
};

// Signs in with the offline shop mode. No request list is read, the new-request button is hidden
// and the note shows, while contacts, account rows and the eight collapsed answers still work.
TEST_F(SupportTest, AnOfflineShopReadsNoRequestsAndShowsTheNote) {
    signIn(QStringLiteral("owner"), false);
    HelpWindow w({1280, 800});
    SupportScreen* page = openSupport(w);
    EXPECT_FALSE(page->newRequestButton()->isVisible());
    EXPECT_TRUE(page->offlineNote()->isVisible());
    EXPECT_FALSE(page->spinner()->isVisible());
    EXPECT_TRUE(requestsTo("GET", "/api/support/requests").empty());
    // The rest of the page works as usual.
    EXPECT_EQ(page->phoneText()->text(), "0300 1234567");
    EXPECT_EQ(page->versionRow()->valueText()->shownText(), "1.1.3 (14)");
    EXPECT_EQ(page->signedInRow()->valueText()->shownText(), "Asad, Owner");
    EXPECT_EQ(page->shopRow()->valueText()->shownText(), "Bilal Store");
    ASSERT_EQ(page->answers().size(), 8);
    EXPECT_FALSE(page->answers()[0]->answerText()->isVisible());
    clickOn(page->answers()[0]->header());
    EXPECT_TRUE(page->answers()[0]->answerText()->isVisible());
    EXPECT_EQ(page->answers()[0]->questionText()->shownText(), "How do I make a sale?");
}

// The configuration answers 500, so the page is opened directly and the wait is for the
// configuration request and the end of loading. The page keeps its built-in company name and
// phone, hides the hours and raises no toast.
TEST_F(SupportTest, AnUnreadableConfigurationKeepsTheDefaultsAndAnswersFollowTheLanguage) {
    route("GET /api/public/config", FakeAnswer::json(Json{{"message", "Down"}}, 500));
    signIn(QStringLiteral("owner"));
    HelpWindow w({600, 900});
    auto* page = new SupportScreen;
    w.open(page);
    ASSERT_TRUE(until([&] { return !requestsTo("GET", "/api/public/config").empty() && !page->loading(); }));
    pump(10);
    EXPECT_EQ(page->companyText()->shownText(), "Velmor Vude");
    EXPECT_EQ(page->phoneText()->text(), supportPhone());
    EXPECT_FALSE(page->hoursText()->isVisible());
    EXPECT_TRUE(w.toast().isEmpty());
    runTask(Lang::instance().set(QStringLiteral("ur")));
    pump(5);
    // The answers follow a language change made after the page is open. The last answer's text is
    // read in Urdu once it is opened.
    EXPECT_EQ(page->answers()[0]->questionText()->shownText(), "Sale kaise karein?");
    page->answers()[7]->setOpen(true);
    EXPECT_TRUE(
        page->answers()[7]->answerText()->shownText().startsWith(QLatin1String("Data & sync > Save backup file")));
}

// Each case signs in as an offline shop with its own business kind. An empty kind reads like
// "general", and the pharmacy kind swaps product for medicine in both languages.
TEST_F(SupportTest, TheAnswersUseTheShopsOwnWordsAndSendNewStockThroughAddStock) {
    const struct {
        const char* kind;
        const char* question;
        const char* questionUrdu;
        const char* sells;
    } cases[] = {
        {"general", "How do I add stock or a new product?", "Stock ya naya product kaise daalein?", "the product"},
        {"", "How do I add stock or a new product?", "Stock ya naya product kaise daalein?", "the product"},
        {"pharmacy", "How do I add stock or a new medicine?", "Stock ya nayi dawai kaise daalein?", "the medicine"},
    };
    for (const auto& c : cases) {
        signIn(QStringLiteral("owner"), false);
        // The kind is saved before the window is built, so the new page reads it when it fills its
        // answers.
        runTask(session().saveSettings(oneSetting(QStringLiteral("biz_kind"), QString::fromLatin1(c.kind))));
        HelpWindow w({1280, 800});
        SupportScreen* page = openSupport(w);
        ASSERT_EQ(page->answers().size(), 8);
        EXPECT_TRUE(page->answers()[0]->answerText()->shownText().contains(QLatin1String(c.sells))) << c.kind;
        EXPECT_EQ(page->answers()[2]->questionText()->shownText(), c.question) << c.kind;
        page->answers()[2]->setOpen(true);
        const QString answer = page->answers()[2]->answerText()->shownText();
        EXPECT_TRUE(answer.contains(QLatin1String("then bring its stock in with Add stock"))) << c.kind;
        EXPECT_FALSE(answer.contains(QLatin1String("opening stock"))) << c.kind;  // the form shows no such field
        // English is restored at the end of each case, so the next case's English checks see
        // English text.
        runTask(Lang::instance().set(QStringLiteral("ur")));
        pump(5);
        EXPECT_EQ(page->answers()[2]->questionText()->shownText(), c.questionUrdu) << c.kind;
        runTask(Lang::instance().set(QStringLiteral("en")));
        pump(5);
    }
}

// The shop name holds "&", which must survive encoding into the chat link's query. The call link
// drops every blank from the number, the chat link's path ends in the digits without "+" or
// blanks, and the copy puts the number on the clipboard as shown.
TEST_F(SupportTest, ContactButtonsDialWithoutBlanksCopyAsShownAndGreetWithTheShop) {
    signIn(QStringLiteral("cashier"), true, QStringLiteral("Ali & Sons"));
    HelpWindow w({1280, 800});
    SupportScreen* page = openSupport(w);
    EXPECT_EQ(page->companyText()->shownText(), "Velmor Vude");  // not configured: the default
    EXPECT_EQ(page->hoursText()->shownText(), "9 am to 9 pm");
    clickOn(page->callButton());
    clickOn(page->copyButton());
    clickOn(page->whatsAppButton());
    // Only two links are expected, because the copy button opens none. The wait covers links that
    // are opened after the click returns.
    waitUntil([&] { return platform.links->opened.size() >= 2; });
    ASSERT_EQ(platform.links->opened.size(), 2);
    EXPECT_EQ(platform.links->opened[0].toString(), "tel:03001234567");
    const QUrl chat = platform.links->opened[1];
    EXPECT_TRUE(chat.path().endsWith(QLatin1String("923001234567")));
    EXPECT_EQ(QUrlQuery(chat).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
              "Assalam o Alaikum, I need help with Kasro. Shop: Ali & Sons");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "0300 1234567");
    EXPECT_EQ(w.toast(), "Number copied");
}

// The list mixes two full records, a record with a string id and no topic or date, and two
// non-objects, which are dropped. A known topic shows its name, while an unknown or missing topic
// shows Other. A missing date shows "-". The statuses answered, closed and new map to Answered/ok,
// Closed/neutral and Open/warn.
TEST_F(SupportTest, RowsShowNumberTopicDateAndStatus) {
    route("GET /api/support/requests",
          FakeAnswer::json(Json::array({request(3, "Printer stopped", "payment", "answered"),
                                        request(2, "Old one", "nonsense", "closed"),
                                        Json{{"id", "1"}, {"subject", "Hi"}, {"status", "new"}}, 7, "text"})));
    signIn(QStringLiteral("owner"));
    HelpWindow w({1280, 800});
    SupportScreen* page = openSupport(w);
    ASSERT_EQ(page->rows().size(), 3);  // non-records are left out
    struct Row {
        const char* title;
        const char* sub;
        const char* pill;
        Tone tone;
    };
    const Row expected[] = {{"#3 Printer stopped", "Payment · 01 Dec 2026", "Answered", Tone::ok},
                            {"#2 Old one", "Other · 01 Dec 2026", "Closed", Tone::neutral},
                            {"#1 Hi", "Other · -", "Open", Tone::warn}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page->rows()[i]->titleText()->shownText(), expected[i].title);
        EXPECT_EQ(page->rows()[i]->subText()->shownText(), expected[i].sub);
        EXPECT_EQ(page->rows()[i]->pill()->shownText(), expected[i].pill);
        EXPECT_EQ(page->rows()[i]->pill()->tone(), expected[i].tone);
    }
    EXPECT_FALSE(page->emptyNote()->isVisible());
}

// A 503 answer's message is shown with a retry button. The route is replaced before the click, so
// the retry reads an empty list and the empty note appears.
TEST_F(SupportTest, AListThatFailsShowsTheReasonAndTryAgainReadsItAgain) {
    route("GET /api/support/requests", FakeAnswer::json(Json{{"message", "Service is resting"}}, 503));
    signIn(QStringLiteral("owner"));
    HelpWindow w({600, 900});
    SupportScreen* page = openSupport(w);
    ASSERT_TRUE(page->error().has_value());
    EXPECT_EQ(page->errorText()->shownText(), "Service is resting");
    EXPECT_TRUE(page->retryButton()->isVisible());
    route("GET /api/support/requests", FakeAnswer::json(Json::array()));
    clickOn(page->retryButton());
    ASSERT_TRUE(until([page] { return !page->loading() && !page->error(); }));
    EXPECT_TRUE(page->emptyNote()->isVisible());
    EXPECT_EQ(page->emptyNote()->shownText(), "No requests yet. Write to us and the reply will show here.");
}

// The dialog starts on the problem topic, and the chips act as one choice. The subject needs at
// least 3 characters and the message at least 5, counted after trimming. "  ab  " trims to 2 and "
// abcd   " to 4, so both are refused, and while anything is refused nothing is posted.
TEST_F(SupportTest, TheDialogChecksLengthsTrimsAndOpensTheNewRequest) {
    signIn(QStringLiteral("owner"));
    route("POST /api/support/requests", FakeAnswer::json(Json{{"ok", true}, {"id", "4"}}));
    route("GET /api/support/requests/4",
          FakeAnswer::json(threadOf(
              "open",
              Json::array({Json{
                  {"from_admin", false}, {"author", "Asad"}, {"body", "It stopped"}, {"created_at", "2026-12-01"}}}))));
    HelpWindow w({1280, 800});
    SupportScreen* page = openSupport(w);
    clickOn(page->newRequestButton());
    ASSERT_TRUE(until([&] { return w.window->findChild<_NewRequestDialog*>() != nullptr; }));
    auto* dialog = w.window->findChild<_NewRequestDialog*>();
    EXPECT_EQ(dialog->topic(), "problem");
    clickOn(dialog->chips()[1]);
    EXPECT_EQ(dialog->topic(), "payment");
    EXPECT_TRUE(dialog->chips()[1]->isChecked());
    EXPECT_FALSE(dialog->chips()[0]->isChecked());

    struct Case {
        const char* subject;
        const char* message;
        const char* subjectError;
        const char* messageError;
    };
    const Case refused[] = {{"ab", "abcdef", "Write a short subject", nullptr},
                            {"abc", "abcd", nullptr, "Tell us a little more"},
                            {"  ab  ", "   abcd   ", "Write a short subject", "Tell us a little more"}};
    for (const Case& c : refused) {
        dialog->subjectField()->lineEdit()->setText(QString::fromLatin1(c.subject));
        dialog->messageBox()->setPlainText(QString::fromLatin1(c.message));
        clickOn(dialog->sendButton());
        // A field without an error reads as the empty string here, so cases with no expected error
        // compare against "".
        EXPECT_EQ(dialog->subjectField()->error().value_or(QString()),
                  QString::fromLatin1(c.subjectError ? c.subjectError : ""));
        EXPECT_EQ(dialog->messageField()->error().value_or(QString()),
                  QString::fromLatin1(c.messageError ? c.messageError : ""));
    }
    EXPECT_TRUE(requestsTo("POST", "/api/support/requests").empty());

    // Three and five characters pass, trimmed.
    dialog->subjectField()->lineEdit()->setText(QStringLiteral(" abc "));
    dialog->messageBox()->setPlainText(QStringLiteral("  abcde \n"));
    clickOn(dialog->sendButton());
    ASSERT_TRUE(until([&] { return w.window->findChild<_ThreadScreen*>() != nullptr; }));
    const auto posts = requestsTo("POST", "/api/support/requests");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].part("topic")->content, "payment");
    EXPECT_EQ(posts[0].part("subject")->content, "abc");
    EXPECT_EQ(posts[0].part("message")->content, "abcde");
    EXPECT_EQ(w.toast(), "Request sent");
    _ThreadScreen* thread = w.window->findChild<_ThreadScreen*>();
    // The service answers with the id as the string "4", and the request page opened after sending
    // carries the number 4.
    EXPECT_EQ(thread->id(), 4);
    // At least two list reads, the first load and one after sending, show that the list is read
    // again.
    EXPECT_GE(requestsTo("GET", "/api/support/requests").size(), 2u);  // the list read again
}

// The 429 answer's message becomes the toast. The dialog stays open as an unfinished sheet, its
// sending state ends, the button label goes back to Send and the typed text is kept.
TEST_F(SupportTest, AFailedSendKeepsTheDialogWithItsText) {
    signIn(QStringLiteral("owner"));
    route("POST /api/support/requests", FakeAnswer::json(Json{{"message", "Too many requests today"}}, 429));
    HelpWindow w({1280, 800});
    SupportScreen* page = openSupport(w);
    clickOn(page->newRequestButton());
    ASSERT_TRUE(until([&] { return w.window->findChild<_NewRequestDialog*>() != nullptr; }));
    auto* dialog = w.window->findChild<_NewRequestDialog*>();
    dialog->subjectField()->lineEdit()->setText(QStringLiteral("Printer"));
    dialog->messageBox()->setPlainText(QStringLiteral("It stopped printing"));
    clickOn(dialog->sendButton());
    ASSERT_TRUE(until([&] { return w.toast() == QLatin1String("Too many requests today"); }));
    EXPECT_FALSE(dialog->sending());
    EXPECT_EQ(dialog->sendButton()->shownLabel(), "Send");
    EXPECT_EQ(dialog->messageBox()->toPlainText(), "It stopped printing");
    EXPECT_TRUE(w.openSheet());
}

TEST_F(SupportTest, ARequestPageShowsBubblesAndTheReplyRowOrTheClosedNote) {
    signIn(QStringLiteral("owner"));
    // The messages test loose input. from_admin comes as "0", "1" and true, one author is empty,
    // the body is HTML, the file count is a string or 0, and there is an empty body and an
    // unreadable date.
    const Json messages = Json::array({Json{{"from_admin", "0"},
                                            {"author", ""},
                                            {"body", "<b>Help</b>"},
                                            {"created_at", "2026-12-01 09:00"},
                                            {"files", "2"}},
                                       Json{{"from_admin", "1"},
                                            {"author", "Zara"},
                                            {"body", "Try again"},
                                            {"created_at", "2026-12-02"},
                                            {"files", 0}},
                                       Json{{"from_admin", true}, {"body", ""}, {"created_at", "bad"}}});
    route("GET /api/support/requests/4", FakeAnswer::json(threadOf("open", messages)));
    route("POST /api/support/requests/4/messages", FakeAnswer::json(Json{{"ok", true}}));
    HelpWindow w({1280, 800});
    auto* thread = new _ThreadScreen(4);
    w.open(thread);
    ASSERT_TRUE(until([thread] { return thread->thread().has_value(); }));
    EXPECT_EQ(thread->bar()->titleText()->shownText(), "#4 Printer stopped");
    EXPECT_EQ(thread->pill()->shownText(), "Open");
    ASSERT_EQ(thread->bubbles().size(), 3);
    auto authorOf = [&](int i) {
        return thread->bubbles()[i]->findChild<KitText*>(QStringLiteral("author"))->shownText();
    };
    // An empty author on your own message still reads as You. An unreadable or missing date shows
    // "-".
    EXPECT_EQ(authorOf(0), "You · 01 Dec 2026");
    EXPECT_EQ(authorOf(1), "Kasro team · 02 Dec 2026");  // "1" counts as from the team
    EXPECT_EQ(authorOf(2), "Kasro team · -");
    EXPECT_EQ(thread->bubbles()[0]->findChild<QLabel*>(QStringLiteral("body"))->text(), "<b>Help</b>");
    // The body is shown as plain text, so the HTML tags appear literally instead of being
    // rendered.
    EXPECT_EQ(thread->bubbles()[0]->findChild<QLabel*>(QStringLiteral("body"))->textFormat(), Qt::PlainText);
    EXPECT_EQ(thread->bubbles()[0]->findChild<KitText*>(QStringLiteral("files"))->shownText(), "2 picture(s) attached");
    // A file count of 0 adds no files label, and an empty body adds no body label.
    EXPECT_FALSE(thread->bubbles()[1]->findChild<KitText*>(QStringLiteral("files")));
    EXPECT_FALSE(thread->bubbles()[2]->findChild<QLabel*>(QStringLiteral("body")));
    EXPECT_TRUE(thread->bubbles()[0]->findChild<QWidget*>(QStringLiteral("ownBubble")));
    EXPECT_TRUE(thread->bubbles()[1]->findChild<QWidget*>(QStringLiteral("teamBubble")));
    EXPECT_TRUE(thread->replyRow()->isVisible());
    EXPECT_FALSE(thread->closedNote()->isVisible());

    // An empty reply sends nothing; a reply is trimmed, sent, cleared and the page read again.
    thread->replyBox()->setPlainText(QStringLiteral("   "));
    // A reply of blanks sends nothing.
    clickOn(thread->sendButton());
    EXPECT_TRUE(requestsTo("POST", "/api/support/requests/4/messages").empty());
    // The route is switched to a closed request before the real reply, so the page read after
    // sending turns the page to its closed state. The wait is on the closed note.
    route("GET /api/support/requests/4", FakeAnswer::json(threadOf("closed", messages)));
    thread->replyBox()->setPlainText(QStringLiteral("  Thanks \n"));
    clickOn(thread->sendButton());
    ASSERT_TRUE(until([thread] { return thread->closedNote()->isVisible(); }));
    const auto sent = requestsTo("POST", "/api/support/requests/4/messages");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].part("message")->content, "Thanks");
    EXPECT_TRUE(thread->replyBox()->toPlainText().isEmpty());
    EXPECT_FALSE(thread->replyRow()->isVisible());
    EXPECT_EQ(thread->pill()->shownText(), "Closed");
}

TEST_F(SupportTest, ARequestPageThatCannotBeReadShowsTheServiceMessage) {
    signIn(QStringLiteral("owner"));
    route("GET /api/support/requests/9", FakeAnswer::json(Json{{"message", "Not found."}}, 404));
    HelpWindow w({600, 900});
    auto* thread = new _ThreadScreen(9);
    w.open(thread);
    // A 404 answer's message is shown with no bubbles, and the bar keeps its default title because
    // no request was read.
    ASSERT_TRUE(until([thread] { return thread->error().has_value(); }));
    EXPECT_EQ(thread->errorText()->shownText(), "Not found.");
    EXPECT_TRUE(thread->errorText()->isVisible());
    EXPECT_TRUE(thread->bubbles().isEmpty());
    EXPECT_EQ(thread->bar()->titleText()->shownText(), "Support");
}

TEST_F(SupportTest, Gallery) {
    signIn(QStringLiteral("owner"));
    route("GET /api/support/requests",
          FakeAnswer::json(Json::array({request(3, "Printer stopped printing after the update", "problem", "answered"),
                                        request(2, "Monthly bill", "payment", "open")})));
    route("GET /api/support/requests/3",
          FakeAnswer::json(threadOf("answered", Json::array({Json{{"from_admin", false},
                                                                  {"author", "Asad"},
                                                                  {"body", "The printer stopped after the update."},
                                                                  {"created_at", "2026-12-01"},
                                                                  {"files", 1}},
                                                             Json{{"from_admin", true},
                                                                  {"author", "Zara"},
                                                                  {"body", "Please choose the 80 mm paper again."},
                                                                  {"created_at", "2026-12-02"}}}))));
    {
        // Each block has its own HelpWindow, whose destructor deletes the window and its pages
        // before the next one is built.
        HelpWindow w({1280, 800});
        SupportScreen* page = openSupport(w);
        page->answers()[0]->setOpen(true);
        renderGallery(w.window, QStringLiteral("support"), kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(page)) << look.size.toStdString();
        });
        w.window->resize(1280, 800);  // the dialog is placed for the window it opens over
        pump(10);
        clickOn(page->newRequestButton());
        // The sheet opens after the click, so the test waits for it before rendering the dialog
        // pictures.
        ASSERT_TRUE(until([&] { return w.openSheet() != nullptr; }));
        AppSheet* sheet = w.openSheet();
        renderGallery(w.window, QStringLiteral("support-dialog"), kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(sheet)) << look.size.toStdString();
        });
    }
    {
        HelpWindow w({1280, 800});
        auto* thread = new _ThreadScreen(3);
        w.open(thread);
        // Rendering waits until the request has been read, so the pictures show its messages
        // rather than the loading state.
        ASSERT_TRUE(until([thread] { return thread->thread().has_value(); }));
        renderGallery(w.window, QStringLiteral("support-thread"), kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(thread)) << look.size.toStdString();
        });
    }
}

}  // namespace
}  // namespace kasro::test

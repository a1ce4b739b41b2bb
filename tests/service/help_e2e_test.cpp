// End to end over the local service: an online owner reaches support from the drawer, calls and copies
// the configured number, sends a request and reads it; the team answers and closes it with the
// service's admin commands; the manual opens from the support page and its search narrows it.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>

#include "core/records.h"
#include "screens/help/manual_screen.h"
#include "screens/help/support_screen.h"
#include "screens/shell/service_shell_fixture.h"
#include "widgets/choice_chip.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/search_field.h"

namespace kasro::test {
namespace {

class HelpE2E : public ServiceShellTest {
protected:
    void click(QWidget* w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pump(10);
    }
    // A drag down from the top of the page, as a finger pulls it.
    void pull(QScrollArea* area) {
        QWidget* vp = area->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(50, 20));
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 120), vp->mapToGlobal(QPointF(50, 120)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(50, 120));
        pump(10);
    }
    // The service program once more with an admin command on the same folder.
    int admin(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(KASRO_SERVICE_FILE), QStringList{QStringLiteral("--data"), service.dataDir()} + args);
        p.waitForFinished(-1);
        return p.exitCode();
    }
    _ThreadScreen* shownThread() const { return shownPage<_ThreadScreen>(); }
};

TEST_F(HelpE2E, ARequestGoesToTheTeamAndTheirAnswerAndClosingComeBack) {
    signUpShop(QStringLiteral("owner@shop.pk"));
    QFile config(QDir(service.dataDir()).filePath(QStringLiteral("support.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"phone": "0300 1234567", "hours": "9 to 9"})");
    config.close();
    openSignedIn(QStringLiteral("owner@shop.pk"));
    ASSERT_TRUE(home());

    openMenuEntry(QStringLiteral("Support"));
    ASSERT_TRUE(waitFor([&] {
        SupportScreen* p = shownPage<SupportScreen>();
        return p && !p->loading() && !p->support().empty();
    }));
    SupportScreen* page = shownPage<SupportScreen>();
    EXPECT_EQ(page->phoneText()->text(), "0300 1234567");
    click(page->callButton());
    ASSERT_TRUE(waitFor([&] { return !platform.links->opened.isEmpty(); }));
    EXPECT_EQ(platform.links->opened.back().toString(), "tel:03001234567");
    click(page->copyButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "0300 1234567");
    EXPECT_TRUE(page->emptyNote()->isVisible());

    // A new payment request.
    click(page->newRequestButton());
    ASSERT_TRUE(waitFor([&] { return app->findChild<_NewRequestDialog*>() != nullptr; }));
    auto* dialog = app->findChild<_NewRequestDialog*>();
    click(dialog->chips()[1]);
    QTest::keyClicks(dialog->subjectField()->lineEdit(), QStringLiteral("Monthly bill"));
    dialog->messageBox()->setPlainText(QStringLiteral("Please send this month's bill."));
    click(dialog->sendButton());
    ASSERT_TRUE(waitFor([&] { return toast() == QLatin1String("Request sent"); }));
    ASSERT_TRUE(waitFor([&] { return shownThread() && shownThread()->thread().has_value(); }));
    _ThreadScreen* thread = shownThread();
    ASSERT_EQ(thread->bubbles().size(), 1);
    EXPECT_EQ(thread->bubbles()[0]->findChild<QLabel*>(QStringLiteral("body"))->text(),
              "Please send this month's bill.");

    // Back: the list shows the request.
    PageStack::forContext(thread)->close(thread);
    ASSERT_TRUE(waitFor([&] { return page->rows().size() == 1 && !page->loading(); }));
    EXPECT_TRUE(page->rows()[0]->titleText()->shownText().startsWith(QLatin1String("#1 ")));
    EXPECT_EQ(page->rows()[0]->subText()->shownText().section(QStringLiteral(" · "), 0, 0), "Payment");
    EXPECT_EQ(page->rows()[0]->pill()->shownText(), "Open");

    // The team answers; a pull shows it.
    ASSERT_EQ(admin({QStringLiteral("answer-request"), QStringLiteral("1"), QStringLiteral("Sent by email.")}), 0);
    pull(page->scrollArea());
    ASSERT_TRUE(
        waitFor([&] { return page->rows().size() == 1 && page->rows()[0]->pill()->shownText() == "Answered"; }));
    click(page->rows()[0]);
    ASSERT_TRUE(waitFor([&] { return shownThread() && shownThread()->thread().has_value(); }));
    thread = shownThread();
    ASSERT_EQ(thread->bubbles().size(), 2);
    EXPECT_TRUE(thread->bubbles()[1]->findChild<QWidget*>(QStringLiteral("teamBubble")));
    EXPECT_TRUE(thread->bubbles()[1]
                    ->findChild<KitText*>(QStringLiteral("author"))
                    ->shownText()
                    .startsWith(QStringLiteral("Kasro team · ")));
    EXPECT_TRUE(thread->replyRow()->isVisible());
    PageStack::forContext(thread)->close(thread);
    ASSERT_TRUE(waitFor([&] { return shownThread() == nullptr && !page->loading(); }));

    // Closed: the note, and no reply row.
    ASSERT_EQ(admin({QStringLiteral("close-request"), QStringLiteral("1")}), 0);
    click(page->rows()[0]);
    ASSERT_TRUE(waitFor([&] { return shownThread() && shownThread()->thread().has_value(); }));
    thread = shownThread();
    EXPECT_TRUE(thread->closedNote()->isVisible());
    EXPECT_FALSE(thread->replyRow()->isVisible());
    EXPECT_EQ(thread->pill()->shownText(), "Closed");
    PageStack::forContext(thread)->close(thread);
    ASSERT_TRUE(waitFor([&] { return shownThread() == nullptr && !page->loading(); }));

    // The manual from the support page; a search keeps only the sections that say it.
    click(page->manualButton());
    ASSERT_TRUE(waitFor([&] { return shownPage<ManualScreen>() != nullptr; }));
    ManualScreen* manual = shownPage<ManualScreen>();
    QTest::keyClicks(manual->search()->lineEdit(), QStringLiteral("printer"));
    QTest::keyClick(manual->search()->lineEdit(), Qt::Key_Return);
    pump(10);
    const QList<_ManualEntry*> left = manual->shownEntries();
    ASSERT_FALSE(left.isEmpty());
    EXPECT_LT(left.size(), 24);
    for (_ManualEntry* e : left) EXPECT_TRUE(manualSearchText(e->section().en).contains(QLatin1String("printer")));
}

}  // namespace
}  // namespace kasro::test

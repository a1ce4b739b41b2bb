// Branches end to end over the local service: the online owner of "Bilal Store" adds "Gulberg
// Branch" with the products copied, opens it and works there, then goes back to the main shop and
// finds its sale again.
#include <QLineEdit>
#include <QTest>

#include "core/records.h"
#include "screens/common/branch_banner.h"
#include "screens/selling/pos_screen.h"
#include "screens/settings/branches_screen.h"
#include "screens/shell/service_shell_fixture.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_switch.h"
#include "widgets/kit_text.h"

namespace kasro::test {
namespace branches_e2e {

// Every toast the frame shows, in order. The one on screen when the test looks is not enough: the
// branch's first sync can raise a stock alert (its copied products have no stock) whose toast
// replaces the switch's, sooner or later depending on the machine's speed.
class ToastLog : public QObject {
public:
    explicit ToastLog(QWidget* frame) { frame->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildPolished)
            if (auto* t = qobject_cast<Toast*>(static_cast<QChildEvent*>(event)->child()))
                if (shown.isEmpty() || shown.last() != t->message()) shown << t->message();
        return false;
    }
    bool saw(const QString& message) const { return shown.contains(message); }
    std::string text() const { return shown.join(QStringLiteral(" | ")).toStdString(); }
    QStringList shown;
};

class BranchesEndToEnd : public ServiceShellTest {
protected:
    QString product(const QString& name) {
        const Json body{{"name", name}, {"price", 100}};
        const QString uid = textOf(runTask(Repo::job(&Repo::saveMedicine, body, std::optional<QString>()))["uid"]);
        write([&](Txn& t) {
            const Json batch{
                {"medicine_uid", uid}, {"batch_no", "B1"}, {"cost", 60}, {"price", 100}, {"received_at", Repo::toDb()}};
            const QString batchUid = t.insert(QStringLiteral("batches"), batch);
            Repo::_move(t, uid, batchUid, QStringLiteral("opening"), Repo::toDb(), QString(), 10);
        });
        return uid;
    }
    qint64 rows(const QString& table) {
        return job(
            [table](Db& db) -> qint64 { return asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table)); });
    }
    AppSheet* openSheet() const {
        for (AppSheet* s : app->findChildren<AppSheet*>())
            if (!s->isFinished() && s->isVisible()) return s;
        return nullptr;
    }
    // Confirms the question on screen with its button of that label, once the button can take the
    // click, and waits until the question has its answer.
    void confirm(const QString& label) {
        ASSERT_TRUE(waitFor([this] { return openSheet() != nullptr; }));
        QPointer<AppSheet> sheet = openSheet();
        QPointer<KitButton> yes;
        for (KitButton* b : sheet->findChildren<KitButton*>())
            if (b->label() == label) yes = b;
        ASSERT_TRUE(yes) << label.toStdString();
        ASSERT_TRUE(waitFor([&] { return yes && yes->isVisible() && yes->isEnabled(); }));
        QTest::mouseClick(yes, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !sheet || sheet->isFinished(); })) << label.toStdString();
    }
    BranchBanner* banner() const { return home() ? qobject_cast<BranchBanner*>(home()->branchBanner()) : nullptr; }
};

TEST_F(BranchesEndToEnd, AddABranchWorkInItAndComeBack) {
    const QString email = QStringLiteral("owner@bilal.pk");
    signUpShop(email);
    openSignedIn(email);
    ASSERT_TRUE(home());
    ASSERT_TRUE(Session::instance().canBranches());
    ASSERT_TRUE(frame());
    ToastLog toasts(frame());

    // Two products and a sale, synchronised.
    const QString tea = product(QStringLiteral("Tea"));
    product(QStringLiteral("Sugar"));
    runTask(Repo::job(&Repo::createSale, Json{{"lines", Json::array({Json{{"medicine_uid", tea}, {"qty", 1}}})}},
                      SaleRights{true, true, true}));
    runTask(SyncService::instance().sync(true));
    ASSERT_EQ(SyncService::instance().pending(), 0);
    const QString mainId = Session::instance().shopId();

    // Drawer "Branches": the main shop, here, and no branches yet.
    openMenuEntry(QStringLiteral("Branches"));
    ASSERT_TRUE(waitFor([this] {
        auto* p = shownPage<BranchesScreen>();
        return p && p->view()->hasData() && !p->view()->loading();
    }));
    BranchesScreen* page = shownPage<BranchesScreen>();
    ASSERT_EQ(page->cards().size(), 1);
    QStringList tags;
    for (Pill* p : page->cards()[0]->tags()) tags << p->shownText();
    EXPECT_TRUE(tags.contains("You are here"));
    EXPECT_TRUE(page->noBranchesCard()->isVisible());

    // "Add branch" Gulberg Branch, products copied.
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return openSheet() && openSheet()->findChild<_BranchForm*>(); }));
    auto* form = openSheet()->findChild<_BranchForm*>();
    QTest::keyClicks(form->nameField()->lineEdit(), QStringLiteral("Gulberg Branch"));
    ASSERT_TRUE(form->copySwitch()->isChecked());
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page->cards().size() == 2 && !page->view()->loading(); }));
    _ShopCard* gulberg = page->cards()[1];
    EXPECT_EQ(gulberg->nameText()->shownText(), "Gulberg Branch");
    EXPECT_EQ(gulberg->productsText()->shownText(), "2 Products");
    EXPECT_EQ(gulberg->lastSaleText()->shownText(), "No sales yet");
    EXPECT_FALSE(page->noBranchesCard()->isVisible());

    // "Open", confirmed: the device works in the branch, on the home tab, under the banner.
    QTest::mouseClick(gulberg->openButton(), Qt::LeftButton);
    confirm(QStringLiteral("Open"));
    ASSERT_TRUE(waitFor([&] { return toasts.saw(QStringLiteral("Now working in Gulberg Branch")); }, 60000))
        << toasts.text();
    EXPECT_NE(Session::instance().shopId(), mainId);
    EXPECT_EQ(home()->currentTab(), "home");
    EXPECT_TRUE(waitFor([this] { return shownPage<BranchesScreen>() == nullptr; }));
    ASSERT_TRUE(waitFor([this] { return banner() != nullptr; }));
    EXPECT_EQ(banner()->actingText()->shownText(), "You are working in Gulberg Branch, a branch of Bilal Store.");
    EXPECT_TRUE(banner()->backButton()->isVisible());

    // F2: the two copied products, without stock.
    ASSERT_TRUE(waitFor([this] { return rows(QStringLiteral("medicines")) == 2; }));
    QTest::keyClick(app->focusWidget() ? app->focusWidget() : home(), Qt::Key_F2);
    ASSERT_TRUE(waitFor([this] {
        auto* pos = shownPage<PosScreen>();
        return pos && !pos->loading() && pos->catalogue().size() == 2;
    }));
    for (const Json& p : shownPage<PosScreen>()->catalogue().products())
        EXPECT_EQ(asDouble(p.value("stock", Json())), 0) << asStr(p.value("name", Json())).toStdString();
    EXPECT_EQ(rows(QStringLiteral("sales")), 0);

    // "Back to main shop", confirmed: the banner goes and the sale is back.
    QTest::mouseClick(banner()->backButton(), Qt::LeftButton);
    confirm(QStringLiteral("Open"));
    ASSERT_TRUE(waitFor([&] { return toasts.saw(QStringLiteral("Now working in Bilal Store")); }, 60000))
        << toasts.text();
    EXPECT_EQ(Session::instance().shopId(), mainId);
    EXPECT_FALSE(BranchBanner::shows());
    ASSERT_TRUE(waitFor([this] { return banner() == nullptr; }));
    ASSERT_TRUE(waitFor([this] { return rows(QStringLiteral("sales")) == 1; }));
}

}  // namespace branches_e2e
}  // namespace kasro::test

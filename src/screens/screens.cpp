/*
 * Builds the one screen table on first use and opens its rows from any page. table() fills a
 * function-local static once, calling each area's adders in tab order, and installs the
 * screenStarter hook in the same step. openScreen looks a row up, rejects a missing row or
 * argument and a forbidden row, builds the page, and then either hands it to the menu page or
 * opens it on the context's page stack and awaits its close. ScreenStandIn swaps a row's maker in
 * the same mutable table, which is why table() returns a non-const reference here while other
 * files only see screenTable().
 */
#include "screens/screens.h"

#include <QDebug>
#include <QPointer>

#include "core/detached_task.h"
#include "widgets/feedback.h"
#include "widgets/guarded.h"
#include "widgets/page_stack.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace {

ScreenTable& table() {
    static ScreenTable t = [] {
        ScreenTable t;
        // The menu groups in order; inside a group the rows' place orders them.
        t.setGroups({QString(), QStringLiteral("DAILY WORK"), QStringLiteral("STOCK"), QStringLiteral("ACCOUNTS"),
                     QStringLiteral("BUSINESS")});
        // The order of the calls is the order of the tabs.
        addHomeScreens(t);
        addProductsScreens(t);
        addSellingScreens(t);
        addSalesScreens(t);
        addCustomersScreens(t);
        addStockScreens(t);
        addPurchasesScreens(t);
        addSuppliersScreens(t);
        addAccountsScreens(t);
        addReportsScreens(t);
        addSettingsScreens(t);
        addSyncScreens(t);
        addHelpScreens(t);
        // The hook is set inside the initializer, so it exists from the first call that touches
        // the table.
        screenStarter() = [](QWidget* context, const QString& id, const Json& args) { startScreen(context, id, args); };
        return t;
    }();
    return t;
}

}  // namespace

const ScreenTable& screenTable() { return table(); }

QCoro::Task<QVariant> openScreen(QWidget* context, QString id, Json args) {
    // A null context ends at once with an empty QVariant. Nothing is logged and no notice is
    // shown.
    if (!context) co_return QVariant();
    const ScreenRow* row = screenTable().find(id);
    const QString missing = row ? row->missing(args) : QString();
    if (!row || !missing.isEmpty()) {
        // A fault of the caller, not of the user: the notice page says so, the log names the row.
        qWarning().noquote() << (row ? QStringLiteral("openScreen: %1 needs \"%2\"").arg(id, missing)
                                     : QStringLiteral("openScreen: no screen %1").arg(id));
        // The failure page goes on the context's stack when it has one. Without a stack, only the
        // log records the failure.
        if (PageStack* stack = PageStack::forContext(context)) stack->push(new FailedPart);
        co_return QVariant();
    }
    // A row that exists but is not allowed only shows the toast. No page is built.
    if (!row->allowed()) {
        showToast(context, QStringLiteral("You do not have permission for this."), {.error = true});
        co_return QVariant();
    }
    ScreenContext screen{.args = std::move(args), .from = context};
    if (ShellNav* nav = ShellNav::of(context)) screen.goTo = nav->goTo;
    QWidget* page = ScreenTable::build(*row, screen);
    // A row with a group is a menu row. It awaits openMenuPage and always yields an empty
    // QVariant, whatever the page closes with.
    if (row->group) {
        QCoro::Task<> opening = openMenuPage(context, row->title, page);
        co_await std::move(opening);
        co_return QVariant();
    }
    QPointer<PageStack> stack = PageStack::forContext(context);
    // Any other row opens on the context's stack. The awaited value is what the page closed with.
    QCoro::Task<QVariant> opening = stack->open(page);
    co_return co_await std::move(opening);
}

bool mayOpenScreen(const QString& id) {
    const ScreenRow* row = screenTable().find(id);
    return row && row->allowed();
}

void startScreen(QWidget* context, QString id, Json args) {
    // The coroutine takes its arguments by value and holds the context in a QPointer. A context
    // that is already gone opens nothing, and any result is dropped.
    startDetached([](QPointer<QWidget> from, QString row, Json given) -> QCoro::Task<> {
        if (!from) co_return;
        QCoro::Task<QVariant> opening = openScreen(from, std::move(row), std::move(given));
        co_await std::move(opening);
    }(context, std::move(id), std::move(args)));
}

ScreenStandIn::ScreenStandIn(QString id, std::function<QWidget*(const ScreenContext&)> make) : m_id(std::move(id)) {
    // Only an existing row is swapped. For an unknown id nothing changes, and the destructor finds
    // nothing to restore.
    if (ScreenRow* row = table().find(m_id)) {
        m_saved = std::move(row->make);
        row->make = std::move(make);
    }
}

ScreenStandIn::~ScreenStandIn() {
    if (ScreenRow* row = table().find(m_id)) row->make = std::move(m_saved);
}

}  // namespace kasro

// Every form sheet of the app in the two small windows a shop's desktop has (1366x768, 1024x768):
// the main button stays inside the window, whatever the form's length.
#include <QLineEdit>

#include "accounts_forms_fixture.h"
#include "core/detached_task.h"
#include "screens/accounts/add_money.h"
#include "screens/accounts/money_account_form.h"
#include "screens/accounts/take_out.h"
#include "screens/common/record_sheet.h"
#include "screens/settings/branches_screen.h"
#include "screens/settings/staff_screen.h"

namespace kasro::test {
namespace forms_fit_tests {

// The open sheet's main button: its first busy button (every form's save).
BusyButton* mainButton(QWidget* window) {
    // Returns the first BusyButton in the first sheet that is still open, skipping finished sheets
    // that have not gone away yet. It returns null until a sheet has opened, and the test polls
    // for that.
    for (AppSheet* s : window->findChildren<AppSheet*>())
        if (!s->isFinished())
            if (auto* b = s->findChild<BusyButton*>()) return b;
    return nullptr;
}

// Dismisses every open sheet and pumps events, so the next form opens into a window with no sheet
// left over. Without this, mainButton could find the previous form's button.
void closeSheets(QWidget* window) {
    for (AppSheet* s : window->findChildren<AppSheet*>())
        if (!s->isFinished()) s->dismiss();
    pump(5);
}

// Wraps a task that has a result in a coroutine that only awaits it and drops the value. This
// gives startDetached a QCoro::Task<> to run without waiting for the form to close.
template <class T>
void detach(QCoro::Task<T> task) {
    startDetached([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)));
}

class FormsFitTest : public AccountsFormsTest {};

TEST_F(FormsFitTest, EveryFormKeepsItsMainButtonInsideTheWindow) {
    signInAs(kOwner);
    const Json ch = chart();
    Json money;
    // Keeps the first money account of the chart for the forms that need one. If the chart has
    // none, the assert below stops the test.
    for (const Json& e : ch)
        if (asBool(e.value("is_money", Json())) && money.is_null()) money = e;
    ASSERT_TRUE(money.is_object());
    // The transfer form takes every money account, not just the one picked above.
    Json moneyList = Json::array();
    for (const Json& e : ch)
        if (asBool(e.value("is_money", Json()))) moneyList.push_back(e);

    using Open = std::function<void(QWidget*)>;
    // Each entry pairs a name for the trace with a function that opens that form on the page and
    // returns at once. The add-money, take-out and transfer forms capture the chart and money
    // account by reference, so those must outlive the loop.
    const std::vector<std::pair<const char*, Open>> forms{
        {"account", [](QWidget* c) { detach(showAccountForm(c)); }},
        {"money account", [](QWidget* c) { detach(showMoneyAccountForm(c)); }},
        {"voucher", [](QWidget* c) { startDetached(showVoucherForm(c, QStringLiteral("expense"))); }},
        {"journal", [](QWidget* c) { startDetached(showVoucherForm(c, QStringLiteral("journal"))); }},
        {"loan", [](QWidget* c) { startDetached(showLoanForm(c, QStringLiteral("loan_taken"))); }},
        {"add money", [&](QWidget* c) { detach(showAddMoneyForm(c, ch, money)); }},
        {"take out", [&](QWidget* c) { detach(showTakeOutForm(c, ch, money)); }},
        {"transfer", [&](QWidget* c) { detach(showTransferForm(c, moneyList, asInt(money["id"]))); }},
        {"customer", [](QWidget* c) { detach(addCustomerSheet(c)); }},
        {"supplier",
         [](QWidget* c) {
             detach(editRecordSheet(c, QStringLiteral("/suppliers"), supplierFields(), QStringLiteral("New supplier")));
         }},
        {"category",
         [](QWidget* c) {
             detach(editRecordSheet(c, QStringLiteral("/categories"), categoryFields(), QStringLiteral("New category"),
                                    std::nullopt, std::nullopt, QStringLiteral("category")));
         }},
        // The branch and staff sheets as their pages open them.
        {"branch",
         [](QWidget* c) {
             // The branch form goes straight into openAppSheet, capped at 560 wide. Its own height
             // then decides whether the button can fall off a 768-high window.
             openAppSheet(c, [](AppSheet*) -> QWidget* { return new _BranchForm(); }, {.maxWidth = 560});
         }},
        {"staff",
         [](QWidget* c) {
             openAppSheet(c,
                          [](AppSheet*) -> QWidget* {
                              // The staff sheet is wrapped in scrollForm with zero margins before
                              // it goes into the sheet.
                              return scrollForm(new _StaffSheet(), {0, 0, 0, 0});
                          },
                          {.maxWidth = 560});
         }},
    };
    // Each size gets a fresh window. deleting win first is harmless when it is still null.
    for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
        delete win;
        openWindow(size);
        for (const auto& [name, open] : forms) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(size.width()));
            open(win->page);
            BusyButton* save = nullptr;
            // Waits, up to 10000, until an open sheet has a busy button. The assignment inside the
            // lambda keeps that button for the checks below.
            ASSERT_TRUE(waitUntil([&] { return (save = mainButton(win->window)) != nullptr; }, 10000));
            // Lets layout finish before measuring, since geometry read just as the sheet appears
            // may not be final.
            pump(10);
            ASSERT_TRUE(save->isVisible());
            // Maps the button's top-left corner into window coordinates, so the button's whole
            // rectangle can be tested against the window's rect.
            const QRect inWindow(save->mapTo(win->window, QPoint(0, 0)), save->size());
            EXPECT_TRUE(win->window->rect().contains(inWindow))
                << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x" << inWindow.height();
            // Not hidden under the edge of a scroll either: the button is not inside a scrolled body.
            for (QWidget* up = save->parentWidget(); up && up != win->window; up = up->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(up))
                    EXPECT_TRUE(area->viewport()->rect().contains(
                        QRect(save->mapTo(area->viewport(), QPoint(0, 0)), save->size())));
            // Closes the sheet before the next form, so mainButton cannot pick up this one's
            // button.
            closeSheets(win->window);
        }
    }
}

}  // namespace forms_fit_tests
}  // namespace kasro::test

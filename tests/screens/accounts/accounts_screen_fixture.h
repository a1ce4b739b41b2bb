// The accounts page in a window: over this device's books (an offline shop) or over the fake
// service's answers (an online shop, whose accounting reads go to the service).
#pragma once

#include "accounts_forms_fixture.h"
#include "screens/accounts/account_links.h"
#include "screens/accounts/accounts_screen.h"
#include "screens/accounts/books_check.h"
#include "screens/accounts/loans_view.h"
#include "screens/accounts/overview_view.h"
#include "screens/accounts/statements_view.h"
#include "support/fake_service.h"
#include "widgets/async_view.h"
#include "widgets/kit_views.h"
#include "widgets/shell_nav.h"

namespace kasro::test {

class AccountsScreenTest : public AccountsFormsTest {
protected:
    // An online shop: the accounting routes are answered by the fake service.
    void signInOnline(const char* user = kOwner) {
        signInAs(user, {{QStringLiteral("shop_mode"), QStringLiteral("online")}});
    }

    AccountsScreen* open(const QString& section, const QString& tab = {}, QSize size = {1280, 800}) {
        if (!win) openWindow(size);
        win->window->resize(size);
        auto* screen = new AccountsScreen(section, tab);
        win->stack->push(screen);
        pump(20);
        return screen;
    }
    // Waits for the first answer of a live view (or its error).
    static bool loaded(LiveView<Json>* live) {
        return waitUntil([&] { return live && !live->loading(); }, 10000);
    }
    // The requests the service got for that path ("/api/accounts/summary").
    std::vector<FakeRequest> asked(const std::string& path) const {
        std::vector<FakeRequest> out;
        for (const FakeRequest& r : service.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    // The visible KitTexts' English texts inside w.
    static QStringList shown(QWidget* w) {
        QStringList out;
        if (!w) return out;
        for (KitText* t : w->findChildren<KitText*>())
            if (t->isVisibleTo(w)) out << t->text();
        return out;
    }
    // The top page of the window's stack.
    QWidget* topPage() const { return win->stack->top(); }

    static Json summaryWith(Json extra = Json::object()) {
        Json s{
            {"as_at", "2026-12-15"},
            {"money", Json::array({Json{{"id", 1}, {"code", "1001"}, {"name", "Cash in Hand"}, {"balance", 1500}},
                                   Json{{"id", 2}, {"code", "1002"}, {"name", "Bank and Wallets"}, {"balance", 200}},
                                   Json{{"id", 9}, {"code", "1010"}, {"name", "Till two"}, {"balance", 50}}})},
            {"cash", 1500},
            {"receivable", 700},
            {"payable", 300},
            {"stock", 9000},
            {"loans_taken", 3000},
            {"loans_given", 400},
            {"period",
             Json{{"sales", 2400}, {"income", 2500}, {"expense", 2100}, {"gross_profit", 1200}, {"net_profit", 400}}}};
        for (auto it = extra.begin(); it != extra.end(); ++it) s[it.key()] = it.value();
        return s;
    }
};

}  // namespace kasro::test

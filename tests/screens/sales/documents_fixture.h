// The sales documents signed in as the owner over the real store: products in stock, quotations
// and sales stored through the local router, pages opened on a page stack over the window.
#pragma once

#include <QPointer>
#include <QTest>

#include "../selling/store_selling_fixture.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/page_stack.h"

namespace kasro::test {

class DocumentsTest : public StoreSellingTest {
protected:
    void SetUp() override {
        StoreSellingTest::SetUp();
        // Every write of the store tells the screens, as in the application.
        Repo::setOnChange([] { DataBus::instance().bump(); });
        QApplication::setActiveWindow(window->window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window));
    }
    void TearDown() override {
        if (stack) stack->popToFirst();
        m_wait.reset();
        settle();
        Repo::setOnChange({});
        StoreSellingTest::TearDown();
    }

    // Opens the page on a stack over the window; `result` is set when it closes.
    template <class Page>
    Page* openPage(Page* page) {
        stack = PageStack::forContext(context());
        result.reset();
        m_wait = std::make_unique<QCoro::Task<>>(
            [](PageStack* s, QWidget* p, std::optional<QVariant>* out) -> QCoro::Task<> { *out = co_await s->open(p); }(
                                                                           stack, page, &result));
        settle();
        return page;
    }
    // A quotation stored through the router: {uid, no}.
    Json quote(const Json& lines, const QString& customerUid = {}) {
        Json body = Json::object({{"lines", lines}});
        if (!customerUid.isEmpty()) body["customer_uid"] = toStd(customerUid);
        return runTask(ApiClient::instance().post(QStringLiteral("/quotations"), body));
    }
    // Every text shown inside the widget (the painted ones that are on screen).
    static QStringList texts(const QWidget* root) {
        QStringList out;
        for (const KitText* t : root->findChildren<KitText*>())
            if (t->isVisibleTo(root->window()) && !t->shownText().isEmpty()) out << t->shownText();
        return out;
    }
    // The button of the open sheet or dialog with that label, none when there is none.
    KitButton* sheetButton(const QString& label) const {
        settle();
        for (KitButton* b : window->window->findChildren<KitButton*>()) {
            auto* sheet = findAncestor<AppSheet>(b);
            if (sheet && !sheet->isFinished() && b->shownLabel() == label && b->isVisibleTo(sheet)) return b;
        }
        return nullptr;
    }
    int openSheets() const {
        settle();
        int n = 0;
        for (AppSheet* s : window->window->findChildren<AppSheet*>()) n += s->isFinished() ? 0 : 1;
        return n;
    }
    qint64 countOf(const QString& table) {
        return asInt(rows(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)[0]["n"]);
    }
    double stockOf(const Json& product) {
        const Json p = runTask(ApiClient::instance().get(QStringLiteral("/medicines/") + textOf(product["uid"])));
        return asDouble(p.value("stock", Json(0)));
    }

    QPointer<PageStack> stack;
    std::optional<QVariant> result;
    std::unique_ptr<QCoro::Task<>> m_wait;
};

}  // namespace kasro::test

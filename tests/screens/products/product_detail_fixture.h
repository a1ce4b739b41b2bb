// What the product page, batch and usage tests share: a signed-in shop over the real store, a window
// as the application has it (a frame for toasts and sheets over a page stack), products with
// batches, and pressing as a user does.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "core/detached_task.h"
#include "core/lang.h"
#include "core/records.h"
#include "data/api_client.h"
#include "screens/products/product_form_fixture.h"
#include "screens/shell/shell_fixture.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/page_stack.h"

namespace kasro::test::product_detail {

struct DetailWindow {
    explicit DetailWindow(QSize size = {1280, 800}) {
        window = new QWidget;
        auto* outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack(new QWidget);
        frame = new AppFrame(stack, window);
        outer->addWidget(frame);
        window->resize(size);
        window->show();
        pump(10);
    }
    ~DetailWindow() { delete window; }
    DetailWindow(const DetailWindow&) = delete;
    DetailWindow& operator=(const DetailWindow&) = delete;

    // Opens the page and keeps what it closes with (also once the window is gone).
    template <class Page>
    Page* open(Page* page) {
        startDetached(keep(stack->open(page), result));
        pump(10);
        return page;
    }
    // Runs a coroutine that shows a sheet and keeps its end.
    void run(QCoro::Task<> task) {
        startDetached(mark(std::move(task), ended));
        pump(10);
    }
    void runBool(QCoro::Task<bool> task) {
        startDetached(keepBool(std::move(task), answer));
        pump(10);
    }
    QString toast() const { return frame->currentToast() ? frame->currentToast()->message() : QString(); }
    bool toastIsError() const { return frame->currentToast() && frame->currentToast()->isError(); }
    // The open sheet's content of that class, none when there is none.
    template <class T>
    T* sheet() const {
        for (AppSheet* s : window->findChildren<AppSheet*>())
            if (!s->isFinished())
                if (T* t = s->findChild<T*>()) return t;
        return nullptr;
    }
    QWidget* window;
    PageStack* stack;
    AppFrame* frame;
    std::shared_ptr<std::optional<QVariant>> result = std::make_shared<std::optional<QVariant>>();
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    std::shared_ptr<std::optional<bool>> answer = std::make_shared<std::optional<bool>>();

private:
    static QCoro::Task<> keep(QCoro::Task<QVariant> opening, std::shared_ptr<std::optional<QVariant>> out) {
        *out = co_await std::move(opening);
    }
    static QCoro::Task<> mark(QCoro::Task<> task, std::shared_ptr<bool> out) {
        co_await std::move(task);
        *out = true;
    }
    static QCoro::Task<> keepBool(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> out) {
        *out = co_await std::move(task);
    }
};

class DetailTest : public ShellTest {
protected:
    void TearDown() override {
        runTask(Lang::instance().set(QStringLiteral("en")));
        ShellTest::TearDown();
    }
    QString product(Json body) {
        return asStr(runTask(ApiClient::instance().post("/medicines", std::move(body)))["uid"]);
    }
    Json stored(const QString& uid) { return runTask(ApiClient::instance().get("/medicines/" + uid)); }
    Json firstBatch(const QString& uid) {
        Json batch = asList(stored(uid)["batches"]).at(0);
        return batch;
    }
    // The product's stock moves, newest first.
    Json moves(const QString& uid) {
        return asList(runTask(ApiClient::instance().get("/inventory/moves", {{"medicine", uid}})));
    }
    // A batch of qty units at price, expiring on `expiry` (a day key, or empty), put straight into the store.
    void addBatch(const QString& uid, double qty, double price, const QString& expiry = {}) {
        write([&](Txn& t) {
            const QString batch =
                t.insert(QStringLiteral("batches"), Json::object({{"medicine_uid", toStd(uid)},
                                                                  {"batch_no", "X-1"},
                                                                  {"expiry", toStd(expiry)},
                                                                  {"price", price},
                                                                  {"cost", 5},
                                                                  {"received_at", toStd(Repo::toDb())}}));
            Repo::_move(t, uid, batch, QStringLiteral("purchase"), Repo::toDb(), QStringLiteral("P-00001"), qty);
        });
    }
};

}  // namespace kasro::test::product_detail

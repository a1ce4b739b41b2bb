// What the sync area's screen tests share: the window the application gives a page (a frame for
// toasts and sheets over a page stack) and a click on a shown widget.
#pragma once

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "screens/shell/shell_fixture.h"
#include "support/coro.h"
#include "widgets/feedback.h"
#include "widgets/page_stack.h"

namespace kasro::test {

struct SyncPageWindow {
    explicit SyncPageWindow(QSize size) {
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
    ~SyncPageWindow() { delete window; }
    SyncPageWindow(const SyncPageWindow&) = delete;
    SyncPageWindow& operator=(const SyncPageWindow&) = delete;
    QString toast() const { return frame->currentToast() ? frame->currentToast()->message() : QString(); }
    bool toastIsError() const { return frame->currentToast() && frame->currentToast()->isError(); }
    // The sheet or dialog on screen, if any.
    AppSheet* openSheet() const {
        for (AppSheet* s : window->findChildren<AppSheet*>())
            if (!s->isFinished()) return s;
        return nullptr;
    }
    QWidget* window;
    PageStack* stack;
    AppFrame* frame;
};

// Clicks the middle of a widget that must be on screen.
inline void clickShown(QWidget* w) {
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible());
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    pump(5);
}

}  // namespace kasro::test

// What the product form tests share: pressing and typing as a user does.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/detached_task.h"
#include "screens/products/medicine_form_screen.h"
#include "support/coro.h"
#include "widgets/choice_chip.h"
#include "widgets/feedback.h"
#include "widgets/page_stack.h"

namespace kasro::test::product_form {

// A left click in the middle of a shown widget.
inline void press(QWidget* w) {
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible());
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    pump(5);
}

// Focuses the field, selects what it holds and types over it.
inline void typeOver(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    pump(2);
}

inline ChoiceChip* chipLabelled(const QList<ChoiceChip*>& chips, const QString& label) {
    for (ChoiceChip* c : chips)
        if (c->text() == label) return c;
    return nullptr;
}

// A scanner gun's burst: fast keys with the keyboard's own time stamps, then Enter.
inline void scanBurst(QWidget* window, const QString& code, ulong startMs) {
    ulong at = startMs;
    auto send = [&](int key, const QString& text) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        e.setTimestamp(at);
        QApplication::sendEvent(target, &e);
        at += 10;
    };
    for (QChar c : code) send(Qt::Key_0 + c.digitValue(), QString(c));
    send(Qt::Key_Return, QStringLiteral("\r"));
    settle();
}

// A window as the application has it: a frame (toasts, sheets) over a page stack.
struct ProductFormWindow {
    explicit ProductFormWindow(QSize size = {1280, 800}) {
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
    ~ProductFormWindow() { delete window; }
    // Opens the form and keeps what it closes with (also once the window is gone).
    template <class Page>
    Page* open(Page* form) {
        startDetached(keep(stack->open(form), result));
        pump(20);
        return form;
    }
    QString toast() const { return frame->currentToast() ? frame->currentToast()->message() : QString(); }
    bool toastIsError() const { return frame->currentToast() && frame->currentToast()->isError(); }
    AppSheet* openSheet() const {
        for (AppSheet* s : window->findChildren<AppSheet*>())
            if (!s->isFinished()) return s;
        return nullptr;
    }
    QWidget* window;
    PageStack* stack;
    AppFrame* frame;
    std::shared_ptr<std::optional<QVariant>> result = std::make_shared<std::optional<QVariant>>();

private:
    static QCoro::Task<> keep(QCoro::Task<QVariant> opening, std::shared_ptr<std::optional<QVariant>> out) {
        *out = co_await std::move(opening);
    }
};

}  // namespace kasro::test::product_form

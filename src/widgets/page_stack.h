// The full-window page host: pages are pushed over each other, each fills the host, and whoever
// pushed one may await its close and the value it closed with.
//
// Used by the home shell and the root gate for their own stacks, and by every page that opens a
// page of its own (scanner, checkout, sign-in steps, menu pages outside the shell):
//
//     QPointer<MyScreen> self(this);
//     const QVariant picked = co_await PageStack::forContext(this)->open(new PickerPage);
//     if (!self || !picked.isValid()) co_return;  // closed without a value (back button, window gone)
//
// A page closes itself with PageStack::closePage(this, value) (or the back button, with none); the
// stack deletes it afterwards. A page deleted by anyone else also ends the wait, with none.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

class QStackedLayout;

namespace kasro {

namespace detail {
// Receives one page's end; lives in the awaiting coroutine's frame.
class PageWaiter : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done(QVariant result);
};
}  // namespace detail

class PageStack : public QWidget {
    Q_OBJECT
public:
    // `first` is the bottom page, which never closes; none makes a stack that starts empty.
    explicit PageStack(QWidget* first = nullptr, QWidget* parent = nullptr);
    ~PageStack() override;

    // The nearest stack above `context` (itself included), or null.
    static PageStack* of(const QObject* context);
    // The nearest stack above `context`; without one, a stack laid over the whole window (over the
    // application frame when there is one) that goes away when its last page closes. Null only
    // when context is null.
    static PageStack* forContext(QWidget* context);

    // Shows the page above the others; the stack owns it from now on.
    void push(QWidget* page);
    // Pushes the page and completes when it closes: with its value, or none (an invalid QVariant).
    QCoro::Task<QVariant> open(QWidget* page);
    // Closes the top page (never the first) with the value.
    void pop(const QVariant& result = {});
    // Closes every page above the first, top down, each with none; stops at a page that holds back.
    void popToFirst();
    // Closes the page and every page above it. False when the page is not on this stack, is the
    // first, or it or a page above it holds back (setLeaveGuard).
    bool close(QWidget* page, const QVariant& result = {});
    // Closes the pushed page that holds `inside` (the page itself or one of its children).
    static bool closePage(QWidget* inside, const QVariant& result = {});

    // A page that may hold back its closing (unsaved changes): the guard answers true to let it
    // close; false keeps it open (the page then asks the user itself and closes afterwards). Every
    // close, pop and popToFirst asks it; a page deleted or a stack going away does not.
    static void setLeaveGuard(QWidget* page, std::function<bool()> guard);
    // Whether the page and every page above it let themselves be closed now (asks their guards).
    bool mayClose(QWidget* page) const;
    // Whether every page above the first lets itself be closed now.
    bool mayPopToFirst() const { return m_pages.size() < 2 || mayClose(m_pages[1]); }

    // Pages shown, the first included.
    int depth() const { return int(m_pages.size()); }
    QWidget* top() const { return m_pages.isEmpty() ? nullptr : m_pages.constLast(); }
    QWidget* first() const { return m_first; }
    // Whether this stack was laid over a window by forContext (and removes itself when empty).
    bool isOverlay() const { return m_overlay; }

Q_SIGNALS:
    // A page left the stack, with the value it closed with.
    void pageClosed(QWidget* page, QVariant result);
    // The top page changed.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes the page off the stack; `alive` false while the page is being deleted.
    void forget(QWidget* page, const QVariant& result, bool alive = true);
    qsizetype indexOf(const QWidget* page) const;
    void showTop();

    QStackedLayout* m_layout;
    QPointer<QWidget> m_first;
    // Bottom to top; a page leaves the list before it is deleted (its destroyed signal sees to that).
    QList<QWidget*> m_pages;
    bool m_overlay = false;
};

}  // namespace kasro

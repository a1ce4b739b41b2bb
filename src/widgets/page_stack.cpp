/*
 * Keeps pages bottom to top in a stacked layout that shows only the last one, and reports each
 * page leaving through pageClosed, which open() awaits for its own page. Closing, popping and a
 * page's own deletion all go through forget(), and the destructor reports the pages still open.
 * Stacks made by forContext lie over a window, follow its size through an event filter and delete
 * themselves once their last page leaves.
 */
#include "widgets/page_stack.h"

#include <QCoroSignal>
#include <QEvent>
#include <QStackedLayout>

#include "widgets/ancestor.h"
#include "widgets/feedback.h"

namespace kasro {

PageStack::PageStack(QWidget* first, QWidget* parent) : QWidget(parent), m_first(first) {
    m_layout = new QStackedLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setStackingMode(QStackedLayout::StackOne);
    if (first) {
        m_layout->addWidget(first);
        m_pages << first;
        connect(first, &QObject::destroyed, this, [this, first] { forget(first, QVariant(), false); });
    }
}

PageStack::~PageStack() {
    // Pages still open end their waits with none.
    const auto pages = m_pages;
    for (auto it = pages.crbegin(); it != pages.crend(); ++it)
        if (*it != m_first) Q_EMIT pageClosed(*it, QVariant());
    // The pages are deleted as children after this destructor, when this is no longer a PageStack:
    // their destroyed signal must not reach forget() then.
    for (QWidget* page : pages) disconnect(page, &QObject::destroyed, this, nullptr);
    m_pages.clear();
}

PageStack* PageStack::of(const QObject* context) { return findAncestor<PageStack>(context); }

PageStack* PageStack::forContext(QWidget* context) {
    if (!context) return nullptr;
    if (PageStack* found = of(context)) return found;
    // The overlay covers the AppFrame ancestor when there is one, else the top-level window.
    QWidget* host = findAncestor<AppFrame>(context);
    if (!host) host = context->window();
    auto* stack = new PageStack(nullptr, host);
    stack->m_overlay = true;
    stack->setAutoFillBackground(true);
    stack->setGeometry(host->rect());
    // The host's Resize events keep the overlay covering it (see eventFilter).
    host->installEventFilter(stack);
    stack->show();
    stack->raise();
    return stack;
}

void PageStack::push(QWidget* page) {
    if (!page) return;
    m_pages << page;
    m_layout->addWidget(page);
    // Someone else deleting the page still takes it off the stack and ends its wait.
    connect(page, &QObject::destroyed, this, [this, page] { forget(page, QVariant(), false); });
    showTop();
}

QCoro::Task<QVariant> PageStack::open(QWidget* page) {
    if (!page) co_return QVariant();
    detail::PageWaiter waiter;
    // The connection lives only as long as the waiter in this frame, so it ends with open(); the
    // page pointer is only compared, never used.
    connect(this, &PageStack::pageClosed, &waiter, [&waiter, page](QWidget* closed, const QVariant& result) {
        if (closed == page) Q_EMIT waiter.done(result);
    });
    push(page);
    co_return co_await qCoro(&waiter, &detail::PageWaiter::done);
}

void PageStack::pop(const QVariant& result) {
    QWidget* page = top();
    if (page && page != m_first) close(page, result);
}

void PageStack::popToFirst() {
    while (top() && top() != m_first) pop();
}

bool PageStack::close(QWidget* page, const QVariant& result) {
    if (!page || page == m_first) return false;
    const qsizetype at = indexOf(page);
    if (at < 0) return false;
    // A pageClosed slot may delete this stack, so the loop and the rest check it after each
    // forget().
    QPointer<PageStack> self(this);
    // The pages above it go first, each with none.
    while (self && m_pages.size() > at + 1) {
        QWidget* above = m_pages.constLast();
        forget(above, QVariant());
        above->deleteLater();
    }
    if (!self) return true;
    forget(page, result);
    // deleteLater, since the page's own code may be calling closePage(this) at this moment.
    page->deleteLater();
    return true;
}

bool PageStack::closePage(QWidget* inside, const QVariant& result) {
    for (QWidget* w = inside; w; w = w->parentWidget()) {
        // Climbs from inside to the widget that a PageStack lists as one of its pages, and closes
        // that one.
        auto* stack = qobject_cast<PageStack*>(w->parentWidget());
        if (stack && stack->indexOf(w) >= 0) return stack->close(w, result);
    }
    return false;
}

void PageStack::forget(QWidget* page, const QVariant& result, bool alive) {
    const qsizetype at = indexOf(page);
    if (at < 0) return;
    m_pages.removeAt(at);
    // A page being destroyed only leaves the list and is reported; disconnecting, removing from
    // the layout and hiding are for a live page.
    if (alive) {
        disconnect(page, &QObject::destroyed, this, nullptr);
        m_layout->removeWidget(page);
        page->hide();
    }
    QPointer<PageStack> self(this);
    Q_EMIT pageClosed(page, result);
    if (!self) return;
    showTop();
    // An overlay stack removes itself after its last page leaves.
    if (m_overlay && m_pages.isEmpty()) deleteLater();
}

qsizetype PageStack::indexOf(const QWidget* page) const {
    for (qsizetype i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] == page) return i;
    return -1;
}

void PageStack::showTop() {
    if (QWidget* page = top()) {
        m_layout->setCurrentWidget(page);
        page->show();
    }
    Q_EMIT changed();
}

bool PageStack::eventFilter(QObject* watched, QEvent* event) {
    if (m_overlay && watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

}  // namespace kasro

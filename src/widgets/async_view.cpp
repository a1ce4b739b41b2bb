/*
 * Shows a loading view, an error view or the content in one stacked layout, chosen from the data,
 * loading and error fields. Each load numbers itself so only the newest answer lands, then passes
 * the data to apply. onDataChanged runs a callback on each data-bus change while a ScreenPresence
 * child reports its widget on screen.
 */
#include "widgets/async_view.h"

#include <QStackedLayout>

#include "data/data_bus.h"
#include "widgets/kit_views.h"

namespace kasro {

AsyncViewBase::AsyncViewBase(QWidget* content, const QString& loadingText, QWidget* parent)
    : QWidget(parent), m_content(content) {
    m_stack = new QStackedLayout(this);
    m_loadingView = new LoadingView(loadingText, this);
    // The retry callback holds a QPointer so pressing "Try again" after the view is gone does
    // nothing; otherwise it reloads with the spinner.
    QPointer<AsyncViewBase> self(this);
    m_errorView = new ErrorView(
        QString(),
        [self] {
            if (self) self->reload(true);
        },
        false, this);
    m_stack->addWidget(m_loadingView);
    m_stack->addWidget(m_errorView);
    if (!m_content) m_content = new QWidget;
    m_stack->addWidget(m_content);
    sync();
}

AsyncViewBase::Showing AsyncViewBase::showing() const {
    // Data wins: during a renew that keeps old data, m_loading is true yet the content stays;
    // without data, loading beats an error.
    if (m_hasData) return Showing::Content;
    if (m_loading) return Showing::Loading;
    return m_error ? Showing::Error : Showing::Loading;
}

void AsyncViewBase::sync() {
    switch (showing()) {
        case Showing::Loading:
            m_stack->setCurrentWidget(m_loadingView);
            break;
        case Showing::Error:
            m_errorView->setError(m_error->message, m_error->code == QLatin1String("network"));
            m_stack->setCurrentWidget(m_errorView);
            break;
        case Showing::Content:
            m_stack->setCurrentWidget(m_content);
            break;
    }
    Q_EMIT stateChanged();
}

void AsyncViewBase::start() {
    // Only the first call loads; load also sets m_started, so showing the view after any reload
    // starts nothing more.
    if (m_started) return;
    m_started = true;
    reload(false);
}

void AsyncViewBase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    start();
}

QCoro::Task<> AsyncViewBase::reload(bool showSpinner) { return load(showSpinner, false); }

QCoro::Task<> AsyncViewBase::renew() { return load(false, true); }

QCoro::Task<> AsyncViewBase::load(bool showSpinner, bool renewing) {
    QPointer<AsyncViewBase> self(this);
    m_started = true;
    // With overlapping loads 3 and 4, only load 4's answer is applied, even if load 3 finishes
    // later.
    const qint64 mine = ++m_generation;
    if (renewing) m_renewing = true;
    // A silent reload keeps whatever is shown, including an old error, until its answer arrives.
    if (showSpinner || renewing) {
        m_loading = true;
        m_error.reset();
        sync();
    }
    std::any data;
    std::optional<ApiException> failure;
    try {
        data = co_await fetch();
    } catch (const ApiException& e) {
        failure = e;
    } catch (...) {
        failure = ApiException::general();
    }
    // Gone, or overtaken by a newer load: the answer is dropped.
    if (!self || self->m_generation != mine) co_return;
    if (failure) {
        m_error = std::move(failure);
        // Other data that did not come leaves nothing to show: the error view, with "Try again".
        if (m_renewing) m_hasData = false;
    } else {
        m_error.reset();
        m_hasData = true;
        // Success ends the renew, so a later failed plain reload keeps the data it shows.
        m_renewing = false;
        apply(data);
    }
    m_loading = false;
    sync();
}

namespace {

// Watches a widget for its first show and its close: what onDataChanged needs to know whether the
// widget is still on screen. One per widget, a child of it.
class ScreenPresence : public QObject {
public:
    explicit ScreenPresence(QWidget* widget) : QObject(widget) {
        setObjectName(QStringLiteral("kasro_screen_presence"));
        // A widget already visible counts as shown, since its Show event has passed.
        m_shown = widget->isVisible();
        widget->installEventFilter(this);
    }
    static ScreenPresence* of(QWidget* widget) {
        for (QObject* child : widget->children())
            if (auto* p = dynamic_cast<ScreenPresence*>(child)) return p;
        return new ScreenPresence(widget);
    }
    bool onScreen(const QWidget* widget) const {
        if (m_closed) return false;
        // Before its first show the widget counts as on screen, so a page built while hidden still
        // gets changes.
        if (!m_shown) return true;
        const QWidget* window = widget->window();
        return window && window->isVisible();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) m_shown = true;
        if (event->type() == QEvent::Close) m_closed = true;
        return false;
    }

private:
    bool m_shown = false;
    bool m_closed = false;
};

}  // namespace

bool dataChangesReach(const QObject* owner) {
    const auto* widget = qobject_cast<const QWidget*>(owner);
    // A plain QObject owner always gets changes; only a null owner does not.
    if (!widget) return owner != nullptr;
    for (QObject* child : widget->children())
        if (auto* p = dynamic_cast<ScreenPresence*>(child)) return p->onScreen(widget);
    return true;
}

void onDataChanged(QObject* owner, std::function<void()> fn) {
    if (auto* widget = qobject_cast<QWidget*>(owner)) ScreenPresence::of(widget);
    QObject::connect(&DataBus::instance(), &DataBus::changed, owner, [owner, fn = std::move(fn)] {
        // Checked per change: a closed window's callback is skipped, not disconnected; Qt drops
        // the connection with the owner.
        if (dataChangesReach(owner)) fn();
    });
}

}  // namespace kasro

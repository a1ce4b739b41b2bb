/*
 * Chooses between the narrow and wide layouts from the width of a widget's window and derives
 * button sizes, insets and widths from that choice. The helpers answer for the width at the moment
 * they are called; onWideChanged attaches a watcher, owned by the widget, that reports the current
 * state at once and afterwards only when a window resize crosses kWideMinWidth. The watcher moves
 * to the new window when the widget is reparented or shown.
 */
#include "widgets/layout.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace kasro {

// A width equal to kWideMinWidth counts as wide.
bool isWideWidth(int width) { return width >= kWideMinWidth; }

bool isWideLayout(const QWidget* context) {
    // A null context always gets the narrow layout.
    if (!context) return false;
    const QWidget* w = context->window();
    return isWideWidth(w ? w->width() : context->width());
}

QSize btnSize(const QWidget* context, int width, int narrowHeight) {
    return {width, isWideLayout(context) ? kWideButtonHeight : narrowHeight};
}

// The top inset is 16 in the narrow layout and 0 in the wide one.
QMargins deskHeadPad(const QWidget* context) { return {2, isWideLayout(context) ? 0 : 16, 2, 8}; }

int maxContentWidth(const QWidget* context) { return isWideLayout(context) ? kFullWidth : kNarrowContentCap; }

int toastWidth(const QWidget* context) { return isWideLayout(context) ? kWideToastWidth : 0; }

void webDensity(QWidget* area) {
    // A null area is ignored.
    if (!area) return;
    // Only insets: colours and borders stay with the application's style sheet.
    area->setStyleSheet(QStringLiteral("QLineEdit, QAbstractSpinBox, QComboBox { padding: 10px 12px; }"));
}

namespace {

// Watches the widget's window for resizes and reports crossings of the threshold.
class WideWatcher : public QObject {
public:
    WideWatcher(QWidget* widget, std::function<void(bool)> fn)
        : QObject(widget), m_widget(widget), m_fn(std::move(fn)) {
        // Watching the widget itself catches reparenting and showing, after which its window may
        // differ.
        widget->installEventFilter(this);
        bind();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Resize) report();
        if (watched == m_widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) bind();
        return false;
    }

private:
    // Moves the filter from the old window to the new one; a top-level widget is its own window
    // and already watched, so it is neither added twice nor removed.
    void bind() {
        QWidget* window = m_widget ? m_widget->window() : nullptr;
        if (window != m_window) {
            if (m_window && m_window != m_widget) m_window->removeEventFilter(this);
            m_window = window;
            if (m_window && m_window != m_widget) m_window->installEventFilter(this);
        }
        // Reports after every bind because the new window may be on the other side of the
        // threshold.
        report();
    }
    void report() {
        if (!m_widget) return;
        const int wide = isWideLayout(m_widget) ? 1 : 0;
        // m_last starts at -1, so the first report always calls the function; later ones call it
        // only on a change.
        if (wide == m_last) return;
        m_last = wide;
        m_fn(wide == 1);
    }

    // QPointer becomes null if the widget or window is destroyed, which report and bind check.
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_window;
    std::function<void(bool)> m_fn;
    int m_last = -1;
};

}  // namespace

void onWideChanged(QWidget* widget, std::function<void(bool wide)> fn) {
    if (widget) new WideWatcher(widget, std::move(fn));
}

}  // namespace kasro

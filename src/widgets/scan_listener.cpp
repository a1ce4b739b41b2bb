/*
 * Implements the keyboard-wedge listener. The constructor lays the wrapped child out edge to edge
 * and installs an application-wide event filter, which the destructor removes again. Every key
 * press goes through eventFilter to onKey. onKey acts only on the press's first delivery inside
 * this listener's window, and does nothing while silenced() or while a text field has the focus.
 * Printable characters go into the shared ScanBurst, and Enter asks the burst for a finished code,
 * which goes to onScan.
 */
#include "widgets/scan_listener.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/detached_task.h"
#include "sync/online_gate.h"
#include "widgets/feedback.h"
#include "widgets/page_stack.h"

namespace kasro {

KeyboardScanListener::KeyboardScanListener(std::function<void(const QString&)> onScan, QWidget* child, QWidget* parent)
    : QWidget(parent), m_onScan(std::move(onScan)), m_child(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    // The filter is installed on the whole application, so presses reach the listener wherever the
    // focus sits. The destructor removes it only while qApp still exists.
    qApp->installEventFilter(this);
    startDetached(Beep::preload());
}

KeyboardScanListener::~KeyboardScanListener() {
    if (qApp) qApp->removeEventFilter(this);
}

bool KeyboardScanListener::typingInField() {
    // Walks from the focus widget up through its parents, so a widget nested inside one of these
    // editors also counts as typing.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w))
            return true;
        // Only editable combo boxes take text; keys on a plain combo are still treated as possible
        // scanner input.
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable()) return true;
    }
    return false;
}

namespace {

bool holds(const QWidget* outer, const QWidget* inner) { return outer == inner || outer->isAncestorOf(inner); }

}  // namespace

bool KeyboardScanListener::silenced() const {
    if (!isVisible() || OnlineGate::instance().blocked()) return true;
    QWidget* win = window();
    if (QApplication::activeWindow() != win) return true;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return true;
    // A page pushed over the one holding us, on any stack we sit in.
    for (const QWidget* w = this; w && w->parentWidget(); w = w->parentWidget()) {
        if (auto* stack = qobject_cast<PageStack*>(w->parentWidget()); stack && stack->top() != w) return true;
    }
    // A sheet, confirmation or an overlaid page stack above us in the window.
    for (const AppSheet* sheet : win->findChildren<AppSheet*>())
        if (sheet->isVisible() && !sheet->isFinished() && !holds(sheet, this)) return true;
    for (const PageStack* stack : win->findChildren<PageStack*>())
        if (stack->isOverlay() && stack->isVisible() && stack->depth() > 0 && !holds(stack, this)) return true;
    return false;
}

bool KeyboardScanListener::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    return onKey(watched, static_cast<QKeyEvent*>(event));
}

bool KeyboardScanListener::onKey(QObject* watched, QKeyEvent* event) {
    // A key press travels to the focus widget and then up its parents: act on its first delivery.
    auto* target = static_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    // A press travels to the focus widget first, or to the window when nothing has the focus.
    // Later deliveries to the parents fail this test, so each key enters the burst only once.
    if (target != (focus ? focus : target->window())) return false;
    if (target->window() != window() || silenced()) return false;
    // Resetting here keeps keystrokes typed into a field from joining a later scan.
    if (typingInField()) {
        m_burst.reset();
        return false;
    }
    // QKeyEvent timestamps are milliseconds and the burst takes microseconds, so 1500 ms becomes
    // 1500000.
    const qint64 atUs = qint64(event->timestamp()) * 1000;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const std::optional<QString> code = m_burst.enter(atUs);
        // Without a finished burst, Enter passes on to the widgets as usual.
        if (!code) return false;
        if (m_onScan) m_onScan(*code);
        return true;
    }
    const QString text = event->text();
    // Records only a single character above code point 31, which leaves out control keys and keys
    // with no text. Every key other than Enter is let through.
    if (text.size() == 1 && text.at(0).unicode() > 31) m_burst.addChar(text.at(0), atUs);
    return false;
}

}  // namespace kasro

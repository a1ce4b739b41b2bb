#include "widgets/keyboard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "core/theme.h"
#include "widgets/ancestor.h"
#include "widgets/search_field.h"

namespace kasro {

namespace {

const char* const kHandlesEnter = "kasroHandlesEnter";
const char* const kDefaultButton = "kasroDefaultButton";
QPointer<EnterMovesFocus>& theFilter() {
    static QPointer<EnterMovesFocus> filter;
    return filter;
}

bool flaggedUp(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->property(kHandlesEnter).toBool()) return true;
    return false;
}

// The enter key a field announces (search, go, send keep their own meaning).
bool hasActionKey(const QWidget* w) {
    const QVariant v = w->property("enterKeyType");
    const int type = v.isValid() ? v.toInt() : w->inputMethodQuery(Qt::ImEnterKeyType).toInt();
    return type == Qt::EnterKeySearch || type == Qt::EnterKeyGo || type == Qt::EnterKeySend;
}

}  // namespace

void EnterMovesFocus::install() {
    if (theFilter()) return;
    theFilter() = new EnterMovesFocus;
    theFilter()->setParent(qApp);
    qApp->installEventFilter(theFilter());
}

void EnterMovesFocus::uninstall() {
    if (!theFilter()) return;
    qApp->removeEventFilter(theFilter());
    delete theFilter().data();
}

bool EnterMovesFocus::installed() { return !theFilter().isNull(); }

void EnterMovesFocus::setHandlesEnter(QWidget* field, bool on) {
    if (field) field->setProperty(kHandlesEnter, on);
}

bool EnterMovesFocus::movesOn(const QWidget* focus) {
    if (!focus) return false;
    // Multi-line notes keep Enter for new lines.
    if (qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus)) return false;
    const QLineEdit* line = qobject_cast<const QLineEdit*>(focus);
    const bool inSpin = findAncestor<QAbstractSpinBox>(focus) != nullptr;
    if (!line && !qobject_cast<const QAbstractSpinBox*>(focus)) return false;
    if (flaggedUp(focus) || findAncestor<SearchField>(focus)) return false;
    if (hasActionKey(focus)) return false;
    // An editable combo box takes Enter to accept its text.
    if (line && !inSpin && findAncestor<QComboBox>(focus)) return false;
    return true;
}

void EnterMovesFocus::setDefaultButton(QWidget* dialog, QAbstractButton* button) {
    if (dialog) dialog->setProperty(kDefaultButton, QVariant::fromValue<QObject*>(button));
}

QAbstractButton* EnterMovesFocus::defaultButton(const QWidget* inside) {
    for (const QWidget* w = inside; w; w = w->parentWidget()) {
        const QVariant v = w->property(kDefaultButton);
        if (v.isValid()) return qobject_cast<QAbstractButton*>(v.value<QObject*>());
    }
    return nullptr;
}

namespace {

// The dialog that names a default button and holds the widget, or none.
QWidget* dialogOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->property(kDefaultButton).isValid()) return w;
    return nullptr;
}

// Whether a field that Enter moves on from comes after this one in the dialog.
bool laterField(QWidget* dialog, QWidget* focus) {
    for (QWidget* w = focus->nextInFocusChain(); w && w != focus; w = w->nextInFocusChain()) {
        if (!dialog->isAncestorOf(w)) continue;
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && EnterMovesFocus::movesOn(w))
            return true;
        if (w == dialog) break;
    }
    return false;
}

bool press(QAbstractButton* button) {
    if (!button || !button->isVisible() || !button->isEnabled()) return false;
    button->click();
    return true;
}

}  // namespace

bool EnterMovesFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat() || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)) return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) return false;
    QWidget* focus = QApplication::focusWidget();
    // The event reaches the filter once per receiver on its way up; act on the focused one only.
    if (!focus || watched != focus) return false;
    if (QWidget* dialog = dialogOf(focus)) {
        auto* button = qobject_cast<QAbstractButton*>(focus);
        if (button) return press(button);
        // A field with its own use of Enter (a search, a note) keeps it.
        for (const QWidget* w = focus; w && w != dialog; w = w->parentWidget())
            if (w->property(kHandlesEnter).toBool()) return false;
        if (qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)) return false;
        if (findAncestor<SearchField>(focus) || hasActionKey(focus)) return false;
        const bool field = qobject_cast<QLineEdit*>(focus) || findAncestor<QAbstractSpinBox>(focus) ||
                           qobject_cast<QAbstractSpinBox*>(focus) || qobject_cast<QComboBox*>(focus);
        if (!movesOn(focus)) return field ? false : press(defaultButton(focus));
        if (!laterField(dialog, focus)) return press(defaultButton(focus));
    }
    if (!movesOn(focus)) return false;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(focus, &tab);
    return true;
}

}  // namespace kasro

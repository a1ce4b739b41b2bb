// Keyboard helpers: Enter moves to the next field of a form, and the shortcuts dialog.
#pragma once

#include <QCoroTask>
#include <QObject>

class QWidget;

class QAbstractButton;

namespace kasro {

class AppSheet;

// One application-wide event filter: Enter (or numpad Enter) without Ctrl, Shift or Alt in a
// single-line field that has no Enter action of its own moves the focus to the next field.
// Search fields, multi-line notes, fields flagged with setHandlesEnter, fields whose returnPressed
// is connected and fields whose enter key is search, go or send keep their Enter.
class EnterMovesFocus : public QObject {
    Q_OBJECT
public:
    // The application's root installs it once; a second call does nothing.
    static void install();
    static void uninstall();
    static bool installed();
    // Marks a field (or a container of fields) whose Enter does something else.
    static void setHandlesEnter(QWidget* field, bool on = true);
    // Whether Enter pressed in this widget would move the focus on.
    static bool movesOn(const QWidget* focus);
    // The button Enter presses in a dialog: from its last field, or wherever the focus is not on a
    // field or another button. A focused button takes Enter itself.
    static void setDefaultButton(QWidget* dialog, QAbstractButton* button);
    static QAbstractButton* defaultButton(const QWidget* inside);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The "Keyboard shortcuts" dialog over the screen; the task ends when it is closed.
AppSheet* openShortcuts(QWidget* context);
QCoro::Task<> showShortcuts(QWidget* context);

}  // namespace kasro

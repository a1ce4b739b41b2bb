// The "Keyboard shortcuts" sheet: every key the app answers, opened from the account menu or Ctrl + /.
#pragma once

#include <QCoroTask>

class QWidget;

namespace kasro {

class AppSheet;

// The "Keyboard shortcuts" dialog over the screen; the task ends when it is closed.
AppSheet* openShortcuts(QWidget* context);
QCoro::Task<> showShortcuts(QWidget* context);

}  // namespace kasro

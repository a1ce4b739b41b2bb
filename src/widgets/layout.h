// Layout rules shared by every screen: the wide/narrow switch and the sizes that follow it.
#pragma once

#include <QMargins>
#include <QSize>
#include <functional>

class QWidget;

namespace kasro {

constexpr int kWideMinWidth = 900;
constexpr int kWideButtonHeight = 40;
constexpr int kNarrowContentCap = 760;
constexpr int kWideToastWidth = 520;
constexpr int kSheetWidth = 560;
// A button width meaning "as wide as the row" (btnSize).
constexpr int kFullWidth = 16777215;  // QWIDGETSIZE_MAX

// True when the window holding the widget is at least 900 logical pixels wide.
bool isWideLayout(const QWidget* context);
bool isWideWidth(int width);

// Minimum size of a button: `width` (0 none, a fixed width or kFullWidth) by 40 on the wide layout,
// by narrowHeight on the narrow one.
QSize btnSize(const QWidget* context, int width, int narrowHeight);

// Insets of a section heading: 2 left and right, 8 below, 16 above on narrow and 0 on wide.
QMargins deskHeadPad(const QWidget* context);

// The content width cap: 760 on the narrow layout, none (kFullWidth) on the wide one.
int maxContentWidth(const QWidget* context);

// Toast width: 520 on the wide layout, 0 (as wide as the host allows) on the narrow one.
int toastWidth(const QWidget* context);

// Dense text inputs for a desktop form area: 12 by 10 content insets on every line edit, spin box
// and combo box inside `area`. Everything else of the look stays.
void webDensity(QWidget* area);

// Runs fn(wide) now (once the widget sits in a window) and whenever its window crosses the 900
// threshold. Follows the widget into another window when it is re-parented. Lives as long as
// the widget.
void onWideChanged(QWidget* widget, std::function<void(bool wide)> fn);

}  // namespace kasro

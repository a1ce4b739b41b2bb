// Layout rules shared by every screen.
#pragma once

class QWidget;

namespace kasro {

constexpr int kWideMinWidth = 900;

// True when the window holding the widget is at least 900 logical pixels wide.
bool isWideLayout(const QWidget* context);
bool isWideWidth(int width);

}  // namespace kasro

// Re-running a widget's texts and colours when the language or the colour theme changes.
#pragma once

#include <QColor>
#include <QObject>
#include <functional>

class QWidget;

namespace kasro {

// Runs fn on every Lang::changed while owner lives.
void onLangChanged(QObject* owner, std::function<void()> fn);
// Runs fn on every ThemeChoice::changed while owner lives.
void onThemeChanged(QObject* owner, std::function<void()> fn);
// Both of the above with one function (screens: retranslate() then sync()).
void onLookChanged(QObject* owner, std::function<void()> fn);

// A one-pixel line in a theme colour (an AppColors getter), painted on every theme change. Painted,
// not filled from the palette: the application's style sheet gives plain widgets its own background.
QWidget* hairline(QColor (*color)(), QWidget* parent = nullptr);

}  // namespace kasro

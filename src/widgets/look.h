// Re-running a widget's texts and colours when the language or the colour theme changes.
#pragma once

#include <QObject>
#include <functional>

namespace kasro {

// Runs fn on every Lang::changed while owner lives.
void onLangChanged(QObject* owner, std::function<void()> fn);
// Runs fn on every ThemeChoice::changed while owner lives.
void onThemeChanged(QObject* owner, std::function<void()> fn);
// Both of the above with one function (screens: retranslate() then sync()).
void onLookChanged(QObject* owner, std::function<void()> fn);

}  // namespace kasro

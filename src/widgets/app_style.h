// Applies the chosen colour theme to the whole application and keeps it applied.
#pragma once

#include "core/theme.h"

class QWidget;

namespace kasro {

class AppStyle {
public:
    AppStyle() = delete;

    // Applies the current theme now and again on every theme change, so open windows restyle
    // without a restart. Call once the QApplication exists; calling again only re-applies.
    static void install();
    // Stops following the theme and gives the application back its standard look (tests).
    static void uninstall();
    // Whether the application follows the theme now.
    static bool installed();
    // Applies the current theme's palette to the application and its style sheet to the
    // application's own windows (not to a window marked kPlatformLookProperty, nor inside it).
    static void apply();
    // The description in force.
    static const AppTheme& current();
    // Gives a subtree (the wide layout) the denser desktop variant, kept in step with the theme.
    static void applyDesktop(QWidget* root, bool on = true);
};

}  // namespace kasro

// The application's entry point, run by the engine when its view is made.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kasro {

struct AppStart {
    QStringList arguments;  // the program's arguments, without the program itself
    QString assetsDir;      // absolute path of the checked assets folder
    QString entryPoint;     // empty: the default entry point
};

// Builds the application's root view (no parent); null when the application cannot start,
// after one error line on standard error.
QWidget* createAppView(const AppStart& start);

}  // namespace kasro

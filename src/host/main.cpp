// The host program: opens the window and shows the application library's view.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kasro"));
    QLibrary lib(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so")));
    using CreateView = QWidget* (*)();
    auto create = reinterpret_cast<CreateView>(lib.resolve("kasro_app_create_view"));
    if (!create) {
        std::fprintf(stderr, "Kasro: cannot load the application library: %s\n", qPrintable(lib.errorString()));
        return 1;
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kasro"));
    window.setCentralWidget(create());
    window.resize(1366, 820);
    window.show();
    return app.exec();
}

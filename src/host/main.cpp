// The program entry: bind the engine, open the window, run the event loop until it closes.
#include "host/arguments.h"
#include "host/engine_library.h"
#include "host/engine_project.h"
#include "host/host_window.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <memory>

#ifdef _WIN32
#include "host/windows_calls.h"
#endif

int main(int argc, char** argv) {
    using namespace kasro;
#ifdef _WIN32
    const bool ownConsole = windows::AttachConsole();
    windows::InitializeCom();
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kasro"));
    QApplication::setApplicationVersion(QStringLiteral(KASRO_VERSION));
    // Closing the window ends the program through quit-when-closed, not through Qt's own rule.
    QApplication::setQuitOnLastWindowClosed(false);

    EngineProject project = EngineProject::ForDataFolder(QStringLiteral("data"));
    project.entryPointArguments = CollectArguments();

    EngineLibrary engine;
    QString error;
    if (!engine.Load(QDir(QCoreApplication::applicationDirPath()).filePath(project.appLibraryPath), &error)) {
        std::fprintf(stderr, "Kasro cannot start: %s\n", error.toUtf8().constData());
        return 1;
    }
#ifdef _WIN32
    // The engine was loaded after the console was opened: its output follows the new streams.
    if (ownConsole)
        engine.EngineResyncOutputStreams();
#endif
    Win32Window::SetDpiQuery(engine.GetDpiForScreen);

    auto window = std::make_unique<HostWindow>(engine, project);
    if (!window->Open(QStringLiteral("Kasro"), WindowPoint{60, 40}, WindowSize{1366, 820})) {
        window.reset();
        return 1;
    }
    window->SetQuitWhenClosed(true);
    app.exec();
#ifdef _WIN32
    windows::UninitializeCom();
#endif
    window.reset();
    return 0;
}

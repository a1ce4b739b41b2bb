// The program entry: bind the engine, open the window, run the event loop until it closes.
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/arguments.h"
#include "host/engine_library.h"
#include "host/engine_project.h"
#include "host/host_window.h"

#ifdef _WIN32
#include "host/windows_calls.h"
#endif

namespace {

QtMessageHandler g_previousHandler = nullptr;

// Qt aborts when it finds no display to open windows on. That is a window that cannot be
// created: an error line and exit code 1 instead of a crash.
void startMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
        return;
    }
    std::fprintf(stderr, "Kasro cannot start: %s\n", message.simplified().toUtf8().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kasro;
#ifdef _WIN32
    const bool ownConsole = windows::AttachConsole();
    windows::InitializeCom();
#endif
    g_previousHandler = qInstallMessageHandler(&startMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_previousHandler);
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
    if (ownConsole) engine.EngineResyncOutputStreams();
#endif
    Win32Window::SetDpiQuery(engine.GetDpiForScreen);

    auto window = std::make_unique<HostWindow>(engine, project);
    if (!window->Open(QStringLiteral("Kasro"), WindowPoint{60, 40}, WindowSize{1366, 820})) {
        window.reset();
        return 1;
    }
    window->SetQuitWhenClosed(true);
    app.exec();
    // The engine and the plugins stop before COM goes, also when the application ended the loop
    // itself while the window was still open.
    window.reset();
#ifdef _WIN32
    windows::UninitializeCom();
#endif
    return 0;
}

/*
 * Loads the application library and fills each EngineLibrary function pointer by its exported
 * name, succeeding only as a whole. A missing file, a failed load or any unresolved name resets
 * the struct to null pointers and reports why in one line.
 */
#include "host/engine_library.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace kasro {

bool EngineLibrary::Load(const QString& path, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) {
            *error = why;
            // Line breaks in a loader message become spaces, so the text stays on one line.
            error->replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
        *this = EngineLibrary{};
        return false;
    };
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo(path).isFile()) return fail(QStringLiteral("the application library %1 is missing").arg(shown));

    // Never unloaded: the engine's code runs until the program ends.
    QLibrary library(path);
    if (!library.load())
        return fail(
            QStringLiteral("the application library %1 cannot be loaded (%2)").arg(shown, library.errorString()));

    bool complete = true;
    // Casts each resolved address to the slot's own pointer type. Every name is tried even after
    // one fails, and `complete` records whether all fourteen were found.
    auto bind = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.resolve(name));
        complete = complete && slot != nullptr;
    };
    bind(EngineCreate, "KasroEngineCreate");
    bind(EngineDestroy, "KasroEngineDestroy");
    bind(ViewControllerCreate, "KasroViewControllerCreate");
    bind(ViewControllerDestroy, "KasroViewControllerDestroy");
    bind(ViewControllerGetEngine, "KasroViewControllerGetEngine");
    bind(ViewControllerGetView, "KasroViewControllerGetView");
    bind(ViewGetWidget, "KasroViewGetWidget");
    bind(ViewControllerForceRedraw, "KasroViewControllerForceRedraw");
    bind(ViewControllerHandleTopLevelEvent, "KasroViewControllerHandleTopLevelEvent");
    bind(EngineGetRegistrarForPlugin, "KasroEngineGetRegistrarForPlugin");
    bind(EngineSetNextFrameCallback, "KasroEngineSetNextFrameCallback");
    bind(EngineReloadSystemFonts, "KasroEngineReloadSystemFonts");
    bind(GetDpiForScreen, "KasroGetDpiForScreen");
    bind(EngineResyncOutputStreams, "KasroEngineResyncOutputStreams");
    if (!complete)
        return fail(QStringLiteral("the application library %1 is damaged (engine functions missing)").arg(shown));
    return true;
}

}  // namespace kasro

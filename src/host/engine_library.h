// The engine's C functions, bound from the application library when the program starts.
#pragma once

#include <QString>

#include "app/engine_api.h"

namespace kasro {

struct EngineLibrary {
    decltype(&KasroEngineCreate) EngineCreate = nullptr;
    decltype(&KasroEngineDestroy) EngineDestroy = nullptr;
    decltype(&KasroViewControllerCreate) ViewControllerCreate = nullptr;
    decltype(&KasroViewControllerDestroy) ViewControllerDestroy = nullptr;
    decltype(&KasroViewControllerGetEngine) ViewControllerGetEngine = nullptr;
    decltype(&KasroViewControllerGetView) ViewControllerGetView = nullptr;
    decltype(&KasroViewGetWidget) ViewGetWidget = nullptr;
    decltype(&KasroViewControllerForceRedraw) ViewControllerForceRedraw = nullptr;
    decltype(&KasroViewControllerHandleTopLevelEvent) ViewControllerHandleTopLevelEvent = nullptr;
    decltype(&KasroEngineGetRegistrarForPlugin) EngineGetRegistrarForPlugin = nullptr;
    decltype(&KasroEngineSetNextFrameCallback) EngineSetNextFrameCallback = nullptr;
    decltype(&KasroEngineReloadSystemFonts) EngineReloadSystemFonts = nullptr;
    decltype(&KasroGetDpiForScreen) GetDpiForScreen = nullptr;
    decltype(&KasroEngineResyncOutputStreams) EngineResyncOutputStreams = nullptr;

    // Loads the library at the path and binds every function; on failure `error` says why in one
    // line and nothing is bound.
    bool Load(const QString& path, QString* error);
};

}  // namespace kasro

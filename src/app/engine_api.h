// The C interface of the application library: the engine that runs the application inside the
// host's window. The host binds these functions when it loads "data/app.so".
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/plugin_registrar.h"

class QEvent;
class QScreen;
class QWidget;

#define KASRO_ENGINE_EXPORT __attribute__((visibility("default")))

extern "C" {

typedef struct KasroEngine* KasroEngineRef;
typedef struct KasroViewController* KasroViewControllerRef;
typedef struct KasroView* KasroViewRef;

// What the engine starts from. Relative paths are taken from the folder that holds the program.
typedef struct {
    size_t struct_size;            // sizeof(KasroEngineProperties)
    const char* assets_path;       // UTF-8
    const char* icu_data_path;     // UTF-8; kept for the layout of the deliverable, not read
    const char* app_library_path;  // UTF-8
    const char* entry_point;       // UTF-8; empty or null runs the default entry point
    int entry_point_argc;
    const char** entry_point_argv;  // UTF-8 texts; null when entry_point_argc is 0
} KasroEngineProperties;

typedef void (*KasroVoidCallback)(void* user_data);

// An engine, or null (with one error line on standard error) when it cannot be made.
KASRO_ENGINE_EXPORT KasroEngineRef KasroEngineCreate(const KasroEngineProperties* properties);
// Frees an engine that was never handed to a view controller.
KASRO_ENGINE_EXPORT bool KasroEngineDestroy(KasroEngineRef engine);
// Runs the engine's application and makes its view, width and height in physical pixels. The
// engine belongs to the controller from now on, also when this fails (null).
KASRO_ENGINE_EXPORT KasroViewControllerRef KasroViewControllerCreate(int width, int height, KasroEngineRef engine);
KASRO_ENGINE_EXPORT void KasroViewControllerDestroy(KasroViewControllerRef controller);
KASRO_ENGINE_EXPORT KasroEngineRef KasroViewControllerGetEngine(KasroViewControllerRef controller);
KASRO_ENGINE_EXPORT KasroViewRef KasroViewControllerGetView(KasroViewControllerRef controller);
// The view as the widget to lay into the window.
KASRO_ENGINE_EXPORT QWidget* KasroViewGetWidget(KasroViewRef view);
// Draws a new frame even if nothing changed.
KASRO_ENGINE_EXPORT void KasroViewControllerForceRedraw(KasroViewControllerRef controller);
// Offers an event of the top-level window; true (with a result) when the engine or a plugin took it.
KASRO_ENGINE_EXPORT bool KasroViewControllerHandleTopLevelEvent(KasroViewControllerRef controller, QWidget* window,
                                                                QEvent* event, intptr_t* result);
KASRO_ENGINE_EXPORT KasroPluginRegistrarRef KasroEngineGetRegistrarForPlugin(KasroEngineRef engine,
                                                                             const char* plugin_name);
// Runs the callback once, after the engine has drawn its next frame.
KASRO_ENGINE_EXPORT bool KasroEngineSetNextFrameCallback(KasroEngineRef engine, KasroVoidCallback callback,
                                                         void* user_data);
KASRO_ENGINE_EXPORT void KasroEngineReloadSystemFonts(KasroEngineRef engine);
// 96 means 100 %.
KASRO_ENGINE_EXPORT unsigned KasroGetDpiForScreen(QScreen* screen);
// Makes the engine's output follow standard streams that were reopened after start.
KASRO_ENGINE_EXPORT void KasroEngineResyncOutputStreams(void);

}  // extern "C"

// Registration of the seven platform plugins with the engine.
#pragma once

#include "host/engine_library.h"

namespace kasro {

struct HostPlugin {
    const char* name;  // the registration name the engine's registrar is asked for
    void (*registerWithRegistrar)(KasroPluginRegistrarRef registrar);
};

// In registration order: short sounds, camera, file picker, secure storage, printing, sharing,
// link launcher.
extern const HostPlugin kHostPlugins[7];

void RegisterHostPlugins(const EngineLibrary& engineLibrary, KasroEngineRef engine);

}  // namespace kasro

/*
 * Lists the seven platform plugins together with their registration functions. It registers each
 * plugin in table order, handing it the registrar the engine returns for that plugin's name.
 */
#include "host/host_plugins.h"

#include "platform/plugin_entry_points.h"

namespace kasro {

const HostPlugin kHostPlugins[7] = {
    {"short_sounds", &KasroShortSoundsPluginRegister},   {"camera", &KasroCameraPluginRegister},
    {"file_picker", &KasroFilePickerPluginRegister},     {"secure_storage", &KasroSecureStoragePluginRegister},
    {"printing", &KasroPrintingPluginRegister},          {"sharing", &KasroSharingPluginRegister},
    {"link_launcher", &KasroLinkLauncherPluginRegister},
};

void RegisterHostPlugins(const EngineLibrary& engineLibrary, KasroEngineRef engine) {
    for (const HostPlugin& plugin : kHostPlugins)
        plugin.registerWithRegistrar(engineLibrary.EngineGetRegistrarForPlugin(engine, plugin.name));
}

}  // namespace kasro

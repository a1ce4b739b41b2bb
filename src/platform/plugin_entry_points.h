// The registration functions of the seven platform plugin libraries, linked by the host.
#pragma once

#include "platform/plugin_registrar.h"

// Default visibility keeps the registration functions exported even when the libraries hide their
// symbols by default.
#define KASRO_PLUGIN_EXPORT __attribute__((visibility("default")))

extern "C" {
// C linkage keeps the names unmangled; each function receives a registrar handle that
// PluginRegistrar::from turns back into the object to add its facility to.
KASRO_PLUGIN_EXPORT void KasroShortSoundsPluginRegister(KasroPluginRegistrarRef registrar);
KASRO_PLUGIN_EXPORT void KasroCameraPluginRegister(KasroPluginRegistrarRef registrar);
KASRO_PLUGIN_EXPORT void KasroFilePickerPluginRegister(KasroPluginRegistrarRef registrar);
KASRO_PLUGIN_EXPORT void KasroSecureStoragePluginRegister(KasroPluginRegistrarRef registrar);
KASRO_PLUGIN_EXPORT void KasroPrintingPluginRegister(KasroPluginRegistrarRef registrar);
KASRO_PLUGIN_EXPORT void KasroSharingPluginRegister(KasroPluginRegistrarRef registrar);
KASRO_PLUGIN_EXPORT void KasroLinkLauncherPluginRegister(KasroPluginRegistrarRef registrar);
}

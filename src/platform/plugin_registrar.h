// How a platform plugin library hands its facility to the application.
// The application library gives the host one registrar per plugin name; the plugin's
// registration function receives it and adds its implementation. Header-only, so that the
// plugin libraries need nothing of the application library but this contract.
#pragma once

#include <functional>
#include <memory>

#include "platform/camera.h"
#include "platform/file_picker.h"
#include "platform/link_launcher.h"
#include "platform/printing.h"
#include "platform/secure_storage.h"
#include "platform/sharing.h"
#include "platform/short_sounds.h"

class QEvent;
class QWidget;

extern "C" {
typedef struct KasroPluginRegistrar* KasroPluginRegistrarRef;
}

namespace kasro {

class PluginRegistrar {
public:
    virtual void addShortSounds(std::unique_ptr<ShortSounds> facility) = 0;
    virtual void addCamera(std::unique_ptr<Camera> facility) = 0;
    virtual void addFilePicker(std::unique_ptr<FilePicker> facility) = 0;
    virtual void addSecureStorage(std::unique_ptr<SecureStorage> facility) = 0;
    virtual void addPrinting(std::unique_ptr<Printing> facility) = 0;
    virtual void addSharing(std::unique_ptr<Sharing> facility) = 0;
    virtual void addLinkLauncher(std::unique_ptr<LinkLauncher> facility) = 0;
    // A plugin that needs to see the top-level window's events first; returns true when it consumed one.
    virtual void addTopLevelEventHandler(std::function<bool(QWidget* window, QEvent* event)> handler) = 0;

    static PluginRegistrar* from(KasroPluginRegistrarRef ref) { return reinterpret_cast<PluginRegistrar*>(ref); }
    KasroPluginRegistrarRef ref() { return reinterpret_cast<KasroPluginRegistrarRef>(this); }

protected:
    ~PluginRegistrar() = default;
};

}  // namespace kasro

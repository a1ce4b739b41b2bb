// The one place where the application finds its platform facilities.
// Plugins fill it at start-up through their registrars; tests install fakes.
#pragma once

#include <QStringList>
#include <memory>

#include "platform/camera.h"
#include "platform/file_picker.h"
#include "platform/link_launcher.h"
#include "platform/notifications.h"
#include "platform/printing.h"
#include "platform/secure_storage.h"
#include "platform/sharing.h"
#include "platform/short_sounds.h"

namespace kasro {

class PlatformRegistry {
public:
    static PlatformRegistry& instance();

    // Each setter replaces what was there and notes the facility's name in the registration order.
    void setShortSounds(std::unique_ptr<ShortSounds> facility);
    void setCamera(std::unique_ptr<Camera> facility);
    void setFilePicker(std::unique_ptr<FilePicker> facility);
    void setSecureStorage(std::unique_ptr<SecureStorage> facility);
    void setPrinting(std::unique_ptr<Printing> facility);
    void setSharing(std::unique_ptr<Sharing> facility);
    void setLinkLauncher(std::unique_ptr<LinkLauncher> facility);
    // The application's own facility, not a plugin: it stays out of the registration order.
    void setNotifications(std::unique_ptr<Notifications> facility) { m_notifications = std::move(facility); }

    // Null while no plugin (or fake) provides the facility.
    ShortSounds* shortSounds() const { return m_shortSounds.get(); }
    Camera* camera() const { return m_camera.get(); }
    FilePicker* filePicker() const { return m_filePicker.get(); }
    SecureStorage* secureStorage() const { return m_secureStorage.get(); }
    Printing* printing() const { return m_printing.get(); }
    Sharing* sharing() const { return m_sharing.get(); }
    LinkLauncher* linkLauncher() const { return m_linkLauncher.get(); }
    Notifications* notifications() const { return m_notifications.get(); }

    // Facility names ("short_sounds", "camera", "file_picker", "secure_storage", "printing",
    // "sharing", "link_launcher") in the order they were provided.
    QStringList registrationOrder() const { return m_order; }

    // Drops every facility (tests, and the engine's shutdown while the plugins' code is still loaded).
    void clear();

private:
    PlatformRegistry() = default;

    std::unique_ptr<ShortSounds> m_shortSounds;
    std::unique_ptr<Camera> m_camera;
    std::unique_ptr<FilePicker> m_filePicker;
    std::unique_ptr<SecureStorage> m_secureStorage;
    std::unique_ptr<Printing> m_printing;
    std::unique_ptr<Sharing> m_sharing;
    std::unique_ptr<LinkLauncher> m_linkLauncher;
    std::unique_ptr<Notifications> m_notifications;
    QStringList m_order;
};

}  // namespace kasro

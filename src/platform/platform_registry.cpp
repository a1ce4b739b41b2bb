/*
 * Keeps one process-wide registry that owns at most one facility of each kind. Each plugin setter
 * replaces the held object, which destroys the previous one, and appends the facility's name to
 * the registration order. Notifications are set in the header without touching that order. clear()
 * destroys every facility and empties the order.
 */
#include "platform/platform_registry.h"

namespace kasro {

PlatformRegistry& PlatformRegistry::instance() {
    // A function-local static, built on the first call; every later call returns the same object.
    static PlatformRegistry registry;
    return registry;
}

void PlatformRegistry::setShortSounds(std::unique_ptr<ShortSounds> facility) {
    m_shortSounds = std::move(facility);
    // The name is appended even when a facility is replaced, so calling setCamera twice leaves
    // "camera" in the order twice.
    m_order << QStringLiteral("short_sounds");
}

void PlatformRegistry::setCamera(std::unique_ptr<Camera> facility) {
    m_camera = std::move(facility);
    m_order << QStringLiteral("camera");
}

void PlatformRegistry::setFilePicker(std::unique_ptr<FilePicker> facility) {
    m_filePicker = std::move(facility);
    m_order << QStringLiteral("file_picker");
}

void PlatformRegistry::setSecureStorage(std::unique_ptr<SecureStorage> facility) {
    m_secureStorage = std::move(facility);
    m_order << QStringLiteral("secure_storage");
}

void PlatformRegistry::setPrinting(std::unique_ptr<Printing> facility) {
    m_printing = std::move(facility);
    m_order << QStringLiteral("printing");
}

void PlatformRegistry::setSharing(std::unique_ptr<Sharing> facility) {
    m_sharing = std::move(facility);
    m_order << QStringLiteral("sharing");
}

void PlatformRegistry::setLinkLauncher(std::unique_ptr<LinkLauncher> facility) {
    m_linkLauncher = std::move(facility);
    m_order << QStringLiteral("link_launcher");
}

void PlatformRegistry::clear() {
    m_shortSounds.reset();
    m_camera.reset();
    m_filePicker.reset();
    m_secureStorage.reset();
    m_printing.reset();
    m_sharing.reset();
    m_linkLauncher.reset();
    // Notifications are dropped here as well, even though setting them never adds a name to the
    // order.
    m_notifications.reset();
    m_order.clear();
}

}  // namespace kasro

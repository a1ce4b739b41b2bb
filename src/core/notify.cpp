#include "core/notify.h"

#include <QtGlobal>

#include "core/json.h"
#include "platform/platform_registry.h"

namespace kasro {

bool Notify::supported() { return qEnvironmentVariableIsEmpty(kTestRunVariable); }

Notifications* Notify::_plugin() { return PlatformRegistry::instance().notifications(); }

QCoro::Task<> Notify::init() {
    if (ready) co_return;
    if (!supported()) co_return;
    try {
        if (Notifications* plugin = _plugin()) {
            // Connecting twice is harmless, so overlapping calls need no lock.
            const bool answered = co_await plugin->init([](const QString& payload) { _clicked(payload); });
            // Only a service that really answered counts: without one nothing could ever be shown.
            if (answered) ready = true;
        }
    } catch (...) {
    }
    try {
        if (readSettings) {
            const Json settings = co_await readSettings();
            if (settings.is_object()) {
                const auto found = settings.find("notify_off");
                muted = found != settings.end() && found->is_string() && found->get<std::string>() == "1";
            }
        }
    } catch (...) {
        // An unreadable store leaves the switch as it was.
    }
}

QCoro::Task<bool> Notify::enabled() {
    co_await init();
    co_return ready;
}

QCoro::Task<> Notify::setMuted(bool value) {
    muted = value;
    try {
        Json map = Json::object();
        map["notify_off"] = value ? QStringLiteral("1") : QStringLiteral("0");
        if (saveSettings) co_await saveSettings(map);
    } catch (...) {
        // The switch still holds for this run.
    }
}

QCoro::Task<> Notify::show(int id, QString title, QString body, QString payload) {
    co_await init();
    if (!ready || muted) co_return;
    try {
        if (Notifications* plugin = _plugin()) co_await plugin->show(id, title, body, payload);
    } catch (...) {
    }
}

void Notify::_clicked(const QString& payload) {
    if (onTap) onTap(payload);
}

void Notify::_reset() {
    ready = false;
    muted = false;
    onTap = {};
}

}  // namespace kasro

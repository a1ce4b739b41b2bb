// Desktop notifications: whether they can be shown on this device, the user's mute switch (setting
// "notify_off") and the hand-over of a clicked notice's payload to the shell. Static only; every
// call is safe at any time and quietly does nothing when the service cannot be used.
#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

#include "core/json_fwd.h"

namespace kasro {

class Notifications;

class Notify {
public:
    Notify() = delete;

    // Set while a test binary runs; such runs show no notices unless a test lifts it.
    static constexpr const char* kTestRunVariable = "KASRO_TEST_RUN";

    // The notification service answered; turns true once per run.
    static inline bool ready = false;
    // The user switched notices off on this device.
    static inline bool muted = false;
    // Gets the payload of a clicked notice; set by the home shell while it is open.
    static inline std::function<void(const QString& payload)> onTap;

    // Where "notify_off" is read and written: the store's settings table, handed in at start
    // (installSettingsSeams). Unset, reads and saves fail quietly.
    static inline std::function<QCoro::Task<Json>()> readSettings;
    static inline std::function<QCoro::Task<>(Json)> saveSettings;

    static bool supported();
    // Connects to the service until that succeeds once (a failure is retried by later calls), then
    // loads the mute switch. Never throws.
    static QCoro::Task<> init();
    static QCoro::Task<bool> enabled();
    static QCoro::Task<> setMuted(bool value);
    static QCoro::Task<> show(int id, QString title, QString body, QString payload = {});

    // A notice was clicked.
    static void _clicked(const QString& payload);
    static Notifications* _plugin();
    // Back to the state of a fresh run (tests).
    static void _reset();
};

}  // namespace kasro

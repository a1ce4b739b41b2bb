// The app language: English ("en") or Roman Urdu ("ur").
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

#include "core/json_fwd.h"

namespace kasro {

// One per program, living on the UI thread. It starts as "en" at every start; load() applies the
// device's stored `app_lang` setting once the store has read it, set() is the language switches' road.
//
// Qt has no widget tree to mark for a rebuild: every screen connects to Lang::changed and runs
// its retranslate(), which sets each of its texts again through kasro::tr (Tx does this by itself).
class Lang : public QObject {
    Q_OBJECT
public:
    static Lang& instance();

    QString code() const { return m_urdu.load() ? QStringLiteral("ur") : QStringLiteral("en"); }
    bool isUrdu() const { return m_urdu.load(); }

    // Reads the settings; a stored "ur" switches to Roman Urdu. Never throws: an unreadable
    // store leaves the language as it is.
    QCoro::Task<> load();
    // "ur" selects Roman Urdu, every other code English. Switching saves {app_lang: code};
    // a failed save is ignored and the language stays switched for this run.
    QCoro::Task<> set(QString code);

    // Asks every screen to retranslate (emits changed()).
    void _rebuildAll();

    // Where the setting is read and written: the store's settings table, handed in by the application
    // at start (installSettingsSeams, data/settings_seams.h) since core sits below the store. Until
    // then loads and saves fail quietly, as with an unreadable store.
    std::function<QCoro::Task<Json>()> readSettings;
    std::function<QCoro::Task<>(Json)> saveSettings;

Q_SIGNALS:
    // The language changed: every screen retranslates.
    void changed();

private:
    Lang();
    void apply(bool urdu);

    // Atomic: tr may be called off the UI thread (report building), the value only changes on it.
    std::atomic<bool> m_urdu{false};
};

}  // namespace kasro

// Who is signed in on this device, for which shop and role, and the shop's settings in memory.
//
// It lives above the store and the service client and drives them directly; synchronisation sits
// above it and is reached through Session::sync, set at start. Lower layers that need the session
// (the local router, the backup) get a function at start.
#pragma once

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/json.h"
#include "data/api_exception.h"
#include "data/local_api.h"

namespace kasro {

// The names of the settings that several places read or write; read them through Session's typed
// readers (mode, deviceMode, uploadPending).
namespace settingKey {
inline QString shopMode() { return QStringLiteral("shop_mode"); }
inline QString deviceMode() { return QStringLiteral("device_mode"); }
inline QString uploadPending() { return QStringLiteral("upload_pending"); }
}  // namespace settingKey

class Session : public QObject {
    Q_OBJECT
public:
    using Settings = QMap<QString, QString>;
    // Called with the name of the shop the account belongs to; true goes on with the sign-in.
    using ConfirmSwitchShop = std::function<QCoro::Task<bool>(QString shopName)>;

    // One per program, on the UI thread.
    static Session& instance();

    // ---- state
    bool loaded() const { return m_loaded; }
    bool refreshing() const { return m_refreshing; }
    std::optional<QString> startupError() const { return m_startupError; }
    // The in-memory settings; replaced as a whole on every save, so a copy never sees half a save.
    Settings settingsMap() const { return m_settings; }
    // The account record, none when signed out.
    std::optional<Json> account() const { return m_account; }

    // ---- readers (never fail)
    QString setting(const QString& key) const { return m_settings.value(key); }
    QString shopId() const { return setting(QStringLiteral("shop_id")); }
    QString shopName() const;
    QString currency() const;
    QString phone2() const { return setting(QStringLiteral("phone2")); }
    double taxPercent() const;
    qint64 expiryAlertDays() const;
    qint64 reorderDefault() const;
    bool tablesOn() const { return setting(QStringLiteral("tables_on")) == QLatin1String("1"); }
    // The halls of "rooms_json" (a list, empty when unreadable). Parsed once per stored text; the
    // reference holds until the settings change.
    const Json& rooms() const;
    // The parsed form of a rooms text about to be stored (its exact dump), so it is not parsed again.
    void knowRooms(const QString& text, std::shared_ptr<const Json> halls);
    Json shop() const;
    Json user() const;
    Json branch() const;
    QString role() const;
    bool isOwner() const { return role() == QLatin1String("owner"); }
    bool isManager() const { return isOwner() || role() == QLatin1String("manager"); }
    QString userName() const;
    QString userEmail() const;
    bool isBranch() const;
    bool branchClosed() const;
    bool branchActing() const;
    qint64 branchMainId() const;
    QString branchMainName() const;
    bool hasToken() const;
    bool signedIn() const { return hasToken() && m_account.has_value(); }
    // The keyring could not keep this run's sign-in: the token lives in memory only and the next start
    // asks to sign in again.
    bool tokenInMemoryOnly() const { return m_tokenInMemoryOnly; }
    static constexpr const char* kNoKeyringNotice =
        "This computer has no keyring, so Kasro cannot remember your sign-in. You will sign in again next time.";
    // "offline" only once the service said so for this shop; "online" otherwise.
    QString mode() const;
    bool isOnlineMode() const { return mode() == QLatin1String("online"); }
    // Whether the service has reported the mode of the signed-in shop yet.
    bool modeKnown() const { return !setting(settingKey::shopMode()).isEmpty(); }
    // The data mode this device last worked in ("device_mode"; empty when never recorded).
    QString deviceMode() const { return setting(settingKey::deviceMode()); }
    // The device's offline records wait to go up to the service ("upload_pending" is "1").
    bool uploadPending() const { return setting(settingKey::uploadPending()) == QLatin1String("1"); }
    bool canBranches() const { return isOwner() && isOnlineMode(); }

    // ---- rights
    QStringList permissions() const;
    bool can(const QString& name) const;
    bool seeCost() const { return can(QStringLiteral("cost.view")); }
    // The signed-in user's role and rights as plain values, for the local router.
    Caller caller() const;

    // What the session asks of synchronisation, which sits above it and reads the session: set at start
    // by installSessionSync() (sync/store_hooks.h), in the application and the test main. Unset, the
    // session runs without synchronisation: nothing starts, nothing is pending.
    struct Sync {
        // Forgets whether the service numbers documents, until init says so again.
        std::function<void()> notNumbering = [] {};
        // Once at start-up, after the token is known.
        std::function<QCoro::Task<>()> init = []() -> QCoro::Task<> { co_return; };
        std::function<QCoro::Task<>()> start = []() -> QCoro::Task<> { co_return; };
        // With flush, what waits is sent first (SyncService::stop).
        std::function<QCoro::Task<>(bool flush)> stop = [](bool) -> QCoro::Task<> { co_return; };
        // Empties this device's records of the shop.
        std::function<QCoro::Task<>()> wipeLocal = []() -> QCoro::Task<> { co_return; };
        std::function<QCoro::Task<>()> syncCatalog = []() -> QCoro::Task<> { co_return; };
        std::function<bool()> running = [] { return false; };
        // Local changes not sent yet.
        std::function<qint64()> pending = [] { return qint64(0); };
        // The shop's profile changed on this device.
        std::function<void()> changed = [] {};
    };
    static Sync sync;

    // "Windows " and the operating system's version text, white space runs made single, trimmed.
    static QString deviceName();
    // The version text deviceName builds on; tests replace it.
    static std::function<QString()> osVersionText;

    // ---- operations
    QCoro::Task<> restore();
    QCoro::Task<> retryStartup();
    QCoro::Task<> refreshProfile();
    QCoro::Task<> signIn(QString login, QString password, ConfirmSwitchShop confirmSwitchShop = {});
    QCoro::Task<> signUp(QString shopName, QString ownerName, QString phone, QString email, QString password,
                         QString mode, QString emailCode);
    QCoro::Task<> acceptSignIn(Json answer, ConfirmSwitchShop confirmSwitchShop = {});
    QCoro::Task<> switchShop(qint64 id);
    QCoro::Task<> signOut();
    QCoro::Task<> saveSettings(Settings map);
    QCoro::Task<> saveShop(Settings map);
    // Takes pairs that a worker job has already written into the settings table into memory.
    void _adopt(const Settings& map);

    QCoro::Task<> _keepAccount(Json answer);
    QCoro::Task<> _moveToShop(Json answer);
    void _onAuthLost(const ApiException& error);
    QCoro::Task<> _clear();

    // The settings that belong to the signed-in shop rather than to the device: its profile, logo,
    // halls, id, mode, rights matrix, sync stamps and the bills of the selling screen. A wipe of the
    // shop empties them; the device's own preferences (language, theme, printer, updates) stay.
    static QStringList shopDataKeys();

    // Drops everything held in memory (tests start each case from a fresh session).
    void _reset();

    static constexpr const char* kTokenKey = "kasro_token";

Q_SIGNALS:
    void changed();
    // The data mode or whether it is known changed.
    void modeChanged();

private:
    Session() = default;
    void _setSettings(Settings settings);
    QCoro::Task<> _storeToken(QString token);

    Settings m_settings;
    mutable QString m_roomsText;
    mutable std::shared_ptr<const Json> m_rooms;
    std::optional<Json> m_account;
    bool m_loaded = false;
    bool m_refreshing = false;
    bool m_tokenInMemoryOnly = false;
    std::optional<QString> m_startupError;
};

// A settings map of one pair.
inline Session::Settings oneSetting(const QString& key, const QString& value) {
    Session::Settings map;
    map.insert(key, value);
    return map;
}

// The pairs of a settings map as the store's settings writer takes them.
Json settingPairs(const Session::Settings& map);

}  // namespace kasro

/*
 * Keeps the app's session: one shared instance holding the stored settings map and the signed-in
 * account, from which the readers derive the shop profile, role, permissions and data mode with
 * fallbacks. restore loads settings, account and keyring token, then starts sync and a background
 * profile refresh. Sign-in and sign-up both end in acceptSignIn, which may wipe local records for
 * another shop, keeps the token, records shop id and account through _keepAccount, then starts or
 * stops sync by mode. refreshProfile and switchShop move the device to another shop only when sync
 * has nothing waiting, and signOut and a lost authorisation both end in _clear. Every settings
 * write goes through saveSettings, which stores first and then merges into memory and notifies.
 */
#include "app_state/session.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <exception>

#include "core/clock.h"
#include "core/detached_task.h"
#include "core/perms.h"
#include "core/records.h"
#include "data/api_client.h"
#include "data/books.h"
#include "data/parse_json.h"
#include "data/store.h"
#include "platform/platform_registry.h"

namespace kasro {

namespace {

// mode() treats any stored value other than the offline one as online, including an empty one.
const QString kModeOnline = QStringLiteral("online");
const QString kModeOffline = QStringLiteral("offline");

// Failures raised by the session default to code "error" and status 0.
ApiException sessionError(const QString& message, const QString& code = QStringLiteral("error"), int status = 0) {
    return ApiException(message, code, status);
}

QString shopIdOf(const Json& answer) { return textOf(asMap(answer.value("shop", Json()))["id"]); }

// A whole number read from settings text; none when it is not one.
std::optional<qint64> wholeOf(const QString& text) {
    // Trimmed first, so " 30 " reads 30; "30.5" or "abc" give none and the caller falls back to
    // its default.
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// Profile keys filled from the service's shop map while empty here: setting -> shop's key.
constexpr std::pair<const char*, const char*> kProfileFills[] = {
    {"shop_name", "name"},
    {"owner_name", "owner_name"},
    {"phone", "phone"},
    {"address", "address"},
    {"currency", "currency"},
    {"receipt_note", "receipt_note"},
    {"tax_percent", "tax_percent"},
    {"expiry_alert_days", "expiry_alert_days"},
    {"phone2", "phone2"},
    {"biz_kind", "biz_kind"},
};

// A JSON text kept in the settings; anything unreadable (also a refused one) is discarded.
Json storedJson(const QString& text) {
    // Any exception from parsing becomes a discarded value, which callers test with is_discarded
    // instead of catching.
    try {
        return parseJson(text.toUtf8());
    } catch (...) {
        return Json(Json::value_t::discarded);
    }
}

// What a fill takes when the service's value is absent or empty.
QString fillDefault(const char* key) {
    // Keys not listed here fill with empty text; for example a service that sends no currency
    // gives "Rs".
    const QLatin1String k(key);
    if (k == QLatin1String("currency")) return QStringLiteral("Rs");
    if (k == QLatin1String("tax_percent")) return QStringLiteral("0");
    if (k == QLatin1String("expiry_alert_days")) return QStringLiteral("60");
    return {};
}

// Set to "0" by a sign-in into another shop and by a shop move.
constexpr const char* kCursorKeys[] = {"sync_cursor", "profile_at", "profile_pushed"};
// Emptied by a sign-in into another shop (the data mode goes with them: only the new answer counts).
constexpr const char* kSignInClears[] = {"shop_name",    "owner_name",     "phone",    "address",
                                         "receipt_note", "tax_percent",    "currency", "sync_last",
                                         "device_mode",  "upload_pending", "shop_mode"};
// The 15 keys of the shop profile, emptied by a shop move.
constexpr const char* kShopKeys[] = {
    "shop_name", "owner_name",        "phone",           "phone2",   "address",   "receipt_note", "tax_percent",
    "currency",  "expiry_alert_days", "reorder_default", "biz_kind", "tables_on", "rooms_json",   "logo",
    "logo_tag"};
// Also emptied by a shop move.
constexpr const char* kMoveClears[] = {"shop_mode", "sync_last", "upload_pending"};

}  // namespace

// The shop profile keys, the move clears and five more keys, with repeats such as "owner_name"
// dropped while the first position of each is kept.
QStringList Session::shopDataKeys() {
    QStringList keys;
    for (const char* key : kShopKeys) keys.append(QString::fromLatin1(key));
    for (const char* key : kMoveClears) keys.append(QString::fromLatin1(key));
    for (const char* key : {"shop_id", "owner_name", "roles_matrix_json", "pos_bills", "device_mode"})
        keys.append(QString::fromLatin1(key));
    keys.removeDuplicates();
    return keys;
}

// A replaceable function, so deviceName can be given other text than the running kernel's version.
std::function<QString()> Session::osVersionText = [] { return QSysInfo::kernelVersion(); };

Session& Session::instance() {
    // Made on the first call and never deleted, so it stays usable for the whole run.
    static Session* session = new Session;
    return *session;
}

// Returns the session to its state before restore; the rooms cache is left, as rooms() parses
// again whenever the stored text differs.
void Session::_reset() {
    m_settings.clear();
    m_account.reset();
    m_loaded = false;
    m_refreshing = false;
    m_tokenInMemoryOnly = false;
    m_startupError.reset();
}

// ---------------------------------------------------------------- readers

QString Session::shopName() const {
    const QString name = setting(QStringLiteral("shop_name"));
    return name.isEmpty() ? QStringLiteral("My shop") : name;
}

QString Session::currency() const {
    const QString c = setting(QStringLiteral("currency"));
    return c.isEmpty() ? QStringLiteral("Rs") : c;
}

double Session::taxPercent() const {
    bool ok = false;
    // Text that is not a number, or that reads as infinite or NaN, gives 0.
    const double v = setting(QStringLiteral("tax_percent")).trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

qint64 Session::expiryAlertDays() const {
    // Missing or non-whole text gives 60; "3" becomes 7 and "1000" becomes 365.
    return std::clamp<qint64>(wholeOf(setting(QStringLiteral("expiry_alert_days"))).value_or(60), 7, 365);
}

qint64 Session::reorderDefault() const {
    // Missing or non-whole text gives 10; a negative number becomes 0.
    return std::max<qint64>(wholeOf(setting(QStringLiteral("reorder_default"))).value_or(10), 0);
}

const Json& Session::rooms() const {
    const QString text = setting(QStringLiteral("rooms_json"));
    // A shop of many halls keeps a large text: it is parsed again only when it changed.
    if (!m_rooms || text != m_roomsText) {
        const Json parsed = storedJson(text);
        // An unreadable text gives an empty array, so callers can always iterate the result.
        m_rooms = std::make_shared<const Json>(parsed.is_discarded() ? Json::array() : asList(parsed));
        m_roomsText = text;
    }
    return *m_rooms;
}

// Lets a caller that already parsed the text install the result, so the next rooms() with the same
// text skips parsing; a null or non-array value is ignored.
void Session::knowRooms(const QString& text, std::shared_ptr<const Json> halls) {
    if (!halls || !halls->is_array()) return;
    m_roomsText = text;
    m_rooms = std::move(halls);
}

// Currency, tax, expiry days and reorder default go through their readers, so the map carries
// their defaults and limits rather than the raw settings.
Json Session::shop() const {
    Json out = Json::object();
    out["name"] = setting(QStringLiteral("shop_name"));
    out["owner_name"] = setting(QStringLiteral("owner_name"));
    out["phone"] = setting(QStringLiteral("phone"));
    out["address"] = setting(QStringLiteral("address"));
    out["currency"] = currency();
    out["receipt_note"] = setting(QStringLiteral("receipt_note"));
    out["tax_percent"] = taxPercent();
    out["expiry_alert_days"] = expiryAlertDays();
    out["reorder_default"] = reorderDefault();
    return out;
}

// Both give an empty object while no account is held.
Json Session::user() const { return m_account ? asMap(m_account->value("user", Json())) : Json::object(); }

Json Session::branch() const { return m_account ? asMap(m_account->value("branch", Json())) : Json::object(); }

// A user without a role reads as "owner".
QString Session::role() const { return asStr(user().value("role", Json()), QStringLiteral("owner")); }

QString Session::userName() const { return asStr(user().value("name", Json()), QStringLiteral("User")); }

QString Session::userEmail() const { return asStr(user().value("email", Json())); }

// Only a JSON true counts; a string "true" or a 1 reads as false.
bool Session::isBranch() const { return branch().value("is_branch", Json()) == Json(true); }
bool Session::branchClosed() const { return branch().value("closed", Json()) == Json(true); }
bool Session::branchActing() const { return branch().value("acting", Json()) == Json(true); }
qint64 Session::branchMainId() const { return asInt(branch().value("main_id", Json())); }
QString Session::branchMainName() const { return asStr(branch().value("main_name", Json())); }

bool Session::hasToken() const {
    const auto& token = ApiClient::instance().token;
    return token && !token->isEmpty();
}

// The mode falls back to online for any stored value other than "offline".
QString Session::mode() const { return setting(settingKey::shopMode()) == kModeOffline ? kModeOffline : kModeOnline; }

QStringList Session::permissions() const {
    return Perms::effective(role(), Perms::grantsOf(user().value("perms", Json())));
}

bool Session::can(const QString& name) const {
    if (isOwner()) return true;
    // The name is normalised before the lookup, so it matches the form the effective list uses.
    return permissions().contains(Perms::normalize(name));
}

// Read on every routed call: the user's record is read in place, not copied as user() does, and the
// effective permissions are worked out once, the rights then coming from the list.
Caller Session::caller() const {
    static const Json nobody = Json::object();
    const Json* found = nullptr;
    if (m_account && m_account->is_object()) {
        const auto it = m_account->find("user");
        if (it != m_account->end() && it->is_object()) found = &*it;
    }
    // With no account, or a user entry that is not an object, an empty object stands in, so the
    // role becomes "owner".
    const Json& person = found ? *found : nobody;
    Caller who;
    who.role = asStr(person.value("role", Json()), QStringLiteral("owner"));
    who.perms = Perms::effective(who.role, Perms::grantsOf(person.value("perms", Json())));
    who.seeCost = who.can(QStringLiteral("cost.view"));
    // The three rights are, in order, changing the sale price, giving a discount and selling on
    // udhaar.
    who.rights = {who.can(perm::salePrice()), who.can(perm::saleDiscount()), who.can(perm::saleUdhaar())};
    return who;
}

Session::Sync Session::sync;

QString Session::deviceName() {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // Runs of white space collapse to one space and the ends are trimmed; with no version text the
    // name is "Windows".
    QString text = QStringLiteral("Windows ") + (osVersionText ? osVersionText() : QString());
    return text.replace(spaces, QStringLiteral(" ")).trimmed();
}

// ---------------------------------------------------------------- settings

void Session::_setSettings(Settings settings) {
    // The old mode is captured before the swap, so changed() always fires but modeChanged() only
    // on a real difference.
    const QString oldMode = mode();
    const bool oldKnown = modeKnown();
    m_settings = std::move(settings);
    Q_EMIT changed();
    if (mode() != oldMode || modeKnown() != oldKnown) Q_EMIT modeChanged();
}

Json settingPairs(const Session::Settings& map) {
    Json pairs = Json::object();
    // Each key becomes a standard string for the stored JSON object; the values go in as they are.
    for (auto it = map.cbegin(); it != map.cend(); ++it) pairs[toStd(it.key())] = it.value();
    return pairs;
}

QCoro::Task<> Session::saveSettings(Settings map) {
    const Json pairs = settingPairs(map);
    // The store is written first: if the job throws, _adopt never runs and the settings in memory
    // stay as they were.
    co_await Repo::job(&Repo::saveSettings, pairs);
    _adopt(map);
}

void Session::_adopt(const Settings& map) {
    Settings merged = m_settings;
    // Keys in the given map overwrite, all others are kept; an empty value stays as a key with
    // empty text, it is not removed.
    for (auto it = map.cbegin(); it != map.cend(); ++it) merged.insert(it.key(), it.value());
    _setSettings(std::move(merged));
}

QCoro::Task<> Session::saveShop(Settings map) {
    // The profile change time is stamped in milliseconds before saving, and sync is told only
    // after the save went through.
    map.insert(QStringLiteral("profile_at"), QString::number(Clock::nowMs()));
    co_await saveSettings(std::move(map));
    sync.changed();
}

// ---------------------------------------------------------------- start-up

QCoro::Task<> Session::restore() {
    // Installed on every restore, so a lost authorisation from any later call reaches _onAuthLost.
    ApiClient::instance().onAuthLost = [](const ApiException& e) { Session::instance()._onAuthLost(e); };
    // Captured before loading, for the modeChanged() comparison at the end.
    const QString oldMode = mode();
    const bool oldKnown = modeKnown();
    try {
        const Json stored = co_await Repo::job(&Repo::getSettings);
        Settings settings;
        for (auto it = stored.begin(); it != stored.end(); ++it)
            settings.insert(toQString(it.key()), textOf(it.value()));
        m_settings = std::move(settings);
        sync.notNumbering();

        // Reset before reading, so a missing or unreadable account_json leaves the session without
        // an account.
        m_account.reset();
        const QString accountText = setting(QStringLiteral("account_json"));
        if (!accountText.isEmpty()) {
            const Json parsed = storedJson(accountText);
            if (!parsed.is_discarded()) m_account = asMap(parsed);
        }

        // Cleared before the keyring read, so a failed read leaves no token from an earlier state.
        ApiClient::instance().token.reset();
        if (SecureStorage* storage = PlatformRegistry::instance().secureStorage()) {
            // An unreachable keyring reads as no token: the user signs in again.
            SecureResult read;
            try {
                read = co_await storage->read(QString::fromLatin1(kTokenKey));
            } catch (...) {
                read = SecureResult{};
            }
            // Only a successful read with a non-empty value becomes the token.
            if (read.ok && read.value && !read.value->isEmpty()) ApiClient::instance().token = *read.value;
        }

        co_await sync.init();
        // The refresh runs detached, so start-up does not wait for the network.
        if (signedIn()) startDetached(refreshProfile());
    } catch (const std::exception& e) {
        // m_loaded still becomes true below, so the app leaves its loading state and can show this
        // error; retryStartup clears it and runs restore again.
        m_startupError =
            QStringLiteral("The app could not open its data on this device. ") + QString::fromUtf8(e.what());
    } catch (...) {
        m_startupError = QStringLiteral("The app could not open its data on this device. ");
    }
    m_loaded = true;
    Q_EMIT changed();
    if (mode() != oldMode || modeKnown() != oldKnown) Q_EMIT modeChanged();
}

QCoro::Task<> Session::retryStartup() {
    m_startupError.reset();
    // Listeners see the loading state again before restore starts.
    m_loaded = false;
    Q_EMIT changed();
    co_await restore();
}

// ---------------------------------------------------------------- signing in

QCoro::Task<> Session::signIn(QString login, QString password, ConfirmSwitchShop confirmSwitchShop) {
    Json body = Json::object();
    body["login"] = login.trimmed();
    body["password"] = password;
    body["client"] = "mobile";
    body["device"] = deviceName();
    const Json answer = co_await ApiClient::instance().remotePost(QStringLiteral("/auth/login"), std::move(body));
    // Named, not a temporary of the co_await expression: GCC 12 may destroy such temporaries (here the
    // caller's callback) twice (src/README.md, "Async code").
    auto accept = acceptSignIn(asMap(answer), std::move(confirmSwitchShop));
    co_await std::move(accept);
}

QCoro::Task<> Session::signUp(QString shopName, QString ownerName, QString phone, QString email, QString password,
                              QString mode, QString emailCode) {
    Json body = Json::object();
    body["shop_name"] = shopName.trimmed();
    body["owner_name"] = ownerName.trimmed();
    body["phone"] = phone.trimmed();
    body["email"] = email.trimmed();
    body["password"] = password;
    body["mode"] = mode;
    // The email code is sent only when it is not blank after trimming.
    if (!emailCode.trimmed().isEmpty()) body["email_code"] = emailCode.trimmed();
    body["client"] = "mobile";
    body["app_build"] = 14;
    body["device"] = deviceName();
    Json answer = asMap(co_await ApiClient::instance().remotePost(QStringLiteral("/auth/signup"), std::move(body)));
    // The shop was registered with this mode: an answer that does not repeat it keeps it.
    Json shop = asMap(answer.value("shop", Json()));
    const QString said = textOf(shop.value("mode", Json()));
    // For example, a sign-up asking for "offline" whose answer carries no mode gets "offline"
    // written into the shop map before acceptance.
    if (said != kModeOnline && said != kModeOffline && (mode == kModeOnline || mode == kModeOffline)) {
        shop["mode"] = mode;
        answer["shop"] = shop;
    }
    // Named, as in signIn: the default callback is a temporary of the call (src/README.md, "Async code").
    auto accept = acceptSignIn(std::move(answer));
    co_await std::move(accept);
}

QCoro::Task<> Session::_storeToken(QString token) {
    SecureStorage* storage = PlatformRegistry::instance().secureStorage();
    // The token is kept nowhere but the keyring. Without one (none on the bus, or one that refuses the
    // write) the sign-in holds for this run only, in memory.
    SecureResult written;
    if (storage) {
        try {
            written = co_await storage->write(QString::fromLatin1(kTokenKey), token);
        } catch (...) {
            written = SecureResult{};
        }
    }
    // Set whenever the write did not succeed, including when no keyring exists.
    m_tokenInMemoryOnly = !written.ok;
    // Without a keyring there is nothing stored to remove.
    if (written.ok || !storage) co_return;
    // An older token the keyring still holds must not sign the next start into this or another account.
    try {
        auto removal = storage->remove(QString::fromLatin1(kTokenKey));
        co_await std::move(removal);
    } catch (...) {
    }
}

QCoro::Task<> Session::acceptSignIn(Json answer, ConfirmSwitchShop confirmSwitchShop) {
    answer = asMap(answer);
    const QString token = textOf(answer.value("token", Json()));
    // An answer without a token fails the sign-in before anything is changed.
    if (token.isEmpty()) throw sessionError(QStringLiteral("Sign-in failed. Please try again."));
    // A super account is refused with status 403.
    if (asMap(answer.value("user", Json())).value("is_super", Json()) == Json(true))
        throw sessionError(QStringLiteral("Use a shop account in the app."), QStringLiteral("error"), 403);

    const Json shop = asMap(answer.value("shop", Json()));
    const QString newShopId = textOf(shop.value("id", Json()));
    // False on a device with no shop yet; a stored shop "12" and a new shop "15" make it true.
    const bool anotherShop = !shopId().isEmpty() && shopId() != newShopId;

    // Without a callback a switch goes ahead without asking.
    if (anotherShop && confirmSwitchShop) {
        const QString name = asStr(shop.value("name", Json()), QStringLiteral("this shop"));
        const bool go = co_await confirmSwitchShop(name);
        if (!go) {
            // Declining revokes the new token in the background and throws "cancelled" before
            // anything local changed.
            startDetached(ApiClient::instance().revoke(token));
            throw sessionError(QStringLiteral("Sign-in cancelled. The records on this device were kept."),
                               QStringLiteral("cancelled"));
        }
    }

    // Kept to be put back if wiping or keeping the token fails.
    const std::optional<QString> previousToken = ApiClient::instance().token;
    ApiClient::instance().token = token;
    try {
        if (anotherShop) {
            // The old shop's records are wiped, its cursor keys reset to "0" and the listed
            // profile keys emptied, so the coming _keepAccount fills them from the new shop.
            co_await sync.wipeLocal();
            Settings cleared;
            for (const char* key : kCursorKeys) cleared.insert(QString::fromLatin1(key), QStringLiteral("0"));
            for (const char* key : kSignInClears) cleared.insert(QString::fromLatin1(key), QString());
            co_await saveSettings(std::move(cleared));
        }
        co_await _storeToken(token);
    } catch (...) {
        // The new token is neither kept nor left in use for a sign-in that did not complete.
        ApiClient::instance().token = previousToken;
        startDetached(ApiClient::instance().revoke(token));
        throw;
    }
    // The shop id is written only after the wipe and the token were handled.
    co_await saveSettings(oneSetting(QStringLiteral("shop_id"), newShopId));
    co_await _keepAccount(answer);
    m_startupError.reset();
    // Online starts sync; offline stops it and fetches the catalog in the background instead.
    if (isOnlineMode()) {
        co_await sync.start();
    } else {
        co_await sync.stop(false);
        startDetached(sync.syncCatalog());
    }
    Q_EMIT changed();
}

QCoro::Task<> Session::_keepAccount(Json answer) {
    const Json shop = asMap(answer.value("shop", Json()));
    Settings map;

    // The data mode the service reports; anything else keeps the one stored.
    const QString said = textOf(shop.value("mode", Json()));
    // Starts from the stored mode, replaced only by a mode the service names.
    QString newMode = setting(QStringLiteral("shop_mode"));
    if (said == kModeOnline || said == kModeOffline) {
        newMode = said;
        map.insert(QStringLiteral("shop_mode"), said);
    }
    // An empty stored mode counts as online.
    const bool online = newMode != kModeOffline;

    // Only the user and branch maps are kept in the account record; the token is not part of it.
    Json record = Json::object();
    record["user"] = asMap(answer.value("user", Json()));
    record["branch"] = asMap(answer.value("branch", Json()));
    map.insert(QStringLiteral("account_json"), QString::fromUtf8(dumpJson(record)));

    auto has = [&](const char* key) { return shop.contains(key); };
    auto text = [&](const char* key) { return textOf(shop.value(key, Json())); };
    auto localEmpty = [&](const char* key) { return setting(QString::fromLatin1(key)).isEmpty(); };

    // The service's profile fills only keys that are empty here, and only when no shop name is
    // stored or the shop is offline; an empty service value takes fillDefault.
    if (!shop.empty() && (setting(QStringLiteral("shop_name")).isEmpty() || !online)) {
        for (const auto& [key, shopKey] : kProfileFills) {
            if (!localEmpty(key)) continue;
            const QString value = text(shopKey);
            map.insert(QString::fromLatin1(key), value.isEmpty() ? fillDefault(key) : value);
        }
        if (localEmpty("tables_on") && has("tables_on") && !shop["tables_on"].is_null())
            map.insert(QStringLiteral("tables_on"),
                       asBool(shop["tables_on"]) ? QStringLiteral("1") : QStringLiteral("0"));
        if (localEmpty("rooms_json") && has("rooms") && shop["rooms"].is_array())
            map.insert(QStringLiteral("rooms_json"), QString::fromUtf8(dumpJson(shop["rooms"])));
    }
    // When online, the service's biz_kind, logo and reorder default overwrite the local values;
    // offline, they fill only empty keys.
    if (online && has("biz_kind")) map.insert(QStringLiteral("biz_kind"), text("biz_kind"));
    if (has("logo") && (localEmpty("logo") || online)) map.insert(QStringLiteral("logo"), text("logo"));
    if (has("reorder_default") && (online || localEmpty("reorder_default"))) {
        const QString value = text("reorder_default");
        // An empty reorder default from the service is kept as "10".
        map.insert(QStringLiteral("reorder_default"), value.isEmpty() ? QStringLiteral("10") : value);
    }

    // Held in memory before the save, which also stores it as account_json.
    m_account = record;
    co_await saveSettings(std::move(map));
}

// ---------------------------------------------------------------- profile and shops

QCoro::Task<> Session::refreshProfile() {
    // m_refreshing keeps refreshes from overlapping; without a token nothing is asked.
    if (m_refreshing || !hasToken()) co_return;
    m_refreshing = true;
    try {
        ApiClient& api = ApiClient::instance();
        Json answer = asMap(co_await api.remoteGet(QStringLiteral("/auth/me")));
        const QString here = shopId();
        const QString there = shopIdOf(answer);
        // Only an online device whose stored shop and the service's shop are both known and differ
        // tries to enter its own shop again.
        if (isOnlineMode() && !here.isEmpty() && !there.isEmpty() && here != there) {
            Json entered = answer;
            try {
                entered =
                    asMap(co_await api.remotePost(QStringLiteral("/branches/") + here + QStringLiteral("/enter")));
            } catch (const ApiException&) {
                // A failed enter falls back to the /auth/me answer, which then decides below.
                entered = answer;
            }
            // The service still puts the account in another shop, so the device must follow it.
            if (shopIdOf(entered) != here) {
                // Moving wipes this device's records: send what is waiting first, and move only
                // when nothing is left unsent. Otherwise stay and try at a later refresh.
                const bool wasRunning = sync.running();
                co_await sync.stop(true);
                if (sync.pending() > 0) {
                    // Sync is started again only if it was running before the stop.
                    if (wasRunning) co_await sync.start();
                } else {
                    co_await _moveToShop(entered);
                    Q_EMIT changed();
                }
                // Reset here because this return skips the reset at the end.
                m_refreshing = false;
                co_return;
            }
            // The answer of the entered shop is the one whose account is kept.
            answer = entered;
        }
        co_await _keepAccount(answer);
        Q_EMIT changed();
    } catch (...) {
        // A refresh fails silently; the session stays as it was.
    }
    // Reached after a success or a swallowed failure, so the guard is always released on these
    // paths.
    m_refreshing = false;
}

QCoro::Task<> Session::_moveToShop(Json answer) {
    // Sync is stopped and the records wiped before the settings change, so no sync works on the
    // old shop's data under the new shop id.
    co_await sync.stop(false);
    co_await sync.wipeLocal();
    Settings map;
    // Profile keys are emptied in the same save that sets the new shop id, so _keepAccount then
    // sees an empty shop name and fills the profile from the answer.
    for (const char* key : kShopKeys) map.insert(QString::fromLatin1(key), QString());
    for (const char* key : kMoveClears) map.insert(QString::fromLatin1(key), QString());
    for (const char* key : kCursorKeys) map.insert(QString::fromLatin1(key), QStringLiteral("0"));
    map.insert(QStringLiteral("shop_id"), shopIdOf(answer));
    co_await saveSettings(std::move(map));
    co_await _keepAccount(std::move(answer));
    if (isOnlineMode()) co_await sync.start();
}

QCoro::Task<> Session::switchShop(qint64 id) {
    // An offline shop cannot switch; nothing is stopped before this check.
    if (!isOnlineMode()) throw sessionError(QStringLiteral("Branches need an Online plan."));
    co_await sync.stop(true);
    // The move wipes the books too: vouchers and accounts not uploaded yet hold the device back
    // as unsent rows do.
    bool waiting = sync.pending() > 0;
    if (!waiting) {
        try {
            auto books = Books::hasPendingUpload();
            waiting = co_await std::move(books);
        } catch (...) {
            waiting = true;  // books that cannot be read are not wiped unread
        }
    }
    if (waiting) {
        co_await sync.start();
        throw sessionError(QStringLiteral(
            "Some changes on this device are not sent yet. Connect to the internet, let them send, then switch."));
    }
    Json answer;
    // The failure is kept and rethrown after the await, since a coroutine cannot co_await inside a
    // catch handler and sync must restart before the error leaves.
    std::exception_ptr failure;
    try {
        auto entering = ApiClient::instance().remotePost(QStringLiteral("/branches/") + QString::number(id) +
                                                         QStringLiteral("/enter"));
        answer = asMap(co_await std::move(entering));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await sync.start();
        std::rethrow_exception(failure);
    }
    // Only a successful enter reaches the move, with sync still stopped.
    co_await _moveToShop(std::move(answer));
    Q_EMIT changed();
}

// ---------------------------------------------------------------- signing out

QCoro::Task<> Session::signOut() {
    // Sync stops first; the revoke runs in the background, so signing out does not wait for the
    // network.
    co_await sync.stop(true);
    const auto token = ApiClient::instance().token;
    if (token && !token->isEmpty()) startDetached(ApiClient::instance().revoke(*token));
    co_await _clear();
}

void Session::_onAuthLost(const ApiException&) {
    // Called from a plain callback that cannot await, so both steps run detached.
    startDetached(sync.stop(false));
    startDetached(_clear());
}

QCoro::Task<> Session::_clear() {
    // The token and account go from memory first, so the session reads as signed out even if the
    // steps below fail.
    ApiClient::instance().token.reset();
    m_account.reset();
    m_tokenInMemoryOnly = false;
    m_startupError.reset();
    if (SecureStorage* storage = PlatformRegistry::instance().secureStorage()) {
        try {
            co_await storage->remove(QString::fromLatin1(kTokenKey));
        } catch (...) {
        }
    }
    try {
        co_await saveSettings(oneSetting(QStringLiteral("account_json"), QString()));
    } catch (...) {
        // The token is gone, so the device reads as signed out at the next start anyway.
    }
    // changed() fires whether or not the keyring removal or the settings save succeeded.
    Q_EMIT changed();
}

}  // namespace kasro

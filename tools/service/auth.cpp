// The sign-in family: sign-up with e-mail codes, sign-in, profile, password change and reset, account deletion.
#include <httplib.h>

#include <QRegularExpression>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "core/records.h"
#include "service.h"

namespace kasro::service {

namespace {

// A code lives 15 minutes, a new one can be asked for after 60 seconds, and 5 wrong tries use it
// up.
constexpr qint64 kCodeLifeMs = 15 * 60 * 1000;
constexpr qint64 kCodeWaitMs = 60 * 1000;
constexpr int kCodeTries = 5;

// The hash joins purpose, lower-cased email and code as "purpose:email:code", so a sign-up code
// never matches a reset check for the same address.
QString codeHash(const QString& email, const QString& purpose, const QString& code) {
    return sha256Hex((purpose + QLatin1Char(':') + email.toLower() + QLatin1Char(':') + code).toUtf8());
}

// Sign-in throttling. Two keys count finished failures: the login from one client address (five within 15
// minutes lock it) and the login from anywhere (twenty lock it, against guesses spread over many addresses). A
// lock waits 30 s, doubling at each lock up to 15 minutes; a success clears both keys. A client address alone is
// never a key, so one login's guesses never lock another login out. Attempts still running are not failures, but
// no more run side by side than the failures a key has left before its lock (one at a time once it has been
// locked): the others wait their turn, so guesses in parallel cannot slip past the count. The password check
// itself runs with no lock held.
class SignInThrottle {
public:
    static constexpr int kPairFailures = 5;
    static constexpr int kLoginFailures = 20;
    static constexpr qint64 kWindowMs = 15 * 60 * 1000;
    static constexpr qint64 kFirstWaitMs = 30 * 1000;
    static constexpr qint64 kLongestWaitMs = 15 * 60 * 1000;

    // name is the full key text ("login:…" or "pair:address login"), and limit is the number of
    // failures that locks it.
    struct Key {
        QString name;
        int limit = kPairFailures;
    };

    // Seconds to wait when a key is locked (nothing is counted then), else 0 once the attempt may run.
    qint64 begin(const std::vector<Key>& keys) {
        // Each pass reads the time, prunes, and checks every key before anything is counted. One
        // locked key makes the whole call return its wait. If any key is full, the call sleeps on
        // m_turn, which releases m_lock until end() wakes it, then rechecks from the top. The
        // running counts are raised only once all keys pass.
        std::unique_lock guard(m_lock);
        for (;;) {
            const qint64 now = nowMs();
            prune(now);
            qint64 wait = 0;
            bool full = false;
            for (const Key& k : keys) {
                const auto it = m_keys.find(k.name);
                if (it == m_keys.end()) continue;
                const State& st = it->second;
                // Rounds up to whole seconds: 1.2 s left becomes 2.
                if (st.lockedUntil > now) wait = std::max(wait, (st.lockedUntil - now + 999) / 1000);
                // A key may have as many attempts running as it has failures left. At 3 of 5
                // failures, two may run. At or past the limit, after a lock, max(1, …) still lets
                // one run.
                if (st.running >= std::max(1, k.limit - st.failures)) full = true;
            }
            if (wait > 0) return wait;
            if (!full) break;
            m_turn.wait(guard);
        }
        // operator[] creates the State for a key seen for the first time.
        for (const Key& k : keys) ++m_keys[k.name].running;
        return 0;
    }

    // The end of an attempt that begin() let run: a failure is counted, a success clears the keys.
    void end(const std::vector<Key>& keys, bool failed, bool succeeded) {
        {
            std::lock_guard guard(m_lock);
            const qint64 now = nowMs();
            for (const Key& k : keys) {
                State& st = m_keys[k.name];
                st.running = std::max(0, st.running - 1);
                if (succeeded) {
                    // A success wipes the failures, the window, the lock and the doubling, but
                    // keeps the running count of other attempts still going.
                    st = State{0, 0, 0, kFirstWaitMs, st.running};
                } else if (failed) {
                    // The count restarts only when the window began over 15 minutes ago and any
                    // lock ended over 15 minutes ago. A brand-new key (windowStart 0) restarts
                    // here and gets windowStart = now. Otherwise a failure adds to the current
                    // count.
                    if (now - st.windowStart > kWindowMs && st.lockedUntil + kWindowMs < now)
                        st = State{0, now, 0, kFirstWaitMs, st.running};
                    // Once at the limit, every further failure locks again. The fifth failure
                    // locks for 30 s; after it expires, still within the window, the sixth makes 6
                    // ≥ 5 and locks for 60 s at once.
                    if (++st.failures >= k.limit) {
                        st.lockedUntil = now + st.nextWait;
                        // The waits run 30, 60, 120, 240, 480, then 900 s and stay there.
                        st.nextWait = std::min(st.nextWait * 2, kLongestWaitMs);
                    }
                }
            }
        }
        // Notified after m_lock is released, so woken begin() calls can take it straight away and
        // recheck.
        m_turn.notify_all();
    }

private:
    struct State {
        int failures = 0;
        qint64 windowStart = 0;
        qint64 lockedUntil = 0;
        qint64 nextWait = kFirstWaitMs;
        int running = 0;
    };
    // Nothing is pruned below 20000 keys. Above that, only keys with nothing running, an ended
    // window and no lock in force are erased.
    void prune(qint64 now) {
        if (m_keys.size() < 20000) return;
        for (auto it = m_keys.begin(); it != m_keys.end();)
            it = it->second.running == 0 && now - it->second.windowStart > kWindowMs && it->second.lockedUntil < now
                     ? m_keys.erase(it)
                     : std::next(it);
    }
    std::mutex m_lock;
    std::condition_variable m_turn;
    std::map<QString, State> m_keys;
};

// One function-local static is shared by every request thread; C++ makes its first initialization
// thread-safe.
SignInThrottle& throttle() {
    static SignInThrottle t;
    return t;
}

// One sign-in attempt under the throttle: ended as a failure unless told otherwise, also when the request fails.
class SignInAttempt {
public:
    explicit SignInAttempt(std::vector<SignInThrottle::Key> keys) : m_keys(std::move(keys)) {}
    SignInAttempt(const SignInAttempt&) = delete;
    SignInAttempt& operator=(const SignInAttempt&) = delete;
    // The running slot is released here, and a failure is counted only if failed() was called. If
    // the request throws between begin() and failed() or succeeded(), end() gets neither flag, so
    // nothing is counted or cleared.
    ~SignInAttempt() {
        if (m_running) throttle().end(m_keys, m_failed, false);
    }
    // The slot is held only when begin() let the attempt run. After a refusal, the destructor does
    // nothing.
    qint64 begin() {
        const qint64 wait = throttle().begin(m_keys);
        m_running = wait == 0;
        return wait;
    }
    void failed() { m_failed = true; }
    // Ends right away, so checks that throw later (a switched-off login) do not count. Clearing
    // m_running stops the destructor from calling end() a second time.
    void succeeded() {
        if (m_running) throttle().end(m_keys, false, true);
        m_running = false;
    }

private:
    std::vector<SignInThrottle::Key> m_keys;
    bool m_running = false;
    bool m_failed = false;
};

// A missing code, a wrong code and a reset for an address without an account all get this same
// answer.
ApiException wrongCode() {
    return fail(400, QStringLiteral("The code is not right. Check it or ask for a new code."),
                QStringLiteral("CODE_INVALID"));
}

}  // namespace

// A missing key and a JSON null are treated alike: a 400 if required, else an empty QString. Any
// other non-string is a 400.
QString textField(const Json& body, const char* key, bool required) {
    if (!body.contains(key) || body[key].is_null()) {
        if (required) throw badRequest(QStringLiteral("%1 is missing.").arg(QLatin1String(key)));
        return {};
    }
    if (!body[key].is_string()) throw badRequest(QStringLiteral("%1 must be text.").arg(QLatin1String(key)));
    return body[key].get<QString>();
}

// A missing key or null gives the fallback. Only a real JSON boolean is accepted.
bool boolField(const Json& body, const char* key, bool fallback) {
    if (!body.contains(key) || body[key].is_null()) return fallback;
    if (!body[key].is_boolean()) throw badRequest(QStringLiteral("%1 must be true or false.").arg(QLatin1String(key)));
    return body[key].get<bool>();
}

std::optional<QString> emailRule(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^[^\\s@]+@[^\\s@]*[^\\s@.][.][^\\s@]+$"));
    const QString t = text.trimmed();
    if (t.isEmpty()) return QStringLiteral("Enter your email");
    if (t.size() > 160 || !re.match(t).hasMatch()) return QStringLiteral("Enter a valid email");
    return std::nullopt;
}

std::optional<QString> passwordRule(const QString& text) {
    // Length is counted in QString units, from 6 to 100 inclusive.
    if (text.size() < 6) return QStringLiteral("At least 6 characters");
    if (text.size() > 100) return QStringLiteral("At most 100 characters");
    return std::nullopt;
}

std::optional<QString> nameRule(const QString& text) {
    // simplified() trims and collapses inner runs of whitespace first, so "  Ali   Traders "
    // counts as the 11 characters of "Ali Traders".
    const QString t = text.simplified();
    if (t.size() < 2 || t.size() > 50) return QStringLiteral("Name must be 2 to 50 characters");
    return std::nullopt;
}

void Service::authRoutes() {
    // Checks run in this order: valid address, known purpose, free address for a sign-up, then the
    // resend wait. Nothing is written until all of them pass.
    on("POST", "/auth/email-code", [this](const httplib::Request& req, httplib::Response&) {
        const Json body = parseObject(req.body);
        const QString email = textField(body, "email").trimmed();
        const QString purpose = textField(body, "purpose");
        if (auto m = emailRule(email)) throw badRequest(*m);
        if (purpose != QLatin1String("signup") && purpose != QLatin1String("reset"))
            throw badRequest(QStringLiteral("Unknown code purpose."));
        const bool hasAccount =
            !db().queryOne(QStringLiteral("SELECT id FROM users WHERE email = ?"), Json::array({email})).is_null();
        if (purpose == QLatin1String("signup") && hasAccount)
            throw fail(409, QStringLiteral("This email already has an account. Sign in instead."),
                       QStringLiteral("EMAIL_TAKEN"));
        const qint64 now = nowMs();
        const Json last =
            db().queryOne(QStringLiteral("SELECT sent_at FROM email_codes WHERE email = ? AND purpose = ?"),
                          Json::array({email, purpose}));
        // Sent 45 s ago gives (60000 − 45000 + 999) / 1000 = 15 seconds to wait.
        if (!last.is_null() && now - asInt(last["sent_at"]) < kCodeWaitMs) {
            const qint64 wait = (kCodeWaitMs - (now - asInt(last["sent_at"])) + 999) / 1000;
            throw fail(429, QStringLiteral("Please wait %1 seconds before asking for another code.").arg(wait),
                       QStringLiteral("CODE_WAIT"));
        }
        // A reset answers alike whether the address has an account: the code is kept, and only the log says.
        const QString code = randomDigits6();
        // The stored row holds only the hash. Its tries start again at 0, and its expiry is 15
        // minutes from now.
        db().run(QStringLiteral("INSERT OR REPLACE INTO email_codes(email, purpose, code_hash, sent_at, expires_at, "
                                "tries) VALUES (?, ?, ?, ?, ?, 0)"),
                 Json::array({email, purpose, codeHash(email, purpose, code), now, now + kCodeLifeMs}));
        // The code goes only into the log line. For a reset with no account behind it, the code is
        // stored but never logged.
        if (purpose == QLatin1String("reset") && !hasAccount)
            log(QStringLiteral("e-mail to %1: a password reset was asked, but no account uses this address")
                    .arg(email));
        else
            log(QStringLiteral("e-mail to %1: your Kasro %2 code is %3 (valid for 15 minutes)")
                    .arg(email,
                         purpose == QLatin1String("signup") ? QStringLiteral("sign-up") : QStringLiteral("reset"),
                         code));
        return Json{{"ok", true}};
    });

    // Checks and uses up a code; wrong tries are counted even though the request fails.
    auto useCode = [this](const QString& email, const QString& purpose, const QString& code) {
        const Json row = db().queryOne(
            QStringLiteral("SELECT code_hash, expires_at, tries FROM email_codes WHERE email = ? AND purpose = ?"),
            Json::array({email, purpose}));
        if (row.is_null()) throw wrongCode();
        if (asInt(row["tries"]) >= kCodeTries)
            throw fail(400, QStringLiteral("Too many wrong tries. Ask for a new code."), QStringLiteral("CODE_TRIES"));
        if (nowMs() > asInt(row["expires_at"]))
            throw fail(400, QStringLiteral("This code has expired. Ask for a new code."),
                       QStringLiteral("CODE_EXPIRED"));
        if (asStr(row["code_hash"]) != codeHash(email, purpose, code.trimmed())) {
            db().run(QStringLiteral("UPDATE email_codes SET tries = tries + 1 WHERE email = ? AND purpose = ?"),
                     Json::array({email, purpose}));
            throw wrongCode();
        }
    };
    auto dropCode = [this](const QString& email, const QString& purpose) {
        db().run(QStringLiteral("DELETE FROM email_codes WHERE email = ? AND purpose = ?"),
                 Json::array({email, purpose}));
    };

    // Every field is checked before anything is written. A code is required and used only when
    // emailVerify is on. An empty mode is stored as "online".
    on("POST", "/auth/signup", [this, useCode, dropCode](const httplib::Request& req, httplib::Response&) {
        const Json body = parseObject(req.body);
        const QString shopName = textField(body, "shop_name").simplified();
        const QString ownerName = textField(body, "owner_name").simplified();
        const QString phone = textField(body, "phone", false).trimmed();
        const QString email = textField(body, "email").trimmed();
        const QString password = textField(body, "password");
        const QString mode = textField(body, "mode", false);
        const QString code = textField(body, "email_code", false);
        const QString device = textField(body, "device", false);
        if (auto m = nameRule(shopName)) throw badRequest(*m);
        if (auto m = nameRule(ownerName)) throw badRequest(*m);
        if (auto m = emailRule(email)) throw badRequest(*m);
        if (auto m = passwordRule(password)) throw badRequest(*m);
        if (phone.size() > 30) throw badRequest(QStringLiteral("Enter a real phone number, like 0300 1234567"));
        if (!mode.isEmpty() && mode != QLatin1String("online") && mode != QLatin1String("offline"))
            throw badRequest(QStringLiteral("Choose Online or Offline."));
        if (!db().queryOne(QStringLiteral("SELECT id FROM users WHERE email = ?"), Json::array({email})).is_null())
            throw fail(409, QStringLiteral("This email already has an account. Sign in instead."),
                       QStringLiteral("EMAIL_TAKEN"));
        if (m_options.emailVerify) {
            if (code.trimmed().isEmpty())
                throw fail(400, QStringLiteral("Enter the 6-digit code from your email."),
                           QStringLiteral("CODE_REQUIRED"));
            useCode(email, QStringLiteral("signup"), code);
        }
        // The password is hashed before the transaction opens, so the slow work runs outside it.
        const QString hash = hashPassword(password);
        // The shop's row id becomes both shopId and homeShopId of the new owner. The sign-up code
        // is dropped inside the same transaction, so it is used up only if the account is really
        // made.
        Caller c = db().transaction([&] {
            db().run(
                QStringLiteral("INSERT INTO shops(name, owner_name, phone, mode, created_at) VALUES (?, ?, ?, ?, ?)"),
                Json::array({shopName, ownerName, phone, mode.isEmpty() ? QStringLiteral("online") : mode, nowText()}));
            Caller made;
            made.shopId = made.homeShopId = db().lastInsertRowId();
            db().run(QStringLiteral("INSERT INTO users(shop_id, name, email, pass_hash, role, created_at) "
                                    "VALUES (?, ?, ?, ?, 'owner', ?)"),
                     Json::array({made.shopId, ownerName, email, hash, nowText()}));
            made.userId = db().lastInsertRowId();
            made.role = QStringLiteral("owner");
            made.name = ownerName;
            made.email = email;
            dropCode(email, QStringLiteral("signup"));
            shopDb(made.shopId);
            return made;
        });
        // The new account is signed in at once: the answer carries a token issued for the device
        // given, if any.
        Json answer = Json{{"token", issueToken(c.userId, c.shopId, device)}};
        answer.update(accountAnswer(c));
        log(QStringLiteral("shop %1 signed up (%2)").arg(c.shopId).arg(asStr(answer["shop"]["mode"])));
        return answer;
    });

    // An unknown address costs the same hash check as a known one, so timing does not tell them apart; its
    // hash is made here, before the first request, so no sign-in ever waits on it.
    const QString unknownHash = hashPassword(randomToken());
    on("POST", "/auth/login", [this, unknownHash](const httplib::Request& req, httplib::Response& res) {
        const Json body = parseObject(req.body);
        const QString login = textField(body, "login").trimmed();
        const QString password = textField(body, "password");
        const QString device = textField(body, "device", false);
        // The throttle keys use the lower-cased login, cut to 200 characters, while the user
        // lookup uses the login as entered.
        const QString who = login.toLower().left(200);
        // The login key allows 20 failures from anywhere. The pair key, client address plus login,
        // allows 5.
        SignInAttempt attempt(
            {{QStringLiteral("login:") + who, SignInThrottle::kLoginFailures},
             {QStringLiteral("pair:") + QString::fromStdString(req.remote_addr) + QLatin1Char(' ') + who,
              SignInThrottle::kPairFailures}});
        // The wait also goes out as a Retry-After header, in seconds.
        if (const qint64 wait = attempt.begin(); wait > 0) {
            res.set_header("Retry-After", std::to_string(wait));
            throw fail(429, QStringLiteral("Too many sign-in tries. Please wait %1 seconds and try again.").arg(wait),
                       QStringLiteral("TOO_MANY_TRIES"));
        }
        const Json u = db().queryOne(QStringLiteral("SELECT id, shop_id, name, email, role, active, pass_hash "
                                                    "FROM users WHERE email = ?"),
                                     Json::array({login}));
        // The check holds no lock of the service: other sign-ins and other shops go on meanwhile.
        const bool matches = checkPassword(u.is_null() ? unknownHash : asStr(u["pass_hash"]), password);
        // failed() is marked before the throw, so the attempt's destructor counts this failure.
        if (u.is_null() || !matches) {
            attempt.failed();
            throw fail(401, QStringLiteral("Wrong email or password."), QStringLiteral("BAD_LOGIN"));
        }
        // The throttle is cleared on a right password, before the active check. A switched-off
        // login with the right password therefore resets its keys and gets INACTIVE.
        attempt.succeeded();
        if (asInt(u["active"]) != 1)
            throw fail(401, QStringLiteral("This login is switched off. Ask the shop owner."),
                       QStringLiteral("INACTIVE"));
        Caller c;
        c.userId = asInt(u["id"]);
        c.shopId = c.homeShopId = asInt(u["shop_id"]);
        c.role = asStr(u["role"]);
        c.name = asStr(u["name"]);
        c.email = asStr(u["email"]);
        Json answer = Json{{"token", issueToken(c.userId, c.shopId, device)}};
        answer.update(accountAnswer(c));
        return answer;
    });

    on("GET", "/auth/me", [this](const httplib::Request& req, httplib::Response&) { return accountAnswer(auth(req)); });

    // Only the token used for this request is deleted.
    on("POST", "/auth/logout", [this](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        db().run(QStringLiteral("DELETE FROM tokens WHERE hash = ?"), Json::array({c.tokenHash}));
        return Json{{"ok", true}};
    });

    // The new password is checked against the rules before the current one is verified. revokeUser
    // gets the caller's token hash along with the user id.
    on("POST", "/auth/password", [this](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        const Json body = parseObject(req.body);
        const QString current = textField(body, "current");
        const QString next = textField(body, "next");
        if (auto m = passwordRule(next)) throw badRequest(*m);
        const Json u =
            db().queryOne(QStringLiteral("SELECT pass_hash FROM users WHERE id = ?"), Json::array({c.userId}));
        if (!checkPassword(asStr(u["pass_hash"]), current))
            throw fail(400, QStringLiteral("The current password is not right."), QStringLiteral("BAD_PASSWORD"));
        const QString hash = hashPassword(next);
        db().transaction([&] {
            db().run(QStringLiteral("UPDATE users SET pass_hash = ? WHERE id = ?"), Json::array({hash, c.userId}));
            revokeUser(c.userId, c.tokenHash);
        });
        return Json{{"ok", true}};
    });

    // The code is used before the account is looked up. A code stored for an address without an
    // account passes useCode, then ends in wrongCode, and is not dropped.
    on("POST", "/auth/reset-password", [this, useCode, dropCode](const httplib::Request& req, httplib::Response&) {
        const Json body = parseObject(req.body);
        const QString email = textField(body, "email").trimmed();
        const QString code = textField(body, "code");
        const QString password = textField(body, "password");
        if (auto m = passwordRule(password)) throw badRequest(*m);
        useCode(email, QStringLiteral("reset"), code);
        const Json u = db().queryOne(QStringLiteral("SELECT id FROM users WHERE email = ?"), Json::array({email}));
        if (u.is_null()) throw wrongCode();
        const QString hash = hashPassword(password);
        // The new hash, the revoked logins and the dropped code commit together.
        db().transaction([&] {
            db().run(QStringLiteral("UPDATE users SET pass_hash = ? WHERE id = ?"),
                     Json::array({hash, asInt(u["id"])}));
            revokeUser(asInt(u["id"]));
            dropCode(email, QStringLiteral("reset"));
        });
        return Json{{"ok", true}};
    });

    // confirm must be exactly "DELETE", and the password must match, before anything is deleted. A
    // login that is not the owner removes only its own tokens and user row.
    on("POST", "/auth/delete-account", [this](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        const Json body = parseObject(req.body);
        const QString password = textField(body, "password");
        if (textField(body, "confirm", false) != QLatin1String("DELETE"))
            throw badRequest(QStringLiteral("Type DELETE to confirm."));
        const Json u =
            db().queryOne(QStringLiteral("SELECT pass_hash, role FROM users WHERE id = ?"), Json::array({c.userId}));
        if (!checkPassword(asStr(u["pass_hash"]), password))
            throw fail(400, QStringLiteral("The password is not right."), QStringLiteral("BAD_PASSWORD"));
        if (asStr(u["role"]) != QLatin1String("owner")) {
            db().transaction([&] {
                db().run(QStringLiteral("DELETE FROM tokens WHERE user_id = ?"), Json::array({c.userId}));
                db().run(QStringLiteral("DELETE FROM users WHERE id = ?"), Json::array({c.userId}));
            });
            return Json{{"ok", true}};
        }
        // The owner's account is the whole chain: the main shop, its branches and every login of them.
        const Json shops = db().query(QStringLiteral("SELECT id FROM shops WHERE id = ? OR main_id = ?"),
                                      Json::array({c.homeShopId, c.homeShopId}));
        db().transaction([&] {
            // Rows go children first: tokens, users, support files, support messages, support
            // requests, then the shop itself.
            for (const Json& s : shops) {
                const qint64 id = asInt(s["id"]);
                db().run(QStringLiteral("DELETE FROM tokens WHERE shop_id = ? OR user_id IN "
                                        "(SELECT id FROM users WHERE shop_id = ?)"),
                         Json::array({id, id}));
                db().run(QStringLiteral("DELETE FROM users WHERE shop_id = ?"), Json::array({id}));
                db().run(QStringLiteral("DELETE FROM support_files WHERE message_id IN (SELECT m.id FROM "
                                        "support_messages m JOIN support_requests r ON r.id = m.request_id "
                                        "WHERE r.shop_id = ?)"),
                         Json::array({id}));
                db().run(QStringLiteral("DELETE FROM support_messages WHERE request_id IN "
                                        "(SELECT id FROM support_requests WHERE shop_id = ?)"),
                         Json::array({id}));
                db().run(QStringLiteral("DELETE FROM support_requests WHERE shop_id = ?"), Json::array({id}));
                db().run(QStringLiteral("DELETE FROM shops WHERE id = ?"), Json::array({id}));
            }
        });
        // Shop files are removed only after the transaction commits, so a rolled-back delete
        // leaves them in place.
        for (const Json& s : shops) dropShopFiles(asInt(s["id"]));
        log(QStringLiteral("shop %1 deleted by its owner").arg(c.homeShopId));
        return Json{{"ok", true}};
    });
}

}  // namespace kasro::service

// The accounting router: serves the paths under "accounts" and "money-accounts" beside the local
// router, from the service for an online shop and from this device's books otherwise. It tests the
// accounting rights before any database job or service call.
#pragma once

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

#include "core/json.h"
#include "data/route.h"

namespace kasro {

class ApiException;

// A true/false value that tells its listeners when it changes.
class LocalFigures : public QObject {
    Q_OBJECT
public:
    bool value() const { return m_value; }
    void set(bool value);

Q_SIGNALS:
    void changed(bool value);

private:
    bool m_value = false;
};

// Fired once by whichever ends first: the flush's sync or its time limit.
class FlushRace : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done();
};

class AccountsApi {
public:
    AccountsApi() = delete;
    using Query = QMap<QString, QString>;

    // What the router needs of the session and the sync service, which sit above the data layer; set
    // at start (installRouterSeam) and by tests. Unset parts mean: local books, nothing pending, no staff.
    struct Seams {
        std::function<bool()> server;         // signed in, online mode, upload_pending not "1"
        std::function<qint64()> pending;      // changes waiting to be sent
        std::function<QCoro::Task<>()> sync;  // one sync with its errors thrown
        std::function<QString()> staff;       // the signed-in user's name
    };
    static Seams seams;
    // The service calls, handed over by the routed client (ApiClient, above the routers) when it is
    // made. Unset: the service is out of reach (a network error).
    struct Service {
        std::function<QCoro::Task<Json>(QString path, Query query)> get;
        // "POST", "PUT" or "DELETE"; the body is not sent with DELETE.
        std::function<QCoro::Task<Json>(QString method, QString path, Json body)> send;
    };
    static Service service;
    // How long a read waits for the sync of the changes waiting on this device.
    static std::chrono::milliseconds flushLimit;

    // True while the last accounting figures an online shop read came from this device because the
    // service could not be reached. False at start.
    static LocalFigures& showingLocal();

    // Whether the first non-empty segment of the path (before any "?") is "accounts" or "money-accounts".
    static bool handles(const QString& path);

    static QCoro::Task<Json> get(QString path, Query query);
    static QCoro::Task<Json> post(QString path, Json body);
    static QCoro::Task<Json> put(QString path, Json body);
    static QCoro::Task<Json> del(QString path);

    // A whole number read from a query text: none for none and for a text that is not one.
    static std::optional<qint64> _int(const std::optional<QString>& text);
    // The third segment as a whole number, else the 404 error.
    static qint64 _id(const QStringList& segments);
    // A copy of a map body; anything else is an empty map.
    static Json _body(const Json& body);
    // "accounts" and, when given, the second right too; else the 403 error.
    static void _perm(const Caller& who, const QString& right = {});
    static bool _server();
    // Lets the waiting changes reach the service before a read; never fails, never waits past flushLimit.
    static QCoro::Task<> _flush();
    // One service write; "network" becomes the online-write error; success bumps DataBus once.
    static QCoro::Task<Json> _remote(QString method, QString path, Json body);
    static QCoro::Task<Json> _moneyAccounts(Caller who);
    // The local answer of a GET of /accounts/...: one store job, by the books' row for the path.
    static QCoro::Task<Json> _local(QStringList segments, Query query);
    // The local answer of a PUT or DELETE whose rights were checked.
    static QCoro::Task<Json> _write(QString method, QString path, Json body);
    // The books' rows (Books::routes()), looked up by method and path.
    static const RouteTable& _table();
    static ApiException _offlineWrite();
};

}  // namespace kasro

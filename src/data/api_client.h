// The one door to data: direct calls to the Kasro service over HTTPS, with its headers, time-outs,
// retry rule and error texts. The routed calls (local router first) build on the remote* calls.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "core/json.h"
#include "data/api_exception.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace kasro {

namespace test {
class ApiClientTest;
}

class ApiClient : public QObject {
    Q_OBJECT
public:
    using Query = QMap<QString, QString>;
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // Starts one HTTP exchange; called again for every attempt.
    using Request = std::function<QNetworkReply*()>;

    struct Response {
        int status = 0;
        QByteArray body;
    };

    // Waits of the service calls. Tests shorten the time-outs; production keeps these values.
    struct Timing {
        std::chrono::milliseconds request{25000};
        std::chrono::milliseconds multipart{90000};
        std::chrono::milliseconds revoke{8000};
        std::chrono::milliseconds retryPause{600};
    };

    static constexpr std::chrono::milliseconds kDefaultTimeout{25000};

    // Made on first use on the UI thread; lives for the process.
    static ApiClient& instance();

    // The session's bearer token; none when signed out.
    std::optional<QString> token;
    // Whether the latest answer handled by _send decoded to a JSON value other than null.
    bool lastWasJson = false;
    // Run with the error when the service answers 401 while a token is held.
    std::function<void(const ApiException&)> onAuthLost;

    // Routed calls, what screens use: the local router when it claims the path, else the accounting
    // router, else the service. Only get splits a "?" part off the path (the given query wins); local
    // and accounting answers and errors come back as they are, without time-out or retry.
    QCoro::Task<Json> get(QString path, Query query = {});
    QCoro::Task<Json> post(QString path, Json body = nullptr);
    QCoro::Task<Json> put(QString path, Json body);
    QCoro::Task<Json> del(QString path);

    // Direct service calls: the decoded answer (null for none) or an ApiException.
    QCoro::Task<Json> remoteGet(QString path, Query query = {});
    QCoro::Task<Json> remotePost(QString path, Json body = nullptr);
    QCoro::Task<Json> remotePut(QString path, Json body);
    QCoro::Task<Json> remoteDelete(QString path);
    QCoro::Task<Json> postMultipart(QString path, QMap<QString, QString> fields,
                                    std::optional<QByteArray> fileBytes = std::nullopt,
                                    std::optional<QString> fileName = std::nullopt);
    // Best effort sign-out on the service; never fails.
    QCoro::Task<> revoke(QString token);

    // The request headers; the sync push and the books upload send their own requests with them.
    // The token is left out while the service address is plain http to another machine.
    Headers _headers() const;

    // The service base ending in "/api": the override when set, else the environment variable
    // KASRO_API_BASE, else the build setting.
    QString baseUrl() const;
    // Sets the override (empty: none). The bearer token travels only over https, or over http to this
    // computer (127.0.0.0/8, ::1, localhost) where the local service runs: any other http address is
    // refused with a bad_request ApiException and the override stays as it was.
    void setBaseUrl(const QString& base);
    // Whether the address may carry the token: https, or http to this computer.
    static bool isSafeBase(const QString& base);

    const Timing& timing() const { return m_timing; }
    void setTiming(const Timing& timing) { m_timing = timing; }

    // The one HTTP client, for service requests made outside this class with the same headers.
    QNetworkAccessManager& network() { return *m_net; }

private:
    friend class test::ApiClientTest;

    ApiClient();

    static std::pair<QString, Query> _split(const QString& path, const Query& query = {});
    QUrl _uri(const QString& path, const Query& query = {}) const;
    QCoro::Task<Json> _send(Request request, int retries = 0, std::chrono::milliseconds timeout = kDefaultTimeout);
    QCoro::Task<Response> _fetch(Request request, int retries = 0, std::chrono::milliseconds timeout = kDefaultTimeout);
    static QString _statusMessage(int status);
    // Refuses a request while the base address (from the environment or the build) is plain http to
    // another machine: no request, with or without the token, crosses a network in the clear.
    void _checkBase() const;

    QNetworkReply* _start(const QByteArray& method, const QUrl& url, const Headers& headers,
                          const std::optional<QByteArray>& body);
    // POST or PUT of a JSON body ("{}" when none), never retried.
    QCoro::Task<Json> _sendJson(QByteArray method, QString path, Json body);

    QNetworkAccessManager* m_net = nullptr;
    QString m_baseOverride;
    Timing m_timing;
};

}  // namespace kasro

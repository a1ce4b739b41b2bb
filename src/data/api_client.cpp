#include "data/api_client.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtDebug>
#include <coroutine>
#include <memory>
#include <utility>

#include "core/records.h"
#include "data/accounts_api.h"
#include "data/local_api.h"
#include "data/parse_json.h"

namespace kasro {

namespace {

// An abandoned exchange is left running, not aborted; Qt ends it after this much silence so
// that it cannot linger for the life of the process.
constexpr int kAbandonedSilenceMs = 5 * 60 * 1000;

// Suspends until the reply finishes or the time-out runs out, whichever comes first; resumes
// with true when the reply finished. Both signals are direct (reply and timer live on this
// thread) and are cut before the coroutine goes on, so neither can reach a finished wait.
// Copies share one state: the coroutine machinery may copy an awaiter before using it.
class FinishedOrTimeout {
public:
    FinishedOrTimeout(QNetworkReply* reply, std::chrono::milliseconds timeout)
        : m_state(std::make_shared<State>(reply, timeout)) {}

    bool await_ready() const noexcept { return !m_state->reply || m_state->reply->isFinished(); }

    void await_suspend(std::coroutine_handle<> awaiting) {
        State* state = m_state.get();
        state->timer = new QTimer;
        state->timer->setSingleShot(true);
        state->timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(state->reply, &QNetworkReply::finished, state->timer,
                         [state, awaiting] { state->resumeOnce(awaiting); });
        QObject::connect(state->timer, &QTimer::timeout, state->timer,
                         [state, awaiting] { state->resumeOnce(awaiting); });
        state->timer->start(state->timeout);
    }

    bool await_resume() {
        m_state->release();
        return m_state->reply && m_state->reply->isFinished();
    }

private:
    struct State {
        State(QNetworkReply* r, std::chrono::milliseconds t) : reply(r), timeout(t) {}
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        ~State() { release(); }

        // Nothing of this state is touched after the resume: the coroutine may free it.
        void resumeOnce(std::coroutine_handle<> awaiting) {
            if (resumed) return;
            resumed = true;
            release();
            awaiting.resume();
        }

        // Cuts both signals; the timer is deleted later since its own signal may be on the stack.
        void release() {
            if (!timer) return;
            if (reply) QObject::disconnect(reply, nullptr, timer, nullptr);
            timer->stop();
            timer->disconnect();
            timer->deleteLater();
            timer = nullptr;
        }

        QPointer<QNetworkReply> reply;
        std::chrono::milliseconds timeout;
        QTimer* timer = nullptr;
        bool resumed = false;
    };
    std::shared_ptr<State> m_state;
};

QCoro::Task<> pauseFor(std::chrono::milliseconds ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(ms);
    co_await timer;
}

// The response of a finished reply, or none when no full answer arrived (refused, reset,
// name not resolved, TLS failure, cut off half-way).
std::optional<ApiClient::Response> responseOf(QNetworkReply* reply) {
    const auto error = reply->error();
    const bool transport = (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
                           error == QNetworkReply::ProtocolFailure;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (transport || !status.isValid() || status.toInt() <= 0) return std::nullopt;
    return ApiClient::Response{status.toInt(), reply->readAll()};
}

// Decodes a body as UTF-8 and then as JSON; any failure, and an empty body, give null. A body
// nested too deeply is refused by the parser (bad_request).
Json decodeBody(const QByteArray& body) {
    if (body.isEmpty()) return nullptr;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8.decode(body);
    if (utf8.hasError()) return nullptr;
    Json decoded = parseJson(body);
    if (decoded.is_discarded()) return nullptr;
    return decoded;
}

ApiException unsafeBase() {
    return {QStringLiteral("The service address must start with https:// (http:// only for this computer)."),
            QStringLiteral("bad_request"), 400};
}

// Quotes a name for a multipart header the way browsers do, so that it cannot end the header.
QByteArray quotedPartName(const QString& name) {
    QByteArray out = name.toUtf8();
    out.replace("\"", "%22").replace("\r", "%0D").replace("\n", "%0A");
    return '"' + out + '"';
}

QPair<QByteArray, QByteArray> jsonContentType() {
    return {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")};
}

QByteArray componentEncoded(const QString& text) { return QUrl::toPercentEncoding(text); }

QString componentDecoded(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

}  // namespace

ApiClient& ApiClient::instance() {
    // Deliberately never destroyed: replies may still be in flight when the process ends.
    static ApiClient* client = new ApiClient;
    Q_ASSERT(!QCoreApplication::instance() || client->thread() == QThread::currentThread());
    return *client;
}

ApiClient::ApiClient() : m_net(new QNetworkAccessManager(this)) {
    // The accounting router sits below the client and reaches the service through these.
    AccountsApi::service.get = [](QString path, Query query) {
        return ApiClient::instance().remoteGet(std::move(path), std::move(query));
    };
    AccountsApi::service.send = [](QString method, QString path, Json body) {
        ApiClient& client = ApiClient::instance();
        if (method == QLatin1String("POST")) return client.remotePost(std::move(path), std::move(body));
        if (method == QLatin1String("PUT")) return client.remotePut(std::move(path), std::move(body));
        return client.remoteDelete(std::move(path));
    };
}

QString ApiClient::baseUrl() const {
    QString base = m_baseOverride;
    if (base.isEmpty()) base = qEnvironmentVariable("KASRO_API_BASE");
    if (base.isEmpty()) base = QStringLiteral(KASRO_API_BASE_DEFAULT);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

void ApiClient::setBaseUrl(const QString& base) {
    if (!isSafeBase(base)) throw unsafeBase();
    m_baseOverride = base;
}

bool ApiClient::isSafeBase(const QString& base) {
    const QUrl url(base.trimmed());
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) return true;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

void ApiClient::_checkBase() const {
    if (!isSafeBase(baseUrl())) throw unsafeBase();
}

std::pair<QString, ApiClient::Query> ApiClient::_split(const QString& path, const Query& query) {
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    if (mark < 0) return {path, query};
    Query merged;
    const QString text = path.mid(mark + 1);
    for (const QString& part : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString key = componentDecoded(eq < 0 ? part : part.left(eq));
        merged.insert(key, eq < 0 ? QString() : componentDecoded(part.mid(eq + 1)));
    }
    for (auto it = query.cbegin(); it != query.cend(); ++it) merged.insert(it.key(), it.value());
    return {path.left(mark), merged};
}

QUrl ApiClient::_uri(const QString& path, const Query& query) const {
    QString address = baseUrl();
    if (!path.isEmpty() && !path.startsWith(QLatin1Char('/'))) address += QLatin1Char('/');
    QUrl url(address + path);
    QByteArrayList pairs;
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        if (!it.value().isEmpty()) pairs << componentEncoded(it.key()) + '=' + componentEncoded(it.value());
    if (!pairs.isEmpty()) url.setQuery(QString::fromLatin1(pairs.join('&')), QUrl::StrictMode);
    return url;
}

ApiClient::Headers ApiClient::_headers() const {
    Headers headers{{"Accept", "application/json"}, {"X-Client", "kasro-mobile/2"}};
    if (token && !token->isEmpty() && isSafeBase(baseUrl()))
        headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8()});
    return headers;
}

QString ApiClient::_statusMessage(int status) {
    if (status == 404) return QStringLiteral("Not found.");
    if (status == 429) return QStringLiteral("Too many requests. Please wait a moment.");
    if (status < 500)
        return QStringLiteral("Something went wrong (error ") + QString::number(status) +
               QStringLiteral("). Please try again.");
    return QStringLiteral("The server had a problem. Please try again shortly.");
}

QNetworkReply* ApiClient::_start(const QByteArray& method, const QUrl& url, const Headers& headers,
                                 const std::optional<QByteArray>& body) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    // The bearer token must never follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(kAbandonedSilenceMs);
    if (method == "GET") return m_net->get(request);
    if (method == "DELETE") return m_net->deleteResource(request);
    return m_net->sendCustomRequest(request, method, body.value_or(QByteArray()));
}

QCoro::Task<ApiClient::Response> ApiClient::_fetch(Request request, int retries, std::chrono::milliseconds timeout) {
    for (int attempt = 0;; ++attempt) {
        bool timedOut = false;
        std::optional<Response> response;
        try {
            QNetworkReply* reply = request();
            if (reply) {
                const bool finished = co_await FinishedOrTimeout(reply, timeout);
                if (finished) {
                    response = responseOf(reply);
                    reply->deleteLater();
                } else {
                    // Abandoned: left to finish on its own, then freed.
                    timedOut = true;
                    if (reply->isFinished())
                        reply->deleteLater();
                    else
                        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
                }
            }
        } catch (const ApiException&) {
            throw;
        } catch (...) {
            // Counts as a failed connection below.
        }
        if (response) co_return std::move(*response);
        if (attempt >= retries) throw timedOut ? ApiException::timeout() : ApiException::offline();
        auto pause = pauseFor(m_timing.retryPause);
        co_await std::move(pause);
    }
}

QCoro::Task<Json> ApiClient::_send(Request request, int retries, std::chrono::milliseconds timeout) {
    lastWasJson = false;
    // Named tasks, not temporaries inside co_await: GCC 12 destroys such temporaries twice.
    auto fetch = _fetch(std::move(request), retries, timeout);
    const Response response = co_await std::move(fetch);
    const bool success = response.status >= 200 && response.status <= 299;
    Json body;
    try {
        body = decodeBody(response.body);
    } catch (const ApiException&) {
        // Too deeply nested: an answer is refused, an error body only loses its texts.
        if (success) throw;
    }
    lastWasJson = !body.is_null();
    if (success) co_return body;

    QString message;
    std::optional<QString> code;
    if (body.is_object()) {
        const auto found = body.find("message");
        if (found != body.end()) {
            if (found->is_array() && !found->empty())
                message = asStr(found->front());
            else if (found->is_string())
                message = asStr(*found);
        }
        const auto foundCode = body.find("code");
        if (foundCode != body.end() && foundCode->is_string()) code = asStr(*foundCode);
    }
    // A list whose first entry is empty carries no usable text either.
    if (message.isEmpty()) message = _statusMessage(response.status);
    // Any text "code" is the service's own, even an empty one.
    if (!code) code = QStringLiteral("http_") + QString::number(response.status);
    ApiException error(message, *code, response.status);
    error.answeredJson = lastWasJson;

    if (response.status == 401 && token.has_value()) {
        // Copied first: the hook usually ends the session, which may replace the hook itself.
        const auto hook = onAuthLost;
        if (hook) {
            try {
                hook(error);
            } catch (const std::exception& e) {
                qWarning() << "kasro: sign-out after 401 failed:" << e.what();
            } catch (...) {
                qWarning() << "kasro: sign-out after 401 failed";
            }
        }
    }
    throw error;
}

QCoro::Task<Json> ApiClient::remoteGet(QString path, Query query) {
    _checkBase();
    const auto split = _split(path, query);
    const QUrl url = _uri(split.first, split.second);
    const Headers headers = _headers();
    Request request = [this, url, headers] { return _start("GET", url, headers, std::nullopt); };
    auto task = _send(std::move(request), 1, m_timing.request);
    co_return co_await std::move(task);
}

QCoro::Task<Json> ApiClient::_sendJson(QByteArray method, QString path, Json body) {
    _checkBase();
    Headers headers = _headers();
    headers.append(jsonContentType());
    const QByteArray bytes = dumpJson(body.is_null() ? Json::object() : body);
    Request request = [this, method, url = _uri(path), headers, bytes] { return _start(method, url, headers, bytes); };
    auto task = _send(std::move(request), 0, m_timing.request);
    co_return co_await std::move(task);
}

QCoro::Task<Json> ApiClient::remotePost(QString path, Json body) {
    return _sendJson("POST", std::move(path), std::move(body));
}

QCoro::Task<Json> ApiClient::remotePut(QString path, Json body) {
    return _sendJson("PUT", std::move(path), std::move(body));
}

QCoro::Task<Json> ApiClient::get(QString path, Query query) {
    auto [bare, merged] = _split(path, query);
    if (LocalApi::handles(bare)) co_return co_await LocalApi::get(std::move(bare), std::move(merged));
    if (AccountsApi::handles(bare)) co_return co_await AccountsApi::get(std::move(bare), std::move(merged));
    co_return co_await remoteGet(std::move(bare), std::move(merged));
}

QCoro::Task<Json> ApiClient::post(QString path, Json body) {
    if (LocalApi::handles(path)) co_return co_await LocalApi::post(std::move(path), std::move(body));
    if (AccountsApi::handles(path)) co_return co_await AccountsApi::post(std::move(path), std::move(body));
    co_return co_await remotePost(std::move(path), std::move(body));
}

QCoro::Task<Json> ApiClient::put(QString path, Json body) {
    if (LocalApi::handles(path)) co_return co_await LocalApi::put(std::move(path), std::move(body));
    if (AccountsApi::handles(path)) co_return co_await AccountsApi::put(std::move(path), std::move(body));
    co_return co_await remotePut(std::move(path), std::move(body));
}

QCoro::Task<Json> ApiClient::del(QString path) {
    if (LocalApi::handles(path)) co_return co_await LocalApi::del(std::move(path));
    if (AccountsApi::handles(path)) co_return co_await AccountsApi::del(std::move(path));
    co_return co_await remoteDelete(std::move(path));
}

QCoro::Task<Json> ApiClient::remoteDelete(QString path) {
    _checkBase();
    Request request = [this, url = _uri(path), headers = _headers()] {
        return _start("DELETE", url, headers, std::nullopt);
    };
    auto task = _send(std::move(request), 0, m_timing.request);
    co_return co_await std::move(task);
}

QCoro::Task<Json> ApiClient::postMultipart(QString path, QMap<QString, QString> fields,
                                           std::optional<QByteArray> fileBytes, std::optional<QString> fileName) {
    _checkBase();
    const QUrl url = _uri(path);
    const Headers headers = _headers();
    const QString name = fileName.value_or(QString());
    const QString partFileName = name.isEmpty() ? QStringLiteral("screenshot.jpg") : name;
    Request request = [this, url, headers, fields, fileBytes, partFileName]() -> QNetworkReply* {
        auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            QHttpPart part;
            part.setRawHeader("Content-Disposition", "form-data; name=" + quotedPartName(it.key()));
            part.setBody(it.value().toUtf8());
            multipart->append(part);
        }
        if (fileBytes) {
            QHttpPart file;
            file.setRawHeader("Content-Disposition",
                              "form-data; name=\"files\"; filename=" + quotedPartName(partFileName));
            file.setRawHeader("Content-Type", "application/octet-stream");
            file.setBody(*fileBytes);
            multipart->append(file);
        }
        QNetworkRequest request(url);
        for (const auto& [header, value] : headers) request.setRawHeader(header, value);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        request.setTransferTimeout(kAbandonedSilenceMs);
        QNetworkReply* reply = m_net->post(request, multipart);
        multipart->setParent(reply);  // the parts must live as long as the upload
        return reply;
    };
    auto task = _send(std::move(request), 0, m_timing.multipart);
    co_return co_await std::move(task);
}

QCoro::Task<> ApiClient::revoke(QString token) {
    if (!isSafeBase(baseUrl())) co_return;  // the token never goes out in the clear
    const QUrl url = _uri(QStringLiteral("/auth/logout"));
    const Headers headers{{"Accept", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}};
    try {
        // Straight to the attempt loop: the answer is ignored and a 401 here is no lost session.
        Request request = [this, url, headers] { return _start("POST", url, headers, QByteArray()); };
        auto task = _fetch(std::move(request), 0, m_timing.revoke);
        co_await std::move(task);
    } catch (...) {
    }
}

}  // namespace kasro

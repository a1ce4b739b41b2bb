/*
 * Holds the one process-wide ItemPictureSetup, whose hooks default to the signed-in session and
 * the sync service and can be swapped. It also provides the helpers the picture stores share:
 * folder and shop lookups, a size-capped GET, a non-blocking wait and checked parsing of outside
 * JSON.
 */
#include "widgets/item_pictures.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

#include "app_state/session.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/parse_json.h"
#include "sync/sync_service.h"

namespace kasro {

QString ItemPictureSetup::defaultShopId() { return Session::instance().shopId(); }

bool ItemPictureSetup::defaultOnlineMode() { return Session::instance().isOnlineMode(); }

QCoro::Task<> ItemPictureSetup::defaultSyncPass() {
    // Without throwErrors a pass never fails; while sync is not running it ends at once.
    auto pass = SyncService::instance().sync();
    co_await std::move(pass);
}

// A function-local static, built on first call; changes made to it are seen by every later caller.
ItemPictureSetup& itemPictureSetup() {
    static ItemPictureSetup setup;
    return setup;
}

// An empty supportDir falls back to the platform's app-data folder.
QString itemPictureFolder(const QString& name) {
    QString base = itemPictureSetup().supportDir;
    if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(base).absoluteFilePath(name);
}

// With no shopId hook set this gives an empty string; with no onlineMode hook, itemPictureOnline
// gives false.
QString itemPictureShopId() {
    const auto& fn = itemPictureSetup().shopId;
    return fn ? fn() : QString();
}

bool itemPictureOnline() {
    const auto& fn = itemPictureSetup().onlineMode;
    return fn && fn();
}

namespace {

QNetworkAccessManager& pictureClient() {
    // Made on first use, kept for the process: replies may still be in flight when it ends.
    static QNetworkAccessManager* client = new QNetworkAccessManager;
    return *client;
}

}  // namespace

// An invalid URL gives none before any request is made. The timeout is Qt's transfer timeout, so
// it measures silence, not total time.
QCoro::Task<std::optional<PlainAnswer>> plainGet(QUrl url, std::chrono::milliseconds timeout, qint64 maxBytes) {
    if (!url.isValid()) co_return std::nullopt;
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    QPointer<QNetworkReply> reply = pictureClient().get(request);
    auto tooBig = std::make_shared<bool>(false);
    // Huge bodies are cut off as they arrive instead of filling memory.
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
                     [reply, tooBig, maxBytes](qint64 received, qint64 total) {
                         // total is -1 while the length is unknown, so such replies are cut only
                         // once the received bytes pass maxBytes.
                         if (received > maxBytes || total > maxBytes) {
                             *tooBig = true;
                             if (reply) reply->abort();
                         }
                     });
    QNetworkReply* finished = co_await reply.data();
    if (!finished) co_return std::nullopt;
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(finished,
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    const QVariant status = finished->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An aborted, oversized reply is rejected even if its headers already carried a status. A
    // missing status means no HTTP answer arrived.
    if (*tooBig || !status.isValid() || status.toInt() <= 0) co_return std::nullopt;
    const auto error = finished->error();
    // Only network- and proxy-level errors (below ContentAccessDenied in Qt's enum) and
    // ProtocolFailure count as failures. An HTTP error such as 404 still returns PlainAnswer{404,
    // body}.
    const bool transport = (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
                           error == QNetworkReply::ProtocolFailure;
    if (transport) co_return std::nullopt;
    QByteArray body = finished->readAll();
    // Checked again after reading, in case the body outgrew the limit without a progress signal
    // reporting it.
    if (body.size() > maxBytes) co_return std::nullopt;
    co_return PlainAnswer{status.toInt(), std::move(body)};
}

QCoro::Task<> pictureWait(std::chrono::milliseconds ms) {
    // Zero or negative waits return at once without creating a timer.
    if (ms.count() <= 0) co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

Json parseOutsideJson(const QByteArray& bytes) {
    // The decoded text is discarded; decoding only reveals whether the bytes are valid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8.decode(bytes);
    if (utf8.hasError()) return Json(Json::value_t::discarded);
    // parseJson refuses deep nesting before building anything; here that is just bad input.
    try {
        return parseJson(bytes, kMaxJsonDepth);
    } catch (const ApiException&) {
        return Json(Json::value_t::discarded);
    }
}

}  // namespace kasro

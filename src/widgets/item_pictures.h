// Item pictures: the one configuration place of the icon store and the photo store (hosts, folders,
// waits, the session and sync seams), the plain GET both of them send, and outside JSON parsing.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "core/json.h"

class QNetworkAccessManager;

namespace kasro {

struct ItemPictureSetup {
    // The public icon API: its primary host, then its two public mirrors, in that order.
    QStringList iconHosts{QStringLiteral("https://api.iconify.design"), QStringLiteral("https://api.simplesvg.com"),
                          QStringLiteral("https://api.unisvg.com")};
    // The service's API base of photo addresses; empty: the data client's base.
    QString photoBase;
    // The application-support folder that holds "icons" and "photos"; empty: the system's one.
    QString supportDir;
    QString seedAsset = QStringLiteral(":/assets/icons/seed.json");

    std::chrono::milliseconds iconTimeout{12000};
    std::chrono::milliseconds photoTimeout{20000};
    std::chrono::milliseconds gather{40};           // icon requests are gathered this long
    std::chrono::milliseconds batchPause{500};      // before icon attempt n: n times this
    std::chrono::milliseconds searchPause{400};     // before search attempt n: n times this
    std::chrono::milliseconds iconRetryStep{6000};  // a tile retries a failed icon after tries x this

    // The signed-in session and the synchronisation service; tests put their own in place.
    std::function<QString()> shopId = defaultShopId;
    std::function<bool()> onlineMode = defaultOnlineMode;
    std::function<QCoro::Task<>()> syncPass = defaultSyncPass;  // one pass; never fails

    static QString defaultShopId();
    static bool defaultOnlineMode();
    static QCoro::Task<> defaultSyncPass();
};

// The process-wide setup; tests change it before the stores are used.
ItemPictureSetup& itemPictureSetup();

// "<support folder>/<name>" as an absolute path.
QString itemPictureFolder(const QString& name);
QString itemPictureShopId();
bool itemPictureOnline();

struct PlainAnswer {
    int status = 0;
    QByteArray body;
};

// A GET without extra headers through one shared client: the answer, or none on a failed
// connection, a silence longer than `timeout`, or a body larger than maxBytes (cut off at once).
QCoro::Task<std::optional<PlainAnswer>> plainGet(QUrl url, std::chrono::milliseconds timeout, qint64 maxBytes);

// Waits without blocking the event loop.
QCoro::Task<> pictureWait(std::chrono::milliseconds ms);

// Outside JSON: UTF-8 text whose nesting stays within 64 levels; else a discarded value.
Json parseOutsideJson(const QByteArray& bytes);

}  // namespace kasro

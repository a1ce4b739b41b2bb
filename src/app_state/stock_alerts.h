// Stock alerts: keeps the store's stock summary fresh (every data change, and every 15 minutes while
// the home shell runs), compares its counts with those last seen for this shop, and tells the shop
// (a toast and a desktop notice) when products ran out or low or batches near or pass expiry.
#pragma once

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "core/json.h"
#include "data/api_client.h"

namespace kasro {

class StockAlerts : public QObject {
    Q_OBJECT
public:
    using Counts = QMap<QString, qint64>;
    static constexpr int kPeriodSeconds = 900;

    static StockAlerts& instance();

    // The last stock summary; empty at first and whenever alerts do not apply.
    const Json& summary() const { return m_summary; }
    qint64 requestSeq() const { return m_requestSeq; }
    QTimer* timer() const { return m_timer; }
    std::optional<Counts> lastCounts() const { return m_lastCounts; }
    QString lastShopId() const { return m_lastShopId; }

    qint64 outOfStock() const;
    // Running low but not yet out.
    qint64 low() const;
    qint64 expiring() const;
    qint64 expired() const;
    qint64 expiry() const { return expiring() + expired(); }
    qint64 days() const;
    // The signed-in user may see stock.
    static bool _allowed();

    // Fetches the summary and runs the change check. Never throws; the newest refresh wins.
    QCoro::Task<> refresh();
    // A periodic refresh every 900 s (a running one is replaced); stop forgets it.
    void start();
    void stop();

    // Where the toasts go: the application points it at AlertsCenter::toast. None: dropped.
    std::function<void(const QString& text)> toast;

    static QString _count(qint64 n, const QString& one, const QString& many);
    static QString settingsKey(const QString& shopId) { return QStringLiteral("alert_seen_") + shopId; }
    // The change check; a summary read before the shop's data had arrived only moves the baseline.
    QCoro::Task<> _watch(bool settled = true);
    // This device has the shop's data: false only while an online shop's first sync here runs.
    static bool _settled();
    QCoro::Task<> _tell(int id, QString headline, QString kind);
    // The one read of the alerts' data: the routed get, so a local shop reads its own store.
    static QCoro::Task<Json> _get(QString path, ApiClient::Query query = {});
    // Replaces that read (tests answer from a scripted service); empty: the routed get.
    static inline std::function<QCoro::Task<Json>(QString, ApiClient::Query)> fetchForTests;

    // Back to a fresh run (tests).
    void _reset();

Q_SIGNALS:
    void changed();

private:
    StockAlerts();
    qint64 count(const char* key) const;
    Counts currentCounts() const;

    Json m_summary = Json::object();
    qint64 m_requestSeq = 0;
    QPointer<QTimer> m_timer;
    std::optional<Counts> m_lastCounts;
    QString m_lastShopId;
};

}  // namespace kasro

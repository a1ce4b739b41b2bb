#include "app_state/stock_alerts.h"

#include "app_state/session.h"
#include "core/notify.h"
#include "core/perms.h"
#include "core/records.h"
#include "data/data_bus.h"
#include "data/repo.h"

namespace kasro {

namespace {
const QStringList kCountNames = {QStringLiteral("out"), QStringLiteral("low"), QStringLiteral("expiring"),
                                 QStringLiteral("expired")};

const QString kGeneralDetail = QStringLiteral("Open Kasro to see them.");

// The first three products of an alert's kind, names only.
ApiClient::Query namesQuery(const QString& kind) {
    ApiClient::Query query;
    query.insert(QStringLiteral("filter"), kind);
    query.insert(QStringLiteral("limit"), QStringLiteral("3"));
    query.insert(QStringLiteral("catalog"), QStringLiteral("0"));
    return query;
}

// Up to three names, ", ..." when there may be more; the general text when none came.
QString detailOf(const Json& answer) {
    const Json rows = answer.is_array() ? asList(answer) : asList(asMap(answer).value("rows", Json::array()));
    QStringList names;
    for (const Json& row : rows) names << asStr(row.value("name", Json()));
    if (names.isEmpty()) return kGeneralDetail;
    return names.join(QStringLiteral(", ")) + (names.size() == 3 ? QStringLiteral(", ...") : QString());
}

QString toastText(const QString& headline, const QString& detail) {
    if (detail.startsWith(QLatin1String("Open"))) return headline;
    return headline + QStringLiteral(": ") + detail;
}
}  // namespace

StockAlerts& StockAlerts::instance() {
    static StockAlerts* alerts = new StockAlerts;
    return *alerts;
}

StockAlerts::StockAlerts() {
    // Every committed change of the store's data (sale, purchase, count, sync pull) may move the counts.
    connect(&DataBus::instance(), &DataBus::changed, this, [this] { refresh(); });
}

qint64 StockAlerts::count(const char* key) const {
    const auto found = m_summary.find(key);
    return found == m_summary.end() ? 0 : asInt(*found);
}

qint64 StockAlerts::outOfStock() const { return count("out"); }
qint64 StockAlerts::low() const { return qMax<qint64>(0, count("low") - count("out")); }
qint64 StockAlerts::expiring() const { return count("expiring"); }
qint64 StockAlerts::expired() const { return count("expired_batches"); }

StockAlerts::Counts StockAlerts::currentCounts() const {
    Counts now;
    // Only products that had stock and lost it: one added without stock has not run out.
    const bool afterStock = m_summary.contains(std::string("out_after_stock"));
    now.insert(QStringLiteral("out"), afterStock ? count("out_after_stock") : outOfStock());
    now.insert(QStringLiteral("low"), low());
    now.insert(QStringLiteral("expiring"), expiring());
    now.insert(QStringLiteral("expired"), expired());
    return now;
}

qint64 StockAlerts::days() const {
    if (m_summary.contains(std::string("alert_days"))) return count("alert_days");
    return Session::instance().expiryAlertDays();
}

bool StockAlerts::_allowed() {
    const Session& s = Session::instance();
    return s.can(perm::inventory()) || s.can(perm::medicines());
}

QCoro::Task<Json> StockAlerts::_get(QString path, ApiClient::Query query) {
    if (fetchForTests) co_return co_await fetchForTests(std::move(path), std::move(query));
    co_return co_await ApiClient::instance().get(path, query);
}

QCoro::Task<> StockAlerts::refresh() {
    const qint64 n = ++m_requestSeq;
    if (!Session::instance().signedIn() || !_allowed()) {
        m_summary = Json::object();
        Q_EMIT changed();
        co_return;
    }
    // Until this device has synchronised the shop once, its products are still arriving (a new
    // branch): what a summary shows then is the baseline, not news. Read before the summary is asked
    // for, so the pass's own end cannot slip in between.
    const bool settled = _settled();
    try {
        const Json answer = co_await _get(QStringLiteral("/inventory/summary"));
        if (m_requestSeq != n) co_return;  // a newer refresh started meanwhile: its answer counts
        // An answer that is no summary at all counts as a failure: read as zero counts it would lower
        // the baseline, and the next real summary would tell every alert again.
        if (!answer.is_object()) co_return;
        m_summary = answer;
        Q_EMIT changed();
        co_await _watch(settled);
    } catch (...) {
        // Silent: the last summary stays.
    }
}

void StockAlerts::start() {
    stop();
    m_timer = new QTimer(this);
    m_timer->setInterval(kPeriodSeconds * 1000);
    connect(m_timer, &QTimer::timeout, this, [this] { refresh(); });
    m_timer->start();
}

void StockAlerts::stop() {
    if (m_timer) {
        m_timer->stop();
        delete m_timer.data();
    }
    m_timer = nullptr;
}

QString StockAlerts::_count(qint64 n, const QString& one, const QString& many) {
    if (n == 1) return one;
    QString text = many;
    return text.replace(QStringLiteral("{n}"), QString::number(n));
}

bool StockAlerts::_settled() {
    // A shop whose first synchronisation on this device is under way (entering a branch writes its
    // cursor, the pull moves it on, the pass's end stamps sync_last) is still receiving its products.
    const Session& s = Session::instance();
    const bool firstSync = s.isOnlineMode() && !s.setting(QStringLiteral("sync_cursor")).trimmed().isEmpty() &&
                           s.setting(QStringLiteral("sync_last")).trimmed().isEmpty();
    return !firstSync;
}

QCoro::Task<> StockAlerts::_watch(bool settled) {
    const QString shop = Session::instance().setting(QStringLiteral("shop_id"));
    const QString key = settingsKey(shop);
    if (!m_lastCounts || shop != m_lastShopId) {
        m_lastShopId = shop;
        m_lastCounts.reset();
        try {
            const Json settings = co_await RepoFrame::job(&RepoFrame::getSettings);
            const QString stored =
                settings.is_object() && settings.contains(toStd(key)) ? textOf(settings[toStd(key)]) : QString();
            if (!stored.trimmed().isEmpty()) {
                const Json decoded = Json::parse(toStd(stored));
                // Unreadable counts reset the baseline: this check then tells nothing.
                if (!decoded.is_object()) throw std::runtime_error("stored counts are not a map");
                Counts counts;
                for (auto it = decoded.begin(); it != decoded.end(); ++it)
                    counts.insert(toQString(it.key()), asInt(it.value()));
                m_lastCounts = counts;
            }
        } catch (...) {
            m_lastCounts.reset();
        }
    }
    const Counts now = currentCounts();
    const std::optional<Counts> before = m_lastCounts;
    m_lastCounts = now;

    // Kept in this order; an ordered map keeps it in the text.
    Json stored = Json::object();
    for (const QString& name : kCountNames) stored[toStd(name)] = now.value(name);
    try {
        Json map = Json::object();
        map[toStd(key)] = stored.dump();
        co_await RepoFrame::job(&RepoFrame::saveSettings, map);
    } catch (...) {
    }
    if (!before) co_return;  // the first summary seen for this shop only sets the baseline
    if (!settled) co_return;

    auto grew = [&](const QString& name) { return now.value(name) - before->value(name, 0); };
    if (const qint64 d = grew(QStringLiteral("out")); d >= 1) {
        co_await _tell(1,
                       _count(d, QStringLiteral("A product is now out of stock"),
                              QStringLiteral("{n} more products are now out of stock")),
                       QStringLiteral("out"));
    } else if (const qint64 l = grew(QStringLiteral("low")); l > 0) {
        co_await _tell(2,
                       _count(l, QStringLiteral("A product is now running low"),
                              QStringLiteral("{n} more products are now running low")),
                       QStringLiteral("low"));
    }
    const QString window = QString::number(days()) + QStringLiteral(" days");
    if (const qint64 d = grew(QStringLiteral("expiring")); d > 0) {
        co_await _tell(3,
                       _count(d, QStringLiteral("1 more batch now expires within ") + window,
                              QStringLiteral("{n} more batches now expire within ") + window),
                       QStringLiteral("expiry"));
    }
    if (const qint64 d = grew(QStringLiteral("expired")); d > 0) {
        co_await _tell(4, _count(d, QStringLiteral("1 batch has expired"), QStringLiteral("{n} batches have expired")),
                       QStringLiteral("expiry"));
    }
}

QCoro::Task<> StockAlerts::_tell(int id, QString headline, QString kind) {
    QString detail = kGeneralDetail;
    if (kind == QLatin1String("out") || kind == QLatin1String("low")) {
        try {
            // The products that ran out are those that had stock; a summary from before that count
            // names every product without stock.
            const bool ranOut = kind == QLatin1String("out") && m_summary.contains(std::string("out_after_stock"));
            detail = detailOf(
                co_await _get(QStringLiteral("/medicines"), namesQuery(ranOut ? QStringLiteral("ran_out") : kind)));
        } catch (...) {
            // The general detail stands.
        }
    }
    try {
        if (toast) toast(toastText(headline, detail));
    } catch (...) {
    }
    co_await Notify::show(id, headline, detail, kind);
}

void StockAlerts::_reset() {
    stop();
    m_summary = Json::object();
    m_requestSeq = 0;
    m_lastCounts.reset();
    m_lastShopId.clear();
    toast = {};
}

}  // namespace kasro

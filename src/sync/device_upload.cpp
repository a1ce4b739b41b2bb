// The one-time upload of a device's records to the service (SyncService::buildSnapshot and
// SyncService::uploadAll): local deletions first, then every row in one import, then only the rows
// the service now holds as they are marked sent.
#include <QCoroSignal>
#include <exception>

#include "app_state/session.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/records.h"
#include "data/api_client.h"
#include "data/repo_reports.h"
#include "data/store.h"
#include "data/sync_tables.h"
#include "sync/sync_service.h"

namespace kasro {

namespace {

// At most this many push requests of deletions per upload.
constexpr int kUploadPushes = 200;

QString uploadColumns(const SyncTable& t) {
    QStringList cols{QStringLiteral("uid"), QStringLiteral("updated_at")};
    cols << t.wireCols();
    return cols.join(QStringLiteral(", "));
}

// Worker: every row of the fourteen tables, read in one read transaction so they agree. With sent,
// each row's uid and time go there too, by table: all the marking after the import needs.
Json uploadTables(Db& db, Json* sent) {
    Json tables = Json::object();
    ReportsRepo::_read(db, [&] {
        for (const SyncTable& t : syncTables()) {
            Json rows = db.query(QStringLiteral("SELECT ") + uploadColumns(t) + QStringLiteral(" FROM ") + t.name);
            if (sent) {
                Json keys = Json::array();
                for (const Json& row : rows) keys.push_back(Json::array({row["uid"], row["updated_at"]}));
                (*sent)[toStd(t.name)] = std::move(keys);
            }
            tables[toStd(t.name)] = std::move(rows);
        }
    });
    return tables;
}

// Worker: marks sent exactly the rows the service received as they were read; a row changed since
// keeps its mark and goes with the next push.
void markUploaded(Db& db, const Json& sent) {
    db.transaction([&] {
        SyncService::_setFlag(db, 1);
        for (const SyncTable& t : syncTables()) {
            const auto found = sent.find(toStd(t.name));
            if (found == sent.end()) continue;
            const QString sql =
                QStringLiteral("UPDATE ") + t.name + QStringLiteral(" SET dirty = 0 WHERE uid = ? AND updated_at = ?");
            for (const Json& key : *found) db.run(sql, key);
        }
        SyncService::_setFlag(db, 0);
    });
}

}  // namespace

QCoro::Task<Json> SyncService::buildSnapshot(Json* sent) {
    Json doc = Json::object();
    doc["format"] = "kasro-data";
    doc["schema"] = 1;
    doc["exported_at"] = toStd(Clock::now().toUTC().toString(Qt::ISODateWithMs));
    Json shop = _profile();
    shop["profile_updated_at"] = Clock::nowMs();
    doc["shop"] = std::move(shop);
    auto read = Repo::call([sent](Db& db) { return uploadTables(db, sent); });
    doc["tables"] = co_await std::move(read);
    co_return doc;
}

QCoro::Task<> SyncService::_sendTombstones() {
    for (int request = 0; request < kUploadPushes; ++request) {
        auto read = Repo::call([](Db& db) { return _pushBatch(db, false); });
        Json changes = co_await std::move(read);
        if (changes.empty()) co_return;
        Json body = Json::object();
        body["client_now"] = Clock::nowMs();
        body["changes"] = changes;
        auto post = ApiClient::instance().remotePost(QStringLiteral("/sync/push"), body);
        const Json answer = co_await std::move(post);
        if (!answer.is_object() || answer.value("ok", Json()) != Json(true)) throw _badAnswer(answer);
        // The import and the pull from the start that follow settle any refusal: no verdict applied here.
        auto drop = Repo::call([changes = std::move(changes)](Db& db) { _markPushed(db, changes, Json::array()); });
        co_await std::move(drop);
        _saveShopState(answer);
    }
}

QCoro::Task<> SyncService::uploadAll() {
    // No pass may run meanwhile: its push would mark rows and its pull move the cursor under us.
    while (m_busy) co_await qCoro(this, &SyncService::passEnded);
    m_busy = true;
    std::exception_ptr failure;
    try {
        auto deletions = _sendTombstones();
        co_await std::move(deletions);
        Json sent = Json::object();
        auto snapshot = buildSnapshot(&sent);
        Json doc = co_await std::move(snapshot);
        Json body = Json::object();
        body["mode"] = "merge";
        body["data"] = std::move(doc);
        auto post = ApiClient::instance().remotePost(QStringLiteral("/sync/import"), std::move(body));
        Json answer = co_await std::move(post);
        // A body that is no JSON at all (a proxy's or portal's page) is no sign that the service took
        // the records: marking them sent would keep them off the service for good.
        if (answer.is_null()) throw _badAnswer(answer);
        if (!answer.is_object()) answer = Json::object();
        auto mark = Repo::call([sent = std::move(sent)](Db& db) { markUploaded(db, sent); });
        co_await std::move(mark);
        _saveShopState(answer);
        auto save = Session::instance().saveSettings(oneSetting(QStringLiteral("sync_cursor"), QStringLiteral("0")));
        co_await std::move(save);
        if (m_books.uploadTo) {
            // One books upload at a time: two side by side would both post the vouchers not yet marked.
            while (m_booksBusy) co_await qCoro(this, &SyncService::booksEnded);
            auto books = _uploadBooks(false);
            co_await std::move(books);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    m_busy = false;
    const bool wanted = m_again;
    m_again = false;
    auto count = _countPending();
    co_await std::move(count);
    Q_EMIT updated();
    Q_EMIT passEnded();
    if (failure) {
        // A pass asked for meanwhile still runs.
        if (wanted && m_running) startDetached(sync());
        std::rethrow_exception(failure);
    }
    if (m_running) {
        auto pass = sync();
        co_await std::move(pass);
    }
}

}  // namespace kasro

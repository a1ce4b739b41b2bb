// A headless device for the end-to-end sync tests: one process, its own data folder (KASRO_DATA_DIR)
// and service (KASRO_API_BASE), driven one line at a time on stdin. Every command answers one line:
// "ok " and a JSON value, or "error " and the message.
//
//   signin <login> <password>      product <name> <stock>      rename <product uid> <name>
//   sell <product uid> <qty>       sale <sale uid>              sync
//   customer <name> <phone>        forget <customer uid>        rows <SELECT ...>        quit
#include <QCoreApplication>
#include <iostream>
#include <string>

#include "app_state/session.h"
#include "core/kit_timer.h"
#include "core/records.h"
#include "data/settings_seams.h"
#include "data/store.h"
#include "platform/platform_registry.h"
#include "support/coro.h"
#include "sync/store_hooks.h"
#include "sync/sync_service.h"
#include "sync/sync_steps.h"

namespace kasro {
namespace {

// The keyring of this process only: the token never reaches a file.
class MemoryKeyring : public SecureStorage {
public:
    QCoro::Task<SecureResult> read(QString key) override { co_return SecureResult{true, m_values.value(key), {}}; }
    QCoro::Task<SecureResult> write(QString key, QString value) override {
        m_values.insert(key, value);
        co_return SecureResult{true, std::nullopt, {}};
    }
    QCoro::Task<SecureResult> remove(QString key) override {
        m_values.remove(key);
        co_return SecureResult{true, std::nullopt, {}};
    }

private:
    QHash<QString, QString> m_values;
};

Json product(const QString& name, double stock) {
    const Json body{{"name", name}, {"price", 100}};
    const QString uid = textOf(test::runTask(Repo::job(&Repo::saveMedicine, body, std::optional<QString>()))["uid"]);
    test::runTask(Repo::write([uid, stock](Txn& t) {
        const Json batch{
            {"medicine_uid", uid}, {"batch_no", "B1"}, {"cost", 60}, {"price", 100}, {"received_at", Repo::toDb()}};
        const QString batchUid = t.insert(QStringLiteral("batches"), batch);
        Repo::_move(t, uid, batchUid, QStringLiteral("opening"), Repo::toDb(), QString(), stock);
    }));
    return uid;
}

Json run(const QString& command, const QStringList& args) {
    const auto arg = [&args](int i) { return i < args.size() ? args[i] : QString(); };
    if (command == QLatin1String("signin")) {
        test::runTask(Session::instance().signIn(arg(0), arg(1)));
        return Session::instance().isOnlineMode();
    }
    if (command == QLatin1String("product")) return product(arg(0), arg(1).toDouble());
    if (command == QLatin1String("rename")) {
        const Json body{{"name", arg(1)}, {"price", 100}};
        return test::runTask(Repo::job(&Repo::saveMedicine, body, std::optional<QString>(arg(0))));
    }
    if (command == QLatin1String("age")) {
        // Moves the product's last edit the given milliseconds back, as if made that much earlier: a
        // test orders edits of two devices this way instead of by real time, whose reading on each
        // device is only an estimate of the service's clock.
        const QString uid = arg(0);
        const qint64 ms = arg(1).toLongLong();
        auto aging = [uid, ms](Db& db) {
            db.run(QStringLiteral("UPDATE sync_flag SET applying = 1"));  // no fresh stamp for this change
            db.run(QStringLiteral("UPDATE medicines SET updated_at = updated_at - ? WHERE uid = ?"),
                   Json::array({ms, toStd(uid)}));
            db.run(QStringLiteral("UPDATE sync_flag SET applying = 0"));
            return db.scalar(QStringLiteral("SELECT dirty FROM medicines WHERE uid = ?"), Json::array({toStd(uid)}));
        };
        return test::runTask(Repo::call(aging));
    }
    if (command == QLatin1String("sell")) {
        const Json body{{"lines", Json::array({Json{{"medicine_uid", arg(0)}, {"qty", arg(1).toDouble()}}})}};
        return textOf(test::runTask(Repo::job(&Repo::createSale, body, SaleRights{true, true, true}))["uid"]);
    }
    if (command == QLatin1String("customer")) {
        const Json body{{"name", arg(0)}, {"phone", arg(1)}};
        return textOf(test::runTask(Repo::job(&Repo::saveCustomer, body, std::optional<QString>()))["uid"]);
    }
    if (command == QLatin1String("forget")) return test::runTask(Repo::job(&Repo::deleteCustomer, arg(0)));
    if (command == QLatin1String("sale")) return test::runTask(Repo::job(&Repo::sale, arg(0)));
    if (command == QLatin1String("sync")) {
        // A pass still under way (the sign-in's first, or one its books upload or a change asked for)
        // would turn this one into a mere request for another; this pass must be the one answered.
        SyncService& sync = SyncService::instance();
        test::waitUntil([&sync] { return !sync.busy(); });
        test::runTask(sync.sync(true));
        return sync.pending();
    }
    if (command == QLatin1String("rows")) {
        const QString sql = args.join(QLatin1Char(' '));
        if (!sql.startsWith(QLatin1String("SELECT "))) throw std::runtime_error("only SELECT reads the tables");
        return test::runTask(Repo::call([sql](Db& db) { return db.query(sql); }));
    }
    throw std::runtime_error("unknown command");
}

}  // namespace
}  // namespace kasro

int main(int argc, char** argv) {
    using namespace kasro;
    QCoreApplication app(argc, argv);
    // Passes run only on the "sync" command: the change and periodic timers wait on a clock nobody
    // moves, so a loaded machine cannot start a pass of its own in the middle of a test's steps.
    KitTimer::setManualClock(true);
    PlatformRegistry::instance().setSecureStorage(std::make_unique<MemoryKeyring>());
    installSettingsSeams();
    installRouterSeam();
    installStoreHooks();
    installSyncSteps();
    test::runTask(Session::instance().restore());
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        const QString command = words.takeFirst();
        if (command == QLatin1String("quit")) break;
        try {
            const Json answer = run(command, words);
            test::settle();  // the queued change hook and what else is already posted
            std::cout << "ok " << answer.dump() << std::endl;
        } catch (const ApiException& e) {
            std::cout << "error " << e.message.toStdString() << std::endl;
        } catch (const std::exception& e) {
            std::cout << "error " << e.what() << std::endl;
        }
    }
    test::runTask(SyncService::instance().stop());
    return 0;
}

// kasro-service: stands in for the maker's service on this machine.
//   kasro-service [--data DIR] [--host ADDR] [--port N] [--no-email-verify]
//   kasro-service --data DIR set-mode SHOP_ID online|offline
//   kasro-service --data DIR load-catalog FILE.json
//   kasro-service --data DIR publish-update FILE --version V --build N [--min-build N] [--notes TEXT]
//   kasro-service --data DIR answer-request ID TEXT
//   kasro-service --data DIR close-request ID
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <iostream>
#include <thread>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "service.h"

namespace {

std::atomic<bool> g_stopAsked{false};

void onSignal(int) { g_stopAsked = true; }

int usage() {
    std::cerr << "usage: kasro-service [--data DIR] [--host ADDR] [--port N] [--no-email-verify]\n"
                 "       kasro-service --data DIR set-mode SHOP_ID online|offline\n"
                 "       kasro-service --data DIR load-catalog FILE.json\n"
                 "       kasro-service --data DIR publish-update FILE --version V --build N [--min-build N] "
                 "[--notes TEXT]\n"
                 "       kasro-service --data DIR answer-request ID TEXT\n"
                 "       kasro-service --data DIR close-request ID\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    // The files hold logins and the log holds e-mail codes: for this user's eyes only.
    umask(077);
#endif
    QCoreApplication app(argc, argv);
    kasro::service::Options options;
    QStringList rest;
    QString version;
    QString notes;
    qint64 build = -1;
    qint64 minBuild = 0;
    const auto whole = [](const QString& text, qint64* out) {
        bool ok = false;
        *out = text.toLongLong(&ok);
        return ok && *out >= 0;
    };
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--data") && hasValue)
            options.dataDir = args[++i];
        else if (a == QLatin1String("--host") && hasValue)
            options.host = args[++i];
        else if (a == QLatin1String("--port") && hasValue) {
            bool ok = false;
            options.port = args[++i].toInt(&ok);
            if (!ok || options.port < 0 || options.port > 65535) return usage();
        } else if (a == QLatin1String("--version") && hasValue)
            version = args[++i];
        else if (a == QLatin1String("--notes") && hasValue)
            notes = args[++i];
        else if (a == QLatin1String("--build") && hasValue) {
            if (!whole(args[++i], &build)) return usage();
        } else if (a == QLatin1String("--min-build") && hasValue) {
            if (!whole(args[++i], &minBuild)) return usage();
        } else if (a == QLatin1String("--no-email-verify"))
            options.emailVerify = false;
        else if (a.startsWith(QLatin1String("--")))
            return usage();
        else
            rest << a;
    }
    if (options.dataDir.isEmpty())
        options.dataDir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                              .filePath(QStringLiteral("Kasro/service"));

    kasro::service::Service service(options);
    try {
        service.open();
        if (!rest.isEmpty()) {
            if (rest[0] == QLatin1String("set-mode") && rest.size() == 3) {
                service.setMode(rest[1].toLongLong(), rest[2]);
                std::cout << "mode set" << std::endl;
                return 0;
            }
            if (rest[0] == QLatin1String("load-catalog") && rest.size() == 2) {
                const int n = service.loadCatalog(rest[1]);
                std::cout << n << " catalogue rows loaded" << std::endl;
                return 0;
            }
            if (rest[0] == QLatin1String("publish-update") && rest.size() == 2 && build >= 0 && !version.isEmpty()) {
                service.publishUpdate(rest[1], version, build, minBuild, notes);
                std::cout << "update published" << std::endl;
                return 0;
            }
            qint64 requestId = -1;
            if (rest[0] == QLatin1String("answer-request") && rest.size() == 3 && whole(rest[1], &requestId)) {
                service.answerRequest(requestId, rest[2]);
                std::cout << "request answered" << std::endl;
                return 0;
            }
            if (rest[0] == QLatin1String("close-request") && rest.size() == 2 && whole(rest[1], &requestId)) {
                service.closeRequest(requestId);
                std::cout << "request closed" << std::endl;
                return 0;
            }
            return usage();
        }
    } catch (const kasro::ApiException& e) {
        std::cerr << e.message.toStdString() << std::endl;
        return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }

    // This service sends no mail: a user signing up needs to know where to read the code.
    std::cerr << "kasro-service: e-mail codes are not sent; each one is written here and to "
              << QDir(options.dataDir).filePath(QStringLiteral("service.log")).toStdString() << std::endl;

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Requests are answered on the server's own threads; this thread runs Qt's event loop, so that what
    // the app's data code posts to it (change signals after books writes) is delivered.
    std::atomic<bool> ok{true};
    std::thread server([&] {
        ok = service.run([](int port) {
            // Tests and scripts/run read this line to learn the port.
            std::cout << "listening on port " << port << std::endl;
        });
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (g_stopAsked) service.stop();
    });
    watch.start(100);
    app.exec();
    service.stop();
    server.join();
    if (!ok) {
        std::cerr << "kasro-service: could not listen on " << options.host.toStdString() << ":" << options.port
                  << std::endl;
        return 1;
    }
    return 0;
}

// The service's front: the server made ready, every route family registered on it, then listening.
#include <httplib.h>

#include <QDir>
#include <QFile>

#include "data/parse_json.h"
#include "service.h"

namespace kasro::service {

bool Service::run(const std::function<void(int)>& onListening) {
    prepare();
    routes();
    return listen(onListening);
}

void Service::routes() {
    // Health takes no lock: the connectivity gate keeps polling while a long import runs.
    m_server->Get("/api/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":"ok","app":"Kasro"})", "application/json");
    });
    on("GET", "/public/config", [this](const httplib::Request&, httplib::Response&) {
        Json support = Json::object();
        QFile f(QDir(m_options.dataDir).filePath(QStringLiteral("support.json")));
        if (f.open(QIODevice::ReadOnly)) {
            const Json read = parseJson(f.read(64 * 1024));
            if (read.is_object()) support = read;
        }
        return Json{{"email_verify", m_options.emailVerify}, {"support", support}};
    });
    authRoutes();
    shopRoutes();
    teamRoutes();
    branchRoutes();
    syncRoutes();
    mediaRoutes();
    booksRoutes();
    webRoutes();
}

}  // namespace kasro::service

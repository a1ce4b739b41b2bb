// Runs kasro-service on an ephemeral port in the test's temporary folder and talks to it over HTTP.
#pragma once

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

#include "core/json.h"
#include "support/temp_dir.h"

namespace kasro::test {

// status stays 0 when the request got no response at all.
struct Reply {
    int status = 0;
    // Parsed without exceptions: a body that is not JSON becomes a discarded value, and raw keeps
    // the text for failure messages.
    Json body;
    std::string raw;
    // Empty when the body is not an object or has no code field.
    QString code() const { return body.is_object() && body.contains("code") ? body["code"].get<QString>() : QString(); }
    QString message() const {
        return body.is_object() && body.contains("message") ? body["message"].get<QString>() : QString();
    }
};

// The program itself, started in a folder of its own on an ephemeral port.
class LocalService {
public:
    explicit LocalService(QString dataDir) : m_dataDir(std::move(dataDir)) {}
    // Stops the process, so the program does not keep running after its fixture is gone.
    ~LocalService() { stop(); }

    // extra is appended after the fixed --data and --port arguments.
    void start(const QStringList& extra = {}) {
        m_proc = std::make_unique<QProcess>();
        m_proc->setProgram(QStringLiteral(KASRO_SERVICE_FILE));
        m_proc->setArguments(
            QStringList{QStringLiteral("--data"), m_dataDir, QStringLiteral("--port"), QStringLiteral("0")} + extra);
        // Keeping standard error separate leaves it out of the port search and available for the
        // failure message.
        m_proc->setProcessChannelMode(QProcess::SeparateChannels);
        m_proc->start();
        // No deadlines: a loaded machine may take long to start the program, and one that never
        // answers is a hung test, which the test main's per-test time-out stops and names. A program
        // that ends instead fails here at once, with what it wrote.
        ASSERT_TRUE(m_proc->waitForStarted(-1)) << m_proc->errorString().toStdString();
        // The whole trimmed line must match, so other output that mentions a port is ignored.
        const QRegularExpression listening(QStringLiteral("^listening on port (\\d+)$"));
        QByteArray out;
        for (;;) {
            // Whole lines only: a line may come in pieces.
            const qsizetype end = out.lastIndexOf('\n');
            // Until a newline arrives, end is -1 and is clamped to 0, so nothing is scanned; an
            // unfinished last line waits for more bytes, and each pass rescans every whole line
            // from the start.
            for (const QByteArray& line : out.left(std::max<qsizetype>(end, 0)).split('\n'))
                if (const auto m = listening.match(QString::fromUtf8(line).trimmed()); m.hasMatch()) {
                    port = m.captured(1).toInt();
                    return;
                }
            // Returns false once no more output can come, for example when the program has ended,
            // which leads to the failure below.
            if (!m_proc->waitForReadyRead(-1)) break;
            out += m_proc->readAllStandardOutput();
        }
        FAIL() << "the service ended without its port line: " << out.toStdString()
               << m_proc->readAllStandardError().toStdString();
    }

    void stop() {
        if (!m_proc) return;
        // Asks the program to end, and kills it only if it has not finished within 5 seconds.
        m_proc->terminate();
        if (!m_proc->waitForFinished(5000)) {
            m_proc->kill();
            m_proc->waitForFinished(5000);
        }
        // After the reset a second stop returns at once, so the destructor can call it again.
        m_proc.reset();
    }

    const QString& dataDir() const { return m_dataDir; }
    // The base already includes /api.
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(port); }

    QByteArray logText() const {
        // A missing log gives empty bytes rather than an error.
        QFile f(QDir(m_dataDir).filePath(QStringLiteral("service.log")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The last e-mail code the log holds for that address.
    QString codeFor(const QString& email) const {
        // Stays empty when the log has no code for that address.
        QString code;
        // The address is escaped, so its dots match only dots, and the code must be exactly six
        // digits.
        const QRegularExpression re(QStringLiteral("e-mail to ") + QRegularExpression::escape(email) +
                                    QStringLiteral(": .* code is (\\d{6})"));
        auto it = re.globalMatch(QString::fromUtf8(logText()));
        while (it.hasNext()) code = it.next().captured(1);
        return code;
    }

    int port = 0;

private:
    QString m_dataDir;
    std::unique_ptr<QProcess> m_proc;
};

class ServiceTest : public TempDirTest {
protected:
    // Every test starts the service before its body and stops it afterwards.
    void SetUp() override { start(); }
    void TearDown() override { stop(); }

    // Can be called again after stop, for example with extra arguments; the client is rebuilt
    // because the port changes each time.
    void start(const QStringList& extra = {}) {
        m_service.start(extra);
        port = m_service.port;
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        // Allows each request 30 seconds to answer.
        client->set_read_timeout(30, 0);
    }
    void stop() { m_service.stop(); }

    QString dataDir() const { return m_service.dataDir(); }

    // Runs the program once more with an admin command on the same folder, for as long as it takes.
    int admin(const QStringList& args) {
        // Unlike the service run, this one gets no --port; it shares the data folder and blocks
        // until the program ends.
        QProcess p;
        p.start(QStringLiteral(KASRO_SERVICE_FILE), QStringList{QStringLiteral("--data"), dataDir()} + args);
        p.waitForFinished(-1);
        return p.exitCode();
    }

    QByteArray logText() const { return m_service.logText(); }
    QString codeFor(const QString& email) const { return m_service.codeFor(email); }

    Reply send(const std::string& method, const std::string& path, const std::string& body, const QString& token = {},
               const std::string& type = "application/json") {
        httplib::Headers headers{{"Accept", "application/json"}};
        if (!token.isEmpty()) headers.emplace("Authorization", "Bearer " + token.toStdString());
        // rfind at position 0 is a prefix test: paths under /downloads are sent as they are, and
        // every other path gets /api in front.
        const std::string full = path.rfind("/downloads", 0) == 0 ? path : "/api" + path;
        // Any method other than GET, POST or PUT is sent as DELETE.
        httplib::Result r = method == "GET"    ? client->Get(full, headers)
                            : method == "POST" ? client->Post(full, headers, body, type)
                            : method == "PUT"  ? client->Put(full, headers, body, type)
                                               : client->Delete(full, headers);
        Reply out;
        // On a connection failure the default Reply comes back, with status 0.
        if (!r) return out;
        out.status = r->status;
        out.raw = r->body;
        out.body = Json::parse(r->body, nullptr, false);
        return out;
    }
    Reply get(const std::string& path, const QString& token = {}) { return send("GET", path, {}, token); }
    Reply post(const std::string& path, const Json& body, const QString& token = {}) {
        return send("POST", path, body.dump(), token);
    }
    Reply put(const std::string& path, const Json& body, const QString& token = {}) {
        return send("PUT", path, body.dump(), token);
    }
    Reply del(const std::string& path, const QString& token = {}) { return send("DELETE", path, {}, token); }
    Reply multipart(const std::string& path, const httplib::MultipartFormDataItems& items, const QString& token) {
        httplib::Headers headers{{"Authorization", "Bearer " + token.toStdString()}};
        // Always adds /api and the Authorization header; raw is not filled here, only status and
        // body.
        auto r = client->Post("/api" + path, headers, items);
        Reply out;
        if (!r) return out;
        out.status = r->status;
        out.body = Json::parse(r->body, nullptr, false);
        return out;
    }

    struct Account {
        QString token;
        qint64 shopId = 0;
        qint64 userId = 0;
        Json answer;
    };

    // Signs a new shop up through the e-mail code of the log.
    Account signUp(const QString& email, const QString& mode = QStringLiteral("online"),
                   const QString& password = QStringLiteral("secret-pass")) {
        // The code request must come first, because codeFor reads the code it writes to the log.
        EXPECT_EQ(post("/auth/email-code", {{"email", email}, {"purpose", "signup"}}).status, 200);
        const Reply r =
            post("/auth/signup", {{"shop_name", QString(QStringLiteral("Shop of ") + email.left(email.indexOf('@')))},
                                  {"owner_name", "Owner Name"},
                                  {"phone", "0300 1234567"},
                                  {"email", email},
                                  {"password", password},
                                  {"mode", mode},
                                  {"email_code", codeFor(email)},
                                  {"client", "mobile"},
                                  {"device", "Windows test"}});
        EXPECT_EQ(r.status, 200) << r.raw;
        return accountOf(r);
    }

    Account login(const QString& email, const QString& password) {
        const Reply r = post("/auth/login", {{"login", email}, {"password", password}, {"client", "mobile"}});
        EXPECT_EQ(r.status, 200) << r.raw;
        return accountOf(r);
    }

    // Adds a person to the owner's current shop and signs that person in.
    Account staff(const Account& owner, const QString& email, const QString& role) {
        const Reply r = post(
            "/team",
            {{"name", "Staff Person"}, {"email", email}, {"role", role}, {"active", true}, {"password", "staff-pass"}},
            owner.token);
        EXPECT_EQ(r.status, 200) << r.raw;
        // Logs in with the same password the post above set.
        return login(email, QStringLiteral("staff-pass"));
    }

    static Account accountOf(const Reply& r) {
        Account a;
        // A body that is not an object gives an empty token and zero ids, which callers detect
        // through token.isEmpty().
        if (!r.body.is_object()) return a;
        a.answer = r.body;
        // A reply without a token gives an empty one.
        a.token = r.body.value("token", std::string()).c_str();
        if (r.body.contains("shop")) a.shopId = r.body["shop"].value("id", qint64(0));
        if (r.body.contains("user")) a.userId = r.body["user"].value("id", qint64(0));
        return a;
    }

    int port = 0;
    std::unique_ptr<httplib::Client> client;

private:
    // The service's data lives in a "service" folder inside the test's temporary folder.
    LocalService m_service{tempPath(QStringLiteral("service"))};
};

}  // namespace kasro::test

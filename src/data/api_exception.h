#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace kasro {

// The one error of every data operation: a sentence for the user, a machine code and an HTTP-like status.
class ApiException : public std::exception {
public:
    ApiException(QString message, QString code, int status)
        : message(std::move(message)), code(std::move(code)), status(status), m_what(this->message.toUtf8()) {}

    bool isNetwork() const { return code == QLatin1String("network"); }
    const char* what() const noexcept override { return m_what.constData(); }

    QString message;
    QString code;
    int status = 0;
    // The failed answer was the service's own JSON (a refusal by a reachable service), not a page of
    // some other server on the way. Kept with the error: another request may answer meanwhile.
    bool answeredJson = false;

    static ApiException timeout() {
        return {QStringLiteral("The server is taking too long to answer. Please try again."), QStringLiteral("network"),
                0};
    }
    // The general sentence of a failure that carries no sentence of its own.
    static QString generalMessage() { return QStringLiteral("Something went wrong. Please try again."); }
    static ApiException general(QString code = QStringLiteral("error"), int status = 0) {
        return {generalMessage(), std::move(code), status};
    }
    static ApiException offline() {
        return {QStringLiteral("No internet connection. Check your network and try again."), QStringLiteral("network"),
                0};
    }

private:
    QByteArray m_what;
};

}  // namespace kasro

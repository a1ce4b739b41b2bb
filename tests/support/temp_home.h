// A home folder of the test's own while it lives: HOME moves to a temporary folder and no user-dirs
// file is read, so the documents folder (backups) is <home>/Documents and two runs of the suite at
// once never share a file. Back to the old values when it goes.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

namespace kasro::test {

class TempHome {
public:
    TempHome() : m_oldHome(qgetenv("HOME")), m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(m_home.path()).filePath(QStringLiteral(".config")).toUtf8());
    }
    ~TempHome() {
        qputenv("HOME", m_oldHome);
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    bool isValid() const { return m_home.isValid(); }
    QString path() const { return m_home.path(); }
    // Where the documents folder lies under this home.
    QString documents() const { return QDir(m_home.path()).filePath(QStringLiteral("Documents")); }

private:
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    bool m_hadConfig;
    QByteArray m_oldConfig;
};

}  // namespace kasro::test

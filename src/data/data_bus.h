#pragma once

#include <QObject>

namespace kasro {

// The app-wide signal that stored data changed and views should reload. No payload.
class DataBus : public QObject {
    Q_OBJECT
public:
    static DataBus& instance();
    qint64 revision() const { return m_revision; }
    void bump();

Q_SIGNALS:
    void changed();

private:
    qint64 m_revision = 0;
};

}  // namespace kasro

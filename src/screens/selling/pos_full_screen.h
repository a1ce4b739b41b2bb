// Full-screen selling: the selling page without side menu, header and banner.
#pragma once

#include <QObject>

namespace kasro {

class PosFullScreen : public QObject {
    Q_OBJECT
public:
    static PosFullScreen& instance();
    static bool active() { return instance().m_active; }
    static void setActive(bool on);
    static void exit() { setActive(false); }

Q_SIGNALS:
    void changed(bool active);

private:
    PosFullScreen() = default;
    bool m_active = false;
};

}  // namespace kasro

// The process-wide full-screen switch of the selling screen: the home shell hides its frame while it
// is on and the selling screen shows its full-screen layout.
#pragma once

#include <QObject>

namespace kasro {

// A bool that tells its listeners when it changes.
class BoolNotifier : public QObject {
    Q_OBJECT
public:
    explicit BoolNotifier(bool value = false, QObject* parent = nullptr) : QObject(parent), m_value(value) {}
    bool value() const { return m_value; }
    // Tells the listeners only when the value changes.
    void setValue(bool value);

Q_SIGNALS:
    void changed(bool value);

private:
    bool m_value;
};

class PosFullScreen {
public:
    PosFullScreen() = delete;
    // False at start; lives for the process.
    static BoolNotifier& active();
    static void toggle();
    static void exit();
};

}  // namespace kasro

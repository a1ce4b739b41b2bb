// KitTimer: the timer of the kit's toasts and debounces and of the connectivity gate's and the sync
// service's polling. It runs on Qt's clock; a test turns on the manual clock and moves it on itself
// (advance), so no test waits in real time for a toast to go, a search to be reported or a poll.
#pragma once

#include <QObject>
#include <QTimer>

namespace kasro {

class KitTimer : public QObject {
    Q_OBJECT
public:
    explicit KitTimer(QObject* parent = nullptr);
    ~KitTimer() override;

    // (Re)starts the wait; timeout() follows after ms, once, or every ms when repeating.
    void start(int ms);
    void stop();
    bool isActive() const;
    // One-shot (the default) or repeating.
    void setSingleShot(bool single);
    bool isSingleShot() const { return m_single; }
    // The wait of the last start.
    int interval() const { return m_interval; }

    // Tests: while the manual clock is on, timers started from then on fire only in advance(). Turning
    // it off drops the waits it holds. UI thread only.
    static void setManualClock(bool on);
    static bool manualClock();
    // Moves the manual clock on by ms, firing every timer that falls due on the way, earliest first
    // (in start order when due together); a timer started by a timeout is counted from that moment.
    static void advance(int ms);

Q_SIGNALS:
    void timeout();

private:
    QTimer m_qtimer;
    bool m_single = true;
    int m_interval = 0;
    bool m_manual = false;  // waiting on the manual clock
    qint64 m_due = 0;       // manual clock time at which it fires
    quint64 m_order = 0;    // start order, for timers due together
};

}  // namespace kasro

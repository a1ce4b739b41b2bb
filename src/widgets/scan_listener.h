// Catches keyboard-wedge scanner bursts anywhere in the window of the widget it wraps.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "data/scan.h"

class QKeyEvent;

namespace kasro {

// Wraps a screen: a burst of fast keys ended by Enter, typed while the focus is not in a text field,
// reaches onScan. It listens through an application-wide event filter, acting once per key press (at
// its delivery to the focus widget, or to the window when nothing has the focus), and is silent
// while its window is inactive, a modal dialog or popup is open, a sheet, confirmation or pushed page
// covers it, or the online gate blocks the app. Only the Enter that completes a code is eaten.
class KeyboardScanListener : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardScanListener(std::function<void(const QString&)> onScan, QWidget* child = nullptr,
                                  QWidget* parent = nullptr);
    ~KeyboardScanListener() override;

    QWidget* child() const { return m_child; }
    const ScanBurst& burst() const { return m_burst; }

    // Whether something covers the listener or the window cannot take scans now.
    bool silenced() const;
    // Whether the focus widget is a text-editing field or lies inside one.
    static bool typingInField();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool onKey(QObject* watched, QKeyEvent* event);

    std::function<void(const QString&)> m_onScan;
    QPointer<QWidget> m_child;
    ScanBurst m_burst;
};

}  // namespace kasro

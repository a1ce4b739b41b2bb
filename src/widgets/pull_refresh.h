// Pulling a scroll area down from its top and letting go runs a refresh, as a list does on a phone.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractScrollArea;

namespace kasro {

class PullToRefresh : public QObject {
public:
    // Watches the area's viewport; a press at the top scroll position, a drag of at least kDistance
    // down and the release call onPull. The release of a pull is not a tap on what lies under it.
    PullToRefresh(QAbstractScrollArea* area, std::function<void()> onPull);
    static constexpr int kDistance = 64;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractScrollArea* m_area;
    // Compared by address: while the area is being destroyed its viewport still sends events.
    QPointer<QWidget> m_viewport;
    std::function<void()> m_onPull;
    std::optional<int> m_from;
    bool m_armed = false;
};

}  // namespace kasro

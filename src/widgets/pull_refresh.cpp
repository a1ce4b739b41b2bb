/*
 * An event filter on a scroll area's viewport follows one mouse gesture at a time: a left press
 * while the vertical bar sits at its minimum records a start height, each move arms or disarms
 * against kDistance, and the release calls onPull once and is swallowed when armed.
 */
#include "widgets/pull_refresh.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>

namespace kasro {

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, std::function<void()> onPull)
    : QObject(area), m_area(area), m_viewport(area->viewport()), m_onPull(std::move(onPull)) {
    m_viewport->installEventFilter(this);
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    // Events of any other watched object pass through untouched.
    if (!m_viewport || watched != m_viewport.data()) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QScrollBar* bar = m_area->verticalScrollBar();
            // A new press drops any arm left over from an earlier gesture.
            m_armed = false;
            if (e->button() == Qt::LeftButton && bar->value() == bar->minimum())
                m_from = int(e->position().y());
            else
                m_from.reset();
            break;
        }
        case QEvent::MouseMove:
            // Recomputed on every move, so dragging back up disarms: a press at y 10 is armed from
            // y 74 on, and a move back to y 60 disarms it again.
            if (m_from) m_armed = static_cast<QMouseEvent*>(event)->position().y() - *m_from >= kDistance;
            break;
        case QEvent::MouseButtonRelease: {
            const bool pulled = m_from && m_armed;
            m_from.reset();
            m_armed = false;
            if (pulled) {
                if (m_onPull) m_onPull();
                // Returning true keeps the release from reaching the viewport, so whatever lies
                // under the finger gets no click.
                return true;
            }
            break;
        }
        default:
            break;
    }
    return false;
}

}  // namespace kasro

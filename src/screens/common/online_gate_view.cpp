/*
 * Lays the connect screen over the content while OnlineGate reports it blocked. Both widgets sit
 * in one stacked layout in StackAll mode, so the content stays shown and keeps its state
 * underneath. sync runs on each change signal and once at construction, disabling the content and
 * remembering its focus when covering, and enabling it and restoring that focus when uncovering.
 */
#include "screens/common/online_gate_view.h"

#include <QApplication>
#include <QStackedLayout>

#include "screens/common/connect_screen.h"
#include "sync/online_gate.h"
#include "widgets/kit_button.h"

namespace kasro {

OnlineGateView::OnlineGateView(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
    m_stack = new QStackedLayout(this);
    m_stack->setStackingMode(QStackedLayout::StackAll);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_child);
    m_cover = new ConnectScreen;
    m_stack->addWidget(m_cover);
    m_stack->setCurrentWidget(m_child);
    m_cover->hide();
    connect(&OnlineGate::instance(), &OnlineGate::changed, this, &OnlineGateView::sync);
    sync();
}

void OnlineGateView::sync() {
    const bool covered = OnlineGate::instance().blocked();
    // Repeated signals with no change in state do nothing, so focus is saved and restored once per
    // cover.
    if (covered == m_covered) return;
    m_covered = covered;
    if (covered) {
        QWidget* focus = QApplication::focusWidget();
        m_lastFocus = focus && m_child->isAncestorOf(focus) ? focus : nullptr;
        // A disabled subtree holds no focus and gets no keys: scanners and shortcuts cannot reach it.
        m_child->setEnabled(false);
        m_stack->setCurrentWidget(m_cover);
        m_cover->show();
        m_cover->raise();
        m_cover->setFocus(Qt::OtherFocusReason);
    } else {
        m_cover->hide();
        m_stack->setCurrentWidget(m_child);
        m_child->setEnabled(true);
        // The remembered widget may have been deleted, which turns the pointer null, or disabled
        // meanwhile; then the content itself takes focus.
        if (m_lastFocus && m_lastFocus->isEnabled())
            m_lastFocus->setFocus(Qt::OtherFocusReason);
        else
            m_child->setFocus(Qt::OtherFocusReason);
        m_lastFocus = nullptr;
    }
}

}  // namespace kasro

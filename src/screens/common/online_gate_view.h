// Wraps the application's content and lays the connect screen over it while the connectivity gate
// has the service down. The content stays in place underneath, keeping its state, but can take no
// focus or keys until the cover goes.
#pragma once

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace kasro {

class ConnectScreen;

class OnlineGateView : public QWidget {
    Q_OBJECT
public:
    explicit OnlineGateView(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    ConnectScreen* cover() const { return m_cover; }
    bool covered() const { return m_covered; }

    void sync();

private:
    QWidget* m_child;
    ConnectScreen* m_cover;
    QStackedLayout* m_stack;
    bool m_covered = false;
    // Where the focus was inside the content when the cover came.
    QPointer<QWidget> m_lastFocus;
};

}  // namespace kasro

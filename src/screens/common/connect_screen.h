// The cover laid over the whole application while the connectivity gate has the service down: the
// shop, what to do, and a retry.
#pragma once

#include <QWidget>

namespace kasro {

class BusyButton;
class KitText;

class ConnectScreen : public QWidget {
    Q_OBJECT
public:
    explicit ConnectScreen(QWidget* parent = nullptr);

    BusyButton* retryButton() const { return m_retry; }
    KitText* shopLabel() const { return m_shop; }
    KitText* titleLabel() const { return m_title; }
    KitText* textLabel() const { return m_text; }

    // Pushes the gate's and the session's state into the widgets.
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitText* m_shop;
    KitText* m_title;
    KitText* m_text;
    BusyButton* m_retry;
};

}  // namespace kasro

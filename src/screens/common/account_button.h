// The account button with its menu (the desktop header's and a page's app bar), the sign-out
// question, and the initials of who is signed in.
#pragma once

#include <QCoroTask>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "widgets/fonts.h"
#include "widgets/kit_text.h"

namespace kasro {

namespace shell {
// Initials of a name: the first letters of its first and last word ("?" for none).
QString initialsOf(const QString& name);
}  // namespace shell

// Asks and signs out.
QCoro::Task<> confirmSignOut(QWidget* context);
// The sign-out question for the current shop and pending count.
QString signOutMessage();

// An account menu entry drawn by itself, so that its text takes a colour of its own ("Sign out" in the
// error text colour): icon, translated label, a tint under the pointer; a click or Enter runs it.
class _MenuEntryRow : public QWidget {
    Q_OBJECT
public:
    _MenuEntryRow(const QString& label, const Icon& icon, ColorFn ink, std::function<void()> onChoose,
                  QWidget* parent = nullptr);
    QString label() const { return m_label; }
    QString shownLabel() const;
    QColor ink() const { return m_ink(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_label;
    Icon m_icon;
    ColorFn m_ink;
    std::function<void()> m_onChoose;
    bool m_hover = false;
};

class UserMenuButton : public QWidget {
    Q_OBJECT
public:
    explicit UserMenuButton(bool header, QWidget* parent = nullptr);
    bool header() const { return m_header; }
    QString initials() const;
    // The menu that a press opens (the caller owns it).
    QMenu* buildMenu();
    // Runs the entry of that value ("sync", "settings", "keys", "signout").
    void choose(const QString& value);
    QMenu* openMenu() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_header;
    QPointer<QMenu> m_menu;
};

}  // namespace kasro

// The contract between the home shell and the pages it shows: the shell's navigation host
// (ShellNav), the one way to open a menu page (openMenuPage), the leading button of a page's top bar
// (MenuButton) and the status chip of the desktop header (HeaderChip). Outside a shell they fall
// back to plain page pushes on a PageStack.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/tone.h"

namespace kasro {

class CountBadge;
class IconGlyph;
class KitText;

// The shell's tick: a whole number the shell moves on; pages that follow it reload.
class ShellTick : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    qint64 value() const { return m_value; }
    void set(qint64 value);

Q_SIGNALS:
    void changed(qint64 value);

private:
    qint64 m_value = 0;
};

// Placed by the shell above everything it shows; pages find it with ShellNav::of.
class ShellNav : public QWidget {
    Q_OBJECT
public:
    explicit ShellNav(QWidget* content = nullptr, QWidget* parent = nullptr);
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // The nearest shell above the context, or null outside any shell.
    static ShellNav* of(const QObject* context);

    std::function<void(const QString& tab)> goTo;
    std::function<void()> openMenu;
    // Shows the page as a menu page titled `title`; completes when it is closed.
    std::function<QCoro::Task<>(QString title, QWidget* page)> openPage;
    ShellTick* tick() const { return m_tick; }

    // The round centre sell button is on screen: bottom bars keep clear of it.
    bool sellButton() const { return m_sellButton; }
    bool wide() const { return m_wide; }
    // Each reports navChanged only when the value differs.
    void setSellButton(bool on);
    void setWide(bool on);

Q_SIGNALS:
    void navChanged();

private:
    QWidget* m_content = nullptr;
    ShellTick* m_tick;
    bool m_sellButton = false;
    bool m_wide = false;
};

// Opens a page from another page: inside a shell as the shell's menu page, elsewhere pushed full
// window on the page stack above the context. Completes when the page is closed.
QCoro::Task<> openMenuPage(QWidget* context, QString title, QWidget* page);

// The leading button of a page's top bar: the menu button inside the shell (opens the side menu),
// the back button outside it (closes the page it sits on).
class MenuButton : public KitButton {
    Q_OBJECT
public:
    explicit MenuButton(QWidget* parent = nullptr);
    // None on the wide layout (the side menu is always there), else a new button.
    static MenuButton* maybe(const QWidget* context);
    // The top bar's title spacing to go with it: 0 on the narrow layout, none (the default) on the wide.
    static std::optional<int> spacing(const QWidget* context);
    // Whether it acts as the menu button (a shell is above it).
    bool inShell() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();
};

// A pushed or menu page's top bar: the MenuButton, then the page's heading (translated). On the
// wide layout inside the shell the button stays hidden (the side menu is there); outside the shell it
// is always the way back.
class PageTopBar : public QWidget {
    Q_OBJECT
public:
    explicit PageTopBar(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    // A widget at the bar's end (an action button, the account button), after those added before.
    void addAction(QWidget* action);
    KitText* titleText() const { return m_title; }
    MenuButton* menuButton() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    MenuButton* m_menu;
    KitText* m_title;
};

// The pill-shaped status chip of the desktop header: icon, translated label and a count badge
// when the count is above 0. A tap runs the action.
class HeaderChip : public QWidget {
    Q_OBJECT
public:
    HeaderChip(const QString& label, const Icon& icon, Tone tone, std::function<void()> action = {}, int count = 0,
               QWidget* parent = nullptr);
    void set(const QString& label, const Icon& icon, Tone tone, int count);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    QString label() const { return m_label; }
    Tone tone() const { return m_tone; }
    int count() const { return m_count; }
    // The badge; hidden while the count is 0.
    CountBadge* badge() const { return m_badge; }
    KitText* labelText() const { return m_text; }
    IconGlyph* iconGlyph() const { return m_icon; }
    QColor foreground() const;
    QColor background() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_label;
    Tone m_tone;
    std::function<void()> m_action;
    int m_count;
    IconGlyph* m_icon;
    KitText* m_text;
    CountBadge* m_badge;
};

}  // namespace kasro

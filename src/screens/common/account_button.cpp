/*
 * Builds the account button that sits in the desktop header or a page's app bar, its pop-up menu
 * and the sign-out question. The button paints the signed-in user's initials and repaints when the
 * session or the look changes. A left click builds a fresh menu each time. Each menu entry carries
 * a value string that choose() maps to a screen or a detached task, so a new entry needs both an
 * add call in buildMenu and a branch in choose. Signing out always goes through confirmSignOut,
 * whose text depends on online mode and the sync service's pending count.
 */
#include "screens/common/account_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/perms.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/screens.h"
#include "sync/sync_service.h"
#include "widgets/feedback.h"
#include "widgets/keyboard.h"
#include "widgets/layout.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace shell {
QString initialsOf(const QString& name) {
    // Compiled once and shared by every call; any run of whitespace splits words.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("?");
    QString out = parts.first().left(1);
    // Middle words are skipped: "  jo  van  dam " trims and splits to three parts and gives "JD",
    // a single word gives one letter, and a blank name gives "?".
    if (parts.size() >= 2) out += parts.last().left(1);
    return out.toUpper();
}
}  // namespace shell

QString signOutMessage() {
    // Offline mode is checked first, so the pending count is never mentioned offline.
    if (!Session::instance().isOnlineMode())
        return kasro::tr(
            QStringLiteral("Your records stay on this device. Sign in again to use them. The first sign in needs "
                           "the internet."));
    const qint64 pending = SyncService::instance().pending();
    if (pending <= 0)
        return kasro::tr(
            QStringLiteral("Your records are kept online and on this device. Sign in again to keep working."));
    // The count is joined outside the translated text, so translations hold only the fixed part; 3
    // pending gives "3 change(s) are not sent yet…".
    return QString::number(pending) +
           kasro::tr(
               QStringLiteral(" change(s) are not sent yet. The app tries to send them now. If there is no internet "
                              "they stay on this device."));
}

QCoro::Task<> confirmSignOut(QWidget* context) {
    const bool ok = co_await confirmDialog(context, QStringLiteral("Sign out?"), signOutMessage(),
                                           QStringLiteral("Sign out"), {.danger = true});
    // A refused or dismissed question returns without touching the session.
    if (!ok) co_return;
    co_await Session::instance().signOut();
}

// ---- user menu

UserMenuButton::UserMenuButton(bool header, QWidget* parent) : QWidget(parent), m_header(header) {
    // The header variant is wider so it can hold the initials plus the expand arrow drawn in
    // paintEvent.
    setFixedSize(header ? QSize(64, 40) : QSize(34, 34));
    setCursor(Qt::PointingHandCursor);
    setToolTip(kasro::tr(QStringLiteral("Account")));
    setAccessibleName(QStringLiteral("Account"));
    // Repaints on session changes so the initials follow the signed-in name.
    connect(&Session::instance(), &Session::changed, this, [this] { update(); });
    onLookChanged(this, [this] {
        setToolTip(kasro::tr(QStringLiteral("Account")));
        update();
    });
}

QWidget* makeAccountButton(bool header) { return new UserMenuButton(header); }

QCoro::Task<> askSignOut(QWidget* context) { return confirmSignOut(context); }

QString UserMenuButton::initials() const { return shell::initialsOf(Session::instance().userName()); }

void UserMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Header style: a rounded light tile with initials at x 6..40 and the arrow at 38..60 of the
    // 64 px width; otherwise a filled circle with white initials.
    if (m_header) {
        p.setBrush(AppColors::teal50());
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        p.setFont(uiFont(12.5, 700));
        p.setPen(AppColors::teal800());
        p.drawText(QRectF(6, 0, 34, height()), Qt::AlignCenter, initials());
        paintIcon(p, QRectF(38, 0, 22, height()), QStringLiteral("expand_more"), 18, AppColors::teal800());
    } else {
        p.setBrush(AppColors::teal700());
        p.drawEllipse(QRectF(rect()));
        p.setFont(uiFont(12.5, 700));
        p.setPen(Qt::white);
        p.drawText(QRectF(rect()), Qt::AlignCenter, initials());
    }
}

// Every call makes a new menu parented to the button. Data & sync appears only for managers, and
// Keyboard shortcuts only in the wide layout.
QMenu* UserMenuButton::buildMenu() {
    const Session& s = Session::instance();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("userMenu"));
    auto* head = new QWidget;
    head->setMinimumHeight(48);
    auto* col = new QVBoxLayout(head);
    col->setContentsMargins(14, 10, 14, 8);
    col->setSpacing(2);
    auto* name = new KitText(s.userName(), TextStyle{15, 800});
    // Names, e-mail and shop name are data, not interface text, so they bypass translation.
    name->setTranslated(false);
    col->addWidget(name);
    if (!s.userEmail().isEmpty()) {
        auto* mail = new KitText(s.userEmail(), TextStyle{12.5, 500, 0, 0, &AppColors::muted});
        mail->setTranslated(false);
        col->addWidget(mail);
    }
    auto* where = new KitText(s.shopName() + QStringLiteral(" · ") + roleLabel(s.role()),
                              TextStyle{12.5, 600, 0, 0, &AppColors::teal700});
    where->setTranslated(false);
    col->addWidget(where);
    auto* headAction = new QWidgetAction(menu);
    headAction->setDefaultWidget(head);
    // Disabled so the header row cannot be hovered or chosen like an entry.
    headAction->setEnabled(false);
    menu->addAction(headAction);
    menu->addSeparator();
    // Captures by reference, which holds only because the helper is used inside this call.
    auto add = [&](const QString& label, const Icon& icon, const QString& value, const QColor& ink) {
        // A lone "&" would mark a shortcut letter in a menu.
        QAction* a = menu->addAction(QIcon(iconPixmap(icon, 20, ink)),
                                     kasro::tr(label).replace(QLatin1Char('&'), QStringLiteral("&&")));
        a->setData(value);
        // The object name equals the value so a test can find the action by it.
        a->setObjectName(value);
        connect(a, &QAction::triggered, this, [this, value] { choose(value); });
    };
    const QColor ink = AppColors::ink();
    if (s.isManager()) add(QStringLiteral("Data & sync"), QStringLiteral("cloud_sync"), QStringLiteral("sync"), ink);
    add(QStringLiteral("Settings"), QStringLiteral("settings"), QStringLiteral("settings"), ink);
    if (isWideLayout(this))
        add(QStringLiteral("Keyboard shortcuts"), QStringLiteral("keyboard"), QStringLiteral("keys"), ink);
    // Sign out: icon and text in the error text colour, which a plain menu entry cannot give its text.
    auto* signOut = new QWidgetAction(menu);
    signOut->setText(kasro::tr(QStringLiteral("Sign out")));
    signOut->setData(QStringLiteral("signout"));
    signOut->setObjectName(QStringLiteral("signout"));
    // The row is a widget action, so a click on it does not trigger the action by itself; the row
    // triggers it and then closes the menu, and the guarded pointer skips the close if the menu is
    // already gone.
    QPointer<QMenu> owner(menu);
    signOut->setDefaultWidget(
        new _MenuEntryRow(QStringLiteral("Sign out"), QStringLiteral("logout"), &AppColors::redInk, [owner, signOut] {
            signOut->trigger();
            if (owner) owner->close();
        }));
    connect(signOut, &QAction::triggered, this, [this] { choose(QStringLiteral("signout")); });
    menu->addAction(signOut);
    // Reads the line colour when the menu is built; since a click rebuilds the menu, a theme
    // change shows on the next open.
    menu->setStyleSheet(QStringLiteral("QMenu { border: 1px solid %1; border-radius: 12px; padding: 4px; }"
                                       "QMenu::item { min-height: 44px; padding: 0 16px 0 12px; font-weight: 600; }")
                            .arg(AppColors::line().name()));
    return menu;
}

_MenuEntryRow::_MenuEntryRow(const QString& label, const Icon& icon, ColorFn ink, std::function<void()> onChoose,
                             QWidget* parent)
    : QWidget(parent), m_label(label), m_icon(icon), m_ink(std::move(ink)), m_onChoose(std::move(onChoose)) {
    setObjectName(QStringLiteral("menuEntryRow"));
    // Strong focus lets keyboard navigation reach the row so Enter or Space can run it.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

QString _MenuEntryRow::shownLabel() const { return kasro::tr(m_label); }

// 12 px left pad, 20 px icon, 12 px gap, the label and 16 px right pad; the 44 px height matches
// the menu items' minimum height.
QSize _MenuEntryRow::sizeHint() const {
    const int text = QFontMetrics(uiFont(13.5, 600)).horizontalAdvance(shownLabel());
    return {12 + 20 + 12 + text + 16, 44};
}

void _MenuEntryRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hover || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::lineSoft());
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 8, 8);
    }
    // The colour is fetched at paint time so a theme change applies on the next repaint.
    const QColor ink = m_ink();
    paintIcon(p, QRectF(12, (height() - 20) / 2.0, 20, 20), m_icon, 20, ink);
    p.setPen(ink);
    p.setFont(uiFont(13.5, 600));
    p.drawText(QRect(44, 0, width() - 44 - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, shownLabel());
}

void _MenuEntryRow::mouseReleaseEvent(QMouseEvent* event) {
    // Runs only when the release lands inside the row, so dragging off it cancels.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onChoose) m_onChoose();
}

void _MenuEntryRow::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        m_onChoose) {
        m_onChoose();
        return;
    }
    // Other keys go to the base class, keeping the menu's arrow-key navigation.
    QWidget::keyPressEvent(event);
}

void _MenuEntryRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hover = true;
    update();
}

void _MenuEntryRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hover = false;
    update();
}

// Unknown values do nothing.
void UserMenuButton::choose(const QString& value) {
    if (value == QLatin1String("sync"))
        startScreen(this, QStringLiteral("sync.data"));
    else if (value == QLatin1String("settings"))
        startScreen(this, QStringLiteral("settings"));
    else if (value == QLatin1String("keys"))
        startDetached(showShortcuts(this));
    else if (value == QLatin1String("signout"))
        startDetached(confirmSignOut(this));
}

void UserMenuButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // Closes any menu still open so only one shows; the guarded pointer clears itself once a
    // closed menu deletes itself.
    if (m_menu) m_menu->close();
    m_menu = buildMenu();
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    // Right-aligns the menu with the button and opens it 6 px below; a 240 px menu under a 64 px
    // button starts at x = -176 relative to the button.
    m_menu->popup(mapToGlobal(QPoint(width() - m_menu->sizeHint().width(), height() + 6)));
}

}  // namespace kasro

/*
 * Builds the top bar of the wide shell layout and the sync chip inside it. Both widgets read the
 * Session singleton in a private sync() that sets texts, visibility and the chip's tap action.
 * SyncChip re-runs it on sync service updates and session changes. DesktopHeader re-runs it on
 * session, stock alert and look changes and on every show, so the date in the user line stays
 * current. paintEvent draws the panel, the bottom hairline, the divider and the logo frame,
 * because those plain child widgets paint nothing of their own.
 */
#include "screens/shell/desktop_header.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "app_state/session.h"
#include "app_state/stock_alerts.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/common/alerts_panel.h"
#include "screens/common/branch_switcher.h"
#include "screens/common/pos_fullscreen.h"
#include "screens/common/shop_logo.h"
#include "screens/common/sync_words.h"
#include "screens/screens.h"
#include "sync/sync_service.h"
#include "widgets/feedback.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/layout.h"
#include "widgets/look.h"

namespace kasro {

// ---- sync chip

SyncChip::SyncChip(QWidget* parent)
    : HeaderChip(QStringLiteral("Synced"), QStringLiteral("cloud_done"), Tone::ok, {}, 0, parent) {
    // Each sync service update re-reads the label, icon, tone and tooltip, so the chip follows the
    // sync state without polling.
    connect(&SyncService::instance(), &SyncService::updated, this, [this] { sync(); });
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    sync();
}

void SyncChip::sync() {
    const Session& s = Session::instance();
    // The short sync word "Synced" reads "Online" on this chip. Any other word from syncShort() is
    // shown unchanged.
    QString label = syncShort();
    if (label == QLatin1String("Synced")) label = QStringLiteral("Online");
    set(label, syncIcon(), syncTone(), 0);
    setToolTip(syncLine());
    // The tap depends on the user. A manager opens the sync.data screen, and this is checked
    // first, so it holds even in offline mode. Others in online mode start a sync now with a
    // toast. Everyone else gets no action and an arrow cursor.
    if (s.isManager()) {
        m_tappable = true;
        setAction([this] { startScreen(this, QStringLiteral("sync.data")); });
    } else if (s.isOnlineMode()) {
        m_tappable = true;
        setAction([this] { startDetached(syncNowWithToast(this)); });
    } else {
        m_tappable = false;
        setAction({});
    }
    setCursor(m_tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// ---- header

QString DesktopHeader::_today() {
    // Gives "weekday, date" for today. If the formatted date text begins with '0', that one
    // character is dropped, so a text starting "05" starts "5".
    const QString ymd = Fmt::ymd(Clock::today());
    QString date = Fmt::date(ymd);
    if (date.startsWith(QLatin1Char('0'))) date.remove(0, 1);
    return Fmt::weekday(ymd) + QStringLiteral(", ") + date;
}

DesktopHeader::DesktopHeader(QWidget* parent) : QWidget(parent) {
    // The header's height is fixed at 56 px. Everything in the row is centred vertically within
    // it.
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 14, 0);
    row->setSpacing(0);
    // The 40 px box holds a 36 px logo inside 2 px margins. paintEvent draws the white rounded
    // frame over this box's geometry, and only while it is visible.
    m_logoBox = new QWidget;
    m_logoBox->setFixedSize(40, 40);
    auto* logoLayout = new QVBoxLayout(m_logoBox);
    logoLayout->setContentsMargins(2, 2, 2, 2);
    logoLayout->addWidget(new ShopLogo(36));
    row->addWidget(m_logoBox);
    row->addSpacing(10);
    auto* col = new QVBoxLayout;
    col->setSpacing(1);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    // Shop and user names are shown as stored, not translated, and are elided when space runs
    // short.
    m_shop = new KitText({}, TextStyle{15, 700});
    m_shop->setTranslated(false);
    m_shop->setFit(KitText::Fit::Elide);
    m_branch = new KitText({}, TextStyle{12, 500, 0, 0, &AppColors::blueInk});
    m_branch->setFit(KitText::Fit::Elide);
    nameRow->addWidget(m_shop);
    nameRow->addWidget(m_branch);
    nameRow->addStretch(1);
    col->addLayout(nameRow);
    m_who = new KitText({}, TextStyle{12, 500, 0, 0, &AppColors::muted});
    m_who->setTranslated(false);
    m_who->setFit(KitText::Fit::Elide);
    col->addWidget(m_who);
    // Stretch 1 gives the name column all spare width, which pushes the switcher, chip, bell and
    // buttons to the right edge.
    row->addLayout(col, 1);
    // The switcher's callback opens the settings.branches screen.
    m_switcher = new BranchSwitcher([this] { startScreen(this, QStringLiteral("settings.branches")); }, this);
    row->addWidget(m_switcher);
    row->addSpacing(8);
    m_syncChip = new SyncChip;
    row->addWidget(m_syncChip);
    row->addSpacing(8);
    m_bell = new AlertBell(false);
    row->addWidget(m_bell);
    row->addSpacing(8);
    ButtonStyle square = outlinedButtonStyle(this);
    square.minimumSize = {40, 40};
    square.paddingH = 0;
    // This is a square 40x40 icon-only outlined button: the minimum size and zero padding leave
    // room for the icon alone.
    m_full = new KitButton({}, QStringLiteral("fullscreen"), square);
    m_full->setFixedSize(40, 40);
    m_full->setToolTip(kasro::tr(QStringLiteral("Full screen sale")));
    // This switches to the sell tab through the nearest ShellNav, if it has goTo, and then raises
    // the full-screen flag. The flag is set in both cases.
    m_full->setOnPressed([this] {
        if (ShellNav* nav = ShellNav::of(this); nav && nav->goTo) nav->goTo(QStringLiteral("sell"));
        PosFullScreen::active().setValue(true);
    });
    row->addWidget(m_full);
    row->addSpacing(8);
    m_newSale = new KitButton(QStringLiteral("New Sale  F2"), QStringLiteral("add"), amberButtonStyle({0, 40}));
    m_newSale->setOnPressed([this] {
        if (ShellNav* nav = ShellNav::of(this); nav && nav->goTo) nav->goTo(QStringLiteral("sell"));
    });
    row->addWidget(m_newSale);
    auto* divider = new QWidget;
    divider->setFixedSize(1, 24);
    // The object name lets paintEvent find the divider and fill its geometry with the line colour.
    divider->setObjectName(QStringLiteral("headerDivider"));
    row->addSpacing(12);
    row->addWidget(divider);
    row->addSpacing(12);
    m_user = new UserMenuButton(true);
    row->addWidget(m_user);
    // Session, stock alert and look changes all refresh the header through the same sync().
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    connect(&StockAlerts::instance(), &StockAlerts::changed, this, [this] { sync(); });
    onLookChanged(this, [this] { sync(); });
    sync();
}

void DesktopHeader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing the header re-syncs it, so the date in the user line reflects the current day after
    // the header was hidden.
    sync();
}

void DesktopHeader::sync() {
    const Session& s = Session::instance();
    m_logoBox->setVisible(ShopLogo::present());
    m_shop->setText(s.shopName());
    // The branch label appears only for a branch session. Its text fills the {main} placeholder
    // with the main shop's name.
    m_branch->setVisible(s.isBranch());
    m_branch->setText(QStringLiteral("Branch of {main}"), Json{{"main", toStd(s.branchMainName())}});
    m_who->setText(s.userName() + QStringLiteral(" · ") + roleLabel(s.role()) + QStringLiteral(" · ") + _today());
    m_switcher->setVisible(s.canBranches());
    // The sale buttons need the "sales" right and a ShellNav ancestor, because both of them
    // navigate through that ShellNav.
    const bool selling = s.can(QStringLiteral("sales")) && ShellNav::of(this) != nullptr;
    m_full->setVisible(selling);
    m_newSale->setVisible(selling);
    // sync() runs on look changes, so resetting the tooltip here re-translates it.
    m_full->setToolTip(kasro::tr(QStringLiteral("Full screen sale")));
    update();
}

void DesktopHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::panel());
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::line());
    if (QWidget* d = findChild<QWidget*>(QStringLiteral("headerDivider"))) p.fillRect(d->geometry(), AppColors::line());
    if (m_logoBox->isVisible()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::line(), 1));
        p.setBrush(Qt::white);
        // The half-pixel inset puts the 1 px pen on whole pixels, so the frame's edge draws crisp.
        p.drawRoundedRect(QRectF(m_logoBox->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
}

}  // namespace kasro

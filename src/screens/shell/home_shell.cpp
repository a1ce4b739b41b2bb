/*
 * Frames the signed-in app. Each allowed tab gets one page, built on first visit and kept in a
 * stack. The frame switches between a wide layout (fixed drawer, desktop header, menu pages in its
 * own PageStack) and a narrow one (bottom bar with a notched, floating sell button, slide-in
 * drawer over a scrim, edge strip). _shell() is the one place that recomputes allowed tabs, the
 * current page, banners and the visibility of every part. Session, mode, full-screen, width and
 * update changes all lead into it. A generation counter tells a pending openPage whether its page
 * was closed meanwhile, and an application-wide event filter turns key presses into navigation.
 */
#include "screens/shell/home_shell.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "app_state/session.h"
#include "app_state/stock_alerts.h"
#include "app_state/updates.h"
#include "core/detached_task.h"
#include "core/notify.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/common/alerts_center.h"
#include "screens/common/branch_banner.h"
#include "screens/common/pos_fullscreen.h"
#include "screens/common/sync_words.h"
#include "screens/screens.h"
#include "screens/shell/app_drawer.h"
#include "screens/shell/desktop_header.h"
#include "widgets/ancestor.h"
#include "widgets/app_style.h"
#include "widgets/feedback.h"
#include "widgets/guarded.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/shell_nav.h"
#include "widgets/shortcuts_sheet.h"

namespace kasro {

namespace {
// Tab names compared throughout. "home" is always allowed, and "sell" gets the floating button
// instead of a bar item.
const QString kHome = QStringLiteral("home");
const QString kSell = QStringLiteral("sell");

// A tab's page from its row of the screen table (the home tab's when the tab has none).
QWidget* buildTabPage(const QString& tab) {
    // Falls back to the home tab's row. If that is missing too, an empty QWidget stands in, so the
    // caller always gets a page.
    const ScreenTable& table = screenTable();
    const ScreenRow* row = table.tabRow(tab);
    if (!row) row = table.tabRow(kHome);
    return row ? row->make(ScreenContext{}) : new QWidget;
}

// A strip of the banner look: icon, text and one filled button.
QHBoxLayout* bannerRow(QWidget* banner, bool safeTop, const Icon& icon, const QString& text, bool translated,
                       const QString& button, std::function<void()> action) {
    auto* row = new QHBoxLayout(banner);
    // safeTop gives 14 px top padding instead of 8, for a banner that sits at the very top of the
    // narrow layout.
    row->setContentsMargins(16, safeTop ? 14 : 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(new IconGlyph(icon, 20, &AppColors::teal700));
    auto* label = new KitText(text, TextStyle{13, 600, 0, 0, &AppColors::teal800});
    // The upload banner's fixed sentence is translated. The update banner's text already contains
    // the version, so it is shown as is.
    label->setTranslated(translated);
    label->setFit(KitText::Fit::Wrap);
    row->addWidget(label, 1);
    ButtonStyle style = filledButtonStyle(banner);
    style.minimumSize = {0, 36};
    auto* go = new KitButton(button, {}, style);
    go->setOnPressed(std::move(action));
    row->addWidget(go);
    return row;
}
}  // namespace

// ---- bottom bar

_NavItem::_NavItem(const QString& tab, const QString& label, const Icon& icon, const Icon& selectedIcon,
                   QWidget* parent)
    : QAbstractButton(parent), m_tab(tab), m_label(label), m_icon(icon), m_selectedIcon(selectedIcon) {
    // The object name is the tab name, so the item can be found by name.
    setObjectName(tab);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The minimum height equals the bar's height. Expanding width shares the bar evenly among
    // items.
    setMinimumSize(48, _BottomBar::kHeight);
    onLookChanged(this, [this] { update(); });
}

void _NavItem::setSelected(bool on) {
    m_selected = on;
    update();
}

void _NavItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = m_selected ? AppColors::teal700() : AppColors::muted();
    // The icon pill is 56x28, centred horizontally at y 8. On an item 80 px wide it spans x 12 to
    // 68. The label starts below it at y 38.
    const QRectF iconBox(width() / 2.0 - 28, 8, 56, 28);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::teal50());
        p.drawRoundedRect(iconBox, 14, 14);
    }
    paintIcon(p, iconBox, m_selected ? m_selectedIcon : m_icon, 24, ink);
    const QFont f = uiFont(11.5, m_selected ? 700 : 500);
    p.setFont(f);
    p.setPen(ink);
    const QRectF textRect(2, 38, width() - 4, 20);
    // The label is translated at paint time, so look changes need only a repaint. It is then
    // elided to the item width less 4 px.
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetricsF(f).elidedText(kasro::tr(m_label), Qt::ElideRight, textRect.width()));
}

// The 64x64 round button floats over the bar's notch. _placeOverlays positions it, not a layout.
_SellButton::_SellButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(64, 64);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("sellButton"));
    setAccessibleName(kasro::tr(QStringLiteral("Sell")));
    onLookChanged(this, [this] {
        setAccessibleName(kasro::tr(QStringLiteral("Sell")));
        update();
    });
}

void _SellButton::setSelected(bool on) {
    m_selected = on;
    update();
}

void _SellButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ring is amber when sell is the current tab. Otherwise it uses the panel colour, so it
    // merges with the bar.
    p.setPen(QPen(m_selected ? AppColors::amber500() : AppColors::panel(), 3));
    p.setBrush(AppColors::teal700());
    p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    paintIcon(p, QRectF(rect()), QStringLiteral("point_of_sale"), 28, Qt::white);
}

_BottomBar::_BottomBar(std::function<void(const QString&)> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // This box carries the "Sell" caption under the floating button. Its 34 px top margin keeps
    // the text below the button's circle.
    m_sellLabelBox = new QWidget;
    auto* col = new QVBoxLayout(m_sellLabelBox);
    col->setContentsMargins(0, 34, 0, 0);
    m_sellLabel = new KitText(QStringLiteral("Sell"), TextStyle{12, 500, 0, 0, &AppColors::muted});
    m_sellLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    col->addWidget(m_sellLabel);
    col->addStretch(1);
    onLookChanged(this, [this] { update(); });
}

// Rebuilds the items only when the shown tab list or the presence of the sell slot changes.
// Otherwise it just updates which item is selected.
void _BottomBar::set(const QString& current, const QStringList& tabs, bool sellSlot) {
    m_current = current;
    m_sellSlot = sellSlot;
    // "sell" never becomes an item, since the floating button stands for it.
    QStringList shown;
    for (const QString& t : tabs)
        if (t != kSell) shown.append(t);
    QStringList had;
    for (_NavItem* i : std::as_const(m_items)) had.append(i->tab());
    auto* row = static_cast<QHBoxLayout*>(layout());
    // indexOf >= 0 tells whether the caption box is currently in the row. A mismatch with sellSlot
    // forces a rebuild.
    if (had != shown || (row->indexOf(m_sellLabelBox) >= 0) != sellSlot) {
        // Deferred deletion is needed because a click on an item runs goTo, which calls _shell and
        // then this method while that item's clicked signal is still being delivered.
        for (_NavItem* i : std::as_const(m_items)) i->deleteLater();
        m_items.clear();
        while (QLayoutItem* it = row->takeAt(0)) delete it;
        for (const QString& t : shown) {
            // The caption box goes just before the "sales" item. For tabs home, sales and reports,
            // the row reads home, caption, sales, reports.
            if (t == QLatin1String("sales") && sellSlot) row->addWidget(m_sellLabelBox, 1);
            const ScreenRow* look = screenTable().tabRow(t);
            auto* item = look ? new _NavItem(t, look->title, look->barIcon(), look->barSelectedIcon())
                              : new _NavItem(t, t, {}, {});
            connect(item, &QAbstractButton::clicked, this, [this, t] {
                if (m_onTap) m_onTap(t);
            });
            m_items.append(item);
            row->addWidget(item, 1);
        }
        m_sellLabelBox->setVisible(sellSlot);
    }
    for (_NavItem* i : std::as_const(m_items)) i->setSelected(i->tab() == current);
    // The caption is bold and teal while sell is current, and plain muted otherwise.
    m_sellLabel->setStyle(TextStyle{12, current == kSell ? 700 : 500, 0, 0,
                                    current == kSell ? ColorFn(&AppColors::teal700) : ColorFn(&AppColors::muted)});
    update();
}

_NavItem* _BottomBar::item(const QString& tab) const {
    for (_NavItem* i : m_items)
        if (i->tab() == tab) return i;
    return nullptr;
}

void _BottomBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    bar.addRect(QRectF(rect()));
    QPainterPath edge;
    edge.moveTo(0, 0.5);
    edge.lineTo(width(), 0.5);
    if (m_sellSlot) {
        // The notch: the sell button's circle plus a 6 px margin.
        QPainterPath notch;
        // The notch radius of 38 is the sell button's 32 px radius plus 6 px. It is centred on the
        // middle of the bar's top edge.
        notch.addEllipse(QPointF(width() / 2.0, 0), 38, 38);
        bar = bar.subtracted(notch);
        edge = QPainterPath();
        edge.moveTo(0, 0.5);
        edge.lineTo(width() / 2.0 - 38, 0.5);
        // Starting at 180 degrees and sweeping +180 (counter-clockwise in Qt), the arc runs
        // through the circle's bottom, so the hairline follows the notch's lower rim.
        edge.arcTo(QRectF(width() / 2.0 - 38, -38, 76, 76), 180, 180);
        edge.lineTo(width(), 0.5);
    }
    p.fillPath(bar, AppColors::panel());
    p.setPen(QPen(AppColors::line(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(edge);
}

// ---- banners

UploadBanner::UploadBanner(bool safeTop, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("uploadBanner"));
    bannerRow(
        this, safeTop, QStringLiteral("cloud_upload"),
        QStringLiteral("Your shop is Online now. Send this device's data online."), true, QStringLiteral("Send now"),
        [this] { startDetached([](QWidget* self) -> QCoro::Task<> { co_await sendDeviceDataOnline(self); }(this)); });
}

void UploadBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::teal50());
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::line());
}

UpdateBanner::UpdateBanner(const UpdateInfo& info, bool safeTop, QWidget* parent)
    : QWidget(parent),
      m_text(QStringLiteral("Please update to version ") + info.version + QStringLiteral(" to keep using the app.")) {
    setObjectName(QStringLiteral("updateBanner"));
    bannerRow(this, safeTop, QStringLiteral("system_update"), m_text, false, QStringLiteral("Update"),
              [this, info] { startDetached(showUpdatePopup(this, info)); });
}

void UpdateBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::teal50());
    // Unlike the upload banner, the bottom hairline here is teal100.
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::teal100());
}

// ---- shell

QWidget* makeHomeShell() { return new HomeShell; }

HomeShell::HomeShell(QWidget* parent) : QWidget(parent) {
    // s_current is the latest shell, used by the static showHome(). The destructor clears it only
    // if it still points here.
    s_current = this;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_root = new QWidget;
    // The ShellNav wraps the whole root, so descendants reach goTo, openMenu and openPage through
    // ShellNav::of.
    m_nav = new ShellNav(m_root);
    outer->addWidget(m_nav);
    m_nav->goTo = [this](const QString& tab) { goTo(tab); };
    m_nav->openMenu = [this] { openMenu(); };
    m_nav->openPage = [this](QString title, QWidget* page) { return openPage(std::move(title), page); };

    auto* row = new QHBoxLayout(m_root);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_fixedDrawer = new AppDrawer(true, kHome, [this](const QString& tab) { goTo(tab); });
    row->addWidget(m_fixedDrawer);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    m_header = new DesktopHeader;
    // The window may narrow below the header's natural width: the header then goes.
    m_header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(m_header);
    m_bannerBox = new QWidget;
    m_bannerBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_bannerLayout = new QVBoxLayout(m_bannerBox);
    m_bannerLayout->setContentsMargins(0, 0, 0, 0);
    m_bannerLayout->setSpacing(0);
    column->addWidget(m_bannerBox);
    m_tabStack = new QStackedWidget;
    // The focus holder takes the keyboard when the shell first shows, so that no field of a tab page
    // holds it by chance; it sits inside the nested stack, under every menu page.
    m_focusHolder = new QWidget;
    m_focusHolder->setObjectName(QStringLiteral("focusHolder"));
    m_focusHolder->setFocusPolicy(Qt::ClickFocus);
    auto* holder = new QVBoxLayout(m_focusHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(m_tabStack);
    // The focus holder, with the tab stack inside, is the menu stack's first page, so popToFirst
    // always returns to the tabs.
    m_menuStack = new PageStack(m_focusHolder);
    m_menuStack->setObjectName(QStringLiteral("menuStack"));
    column->addWidget(m_menuStack, 1);
    m_bottomBar = new _BottomBar([this](const QString& tab) { goTo(tab); });
    column->addWidget(m_bottomBar);
    row->addLayout(column, 1);

    // The sell button, edge strip and scrim are children of m_root outside any layout.
    // _placeOverlays sizes and stacks them.
    m_sellButton = new _SellButton(m_root);
    connect(m_sellButton, &QAbstractButton::clicked, this, [this] { goTo(kSell); });
    // The edge is an invisible strip at the left. Dragging across it opens the slide-in menu (see
    // eventFilter).
    m_edge = new QWidget(m_root);
    m_edge->installEventFilter(this);
    m_scrim = new QWidget(m_root);
    m_scrim->setObjectName(QStringLiteral("menuScrim"));
    m_scrim->installEventFilter(this);
    m_scrim->hide();
    // The slide drawer is a child of the scrim, so showing or hiding the scrim shows or hides the
    // drawer with it.
    m_slideDrawer = new AppDrawer(false, kHome, {}, m_scrim);
    m_slideDrawer->closeMenu = [this] { closeMenu(); };

    // The application-wide filter sees key presses whichever widget has focus. eventFilter keeps
    // only those for this window.
    qApp->installEventFilter(this);
    connect(&Session::instance(), &Session::changed, this, [this] { _shell(); });
    connect(&Session::instance(), &Session::modeChanged, this, [this] { _trackMode(); });
    _trackMode();
    connect(&Updates::instance(), &Updates::availableChanged, this, [this] { startDetached(_onUpdate()); });
    Updates::start();
    connect(&PosFullScreen::active(), &BoolNotifier::changed, this, [this] { _shell(); });
    startDetached(StockAlerts::instance().refresh());
    StockAlerts::instance().start();
    QPointer<HomeShell> self(this);
    // Holds only a weak pointer to the shell. If the shell is gone, the page built for the alert
    // is deleted instead of opened.
    alertOpener = [self](const QString& key) {
        auto [title, page] = AlertsCenter::pageFor(key);
        if (!self) {
            delete page;
            return;
        }
        startDetached(self->openPage(title, page));
    };
    Notify::onTap = [](const QString& payload) {
        // A notification with an empty payload opens the "expiry" alerts page.
        if (alertOpener) alertOpener(payload.isEmpty() ? QStringLiteral("expiry") : payload);
    };
    onWideChanged(this, [this](bool) { _shell(); });
    onThemeChanged(this, [this] { update(); });
    _shell();
}

HomeShell::~HomeShell() {
    if (s_current == this) s_current = nullptr;
    qApp->removeEventFilter(this);
    StockAlerts::instance().stop();
    alertOpener = {};
    Notify::onTap = {};
}

QStringList HomeShell::_tabs() {
    // The tab rows of the screen table that this user may see; home always.
    QStringList tabs{kHome};
    for (const ScreenRow* row : screenTable().tabRows())
        if (row->tab != kHome && row->allowed()) tabs.append(row->tab);
    return tabs;
}

bool HomeShell::_fullScreenSelling() const { return PosFullScreen::active().value() && m_current == kSell; }

void HomeShell::_shell() {
    const QStringList tabs = _tabs();
    // If the user lost the right to the current tab, the shell falls back to home.
    if (!tabs.contains(m_current)) m_current = kHome;
    QWidget* page = m_built.value(m_current);
    if (!page) {
        // A tab whose page fails to build shows a notice; the other tabs and the menu keep working.
        page = buildGuarded([this] { return tabPageMaker ? tabPageMaker(m_current) : buildTabPage(m_current); });
        m_built.insert(m_current, page);
        m_tabStack->addWidget(page);
    }
    const bool wide = isWideLayout(this);
    // This runs only on a wide-to-narrow switch after the first build. The generation bump keeps a
    // pending openPage from touching the shell when its page ends.
    if (m_everBuilt && m_wide && !wide) {
        // The menu page beside the fixed menu goes with the wide layout.
        ++m_generation;
        m_openTitle.reset();
        m_menuStack->popToFirst();
    }
    m_wide = wide;
    m_everBuilt = true;
    m_tabStack->setCurrentWidget(page);
    // The content beside the fixed menu takes the denser desktop look.
    if (m_menuStack->property("desktopLook").toBool() != wide) {
        m_menuStack->setProperty("desktopLook", wide);
        AppStyle::applyDesktop(m_menuStack, wide);
    }

    // Full-screen selling hides the drawer, header and banners, but only in the wide layout.
    const bool full = wide && _fullScreenSelling();
    const bool sell = tabs.contains(kSell);
    m_fixedDrawer->setVisible(wide && !full);
    // The fixed drawer highlights the open menu page's title while there is one, and the tab
    // otherwise.
    m_fixedDrawer->setCurrent(m_openTitle.value_or(m_current));
    m_header->setVisible(wide && !full);
    _banners();
    m_bannerBox->setVisible(!full && (m_banner || m_branchBanner || m_keyringBanner));
    // The bottom bar needs the narrow layout and at least two tabs. With only home allowed it
    // stays hidden.
    m_bottomBar->setVisible(!wide && tabs.size() >= 2);
    m_bottomBar->set(m_current, tabs, sell);
    m_sellButton->setVisible(!wide && sell);
    m_sellButton->setSelected(m_current == kSell);
    m_slideDrawer->setCurrent(m_current);
    // Going wide closes any open slide-in menu, since that menu belongs to the narrow layout.
    if (wide) closeMenu();
    m_nav->setWide(wide);
    m_nav->setSellButton(!wide && sell);
    _placeOverlays();
}

void HomeShell::_banners() {
    // The keyring notice shows while the session keeps its token in memory only, until the user
    // closes it.
    const bool keyring = Session::instance().tokenInMemoryOnly() && !m_keyringClosed;
    if (keyring && !m_keyringBanner) {
        ButtonStyle closeStyle;
        closeStyle.foreground = [] { return toneFg(Tone::warn); };
        closeStyle.minimumSize = {28, 28};
        closeStyle.paddingH = 0;
        closeStyle.iconGap = 0;
        auto* close = new KitButton(QString(), QStringLiteral("close"), closeStyle);
        close->setObjectName(QStringLiteral("keyringClose"));
        close->setFixedSize(28, 28);
        close->setToolTip(kasro::tr(QStringLiteral("Close")));
        close->setOnPressed([this] {
            m_keyringClosed = true;
            // Deleted later: the button pressed is inside the notice.
            if (m_keyringBanner) m_keyringBanner->deleteLater();
            m_keyringBanner = nullptr;
            _shell();
        });
        m_keyringBanner = new NoticeBox(QString::fromLatin1(Session::kNoKeyringNotice), Tone::warn,
                                        {.trailing = close, .margin = QMargins(12, 8, 12, 8)});
        m_keyringBanner->setObjectName(QStringLiteral("keyringBanner"));
        m_bannerLayout->insertWidget(0, m_keyringBanner);
    } else if (!keyring && m_keyringBanner) {
        delete m_keyringBanner;
    }
    // The upload banner (owner with device data waiting) takes precedence over a required update.
    // At most one of them shows.
    QString key;
    std::optional<UpdateInfo> update;
    if (Session::instance().role() == QLatin1String("owner") && deviceDataWaitingUpload()) {
        key = QStringLiteral("upload");
    } else if (const auto& info = Updates::available(); info && Updates::required(*info)) {
        update = info;
        key = QStringLiteral("update:") + info->version;
    }
    const bool branch = BranchBanner::shows();
    // The key combines the main banner and the branch banner, for example
    // "update:<version>|branch". An equal key means nothing needs rebuilding.
    const QString full = key + (branch ? QStringLiteral("|branch") : QString());
    // Returns early when nothing changed and the expected banners exist, or when no banner is
    // wanted at all.
    if (full == m_bannerKey && (m_banner || m_branchBanner || full.isEmpty())) return;
    m_bannerKey = full;
    delete m_banner;
    delete m_branchBanner;
    if (key == QLatin1String("upload"))
        m_banner = new UploadBanner(!m_wide);
    else if (update)
        m_banner = new UpdateBanner(*update, !m_wide);
    if (m_banner) m_bannerLayout->addWidget(m_banner);
    if (branch) {
        // The branch banner takes the safe top padding only when narrow and no other banner sits
        // above it.
        m_branchBanner = new BranchBanner(!m_banner && !m_wide);
        m_bannerLayout->addWidget(m_branchBanner);
    }
}

void HomeShell::goTo(const QString& tab) {
    // A tab the user may not see is ignored silently.
    if (!_tabs().contains(tab)) return;
    // Leaving sell for another tab ends full-screen selling.
    if (tab != kSell && PosFullScreen::active().value()) PosFullScreen::exit();
    if (tab == kSell) tick();
    // _closePage can run page code that destroys the shell, so the weak pointer is checked before
    // anything else is touched.
    QPointer<HomeShell> self(this);
    _closePage();
    if (!self) return;
    // A menu page with unsaved changes held back its closing: it asks, the tab stays.
    if (m_menuStack && m_menuStack->depth() > 1) return;
    m_current = tab;
    _shell();
}

void HomeShell::_closePage() {
    // A menu page with unsaved changes holds back (and asks): everything stays as it is.
    if (m_menuStack && !m_menuStack->mayPopToFirst()) return;
    // Bumping the generation marks any pending openPage as stale, so it will not reset the title
    // or re-run _shell when its page ends.
    ++m_generation;
    m_openTitle.reset();
    if (m_menuStack) m_menuStack->popToFirst();
}

// Increments the counter held by the ShellNav, for whatever watches it.
void HomeShell::tick() { m_nav->tick()->set(m_nav->tick()->value() + 1); }

// Wide: the page opens in the menu stack beside the fixed drawer, replacing any open menu page.
// Narrow: it opens on the page stack found for this shell's context.
QCoro::Task<> HomeShell::openPage(QString title, QWidget* page) {
    QPointer<HomeShell> self(this);
    if (m_wide && m_menuStack) {
        if (PosFullScreen::active().value()) PosFullScreen::exit();
        _closePage();
        if (m_menuStack->depth() > 1) {
            // The open menu page held back its closing (it asks first): the new page is not opened.
            delete page;
            co_return;
        }
        // The generation is captured before awaiting. Only if no close or other open happened
        // meanwhile does the page's end clear the title and refresh the shell.
        const qint64 generation = m_generation;
        m_openTitle = title;
        // Running _shell here lets the fixed drawer highlight the new page's title while it is
        // open.
        _shell();
        QPointer<PageStack> stack = m_menuStack;
        co_await stack->open(page);
        if (self && generation == m_generation) {
            m_openTitle.reset();
            _shell();
        }
    } else {
        QPointer<PageStack> outerStack = PageStack::forContext(this);
        co_await outerStack->open(page);
    }
    // The tick comes after the page has closed, in both layouts, unless the shell is gone.
    if (self) tick();
}

void HomeShell::showHome() {
    if (s_current) s_current->_startOver();
}

void showShellHome(QWidget* context) {
    // Prefers the shell that contains the context, and falls back to the latest shell.
    if (auto* shell = findAncestor<HomeShell>(context))
        shell->_startOver();
    else
        HomeShell::showHome();
}

void showShellHome() { HomeShell::showHome(); }

void HomeShell::_startOver() {
    if (PosFullScreen::active().value()) PosFullScreen::exit();
    _closePage();
    // Deleting every built tab page makes each one rebuild fresh on its next visit.
    for (const QPointer<QWidget>& p : std::as_const(m_built)) delete p.data();
    m_built.clear();
    m_current = kHome;
    _shell();
    tick();
}

void HomeShell::openMenu() {
    // The slide-in menu exists only in the narrow layout.
    if (m_wide) return;
    m_scrim->show();
    m_scrim->raise();
    _placeOverlays();
}

void HomeShell::closeMenu() { m_scrim->hide(); }

bool HomeShell::menuOpen() const { return m_scrim->isVisible(); }

void HomeShell::_placeOverlays() {
    // Activating the layout first makes the bottom bar's geometry current before the overlays are
    // placed from it.
    if (m_root->layout()) m_root->layout()->activate();
    const QRect r = m_root->rect();
    m_scrim->setGeometry(r);
    m_slideDrawer->setGeometry(0, 0, AppDrawer::kSlideWidth, r.height());
    const QRect bar = m_bottomBar->geometry();
    // The button is centred horizontally with its top 26 px above the bar. With the bar's top at
    // 720, it sits at y 694, centre 726.
    m_sellButton->move(r.width() / 2 - 32, bar.top() - 32 + 6);
    m_sellButton->raise();
    // The edge strip stops at the bottom bar's top, so drags there reach the bar.
    m_edge->setGeometry(0, 0, 28, m_bottomBar->isVisible() ? bar.top() : r.height());
    m_edge->setVisible(!m_wide);
    m_edge->raise();
    // The scrim is re-raised above the edge and sell button, which were raised just before.
    if (m_scrim->isVisible()) m_scrim->raise();
}

void HomeShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeOverlays();
}

void HomeShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus is placed on the holder only on the first show. Later shows keep whatever focus the
    // user left.
    if (m_focused) return;
    m_focused = true;
    m_focusHolder->setFocus(Qt::OtherFocusReason);
}

void HomeShell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::bg());
}

void HomeShell::_trackMode() {
    Session& s = Session::instance();
    // Until the shop's data mode is loaded, the default reading is no change.
    if (!s.signedIn() || !s.modeKnown()) return;
    const QString stored = s.setting(QStringLiteral("device_mode"));
    const QString mode = s.mode();
    if (stored == mode) return;
    Session::Settings map = oneSetting(QStringLiteral("device_mode"), mode);
    // An offline-to-online switch also records upload_pending, so the device's data is flagged for
    // upload.
    if (stored == QLatin1String("offline") && mode == QLatin1String("online"))
        map.insert(QStringLiteral("upload_pending"), QStringLiteral("1"));
    startDetached(s.saveSettings(map));
}

QCoro::Task<> HomeShell::_onUpdate() {
    QPointer<HomeShell> self(this);
    _shell();
    const std::optional<UpdateInfo> info = Updates::available();
    // No prompt when there is no update, a prompt is already up, or the shell is hidden.
    if (!info || m_prompting || !isVisible()) co_return;
    const bool ask = co_await Updates::shouldPrompt(*info);
    if (!self || !ask || !self->isVisible()) co_return;
    m_prompting = true;
    // m_prompting is reset even when the popup throws, and only if the shell still exists.
    try {
        co_await showUpdatePopup(this, *info);
    } catch (...) {
        if (self) self->m_prompting = false;
        throw;
    }
    if (self) m_prompting = false;
}

// Keys count only when no popup, modal or unfinished visible sheet is up and the shell, or its
// ancestor, is the top of its outer page stack.
bool HomeShell::_onTop() const {
    if (!isVisible()) return false;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
    const auto sheets = window()->findChildren<AppSheet*>();
    for (AppSheet* sheet : sheets)
        if (!sheet->isFinished() && sheet->isVisible()) return false;
    if (PageStack* outerStack = PageStack::of(parentWidget())) {
        QWidget* top = outerStack->top();
        if (top && top != this && !top->isAncestorOf(this)) return false;
    }
    return true;
}

void HomeShell::_tabKey(const QString& tab) {
    if (_tabs().contains(tab))
        goTo(tab);
    else
        showToast(this, QStringLiteral("You do not have permission for this."), {.error = true});
}

void HomeShell::_key(const ScreenRow& row) {
    if (!row.allowed()) {
        showToast(this, QStringLiteral("You do not have permission for this."), {.error = true});
        return;
    }
    startDetached(openPage(row.title, ScreenTable::build(row)));
}

bool HomeShell::_onKey(int key, Qt::KeyboardModifiers mods) {
    // The keypad flag is dropped so keys from the numeric keypad compare like their main-keyboard
    // twins.
    mods &= ~Qt::KeypadModifier;
    // Ctrl+/ opens the shortcuts sheet with or without Shift, but not with Alt.
    if (key == Qt::Key_Slash && (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
        startDetached(showShortcuts(this));
        return true;
    }
    if (mods != Qt::NoModifier) return false;
    // Only F1 to F35 without modifiers go on. Key_F5 becomes "F5" for the table lookup.
    if (key < Qt::Key_F1 || key > Qt::Key_F35) return false;
    // The screen table's row of that function key: a tab switches, a page opens as a menu page.
    const ScreenRow* row = screenTable().forKey(QStringLiteral("F") + QString::number(key - Qt::Key_F1 + 1));
    if (!row) return false;
    if (row->tabUse == ScreenRow::TabUse::Tab)
        _tabKey(row->tab);
    else
        _key(*row);
    return true;
}

bool HomeShell::_back() {
    // In the narrow layout, back goes to home first, without closing pages or ticking.
    if (!m_wide && m_current != kHome) {
        // A plain switch: none of goTo's other effects.
        m_current = kHome;
        _shell();
        return true;
    }
    // In the wide layout, back pops the open menu page.
    if (m_wide && m_menuStack->depth() > 1) {
        m_menuStack->pop();
        return true;
    }
    PageStack* outerStack = PageStack::of(parentWidget());
    // The outer stack is popped only when the shell is not its first page nor inside that page, so
    // back never removes the shell itself.
    if (outerStack && outerStack->depth() > 1 && outerStack->first() != this &&
        !(outerStack->first() && outerStack->first()->isAncestorOf(this))) {
        outerStack->pop();
        return true;
    }
    return false;
}

bool HomeShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scrim && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press on the scrim outside the drawer closes the menu. Returning false lets the press
        // continue as normal.
        if (!m_slideDrawer->geometry().contains(mouse->position().toPoint())) closeMenu();
        return false;
    }
    if (watched == m_scrim && event->type() == QEvent::Paint) {
        QPainter p(m_scrim);
        // Paints the dim layer at alpha 102 of 255, about 40%. Returning true stops the scrim's
        // own paint.
        p.fillRect(m_scrim->rect(), QColor(0, 0, 0, 102));
        return true;
    }
    if (watched == m_edge && event->type() == QEvent::MouseMove) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A left-button drag that passes x 12 inside the edge strip opens the menu.
        if ((mouse->buttons() & Qt::LeftButton) && mouse->position().x() > 12) openMenu();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    auto* win = qobject_cast<QWindow*>(watched);
    // Key presses belong to this shell when they target a widget in its window or that window's
    // QWindow.
    const bool ours = (w && w->window() == window()) || (win && window()->windowHandle() == win);
    if (!ours || !_onTop()) return false;
    auto* k = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    // Alt+Left means back, and the press is consumed only if _back() handled it.
    if (k->key() == Qt::Key_Left && mods == Qt::AltModifier) return _back();
    // Auto-repeat is ignored, so holding a function key opens a page or switches a tab once.
    if (k->isAutoRepeat()) return false;
    return _onKey(k->key(), k->modifiers());
}

}  // namespace kasro

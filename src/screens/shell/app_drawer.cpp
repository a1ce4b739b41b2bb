/*
 * Builds the shell's side navigation drawer as a gradient column. It holds the brand, the
 * signed-in shop and user (slide-out form only), a scrolling list of grouped menu tiles and a
 * language toggle; the slide-out form also adds a sync tile and a sign-out tile. _groups turns the
 * screen table into groups of items, each carrying its own action. rebuild recreates every label
 * and tile from those groups whenever alerts, the session, the width class, the current entry or
 * visibility change. Tile actions go through _tab, _open or _external, which close a slide-out
 * drawer and then hand off to the goTo callback, the nearest ShellNav or the page stack.
 */
#include "screens/shell/app_drawer.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "app_state/stock_alerts.h"
#include "core/detached_task.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/common/shop_logo.h"
#include "screens/common/sync_words.h"
#include "screens/screens.h"
#include "screens/shell/desktop_header.h"
#include "sync/sync_service.h"
#include "widgets/guarded.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/lang_switch.h"
#include "widgets/layout.h"
#include "widgets/links.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace {
// Drawer ink is white over the teal gradient, so only the alpha sets how strong a colour is.
QColor drawerWhite(double alpha) {
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    return c;
}
// The same colour as a ColorFn for kit texts, with the alpha captured by value.
ColorFn drawerInk(double alpha) {
    return [alpha] { return drawerWhite(alpha); };
}
}  // namespace

// ---- tile

_DrawerTile::_DrawerTile(_MenuItem item, bool selected, QWidget* parent)
    : QWidget(parent), m_item(std::move(item)), m_selected(selected) {
    setFixedHeight(36);
    setCursor(Qt::PointingHandCursor);
    setObjectName(m_item.label);
    setAccessibleName(m_item.label);
    // Look changes only repaint the tile, because its item and selection are fixed when it is
    // built.
    onLookChanged(this, [this] { update(); });
}

QString _DrawerTile::functionKeyOf(const QString& label) { return screenTable().menuKeyOf(label); }

// A positive badge takes the place of the function key. The key shows only in the wide layout, so
// a narrow tile without a badge has no trailing text.
QString _DrawerTile::trailing() const {
    if (m_item.badge > 0) return CountBadge::textOf(int(m_item.badge));
    return isWideLayout(this) ? functionKeyOf(m_item.label) : QString();
}

void _DrawerTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(drawerWhite(0.15));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QColor ink = m_selected ? QColor(Qt::white) : drawerWhite(0.85);
    paintIcon(p, QRectF(10, 0, 20, height()), m_item.icon, 17, ink);
    // right is the running right edge of the label. It starts 10 px in and moves left past the
    // badge pill or key hint, plus a 6 px gap.
    double right = width() - 10;
    const QString end = trailing();
    if (m_item.badge > 0) {
        const QFont f = uiFont(11, 700);
        // The pill is at least 20 px wide, otherwise the text width plus 6 px on each side; text
        // 18 px wide gives a 30 px pill.
        const double w = std::max(20.0, QFontMetricsF(f).horizontalAdvance(end) + 12);
        const QRectF pill(right - w, (height() - 20) / 2.0, w, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::red500());
        p.drawRoundedRect(pill, 10, 10);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, end);
        right = pill.left() - 6;
    } else if (!end.isEmpty()) {
        const QFont f = uiFont(10.5, 600);
        p.setFont(f);
        p.setPen(drawerWhite(0.45));
        const double w = QFontMetricsF(f).horizontalAdvance(end);
        p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, end);
        right -= w + 6;
    }
    const QFont f = uiFont(13.5, m_selected ? 700 : 500);
    p.setFont(f);
    p.setPen(ink);
    // The label starts at 40 px, after the 20 px icon box placed at 10 px. Its width is clamped at
    // zero so a very narrow tile elides to nothing instead of using a negative width.
    const QRectF textRect(40, 0, std::max(0.0, right - 40), height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(f).elidedText(kasro::tr(m_item.label), Qt::ElideRight, textRect.width()));
}

void _DrawerTile::mouseReleaseEvent(QMouseEvent* event) {
    // The action runs only if the release lands inside the tile, so pressing and dragging off
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_item.action)
        m_item.action(this);
}

// ---- brand, who, sync tile

_SideBrand::_SideBrand(QWidget* parent) : QWidget(parent) {
    setFixedHeight(56);
    onThemeChanged(this, [this] { update(); });
}

void _SideBrand::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(14, (height() - 30) / 2.0, 30, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(tile, 8, 8);
    paintIcon(p, tile, QStringLiteral("point_of_sale"), 19, AppColors::teal700());
    QFont f = uiFont(17, 800, -0.4);
    const QString rest = QStringLiteral("asro");
    // Room for the word after the logo tile, with a 10 px gap on each side. When the full word is
    // wider, the font scales by avail/full: 100 px of room for a 125 px word gives 80% size.
    // Nothing scales when there is no room at all.
    const double avail = width() - tile.right() - 10 - 10;
    const double full = QFontMetricsF(f).horizontalAdvance(QStringLiteral("Kasro"));
    if (full > avail && avail > 0) f.setPointSizeF(f.pointSizeF() * avail / full);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const double x = tile.right() + 10;
    // Baseline that centres the text's ascent-minus-descent box in the row's height.
    const double base = height() / 2.0 + (fm.ascent() - fm.descent()) / 2.0;
    p.setPen(Qt::white);
    p.drawText(QPointF(x, base), QStringLiteral("K"));
    p.setPen(AppColors::amber500());
    // The second run starts at the first letter's advance, so both colours read as one word.
    p.drawText(QPointF(x + fm.horizontalAdvance(QStringLiteral("K")), base), rest);
    p.fillRect(QRectF(0, height() - 1, width(), 1), drawerWhite(0.12));
}

_DrawerWho::_DrawerWho(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 12, 10);
    row->setSpacing(10);
    m_mark = new QWidget;
    m_mark->setFixedSize(34, 34);
    auto* markLayout = new QVBoxLayout(m_mark);
    markLayout->setContentsMargins(2, 2, 2, 2);
    row->addWidget(m_mark, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(1);
    m_shop = new KitText({}, TextStyle{14, 700, 0, 0, drawerInk(1)});
    m_shop->setTranslated(false);
    m_shop->setFit(KitText::Fit::Elide);
    m_branch = new KitText({}, TextStyle{11.5, 500, 0, 0, drawerInk(0.75)});
    m_branch->setFit(KitText::Fit::Elide);
    m_who = new KitText({}, TextStyle{12, 500, 0, 0, drawerInk(0.75)});
    m_who->setTranslated(false);
    m_who->setFit(KitText::Fit::Elide);
    col->addWidget(m_shop);
    col->addWidget(m_branch);
    col->addWidget(m_who);
    row->addLayout(col, 1);
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    onLangChanged(this, [this] { sync(); });
    sync();
}

void _DrawerWho::sync() {
    const Session& s = Session::instance();
    auto* markLayout = m_mark->layout();
    // The mark is rebuilt on each sync: old child widgets and layout items are deleted first, so
    // repeated syncs never stack marks.
    while (QLayoutItem* item = markLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A shop logo, when present, takes the place of the initials of the user's name.
    if (ShopLogo::present()) {
        markLayout->addWidget(new ShopLogo(30));
    } else {
        auto* initials = new KitText({}, TextStyle{13, 700, 0, 0, drawerInk(1)});
        initials->setTranslated(false);
        initials->setText(shell::initialsOf(s.userName()));
        initials->setAlignment(Qt::AlignCenter);
        markLayout->addWidget(initials);
    }
    m_shop->setText(s.shopName());
    m_branch->setVisible(s.isBranch());
    // For a shop that is not a branch the line is hidden rather than cleared; its text still gets
    // the main shop's name in place of {main}.
    m_branch->setText(QStringLiteral("Branch of {main}"), Json{{"main", toStd(s.branchMainName())}});
    m_who->setText(s.userName() + QStringLiteral(" · ") + roleLabel(s.role()));
    update();
}

void _DrawerWho::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The rounded backdrop follows the mark's geometry: white behind a logo, faint white behind
    // initials.
    const QRectF box = QRectF(m_mark->geometry());
    p.setPen(Qt::NoPen);
    p.setBrush(ShopLogo::present() ? QColor(Qt::white) : drawerWhite(0.18));
    p.drawRoundedRect(box, 8, 8);
    p.fillRect(QRectF(0, height() - 1, width(), 1), drawerWhite(0.12));
}

_SyncTile::_SyncTile(std::function<void()> action, QWidget* parent) : QWidget(parent), m_action(std::move(action)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(10);
    m_icon = new IconGlyph({}, 20, drawerInk(0.9));
    row->addWidget(m_icon);
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    m_short = new KitText({}, TextStyle{13, 700, 0, 0, drawerInk(1)});
    m_short->setTranslated(false);  // shown through syncShortShown: counted labels translate whole
    m_line = new KitText({}, TextStyle{11.5, 500, 0, 0, drawerInk(0.7)});
    m_line->setTranslated(false);
    m_line->setFit(KitText::Fit::Elide);
    col->addWidget(m_short);
    col->addWidget(m_line);
    row->addLayout(col, 1);
    m_spinner = new Spinner(18, 2, drawerInk(1));
    row->addWidget(m_spinner);
    ButtonStyle iconOnly = textButtonStyle(this);
    iconOnly.foreground = drawerInk(1);
    iconOnly.minimumSize = {36, 36};
    iconOnly.paddingH = 6;
    m_now = new KitButton({}, QStringLiteral("sync"), iconOnly);
    m_now->setToolTip(kasro::tr(QStringLiteral("Sync now")));
    // Sync now runs detached with its own toast; the tile does not wait for it.
    m_now->setOnPressed([this] { startDetached(syncNowWithToast(this)); });
    row->addWidget(m_now);
    if (m_action) setCursor(Qt::PointingHandCursor);
    connect(&SyncService::instance(), &SyncService::updated, this, [this] { sync(); });
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    onLangChanged(this, [this] { sync(); });
    sync();
}

void _SyncTile::sync() {
    const bool online = Session::instance().isOnlineMode();
    const bool syncing = SyncService::instance().state() == SyncService::State::Syncing;
    m_icon->setIconName(syncIcon());
    m_short->setText(syncShortShown());
    m_line->setText(syncLineShown());
    // Both are hidden offline; online, the spinner shows while syncing and the Sync now button at
    // all other times, never both.
    m_spinner->setVisible(online && syncing);
    m_now->setVisible(online && !syncing);
}

void _SyncTile::mouseReleaseEvent(QMouseEvent* event) {
    // Any left release fires the action, even one that ends outside the tile; with no action it
    // does nothing.
    if (event->button() == Qt::LeftButton && m_action) m_action();
}

// ---- drawer

AppDrawer::AppDrawer(bool fixed, const QString& current, std::function<void(const QString&)> goTo, QWidget* parent)
    : QWidget(parent), m_fixed(fixed), m_current(current), m_goTo(std::move(goTo)) {
    // The fixed and slide-out drawers differ in width and content: only the slide-out one gets the
    // user block, the sync tile and Sign out.
    setFixedWidth(fixed ? kFixedWidth : kSlideWidth);
    setAttribute(Qt::WA_StyledBackground, false);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new _SideBrand);
    if (!fixed) {
        m_who = new _DrawerWho;
        col->addWidget(m_who);
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A transparent scroll area and viewport let the gradient from paintEvent show through; the
    // scroll bar is a thin translucent handle with no arrow buttons.
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,0.28); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(10, 6, 10, 6);
    m_listLayout->setSpacing(2);
    scroll->setWidget(m_list);
    col->addWidget(scroll, 1);
    // The language switch goes in this row.
    m_langRow = new QWidget;
    m_langRow->setObjectName(QStringLiteral("langRow"));
    auto* langLayout = new QHBoxLayout(m_langRow);
    langLayout->setContentsMargins(8, 0, 8, 8);
    langLayout->addWidget(new LangToggle);
    langLayout->addStretch(1);
    col->addWidget(m_langRow);
    if (!fixed) {
        m_syncTile = new _SyncTile([this] {
            // Only managers open Data & sync from the tile; for anyone else the click does
            // nothing, and the hand cursor is removed below.
            if (!Session::instance().isManager()) return;
            _open(this, QStringLiteral("Data & sync"), screenTable().build(QStringLiteral("sync.data")));
        });
        if (!Session::instance().isManager()) m_syncTile->unsetCursor();
        col->addWidget(m_syncTile);
        _MenuItem out{QStringLiteral("Sign out"), QStringLiteral("logout"),
                      [this](QWidget* ctx) { _external(ctx, [ctx] { startDetached(confirmSignOut(ctx)); }); }};
        auto* wrap = new QWidget;
        auto* wrapLayout = new QVBoxLayout(wrap);
        wrapLayout->setContentsMargins(10, 0, 10, 10);
        auto* tile = new _DrawerTile(out, false);
        m_signOut = tile;
        wrapLayout->addWidget(tile);
        col->addWidget(wrap);
    }
    // Every data or layout change rebuilds the whole list; look changes only repaint the gradient.
    connect(&StockAlerts::instance(), &StockAlerts::changed, this, [this] { rebuild(); });
    connect(&Session::instance(), &Session::changed, this, [this] { rebuild(); });
    onLookChanged(this, [this] { update(); });
    onWideChanged(this, [this](bool) { rebuild(); });
    rebuild();
}

void AppDrawer::setCurrent(const QString& current) {
    if (current == m_current) return;
    m_current = current;
    rebuild();
}

// In the shell means a goTo callback was given or a ShellNav is above this widget; outside the
// shell, tab entries are left out.
bool AppDrawer::inShell() const { return bool(m_goTo) || ShellNav::of(this) != nullptr; }

// One configured address for the web app (a build setting), shared with the links helpers.
QString AppDrawer::webAppUrl() { return webAppAddress(); }

QList<_MenuGroup> AppDrawer::_groups() const {
    const ScreenTable& table = screenTable();
    const bool shell = inShell();
    const bool narrowShell = shell && !isWideLayout(this);
    // Item actions are built in this const method but later call the non-const routing members.
    auto* self = const_cast<AppDrawer*>(this);
    ScreenContext context;
    // Screens built from menu rows get a goTo only inside the shell, so they can switch tabs
    // through this drawer.
    if (shell) context.goTo = [self](const QString& tab) { self->_tab(self, tab); };
    auto open = [self, context](const ScreenRow& row) {
        return [self, context, row](QWidget* ctx) { self->_open(ctx, row.title, ScreenTable::build(row, context)); };
    };
    auto tab = [self](const QString& name) { return [self, name](QWidget* ctx) { self->_tab(ctx, name); }; };

    // Every group of the screen table, each entry shown to the users its row allows.
    QList<_MenuGroup> out;
    for (const QString& label : table.groups()) {
        _MenuGroup group{label, {}};
        for (const ScreenRow* row : table.menu(label)) {
            if (!row->allowed()) continue;
            const bool isTab = row->tabUse == ScreenRow::TabUse::Tab;
            if (isTab && !shell) continue;
            // A row becomes a tab switch when it is a tab, or when it is OnNarrow and the shell is
            // narrow. Any other row opens a page built from that row, and only these page entries
            // carry a badge count.
            if (isTab || (row->tabUse == ScreenRow::TabUse::OnNarrow && narrowShell))
                group.items.append({row->title, row->icon, tab(row->tab), row->tab});
            else
                group.items.append({row->title, row->icon, open(*row), {}, row->badge ? row->badge() : 0});
        }
        out.append(group);
    }
    // The web app is no screen: the last entry of the last group.
    if (Session::instance().isOnlineMode() && !out.isEmpty())
        out.last().items.append({QStringLiteral("Open web app"), QStringLiteral("open_in_new"), [self](QWidget* ctx) {
                                     QPointer<QWidget> c(ctx);
                                     self->_external(ctx, [c] {
                                         if (c) startDetached(openLink(c, webAppUrl()));
                                     });
                                 }});
    // Groups left empty by the filtering above are dropped, so no heading appears without entries.
    out.removeIf([](const _MenuGroup& g) { return g.items.isEmpty(); });
    return out;
}

void AppDrawer::rebuild() {
    // Deferred deletion means a rebuild triggered during a tile's own event never deletes that
    // tile while the event is still running.
    for (_DrawerTile* t : std::as_const(m_tiles)) t->deleteLater();
    for (KitText* l : std::as_const(m_labels)) l->deleteLater();
    m_tiles.clear();
    m_labels.clear();
    while (QLayoutItem* item = m_listLayout->takeAt(0)) delete item;
    for (const _MenuGroup& group : _groups()) {
        if (!group.label.isEmpty()) {
            auto* label = new KitText(group.label, TextStyle{11, 700, 0.6, 0, drawerInk(0.5)});
            label->setContentsMargins(10, 14, 10, 6);
            m_labels.append(label);
            m_listLayout->addWidget(label);
        }
        for (const _MenuItem& item : group.items) {
            // Page entries match the current entry by label, tab entries by tab name.
            const bool selected = item.tab.isEmpty() ? m_current == item.label : m_current == item.tab;
            auto* tile = new _DrawerTile(item, selected);
            m_tiles.append(tile);
            m_listLayout->addWidget(tile);
        }
    }
    // The trailing stretch keeps the tiles packed at the top of the scroll area.
    m_listLayout->addStretch(1);
}

// Returns the first tile with this label, or null when none matches.
_DrawerTile* AppDrawer::tile(const QString& label) const {
    for (_DrawerTile* t : m_tiles)
        if (t->item().label == label) return t;
    return nullptr;
}

// Groups are computed afresh rather than read from the tiles, and unlabelled groups are skipped.
QStringList AppDrawer::groupLabels() const {
    QStringList out;
    for (const _MenuGroup& g : _groups())
        if (!g.label.isEmpty()) out.append(g.label);
    return out;
}

// A given goTo callback wins over the ShellNav; with neither, the tab switch is silently dropped.
void AppDrawer::_tab(QWidget*, const QString& tab) {
    if (!m_fixed && closeMenu) closeMenu();
    if (m_goTo) {
        m_goTo(tab);
        return;
    }
    if (ShellNav* nav = ShellNav::of(this); nav && nav->goTo) nav->goTo(tab);
}

// A slide-out drawer closes and sends the shell to home before the page opens. The shell's
// openPage is used first; without it the page goes onto the nearest page stack.
void AppDrawer::_open(QWidget*, const QString& title, QWidget* page) {
    ShellNav* nav = ShellNav::of(this);
    if (!m_fixed) {
        if (closeMenu) closeMenu();
        if (nav && nav->goTo) nav->goTo(QStringLiteral("home"));
    }
    if (nav && nav->openPage) {
        startDetached(nav->openPage(title, page));
        return;
    }
    PageStack* stack = PageStack::forContext(this);
    // The coroutine opens the page only if the stack still exists when it runs.
    startDetached([](QPointer<PageStack> stack, QWidget* page) -> QCoro::Task<> {
        if (stack) co_await stack->open(page);
    }(stack, page));
}

void AppDrawer::_external(QWidget*, const std::function<void()>& action) {
    if (!m_fixed && closeMenu) closeMenu();
    if (action) action();
}

// Rebuilt on every show, so badges and allowed entries are current even if no signal fired while
// hidden.
void AppDrawer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    rebuild();
}

void AppDrawer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    const QColor primary = AppColors::teal700();
    g.setColorAt(0, primary);
    // The bottom colour is teal950 blended with teal700 using factor 0.38, a darker end for the
    // vertical gradient.
    g.setColorAt(1, blend(AppColors::teal950(), primary, 0.38));
    p.fillRect(rect(), g);
}

}  // namespace kasro

/*
 * Builds the Products page from the signed-in user's rights: a wide heading with buttons, icon
 * buttons on the app bar, and a tab strip holding the product list, the batches list or both.
 * Which of these exist is fixed in the constructor. sync only switches between the wide heading
 * and the narrow bar and tabs as the layout width changes. Buttons open screens by id through
 * startScreen, while the heading's batches button pushes a _BatchesPage onto the page stack.
 */
#include "screens/products/stock_screen.h"

#include <QBoxLayout>
#include <QPointer>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/tr.h"
#include "screens/common/batches_view.h"
#include "screens/common/tab_strip.h"
#include "screens/products/medicines_view.h"
#include "screens/screens.h"
#include "widgets/kit_button.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/page_stack.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace {

// Asks the session whether the signed-in user holds the named right.
bool stockCan(const char* right) { return Session::instance().can(QString::fromLatin1(right)); }

// An icon-only bar button: a 40 by 40 minimum and no gap, since there is no label beside the icon.
ButtonStyle barIconStyle(const QWidget* context) {
    ButtonStyle s = textButtonStyle(context);
    s.minimumSize = {40, 40};
    s.paddingH = 8;
    s.iconGap = 0;
    return s;
}

}  // namespace

StockScreen::StockScreen(QWidget* parent) : PageFrame(QStringLiteral("Products"), parent) {
    setObjectName(QStringLiteral("stockScreen"));
    const bool meds = stockCan("medicines");
    const bool inventory = stockCan("inventory");
    QPointer<StockScreen> self(this);
    // Makes a callback that opens the screen with the given id. The screen is held weakly, so a
    // press after the page is gone does nothing.
    auto opener = [self](const char* id) {
        return [self, id] {
            if (self) startScreen(self, QString::fromLatin1(id));
        };
    };
    const auto bulk = opener("products.bulk");
    const auto categories = opener("categories");

    auto* col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The wide heading exists only with the "medicines" right. Without it, wideHead() is false and
    // the narrow bar is used at every width.
    if (meds) {
        QList<QWidget*> actions;
        auto add = [&](const char* label, const char* icon, std::function<void()> action, WebButtonKind kind) {
            auto* b = new WebButton(QString::fromLatin1(label), QString::fromLatin1(icon), std::move(action), kind);
            m_headButtons << b;
            actions << b;
        };
        // The order of these calls is the order of the heading's buttons and of headButtons().
        if (inventory)
            add(
                "Batches and expiry", "layers",
                [self] {
                    if (self) startDetached(self->_openBatches());
                },
                WebButtonKind::outline);
        if (mayOpenScreen(QStringLiteral("categories"))) add("Categories", "sell", categories, WebButtonKind::outline);
        if (mayOpenScreen(QStringLiteral("purchases.add")))
            add("Add stock", "add_box", opener("purchases.add"), WebButtonKind::outline);
        // Both buttons depend on the right to open "products.add"; the primary "Add product" comes
        // last.
        if (mayOpenScreen(QStringLiteral("products.add"))) {
            add("Bulk add", "playlist_add", bulk, WebButtonKind::outline);
            add("Add product", "add", opener("products.add"), WebButtonKind::primary);
        }
        m_head = new PageHead(QStringLiteral("Products"), QStringLiteral("Every product with live stock and price"),
                              actions, QMargins(24, 20, 24, 12));
        // Never widens the window: the narrow layout takes over below 900.
        m_head->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(m_head);
    }
    // The bar's actions on narrow layouts.
    auto* barRow = static_cast<QBoxLayout*>(bar()->layout());
    // The bar icons are made whenever the user may open their screens, independent of the heading.
    // sync shows the bar only on narrow layouts.
    if (mayOpenScreen(QStringLiteral("products.add"))) {
        m_barBulk = new KitButton(QString(), QStringLiteral("playlist_add"), barIconStyle);
        m_barBulk->setOnPressed(bulk);
        barRow->addWidget(m_barBulk, 0, Qt::AlignVCenter);
    }
    if (mayOpenScreen(QStringLiteral("categories"))) {
        m_barCategories = new KitButton(QString(), QStringLiteral("sell"), barIconStyle);
        m_barCategories->setOnPressed(categories);
        barRow->addWidget(m_barCategories, 0, Qt::AlignVCenter);
    }

    m_tabs = new _TabStrip;
    // The list needs no right to read: without either right the products still show.
    if (meds || !inventory) {
        // meds only gives the products tab, inventory only the batches tab, and both give two
        // tabs. Neither right still gives the products tab.
        m_medicines = new MedicinesView(QString(), QStringLiteral("addMedicine"));
        m_tabs->add(QStringLiteral("Products"), m_medicines);
    }
    if (inventory) {
        m_batches = new BatchesView(QString(), true);
        m_tabs->add(QStringLiteral("Batches and expiry"), m_batches);
    }
    col->addWidget(m_tabs, 1);
    // Each switch between wide and narrow re-runs sync.
    onWideChanged(this, [this](bool) { sync(); });
    retranslate();
    sync();
}

bool StockScreen::wideHead() const { return m_head && isWideLayout(this); }

QList<WebButton*> StockScreen::headButtons() const { return m_headButtons; }

// Compares each heading button's label(). It returns null when no button matches, as when the user
// lacks the right that adds that button.
WebButton* StockScreen::headButton(const QString& label) const {
    for (WebButton* b : m_headButtons)
        if (b->label() == label) return b;
    return nullptr;
}

// In the wide layout this is the heading's "Bulk add" button, otherwise the bar icon.
KitButton* StockScreen::bulkButton() const {
    if (!mayOpenScreen(QStringLiteral("products.add"))) return nullptr;
    return wideHead() ? static_cast<KitButton*>(headButton(QStringLiteral("Bulk add"))) : m_barBulk;
}

void StockScreen::retranslate() {
    if (m_barBulk) m_barBulk->setToolTip(kasro::tr(QStringLiteral("Bulk add")));
    if (m_barCategories) m_barCategories->setToolTip(kasro::tr(QStringLiteral("Categories")));
}

void StockScreen::sync() {
    const bool wide = wideHead();
    if (m_head) m_head->setVisible(wide);
    bar()->setVisible(!wide);
    // With no product list the only tab is batches, so the bar takes its title.
    bar()->setTitle(m_medicines ? QStringLiteral("Products") : QStringLiteral("Batches and expiry"));
    // The wide page shows the product list alone; its batches open on a page of their own.
    m_tabs->bar()->setVisible(!wide && m_tabs->count() > 1);
    // The wide layout hides the tab bar, so it forces the product list into view. Batches open on
    // their own page there.
    if (wide) m_tabs->setCurrent(0);
}

QCoro::Task<> StockScreen::open(QWidget* page) {
    PageStack* stack = PageStack::forContext(this);
    // Without a page stack nothing would own the page, so it is deleted here.
    if (!stack) {
        delete page;
        co_return;
    }
    auto opening = stack->open(page);
    co_await std::move(opening);
}

QCoro::Task<> StockScreen::_openBatches() {
    auto opening = open(new _BatchesPage);
    co_await std::move(opening);
}

// One batches view filling the page body, without the tab strip.
_BatchesPage::_BatchesPage(QWidget* parent) : PageFrame(QStringLiteral("Batches and expiry"), parent) {
    auto* col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    m_view = new BatchesView(QString(), true);
    col->addWidget(m_view);
}

}  // namespace kasro

/*
 * A header button that builds a fresh popup menu on each press. The menu's first entry fetches the
 * shop list from the /branches endpoint and shows one clickable row per shop, followed by a
 * separator and a "Manage branches" action. The entry reports the answer to the button, which
 * keeps the current id and an id-to-name map. A row press closes the menu and hands the id to
 * _picked, which runs the manage callback for kManage, ignores the current shop, and otherwise
 * starts openShop as a detached task. The menu is deleted when it closes, so every opening loads
 * the list again.
 */
#include "screens/common/branch_switcher.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

#include "core/detached_task.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/common/shop_switch.h"
#include "widgets/fonts.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"

namespace kasro {

namespace {

// Passed as a function rather than a colour value; each widget given it calls it whenever it needs
// the muted colour.
const auto switcherMuted = [] { return AppColors::muted(); };

// One shop of the menu; a press picks it.
class SwitcherShopRow : public QWidget {
public:
    // Reads id, main, closed, name and address from the shop object. The second line is "Main
    // shop" for the main shop, "Closed" for a closed one, and otherwise the untranslated address.
    // The check glyph shows only on the row built as current.
    SwitcherShopRow(const Json& shop, bool current, std::function<void(qint64)> onPick)
        : m_id(asInt(shop.value("id", Json()))), m_current(current), m_onPick(std::move(onPick)) {
        setCursor(Qt::PointingHandCursor);
        // Hover tracking makes Qt repaint the row on enter and leave, so the underMouse highlight
        // in paintEvent appears and clears.
        setAttribute(Qt::WA_Hover);
        const bool main = asBool(shop.value("main", Json()));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 7, 14, 7);
        row->setSpacing(10);
        row->addWidget(new IconGlyph(main ? QStringLiteral("store") : QStringLiteral("storefront"), 18, switcherMuted));
        auto* col = new QVBoxLayout;
        col->setSpacing(0);
        name = new KitText(asStr(shop.value("name", Json())), TextStyle{13.5, 600});
        name->setTranslated(false);
        name->setFit(KitText::Fit::Elide);
        col->addWidget(name);
        line = new KitText(QString(), TextStyle{11.5, 400, 0, 0, switcherMuted});
        line->setFit(KitText::Fit::Elide);
        if (main) {
            line->setText(QStringLiteral("Main shop"));
        } else if (asBool(shop.value("closed", Json()))) {
            line->setText(QStringLiteral("Closed"));
        } else {
            line->setTranslated(false);  // an address is shown as it is
            line->setText(asStr(shop.value("address", Json())));
        }
        // A shop with no address gets no empty second line, so its row is only the name's height.
        if (line->text().isEmpty()) line->hide();
        col->addWidget(line);
        row->addLayout(col, 1);
        check = new IconGlyph(QStringLiteral("check"), 18, [] { return AppColors::accent(); });
        if (!current) check->hide();
        row->addWidget(check);
    }
    KitText* name;
    KitText* line;
    IconGlyph* check;
    bool current() const { return m_current; }

protected:
    // Picks on release, and only while the pointer is still inside the row, so a press dragged off
    // the row picks nothing. A missing callback also picks nothing.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPick)
            m_onPick(m_id);
    }
    void paintEvent(QPaintEvent*) override {
        // Away from the pointer the row paints nothing, and the menu's own background shows.
        if (!underMouse()) return;
        QPainter p(this);
        p.fillRect(rect(), AppColors::lineSoft());
    }

private:
    // The shop's id, handed unchanged to m_onPick.
    qint64 m_id;
    bool m_current;
    std::function<void(qint64)> m_onPick;
};

}  // namespace

// ---- the shops entry

_ShopsEntry::_ShopsEntry(std::function<void(const Json&)> onLoaded, std::function<void(qint64)> onPick, QWidget* parent)
    : QWidget(parent), m_onLoaded(std::move(onLoaded)), m_onPick(std::move(onPick)) {
    // The status text reads "Loading..." until load ends and keeps the error if it fails. The
    // scroll area holding the heading and the rows stays hidden until showShops.
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_status = new KitText(QStringLiteral("Loading..."), TextStyle{13, 400, 0, 0, switcherMuted});
    m_status->setFit(KitText::Fit::Wrap);
    m_status->setContentsMargins(14, 10, 14, 10);
    col->addWidget(m_status);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_heading = new KitText(QStringLiteral("Switch shop"), TextStyle{12, 700, 0, 0, switcherMuted});
    m_heading->setContentsMargins(14, 8, 14, 4);
    m_rows->addWidget(m_heading);
    scroll->setWidget(m_list);
    scroll->hide();
    col->addWidget(scroll);
    // The fetch starts as soon as the entry is made; each menu gets a new entry, so each opening
    // fetches again.
    startDetached(load());
}

// An ApiException yields the service's message; any other exception yields the app's own sentence.
QCoro::Task<> _ShopsEntry::load() {
    QPointer<_ShopsEntry> self(this);
    Json answer;
    std::optional<QString> failure;
    std::optional<QString> ownWords;
    try {
        auto call = ApiClient::instance().remoteGet(QStringLiteral("/branches"));
        answer = asMap(co_await call);
    } catch (const ApiException& e) {
        failure = e.message;
    } catch (...) {
        ownWords = QStringLiteral("Could not load the branches.");
    }
    // The menu deletes itself on close, taking the entry with it, so a late answer must stop here
    // before touching any member.
    if (!self) co_return;
    m_loading = false;
    if (failure || ownWords) {
        // The service's words are shown as they come; our own sentence is translated.
        m_status->setTranslated(!failure);
        m_status->setText(failure ? *failure : *ownWords);
        co_return;
    }
    // The button fills its names map before the rows exist, so any pick already finds its shop's
    // name.
    if (m_onLoaded) m_onLoaded(answer);
    showShops(answer);
}

// Builds one row per shop from chainShops, marking the row whose id equals the answer's
// current_id.
void _ShopsEntry::showShops(const Json& answer) {
    m_status->hide();
    const qint64 current = asInt(answer.value("current_id", Json()));
    for (const Json& shop : chainShops(answer)) {
        auto* row = new SwitcherShopRow(shop, asInt(shop.value("id", Json())) == current, m_onPick);
        m_rows->addWidget(row);
        m_rowWidgets << row;
    }
    // QScrollArea puts its widget inside its viewport, so the scroll area is the list's
    // grandparent.
    auto* scroll =
        m_list->parentWidget() ? qobject_cast<QScrollArea*>(m_list->parentWidget()->parentWidget()) : nullptr;
    if (scroll) {
        // At most 60 % of the application window's height (the menu's owner's window); shorter
        // lists take what they need.
        QWidget* menu = window();
        QWidget* host = menu->parentWidget() ? menu->parentWidget()->window() : menu;
        const int wanted = m_list->sizeHint().height();
        // For example, a 900 px host caps the list at 540: a 300 px list gets 300 and an 800 px
        // list gets 540. A 100 px host still allows max(60, 80) = 80.
        scroll->setFixedHeight(std::min(wanted, std::max(host->height() * 6 / 10, 80)));
        scroll->show();
    }
    // Lets the menu resize to fit the rows now shown.
    if (onResized) onResized();
}

// These casts assume the widget is one of this entry's rows, as rows() returns them.
KitText* _ShopsEntry::rowName(QWidget* row) { return static_cast<SwitcherShopRow*>(row)->name; }
KitText* _ShopsEntry::rowLine(QWidget* row) { return static_cast<SwitcherShopRow*>(row)->line; }
bool _ShopsEntry::rowChecked(QWidget* row) { return static_cast<SwitcherShopRow*>(row)->current(); }

// ---- the switcher

namespace {
// The outlined style, fixed at 40 px high with tighter padding, radius and font.
ButtonStyle switcherButtonStyle(const QWidget* context) {
    ButtonStyle s = outlinedButtonStyle(context);
    s.minimumSize = {0, 40};
    s.narrowMinHeight = 40;
    s.paddingH = 12;
    s.radius = 8;
    s.fontPx = 13;
    s.weight = 600;
    s.iconPx = 18;
    s.iconGap = 6;
    return s;
}
}  // namespace

BranchSwitcher::BranchSwitcher(std::function<void()> onManage, QWidget* parent)
    : KitButton(QStringLiteral("Switch shop"), QStringLiteral("swap_horiz"), &switcherButtonStyle, parent),
      m_onManage(std::move(onManage)) {
    // Sets the tooltip now and again on each language change, so it follows the current
    // translation.
    auto tip = [this] { setToolTip(kasro::tr(QStringLiteral("Switch shop"))); };
    onLangChanged(this, tip);
    tip();
    setOnPressed([this] {
        QMenu* menu = buildMenu();
        // Closing frees the menu and its entry; the next press builds and loads again, and the
        // QPointer members become null.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Opens 6 px below the button's bottom-left corner.
        menu->popup(mapToGlobal(QPoint(0, height() + 6)));
    });
}

QMenu* BranchSwitcher::buildMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("shopMenu"));
    menu->setMinimumWidth(280);
    menu->setMaximumWidth(300);
    // The entry's callbacks hold only QPointers, because its load can finish after the menu or the
    // button is gone.
    QPointer<QMenu> guard(menu);
    QPointer<BranchSwitcher> self(this);
    auto* entryAction = new QWidgetAction(menu);
    auto* entry = new _ShopsEntry(
        [self](const Json& answer) {
            if (self) self->loaded(answer);
        },
        [self, guard](qint64 id) {
            // Closes the menu before acting on the pick.
            if (guard) guard->close();
            if (self) self->_picked(id);
        });
    entryAction->setDefaultWidget(entry);
    // A changed action makes the open menu take its new size.
    entry->onResized = [entryAction] { entryAction->setData(entryAction->data().toInt() + 1); };
    menu->addAction(entryAction);
    menu->addSeparator();
    QAction* manage = menu->addAction(QIcon(iconPixmap(QStringLiteral("account_tree"), 18, AppColors::muted())),
                                      kasro::tr(QStringLiteral("Manage branches")));
    manage->setFont(uiFont(13.5, 500));
    // "Manage branches" goes through the same _picked path as a shop, using kManage.
    connect(manage, &QAction::triggered, this, [this] { _picked(kManage); });
    m_menu = menu;
    m_entry = entry;
    m_manageAction = manage;
    return menu;
}

// Each load replaces the current id and the whole id-to-name map.
void BranchSwitcher::loaded(const Json& answer) {
    m_currentId = asInt(answer.value("current_id", Json()));
    m_names.clear();
    for (const Json& shop : chainShops(answer))
        m_names.insert(asInt(shop.value("id", Json())), asStr(shop.value("name", Json())));
}

// kManage (-1) runs the manage callback. The current shop's id does nothing. Any other id starts a
// shop change.
void BranchSwitcher::_picked(qint64 value) {
    if (value == kManage) {
        if (m_onManage) m_onManage();
        return;
    }
    if (value == m_currentId) return;
    // The task takes the button as a QPointer and the id and name by value. The name comes from
    // m_names, or is empty for an id not in the map.
    startDetached([](QPointer<BranchSwitcher> self, qint64 id, QString name) -> QCoro::Task<> {
        if (!self) co_return;
        auto moving = openShop(self, id, name);
        co_await moving;
    }(this, value, m_names.value(value)));
}

}  // namespace kasro

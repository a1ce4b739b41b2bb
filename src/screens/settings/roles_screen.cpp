/*
 * Roles and permissions page: it loads the shop's grants from the service and, when the network
 * fails, falls back to the copy last kept on this device for the same shop. The answer becomes one
 * set of grant names per role (manager, cashier), drawn as a matrix of module rows with Open, Add,
 * Edit and Delete ticks plus a list of extra rights. Every tick lives in one name-to-checkbox map,
 * and sync() pushes the selected role's set, the read-only state and the notices into all widgets.
 * Ticks edit the sets in memory and mark the page dirty; save sends both roles and keeps the reply
 * as the new device copy. While changes are unsaved, leaving asks first.
 */
#include "screens/settings/roles_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/kind_words.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/parse_json.h"
#include "screens/settings/staff_screen.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/seg_buttons.h"

namespace kasro {

namespace roles_page {

// Role keys serve both as keys into the per-role sets and as the JSON keys of the "roles" object
// sent and received.
const QString kRoleManager = QStringLiteral("manager");
const QString kRoleCashier = QStringLiteral("cashier");
// The setting under which the last answer is kept as JSON text.
const QString kCopyKey = QStringLiteral("roles_matrix_json");
// The shop the kept copy came from: a copy of another shop is never shown as this shop's.
constexpr const char* kCopyShop = "_shop_id";
// Width of each action column, shared by the header words and the tick cells so the two line up.
constexpr int kCell = 54;

// A non-array gives an empty list; each element goes through textOf, so it is kept even if it is
// not a string.
QStringList namesOf(const Json& value) {
    QStringList out;
    if (!value.is_array()) return out;
    for (const Json& v : value) out << textOf(v);
    return out;
}

// Duplicate names collapse into one entry.
QSet<QString> nameSetOf(const QStringList& names) { return QSet<QString>(names.cbegin(), names.cend()); }

// Keeps the answer on this device with its shop; the page never waits for the store.
void keepRolesCopy(const Json& answer) {
    // With no shop id there is nothing to tag the copy with, so nothing is kept.
    const QString shop = Session::instance().shopId();
    if (shop.isEmpty()) return;
    Json copy = answer;
    // A copy loaded from the device carries "_cached"; dropping it keeps a re-kept answer from
    // reading as cached on the next load.
    copy.erase("_cached");
    copy[kCopyShop] = toStd(shop);
    // The write runs detached, so a slow or failing settings store never holds up the page.
    startDetached(Session::instance().saveSettings(oneSetting(kCopyKey, QString::fromUtf8(dumpJson(copy)))));
}

// The thin line between rows, in the theme's faint line colour.
class MatrixLine : public QWidget {
public:
    MatrixLine() {
        // One pixel tall; the fill colour is read at paint time, so repainting on a theme change
        // is enough to follow the theme.
        setFixedHeight(1);
        onThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), AppColors::lineSoft());
    }
};

QWidget* matrixDivider() { return new MatrixLine; }

KitText* mutedLine(const QString& text, double px = 12.5) {
    // The colour comes through a lambda, so the text follows the theme; 12.5 px is the default
    // size.
    auto* t = new KitText(text, TextStyle{px, 400, 0, 1.35, [] { return AppColors::muted(); }});
    t->setMaxLines(0);
    return t;
}

}  // namespace roles_page

using namespace roles_page;

// ---- loading and the rules of the page

std::optional<Json> RolesScreen::_storedCopy() {
    const QString text = Session::instance().setting(kCopyKey);
    const QString shop = Session::instance().shopId();
    // Gives no copy when nothing is stored, when no shop is active, when the text does not parse,
    // when it is not an object, or when it was kept for another shop.
    if (text.isEmpty() || shop.isEmpty()) return std::nullopt;
    Json parsed;
    try {
        parsed = parseJson(text.toUtf8());
    } catch (...) {
        return std::nullopt;
    }
    if (!parsed.is_object()) return std::nullopt;
    if (textOf(parsed.value(kCopyShop, Json())) != shop) return std::nullopt;
    Json copy = asMap(parsed);
    // The shop tag is removed and "_cached" set; editable() and sync() read that flag to block
    // edits and show the offline notice.
    copy.erase(kCopyShop);
    copy["_cached"] = true;
    return copy;
}

QCoro::Task<Json> RolesScreen::_load() {
    Json answer;
    try {
        auto call = ApiClient::instance().get(QStringLiteral("/shop/permissions"));
        answer = asMap(co_await call);
    } catch (const ApiException& e) {
        // Only a network failure falls back to the device copy; any other error, or a network
        // error with no usable copy, rethrows the original exception to the view.
        if (e.code != QLatin1String("network")) throw;
        std::optional<Json> copy = _storedCopy();
        if (!copy) throw;
        answer = std::move(*copy);
        // The copy returns early, so it is not written back to the device.
        co_return answer;
    }
    // Only a live answer replaces the kept copy.
    keepRolesCopy(answer);
    co_return answer;
}

RolesScreen::RoleSets RolesScreen::_rolesOf(const Json& answer) {
    const Json roles = asMap(asMap(answer).value("roles", Json()));
    RoleSets sets;
    // With no "roles" object, the sets are derived instead: the manager gets every known
    // permission, and the cashier gets Perms::defaultCashier of the keys whose "perms" entry has
    // "on" true. For example, [{key:"x",on:true},{key:"y",on:false}] passes ["x"].
    if (roles.empty()) {
        QStringList granted;
        const Json perms = asMap(answer).value("perms", Json());
        if (perms.is_array())
            for (const Json& p : perms)
                if (p.is_object() && asBool(p.value("on", Json()))) granted << textOf(p.value("key", Json("")));
        sets[kRoleManager] = nameSetOf(Perms::all());
        sets[kRoleCashier] = nameSetOf(Perms::defaultCashier(granted));
        return sets;
    }
    for (const QString& role : {kRoleManager, kRoleCashier})
        sets[role] = nameSetOf(Perms::clean(namesOf(roles.value(toStd(role), Json()))));
    return sets;
}

QList<std::pair<QString, QString>> RolesScreen::_modulesOf(const Json& answer) {
    QList<std::pair<QString, QString>> rows;
    const Json modules = asMap(answer).value("modules", Json());
    auto catalogueLabel = [](const QString& name) {
        for (const auto& a : Perms::areas())
            if (a.name == name) return a.label;
        return QString();
    };
    // Keeps only entries whose key is a known area, in the answer's order; an empty label falls
    // back to the catalogue's label.
    if (modules.is_array())
        for (const Json& m : modules) {
            if (!m.is_object()) continue;
            const QString key = textOf(m.value("key", Json("")));
            if (!Perms::isArea(key)) continue;
            const QString label = asStr(m.value("label", Json()));
            rows.append({key, label.isEmpty() ? catalogueLabel(key) : label});
        }
    // With no usable module entries, the full catalogue is shown, so the matrix is never empty.
    if (rows.isEmpty())
        for (const auto& a : Perms::areas()) rows.append({a.name, a.label});
    // The catalogue's area in the shop's own words: a general store keeps products, not medicines.
    if (!kindSellsMedicines(Session::instance().setting(QStringLiteral("biz_kind"))))
        for (auto& [key, label] : rows)
            if (key == QLatin1String("medicines")) label = QStringLiteral("Products and categories");
    return rows;
}

// Works like _modulesOf, except that one catalogue lookup both tests the key and supplies the
// fallback label; unknown keys are skipped.
QList<std::pair<QString, QString>> RolesScreen::_extrasOf(const Json& answer) {
    QList<std::pair<QString, QString>> rows;
    const Json extras = asMap(answer).value("extras", Json());
    auto catalogueLabel = [](const QString& name) -> std::optional<QString> {
        for (const auto& e : Perms::extras())
            if (e.name == name) return e.label;
        return std::nullopt;
    };
    if (extras.is_array())
        for (const Json& m : extras) {
            if (!m.is_object()) continue;
            const QString key = textOf(m.value("key", Json("")));
            const std::optional<QString> known = catalogueLabel(key);
            if (!known) continue;
            const QString label = asStr(m.value("label", Json()));
            rows.append({key, label.isEmpty() ? *known : label});
        }
    // An empty or missing "extras" shows every catalogued extra.
    if (rows.isEmpty())
        for (const auto& e : Perms::extras()) rows.append({e.name, e.label});
    return rows;
}

void RolesScreen::_toggle(const QString& name, bool on) {
    // Only the owner changes grants, and only on a live answer; a read-only tick goes back.
    if (!m_sets || !editable()) {
        // The re-sync puts the clicked box back to the state its set still holds.
        sync();
        return;
    }
    // Only the role on screen is changed; the other role's set stays as it was.
    QSet<QString>& set = (*m_sets)[m_role];
    m_dirty = true;
    if (on) {
        set.insert(name);
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        // Ticking an action such as "sales.add" also grants the area "sales"; dot > 0 rules out a
        // name that starts with the dot.
        if (dot > 0 && Perms::isArea(name.left(dot))) set.insert(name.left(dot));
    } else {
        set.remove(name);
        // Unticking an area removes every "area.*" action too; for example, clearing "stock" drops
        // "stock.add" and "stock.edit".
        if (Perms::isArea(name)) {
            const QString prefix = name + QLatin1Char('.');
            for (auto it = set.begin(); it != set.end();) it = it->startsWith(prefix) ? set.erase(it) : std::next(it);
        }
    }
    sync();
}

QCoro::Task<> RolesScreen::_save() {
    // A second press while a save runs, or a press before any answer arrived, does nothing.
    if (!m_sets || m_busy) co_return;
    // The page can close while the request is in flight, so after the await the guard stops work
    // on a destroyed widget.
    QPointer<RolesScreen> self(this);
    m_busy = true;
    // Syncing before the request shows the save button busy at once.
    sync();
    Json roles = Json::object();
    for (const QString& role : {kRoleManager, kRoleCashier}) {
        const QSet<QString>& set = m_sets->value(role);
        // Both roles are always sent, each cleaned the same way the loaded lists are.
        roles[toStd(role)] = Perms::clean(QStringList(set.cbegin(), set.cend()));
    }
    const Json body{{"roles", roles}};
    std::optional<Json> answer;
    std::exception_ptr failure;
    try {
        auto call = ApiClient::instance().put(QStringLiteral("/shop/permissions"), body);
        answer = asMap(co_await call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    m_busy = false;
    // On failure the page stays dirty and editable, so the owner can retry.
    if (failure) {
        showError(this, failure);
        sync();
        co_return;
    }
    keepRolesCopy(*answer);
    m_dirty = false;
    // The local sets are replaced only when the reply carries non-empty roles; otherwise the ticks
    // already on screen stand as saved.
    if (!asMap(answer->value("roles", Json())).empty()) m_sets = _rolesOf(*answer);
    showToast(this, QStringLiteral("Saved. Staff see the change the next time their app checks in."));
    sync();
}

// ---- the page

RolesScreen::RolesScreen(QWidget* parent) : PageFrame(QStringLiteral("Roles & permissions"), parent) {
    // The stack holds the online-only notice and the online page; sync() picks between them by
    // session mode.
    m_stack = new QStackedLayout(body());
    m_onlineOnly = new _OnlineOnlyNotice(QStringLiteral("Roles & permissions"));
    m_stack->addWidget(m_onlineOnly);
    m_online = new QWidget;
    m_stack->addWidget(m_online);
    auto* onlineCol = new QVBoxLayout(m_online);
    onlineCol->setContentsMargins(0, 0, 0, 0);
    onlineCol->setSpacing(0);

    // Callbacks hold a QPointer, so a pull or press that lands after the page is gone does
    // nothing.
    QPointer<RolesScreen> self(this);
    auto* scroll = scrollColumn(0, QMargins(16, 16, 16, 24), [self] {
        if (self) startDetached(self->m_view->reload(false));
    });
    QVBoxLayout* col = scroll->column();
    col->setSpacing(12);

    m_tryAgain = new KitButton(QStringLiteral("Try again"), QStringLiteral("refresh"), &textButtonStyle);
    m_tryAgain->setOnPressed([self] {
        if (self) startDetached(self->m_view->reload(true));
    });
    m_cached = new NoticeBox(
        QStringLiteral("No internet. These are the rights last loaded on this device. Connect to the internet to "
                       "change them."),
        Tone::warn, {.icon = QStringLiteral("cloud_off"), .action = m_tryAgain});
    col->addWidget(m_cached);
    m_managerNotice = new NoticeBox(QStringLiteral("Only the shop owner can change these rights."), Tone::info);
    col->addWidget(m_managerNotice);

    // The owner card.
    auto* ownerInner = new QWidget;
    auto* ownerRow = new QHBoxLayout(ownerInner);
    ownerRow->setContentsMargins(0, 0, 0, 0);
    ownerRow->setSpacing(12);
    ownerRow->addWidget(new IconBadge(QStringLiteral("verified_user"), Tone::ok, 40), 0, Qt::AlignTop);
    auto* ownerText = new QVBoxLayout;
    ownerText->setSpacing(2);
    ownerText->addWidget(new KitText(QStringLiteral("Owner"), TextStyle{15, 700}));
    ownerText->addWidget(
        mutedLine(QStringLiteral("Can do everything, including managing the shop's people and these rights.")));
    ownerRow->addLayout(ownerText, 1);
    col->addWidget(new AppCard(ownerInner));

    m_seg =
        new SegButtons(m_role, {{kRoleManager, QStringLiteral("Manager")}, {kRoleCashier, QStringLiteral("Cashier")}},
                       [self](const QVariant& v) {
                           if (self) self->showRole(v.toString());
                       });
    m_seg->setIcons({QStringLiteral("manage_accounts"), QStringLiteral("point_of_sale")});
    col->addWidget(m_seg);
    m_canHeader = new SectionHeader(QStringLiteral("Cashier can"), nullptr, {2, 4, 2, 0});
    col->addWidget(m_canHeader);

    auto* matrixInner = new QWidget;
    auto* matrixCol = new QVBoxLayout(matrixInner);
    matrixCol->setContentsMargins(0, 0, 0, 0);
    matrixCol->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 8);
    head->setSpacing(0);
    auto* moduleHead =
        new KitText(QStringLiteral("Module"), TextStyle{12.5, 700, 0, 0, [] { return AppColors::muted(); }});
    head->addWidget(moduleHead, 1);
    for (const char* word : {"Open", "Add", "Edit", "Delete"}) {
        auto* t = new KitText(QString::fromLatin1(word), TextStyle{12.5, 700, 0, 0, [] { return AppColors::muted(); }});
        t->setTranslated(false);
        t->setAlignment(Qt::AlignCenter);
        t->setFixedWidth(kCell);
        head->addWidget(t);
    }
    matrixCol->addLayout(head);
    m_matrixRows = new QVBoxLayout;
    m_matrixRows->setSpacing(0);
    matrixCol->addLayout(m_matrixRows);
    m_matrixCard = new AppCard(matrixInner, {.insets = {16, 12, 16, 4}});
    col->addWidget(m_matrixCard);
    col->addWidget(mutedLine(QStringLiteral("Add or Edit also opens the module. Turning Open off removes the rest.")));
    col->addWidget(new SectionHeader(QStringLiteral("At the counter and money"), nullptr, {2, 4, 2, 0}));
    auto* extrasInner = new QWidget;
    m_extrasRows = new QVBoxLayout(extrasInner);
    m_extrasRows->setContentsMargins(0, 0, 0, 0);
    m_extrasRows->setSpacing(0);
    m_extrasCard = new AppCard(extrasInner, {.insets = {16, 4, 16, 4}});
    col->addWidget(m_extrasCard);
    col->addWidget(mutedLine(QStringLiteral("Add managers and cashiers under Team.")));
    col->addStretch(1);

    // The view calls _load and hands each result to apply().
    m_view = new AsyncView<Json>(&RolesScreen::_load, scroll, [this](const Json& answer) { apply(answer); });
    onlineCol->addWidget(m_view, 1);

    m_saveBar = new QWidget;
    m_saveBar->setAttribute(Qt::WA_StyledBackground, true);
    m_saveBar->setProperty("kasroRole", QStringLiteral("topBar"));
    auto* barRow = new QHBoxLayout(m_saveBar);
    barRow->setContentsMargins(16, 10, 16, 10);
    m_save = new BusyButton(
        QStringLiteral("Save"),
        [self] {
            if (self) startDetached(self->_save());
        },
        false, QStringLiteral("check"));
    barRow->addWidget(new Constrained(m_save, 480));
    onlineCol->addWidget(m_saveBar);

    // Built from an empty answer, this shows the full extras catalogue before the first answer
    // arrives.
    buildExtras(_extrasOf(Json::object()));

    // A clean page may leave at once; a dirty one starts the discard question and refuses this
    // leave.
    PageStack::setLeaveGuard(this, [self] {
        if (!self || !self->m_dirty) return true;
        startDetached(self->askLeave());
        return false;
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape is scoped to this page and its children, so another page's Escape does not close this
    // one.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { leave(); });

    // Mode and session changes re-run sync(), so online state and owner rights are re-checked
    // live.
    connect(&Session::instance(), &Session::modeChanged, this, [this] { sync(); });
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    retranslate();
    sync();
}

bool RolesScreen::editable() const {
    // Editing needs the owner, a loaded answer and one that did not come from the device copy.
    return Session::instance().isOwner() && m_view->data() && !asBool(m_answer.value("_cached", Json()));
}

void RolesScreen::showRole(const QString& role) {
    // Any value other than the manager key selects the cashier.
    m_role = role == kRoleManager ? kRoleManager : kRoleCashier;
    sync();
}

void RolesScreen::leave() {
    if (m_dirty) {
        startDetached(askLeave());
        return;
    }
    PageStack::closePage(this);
}

QCoro::Task<> RolesScreen::askLeave() {
    // Stops a second dialog when Escape or back is pressed again while one is open.
    if (m_asking) co_return;
    m_asking = true;
    QPointer<RolesScreen> self(this);
    auto asking =
        confirmDialog(this, QStringLiteral("Discard changes?"), QStringLiteral("Your changes are not saved yet."),
                      QStringLiteral("Discard"), {.danger = true});
    const bool discard = co_await asking;
    if (!self) co_return;
    m_asking = false;
    if (!discard) co_return;
    // Dirty is cleared before closing, so the leave guard lets the close through.
    m_dirty = false;
    sync();
    PageStack::closePage(this);
}

void RolesScreen::apply(const Json& answer) {
    m_answer = asMap(answer);
    // Sets are built only from the first answer, so a later reload never wipes unsaved ticks.
    if (!m_sets) m_sets = _rolesOf(m_answer);
    const auto modules = _modulesOf(m_answer);
    // Rows are rebuilt only when the list of keys and labels changes, so the same checkboxes stay
    // in place across reloads.
    if (modules != m_matrixKey) buildMatrix(modules);
    const auto extras = _extrasOf(m_answer);
    if (extras != m_extrasKey) buildExtras(extras);
    sync();
}

void RolesScreen::buildMatrix(const QList<std::pair<QString, QString>>& rows) {
    m_matrixKey = rows;
    while (QLayoutItem* item = m_matrixRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Matrix entries are removed from the shared map while entries named in m_extraNames are kept,
    // because both lists share one map.
    for (auto it = m_boxes.begin(); it != m_boxes.end();)
        it = m_extraNames.contains(it.key()) ? std::next(it) : m_boxes.erase(it);
    // Counts the action columns an area has no permission for, from 0 to 3 per area.
    m_dashes.clear();
    QPointer<RolesScreen> self(this);
    auto boxFor = [&](const QString& name) {
        auto* b = new QCheckBox;
        // Object names "perm:<name>" and "module:<area>" make each tick and row label findable by
        // name.
        b->setObjectName(QStringLiteral("perm:") + name);
        connect(b, &QCheckBox::clicked, this, [self, name](bool on) {
            if (self) self->_toggle(name, on);
        });
        m_boxes.insert(name, b);
        return b;
    };
    for (const auto& [area, label] : rows) {
        m_matrixRows->addWidget(matrixDivider());
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(0);
        auto* name = new KitText(label, TextStyle{13.5, 500});
        name->setMaxLines(2);
        name->setObjectName(QStringLiteral("module:") + area);
        row->addWidget(name, 1);
        auto cell = [&](QWidget* w) {
            auto* box = new QWidget;
            box->setFixedWidth(kCell);
            auto* c = new QHBoxLayout(box);
            c->setContentsMargins(0, 0, 0, 0);
            c->addWidget(w, 0, Qt::AlignCenter);
            row->addWidget(box);
        };
        // The Open column is the bare area name, and each action that Perms::actions lists becomes
        // "area.action"; other actions get a dash.
        cell(boxFor(area));
        const QStringList actions = Perms::actions(area);
        for (const char* action : {"add", "edit", "delete"}) {
            if (actions.contains(QString::fromLatin1(action))) {
                cell(boxFor(area + QLatin1Char('.') + QString::fromLatin1(action)));
            } else {
                auto* dash =
                    new KitText(QStringLiteral("-"), TextStyle{13, 600, 0, 0, [] { return AppColors::muted(); }});
                dash->setTranslated(false);
                cell(dash);
                m_dashes[area] += 1;
            }
        }
        m_matrixRows->addWidget(line);
    }
}

void RolesScreen::buildExtras(const QList<std::pair<QString, QString>>& rows) {
    m_extrasKey = rows;
    while (QLayoutItem* item = m_extrasRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Only the previous extras leave the shared map; matrix ticks stay registered.
    for (const QString& name : std::as_const(m_extraNames)) m_boxes.remove(name);
    m_extraNames.clear();
    QPointer<RolesScreen> self(this);
    bool first = true;
    for (const auto& [name, label] : rows) {
        // A divider goes between rows, never above the first.
        if (!first) m_extrasRows->addWidget(matrixDivider());
        first = false;
        // The label is shown as it comes.
        auto* b = new QCheckBox(label);
        b->setObjectName(QStringLiteral("perm:") + name);
        b->setMinimumHeight(40);
        const QString key = name;
        connect(b, &QCheckBox::clicked, this, [self, key](bool on) {
            if (self) self->_toggle(key, on);
        });
        m_boxes.insert(name, b);
        m_extraNames << name;
        m_extrasRows->addWidget(b);
    }
}

void RolesScreen::retranslate() {
    // The header names the role being shown.
    m_canHeader->titleLabel()->setText(m_role == kRoleManager ? QStringLiteral("Manager can")
                                                              : QStringLiteral("Cashier can"));
}

void RolesScreen::sync() {
    // The cast gives both branches of the conditional the same type.
    m_stack->setCurrentWidget(Session::instance().isOnlineMode() ? m_online : static_cast<QWidget*>(m_onlineOnly));
    const bool cached = asBool(m_answer.value("_cached", Json()));
    m_cached->setVisible(cached);
    // The owner-only notice shows only on a live answer; the offline notice already explains a
    // cached one.
    m_managerNotice->setVisible(!cached && !Session::instance().isOwner());
    m_seg->setValue(m_role);
    retranslate();
    const bool canEdit = editable();
    // Before any answer, the set is empty, so every box shows unticked.
    const QSet<QString> held = m_sets ? m_sets->value(m_role) : QSet<QString>();
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        QCheckBox* b = it.value();
        if (!b) continue;
        // Ticks set here emit no signals, so syncing never feeds back into _toggle.
        const QSignalBlocker quiet(b);
        b->setChecked(held.contains(it.key()));
        // Read-only ticks read as plainly as editable ones: not greyed out, only not taking input.
        b->setAttribute(Qt::WA_TransparentForMouseEvents, !canEdit);
        b->setFocusPolicy(canEdit ? Qt::StrongFocus : Qt::NoFocus);
    }
    // The save bar shows only when there are unsaved ticks that this user may still save.
    m_saveBar->setVisible(m_dirty && canEdit);
    m_save->setBusy(m_busy);
}

// Areas and labels come from the rows last built, in display order.
QStringList RolesScreen::matrixAreas() const {
    QStringList out;
    for (const auto& [area, label] : m_matrixKey) out << area;
    return out;
}

QStringList RolesScreen::matrixLabels() const {
    QStringList out;
    for (const auto& [area, label] : m_matrixKey) out << label;
    return out;
}

// An unknown name gives a null pointer.
QCheckBox* RolesScreen::box(const QString& name) const { return m_boxes.value(name); }

// An unknown area counts 0 dashes.
int RolesScreen::dashesOf(const QString& area) const { return m_dashes.value(area); }

QStringList RolesScreen::extraNames() const { return m_extraNames; }

}  // namespace kasro

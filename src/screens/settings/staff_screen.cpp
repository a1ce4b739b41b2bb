/*
 * Builds the owner's Team page: a list of people loaded from "/team", plus a sheet to add, edit or
 * remove a manager or cashier. StaffScreen shows either an online-only notice or the online page,
 * depending on the session mode. On the online page an AsyncView fetches the team and apply
 * replaces one _StaffTile per person. Tapping a tile, or an add button, opens a _StaffSheet inside
 * an AppSheet. The sheet posts, puts or deletes and closes with true on success, which makes
 * openSheet reload the list.
 */
#include "screens/settings/staff_screen.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/common/account_kit.h"
#include "widgets/ancestor.h"
#include "widgets/feedback.h"
#include "widgets/floating_button.h"
#include "widgets/fonts.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_switch.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace staff_page {

// The only two role values the sheet can send; any other role read in is turned into one of these.
const QString kStaffManager = QStringLiteral("manager");
const QString kStaffCashier = QStringLiteral("cashier");

// A leading icon in a field, recoloured with the theme.
void leadIcon(FormField* field, const QString& icon) {
    // The action starts with no icon; paint sets it now and again on each theme change, so the
    // muted colour follows the theme.
    QAction* action = field->lineEdit()->addAction(QIcon(), QLineEdit::LeadingPosition);
    auto paint = [action, icon] { action->setIcon(QIcon(iconPixmap(icon, 20, AppColors::muted()))); };
    onThemeChanged(field, paint);
    paint();
}

// The round avatar: the letter in white on the primary colour, or on the light grey when off.
class StaffAvatar : public QWidget {
public:
    StaffAvatar(QString letter, bool on) : m_letter(std::move(letter)), m_on(on) {
        setFixedSize(42, 42);
        onThemeChanged(this, [this] { update(); });
    }
    QString letter() const { return m_letter; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_on ? AppColors::teal700() : AppColors::line());
        // Inset by half a pixel so the antialiased edge is not cut off by the widget's bounds.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.setFont(uiFont(17, 700));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
    bool m_on;
};

// A role card of the sheet: radio mark, title and one line; tinted with a stronger border when chosen.
class StaffRoleCard : public QWidget {
public:
    StaffRoleCard(const QString& value, const QString& title, const QString& line, std::function<void(QString)> onPick)
        : m_value(value), m_onPick(std::move(onPick)) {
        // Each card is named from its value, e.g. "role:manager".
        setObjectName(QStringLiteral("role:") + value);
        setCursor(Qt::PointingHandCursor);
        auto* col = new QVBoxLayout(this);
        // The 40-pixel left margin leaves room for the radio mark that paintEvent draws at x 12 to
        // 32.
        col->setContentsMargins(40, 12, 12, 12);
        col->setSpacing(2);
        m_title = new KitText(title, TextStyle{14, 700});
        m_line = new KitText(line, TextStyle{12, 400, 0, 1.3, [] { return AppColors::muted(); }});
        m_line->setMaxLines(3);
        col->addWidget(m_title);
        col->addWidget(m_line);
        col->addStretch(1);
        onThemeChanged(this, [this] { update(); });
    }
    void setChosen(bool on) {
        m_chosen = on;
        update();
    }
    bool chosen() const { return m_chosen; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A pick fires only when the left button is released inside the card, so dragging off the
        // card cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPick)
            m_onPick(m_value);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double border = m_chosen ? 1.6 : 1;
        // The rectangle is inset by half the pen width so the stroke stays inside: a chosen card's
        // 1.6 border is inset 0.8.
        const QRectF r = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        p.setPen(QPen(m_chosen ? AppColors::teal700() : AppColors::line(), border));
        p.setBrush(m_chosen ? AppColors::teal50() : AppColors::panel());
        p.drawRoundedRect(r, 12, 12);
        paintIcon(p, QRectF(12, 12, 20, 20),
                  m_chosen ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"), 20,
                  m_chosen ? AppColors::teal700() : AppColors::muted());
    }

private:
    QString m_value;
    std::function<void(QString)> m_onPick;
    KitText* m_title;
    KitText* m_line;
    bool m_chosen = false;
};

// The role pill's English label (the pill translates it): roleLabel's words before translation.
QString roleWord(const QString& role) {
    if (role == QLatin1String("owner")) return QStringLiteral("Owner");
    if (role == kStaffManager) return QStringLiteral("Manager");
    if (role == kStaffCashier) return QStringLiteral("Cashier");
    // Any other role falls back to roleLabel.
    return roleLabel(role);
}

ButtonStyle removeStyle(const QWidget* context) {
    ButtonStyle s = textButtonStyle(context);
    // The same text button, but drawn in the danger colour.
    s.foreground = [] { return AppColors::danger(); };
    return s;
}

}  // namespace staff_page

using namespace staff_page;

// ---- the online-only notice

_OnlineOnlyNotice::_OnlineOnlyNotice(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    m_state = new EmptyState(QStringLiteral("cloud_off"), QString(),
                             QStringLiteral("The offline plan works on one device with one login. Managers and "
                                            "cashiers on their own devices need the Online plan."));
    col->addWidget(m_state, 1);
    // The page title inside the sentence follows the language too.
    auto words = [this, title] {
        m_state->titleLabel()->setText(QStringLiteral("{title} needs an Online plan"),
                                       Json{{"title", toStd(kasro::tr(title))}});
    };
    onLangChanged(this, words);
    words();
}

// ---- a person's tile

QString _StaffTile::letterOf(const QString& name) {
    // Takes the first character in upper case; a nameless person shows "?".
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

QString _StaffTile::seenLine(const Json& person) {
    // A missing or unreadable "last_seen_at" gives the not-signed-in line. Otherwise, with
    // "devices" 2, the line reads "Last seen <ago> · 2 device(s)".
    const std::optional<QDateTime> seen = Fmt::parseTime(asStr(person.value("last_seen_at", Json())));
    if (!seen) return QStringLiteral("Not signed in yet");
    return QStringLiteral("Last seen ") + Fmt::ago(seen) + QStringLiteral(" · ") +
           QString::number(asInt(person.value("devices", Json()))) + QStringLiteral(" device(s)");
}

_StaffTile::_StaffTile(const Json& person, std::function<void(const Json&)> onOpen, QWidget* parent)
    : QWidget(parent), m_person(asMap(person)) {
    const QString name = asStr(m_person.value("name", Json()));
    const QString email = asStr(m_person.value("email", Json()));
    const QString role = asStr(m_person.value("role", Json()));
    const bool active = asBool(m_person.value("active", Json()));
    const bool me = asBool(m_person.value("me", Json()));

    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_avatar = new StaffAvatar(letterOf(name), active);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    // The shop member's own name is shown as typed, with " (you)" added for the signed-in person's
    // own record.
    m_name = new KitText(me ? name + QStringLiteral(" (you)") : name, TextStyle{15, 700});
    m_name->setTranslated(false);
    m_name->setFit(KitText::Fit::Elide);
    const auto muted = [] { return AppColors::muted(); };
    m_email = new KitText(QString(), TextStyle{12.5, 400, 0, 0, muted});
    m_email->setFit(KitText::Fit::Elide);
    // Only the placeholder is translated; a real address is shown as is.
    if (email.isEmpty()) {
        m_email->setText(QStringLiteral("No email"));
    } else {
        m_email->setTranslated(false);
        m_email->setText(email);
    }
    m_seen = new KitText(seenLine(m_person), TextStyle{11.5, 400, 0, 0, muted});
    m_seen->setTranslated(false);  // built of English words and figures, shown as built
    m_seen->setFit(KitText::Fit::Elide);
    lines->addWidget(m_name);
    lines->addWidget(m_email);
    lines->addWidget(m_seen);
    row->addLayout(lines, 1);
    auto* pills = new QVBoxLayout;
    pills->setSpacing(4);
    // Owner gets the ok tone, manager info, and everyone else neutral.
    const Tone tone = role == QLatin1String("owner") ? Tone::ok : role == kStaffManager ? Tone::info : Tone::neutral;
    m_role = new Pill(roleWord(role), tone);
    m_off = new Pill(QStringLiteral("Turned off"), Tone::bad);
    m_off->setVisible(!active);
    pills->addWidget(m_role, 0, Qt::AlignRight);
    pills->addWidget(m_off, 0, Qt::AlignRight);
    pills->addStretch(1);
    row->addLayout(pills);

    CardOptions options;
    // Owner tiles get no tap, matching opens(); the callback gets a copy of this tile's record,
    // not later data.
    if (role != QLatin1String("owner") && onOpen) {
        const Json record = m_person;
        options.onTap = [onOpen, record] { onOpen(record); };
    }
    m_card = new AppCard(inner, options);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
}

bool _StaffTile::opens() const { return asStr(m_person.value("role", Json())) != QLatin1String("owner"); }

// m_avatar is only ever set to a StaffAvatar in the constructor, which the cast relies on.
QString _StaffTile::letter() const { return static_cast<StaffAvatar*>(m_avatar)->letter(); }

// ---- the person sheet

_StaffSheet::_StaffSheet(std::optional<Json> person, QWidget* parent)
    : QWidget(parent), m_u(person ? asMap(*person) : Json::object()) {
    // No person, or an empty record, means the sheet adds someone instead of editing.
    const bool add = m_u.empty();
    // Anything but "manager" (owner, missing or unknown) starts as cashier.
    m_role = asStr(m_u.value("role", Json())) == kStaffManager ? kStaffManager : kStaffCashier;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 8, 20, 20);
    col->setSpacing(10);
    m_title = new KitText(add ? QStringLiteral("Add a person") : QStringLiteral("Edit person"), TextStyle{18, 800});
    col->addWidget(m_title);
    m_message = new FormMessage;
    col->addWidget(m_message);

    m_name = new FormField(QStringLiteral("Name"));
    m_name->lineEdit()->setMaxLength(50);
    m_name->setRule(&personNameRule);
    leadIcon(m_name, QStringLiteral("person_outline"));
    m_name->setText(asStr(m_u.value("name", Json())));
    col->addWidget(m_name);

    m_email = new FormField(QStringLiteral("Email (to sign in)"));
    m_email->lineEdit()->setMaxLength(160);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText |
                                             Qt::ImhNoAutoUppercase);
    m_email->setRule(&emailRule);
    leadIcon(m_email, QStringLiteral("mail_outline"));
    m_email->setText(asStr(m_u.value("email", Json())));
    col->addWidget(m_email);

    // Adding needs a password; editing keeps the old one while the field stays empty.
    auto rule = [add](const QString& text) -> FieldMessage {
        if (!add && text.isEmpty()) return std::nullopt;
        // With "abc" this returns "At least 6 characters"; a new person must have 6 to 100
        // characters.
        if (text.size() < 6) return QStringLiteral("At least 6 characters");
        if (text.size() > 100) return QStringLiteral("At most 100 characters");
        return std::nullopt;
    };
    m_password = new PasswordField(
        add ? QStringLiteral("Password (6 or more characters)") : QStringLiteral("New password (leave empty to keep)"),
        rule, true);
    col->addWidget(m_password);

    col->addWidget(new KitText(QStringLiteral("Role"), TextStyle{13, 700}));
    auto pick = [this](const QString& role) { setRole(role); };
    m_manager = new StaffRoleCard(kStaffManager, QStringLiteral("Manager"),
                                  QStringLiteral("Can do everything except manage the shop's people."), pick);
    m_cashier = new StaffRoleCard(kStaffCashier, QStringLiteral("Cashier"),
                                  QStringLiteral("Only ticked modules. Never deletes."), pick);
    col->addWidget(new TileRow({m_manager, m_cashier}, 10));

    auto* switchRow = new QHBoxLayout;
    auto* switchText = new QVBoxLayout;
    switchText->setSpacing(2);
    switchText->addWidget(new KitText(QStringLiteral("Can sign in"), TextStyle{14, 600}));
    switchText->addWidget(new KitText(QStringLiteral("Turn off to block this person for now"),
                                      TextStyle{12, 400, 0, 0, [] { return AppColors::muted(); }}));
    switchRow->addLayout(switchText, 1);
    m_active = new KitSwitch;
    // A new person can sign in by default; an edit shows the stored "active" flag.
    m_active->setChecked(add ? true : asBool(m_u.value("active", Json())));
    switchRow->addWidget(m_active, 0, Qt::AlignVCenter);
    col->addLayout(switchRow);

    if (!add) {
        m_note = new KitText(QStringLiteral("Changing the role or password signs this person out on every device."),
                             TextStyle{12, 400, 0, 0, [] { return AppColors::muted(); }});
        col->addWidget(m_note);
    }
    m_save = new BusyButton(
        add ? QStringLiteral("Add person") : QStringLiteral("Save"), [this] { startDetached(save()); }, false,
        QStringLiteral("check"));
    // The buttons in one block: in a sheet it stays under the scrolling fields (scrollForm).
    auto* buttons = new QWidget;
    buttons->setProperty("formActions", true);
    auto* buttonCol = new QVBoxLayout(buttons);
    buttonCol->setContentsMargins(0, 0, 0, 0);
    buttonCol->setSpacing(col->spacing());
    buttonCol->addWidget(m_save);
    if (!add) {
        m_remove = new KitButton(QStringLiteral("Remove from team"), QStringLiteral("person_remove"), &removeStyle);
        m_remove->setOnPressed([this] { startDetached(remove()); });
        buttonCol->addWidget(m_remove);
    }
    col->addWidget(buttons);
    // Run once both cards exist, so the starting role is marked as chosen.
    setRole(m_role);
}

void _StaffSheet::setRole(const QString& role) {
    // Keeps the two-role rule: any value other than manager picks cashier.
    m_role = role == kStaffManager ? kStaffManager : kStaffCashier;
    static_cast<StaffRoleCard*>(m_manager)->setChosen(m_role == kStaffManager);
    static_cast<StaffRoleCard*>(m_cashier)->setChosen(m_role == kStaffCashier);
}

QWidget* _StaffSheet::roleCard(const QString& role) const { return role == kStaffManager ? m_manager : m_cashier; }

Json _StaffSheet::body() const {
    Json body = Json::object();
    body["name"] = m_name->text().trimmed();
    body["email"] = m_email->text().trimmed();
    body["role"] = m_role;
    body["active"] = m_active->isChecked();
    // The password goes exactly as typed: blanks are characters of it.
    const QString password = m_password->lineEdit()->text();
    // An empty password is left out of the body, so an edit keeps the old one.
    if (!password.isEmpty()) body["password"] = password;
    return body;
}

void _StaffSheet::setBusy(bool busy) {
    m_busy = busy;
    m_save->setBusy(busy);
    // There is no remove button when adding, hence the null check.
    if (m_remove) m_remove->setEnabled(!busy);
}

void _StaffSheet::showError(const QString& message) { m_message->set(message, false, false); }

QCoro::Task<> _StaffSheet::save() {
    // A second press while a request runs is ignored.
    if (m_busy) co_return;
    // Nothing is sent unless name, email and password all pass their rules.
    if (!validateFields({m_name, m_email, m_password})) co_return;
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    m_message->set(QString());
    setBusy(true);
    // The sheet can be closed and destroyed while the request runs; the pointer tells whether it
    // still exists afterwards.
    QPointer<_StaffSheet> self(this);
    // The body is taken before the await, so the toast names what was sent, not what the fields
    // hold later.
    const Json sent = body();
    const bool add = adding();
    const QString path =
        add ? QStringLiteral("/team") : QStringLiteral("/team/") + QString::number(asInt(m_u.value("id", Json())));
    std::exception_ptr failure;
    // The failure is only stored here and handled after the alive check, so a destroyed sheet's
    // widgets are never touched.
    try {
        QCoro::Task<Json> call = add ? ApiClient::instance().post(path, sent) : ApiClient::instance().put(path, sent);
        co_await call;
    } catch (...) {
        failure = std::current_exception();
    }
    // If the sheet is gone, nothing more is done, not even clearing the busy state.
    if (!self) co_return;
    setBusy(false);
    if (failure) {
        showError(errorMessage(failure));
        co_return;
    }
    if (add)
        showToast(this, kasro::tr(QStringLiteral("{name} can now sign in with {email}."),
                                  Json{{"name", toStd(asStr(sent["name"]))}, {"email", toStd(asStr(sent["email"]))}}));
    else
        showToast(this, QStringLiteral("Saved."));
    // Closing with true is what tells openSheet to reload the list.
    if (auto* sheet = findAncestor<AppSheet>(this)) sheet->closeWith(true);
}

QCoro::Task<> _StaffSheet::remove() {
    // An unsaved new person has nothing to delete.
    if (m_busy || adding()) co_return;
    QPointer<_StaffSheet> self(this);
    const QString title =
        kasro::tr(QStringLiteral("Remove {name}?"), Json{{"name", toStd(asStr(m_u.value("name", Json())))}});
    auto asking = confirmDialog(
        this, title,
        QStringLiteral("This person can no longer sign in, and is signed out on every device. Their past sales stay."),
        QStringLiteral("Remove"), {.danger = true});
    const bool ok = co_await asking;
    // A cancelled dialog, or a sheet closed meanwhile, stops before any request.
    if (!ok || !self) co_return;
    m_message->set(QString());
    setBusy(true);
    std::exception_ptr failure;
    try {
        QCoro::Task<Json> call =
            ApiClient::instance().del(QStringLiteral("/team/") + QString::number(asInt(m_u.value("id", Json()))));
        co_await call;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    setBusy(false);
    if (failure) {
        showError(errorMessage(failure));
        co_return;
    }
    showToast(this, QStringLiteral("Removed."));
    if (auto* sheet = findAncestor<AppSheet>(this)) sheet->closeWith(true);
}

// ---- the page

qint64 StaffScreen::_activeCount(const Json& team) {
    qint64 n = 0;
    // Only object entries whose "active" is true count: three users with one turned off gives 2.
    for (const Json& u : asList(asMap(team).value("users", Json())))
        if (u.is_object() && asBool(u.value("active", Json()))) ++n;
    return n;
}

StaffScreen::StaffScreen(QWidget* parent) : PageFrame(QStringLiteral("Team"), parent) {
    // The stack holds the online-only notice and the online page; sync picks one.
    m_stack = new QStackedLayout(body());
    m_onlineOnly = new _OnlineOnlyNotice(QStringLiteral("Team"));
    m_stack->addWidget(m_onlineOnly);

    m_online = new QWidget;
    m_stack->addWidget(m_online);
    auto* onlineCol = new QVBoxLayout(m_online);
    onlineCol->setContentsMargins(0, 0, 0, 0);

    QPointer<StaffScreen> self(this);
    // Room under the end for the floating button; a pull reloads the team.
    auto* scroll = scrollColumn(0, QMargins(16, 16, 16, 88), [self] {
        // A pull reloads only while the screen still exists.
        if (self) startDetached(self->m_view->reload(false));
    });
    m_list = scroll->column();
    m_list->setSpacing(8);
    // The notice stays at index 0 and the stretch stays last; apply inserts tiles between them.
    m_notice = new NoticeBox(QString(), Tone::ok, {.icon = QStringLiteral("group")});
    m_list->addWidget(m_notice);
    m_list->addStretch(1);

    // The fetched map is handed to apply each time the view loads.
    m_view = new AsyncView<Json>(
        []() -> QCoro::Task<Json> {
            auto call = ApiClient::instance().get(QStringLiteral("/team"));
            co_return asMap(co_await call);
        },
        scroll, [this](const Json& team) { apply(team); });
    onlineCol->addWidget(m_view, 1);

    // Both add buttons open an empty sheet for a new person.
    auto add = [self] {
        if (self) startDetached(self->openSheet(std::nullopt));
    };
    m_add = new WebButton(QStringLiteral("Add person"), QStringLiteral("person_add"), add);
    bar()->addAction(m_add);
    // The toolbar button and the floating button do the same thing; sync shows at most one of
    // them.
    m_fab = new FloatingButton(QStringLiteral("Add person"), QStringLiteral("person_add"), add, body());

    // Mode or width changes switch the page and the add button.
    connect(&Session::instance(), &Session::modeChanged, this, [this] { sync(); });
    onWideChanged(this, [this](bool) { sync(); });
    retranslate();
    sync();
}

void StaffScreen::retranslate() {
    // Until the team has loaded there is no count to show, so the notice is left as it is.
    if (!m_view->data()) return;
    m_notice->setText(kasro::tr(QStringLiteral("{count} active. Everyone signs in with their own email. Managers and "
                                               "cashiers get the rights ticked under Roles & permissions. Only the "
                                               "owner sees this page."),
                                Json{{"count", _activeCount(m_team)}}));
}

void StaffScreen::sync() {
    const bool online = Session::instance().isOnlineMode();
    // The cast gives both branches of the choice the same type.
    m_stack->setCurrentWidget(online ? static_cast<QWidget*>(m_online) : m_onlineOnly);
    const bool wide = isWideLayout(this);
    // Wide layouts use the toolbar button and narrow ones the floating button; offline shows
    // neither.
    m_add->setVisible(online && wide);
    m_fab->setVisible(online && !wide);
    // Raised so it is drawn above the scrolling content of the body.
    if (m_fab->isVisible()) m_fab->raise();
}

void StaffScreen::apply(const Json& team) {
    m_team = team;
    // Each load replaces all tiles instead of updating them.
    for (_StaffTile* tile : std::as_const(m_tiles)) delete tile;
    m_tiles.clear();
    QPointer<StaffScreen> self(this);
    auto open = [self](const Json& person) {
        if (self) startDetached(self->openSheet(person));
    };
    // Insertion starts after the notice: three people go to indexes 1, 2 and 3, and the stretch
    // moves after them.
    int at = 1;
    for (const Json& person : asList(team.value("users", Json()))) {
        // Non-object entries are skipped, as in _activeCount.
        if (!person.is_object()) continue;
        auto* tile = new _StaffTile(person, open);
        m_list->insertWidget(at++, tile);
        m_tiles << tile;
    }
    // Refreshes the active count in the notice for the new team.
    retranslate();
}

QCoro::Task<> StaffScreen::openSheet(std::optional<Json> person) {
    QPointer<StaffScreen> self(this);
    const std::function<QWidget*(AppSheet*)> build = [person](AppSheet*) -> QWidget* {
        // Each opening builds a fresh sheet with the person captured here, wrapped in a scrolling
        // form.
        return scrollForm(new _StaffSheet(person), {0, 0, 0, 0});
    };
    auto sheet = showAppSheet<bool>(this, build, {.maxWidth = 560});
    const std::optional<bool> saved = co_await sheet;
    // Only a close with true (a successful save or removal) reloads; dismissing the sheet leaves
    // the list as it is.
    if (!self || !saved || !*saved) co_return;
    auto reloading = m_view->reload(false);
    co_await reloading;
}

}  // namespace kasro

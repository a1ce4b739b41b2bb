/*
 * Builds the Settings page from an ordered list of sections, each with a heading, a column, a test
 * for whether it shows, a kind string and a factory for its card. The constructor registers the
 * sections, puts every heading into its column and then calls sync, which creates, deletes or
 * replaces the cards just under their headings. Session::changed calls sync again, so cards follow
 * the role and the settings while the page stays open. The small read-only cards share cardColumn
 * to wrap their rows in an AppCard, and rowLines to read their InfoRow rows back as text.
 */
#include "screens/settings/settings_screen.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "app_state/shop_kind.h"
#include "core/app_version.h"
#include "core/biz_kinds.h"
#include "core/detached_task.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/tr.h"
#include "screens/screens.h"
#include "screens/settings/settings_cards.h"
#include "screens/settings/settings_pickers.h"
#include "screens/settings/shop_form.h"
#include "screens/settings/tables_screen.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/lang_switch.h"
#include "widgets/links.h"
#include "widgets/look.h"

namespace kasro {

namespace settings_page {

// Creates a tight inner column, wraps it in an AppCard and makes that card the owner's only child,
// through a new layout installed on the owner. The inner column is returned, so callers add their
// rows inside the card. Because it installs the owner's layout, call it once per owner, before any
// other layout is set on it.
QVBoxLayout* cardColumn(QWidget* owner) {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppCard(inner));
    return col;
}

// Blank or whitespace-only text shows as "-". Any other text is returned untrimmed, so "  Main St
// " keeps its spaces.
QString orDash(const QString& text) { return text.trimmed().isEmpty() ? QStringLiteral("-") : text; }

// findChildren searches recursively, so every InfoRow nested anywhere in the card is read, in
// child order. A _OneLineRow is not an InfoRow and is not listed here; _AccountCard adds its
// e-mail line itself.
QStringList rowLines(const QWidget* card) {
    QStringList out;
    for (const InfoRow* r : card->findChildren<InfoRow*>())
        out << r->labelText()->shownText() + QStringLiteral(": ") + r->valueText()->shownText();
    return out;
}

}  // namespace settings_page

// ---------------------------------------------------------------- small cards

_OneLineRow::_OneLineRow(const QString& label, const QString& value, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 5, 0, 5);
    row->setSpacing(12);
    row->addWidget(new KitText(label, TextStyle{14, 400, 0, 0, &AppColors::muted}));
    m_value = new KitText(QString(), TextStyle{14, 600});
    // The value is user data, such as an e-mail address, and must show exactly as typed rather
    // than go through translation.
    m_value->setTranslated(false);
    // Eliding keeps the row on one line. The tooltip set below still carries the whole value.
    m_value->setFit(KitText::Fit::Elide);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setText(value);
    m_value->setToolTip(value);
    row->addWidget(m_value, 1);
}

// Reads the session once, at construction, and never refreshes itself. The page replaces the whole
// view when the shop profile's kind string changes.
_ShopView::_ShopView(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* col = settings_page::cardColumn(this);
    const Session& s = Session::instance();
    const Json shop = s.shop();
    col->addWidget(
        new InfoRow(QStringLiteral("Shop name"), settings_page::orDash(s.setting(QStringLiteral("shop_name")))));
    col->addWidget(new InfoRow(QStringLiteral("Phone"), settings_page::orDash(asStr(shop.value("phone", Json())))));
    // The second phone gets a row only when it is set, so an absent one shows no row at all rather
    // than a dash.
    if (!s.phone2().isEmpty()) col->addWidget(new InfoRow(QStringLiteral("Second phone"), s.phone2()));
    col->addWidget(new InfoRow(QStringLiteral("Kind of business"),
                               kasro::tr(bizKindLabel(s.setting(QStringLiteral("biz_kind"))))));
    col->addWidget(new InfoRow(QStringLiteral("Address"), settings_page::orDash(asStr(shop.value("address", Json())))));
    col->addWidget(new InfoRow(QStringLiteral("Currency"), s.currency()));
    // A real number with at least one decimal: 5.0, 12.5.
    const double tax = s.taxPercent();
    // 'g' with 15 significant digits drops trailing zeros, so 5.0 prints as "5" and gets ".0"
    // added below. 12.5 already has its point and is left alone. An exponent form such as 1e+20 is
    // also left unchanged.
    QString taxText = QString::number(tax, 'g', 15);
    if (!taxText.contains(QLatin1Char('.')) && !taxText.contains(QLatin1Char('e'))) taxText += QStringLiteral(".0");
    col->addWidget(new InfoRow(QStringLiteral("Sales tax"), taxText + QStringLiteral("%")));
    col->addWidget(new InfoRow(QStringLiteral("Expiry alert"),
                               kasro::tr(QStringLiteral("{n} days before expiry"), Json{{"n", s.expiryAlertDays()}})));
    col->addSpacing(6);
    col->addWidget(new KitText(QStringLiteral("Only the owner or a manager can change these."),
                               TextStyle{12.5, 400, 0, 1.35, &AppColors::muted}));
}

QStringList _ShopView::lines() const { return settings_page::rowLines(this); }

_AccountCard::_AccountCard(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* col = settings_page::cardColumn(this);
    const Session& s = Session::instance();
    col->addWidget(new InfoRow(QStringLiteral("Name"), settings_page::orDash(s.userName())));
    m_email = new _OneLineRow(QStringLiteral("Email"), settings_page::orDash(s.userEmail()));
    col->addWidget(m_email);
    col->addWidget(new InfoRow(QStringLiteral("Role"), kasro::tr(roleLabel(s.role()))));
    col->addSpacing(8);
    m_signOut = new KitButton(QStringLiteral("Sign out"), QStringLiteral("logout"), [](const QWidget* w) {
        ButtonStyle st = outlinedButtonStyle(w);
        st.foreground = &AppColors::danger;
        return st;
    });
    // startDetached runs the sign-out coroutine without the button waiting for it to finish.
    m_signOut->setOnPressed([this] { startDetached(askSignOut(this)); });
    col->addWidget(new DeskEnd(m_signOut));
}

// The e-mail sits in a _OneLineRow, which rowLines does not see, so it is appended here as a last
// "Email: …" line.
QStringList _AccountCard::lines() const {
    QStringList out = settings_page::rowLines(this);
    out << QStringLiteral("Email: ") + m_email->valueText()->shownText();
    return out;
}

_AboutCard::_AboutCard(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* col = settings_page::cardColumn(this);
    // Shows the version followed by the build number in parentheses.
    col->addWidget(new InfoRow(QStringLiteral("App version"), appVersion() + QStringLiteral(" (") +
                                                                  QString::number(appBuild()) + QStringLiteral(")")));
    col->addWidget(
        new InfoRow(QStringLiteral("Data mode"), Session::instance().isOnlineMode()
                                                     ? kasro::tr(QStringLiteral("Online"))
                                                     : kasro::tr(QStringLiteral("Offline (this device only)"))));
    col->addSpacing(8);
    m_chat = new KitButton(QStringLiteral("WhatsApp support"), QStringLiteral("support_agent"),
                           [](const QWidget* w) { return outlinedButtonStyle(w); });
    m_chat->setOnPressed([this] { startDetached(openWhatsApp(this)); });
    m_web = new KitButton(QStringLiteral("Website"), QStringLiteral("language"),
                          [](const QWidget* w) { return outlinedButtonStyle(w); });
    // Like the chat button, the link opens in a detached coroutine, so the press handler returns
    // at once.
    m_web->setOnPressed([this] { startDetached(openLink(this, webAppAddress())); });
    col->addWidget(new TileRow({m_chat, m_web}, 8));
}

QStringList _AboutCard::lines() const { return settings_page::rowLines(this); }

// ---------------------------------------------------------------- the page

SettingsScreen::SettingsScreen(QWidget* parent) : PageFrame(QStringLiteral("Settings"), parent) {
    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    // A resizable widget makes the content follow the viewport's width, so only vertical scrolling
    // happens.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto* first = new QWidget;
    m_first = new QVBoxLayout(first);
    auto* second = new QWidget;
    m_second = new QVBoxLayout(second);
    // Both columns have no margins or spacing; the gaps between sections come from the headers and
    // the cards themselves.
    for (QVBoxLayout* c : {m_first, m_second}) {
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(0);
    }

    // Shared tests for the sections. The one named one returns an empty kind, so such a card is
    // never replaced merely because its kind changed.
    const auto manager = [] { return Session::instance().isManager(); };
    const auto everyone = [] { return true; };
    const auto one = [] { return QString(); };
    // Each call appends one section. The order of these calls is the order of the sections within
    // their column.
    const auto add = [this](const QString& heading, bool second, std::function<bool()> shown,
                            std::function<QString()> kind, std::function<QWidget*()> make) {
        Section s;
        s.heading = heading;
        s.second = second;
        s.shown = std::move(shown);
        s.kind = std::move(kind);
        s.make = std::move(make);
        m_sections.append(s);
    };
    add(QStringLiteral("Language"), false, everyone, one, [] { return new LanguageCard; });
    add(QStringLiteral("Colour theme"), false, everyone, one, [] { return new _ThemeCard; });
    // Managers always get the kind "form", so the editable form survives setting changes and keeps
    // what was typed. Everyone else gets a key joining the displayed settings, so any change
    // rebuilds the read-only view. For example, a renamed shop changes the key, and sync then
    // deletes the old view and makes a new one. A change of role switches the key between the two
    // cases, which swaps the form and the view.
    add(
        QStringLiteral("Shop profile"), false, everyone,
        [] {
            const Session& s = Session::instance();
            if (s.isManager()) return QStringLiteral("form");
            // The read-only view shows the settings as they are: new values make it again.
            QStringList values{QStringLiteral("view")};
            for (const char* key : {"shop_name", "owner_name", "phone", "phone2", "biz_kind", "address", "currency",
                                    "tax_percent", "expiry_alert_days"})
                values << s.setting(QString::fromLatin1(key));
            return values.join(QLatin1Char('\n'));
        },
        []() -> QWidget* {
            if (Session::instance().isManager()) return new _ShopForm;
            return new _ShopView;
        });
    add(QStringLiteral("Low stock level"), false, manager, one, [] { return new _LowStockLevel; });
    add(QStringLiteral("Kind of business"), false, manager, one, [] { return new _BizKindCard; });
    // Managers see this card when the kitchen feature is on or when tables are already switched
    // on.
    add(
        QStringLiteral("Rooms and tables"), false,
        [] {
            return Session::instance().isManager() &&
                   (hasFeature(QStringLiteral("kitchen")) || Session::instance().tablesOn());
        },
        one, [] { return new _TablesCard; });
    // Keyed on e-mail and role, so a different user or a new role rebuilds the account card.
    add(
        QStringLiteral("Your account"), true, everyone,
        []() -> QString { return Session::instance().userEmail() + QLatin1Char('/') + Session::instance().role(); },
        [] { return new _AccountCard; });
    add(QStringLiteral("Change password"), true, everyone, one, [] { return new _PasswordForm; });
    add(QStringLiteral("Printer"), true, everyone, one, [] { return new _PrinterCard; });
    // Keyed on the data mode, so switching between online and offline rebuilds the About card with
    // the right label.
    add(
        QStringLiteral("About"), true, everyone, [] { return Session::instance().mode(); },
        [] { return new _AboutCard; });
    add(QStringLiteral("Danger zone"), true, everyone, one, [] { return new _DeleteAccountCard; });
    // Every heading is created once and stays in place for the page's life. Only the cards under
    // the headings come and go.
    for (Section& s : m_sections) {
        s.header = new SectionHeader(s.heading);
        // "Your account" sits level with "Language" side by side (both without the gap above), apart from
        // the first column when stacked.
        if (s.heading == QLatin1String("Your account") || s.heading == QLatin1String("Language"))
            s.header->followLayout();
        (s.second ? m_second : m_first)->addWidget(s.header);
    }
    // The stretches keep the sections at the top. Cards are later inserted right after their
    // header, so they always land above the stretch.
    m_first->addStretch(1);
    m_second->addStretch(1);
    m_columns = new DeskColumns({first}, {second});
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* pad = new QVBoxLayout(content);
    pad->setContentsMargins(16, 0, 16, 24);
    pad->addWidget(m_columns);
    pad->addStretch(1);
    m_scroll->setWidget(new Constrained(content));
    // Cards come and go with the role and the settings, without leaving the page.
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    // The first sync creates the initial cards. Before it runs, the columns hold only the headers.
    sync();
    // The kind of business may have changed on another device.
    startDetached(refreshBizKind(true));
}

// For each section, sync evaluates the visibility test and shows or hides the header to match. It
// asks for the kind only when the section is shown. A card is deleted when its section is hidden,
// or when the kind differs from the one it was made with. Deleting a widget also takes it out of
// its layout and turns the QPointer null, which the following test relies on to make a
// replacement. For example, a user who becomes a manager makes "Low stock level" shown, so its
// card is created and placed at the header's index + 1.
void SettingsScreen::sync() {
    for (Section& s : m_sections) {
        const bool shown = s.shown();
        s.header->setVisible(shown);
        const QString kind = shown ? s.kind() : QString();
        if (s.card && (!shown || kind != s.madeKind)) delete s.card.data();
        if (shown && !s.card) {
            s.card = s.make();
            s.madeKind = kind;
            QVBoxLayout* col = s.second ? m_second : m_first;
            col->insertWidget(col->indexOf(s.header) + 1, s.card);
        }
    }
}

// Only sections that currently hold a card are listed, in registration order. Every first-column
// section is registered before the second-column ones, so the list runs the first column, then the
// second.
QStringList SettingsScreen::headings() const {
    QStringList out;
    for (const Section& s : m_sections)
        if (s.card) out.append(s.heading);
    return out;
}

// Returns null both for an unknown heading and for a section that is hidden, since a hidden
// section's QPointer is null.
QWidget* SettingsScreen::card(const QString& heading) const {
    for (const Section& s : m_sections)
        if (s.heading == heading) return s.card;
    return nullptr;
}

}  // namespace kasro

#include "screens/settings/settings_screen.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/settings/settings_cards.h"
#include "screens/settings/tables_screen.h"
#include "sync/session.h"
#include "sync/shop_kind.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_views.h"

namespace kasro {

SettingsScreen::SettingsScreen(QWidget* parent) : PageFrame(QStringLiteral("Settings"), parent) {
    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 0, 16, 24);
    m_column->setSpacing(0);

    const auto manager = [] { return Session::instance().isManager(); };
    const auto add = [this](const QString& heading, std::function<bool()> shown, std::function<QWidget*()> make) {
        Section s;
        s.heading = heading;
        s.shown = std::move(shown);
        s.make = std::move(make);
        m_sections.append(s);
    };
    const auto everyone = [] { return true; };
    add(QStringLiteral("Low stock level"), manager, [] { return new _LowStockLevel; });
    add(
        QStringLiteral("Rooms and tables"),
        [] {
            return Session::instance().isManager() &&
                   (hasFeature(QStringLiteral("kitchen")) || Session::instance().tablesOn());
        },
        [] { return new _TablesCard; });
    add(QStringLiteral("Change password"), everyone, [] { return new _PasswordForm; });
    add(QStringLiteral("Danger zone"), everyone, [] { return new _DeleteAccountCard; });
    for (Section& s : m_sections) {
        s.header = new SectionHeader(s.heading);
        m_column->addWidget(s.header);
    }
    m_column->addStretch(1);
    m_scroll->setWidget(new Constrained(content));
    // Cards come and go with the role and the settings, without leaving the page.
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    sync();
}

void SettingsScreen::sync() {
    for (Section& s : m_sections) {
        const bool shown = s.shown();
        s.header->setVisible(shown);
        if (shown && !s.card) {
            s.card = s.make();
            m_column->insertWidget(m_column->indexOf(s.header) + 1, s.card);
        } else if (!shown && s.card) {
            delete s.card.data();
        }
    }
}

QStringList SettingsScreen::headings() const {
    QStringList out;
    for (const Section& s : m_sections)
        if (s.card) out.append(s.heading);
    return out;
}

QWidget* SettingsScreen::card(const QString& heading) const {
    for (const Section& s : m_sections)
        if (s.heading == heading) return s.card;
    return nullptr;
}

}  // namespace kasro

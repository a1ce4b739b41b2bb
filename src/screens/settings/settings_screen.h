// The Settings page: two columns of cards under their headings (one column on narrow windows). The
// first holds the device's language and theme and the shop's settings, the second the signed-in
// account, the printer, about and the danger zone. Cards come and go with the role and the settings.
#pragma once

#include <QPointer>
#include <functional>

#include "widgets/page_frame.h"

class QScrollArea;
class QVBoxLayout;

namespace kasro {

class DeskColumns;
class KitButton;
class KitText;
class SectionHeader;

// A label at the left and its value at the right on one line, cut with an ellipsis (the whole value
// as its tooltip).
class _OneLineRow : public QWidget {
    Q_OBJECT
public:
    _OneLineRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    KitText* valueText() const { return m_value; }

private:
    KitText* m_value;
};

// The shop profile for those who cannot change it.
class _ShopView : public QWidget {
    Q_OBJECT
public:
    explicit _ShopView(QWidget* parent = nullptr);
    // Each line as "label: value" (tests).
    QStringList lines() const;
};

// The signed-in user: name, e-mail, role and "Sign out".
class _AccountCard : public QWidget {
    Q_OBJECT
public:
    explicit _AccountCard(QWidget* parent = nullptr);
    _OneLineRow* emailRow() const { return m_email; }
    KitButton* signOutButton() const { return m_signOut; }
    QStringList lines() const;

private:
    _OneLineRow* m_email;
    KitButton* m_signOut;
};

// The version, the shop's data mode and the two support links.
class _AboutCard : public QWidget {
    Q_OBJECT
public:
    explicit _AboutCard(QWidget* parent = nullptr);
    QStringList lines() const;
    KitButton* chatButton() const { return m_chat; }
    KitButton* webButton() const { return m_web; }

private:
    KitButton* m_chat;
    KitButton* m_web;
};

class SettingsScreen : public PageFrame {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr);
    // The headings shown, in order (the first column, then the second).
    QStringList headings() const;
    // The card under a heading, none when it is not shown.
    QWidget* card(const QString& heading) const;
    DeskColumns* columns() const { return m_columns; }

protected:
    void sync() override;

private:
    struct Section {
        QString heading;
        bool second = false;
        std::function<bool()> shown;
        // Which card it holds now ("" for the one card there is); another kind replaces the card.
        std::function<QString()> kind;
        std::function<QWidget*()> make;
        SectionHeader* header = nullptr;
        QPointer<QWidget> card;
        QString madeKind;
    };
    QScrollArea* m_scroll;
    DeskColumns* m_columns;
    QVBoxLayout* m_first;
    QVBoxLayout* m_second;
    QList<Section> m_sections;
};

}  // namespace kasro

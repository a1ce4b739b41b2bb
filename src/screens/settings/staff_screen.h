// The Team page of an online shop: the people who may sign in, with their role and login state, and
// the sheet that adds, edits and removes a person. People live on the service ("/team"); nothing of
// them is kept on this device.
#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/json.h"
#include "widgets/async_view.h"
#include "widgets/page_frame.h"

class QStackedLayout;
class QVBoxLayout;

namespace kasro {

class AppCard;
class BusyButton;
class EmptyState;
class FloatingButton;
class FormField;
class FormMessage;
class KitButton;
class KitSwitch;
class KitText;
class NoticeBox;
class PasswordField;
class Pill;
class WebButton;

// "<title> needs an Online plan": what the team and roles pages show to an offline shop.
class _OnlineOnlyNotice : public QWidget {
    Q_OBJECT
public:
    explicit _OnlineOnlyNotice(const QString& title, QWidget* parent = nullptr);
    EmptyState* state() const { return m_state; }

private:
    EmptyState* m_state;
};

// One person of the team: avatar letter, name, e-mail, last seen, role pill and "Turned off".
class _StaffTile : public QWidget {
    Q_OBJECT
public:
    _StaffTile(const Json& person, std::function<void(const Json&)> onOpen, QWidget* parent = nullptr);
    // The avatar's letter: the name's first character upper-cased, "?" for an empty name.
    static QString letterOf(const QString& name);
    // "Not signed in yet", or "Last seen " + ago + " · N device(s)".
    static QString seenLine(const Json& person);
    const Json& person() const { return m_person; }
    AppCard* card() const { return m_card; }
    bool opens() const;
    QString letter() const;
    KitText* nameText() const { return m_name; }
    KitText* emailText() const { return m_email; }
    KitText* seenText() const { return m_seen; }
    Pill* rolePill() const { return m_role; }
    Pill* offPill() const { return m_off; }

private:
    Json m_person;
    AppCard* m_card;
    QWidget* m_avatar;
    KitText* m_name;
    KitText* m_email;
    KitText* m_seen;
    Pill* m_role;
    Pill* m_off;
};

// The person sheet: adds a person (no record) or edits one; closes with true after a save or a removal.
class _StaffSheet : public QWidget {
    Q_OBJECT
public:
    explicit _StaffSheet(std::optional<Json> person = std::nullopt, QWidget* parent = nullptr);

    // The body sent: name and e-mail trimmed, role, active, and the password as typed when not empty.
    Json body() const;
    QString role() const { return m_role; }
    void setRole(const QString& role);
    bool busy() const { return m_busy; }
    bool adding() const { return m_u.empty(); }

    QCoro::Task<> save();
    QCoro::Task<> remove();

    KitText* titleText() const { return m_title; }
    FormMessage* message() const { return m_message; }
    FormField* nameField() const { return m_name; }
    FormField* emailField() const { return m_email; }
    PasswordField* passwordField() const { return m_password; }
    QWidget* roleCard(const QString& role) const;
    KitSwitch* activeSwitch() const { return m_active; }
    KitText* editNote() const { return m_note; }
    BusyButton* saveButton() const { return m_save; }
    KitButton* removeButton() const { return m_remove; }

private:
    void setBusy(bool busy);
    void showError(const QString& message);

    Json m_u;
    QString m_role;
    bool m_busy = false;
    KitText* m_title;
    FormMessage* m_message;
    FormField* m_name;
    FormField* m_email;
    PasswordField* m_password;
    QWidget* m_manager;
    QWidget* m_cashier;
    KitSwitch* m_active;
    KitText* m_note = nullptr;
    BusyButton* m_save;
    KitButton* m_remove = nullptr;
};

class StaffScreen : public PageFrame {
    Q_OBJECT
public:
    explicit StaffScreen(QWidget* parent = nullptr);

    // The entries of "users" (maps only) whose "active" reads true.
    static qint64 _activeCount(const Json& team);

    AsyncView<Json>* view() const { return m_view; }
    NoticeBox* notice() const { return m_notice; }
    QList<_StaffTile*> tiles() const { return m_tiles; }
    WebButton* addButton() const { return m_add; }
    FloatingButton* floatingAdd() const { return m_fab; }
    _OnlineOnlyNotice* onlineOnly() const { return m_onlineOnly; }
    // Opens the person sheet (none: add); reloads quietly when it closes with true.
    QCoro::Task<> openSheet(std::optional<Json> person);

protected:
    void retranslate() override;
    void sync() override;

private:
    void apply(const Json& team);

    QStackedLayout* m_stack;
    _OnlineOnlyNotice* m_onlineOnly;
    QWidget* m_online;
    AsyncView<Json>* m_view;
    NoticeBox* m_notice;
    QVBoxLayout* m_list;
    QList<_StaffTile*> m_tiles;
    WebButton* m_add;
    FloatingButton* m_fab;
    Json m_team = Json::object();
};

}  // namespace kasro

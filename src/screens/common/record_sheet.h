// The sheet that adds, edits and deletes the shop's simple records (customers, suppliers,
// categories): the field lists, the phone test, the field check, the openers, and the page shown
// to a user without the right to the customer or supplier screens.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/field_rules.h"
#include "core/json.h"
#include "widgets/fonts.h"
#include "widgets/form.h"
#include "widgets/page_frame.h"

class QPlainTextEdit;

namespace kasro {

class BusyButton;
class EmptyState;
class FormField;
class IconField;
class ItemPhotoField;
class KitButton;
class KitText;
class SheetBody;

// The fields of a record sheet are the kit's FieldDefs (widgets/form.h): a phone field's value, when
// given, must pass phoneLooksReal; a number field is a signed decimal, sent as a number.

const QList<FieldDef>& customerFields();
const QList<FieldDef>& supplierFields();
const QList<FieldDef>& categoryFields();

// The message of one field's value (shown translated), or none when it passes.
std::optional<QString> _check(const FieldDef& def, const QString& value);

class _RecordSheet : public QWidget {
    Q_OBJECT
public:
    // `title` and `deleteMessage` in English (shown translated); `path` without a trailing "/".
    _RecordSheet(QString title, QString path, QList<FieldDef> fields, std::optional<Json> existing = std::nullopt,
                 std::optional<QString> deleteMessage = std::nullopt, std::optional<Icon> iconFallback = std::nullopt,
                 QWidget* parent = nullptr);

    QString uid() const { return m_uid; }
    bool isEdit() const { return !m_uid.isEmpty(); }
    bool busy() const { return m_busy; }
    // The body a save sends: every field in list order (numbers as numbers), then "icon".
    Json body() const;
    // The text of a field as it stands.
    QString text(const QString& key) const;

    KitText* titleText() const;
    FormField* field(const QString& key) const { return m_c.value(key); }
    // The editor of a field of more than one line (none for one-line fields).
    QPlainTextEdit* lines(const QString& key) const { return m_lines.value(key); }
    BusyButton* saveButton() const { return m_save; }
    KitButton* deleteButton() const { return m_delete; }
    IconField* iconField() const { return m_iconField; }
    ItemPhotoField* photoField() const { return m_photoField; }

    QCoro::Task<> _save();
    QCoro::Task<> _delete();

private:
    void setBusy(bool busy);
    void retranslate();
    void close(const Json& value);

    QString m_title;
    QString m_path;
    QList<FieldDef> m_fields;
    Json m_existing;  // an object, or null for a new record
    std::optional<QString> m_deleteMessage;
    std::optional<Icon> m_iconFallback;
    QString m_uid;
    bool m_busy = false;
    QString m_icon;
    std::optional<QString> m_photo;

    SheetBody* m_body;
    QHash<QString, FormField*> m_c;
    QHash<QString, QPlainTextEdit*> m_lines;
    IconField* m_iconField = nullptr;
    ItemPhotoField* m_photoField = nullptr;
    BusyButton* m_save;
    KitButton* m_delete = nullptr;
};

// Shows the sheet; true after a save or a delete, false when dismissed.
QCoro::Task<bool> editRecordSheet(QWidget* context, QString path, QList<FieldDef> fields, QString title,
                                  std::optional<Json> existing = std::nullopt,
                                  std::optional<QString> deleteMessage = std::nullopt,
                                  std::optional<Icon> iconFallback = std::nullopt);

// "New customer": the saved customer as read back (the sheet's record when the read fails), none
// when dismissed.
QCoro::Task<std::optional<Json>> addCustomerSheet(QWidget* context);

// The lock, "No access" and "Ask the owner for <area> access." in the middle of a page.
class _NoAccessBody : public QWidget {
    Q_OBJECT
public:
    explicit _NoAccessBody(QString area, QWidget* parent = nullptr);
    EmptyState* state() const { return m_state; }

private:
    QString m_area;
    EmptyState* m_state;
};

// The whole page: a top bar with the title over the no-access body.
QWidget* _noAccess(const QString& title, const QString& area);

}  // namespace kasro

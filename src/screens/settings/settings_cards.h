// Cards of the settings page: the shop's default low-stock level, the password change and the
// deletion of the signed-in account with its dialog.
#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/json.h"
#include "widgets/feedback.h"

class QLineEdit;
class QProgressBar;
class QRadioButton;

namespace kasro {

class BusyButton;
class FormField;
class KitButton;
class KitText;
class NoticeBox;
class PasswordField;

namespace settings_ui {
// A child of a fixed width whose height is the child's height at that width.
class FixedWidthBox : public QWidget {
    Q_OBJECT
public:
    FixedWidthBox(QWidget* child, int width);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_child;
    int m_width;
};
}  // namespace settings_ui

// One low-stock level for every product: the figures, the new level, which products it changes,
// "Save". An offline shop changes its store; an online shop asks the service and syncs.
class _LowStockLevel : public QWidget {
    Q_OBJECT
public:
    explicit _LowStockLevel(QWidget* parent = nullptr);

    FormField* field() const { return m_field; }
    QProgressBar* progress() const { return m_progress; }
    KitText* figures() const { return m_figures; }
    QRadioButton* defaultChoice() const { return m_onDefault; }
    QRadioButton* allChoice() const { return m_all; }
    BusyButton* saveButton() const { return m_save; }
    KitText* note() const { return m_note; }
    QString scope() const { return m_scope; }
    bool loaded() const { return m_info.has_value(); }
    bool busy() const { return m_busy; }

    // The typed level: the trimmed text read as a whole number.
    std::optional<qint64> typedLevel() const;
    bool valid() const;
    bool same() const;

    QCoro::Task<> load();
    QCoro::Task<> save();

private:
    void sync();

    FormField* m_field;
    QProgressBar* m_progress;
    QWidget* m_body;
    KitText* m_figures;
    QWidget* m_choices;
    QRadioButton* m_onDefault;
    QRadioButton* m_all;
    BusyButton* m_save;
    KitText* m_note;
    std::optional<Json> m_info;
    QString m_scope = QStringLiteral("default");
    bool m_busy = false;
};

// The signed-in user's password: current, new and its confirmation; the service signs the other
// devices of this login out.
class _PasswordForm : public QWidget {
    Q_OBJECT
public:
    explicit _PasswordForm(QWidget* parent = nullptr);
    PasswordField* current() const { return m_current; }
    PasswordField* next() const { return m_next; }
    PasswordField* confirm() const { return m_confirm; }
    BusyButton* saveButton() const { return m_save; }
    bool busy() const { return m_busy; }
    QCoro::Task<> save();

private:
    PasswordField* m_current;
    PasswordField* m_next;
    PasswordField* m_confirm;
    BusyButton* m_save;
    bool m_busy = false;
};

// The danger zone: the text for the owner (the whole shop) or anyone else (their own login) and the
// button that opens the deletion dialog.
class _DeleteAccountCard : public QWidget {
    Q_OBJECT
public:
    explicit _DeleteAccountCard(QWidget* parent = nullptr);
    KitButton* button() const { return m_button; }
    KitText* text() const { return m_text; }
    // The dialog opened last (tests).
    AppSheet* sheet() const { return m_sheet; }

private:
    void sync();
    KitText* m_text;
    KitButton* m_button;
    QPointer<AppSheet> m_sheet;
};

// The deletion dialog: the password, the word DELETE, "Cancel" and the red "Delete".
class _DeleteDialog : public QWidget {
    Q_OBJECT
public:
    explicit _DeleteDialog(AppSheet* sheet, QWidget* parent = nullptr);
    PasswordField* password() const { return m_password; }
    FormField* word() const { return m_word; }
    KitButton* cancelButton() const { return m_cancel; }
    KitButton* deleteButton() const { return m_delete; }
    NoticeBox* notice() const { return m_notice; }
    QString error() const { return m_error; }
    bool busy() const { return m_busy; }
    QCoro::Task<> remove();

private:
    void setBusy(bool busy);
    void setError(const QString& error, bool translated);

    QPointer<AppSheet> m_sheet;
    PasswordField* m_password;
    FormField* m_word;
    NoticeBox* m_notice;
    KitButton* m_cancel;
    KitButton* m_delete;
    QString m_error;
    bool m_busy = false;
};

}  // namespace kasro

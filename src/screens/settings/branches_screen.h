// The Branches page of an online owner: the main shop and its branches with today's and this month's
// figures, the sheet that adds and edits a branch, closing and reopening (moving this device into
// another shop of the chain is screens/common/shop_switch.h, shared with the banner and the switcher).
// Branches live on the service; nothing of this page is kept on the device.
#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"
#include "screens/common/shop_switch.h"
#include "widgets/async_view.h"
#include "widgets/page_frame.h"

class QVBoxLayout;
class QStackedLayout;

namespace kasro {

class AppCard;
class BusyButton;
class EmptyState;
class FloatingButton;
class FormField;
class FormMessage;
class IconBadge;
class KitButton;
class KitSwitch;
class KitText;
class Pill;
class Spinner;
class WebButton;

// A figure box: the value large, the label and an optional note under it.
class _Figure : public QWidget {
    Q_OBJECT
public:
    _Figure(const QString& value, const QString& label, const QString& note, const Json& noteArgs,
            QWidget* parent = nullptr);
    KitText* valueText() const { return m_value; }
    KitText* labelText() const { return m_label; }
    KitText* noteText() const { return m_note; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitText* m_value;
    KitText* m_label;
    KitText* m_note;
};

// One shop of the chain. The page hands it what it does: open, close, reopen, edit.
class _ShopCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const Json&)> open;
        std::function<void(const Json&)> close;
        std::function<void(const Json&)> reopen;
        std::function<void(const Json&)> edit;
    };
    _ShopCard(const Json& shop, bool current, Actions actions, QWidget* parent = nullptr);

    const Json& shop() const { return m_shop; }
    qint64 id() const;
    bool current() const { return m_current; }
    bool closed() const;
    bool isMain() const;
    // A card in a grid of two or three: its buttons sit at the bottom of its row.
    void setCompact(bool on);
    // The id of the shop whose action runs (0: none).
    void setBusyId(qint64 busyId);

    IconBadge* badge() const { return m_badge; }
    KitText* nameText() const { return m_name; }
    QList<Pill*> tags() const { return m_tags; }
    KitButton* editButton() const { return m_edit; }
    KitButton* closeButton() const { return m_close; }
    KitText* addressText() const { return m_address; }
    KitText* phoneText() const { return m_phone; }
    _Figure* todayFigure() const { return m_today; }
    _Figure* monthFigure() const { return m_month; }
    KitText* productsText() const { return m_products; }
    KitText* staffText() const { return m_staff; }
    KitText* lastSaleText() const { return m_lastSale; }
    KitButton* reopenButton() const { return m_reopen; }
    KitButton* openButton() const { return m_open; }
    Spinner* openSpinner() const { return m_openSpin; }
    Spinner* reopenSpinner() const { return m_reopenSpin; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    Json m_shop;
    bool m_current;
    QVBoxLayout* m_col;
    int m_stretchAt = -1;
    IconBadge* m_badge;
    KitText* m_name;
    QList<Pill*> m_tags;
    KitButton* m_edit = nullptr;
    KitButton* m_close = nullptr;
    KitText* m_address = nullptr;
    KitText* m_phone = nullptr;
    _Figure* m_today;
    _Figure* m_month;
    KitText* m_products;
    KitText* m_staff;
    KitText* m_lastSale;
    KitButton* m_reopen = nullptr;
    Spinner* m_reopenSpin = nullptr;
    KitButton* m_open = nullptr;
    Spinner* m_openSpin = nullptr;
};

// The shop cards laid out by the width they get: one column on the narrow layout; on the wide one
// three from 1100 pixels on, else two; the cards of a row equally tall, 8 apart.
class _ShopGrid : public QWidget {
    Q_OBJECT
public:
    explicit _ShopGrid(QWidget* parent = nullptr);
    static int columnsFor(int width, bool wide);
    void setCards(const QList<_ShopCard*>& cards);
    const QList<_ShopCard*>& cards() const { return m_cards; }
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(int columns);
    class Rows;
    Rows* m_rows;
    QList<_ShopCard*> m_cards;
    int m_columns = 0;
};

// The sheet that adds a branch (no record) or edits one; closes with true once the service saved it.
class _BranchForm : public QWidget {
    Q_OBJECT
public:
    explicit _BranchForm(std::optional<Json> branch = std::nullopt, QWidget* parent = nullptr);
    bool adding() const { return !m_branch.has_value(); }
    bool saving() const { return m_saving; }
    // The body sent: the trimmed texts, and copy_products for a new branch.
    Json body() const;
    QCoro::Task<> save();

    KitText* titleText() const { return m_title; }
    FormMessage* message() const { return m_message; }
    FormField* nameField() const { return m_name; }
    FormField* phoneField() const { return m_phone; }
    FormField* phone2Field() const { return m_phone2; }
    FormField* addressField() const { return m_address; }
    KitText* phoneHint() const { return m_phoneHint; }
    KitSwitch* copySwitch() const { return m_copy; }
    BusyButton* saveButton() const { return m_save; }
    KitButton* cancelButton() const { return m_cancel; }

private:
    void setSaving(bool on);
    std::optional<Json> m_branch;
    bool m_saving = false;
    KitText* m_title;
    FormMessage* m_message;
    FormField* m_name;
    FormField* m_phone;
    FormField* m_phone2;
    FormField* m_address;
    KitText* m_phoneHint = nullptr;
    KitSwitch* m_copy = nullptr;
    BusyButton* m_save;
    KitButton* m_cancel;
};

class BranchesScreen : public PageFrame {
    Q_OBJECT
public:
    explicit BranchesScreen(QWidget* parent = nullptr);

    // "05 Mar 2026, 3:07 pm": the day, then the hour on a 12-hour clock.
    static QString _when(const QDateTime& time);
    // The shop's currency before the whole amount.
    static QString _money(const Json& value);
    // The main shop's record first (when not empty), then the branches in the answer's order.
    static Json _shops(const Json& answer);

    AsyncView<Json>* view() const { return m_view; }
    EmptyState* offlineState() const { return m_offline; }
    WebButton* addButton() const { return m_add; }
    FloatingButton* floatingAdd() const { return m_fab; }
    _ShopGrid* grid() const { return m_grid; }
    QList<_ShopCard*> cards() const { return m_grid->cards(); }
    AppCard* noBranchesCard() const { return m_none; }
    KitText* introText() const { return m_intro; }
    qint64 busyId() const { return m_busyId; }

    QCoro::Task<> _open(Json shop);
    QCoro::Task<> _close(Json shop);
    QCoro::Task<> _reopen(Json shop);
    // Runs one close or reopen, then reloads quietly; a refusal shows as an error toast.
    QCoro::Task<> _act(qint64 id, QString path);
    // Opens the branch sheet (none: a new branch) and reloads after a save.
    QCoro::Task<> _edit(std::optional<Json> branch);

protected:
    void retranslate() override;
    void sync() override;

private:
    void apply(const Json& answer);
    void setBusyId(qint64 id);

    QStackedLayout* m_stack;
    EmptyState* m_offline;
    QWidget* m_online;
    AsyncView<Json>* m_view;
    KitText* m_intro;
    _ShopGrid* m_grid;
    QWidget* m_noneBox;
    AppCard* m_none;
    WebButton* m_add;
    FloatingButton* m_fab;
    qint64 m_busyId = 0;
};

}  // namespace kasro

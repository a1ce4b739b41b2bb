// The alert bell, the alerts panel it opens and the panel's notification switch.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"
#include "widgets/fonts.h"
#include "widgets/tone.h"

class QScrollArea;

namespace kasro {

class CountBadge;
class HeaderChip;
class KitButton;
class KitSwitch;
class KitText;

// One row of the panel. The title is English with "{n}" and "{days}" filled from args.
struct _AlertItem {
    QString kind;  // "out", "low" or "expiry"
    Icon icon;
    Tone tone;
    QString title;
    QString subtitle;
    Json args = Json::object();
};

// The open alerts, in the panel's order; none when the summary is empty.
QList<_AlertItem> _items();

// A row of the panel: the tone's tile with the icon, title, subtitle and a chevron.
class AlertRow : public QWidget {
    Q_OBJECT
public:
    AlertRow(const _AlertItem& item, std::function<void()> onTap, QWidget* parent = nullptr);
    const _AlertItem& item() const { return m_item; }
    KitText* titleText() const { return m_title; }
    KitText* subtitleText() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    _AlertItem m_item;
    std::function<void()> m_onTap;
    KitText* m_title;
    KitText* m_subtitle;
};

// The device's notification switch at the foot of the panel.
class _NotifyRow : public QWidget {
    Q_OBJECT
public:
    explicit _NotifyRow(QWidget* parent = nullptr);
    // Unknown until the first answer of Notify::enabled.
    std::optional<bool> enabled() const { return m_enabled; }
    bool isOn() const;
    KitSwitch* toggle() const { return m_switch; }
    KitText* text() const { return m_text; }

private:
    QCoro::Task<> ask();
    QCoro::Task<> switched(bool on);
    void sync();

    std::optional<bool> m_enabled;
    KitText* m_text;
    KitSwitch* m_switch;
};

// The panel's content; rebuilt whenever the stock alerts change.
class AlertsPanel : public QWidget {
    Q_OBJECT
public:
    AlertsPanel(std::function<void()> onClose, std::function<void(const QString& kind)> onPick,
                QWidget* parent = nullptr);
    QList<AlertRow*> rows() const { return m_rows; }
    KitText* emptyNote() const { return m_empty; }
    _NotifyRow* notifyRow() const { return m_notify; }
    KitButton* closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    QScrollArea* m_scroll;
    std::function<void(const QString& kind)> m_onPick;
    QWidget* m_rowsBox;
    QList<AlertRow*> m_rows;
    QWidget* m_emptyBox;
    KitText* m_empty;
    KitButton* m_close;
    _NotifyRow* m_notify;
};

// Opens the alerts panel over the window: a 380 wide dialog at the top right on the wide layout, a
// bottom sheet on the narrow one. Completes when it closes; a picked row then opens its page.
QCoro::Task<> showAlertsPanel(QWidget* context);

// The bell: how many kinds of alert are open. iconOnly gives an icon button with a count badge,
// else the desktop header's chip.
class AlertBell : public QWidget {
    Q_OBJECT
public:
    explicit AlertBell(bool iconOnly = false, QWidget* parent = nullptr);
    bool iconOnly() const { return m_iconOnly; }
    int count() const { return m_count; }
    bool bad() const { return m_bad; }
    KitButton* button() const { return m_button; }
    CountBadge* badge() const { return m_badge; }
    HeaderChip* chip() const { return m_chip; }
    // What a press does: opens the panel.
    void open();

private:
    void sync();

    bool m_iconOnly;
    int m_count = 0;
    bool m_bad = false;
    KitButton* m_button = nullptr;
    CountBadge* m_badge = nullptr;
    HeaderChip* m_chip = nullptr;
};

}  // namespace kasro

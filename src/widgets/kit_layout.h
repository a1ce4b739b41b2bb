// Containers of the kit: cards with row numbers, the width cap, tile rows, desk columns,
// the right-aligned end and form actions. The layout-dependent ones switch live at 900.
#pragma once

#include <QLayout>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/kit_text.h"

namespace kasro {

struct CardOptions {
    QMargins insets{16, 16, 16, 16};
    std::function<void()> onTap{};  // none: the card does not respond to taps
    ColorFn color{};                // none: the theme's card colour (panel)
};

// The card: panel colour, corner radius 12, a one-pixel line border, insets around the content;
// content that reaches the corners is clipped to the card's shape.
// Inside a numbered row (RowSerial above it with a serial above 0) it shows the number at the left
// in a column of the carrier's width; cards inside this card show none.
class AppCard : public QWidget {
    Q_OBJECT
public:
    explicit AppCard(QWidget* child, CardOptions options = {}, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    // The number shown at the left, 0 for none.
    int shownSerial() const { return m_serial; }
    KitText* serialLabel() const { return m_serialText; }
    // Looks the carrier up again (on re-parenting, showing, and when a carrier changes).
    void syncSerial();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void clipChild();
    QWidget* m_child;
    CardOptions m_options;
    KitText* m_serialText;
    int m_serial = 0;
    bool m_hover = false;
};

// Hands a row number to the cards below it.
class RowSerial : public QWidget {
    Q_OBJECT
public:
    struct Info {
        int serial = 0;
        int width = 0;
    };
    RowSerial(int serial, int width, QWidget* child, QWidget* parent = nullptr);
    void setSerial(int serial, int width);
    Info info() const { return {m_serial, m_width}; }
    // The carrier above `context`: the nearest RowSerial, or a zero carrier when a card is met
    // first (a card hands 0 to what it holds); none outside any numbered row.
    static std::optional<Info> of(const QWidget* context);

private:
    int m_serial;
    int m_width;
};

// The child at most maxWidth wide (else maxContentWidth: 760 narrow, none wide), at the top-left on
// the wide layout and centred on the narrow one.
class Constrained : public QWidget {
    Q_OBJECT
public:
    explicit Constrained(QWidget* child, std::optional<int> maxWidth = std::nullopt, QWidget* parent = nullptr);
    static int maxFor(const QWidget* context);
    int cap() const;
    QWidget* child() const { return m_child; }

private:
    QWidget* m_child;
    std::optional<int> m_max;
};

// Children side by side, equal shares of the width, `gap` apart, all as tall as the tallest.
class TileRow : public QWidget {
    Q_OBJECT
public:
    explicit TileRow(const QList<QWidget*>& children, int gap = 12, QWidget* parent = nullptr);
};

// Two columns on the wide layout (each half less 6, 12 apart); one column on the narrow one.
class DeskColumns : public QWidget {
    Q_OBJECT
public:
    DeskColumns(const QList<QWidget*>& left, const QList<QWidget*>& right, int gap = 0, QWidget* parent = nullptr);
    bool sideBySide() const { return m_wide; }
    QWidget* leftColumn() const { return m_left; }
    QWidget* rightColumn() const { return m_right; }

private:
    void relayout(bool wide);
    QWidget* m_left;
    QWidget* m_right;
    int m_gap;
    bool m_wide = false;
};

// On the wide layout the child sits at the right end at its own size; on narrow it is unchanged.
class DeskEnd : public QWidget {
    Q_OBJECT
public:
    explicit DeskEnd(QWidget* child, QWidget* parent = nullptr);

private:
    QWidget* m_child;
};

// A form's buttons, main first: wide, one right-aligned row with the main button right-most;
// narrow, one column of full-width buttons with the main one on top. 8 between neighbours.
class FormActions : public QWidget {
    Q_OBJECT
public:
    explicit FormActions(const QList<QWidget*>& buttons, QWidget* parent = nullptr);
    const QList<QWidget*>& buttons() const { return m_buttons; }

private:
    void relayout(bool wide);
    QList<QWidget*> m_buttons;
};

}  // namespace kasro

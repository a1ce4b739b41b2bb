// The red "Needs attention" box at the top of the dashboard: expired, out-of-stock, expiring and low
// stock, one row each, in fixed colours of its own on every theme. The phone form stacks the rows;
// the desktop form puts two on a line.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "core/json.h"

namespace kasro {

class KitText;

// One row of the box: the English text with its count filled in, and what a tap opens.
struct StockAlertLine {
    enum Kind { stockLevel = 0, expiring = 1, expired = 2 };
    QString text;       // English, shown translated
    QString pattern{};  // the same text with "{n}" (and "{days}") for the translation tables
    Json args{};        // the values of the pattern
    bool urgent = false;
    int kind = stockLevel;
};

class _AlertTile;

class StockAlertBox : public QWidget {
    Q_OBJECT
public:
    StockAlertBox(Json inventory, bool wide, QWidget* parent = nullptr);

    // The rows of an inventory map, in the box's order; none when every count is 0. Days come from
    // `alert_days`, else the shop's expiry setting.
    static QList<StockAlertLine> rowsOf(const Json& inventory);
    // The box's colours: light themes first, dark second.
    static QColor background(bool dark);
    static QColor border(bool dark);
    static QColor softBorder(bool dark);
    static QColor urgentInk(bool dark);
    static QColor dot(bool dark);
    static QColor ink(bool dark);

    bool wide() const { return m_wide; }
    const QList<StockAlertLine>& rows() const { return m_rows; }
    // Rows react to taps only for a user with the inventory right.
    bool tappable() const { return m_tappable; }
    QList<_AlertTile*> tiles() const { return m_tiles; }
    // Runs the tap of row i (nothing when rows are not tappable).
    void tap(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Json m_inventory;
    bool m_wide;
    bool m_tappable;
    QList<StockAlertLine> m_rows;
    QList<_AlertTile*> m_tiles;
};

// One row of the box: a dot, the text and, when tappable, a chevron (phone) or "Open" (desktop).
class _AlertTile : public QWidget {
    Q_OBJECT
public:
    _AlertTile(const StockAlertLine& row, bool wide, std::function<void()> onTap, QWidget* parent = nullptr);
    KitText* textLabel() const { return m_text; }
    // The trailing mark: the chevron or "Open"; none when the row does not react.
    QWidget* trailing() const { return m_trailing; }
    bool urgent() const { return m_urgent; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_urgent;
    std::function<void()> m_onTap;
    KitText* m_text;
    QWidget* m_trailing = nullptr;
};

}  // namespace kasro

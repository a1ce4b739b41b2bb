// The tiles of the money forms: one tile per money account (its balance, and what it becomes while an
// amount is typed), one tile per way the money comes or goes, and the grid that lays them out in one
// or two columns. The forms own the chosen value and push it back with set().
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"
#include "widgets/fonts.h"
#include "widgets/kit_text.h"

class QGraphicsOpacityEffect;
class QSpacerItem;
class QVariantAnimation;

namespace kasro {

// One way the money comes or goes: the key reported when tapped, the icon, and English title and
// subtitle (translated where shown).
struct MoneyChoice {
    QString key;
    Icon icon;
    QString title;
    QString subtitle;
};

// The cash icon for a cash account (its money kind, else code 1001), the bank icon otherwise.
Icon moneyIcon(const Json& account);

// One tile: a badge, the body and an optional trailing text inside a rounded card. Selected tiles
// are tinted in the theme's primary colour; a tile without a tap action is dimmed and ignores taps.
// A change of look fades over 200 ms.
class _Tile : public QAbstractButton {
    Q_OBJECT
public:
    explicit _Tile(QWidget* body, QWidget* parent = nullptr);
    void setLook(bool selected, const Icon& icon, std::function<void()> onTap, bool alignTop);
    // An already translated text in that colour; empty hides it.
    void setTrailing(const QString& text, ColorFn color);

    bool selected() const { return m_selected; }
    bool tappable() const { return bool(m_onTap); }
    Icon icon() const { return m_icon; }
    KitText* trailing() const { return m_trailing; }
    QWidget* body() const { return m_body; }
    // The opacity the tile is drawn at (0.6 while it cannot be tapped).
    double shownOpacity() const;
    // The card's fill and border as painted now (mid-fade they are between the two looks).
    QColor cardColor() const;
    QColor borderColor() const;
    double borderWidth() const;
    QColor badgeColor() const;
    QColor iconColor() const;
    QVariantAnimation* fade() const { return m_fade; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double look() const;  // 0 plain .. 1 selected

    QWidget* m_body;
    QWidget* m_badge;
    KitText* m_trailing;
    QSpacerItem* m_trailingGap;
    Icon m_icon;
    std::function<void()> m_onTap;
    bool m_selected = false;
    bool m_alignTop = false;
    bool m_painted = false;  // the first look is taken at once, later ones fade
    double m_look = 0;
    QVariantAnimation* m_fade;
    QGraphicsOpacityEffect* m_dim;
    friend class _TileBadge;
};

// Lays tiles out in list order, 8 apart both ways: two columns from 480 wide (the tile width rounded
// down), else one; each tile at exactly that width and its own height; an odd last tile stays in the
// first column. `columns` may choose the count another way (from the window's width).
class MoneyTileGrid : public QWidget {
    Q_OBJECT
public:
    using Columns = std::function<int(const QWidget* grid, int width)>;
    explicit MoneyTileGrid(const QList<QWidget*>& tiles = {}, Columns columns = {}, QWidget* parent = nullptr);
    // Replaces the tiles (the old ones are deleted unless they are in the new list).
    void setTiles(const QList<QWidget*>& tiles);
    const QList<QWidget*>& tiles() const { return m_tiles; }

    static int columnsFor(int width);
    static int tileWidth(int width, int columns);
    static int tileWidth(int width, int columns, int gap);
    // The space between tiles both ways (8 unless set).
    void setGap(int gap);
    int columnsAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool apply) const;
    QList<QWidget*> m_tiles;
    Columns m_columns;
    std::optional<int> m_gap;
};

MoneyTileGrid* tileGrid(const QList<QWidget*>& tiles);

// One tile per money account, in list order, named "acct-<id>": the name, the balance and, while the
// amount is above 0, the balance after it ("Left after" when the money leaves the account, "After"
// when it comes in). An outgoing tile whose balance does not cover the amount (Money::covers) reads
// "Not enough" and cannot be picked.
class AccountTiles : public QWidget {
    Q_OBJECT
public:
    AccountTiles(Json accounts, std::optional<qint64> selectedId, std::function<void(qint64)> onPick, double amount,
                 bool outgoing, QWidget* parent = nullptr);
    void set(Json accounts, std::optional<qint64> selectedId, double amount, bool outgoing);
    void setOnPick(std::function<void(qint64)> onPick) { m_onPick = std::move(onPick); }
    _Tile* tile(qint64 id) const;
    MoneyTileGrid* grid() const { return m_grid; }
    // Whether an amount leaving an account of that balance leaves it short.
    static bool isShort(double balance, double amount, bool outgoing);

private:
    void sync();
    Json m_accounts;
    std::optional<qint64> m_selected;
    std::function<void(qint64)> m_onPick;
    double m_amount = 0;
    bool m_outgoing = true;
    MoneyTileGrid* m_grid;
    QList<qint64> m_ids;
};

// One tile per choice, named "choice-<key>": the translated title in bold over the subtitle; any
// tap reports the key.
class ChoiceTiles : public QWidget {
    Q_OBJECT
public:
    ChoiceTiles(QList<MoneyChoice> choices, QString selectedKey, std::function<void(QString)> onPick,
                MoneyTileGrid::Columns columns = {}, QWidget* parent = nullptr);
    void set(QList<MoneyChoice> choices, QString selectedKey);
    _Tile* tile(const QString& key) const;
    MoneyTileGrid* grid() const { return m_grid; }

private:
    void sync();
    QList<MoneyChoice> m_choices;
    QString m_selected;
    std::function<void(QString)> m_onPick;
    MoneyTileGrid* m_grid;
    QStringList m_keys;
};

}  // namespace kasro

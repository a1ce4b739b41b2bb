// Cards of the settings page that pick one of a list: the receipt printer preferences, the kind of
// business (shop-wide) and the colour theme (this device).
#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include "core/theme.h"

class QGridLayout;

namespace kasro {

class ChoiceChip;
class ItemIcon;
class KitButton;
class KitSwitch;
class KitText;

// This device's receipt paper, logo and QR code on receipts, and a test print.
class _PrinterCard : public QWidget {
    Q_OBJECT
public:
    explicit _PrinterCard(QWidget* parent = nullptr);
    // One chip per paper, in the papers' order.
    const QList<ChoiceChip*>& paperChips() const { return m_papers; }
    KitSwitch* logoSwitch() const { return m_logo; }
    KitSwitch* qrSwitch() const { return m_qr; }
    KitButton* testButton() const { return m_test; }

    QCoro::Task<> _set(QString key, QString value);

private:
    void sync();

    QList<ChoiceChip*> m_papers;
    KitSwitch* m_logo;
    KitSwitch* m_qr;
    KitButton* m_test;
};

// The icon identifier a kind of business is drawn with; empty for none (the shop-front symbol).
QString bizKindIcon(const QString& kind);

// The current kind of business and "Change".
class _BizKindCard : public QWidget {
    Q_OBJECT
public:
    explicit _BizKindCard(QWidget* parent = nullptr);
    KitText* label() const { return m_label; }
    KitButton* changeButton() const { return m_change; }
    QCoro::Task<> _pick();

private:
    void sync();
    QWidget* m_iconBox;
    ItemIcon* m_icon = nullptr;
    QString m_iconKind;
    KitText* m_label;
    KitButton* m_change;
};

// One kind as a tile of the sheet.
class _BizKindTile : public QWidget {
    Q_OBJECT
public:
    _BizKindTile(QString kind, bool selected, QWidget* parent = nullptr);
    const QString& kind() const { return m_kind; }
    bool selected() const { return m_selected; }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_kind;
    bool m_selected;
};

// All the kinds as tiles; a tap closes the sheet with that kind.
class _BizKindSheet : public QWidget {
    Q_OBJECT
public:
    _BizKindSheet(QString current, QWidget* parent = nullptr);
    QList<_BizKindTile*> tiles() const { return m_tiles; }
    int columns() const { return m_columns; }
    std::function<void(QString)> onChosen;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QGridLayout* m_grid;
    QList<_BizKindTile*> m_tiles;
    int m_columns = 0;
};

// Three overlapping discs of a theme's colours.
class _Swatch : public QWidget {
    Q_OBJECT
public:
    _Swatch(ShopTheme theme, double side, QWidget* parent = nullptr);
    void setTheme(ShopTheme theme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ShopTheme m_theme;
    double m_side;
};

// One theme: its swatch, name and kind; a tap chooses it.
class _ThemeTile : public QWidget {
    Q_OBJECT
public:
    _ThemeTile(ShopTheme theme, bool selected, QWidget* parent = nullptr);
    const ShopTheme& theme() const { return m_theme; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ShopTheme m_theme;
    bool m_selected;
};

// The light and the dark themes, each group wrapping its tiles; the sheet stays open on a tap.
class _ThemeSheet : public QWidget {
    Q_OBJECT
public:
    explicit _ThemeSheet(QWidget* parent = nullptr);
    QList<_ThemeTile*> tiles() const;
    // Tiles a line in the group (light first).
    int perLine(bool dark) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void sync();
    struct Group {
        QWidget* box;
        QList<_ThemeTile*> tiles;
        int perLine = 1;
    };
    Group m_light;
    Group m_dark;
};

// The current theme and "Change".
class _ThemeCard : public QWidget {
    Q_OBJECT
public:
    explicit _ThemeCard(QWidget* parent = nullptr);
    KitButton* changeButton() const { return m_change; }
    KitText* name() const { return m_name; }

private:
    void sync();
    _Swatch* m_swatch;
    KitText* m_name;
    KitText* m_kind;
    KitButton* m_change;
};

// Tiles a line: the width divided by the tile width, kept within the bounds.
int tilesPerLine(int width, int tileWidth, int least, int most);

}  // namespace kasro

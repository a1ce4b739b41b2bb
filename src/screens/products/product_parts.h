// Small views of the product forms: the unit picker (UnitTiles), the category strip and the step
// bar (FormTabBar). They show what the host gives them and report choices through callbacks.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "core/json.h"

class QLineEdit;
class QVBoxLayout;

namespace kasro {

class ChoiceChip;
class FlowRow;
class ItemIcon;
class KitText;
class PaintButton;

// ---- Sizes, colours and other options of an article, and the variant products they make.

// One option of an article ("Colour", "Size" or one of the user's own) with its values in the order
// they were added. Copies never share their value lists.
struct ProductOption {
    QString name;
    QStringList values;
    Json toJson() const;  // {"name", "values"}
    bool operator==(const ProductOption&) const = default;
};
using ProductOptions = QList<ProductOption>;

// One variant: option name -> chosen value, in the order of the options it was made from. Kept as
// ordered pairs (never a sorted map): the order names the product and is stored.
using Pick = QList<std::pair<QString, QString>>;

// Every choice of one value per option that has values, the first option varying slowest; empty
// when no option has a value.
QList<Pick> combosOf(const ProductOptions& options);
// Equal for two picks with the same names and values whatever their order, the case of the names
// and the case and blanks around the values.
QString pickKey(const Pick& pick);
// "Polo Shirt - Red / M".
QString variantName(const QString& base, const Pick& pick);
// The stored form: {"base","pick","all"} as compact JSON text; "all" holds the options with values.
QString optionsJson(const QString& base, const Pick& pick, const ProductOptions& options);
// The first list with the options and values of the second added, in option order.
ProductOptions mergeOptions(const ProductOptions& first, const ProductOptions& second);
// The options the picks use, unsorted.
ProductOptions optionsOfPicks(const QList<Pick>& picks);
// The options of a stored "all" list (elements without a text name or a list of values skipped).
ProductOptions optionsFrom(const Json& value);
// A stored "pick" map as a pick, in the stored order (empty when it is not a map).
Pick pickFrom(const Json& value);
// The swatch of a named colour (case and blanks around it ignored), none for a colour of one's own.
std::optional<QColor> colourOf(const QString& name);
// The option order: Colour 0, Size 1, every other name 2 (exact names).
int _rank(const QString& name);
// Whether the values hold one that is the same text (trimmed, lower-cased).
bool _has(const QStringList& values, const QString& value);
// A stable sort by _rank.
ProductOptions sortedOptions(ProductOptions options);

struct ColourSwatch {
    QString name;
    QRgb argb;
};
// The named colours the editor offers, in their order (19).
const QList<ColourSwatch>& colourSwatches();

struct SizePreset {
    QString key;
    QString label;  // English
    QStringList sizes;
};
// The ready lists of sizes (5).
const QList<SizePreset>& sizePresets();

// Each word of what is typed starts with a capital (names of products, units, categories).
void capitalizeWords(QLineEdit* edit);

// The picker of the unit a product is counted in: chips by unit family, "More units", "Other" and
// a field for a unit of one's own.
class UnitTiles : public QWidget {
    Q_OBJECT
public:
    UnitTiles(QString value, std::function<void(const QString&)> onChanged, QStringList groups,
              QWidget* parent = nullptr);
    // The host's value; "Other" and its text stay as they are.
    void setValue(const QString& value);
    void setGroups(const QStringList& groups);

    bool showAll() const { return m_showAll; }
    bool other() const { return m_other; }
    QLineEdit* ownField() const { return m_own; }
    // The family headings shown, by key.
    QStringList shownGroups() const;
    ChoiceChip* chip(const QString& unit) const;
    ChoiceChip* moreChip() const { return m_more; }
    ChoiceChip* otherChip() const { return m_otherChip; }

private:
    void sync();
    void retranslate();
    QString m_value;
    std::function<void(const QString&)> m_onChanged;
    QStringList m_groups;
    bool m_showAll = false;
    bool m_other = false;
    struct Family {
        QString key;
        KitText* heading;
        FlowRow* row;
        QList<ChoiceChip*> chips;
    };
    QList<Family> m_families;
    ChoiceChip* m_more;
    ChoiceChip* m_otherChip;
    QLineEdit* m_own;
};

// "Category" over a sideways strip of tiles: "No category", one per category, "New category".
class CategoryStrip : public QWidget {
    Q_OBJECT
public:
    CategoryStrip(std::function<void(const QString& uid)> onPick, QWidget* parent = nullptr);
    // Tiles are made again only when the list changes.
    void setCategories(const Json& categories);
    void setSelected(const QString& uid);
    // None hides the "New category" tile.
    void setOnNew(std::function<void()> onNew);

    QString selected() const { return m_selected; }
    QScrollArea* scroller() const { return m_scroll; }
    // Every tile in order ("No category" first, "New category" last when shown).
    const QList<PaintButton*>& tiles() const { return m_tiles; }
    PaintButton* newTile() const { return m_new; }
    // The uid a tile stands for ("" for "No category").
    QString uidOf(const PaintButton* tile) const;
    bool isSelected(const PaintButton* tile) const;

    static constexpr int kTileWidth = 86;
    static constexpr int kStripHeight = 104;

private:
    PaintButton* makeTile(const QString& uid, const QString& label, bool translated, const Json& record, bool isNew);
    std::function<void(const QString&)> m_onPick;
    std::function<void()> m_onNew;
    Json m_categories = Json::array();
    QString m_selected;
    QScrollArea* m_scroll;
    QWidget* m_row;
    QList<PaintButton*> m_tiles;
    PaintButton* m_new = nullptr;
};

// The numbered steps of a form, side by side, each "Required" or "Optional" and ticked when done.
class FormTabBar : public QScrollArea {
    Q_OBJECT
public:
    struct Tab {
        QString label;  // English
        bool required = false;
        bool done = false;
    };
    explicit FormTabBar(std::function<void(int)> onSelect, QWidget* parent = nullptr);
    void setTabs(const QList<Tab>& tabs, int selected);

    const QList<PaintButton*>& buttons() const { return m_buttons; }
    // Each tab's width for the room there is: the share of the width, within 118 and 400.
    static int tabWidth(int available, int count);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void place();
    std::function<void(int)> m_onSelect;
    QList<Tab> m_tabs;
    int m_selected = 0;
    QWidget* m_row;
    QList<PaintButton*> m_buttons;
};

}  // namespace kasro

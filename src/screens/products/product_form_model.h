// The product form's state without widgets: the fields as typed, the pack levels they make, the
// steps, the checks before a save and the body it sends. The screen (medicine_form_screen.h) reads
// it on every sync and writes what the user types into it; tests drive it headless.
#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "core/fmt.h"
#include "core/json.h"
#include "screens/products/product_parts.h"

namespace kasro {

// The unit families, in the order the unit picker shows them.
struct UnitGroup {
    QString key;
    QString label;  // English
    QStringList units;
};
const QList<UnitGroup>& unitGroups();
// The family keys a kind of business shows from the start, each once, in the order first added.
QStringList unitGroupsFor(const QString& bizKind);
// Whether some family lists the unit, blanks and case ignored.
bool _known(const QString& unit);

// A packing suggestion for a base unit: a level name and its size in base units.
using PackSuggestion = std::pair<QString, qint64>;
QList<PackSuggestion> packSuggestions(const QString& unit);

// The kinds of item: key, chip label, description (English).
struct ItemKind {
    QString key;
    QString label;
    QString description;
};
const QList<ItemKind>& itemKinds();

// What the form was opened with.
struct MedicineFormArgs {
    bool withOpening = false;
    Json existing = nullptr;  // null: a new product
    bool returnRecord = false;
    std::optional<QString> name{};
    std::optional<QString> barcode{};
};

// What the form reads from the session when it opens.
struct MedicineFormEnv {
    bool canCostView = true;
    qint64 reorderDefault = 10;
};

// One step of the form.
struct FormStep {
    QString key;
    QString label;  // English
    bool required = false;
    bool done = false;
};

// A refused save: the step to show and the error toast (empty: none, the name error shows instead).
struct SaveRefusal {
    QString tab;
    QString toast;  // English
};

class MedicineFormModel {
public:
    MedicineFormModel(MedicineFormArgs args, MedicineFormEnv env);

    const MedicineFormArgs& args() const { return m_args; }
    const MedicineFormEnv& env() const { return m_env; }

    // ---- state, as typed
    Json _m;
    qint64 _savedPack = 1;
    qint64 _savedStrip = 1;
    QString _name;
    QString _generic;
    QString _icon;
    QString _kind;
    QString _nameUr;
    bool _trackSerial = false;
    QString _warranty;
    bool _isAddon = false;
    std::optional<QString> _photo;
    QString _reorder;
    bool _hasStrip = false;
    bool _hasBox = false;
    QString _stripUnit;
    QString _stripSize;
    QString _packUnit;
    QString _boxCount;
    QString _buy;
    QString _sell;
    QString _sku;
    QString _stripBarcode;
    QString _packBarcode;
    QString _price;
    QString _cost;
    QMap<QString, QString> _openQty;  // "pack", "strip", "unit"
    QString _openBatch;
    std::optional<QDate> _openExpiry;
    QString _unit;
    QString _category;
    bool _active = true;
    Json _categories = Json::array();
    bool _saving = false;
    int _tab = 0;
    std::optional<QString> _nameError;
    // Sizes, colours and other options: one product per combination.
    bool _optsOn = false;
    ProductOptions _opts;
    QList<Pick> _takenPicks;  // the picks the product's family already uses (after _loadGroup)

    // A stored box that is not a whole number of strips: its count stands in base units until the
    // levels are changed, so that a save leaves the stored pack as it is.
    bool _boxInUnits = false;

    // ---- derived
    bool _isEdit() const { return !m_args.existing.is_null(); }
    qint64 _strip() const;
    qint64 _pack() const;
    QString _stripName() const;
    QString _packName() const;
    PackLevels _levels() const;
    PackLevel _levelOf(const QString& key, const QString& field) const;
    PackLevel _buyLevel() const { return _levelOf(_buy, QStringLiteral("buy_unit")); }
    PackLevel _sellLevel() const { return _levelOf(_sell, QStringLiteral("sell_unit")); }
    double _unitPrice() const;
    double _unitCost() const;
    std::optional<QString> _stripNameErr() const;  // translated
    std::optional<QString> _boxNameErr() const;    // translated
    static bool _same(const QString& a, const QString& b);
    bool _showCost() const { return !_isEdit() || m_env.canCostView; }
    bool _showOpts() const { return !m_args.returnRecord && _kind.isEmpty(); }
    QList<FormStep> _tabs() const;
    // The shown step's index, kept within the steps there are.
    int shownTab() const;
    QString shownKey() const;
    // Whether the opening-stock card is offered.
    bool _showOpening() const { return !_isEdit() && m_args.withOpening && _kind != QLatin1String("made"); }
    // "Add and buy stock" (besides the right to add purchases).
    bool _offersStock(bool canAddPurchases) const {
        return !_isEdit() && !m_args.returnRecord && canAddPurchases && _kind != QLatin1String("made") &&
               _newCombos().isEmpty();
    }
    // ---- variants
    bool _inGroup() const;
    QString _group() const;
    // The family's name without the variant part.
    QString _baseName() const;
    // This product's own combination (empty outside a family).
    Pick _ownPick() const;
    // The options and values the family already uses.
    ProductOptions _locked() const;
    QList<Pick> _combos() const;
    // The combinations a save would make, in order.
    QList<Pick> _newCombos() const;
    // The options a save stores: those with at least one value.
    ProductOptions _storedOptions() const;
    // After the family was read: its picks, and its options joined to the shown ones.
    void _takeGroup(QList<Pick> picks);
    // The longest options text a save would send (the store keeps at most kMaxOptionsText).
    qsizetype longestOptionsText() const;
    static constexpr int kMaxCombos = 60;
    static constexpr int kMaxOptionsText = 4000;
    // A new family id from the moment: microseconds as 16 hex digits and the millisecond x 7919 in hex.
    static QString familyId(qint64 usSinceEpoch);
    // The 8 digits of a save's generated barcodes, from the moment in milliseconds.
    static QString skuStamp(qint64 msSinceEpoch);
    // The generated barcode of the i-th new combination.
    static QString variantSku(const QString& stamp, int i);

    // The suggestions the units footer offers now.
    QList<PackSuggestion> offeredSuggestions() const;
    // Whether the 10,000 line shows under the level rows.
    bool overTenThousand() const;

    // A price or cost as the form writes it into a field.
    static QString _rate(double x);

    // ---- operations
    void _goTab(const QString& key);
    void _setBuy(const QString& key);
    void _setSell(const QString& key);
    void _quickPack(const QString& name, qint64 n);
    void _toggleLevel(const QString& level, bool on);
    void _soldByWeight();
    // Typing in a level's size (the box count reads as strips from then on).
    void setStripSize(const QString& text);
    void setBoxCount(const QString& text);
    void setName(const QString& text);

    // The checks of a save in their order; none when it may go. A refusal has already moved the
    // step (and set the name error).
    std::optional<SaveRefusal> _check();
    // The request body, in key order; "opening" only for a new product opened with opening stock.
    Json _body() const;

    // ---- note lines (translated)
    // "= Rs 12 per Piece, Rs 144 per Dozen" for a field over a level; empty for none.
    QString _otherRates(const QString& fieldText, const PackLevel& level, const QString& currency) const;
    QString reorderNote() const;

private:
    MedicineFormArgs m_args;
    MedicineFormEnv m_env;
};

}  // namespace kasro

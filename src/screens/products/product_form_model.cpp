/*
 * Holds the state and rules behind the product form: fixed unit tables, variant options, pack
 * levels (base unit, strip, box), save checks and the save body. The constructor copies a stored
 * record, or defaults for a new one, into editable text fields, and the operations and setters
 * change those fields. Strip size, pack size, levels and per-unit rates are not stored but
 * recomputed from the text on each call. _check should run before _body, since it refuses what the
 * store would reject and moves the form to the tab at fault.
 */
#include "screens/products/product_form_model.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "core/biz_kinds.h"
#include "core/records.h"
#include "core/rounding.h"
#include "core/stock_text.h"
#include "core/tr.h"

namespace kasro {

namespace {

// Level keys kept in _buy and _sell and matched against PackLevel::kind() when a level is looked
// up.
const QString kPackLevel = QStringLiteral("pack");
const QString kStripLevel = QStringLiteral("strip");
const QString kUnitLevel = QStringLiteral("unit");
// Largest number of base units one strip or one box may hold; _check refuses more and _quickPack
// clamps the box count to it.
constexpr qint64 kMaxPack = 10000;

// The whole number a trimmed text of digits reads as; 0 when it is not one. Long texts are capped
// well above any pack a form allows, so they still count as too large.
qint64 wholeNumberIn(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString t = text.trimmed();
    // Signs, decimals and inner spaces do not match, so "-3" or "1.5" read as 0 and fail every "at
    // least 2" check.
    if (!digits.match(t).hasMatch()) return 0;
    // Texts of thirteen or more digits never reach toLongLong, whose overflow would give 0 and
    // make a huge size look empty.
    if (t.size() > 12) return 999999999999;
    return t.toLongLong();
}

}  // namespace

// ---- units

const QList<UnitGroup>& unitGroups() {
    // Built once; _known searches every unit here and unitGroupsFor returns keys of these groups.
    static const QList<UnitGroup> groups{
        {QStringLiteral("count"),
         QStringLiteral("Count"),
         {QStringLiteral("Piece"), QStringLiteral("Unit"), QStringLiteral("Pack"), QStringLiteral("Packet"),
          QStringLiteral("Box"), QStringLiteral("Dozen"), QStringLiteral("Pair"), QStringLiteral("Set"),
          QStringLiteral("Bottle"), QStringLiteral("Can"), QStringLiteral("Roll")}},
        {QStringLiteral("weight"), QStringLiteral("Weight"), {QStringLiteral("Gram"), QStringLiteral("Kg")}},
        {QStringLiteral("liquid"), QStringLiteral("Liquid"), {QStringLiteral("Ml"), QStringLiteral("Litre")}},
        {QStringLiteral("length"),
         QStringLiteral("Length"),
         {QStringLiteral("Metre"), QStringLiteral("Yard"), QStringLiteral("Foot"), QStringLiteral("Inch")}},
        {QStringLiteral("food"),
         QStringLiteral("Food"),
         {QStringLiteral("Plate"), QStringLiteral("Cup"), QStringLiteral("Glass"), QStringLiteral("Slice"),
          QStringLiteral("Bowl")}},
        {QStringLiteral("medicine"),
         QStringLiteral("Medicine"),
         {QStringLiteral("Tablet"), QStringLiteral("Capsule"), QStringLiteral("Strip"), QStringLiteral("Tube"),
          QStringLiteral("Vial"), QStringLiteral("Ampoule"), QStringLiteral("Sachet")}},
    };
    return groups;
}

QStringList unitGroupsFor(const QString& bizKind) {
    // "count" always comes first; the add lambda skips a key already present, so an empty kind,
    // which passes several branches, still lists each group once.
    QStringList out{QStringLiteral("count")};
    auto add = [&out](const char* key) {
        const QString k = QString::fromLatin1(key);
        if (!out.contains(k)) out << k;
    };
    const bool kitchen = kindHasFeature(bizKind, QStringLiteral("kitchen"));
    if (kindHasFeature(bizKind, QStringLiteral("weight")) || kitchen) {
        add("weight");
        add("liquid");
    }
    if (kitchen) add("food");
    if (bizKind == QLatin1String("pharmacy") || bizKind.isEmpty()) add("medicine");
    if (bizKind == QLatin1String("garments") || bizKind == QLatin1String("hardware") ||
        bizKind == QLatin1String("retail") || bizKind.isEmpty())
        add("length");
    if (bizKind.isEmpty()) {
        add("weight");
        add("liquid");
        add("food");
    }
    return out;
}

// Compares trimmed and lower-cased, so " kg " counts as the listed "Kg".
bool _known(const QString& unit) {
    const QString u = unit.trimmed().toLower();
    for (const UnitGroup& g : unitGroups())
        for (const QString& listed : g.units)
            if (listed.trimmed().toLower() == u) return true;
    return false;
}

QList<PackSuggestion> packSuggestions(const QString& unit) {
    // Each entry pairs a base unit with suggested packs and how many base units each pack holds;
    // "Bottle" offers two cartons of different sizes.
    static const QList<std::pair<QString, QList<PackSuggestion>>> table{
        {QStringLiteral("Gram"), {{QStringLiteral("Kg"), 1000}}},
        {QStringLiteral("Ml"), {{QStringLiteral("Litre"), 1000}}},
        {QStringLiteral("Piece"),
         {{QStringLiteral("Dozen"), 12}, {QStringLiteral("Box"), 10}, {QStringLiteral("Carton"), 24}}},
        {QStringLiteral("Unit"), {{QStringLiteral("Dozen"), 12}, {QStringLiteral("Box"), 10}}},
        {QStringLiteral("Pack"), {{QStringLiteral("Carton"), 12}}},
        {QStringLiteral("Packet"), {{QStringLiteral("Carton"), 12}}},
        {QStringLiteral("Bottle"), {{QStringLiteral("Carton"), 12}, {QStringLiteral("Carton"), 24}}},
        {QStringLiteral("Can"), {{QStringLiteral("Carton"), 24}}},
        {QStringLiteral("Tablet"), {{QStringLiteral("Strip"), 10}, {QStringLiteral("Box"), 100}}},
        {QStringLiteral("Capsule"), {{QStringLiteral("Strip"), 10}}},
        {QStringLiteral("Sachet"), {{QStringLiteral("Box"), 10}}},
        {QStringLiteral("Inch"), {{QStringLiteral("Foot"), 12}}},
        {QStringLiteral("Foot"), {{QStringLiteral("Yard"), 3}}},
    };
    // Exact, case-sensitive match on the unit; an unlisted unit gets no suggestions.
    for (const auto& [base, list] : table)
        if (base == unit) return list;
    return {};
}

const QList<ItemKind>& itemKinds() {
    // The first kind has an empty key, which is also what the constructor gives any stored kind
    // other than "made" or "raw".
    static const QList<ItemKind> kinds{
        {QString(), QStringLiteral("Kept in stock"),
         QStringLiteral("Bought and sold from stock, like a bottle or a packet.")},
        {QStringLiteral("made"), QStringLiteral("Made to order"),
         QStringLiteral("Made when ordered, like lassi or raita. It sells without any stock entry and is never out "
                        "of stock.")},
        {QStringLiteral("raw"), QStringLiteral("Raw material"),
         QStringLiteral("Bought and used up but never sold, like yoghurt or flour. Buy it with Add stock, then "
                        "record what was used.")},
    };
    return kinds;
}

// ---- start

MedicineFormModel::MedicineFormModel(MedicineFormArgs args, MedicineFormEnv env) : m_args(std::move(args)), m_env(env) {
    // A record that is not an object becomes an empty object, so every field read below works on
    // an object.
    _m = m_args.existing.is_object() ? m_args.existing : Json::object();
    const bool isNew = !_isEdit();
    // Stored sizes are read first because whether strips and boxes are shown, and their default
    // text, follow from them.
    _savedPack = Fmt::packSize(fieldOf(_m, "pack_size"));
    _savedStrip = Fmt::packSize(fieldOf(_m, "strip_size"));
    const Json name = fieldOf(_m, "name");
    // A stored name wins even when empty; only a missing one falls back to the name passed in the
    // args.
    _name = !name.is_null() ? asStr(name) : m_args.name.value_or(QString());
    _generic = asStr(fieldOf(_m, "generic"));
    _icon = asStr(fieldOf(_m, "icon"));
    const QString kind = asStr(fieldOf(_m, "item_kind"));
    _kind = kind == QLatin1String("made") || kind == QLatin1String("raw") ? kind : QString();
    _nameUr = asStr(fieldOf(_m, "name_ur"));
    _trackSerial = asBool(fieldOf(_m, "track_serial"));
    const qint64 warranty = asInt(fieldOf(_m, "warranty_months"));
    // A warranty of 0 or below shows as an empty field.
    _warranty = warranty >= 1 ? QString::number(warranty) : QString();
    _isAddon = asBool(fieldOf(_m, "is_addon"));
    // A new product starts at the shop's default reorder level; an edit shows the stored one.
    _reorder = isNew ? QString::number(m_env.reorderDefault) : numText(fieldOf(_m, "reorder_level"));
    _hasStrip = _savedStrip > 1;
    _hasBox = _savedPack > 1;
    // A level exists only with size 2 or more; when absent its name still defaults to "Strip" or
    // "Box" so turning it on shows a name.
    _stripUnit = _savedStrip < 2 ? QStringLiteral("Strip") : Fmt::stripName(fieldOf(_m, "strip_unit"));
    _stripSize = _savedStrip < 2 ? QString() : QString::number(_savedStrip);
    _packUnit = _savedPack < 2 ? QStringLiteral("Box") : Fmt::packName(fieldOf(_m, "pack_unit"));
    // When the box divides into whole strips the count is shown in strips, else in base units with
    // _boxInUnits set; strip 10 and pack 100 show "10", strip 10 and pack 25 show "25" in units.
    if (_savedPack >= 2) {
        const bool whole = _savedStrip >= 2 && _savedPack % _savedStrip == 0;
        _boxCount = QString::number(whole ? _savedPack / _savedStrip : _savedPack);
        _boxInUnits = _savedStrip >= 2 && !whole;
    }
    // A new product defaults to buying by box and selling by strip.
    _buy = isNew ? kPackLevel : Fmt::startLevel(_m, QStringLiteral("buy_unit")).kind();
    _sell = isNew ? kStripLevel : Fmt::startLevel(_m, QStringLiteral("sell_unit")).kind();
    const Json sku = fieldOf(_m, "sku");
    _sku = !sku.is_null() ? asStr(sku) : m_args.barcode.value_or(QString());
    _stripBarcode = asStr(fieldOf(_m, "strip_barcode"));
    _packBarcode = asStr(fieldOf(_m, "pack_barcode"));
    if (!isNew) {
        // Stored price and cost are per base unit, so they are scaled to the chosen level: 5 per
        // tablet sold by a strip of 10 shows "50".
        _price =
            _rate(asDouble(fieldOf(_m, "price")) * double(Fmt::startLevel(_m, QStringLiteral("sell_unit")).size()));
        const double cost = asDouble(fieldOf(_m, "cost"));
        // A stored cost of 0 leaves the cost field blank.
        if (cost != 0) _cost = _rate(cost * double(Fmt::startLevel(_m, QStringLiteral("buy_unit")).size()));
    }
    const Json unit = fieldOf(_m, "unit");
    _unit = !unit.is_null() ? asStr(unit) : QStringLiteral("Piece");
    _category = asStr(fieldOf(_m, "category_uid"));
    _active = isNew ? true : asBool(fieldOf(_m, "active"));
    // Options start on only for a record already in a variant group.
    _optsOn = _inGroup();
    if (_optsOn) _opts = optionsFrom(fieldOf(fieldOf(_m, "options"), "all"));
}

// ---- variants

QString MedicineFormModel::_group() const { return asStr(fieldOf(_m, "variant_group")); }

bool MedicineFormModel::_inGroup() const { return !_group().isEmpty(); }

// For a new product, or one outside a group, the base name is simply the trimmed typed name.
QString MedicineFormModel::_baseName() const {
    if (_isEdit() && _inGroup()) {
        const QString base = asStr(fieldOf(fieldOf(_m, "options"), "base"));
        if (!base.isEmpty()) return base;
        const QString name = asStr(fieldOf(_m, "name"));
        // "Shirt - Red / M" gives back "Shirt"; a last part holding a hyphen is part of the name.
        static const QRegularExpression tail(QStringLiteral("\\s+-\\s+[^-]*$"));
        const QRegularExpressionMatch found = tail.match(name);
        return found.hasMatch() ? name.left(found.capturedStart()) : name;
    }
    return _name.trimmed();
}

Pick MedicineFormModel::_ownPick() const { return pickFrom(fieldOf(fieldOf(_m, "options"), "pick")); }

// Values that already exist in the family, from its stored list and from the picks siblings
// already took; the editor must not drop these.
ProductOptions MedicineFormModel::_locked() const {
    return mergeOptions(optionsFrom(fieldOf(fieldOf(_m, "options"), "all")), optionsOfPicks(_takenPicks));
}

QList<Pick> MedicineFormModel::_combos() const {
    // No combinations while the options tab is hidden or options are off.
    if (!_showOpts() || !_optsOn) return {};
    return combosOf(_opts);
}

QList<Pick> MedicineFormModel::_newCombos() const {
    const QList<Pick> combos = _combos();
    if (combos.isEmpty()) return {};
    QSet<QString> taken;
    // Picks already made come from _takenPicks once loaded, else from every combination of the
    // locked values; with Red/M taken and L added, only Red/L is new.
    for (const Pick& p : _takenPicks.isEmpty() ? combosOf(_locked()) : _takenPicks) taken.insert(pickKey(p));
    QList<Pick> out;
    for (const Pick& p : combos)
        if (!taken.contains(pickKey(p))) out.append(p);
    return out;
}

ProductOptions MedicineFormModel::_storedOptions() const {
    // Options with no values are dropped so a bare option name is never stored.
    ProductOptions out;
    for (const ProductOption& o : _opts)
        if (!o.values.isEmpty()) out.append(o);
    return out;
}

void MedicineFormModel::_takeGroup(QList<Pick> picks) {
    // The picks are set first because _locked reads them; merging then puts every taken value back
    // into the options shown.
    _takenPicks = std::move(picks);
    _opts = mergeOptions(_opts, _locked());
}

qsizetype MedicineFormModel::longestOptionsText() const {
    const QList<Pick> combos = _newCombos();
    // Returns 0 when nothing new would be made, so an edit that adds no combinations is never
    // refused for length.
    if (combos.isEmpty()) return 0;
    const QString base = _baseName();
    const ProductOptions options = _storedOptions();
    // When editing, the record's own pick is measured too, then every new combination; _check
    // compares the result with kMaxOptionsText.
    qsizetype longest = _isEdit() ? optionsJson(base, _ownPick(), options).size() : 0;
    for (const Pick& p : combos) longest = std::max(longest, optionsJson(base, p, options).size());
    return longest;
}

QString MedicineFormModel::familyId(qint64 usSinceEpoch) {
    // The microsecond count as 16 zero-padded hex digits, then the millisecond part times 7919 in
    // hex, cut to 24; for 1234567 µs that is "000000000012d687" plus 234*7919 = 1853046 =
    // "1c4676".
    const qint64 ms = (usSinceEpoch / 1000) % 1000;
    const QString id =
        QStringLiteral("%1").arg(quint64(usSinceEpoch), 16, 16, QLatin1Char('0')) + QString::number(ms * 7919, 16);
    return id.left(24);
}

// Eight digits from the sixth character of the millisecond count: 1000000123456 gives "00123456";
// a shorter count gives fewer.
QString MedicineFormModel::skuStamp(qint64 msSinceEpoch) { return QString::number(msSinceEpoch).mid(5, 8); }

QString MedicineFormModel::variantSku(const QString& stamp, int i) {
    // "2", the stamp, then the index padded to three digits: stamp "00123456" and index 7 give
    // "200123456007"; an index over 999 makes it longer.
    return QLatin1Char('2') + stamp + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
}

// ---- levels

qint64 MedicineFormModel::_strip() const {
    // Off, blank, non-numeric or 1 all give 1, so a strip never holds a single unit.
    if (!_hasStrip) return 1;
    const qint64 s = wholeNumberIn(_stripSize);
    return s < 2 ? 1 : s;
}

// Box size in base units: a count kept in units is used as is, otherwise count times strip size.
qint64 MedicineFormModel::_pack() const {
    if (!_hasBox) return 1;
    const qint64 c = wholeNumberIn(_boxCount);
    if (_boxInUnits) return c >= 2 ? c : 1;
    const qint64 strip = _strip();
    // A box must come to 2 or more units and, when strips exist, hold at least 2 strips: strip 10
    // with count 5 gives 50, with count 1 gives 1, and no strip with count 12 gives 12.
    if (c >= 1 && c * strip >= 2 && (strip < 2 || c >= 2)) return c * strip;
    return 1;
}

QString MedicineFormModel::_stripName() const {
    const QString n = _stripUnit.trimmed();
    return n.isEmpty() ? QStringLiteral("Strip") : n;
}

QString MedicineFormModel::_packName() const {
    const QString n = _packUnit.trimmed();
    return n.isEmpty() ? QStringLiteral("Box") : n;
}

PackLevels MedicineFormModel::_levels() const {
    // Recomputed from the current fields on each call, so it follows every edit at once.
    return Fmt::levels(Json(_unit), Json(_pack()), Json(_packName()), Json(_strip()), Json(_stripName()));
}

PackLevel MedicineFormModel::_levelOf(const QString& key, const QString& field) const {
    const PackLevels levels = _levels();
    for (const PackLevel& l : levels)
        if (l.kind() == key) return l;
    // When the chosen level no longer exists, such as buying by box after the box is turned off,
    // the level is picked by Fmt::startLevel from a record built from the current fields, as the
    // constructor does for stored records.
    const Json record{{"unit", _unit},
                      {"pack_size", _pack()},
                      {"pack_unit", _packName()},
                      {"strip_size", _strip()},
                      {"strip_unit", _stripName()}};
    return Fmt::startLevel(record, field);
}

// The price is typed per sell level, so "50" per strip of 10 is 5 per base unit.
double MedicineFormModel::_unitPrice() const { return numOf(_price) / double(_sellLevel().size()); }

double MedicineFormModel::_unitCost() const { return numOf(_cost) / double(_buyLevel().size()); }

bool MedicineFormModel::_same(const QString& a, const QString& b) {
    return a.trimmed().toLower() == b.trimmed().toLower();
}

std::optional<QString> MedicineFormModel::_stripNameErr() const {
    // Compared ignoring case and spaces, so unit "Tablet" with strip "tablet" is refused.
    if (_hasStrip && _same(_stripName(), _unit))
        return kasro::tr(QStringLiteral("Use a different name from {name}"), Json{{"name", _unit}});
    return std::nullopt;
}

std::optional<QString> MedicineFormModel::_boxNameErr() const {
    // The box name is checked against the unit first, then against the strip name; the first clash
    // decides the message.
    if (_hasBox && _same(_packName(), _unit))
        return kasro::tr(QStringLiteral("Use a different name from {name}"), Json{{"name", _unit}});
    if (_hasBox && _hasStrip && _same(_packName(), _stripName()))
        return kasro::tr(QStringLiteral("Use a different name from {name}"), Json{{"name", _stripName()}});
    return std::nullopt;
}

QList<FormStep> MedicineFormModel::_tabs() const {
    // The last flag of each step is computed from the current fields; Units needs a unit and no
    // name clash.
    QList<FormStep> tabs{
        {QStringLiteral("basic"), QStringLiteral("Details"), true, !_name.trimmed().isEmpty()},
        {QStringLiteral("units"), QStringLiteral("Units"), true,
         !_unit.trimmed().isEmpty() && !_stripNameErr() && !_boxNameErr()},
    };
    // The options tab is present only when _showOpts holds, so the Price tab's index moves; tabs
    // are therefore found by key.
    if (_showOpts())
        tabs.append(
            {QStringLiteral("options"), QStringLiteral("Sizes, colours"), false, _optsOn && !_combos().isEmpty()});
    tabs.append({QStringLiteral("price"), QStringLiteral("Price"), false, numOf(_price) > 0});
    return tabs;
}

int MedicineFormModel::shownTab() const {
    const int n = int(_tabs().size());
    // The stored index can outrun the list when the options tab goes away: index 3 with three tabs
    // shows tab 2.
    return std::clamp(_tab, 0, n - 1);
}

QString MedicineFormModel::shownKey() const { return _tabs().at(shownTab()).key; }

QList<PackSuggestion> MedicineFormModel::offeredSuggestions() const {
    QList<PackSuggestion> out;
    for (const PackSuggestion& s : packSuggestions(_unit)) {
        // The strip suggestion is offered only while strips are off.
        if (s.first == QLatin1String("Strip")) {
            if (!_hasStrip) out << s;
            continue;
        }
        // A box suggestion is hidden once applied with the same name and count: unit Piece with
        // box "Dozen" of 12 still offers Box 10 and Carton 24.
        const bool shown = _hasBox && _same(_packName(), s.first) && wholeNumberIn(_boxCount) == s.second;
        if (!shown) out << s;
    }
    return out;
}

bool MedicineFormModel::overTenThousand() const {
    // The strip size is checked alone and the box by its total in base units.
    return (_hasStrip && wholeNumberIn(_stripSize) > kMaxPack) || (_hasBox && _pack() > kMaxPack);
}

QString MedicineFormModel::_rate(double x) {
    const double r = round2(x);
    // Rounding to cents is kept unless it moves the value by 0.001 or more: 2.5 stays "2.5", while
    // 10/3 goes to rateText.
    if (std::fabs(x - r) >= 0.001) return rateText(x);
    return numText(Json(r));
}

// ---- operations

void MedicineFormModel::_goTab(const QString& key) {
    const QList<FormStep> tabs = _tabs();
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs[i].key == key) _tab = i;
}

void MedicineFormModel::_setBuy(const QString& key) {
    // The cost per base unit is taken under the old level before switching, then scaled to the new
    // one: "500" per box of 100 becomes "50" per strip of 10; a blank cost stays blank.
    const double perUnit = _unitCost();
    _buy = key;
    if (!_cost.trimmed().isEmpty()) _cost = _rate(perUnit * double(_buyLevel().size()));
}

void MedicineFormModel::_setSell(const QString& key) {
    // Same as _setBuy for the selling price, so the price per base unit is kept.
    const double perUnit = _unitPrice();
    _sell = key;
    if (!_price.trimmed().isEmpty()) _price = _rate(perUnit * double(_sellLevel().size()));
}

void MedicineFormModel::_quickPack(const QString& name, qint64 n) {
    // The count set below is in strips, not base units.
    _boxInUnits = false;
    // A strip suggestion also makes the product sell by strip.
    if (name == QLatin1String("Strip")) {
        _hasStrip = true;
        _stripUnit = QStringLiteral("Strip");
        _stripSize = QString::number(n);
        _sell = kStripLevel;
        return;
    }
    _hasBox = true;
    _packUnit = name;
    const qint64 strip = _strip();
    // n is in base units; with strips it becomes strips per box, rounded and clamped to
    // 2..kMaxPack: Tablet with strip 10 and "Box" of 100 gives count "10".
    _boxCount = QString::number(
        strip < 2 ? n : std::clamp<qint64>(qint64(std::llround(double(n) / double(strip))), 2, kMaxPack));
    _buy = kPackLevel;
    // Weight and volume packs also sell by the pack.
    if (name == QLatin1String("Kg") || name == QLatin1String("Litre")) _sell = kPackLevel;
}

void MedicineFormModel::_toggleLevel(const QString& level, bool on) {
    _boxInUnits = false;
    // Any level other than "strip" is treated as the box.
    if (level == QLatin1String("strip")) {
        _hasStrip = on;
        if (on && _stripUnit.trimmed().isEmpty()) _stripUnit = QStringLiteral("Strip");
        // Turning a level off clears its name, size and barcode, so turning it on again starts
        // from the default name.
        if (!on) {
            _stripUnit.clear();
            _stripSize.clear();
            _stripBarcode.clear();
        }
    } else {
        _hasBox = on;
        if (on && _packUnit.trimmed().isEmpty()) _packUnit = QStringLiteral("Box");
        if (!on) {
            _packUnit.clear();
            _boxCount.clear();
            _packBarcode.clear();
        }
    }
}

void MedicineFormModel::_soldByWeight() {
    // Sets Gram as base unit, drops strips and makes a Kg box of 1000 grams that is both bought
    // and sold.
    _boxInUnits = false;
    _unit = QStringLiteral("Gram");
    _hasStrip = false;
    _stripUnit.clear();
    _stripSize.clear();
    _stripBarcode.clear();
    _hasBox = true;
    _packUnit = QStringLiteral("Kg");
    _boxCount = QStringLiteral("1000");
    _buy = kPackLevel;
    _sell = kPackLevel;
}

void MedicineFormModel::setStripSize(const QString& text) {
    _stripSize = text;
    // A typed count is read in strips again, leaving the stored odd-pack mode: "25" shown in units
    // becomes 25 strips once edited.
    _boxInUnits = false;
}

void MedicineFormModel::setBoxCount(const QString& text) {
    _boxCount = text;
    _boxInUnits = false;
}

void MedicineFormModel::setName(const QString& text) {
    _name = text;
    // Typing clears the name error left by a refused save.
    _nameError.reset();
}

// ---- save

std::optional<SaveRefusal> MedicineFormModel::_check() {
    // Checks run in tab order; the first refusal moves to its tab, and a missing name shows its
    // error on the field, not in a toast.
    if (_name.trimmed().isEmpty()) {
        _nameError = kasro::tr(QStringLiteral("Enter the product name"));
        _goTab(QStringLiteral("basic"));
        return SaveRefusal{QStringLiteral("basic"), QString()};
    }
    const QString units = QStringLiteral("units");
    auto refuse = [&](const QString& toast) {
        _goTab(units);
        return SaveRefusal{units, toast};
    };
    if (_unit.trimmed().isEmpty()) return refuse(kasro::tr(QStringLiteral("Type the unit")));
    if (const auto err = _stripNameErr()) return refuse(*err);
    if (const auto err = _boxNameErr()) return refuse(*err);
    QString sizes;
    if (_hasStrip && wholeNumberIn(_stripSize) < 2) sizes = QStringLiteral("Strip: at least 2");
    // A box counted in base units (a stored odd pack) needs 2 of them, as any box.
    if (_hasBox && wholeNumberIn(_boxCount) < 2) sizes = QStringLiteral("Box: at least 2");
    // Later size messages overwrite earlier ones, so the 10,000 cap wins when several apply.
    if (_strip() > kMaxPack || _pack() > kMaxPack) sizes = QStringLiteral("A pack can hold at most 10,000 units.");
    if (!sizes.isEmpty()) return refuse(kasro::tr(sizes));
    const QString options = QStringLiteral("options");
    auto refuseOptions = [&](const char* toast) {
        _goTab(options);
        return SaveRefusal{options, kasro::tr(QString::fromLatin1(toast))};
    };
    const QList<Pick> combos = _combos();
    // Only a new product with options on must produce a combination; an edit may have none new.
    if (_showOpts() && _optsOn && !_isEdit() && combos.isEmpty())
        return refuseOptions("Type at least one size or colour.");
    // Every combination is counted, including those already made.
    if (combos.size() > kMaxCombos) return refuseOptions("That is more than 60. Make them in two goes.");
    // The store refuses a longer options text: say so here, before anything is sent.
    if (longestOptionsText() > kMaxOptionsText)
        return refuseOptions("These choices are too long to keep. Use fewer or shorter ones.");
    return std::nullopt;
}

Json MedicineFormModel::_body() const {
    // Sizes sent are the computed levels; a level's name and barcode go blank when its size is
    // under 2.
    const qint64 pack = _pack();
    const qint64 strip = _strip();
    const bool strips = strip >= 2;
    const bool packs = pack >= 2;
    Json body = Json::object();
    body["name"] = _name.trimmed();
    body["generic"] = _generic.trimmed();
    body["icon"] = _icon;
    body["item_kind"] = _kind;
    body["name_ur"] = _nameUr.trimmed();
    body["track_serial"] = _trackSerial;
    // A blank or non-numeric warranty sends 0; larger values are capped at 240.
    body["warranty_months"] = std::clamp<qint64>(wholeNumberIn(_warranty), 0, 240);
    body["is_addon"] = _isAddon;
    body["category_uid"] = _category;
    body["unit"] = _unit;
    body["pack_unit"] = packs ? _packName() : QString();
    body["pack_size"] = pack;
    body["strip_unit"] = strips ? _stripName() : QString();
    body["strip_size"] = strip;
    body["buy_unit"] = _buyLevel().kind();
    body["sell_unit"] = _sellLevel().kind();
    body["sku"] = _sku.trimmed();
    body["strip_barcode"] = strips ? _stripBarcode.trimmed() : QString();
    body["pack_barcode"] = packs ? _packBarcode.trimmed() : QString();
    body["reorder_level"] = numOf(_reorder);
    // Price and cost are sent per base unit, whatever level they were typed at.
    body["price"] = _unitPrice();
    // An edit by a user who may not view cost sends no cost field.
    if (!_isEdit() || m_env.canCostView) body["cost"] = _unitCost();
    body["active"] = _active;
    if (!_isEdit() && m_args.withOpening) {
        double qty = 0;
        // Opening stock is summed in base units: 2 boxes of 100, 3 strips of 10 and 5 units give
        // 235.
        for (const PackLevel& l : _levels()) qty += numOf(_openQty.value(l.kind())) * double(l.size());
        // Made-to-order items, or a zero total, send opening as null.
        if (qty > 0 && _kind != QLatin1String("made")) {
            Json opening = Json::object();
            opening["qty"] = qty;
            opening["batch_no"] = _openBatch.trimmed();
            opening["expiry"] = _openExpiry ? Fmt::ymd(*_openExpiry) : QString();
            opening["cost"] = _unitCost();
            body["opening"] = opening;
        } else {
            body["opening"] = nullptr;
        }
    }
    return body;
}

// ---- notes

QString MedicineFormModel::_otherRates(const QString& fieldText, const PackLevel& level,
                                       const QString& currency) const {
    // Nothing when there is only one level or the field is blank.
    const PackLevels levels = _levels();
    if (levels.size() < 2 || fieldText.trimmed().isEmpty()) return {};
    const double perUnit = numOf(fieldText) / double(level.size());
    QStringList parts;
    for (const PackLevel& l : levels) {
        // Levels of the given size are skipped; price 50 per strip of 10 lists 5 per unit and 500
        // per box of 100.
        if (l.size() == level.size()) continue;
        parts << Fmt::money(Json(perUnit * double(l.size())), currency) + QLatin1Char(' ') +
                     kasro::tr(QStringLiteral("per")) + QLatin1Char(' ') + kasro::tr(l.name());
    }
    if (parts.isEmpty()) return {};
    return QStringLiteral("= ") + parts.join(QStringLiteral(", "));
}

QString MedicineFormModel::reorderNote() const {
    const PackLevels levels = _levels();
    const double value = numOf(_reorder);
    const QString shop = QString::number(m_env.reorderDefault);
    // When the value reaches the size of the next-to-last entry in the levels list, it is also
    // shown split over the levels with Fmt::levelsQty; otherwise only the plain hint shows.
    if (levels.size() >= 2 && value >= double(levels.at(levels.size() - 2).size()))
        return kasro::tr(QStringLiteral("= {qty}. Shop level: {n}."),
                         Json{{"qty", Fmt::levelsQty(Json(value), levels)}, {"n", shop}});
    return kasro::tr(QStringLiteral("Low stock at or below this. Shop level: {n} (Settings)."), Json{{"n", shop}});
}

}  // namespace kasro

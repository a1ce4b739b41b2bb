/*
 * Holds the pieces the product form is built from: a validator that capitalises words, the
 * functions that turn options into variant combinations and back, the colour and size preset
 * tables, and three widgets. Options flow as ProductOptions lists: combosOf expands them into
 * picks, pickKey, variantName and optionsJson turn a pick into a key, a name and stored text, and
 * optionsFrom, pickFrom, optionsOfPicks and mergeOptions read stored data back and join it to what
 * is shown. UnitTiles, CategoryStrip and FormTabBar each keep their own small state, repaint from
 * it through sync() or update(), and report choices only through the callbacks they were given.
 */
#include "screens/products/product_parts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/products/product_form_model.h"
#include "widgets/choice_chip.h"
#include "widgets/flow_row.h"
#include "widgets/fonts.h"
#include "widgets/item_icon.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/paint_button.h"

namespace kasro {

namespace {

// Passes every text, with the first letter of each word made a capital on the way in.
class WordCapitals : public QValidator {
public:
    using QValidator::QValidator;
    // Upper-cases a small letter at the start or after any blank, and never rejects, so "sky blue"
    // becomes "Sky Blue" while "mcKay" keeps its inner capital.
    State validate(QString& input, int&) const override {
        for (qsizetype i = 0; i < input.size(); ++i)
            if ((i == 0 || input[i - 1].isSpace()) && input[i].isLower()) input[i] = input[i].toUpper();
        return Acceptable;
    }
};

}  // namespace

// The validator is parented to the edit, so Qt deletes it along with the edit.
void capitalizeWords(QLineEdit* edit) { edit->setValidator(new WordCapitals(edit)); }

// ---------------------------------------------------------------- options and variants

namespace {

// The comparison form of an option name or value: trimmed and lower-cased, so " Red" and "red"
// count as one.
QString optionText(const QString& s) { return s.trimmed().toLower(); }

// Replaces the value of an entry with the same name in place, keeping its position; otherwise it
// appends. A pick therefore holds each name once.
void setPickValue(Pick& pick, const QString& name, const QString& value) {
    for (auto& entry : pick)
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    pick.append({name, value});
}

}  // namespace

// Gives {"name": ..., "values": [...]}, with the values in list order.
Json ProductOption::toJson() const {
    Json out = Json::object();
    out["name"] = name;
    Json list = Json::array();
    for (const QString& v : values) list.push_back(v);
    out["values"] = list;
    return out;
}

// The cartesian product of the values, option by option, with the last option varying fastest:
// Colour [Red, Blue] and Size [S, M] give Red/S, Red/M, Blue/S, Blue/M. Options without values are
// skipped, and when no option has a value the result is empty rather than one empty pick, because
// current is seeded only at the first option that has values.
QList<Pick> combosOf(const ProductOptions& options) {
    QList<Pick> current;
    bool any = false;
    for (const ProductOption& o : options) {
        if (o.values.isEmpty()) continue;
        if (!any) current = {Pick{}};
        any = true;
        QList<Pick> next;
        // The new list holds exactly one pick per (earlier pick, value) pair.
        next.reserve(current.size() * o.values.size());
        for (const Pick& p : current)
            for (const QString& v : o.values) {
                Pick copy = p;
                setPickValue(copy, o.name, v);
                next.append(std::move(copy));
            }
        current = std::move(next);
    }
    return current;
}

// A key that does not depend on the pick's order: {Size: " M ", Colour: "Red"} gives
// "colour=red|size=m". Names are sorted as typed, then lower-cased.
QString pickKey(const Pick& pick) {
    QList<std::pair<QString, QString>> sorted = pick;
    // Plain character-code order: capitals before small letters.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList parts;
    for (const auto& [name, value] : sorted) parts << name.toLower() + QLatin1Char('=') + optionText(value);
    return parts.join(QLatin1Char('|'));
}

// Keeps the pick's order and the values as typed, e.g. "Shirt" with Red and M gives "Shirt - Red /
// M"; only the base is trimmed.
QString variantName(const QString& base, const Pick& pick) {
    QStringList values;
    for (const auto& entry : pick) values << entry.second;
    return base.trimmed() + QStringLiteral(" - ") + values.join(QStringLiteral(" / "));
}

// Compact JSON text, with no indent, holding the base, the pick as an object and only the options
// that have values; text that is not valid UTF-8 is replaced instead of making dump throw.
QString optionsJson(const QString& base, const Pick& pick, const ProductOptions& options) {
    Json out = Json::object();
    out["base"] = base;
    Json p = Json::object();
    for (const auto& [name, value] : pick) p[name.toStdString()] = value;
    out["pick"] = p;
    Json all = Json::array();
    for (const ProductOption& o : options)
        if (!o.values.isEmpty()) all.push_back(o.toJson());
    out["all"] = all;
    return QString::fromStdString(out.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Colour sorts first, Size second and every other name after them; the match is exact, so "colour"
// ranks as other.
int _rank(const QString& name) {
    if (name == QLatin1String("Colour")) return 0;
    if (name == QLatin1String("Size")) return 1;
    return 2;
}

// Whether the list already holds the value, ignoring blanks at the ends and case.
bool _has(const QStringList& values, const QString& value) {
    const QString key = optionText(value);
    return std::any_of(values.cbegin(), values.cend(), [&](const QString& v) { return optionText(v) == key; });
}

// A stable sort, so options of equal rank keep the order they came in.
ProductOptions sortedOptions(ProductOptions options) {
    std::stable_sort(options.begin(), options.end(),
                     [](const ProductOption& a, const ProductOption& b) { return _rank(a.name) < _rank(b.name); });
    return options;
}

// Keeps first's options and their spelling, appends the names that only second has, and adds
// second's values only where they are new ignoring case and blanks. E.g. first Size [S] joined
// with second Size [s, M] and Colour [Red] gives Colour [Red], Size [S, M] after the rank sort.
ProductOptions mergeOptions(const ProductOptions& first, const ProductOptions& second) {
    ProductOptions out = first;
    for (const ProductOption& o : second) {
        auto it = std::find_if(out.begin(), out.end(), [&](const ProductOption& x) { return x.name == o.name; });
        if (it == out.end()) {
            out.append(o);
            continue;
        }
        for (const QString& v : o.values)
            if (!_has(it->values, v)) it->values.append(v);
    }
    return sortedOptions(std::move(out));
}

// Rebuilds options from existing picks: names in the order first met, and each value once,
// ignoring case and blanks, in its first spelling. The result is not rank-sorted.
ProductOptions optionsOfPicks(const QList<Pick>& picks) {
    ProductOptions out;
    for (const Pick& p : picks)
        for (const auto& [name, value] : p) {
            auto it = std::find_if(out.begin(), out.end(), [&](const ProductOption& x) { return x.name == name; });
            if (it == out.end()) {
                out.append(ProductOption{name, {}});
                it = out.end() - 1;
            }
            if (!_has(it->values, value)) it->values.append(value);
        }
    return out;
}

// Reads loosely: anything but an array gives no options, and entries without a string name or an
// array of values are dropped rather than failing the whole read.
ProductOptions optionsFrom(const Json& value) {
    ProductOptions out;
    if (!value.is_array()) return out;
    for (const Json& e : value) {
        if (!e.is_object()) continue;
        const auto name = e.find("name");
        const auto values = e.find("values");
        if (name == e.end() || !name->is_string() || values == e.end() || !values->is_array()) continue;
        ProductOption o{textOf(*name), {}};
        for (const Json& v : *values) o.values << textOf(v);
        out.append(std::move(o));
    }
    return out;
}

// Anything but an object gives an empty pick; otherwise every key and value in the object's
// iteration order.
Pick pickFrom(const Json& value) {
    Pick out;
    if (!value.is_object()) return out;
    for (auto it = value.begin(); it != value.end(); ++it)
        out.append({QString::fromStdString(it.key()), textOf(it.value())});
    return out;
}

// The named colour swatches offered for a Colour option, built once on first call.
const QList<ColourSwatch>& colourSwatches() {
    static const QList<ColourSwatch> table{
        {QStringLiteral("Black"), 0xFF1F2328},    {QStringLiteral("White"), 0xFFFFFFFF},
        {QStringLiteral("Grey"), 0xFF9AA0A6},     {QStringLiteral("Red"), 0xFFD93A3A},
        {QStringLiteral("Maroon"), 0xFF7A1F2B},   {QStringLiteral("Pink"), 0xFFEF7FB0},
        {QStringLiteral("Orange"), 0xFFF08A24},   {QStringLiteral("Yellow"), 0xFFF5CF2A},
        {QStringLiteral("Green"), 0xFF2F9E55},    {QStringLiteral("Olive"), 0xFF7C7F2C},
        {QStringLiteral("Blue"), 0xFF2F6FDB},     {QStringLiteral("Navy"), 0xFF1C2F5E},
        {QStringLiteral("Sky blue"), 0xFF7CC4F0}, {QStringLiteral("Purple"), 0xFF7D4FC4},
        {QStringLiteral("Brown"), 0xFF7B5233},    {QStringLiteral("Beige"), 0xFFE3D3B4},
        {QStringLiteral("Cream"), 0xFFF6EFD9},    {QStringLiteral("Gold"), 0xFFD4A537},
        {QStringLiteral("Silver"), 0xFFC4C8CC},
    };
    return table;
}

// The size preset lists as key, label and values.
const QList<SizePreset>& sizePresets() {
    static const QList<SizePreset> table{
        {QStringLiteral("letters"),
         QStringLiteral("Letters"),
         {QStringLiteral("XS"), QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL"),
          QStringLiteral("XXL"), QStringLiteral("3XL")}},
        {QStringLiteral("numbers"),
         QStringLiteral("Numbers"),
         {QStringLiteral("28"), QStringLiteral("30"), QStringLiteral("32"), QStringLiteral("34"), QStringLiteral("36"),
          QStringLiteral("38"), QStringLiteral("40"), QStringLiteral("42"), QStringLiteral("44")}},
        {QStringLiteral("kids"),
         QStringLiteral("Kids"),
         {QStringLiteral("0-6M"), QStringLiteral("6-12M"), QStringLiteral("1-2Y"), QStringLiteral("2-3Y"),
          QStringLiteral("3-4Y"), QStringLiteral("4-5Y"), QStringLiteral("5-6Y"), QStringLiteral("7-8Y"),
          QStringLiteral("9-10Y"), QStringLiteral("11-12Y")}},
        {QStringLiteral("shoes"),
         QStringLiteral("Shoes"),
         {QStringLiteral("36"), QStringLiteral("37"), QStringLiteral("38"), QStringLiteral("39"), QStringLiteral("40"),
          QStringLiteral("41"), QStringLiteral("42"), QStringLiteral("43"), QStringLiteral("44"),
          QStringLiteral("45")}},
        {QStringLiteral("free"),
         QStringLiteral("Free size"),
         {QStringLiteral("Free size"), QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")}},
    };
    return table;
}

// Finds a swatch ignoring case and blanks in the name, so " sky BLUE" finds "Sky blue"; a colour
// typed freely has none.
std::optional<QColor> colourOf(const QString& name) {
    const QString key = optionText(name);
    for (const ColourSwatch& s : colourSwatches())
        if (s.name.toLower() == key) return QColor::fromRgba(s.argb);
    return std::nullopt;
}

namespace {

// A scroller that only moves sideways. The content keeps its own size because widgetResizable is
// off, and both backgrounds stay unfilled so the parent shows through.
QScrollArea* sidewaysScroller(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

}  // namespace

// ---- UnitTiles

UnitTiles::UnitTiles(QString value, std::function<void(const QString&)> onChanged, QStringList groups, QWidget* parent)
    : QWidget(parent), m_value(std::move(value)), m_onChanged(std::move(onChanged)), m_groups(std::move(groups)) {
    // A starting value that no family lists opens in "Other" mode, with the typed field filled
    // with it.
    m_other = !_known(m_value);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // One Family per unitGroups() entry in the same order; sync() depends on m_families[i]
    // matching groups[i].
    for (const UnitGroup& g : unitGroups()) {
        Family f{g.key,
                 new KitText(g.label, TextStyle{11.5, 700, 0.6, 0, [] { return AppColors::muted(); }}),
                 new FlowRow(8),
                 {}};
        f.heading->setUpperCase(true);
        for (const QString& unit : g.units) {
            auto* chip = new ChoiceChip(QString());
            chip->setCheckable(true);
            chip->setProperty("unit", unit);
            // Picking a chip leaves "Other" mode, then reports the unit's untranslated name.
            connect(chip, &QAbstractButton::clicked, this, [this, unit] {
                m_other = false;
                m_value = unit;
                sync();
                if (m_onChanged) m_onChanged(unit);
            });
            f.row->add(chip);
            f.chips << chip;
        }
        col->addWidget(f.heading);
        col->addWidget(f.row);
        m_families << f;
    }
    auto* lastRow = new QHBoxLayout;
    lastRow->setSpacing(8);
    m_more = new ChoiceChip(QString());
    m_more->setCheckable(true);
    // "More units" turns m_showAll on so that every family is shown.
    connect(m_more, &QAbstractButton::clicked, this, [this] {
        m_showAll = true;
        sync();
    });
    m_otherChip = new ChoiceChip(QString());
    m_otherChip->setCheckable(true);
    m_own = new QLineEdit(m_other ? m_value : QString());
    m_own->setMaxLength(40);
    m_own->setFont(uiFont(14));
    m_own->setMinimumHeight(40);
    capitalizeWords(m_own);
    // The focus moves to the field only when "Other" was just opened, and the value becomes
    // whatever the field already holds, which may be empty.
    connect(m_otherChip, &QAbstractButton::clicked, this, [this] {
        const bool opening = !m_other;
        m_other = true;
        m_value = m_own->text().trimmed();
        sync();
        if (opening) m_own->setFocus();
        if (m_onChanged) m_onChanged(m_value);
    });
    // textEdited fires only for user typing, not for setText, so this reports trimmed text and
    // needs no sync because no chip is checked in "Other" mode.
    connect(m_own, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_value = text.trimmed();
        if (m_onChanged) m_onChanged(m_value);
    });
    lastRow->addWidget(m_more);
    lastRow->addWidget(m_otherChip);
    lastRow->addStretch(1);
    col->addLayout(lastRow);
    col->addWidget(m_own);
    onLangChanged(this, [this] { retranslate(); });
    retranslate();
    sync();
}

// Setting from outside does not call onChanged; an equal value changes nothing.
void UnitTiles::setValue(const QString& value) {
    if (value == m_value) return;
    m_value = value;
    sync();
}

void UnitTiles::setGroups(const QStringList& groups) {
    if (groups == m_groups) return;
    m_groups = groups;
    sync();
}

// Reads each heading's own hidden flag, which is right even before the widget is on screen.
QStringList UnitTiles::shownGroups() const {
    QStringList out;
    for (const Family& f : m_families)
        if (!f.heading->isHidden()) out << f.key;
    return out;
}

ChoiceChip* UnitTiles::chip(const QString& unit) const {
    for (const Family& f : m_families)
        for (ChoiceChip* c : f.chips)
            if (c->property("unit").toString() == unit) return c;
    return nullptr;
}

// Chips show the translated unit, while the "unit" property keeps the untranslated name that
// matching and callbacks use.
void UnitTiles::retranslate() {
    for (const Family& f : m_families)
        for (ChoiceChip* c : f.chips) c->setText(kasro::tr(c->property("unit").toString()));
    m_more->setText(kasro::tr(QStringLiteral("More units")));
    m_otherChip->setText(kasro::tr(QStringLiteral("Other")));
    m_own->setPlaceholderText(kasro::tr(QStringLiteral("Type the unit")));
    for (const Family& f : m_families) f.row->updateGeometry();
}

// A family shows when all are asked for, when its key is in m_groups, or when it lists the current
// value, so the chosen unit never disappears: with groups ["weight"] and the value in another
// family, both show. "More units" hides once every family is shown and is unchecked on every sync,
// so it acts as a plain button.
void UnitTiles::sync() {
    int shown = 0;
    const QList<UnitGroup>& groups = unitGroups();
    for (int i = 0; i < m_families.size(); ++i) {
        const Family& f = m_families[i];
        const bool on = m_showAll || m_groups.contains(f.key) || groups[i].units.contains(m_value);
        f.heading->setVisible(on);
        f.row->setVisible(on);
        shown += on;
        for (ChoiceChip* c : f.chips) c->setChecked(!m_other && c->property("unit").toString() == m_value);
    }
    m_more->setVisible(shown < int(m_families.size()));
    m_more->setChecked(false);
    m_otherChip->setChecked(m_other);
    m_own->setVisible(m_other);
}

// ---- CategoryStrip

namespace {

// The label of a tile: at most two centred lines, the second cut with an ellipsis.
void paintTileLabel(QPainter& p, const QRectF& rect, const QString& text, const QColor& color) {
    // The text is laid out at the rect's width only to find where a second line would start. The
    // first line is the text up to there, and the second is everything after, elided, so a third
    // or later line folds into the cut second one.
    const QFont font = uiFont(12, 600);
    p.setFont(font);
    p.setPen(color);
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QList<qsizetype> starts;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(rect.width());
        starts << line.textStart();
    }
    layout.endLayout();
    QStringList lines;
    if (!starts.isEmpty()) {
        if (starts.size() == 1)
            lines << text;
        else {
            lines << text.mid(0, starts[1]).trimmed();
            lines << text.mid(starts[1]).trimmed();  // the rest, cut below
        }
    }
    double y = rect.top();
    for (const QString& l : lines) {
        p.drawText(QRectF(rect.left(), y, rect.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                   fm.elidedText(l, Qt::ElideRight, rect.width()));
        y += fm.height();
    }
}

}  // namespace

// Language changes only repaint, since tile labels are translated while painting. The closing
// setCategories builds the "No category" and "New category" tiles before any list arrives.
CategoryStrip::CategoryStrip(std::function<void(const QString&)> onPick, QWidget* parent)
    : QWidget(parent), m_onPick(std::move(onPick)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(new KitText(QStringLiteral("Category"), TextStyle{13, 600, 0, 0, &AppColors::inkSoft}));
    m_row = new QWidget;
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    row->setSizeConstraint(QLayout::SetFixedSize);
    m_scroll = sidewaysScroller(m_row);
    m_scroll->setFixedHeight(kStripHeight);
    col->addWidget(m_scroll);
    onLangChanged(this, [this] {
        for (PaintButton* t : m_tiles) t->update();
    });
    setCategories(Json::array());
}

// The paint lambda holds a QPointer, so a paint after the strip is gone draws nothing. It reads
// m_selected at paint time, which is why a selection change needs only update().
PaintButton* CategoryStrip::makeTile(const QString& uid, const QString& label, bool translated, const Json& record,
                                     bool isNew) {
    QPointer<CategoryStrip> self(this);
    auto* tile = new PaintButton(
        QSize(kTileWidth, 96), [self, uid, label, translated, isNew](QPainter& p, const QAbstractButton* b) {
            if (!self) return;
            // The new tile never shows as selected; the "No category" tile has an empty uid, so it
            // shows as selected while m_selected is empty.
            const bool on = !isNew && self->m_selected == uid;
            const QRectF box = QRectF(b->rect()).adjusted(1, 1, -1, -1);
            QPainterPath path;
            path.addRoundedRect(box, 12, 12);
            p.fillPath(path, on ? AppColors::teal50() : AppColors::panel());
            p.setPen(QPen(on ? AppColors::teal600() : AppColors::line(), on ? 1.5 : 1));
            p.drawPath(path);
            const QRectF iconArea(box.left(), box.top() + 10, box.width(), 40);
            if (isNew || uid.isEmpty())
                paintIcon(p, iconArea, isNew ? QStringLiteral("add") : QStringLiteral("label_off"), 28,
                          isNew ? AppColors::teal600() : AppColors::muted());
            const QString shown = translated ? kasro::tr(label) : label;
            paintTileLabel(p, QRectF(box.left() + 6, box.top() + 56, box.width() - 12, 34), shown,
                           isNew ? AppColors::teal600() : AppColors::ink());
            if (on) {
                const QRectF badge(box.right() - 20, box.top() + 4, 16, 16);
                p.setPen(Qt::NoPen);
                p.setBrush(AppColors::teal600());
                p.drawEllipse(badge);
                paintIcon(p, badge, QStringLiteral("check"), 12, QColor(Qt::white));
            }
        });
    tile->setProperty("uid", uid);
    tile->setToolTip(translated ? QString() : label);
    if (!isNew && !uid.isEmpty() && record.is_object()) {
        // Only real category tiles get an icon child, and it passes mouse events through so that
        // clicks reach the tile.
        auto* icon = ItemIcon::of(record, QStringLiteral("c"), kCategoryFallbackGlyph, 40, Tone::ok, tile);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setGeometry((kTileWidth - 40) / 2, 11, 40, 40);
    }
    // A click does not select by itself: the new tile calls m_onNew, others hand their uid to
    // m_onPick, and the caller marks the choice with setSelected.
    connect(tile, &QAbstractButton::clicked, this, [this, uid, isNew] {
        if (isNew) {
            if (m_onNew) m_onNew();
            return;
        }
        if (m_onPick) m_onPick(uid);
    });
    return tile;
}

// Anything but an array counts as an empty list. An equal list skips the rebuild, but only once
// tiles exist, so the first call always builds. The order is "No category", the categories as
// listed, then "New category", which shows only while a handler is set.
void CategoryStrip::setCategories(const Json& categories) {
    const Json list = categories.is_array() ? categories : Json::array();
    if (list == m_categories && !m_tiles.isEmpty()) return;
    m_categories = list;
    qDeleteAll(m_tiles);
    m_tiles.clear();
    m_new = nullptr;
    auto* row = static_cast<QHBoxLayout*>(m_row->layout());
    m_tiles << makeTile(QString(), QStringLiteral("No category"), true, Json(), false);
    for (const Json& c : m_categories) {
        const Json r = asMap(c);
        m_tiles << makeTile(textOf(r.value("uid", Json())), textOf(r.value("name", Json())), false, r, false);
    }
    m_new = makeTile(QString(), QStringLiteral("New category"), true, Json(), true);
    m_tiles << m_new;
    for (PaintButton* t : m_tiles) row->addWidget(t);
    m_new->setVisible(bool(m_onNew));
}

// Every tile repaints, because each decides in paint whether it is the chosen one.
void CategoryStrip::setSelected(const QString& uid) {
    if (uid == m_selected) return;
    m_selected = uid;
    for (PaintButton* t : m_tiles) t->update();
}

void CategoryStrip::setOnNew(std::function<void()> onNew) {
    m_onNew = std::move(onNew);
    if (m_new) m_new->setVisible(bool(m_onNew));
}

QString CategoryStrip::uidOf(const PaintButton* tile) const { return tile->property("uid").toString(); }

// Matches the paint rule: the new tile never counts as selected.
bool CategoryStrip::isSelected(const PaintButton* tile) const { return tile != m_new && uidOf(tile) == m_selected; }

// ---- FormTabBar

namespace {
constexpr int kTabHeight = 58;
}

// The tabs sit on m_row inside a sideways-only scroller, 8 px taller than a tab.
FormTabBar::FormTabBar(std::function<void(int)> onSelect, QWidget* parent)
    : QScrollArea(parent), m_onSelect(std::move(onSelect)) {
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    setWidget(m_row);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setFixedHeight(kTabHeight + 8);
    onLangChanged(this, [this] {
        for (PaintButton* b : m_buttons) b->update();
    });
}

// Tabs share the width evenly within 118 to 400 px: 600 px over 4 tabs gives 150, and 300 px over
// 4 gives 118, so the 472 px row then scrolls. No tabs give 0.
int FormTabBar::tabWidth(int available, int count) {
    if (count <= 0) return 0;
    return std::clamp(available / count, 118, 400);
}

QSize FormTabBar::sizeHint() const { return {400, kTabHeight + 8}; }

// Buttons are rebuilt only when the count changes; otherwise their paint lambdas read m_tabs and
// m_selected by index, so an update is enough. The selected index is stored as given.
void FormTabBar::setTabs(const QList<Tab>& tabs, int selected) {
    const bool recount = tabs.size() != m_tabs.size();
    m_tabs = tabs;
    m_selected = selected;
    if (recount) {
        qDeleteAll(m_buttons);
        m_buttons.clear();
        for (int i = 0; i < m_tabs.size(); ++i) {
            QPointer<FormTabBar> self(this);
            // Each button paints its tab from the bar by index: a filled circle with a check when
            // done, its number otherwise, then the label elided to the space left and a red
            // "Required" or a muted "Optional" line.
            auto* b = new PaintButton(QSize(118, kTabHeight), [self, i](QPainter& p, const QAbstractButton* button) {
                if (!self || i >= self->m_tabs.size()) return;
                const Tab& t = self->m_tabs[i];
                const bool on = i == self->m_selected;
                const QRectF r = QRectF(button->rect()).adjusted(3, 3, -3, -3);
                if (on) {
                    QPainterPath path;
                    path.addRoundedRect(r, 10, 10);
                    p.fillPath(path, AppColors::panel());
                    p.setPen(QPen(AppColors::line(), 1));
                    p.drawPath(path);
                }
                const QRectF circle(r.left() + 10, r.center().y() - 12, 24, 24);
                p.setPen(QPen(t.done || on ? AppColors::teal600() : AppColors::line(), 1.5));
                p.setBrush(t.done ? AppColors::teal600() : Qt::transparent);
                p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
                if (t.done) {
                    paintIcon(p, circle, QStringLiteral("check"), 16, QColor(Qt::white));
                } else {
                    p.setFont(uiFont(12, 700));
                    p.setPen(on ? AppColors::teal600() : AppColors::muted());
                    p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
                }
                const double x = circle.right() + 10;
                const double w = std::max(0.0, r.right() - 8 - x);
                const QFont labelFont = uiFont(13.5, 700);
                p.setFont(labelFont);
                p.setPen(on ? AppColors::ink() : AppColors::muted());
                p.drawText(QRectF(x, r.center().y() - 19, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetricsF(labelFont).elidedText(kasro::tr(t.label), Qt::ElideRight, w));
                p.setFont(uiFont(11.5, 600));
                p.setPen(t.required ? AppColors::red500() : AppColors::muted());
                p.drawText(QRectF(x, r.center().y() + 1, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
                           kasro::tr(t.required ? QStringLiteral("Required") : QStringLiteral("Optional")));
            });
            // The buttons are children of m_row with no layout; place() sets their geometry, and
            // show() is needed because the row may already be visible.
            b->setParent(m_row);
            b->show();
            connect(b, &QAbstractButton::clicked, this, [this, i] {
                if (m_onSelect) m_onSelect(i);
            });
            m_buttons << b;
        }
    }
    place();
    for (PaintButton* b : m_buttons) b->update();
}

// Paints the rounded background into the viewport before the base handling; the tabs live on
// m_row, so they draw on top of it.
bool FormTabBar::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Paint) {
        // The bar under the tabs, with curved corners.
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, AppColors::lineSoft());
    }
    return QScrollArea::viewportEvent(event);
}

// Tab widths follow the viewport, so every resize places them again.
void FormTabBar::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    place();
}

// Lays the buttons edge to edge at the shared width and sizes the row to their total, at least 1
// px, so the scroll bar appears when the 118 px minimum overflows.
void FormTabBar::place() {
    const int w = tabWidth(viewport()->width(), int(m_buttons.size()));
    for (int i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setSizeHintOf(QSize(w, kTabHeight));
        m_buttons[i]->setGeometry(i * w, 0, w, kTabHeight);
    }
    m_row->resize(std::max(1, w * int(m_buttons.size())), kTabHeight);
}

}  // namespace kasro

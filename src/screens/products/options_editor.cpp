/*
 * Edits a product's option list (name plus values): a built-in colour card, a built-in size card
 * with preset size sets, one card for each of the user's own options, and a field for adding a new
 * option. No edit changes the shown state directly. Every edit builds the next list in _put and
 * hands it to the host's onChanged callback. The host is expected to answer through setOptions,
 * whose sync() rebuilds the checkboxes and chips from m_options. Values listed in the locked
 * options cannot be removed, and their option cannot be turned off; those attempts show an error
 * toast instead.
 */
#include "screens/products/options_editor.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/theme.h"
#include "core/tr.h"
#include "widgets/choice_chip.h"
#include "widgets/feedback.h"
#include "widgets/flow_row.h"
#include "widgets/fonts.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"

namespace kasro {

namespace {

// These names are matched exactly by _get and _put; only canAddOption compares them loosely,
// through editorSame.
const QString kColourOption = QStringLiteral("Colour");
const QString kSizeOption = QStringLiteral("Size");
const QString kLockedToast =
    QStringLiteral("Products for this choice are made already. Make one inactive to stop selling it.");

// Equal after trimming and lower-casing, so " colour" matches "Colour"; _toggle uses it to drop
// every spelling of a value at once.
bool editorSame(const QString& a, const QString& b) { return a.trimmed().toLower() == b.trimmed().toLower(); }

// A colour chip: the chip with a small round swatch where its icon would stand.
class SwatchChip : public ChoiceChip {
public:
    SwatchChip(const QString& name, std::optional<QColor> swatch) : ChoiceChip(name), m_swatch(swatch) {
        setGlyph(QStringLiteral(" "));  // keeps the room the swatch is painted in
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        ChoiceChip::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics fm(uiFont(13, 600));
        // The chip's glyph and text are taken as centred together: 16 for the glyph room, 6 for
        // the gap, then the text. With width 100 and text 50 wide, whole is 72, left is 14, and
        // the 14-pixel dot starts at x 15.
        const double whole = 16 + 6 + fm.horizontalAdvance(text());
        const double left = (width() - whole) / 2;
        const QRectF dot(left + 1, (height() - 14) / 2.0, 14, 14);
        // A checked chip gets a white ring; a name with no known colour is filled in the line
        // colour.
        p.setPen(QPen(isChecked() ? QColor(Qt::white) : AppColors::line(), 1));
        p.setBrush(m_swatch ? *m_swatch : AppColors::line());
        p.drawEllipse(dot);
    }

private:
    std::optional<QColor> m_swatch;
};

// A row that reports a tap anywhere on it (a card's title row).
class EditorTitleRow : public QWidget {
public:
    explicit EditorTitleRow(std::function<void()> onTap) : m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Fires only when the left button is released inside the row, so a press dragged off the
        // row does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// A chip row made again when what it lists changes; the old one may hold the chip being pressed,
// so it goes once the press is over.
FlowRow* replaceChipRow(QWidget* holder, FlowRow* old) {
    // Hidden at once so it leaves the screen, but deleted later: a chip's clicked handler calls
    // sync, which may replace the very row that holds that chip.
    if (old) {
        old->hide();
        old->deleteLater();
    }
    auto* row = new FlowRow(8);
    holder->layout()->addWidget(row);
    return row;
}

}  // namespace

// The locked options hold the values that must stay; the other options are what the cards show
// until the host sends new ones through setOptions.
OptionsEditor::OptionsEditor(ProductOptions options, std::function<void(ProductOptions)> onChanged,
                             ProductOptions locked, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_onChanged(std::move(onChanged)), m_locked(std::move(locked)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    // Each holder is an empty column that replaceChipRow fills with one FlowRow at a time.
    auto holder = [] {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        return w;
    };

    // Colours: the named ones, then those of the user's own, and a field for one more.
    m_colourBody = new QWidget;
    {
        auto* body = new QVBoxLayout(m_colourBody);
        body->setContentsMargins(0, 4, 0, 0);
        body->setSpacing(8);
        m_colourHolder = holder();
        body->addWidget(m_colourHolder);
        body->addWidget(_addRow(kColourOption, QStringLiteral("Your own colour")));
    }
    col->addWidget(_section(QStringLiteral("It comes in colours"), &m_colourTick, &m_colourTitle, m_colourBody,
                            [this](bool on) { _turn(kColourOption, on); }));

    // Sizes: the preset chips, the sizes they offer with those of the user's own, and a field.
    m_sizeBody = new QWidget;
    {
        auto* body = new QVBoxLayout(m_sizeBody);
        body->setContentsMargins(0, 4, 0, 0);
        body->setSpacing(8);
        auto* presets = new QWidget;
        auto* presetRow = new QHBoxLayout(presets);
        presetRow->setContentsMargins(0, 0, 0, 4);
        presetRow->setSpacing(8);
        // The chosen preset lives only in m_preset and is never sent to the host; it only decides
        // which suggested sizes syncSizes offers as chips.
        for (const SizePreset& p : sizePresets()) {
            auto* chip = new ChoiceChip(kasro::tr(p.label));
            chip->setCheckable(true);
            chip->setProperty("preset", p.key);
            const QString key = p.key;
            connect(chip, &QAbstractButton::clicked, this, [this, key] {
                m_preset = key;
                sync();
            });
            presetRow->addWidget(chip);
            m_presetChips << chip;
        }
        presetRow->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setWidget(presets);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->viewport()->setAutoFillBackground(false);
        presets->setAutoFillBackground(false);
        // The strip is fixed at one row of chips plus a margin, with vertical scrolling off, so a
        // long preset row scrolls sideways.
        scroll->setFixedHeight(presets->sizeHint().height() + 12);
        body->addWidget(scroll);
        m_sizeHolder = holder();
        body->addWidget(m_sizeHolder);
        body->addWidget(_addRow(kSizeOption, QStringLiteral("Your own size")));
    }
    col->addWidget(_section(QStringLiteral("It comes in sizes"), &m_sizeTick, &m_sizeTitle, m_sizeBody,
                            [this](bool on) { _turn(kSizeOption, on); }));

    // The options of the user's own, one card each.
    auto* own = new QWidget;
    m_ownBox = new QVBoxLayout(own);
    m_ownBox->setContentsMargins(0, 0, 0, 0);
    m_ownBox->setSpacing(10);
    col->addWidget(own);

    // A new option.
    auto* last = new QHBoxLayout;
    last->setSpacing(8);
    m_newName = new QLineEdit;
    m_newName->setMaxLength(kMaxField);
    m_newName->setMinimumHeight(40);
    EnterMovesFocus::setHandlesEnter(m_newName);
    // The button's enabled state follows the typed text on each change, and sync refreshes it
    // again when the options change.
    connect(m_newName, &QLineEdit::textChanged, this, [this] { m_addOption->setEnabled(canAddOption()); });
    connect(m_newName, &QLineEdit::returnPressed, this, [this] {
        if (canAddOption()) addOption();
    });
    last->addWidget(m_newName, 1);
    m_addOption = new KitButton(QStringLiteral("Add option"), QStringLiteral("add"), outlinedButtonStyle);
    m_addOption->setOnPressed([this] { addOption(); });
    last->addWidget(m_addOption);
    col->addLayout(last);

    // Adder fields keep their English hint in the "hint" property, so a language change can
    // translate it again.
    onLangChanged(this, [this] {
        for (int i = 0; i < m_presetChips.size() && i < sizePresets().size(); ++i)
            m_presetChips[i]->setText(kasro::tr(sizePresets()[i].label));
        m_newName->setPlaceholderText(kasro::tr(QStringLiteral("Another option, like Material")));
        for (auto it = m_adders.cbegin(); it != m_adders.cend(); ++it)
            if (it.value()) it.value()->setPlaceholderText(kasro::tr(it.value()->property("hint").toString()));
    });
    m_newName->setPlaceholderText(kasro::tr(QStringLiteral("Another option, like Material")));
    // The first build: creates the chips and sets the checkboxes from the starting options.
    sync();
}

// This is the host's answer to onChanged; without it, clicks would never show.
void OptionsEditor::setOptions(ProductOptions options, ProductOptions locked) {
    m_options = std::move(options);
    m_locked = std::move(locked);
    sync();
}

// ---------------------------------------------------------------- operations

const ProductOption* OptionsEditor::_get(const QString& name) const {
    // Returns the first option with exactly this name, or null. The pointer stays valid only until
    // m_options is replaced.
    for (const ProductOption& o : m_options)
        if (o.name == name) return &o;
    return nullptr;
}

// Drops every entry with this name, remembering where the first one stood, then appends the new
// values (nullopt removes the option), sorts, and hands the result to the host. m_options itself
// is left unchanged here.
void OptionsEditor::_put(const QString& name, std::optional<QStringList> values) {
    ProductOptions next;
    int place = -1;
    for (int i = 0; i < m_options.size(); ++i) {
        if (m_options[i].name == name) {
            if (place < 0) place = i;
            continue;
        }
        next.append(m_options[i]);
    }
    if (values) next.append(ProductOption{name, *values});
    next = sortedOptions(std::move(next));
    // An option of the user's own keeps its place when its values change; a new one comes last.
    if (values && _rank(name) == 2 && place >= 0) {
        const auto it = std::find_if(next.begin(), next.end(), [&](const ProductOption& o) { return o.name == name; });
        ProductOption moved = *it;
        next.erase(it);
        next.insert(std::min<qsizetype>(place, next.size()), moved);
    }
    m_onChanged(next);
}

// A value already present is removed, unless it is locked, in which case the toast shows and
// nothing is sent. A missing value is appended at the end.
void OptionsEditor::_toggle(const QString& name, const QString& value) {
    const ProductOption* option = _get(name);
    QStringList values = option ? option->values : QStringList();
    if (_has(values, value)) {
        if (_isLocked(name, value)) {
            refuse();
            return;
        }
        values.erase(
            std::remove_if(values.begin(), values.end(), [&](const QString& v) { return editorSame(v, value); }),
            values.end());
    } else {
        values.append(value);
    }
    _put(name, values);
}

// Only the first locked entry with this name is consulted.
bool OptionsEditor::_isLocked(const QString& name, const QString& value) const {
    for (const ProductOption& o : m_locked)
        if (o.name == name) return _has(o.values, value);
    return false;
}

// Turning an option off is refused while any of its values are locked. Turning it on starts it
// with no values, which still counts as present for the checkbox.
void OptionsEditor::_turn(const QString& name, bool on) {
    if (!on) {
        for (const ProductOption& o : m_locked)
            if (o.name == name && !o.values.isEmpty()) {
                refuse();
                return;
            }
        _put(name, std::nullopt);
        return;
    }
    _put(name, QStringList());
}

// Takes comma-separated input, trimmed, and skips empty parts and duplicates of existing or
// earlier parts. With current [Red], the input "Red, ,Green, Green" adds only Green. The field is
// cleared even when nothing is added.
void OptionsEditor::_addTyped(const QString& name) {
    QLineEdit* field = _addFor(name);
    const ProductOption* option = _get(name);
    const QStringList current = option ? option->values : QStringList();
    QStringList kept;
    for (const QString& part : field->text().split(QLatin1Char(','))) {
        const QString t = part.trimmed();
        if (t.isEmpty() || _has(current, t) || _has(kept, t)) continue;
        kept << t;
    }
    field->clear();
    if (!kept.isEmpty()) _put(name, current + kept);
}

// One field per option name, cached as a QPointer, so a field deleted with its card reads as null
// and a new one is made.
QLineEdit* OptionsEditor::_addFor(const QString& name) {
    QPointer<QLineEdit> field = m_adders.value(name);
    if (field) return field;
    auto* edit = new QLineEdit;
    edit->setMaxLength(kMaxField);
    edit->setMinimumHeight(40);
    EnterMovesFocus::setHandlesEnter(edit);
    connect(edit, &QLineEdit::returnPressed, this, [this, name] { _addTyped(name); });
    m_adders.insert(name, edit);
    return edit;
}

// Registers the row's button under the option's name; syncOwn removes it again with the card.
QWidget* OptionsEditor::_addRow(const QString& name, const QString& hint) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    QLineEdit* field = _addFor(name);
    field->setProperty("hint", hint);
    field->setPlaceholderText(kasro::tr(hint));
    h->addWidget(field, 1);
    auto* add = new KitButton(QStringLiteral("Add"), QStringLiteral("add"), outlinedButtonStyle);
    add->setOnPressed([this, name] { _addTyped(name); });
    m_addButtons.insert(name, add);
    h->addWidget(add);
    return row;
}

QWidget* OptionsEditor::_section(const QString& title, QCheckBox** tick, QWidget** titleRow, QWidget* body,
                                 std::function<void(bool)> onToggle) {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* box = new QCheckBox;
    // A tap on the title asks for the opposite of what the box shows now.
    auto* head = new EditorTitleRow([box, onToggle] { onToggle(!box->isChecked()); });
    auto* h = new QHBoxLayout(head);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    // The box shows the host's state: a click asks, the next build answers.
    connect(box, &QCheckBox::clicked, this, [box, onToggle](bool on) {
        box->setChecked(!on);
        onToggle(on);
    });
    h->addWidget(box);
    h->addWidget(new KitText(title, TextStyle{14.5, 700}), 1);
    col->addWidget(head);
    col->addWidget(body);
    *tick = box;
    *titleRow = head;
    return new AppCard(inner);
}

// canAddOption guarantees a non-empty trimmed name, so name[0] exists. "material" is sent as
// "Material", with no values.
void OptionsEditor::addOption() {
    if (!canAddOption()) return;
    QString name = m_newName->text().trimmed();
    name[0] = name[0].toUpper();
    m_newName->clear();
    _put(name, QStringList());
}

// Refuses an empty name, the two built-in names and any existing option, all compared loosely, so
// "size " or "MATERIAL" cannot be added twice.
bool OptionsEditor::canAddOption() const {
    const QString typed = m_newName->text().trimmed();
    if (typed.isEmpty() || editorSame(typed, kColourOption) || editorSame(typed, kSizeOption)) return false;
    return std::none_of(m_options.cbegin(), m_options.cend(),
                        [&](const ProductOption& o) { return editorSame(o.name, typed); });
}

// Every refusal shows the same error message.
void OptionsEditor::refuse() { showToast(this, kLockedToast, {.error = true}); }

// ---------------------------------------------------------------- view

QWidget* OptionsEditor::ownCard(const QString& name) const { return m_own.value(name).card; }

// For a name with no card, these return the default-built entry's members: null or empty.
KitButton* OptionsEditor::removeButton(const QString& name) const { return m_own.value(name).remove; }

QList<ChoiceChip*> OptionsEditor::valueChips(const QString& name) const { return m_own.value(name).chipList; }

QStringList OptionsEditor::ownNames() const { return m_ownOrder; }

// The add button is refreshed last, because the option names it checks against may have just
// changed.
void OptionsEditor::sync() {
    syncColours();
    syncSizes();
    syncOwn();
    m_addOption->setEnabled(canAddOption());
}

// The colour card is ticked and opened exactly when a Colour option exists, even one with no
// values.
void OptionsEditor::syncColours() {
    const ProductOption* colour = _get(kColourOption);
    m_colourTick->setChecked(colour != nullptr);
    m_colourBody->setVisible(colour != nullptr);
    QStringList names;
    for (const ColourSwatch& s : colourSwatches()) names << s.name;
    // Values that colourOf does not recognise are the user's own and get chips after the named
    // swatches.
    if (colour)
        for (const QString& v : colour->values)
            if (!colourOf(v)) names << v;
    // The unit separator joins the names into a key; the chip row is rebuilt only when the list of
    // names changes, and otherwise only the checked states are updated.
    const QString key = names.join(QChar(0x1f));
    if (key != m_colourKey) {
        m_colourKey = key;
        m_colourRow = replaceChipRow(m_colourHolder, m_colourRow);
        m_colourChips.clear();
        for (const QString& name : names) {
            auto* chip = new SwatchChip(name, colourOf(name));
            chip->setCheckable(true);
            connect(chip, &QAbstractButton::clicked, this, [this, name] {
                _toggle(kColourOption, name);
                sync();
            });
            m_colourRow->add(chip);
            m_colourChips << chip;
        }
    }
    // A chip is checked only while its text is among the Colour option's values.
    for (ChoiceChip* chip : m_colourChips) chip->setChecked(colour && _has(colour->values, chip->text()));
}

void OptionsEditor::syncSizes() {
    const ProductOption* size = _get(kSizeOption);
    m_sizeTick->setChecked(size != nullptr);
    m_sizeBody->setVisible(size != nullptr);
    for (ChoiceChip* chip : m_presetChips) chip->setChecked(chip->property("preset").toString() == m_preset);
    QStringList sizes;
    // With no matching preset, such as an empty m_preset, only the option's own values get chips.
    for (const SizePreset& p : sizePresets())
        if (p.key == m_preset) sizes = p.sizes;
    if (size)
        for (const QString& v : size->values)
            if (!_has(sizes, v)) sizes << v;
    const QString key = sizes.join(QChar(0x1f));
    if (key != m_sizeKey) {
        m_sizeKey = key;
        m_sizeRow = replaceChipRow(m_sizeHolder, m_sizeRow);
        m_sizeChips.clear();
        for (const QString& s : sizes) {
            auto* chip = new ChoiceChip(s);
            chip->setCheckable(true);
            connect(chip, &QAbstractButton::clicked, this, [this, s] {
                _toggle(kSizeOption, s);
                sync();
            });
            m_sizeRow->add(chip);
            m_sizeChips << chip;
        }
    }
    for (ChoiceChip* chip : m_sizeChips) chip->setChecked(size && _has(size->values, chip->text()));
}

void OptionsEditor::syncOwn() {
    // The order of the own-option cards follows m_options, with repeated names kept once.
    QStringList order;
    for (const ProductOption& o : m_options)
        if (_rank(o.name) == 2 && !order.contains(o.name)) order << o.name;
    // Cards of options that went.
    for (auto it = m_own.begin(); it != m_own.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        // A card that goes takes its adder field and Add button out of the maps, so a later option
        // with the same name gets fresh ones.
        it->card->hide();
        it->card->deleteLater();
        m_adders.remove(it.key());
        m_addButtons.remove(it.key());
        it = m_own.erase(it);
    }
    for (const QString& name : order) {
        if (m_own.contains(name)) continue;
        OwnCard c;
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        auto* head = new QHBoxLayout;
        c.name = new KitText(QString(), TextStyle{14.5, 700});
        c.name->setTranslated(false);
        c.name->setText(name);
        head->addWidget(c.name, 1);
        c.remove = new KitButton(QStringLiteral("Remove"), QStringLiteral("close"), textButtonStyle);
        // Remove goes through _turn, so an option with locked values is refused rather than
        // dropped.
        c.remove->setOnPressed([this, name] { _turn(name, false); });
        head->addWidget(c.remove);
        col->addLayout(head);
        c.chipsHolder = new QWidget;
        new QVBoxLayout(c.chipsHolder);
        c.chipsHolder->layout()->setContentsMargins(0, 0, 0, 0);
        col->addWidget(c.chipsHolder);
        col->addWidget(_addRow(name, QStringLiteral("Type a choice")));
        c.card = new AppCard(inner);
        m_own.insert(name, c);
    }
    // takeAt only detaches layout items; the cards themselves stay owned by m_own and are re-added
    // in the new order.
    if (order != m_ownOrder) {
        while (m_ownBox->count() > 0) delete m_ownBox->takeAt(0);
        for (const QString& name : order) m_ownBox->addWidget(m_own[name].card);
        m_ownOrder = order;
    }
    for (const QString& name : order) {
        OwnCard& c = m_own[name];
        // Never null here: every name in order was taken from m_options.
        const QStringList values = _get(name)->values;
        const QString key = values.join(QChar(0x1f));
        // The chips are rebuilt only when the option's values change, or when the card has no chip
        // row yet.
        if (c.chips && key == c.chipsKey) continue;
        c.chipsKey = key;
        c.chips = replaceChipRow(c.chipsHolder, c.chips);
        c.chipList.clear();
        // With no values, the empty chip area is hidden, leaving only the name row and the adder.
        c.chipsHolder->setVisible(!values.isEmpty());
        for (const QString& v : values) {
            auto* chip = new ChoiceChip(v);
            chip->setCheckable(true);
            // Every value chip shows as checked with a close glyph, so a click on it removes that
            // value, subject to the lock.
            chip->setChecked(true);
            chip->setGlyph(QStringLiteral("close"));
            connect(chip, &QAbstractButton::clicked, this, [this, name, v] {
                _toggle(name, v);
                sync();
            });
            c.chips->add(chip);
            c.chipList << chip;
        }
    }
}

}  // namespace kasro

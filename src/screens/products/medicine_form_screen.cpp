/*
 * A form for adding or editing one product, laid out as four step pages (details, units and
 * packing, options, prices) over the model m, which holds every typed value and makes each
 * decision about validity and visibility. Each widget writes the user's edit into m and calls
 * changed(), which runs sync(); sync pushes the whole model back into every page while m_syncing
 * is set, so its own writes cannot re-enter. The footer chips and the level table are rebuilt only
 * when a key string made from their inputs changes. _save either posts one product through
 * sendProduct (record, photo, optional re-read) or hands off to _saveVariants, which posts one
 * product per new option combination in a shared family; categories and family members load in the
 * background after construction.
 */
#include "screens/products/medicine_form_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "app_state/shop_kind.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/lang.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/stock_text.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "screens/products/options_editor.h"
#include "screens/products/product_parts.h"
#include "screens/screens.h"
#include "widgets/barcode_box.h"
#include "widgets/choice_chip.h"
#include "widgets/feedback.h"
#include "widgets/flow_row.h"
#include "widgets/form.h"
#include "widgets/icon_picker.h"
#include "widgets/item_icon.h"
#include "widgets/item_photo.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_switch.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/range_chips.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// The step column and the tab bar are both capped at this width and centred by the stretches
// beside them.
constexpr int kFormMaxWidth = 860;
// Below this page width the bottom bar always shows its first two buttons as icons only
// (barIsNarrow).
constexpr int kFormNarrowBar = 560;
// Widget-side level keys for the m_levelRows, m_levelErrors, m_barcodes, m_removes and
// m_openFields maps; the model's _toggleLevel is given "strip" or "box" instead (the pack row maps
// to "box").
const QString kPackKind = QStringLiteral("pack");
const QString kStripKind = QStringLiteral("strip");
const QString kUnitKind = QStringLiteral("unit");

// Writes only when the text differs, so sync's rewrite of an unchanged value leaves the cursor
// where the user has it and fires no textChanged.
void putText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) edit->setText(text);
}

// Hands a one-digit pattern and a length cap to the field's filter; with maxLength 3 the warranty
// takes at most three digits.
void sizeDigitsOnly(QLineEdit* edit, int maxLength) {
    FormField::filterInput(edit, QStringLiteral("[0-9]"), maxLength);
}

// The minimum width of 1 lets the text wrap in a narrow window instead of forcing the layout
// wider.
KitText* mutedLine(const QString& text, double px = 12.5) {
    auto* t = new KitText(text, TextStyle{px, 400, 0, 1.3, &AppColors::muted});
    t->setMinimumWidth(1);  // wraps instead of widening a narrow window
    return t;
}

// A switch beside its title and the line under it.
QWidget* formSwitchRow(const QString& title, const QString& subtitle, KitSwitch** out) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 10);
    h->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitText(title, TextStyle{14, 600}));
    if (!subtitle.isEmpty()) texts->addWidget(mutedLine(subtitle));
    h->addLayout(texts, 1);
    auto* sw = new KitSwitch;
    // The switch goes back through out so the caller can connect its clicked signal; only the row
    // is placed in the layout.
    h->addWidget(sw, 0, Qt::AlignVCenter);
    *out = sw;
    return row;
}

// A number in a small circle (the level rows).
class NumberDot : public QWidget {
public:
    // Fixed at 24 by 24; setNumber repaints so the box row can be renumbered in place.
    explicit NumberDot(int n) : m_n(n) { setFixedSize(24, 24); }
    void setNumber(int n) {
        m_n = n;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::teal50());
        // The circle fills the whole widget, with the number centred on it in bold.
        p.drawEllipse(QRectF(rect()));
        p.setPen(AppColors::teal700());
        p.setFont(uiFont(12, 700));
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_n));
    }

private:
    int m_n;
};

// Text on a tinted pill (the packing line); data, shown as given.
class PillText : public QWidget {
public:
    // The text is left untranslated because syncUnits composes it from already translated level
    // names and formatted numbers.
    PillText() {
        text = new KitText(QString(), TextStyle{12, 700, 0, 0, &AppColors::teal700});
        text->setTranslated(false);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(10, 4, 10, 4);
        h->addWidget(text);
    }
    KitText* text;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A radius of half the height gives fully rounded ends at any height.
        path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(path, AppColors::teal50());
    }
};

// One save: what the request needs, as values.
struct SaveJob {
    // When returnRecord is set, sendProduct reads the saved record again and _save closes the page
    // with it instead of with true.
    bool isEdit = false;
    QString uid;
    Json body;
    std::optional<QString> photo;
    bool returnRecord = false;
};

// POST or PUT, the photo, the re-read: {"result", "uid", "warning"}.
QCoro::Task<Json> sendProduct(SaveJob job) {
    // An edit is a PUT to /medicines/ followed by its uid; a new product is a POST to /medicines.
    QCoro::Task<Json> saving = job.isEdit ? ApiClient::instance().put(QStringLiteral("/medicines/") + job.uid, job.body)
                                          : ApiClient::instance().post(QStringLiteral("/medicines"), job.body);
    const Json answer = co_await std::move(saving);
    const Json map = asMap(answer);
    // The uid used for the photo and the re-read is the answer's uid when it is present and not
    // null, else the job's own uid.
    const QString uid = map.contains("uid") && !map["uid"].is_null() ? textOf(map["uid"]) : job.uid;
    // The photo is sent only after the record is saved, since it is stored under the record's uid;
    // its outcome comes back as an optional warning rather than a thrown error.
    QCoro::Task<std::optional<QString>> sendingPhoto = saveItemPhoto(QStringLiteral("m"), uid, job.photo);
    const std::optional<QString> warning = co_await std::move(sendingPhoto);
    Json result = map;
    // The re-read replaces the POST or PUT answer as the result, and is skipped when no uid is
    // known.
    if (job.returnRecord && !uid.isEmpty()) {
        QCoro::Task<Json> reading = ApiClient::instance().get(QStringLiteral("/medicines/") + uid);
        result = asMap(co_await std::move(reading));
    }
    Json out = Json::object();
    out["result"] = result;
    // Unlike the uid above, this carries only what the answer gave: empty when the answer had no
    // uid.
    out["uid"] = map.contains("uid") ? textOf(map["uid"]) : QString();
    // Null when the photo step gave no warning; _save shows the warning only when it is a string.
    out["warning"] = warning ? Json(*warning) : Json();
    co_return out;
}

// The cost permission and the shop's reorder default are read once here and fixed in the model for
// the life of the form.
MedicineFormEnv envOfSession() {
    const Session& s = Session::instance();
    return MedicineFormEnv{.canCostView = s.can(QStringLiteral("cost.view")), .reorderDefault = s.reorderDefault()};
}

}  // namespace

// The title is chosen by whether args.existing is null: null means a new product.
MedicineFormScreen::MedicineFormScreen(MedicineFormArgs args, QWidget* parent)
    : PageFrame(args.existing.is_null() ? QStringLiteral("New product") : QStringLiteral("Edit product"), parent),
      m(std::move(args), envOfSession()) {
    auto* col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Pressing a tab goes through showTab, which ignores indexes outside the model's tab list.
    m_tabBar = new FormTabBar([this](int i) { showTab(i); });
    m_tabBar->setMaximumWidth(kFormMaxWidth);
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(16, 8, 16, 4);
    tabRow->addStretch(1);
    // Stretch 1 on each side against 100 for the bar keeps it centred once it reaches its maximum
    // width.
    tabRow->addWidget(m_tabBar, 100);
    tabRow->addStretch(1);
    col->addLayout(tabRow);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 8, 16, 24);
    auto* column = new QWidget;
    column->setMaximumWidth(kFormMaxWidth);
    auto* steps = new QVBoxLayout(column);
    steps->setContentsMargins(0, 0, 0, 0);
    // Each step page is built once and kept under the key the model's tabs use; sync shows only
    // the page whose key matches the shown tab.
    m_steps.insert(QStringLiteral("basic"), buildDetails());
    m_steps.insert(QStringLiteral("units"), buildUnits());
    m_steps.insert(QStringLiteral("options"), buildOptions());
    m_steps.insert(QStringLiteral("price"), buildPrice());
    // The pages sit in this fixed order in one column, but sync keeps just one of them visible.
    for (const QString& key :
         {QStringLiteral("basic"), QStringLiteral("units"), QStringLiteral("options"), QStringLiteral("price")})
        steps->addWidget(m_steps.value(key));
    steps->addStretch(1);
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);
    m_scroll = new QScrollArea;
    m_scroll->setWidget(content);
    // Resizable so the content follows the viewport width; with the horizontal bar off, long lines
    // wrap instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    col->addWidget(m_scroll, 1);
    col->addWidget(buildBottomBar());

    // The first sync fills every page from the model, which already holds the existing record on
    // an edit.
    retranslate();
    sync();
    // On a new product the name field takes focus once the event loop runs, after the page is
    // shown; the edit is the context object, so the call is dropped if it is destroyed first.
    if (!m._isEdit()) QTimer::singleShot(0, m_name->lineEdit(), [edit = m_name->lineEdit()] { edit->setFocus(); });
    // Both loads run detached; each calls sync when its answer arrives and returns quietly on
    // failure.
    startDetached(_loadCategories());
    startDetached(_loadGroup());
}

MedicineFormScreen::~MedicineFormScreen() = default;

// ---------------------------------------------------------------- Details

QWidget* MedicineFormScreen::buildDetails() {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(12);

    // The strip reports the chosen category's uid, which the model keeps until the body is built.
    m_categories = new CategoryStrip([this](const QString& uid) {
        m._category = uid;
        changed();
    });
    // The "new category" action is offered only with the categories.add permission.
    if (Session::instance().can(QStringLiteral("categories.add")))
        m_categories->setOnNew([this] { startDetached(_newCategory()); });
    col->addWidget(m_categories);

    // Names go through m.setName rather than a plain field write like the others.
    m_name = FormField::make(FieldKind::text, QStringLiteral("Product name *"));
    m_name->lineEdit()->setMaxLength(180);
    capitalizeWords(m_name->lineEdit());
    // textEdited fires only for the user's typing, not for setText in sync, so these handlers
    // never loop back into the model.
    connect(m_name->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        m.setName(t);
        changed();
    });
    col->addWidget(m_name);

    m_generic = FormField::make(FieldKind::text, QStringLiteral("Description (optional)"));
    m_generic->lineEdit()->setMaxLength(180);
    capitalizeWords(m_generic->lineEdit());
    connect(m_generic->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        m._generic = t;
        changed();
    });
    col->addWidget(m_generic);

    // The field gets a getter rather than the name itself, so it reads the name as typed at the
    // moment it needs it.
    m_icon = new IconField(
        m._icon,
        [this](QString icon) {
            m._icon = icon;
            changed();
        },
        [this] { return m._name; }, kItemFallbackGlyph);
    col->addWidget(m_icon);

    // The chosen photo stays pending in the model; it is uploaded only after the record is saved.
    m_photo = new ItemPhotoField(m._m, QStringLiteral("m"), m._photo, [this](ItemPhotoField::Pending photo) {
        m._photo = photo;
        changed();
    });
    col->addWidget(m_photo);

    m_kindBox = new QWidget;
    auto* kindCol = new QVBoxLayout(m_kindBox);
    kindCol->setContentsMargins(0, 4, 0, 4);
    kindCol->setSpacing(8);
    kindCol->addWidget(new KitText(QStringLiteral("Kind of item"), TextStyle{13, 600, 0, 0, &AppColors::inkSoft}));
    FilterChipsRow::Options kinds;
    for (const ItemKind& k : itemKinds()) kinds << qMakePair(k.key, k.label);
    m_kindChips = new FilterChipsRow(kinds, m._kind, [this](const QString& key) {
        m._kind = key;
        changed();
    });
    kindCol->addWidget(m_kindChips);
    // syncDetails sets this to the description of the selected kind; with no kind matching, the
    // previous text stays.
    m_kindNote = mutedLine(QString());
    kindCol->addWidget(m_kindNote);
    col->addWidget(m_kindBox);

    m_nameUr = FormField::make(FieldKind::text, QStringLiteral("Name in Urdu (for receipts, optional)"));
    m_nameUr->lineEdit()->setMaxLength(180);
    m_nameUr->setHelp(QStringLiteral("Saved with the product for Urdu receipts and order slips."));
    connect(m_nameUr->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        m._nameUr = t;
        changed();
    });
    col->addWidget(m_nameUr);

    m_weightRow = new QWidget;
    auto* weight = new QHBoxLayout(m_weightRow);
    weight->setContentsMargins(0, 0, 0, 0);
    weight->setSpacing(12);
    // Shown only on a new product with the weight feature (syncDetails).
    m_weightButton = new KitButton(QStringLiteral("Sold by weight"), QStringLiteral("scale"), outlinedButtonStyle);
    m_weightButton->setOnPressed([this] {
        m._soldByWeight();
        changed();
    });
    weight->addWidget(m_weightButton);
    weight->addWidget(
        mutedLine(QStringLiteral("Counts stock in grams and prices it by the kilo. Sell 250 g, 500 g or any weight.")),
        1);
    col->addWidget(m_weightRow);

    m_serialBox = new QWidget;
    auto* serialCol = new QVBoxLayout(m_serialBox);
    serialCol->setContentsMargins(0, 0, 0, 0);
    serialCol->setSpacing(4);
    serialCol->addWidget(formSwitchRow(QStringLiteral("Serial or IMEI number"),
                                       QStringLiteral("Ask for it on every sale and print it on the receipt"),
                                       &m_serial));
    // clicked, unlike toggled, is not emitted by sync's setChecked, so only the user's press
    // reaches the model.
    connect(m_serial, &QAbstractButton::clicked, this, [this](bool on) {
        m._trackSerial = on;
        changed();
    });
    m_warranty = FormField::make(FieldKind::text, QStringLiteral("Warranty (months)"));
    // Three digits at most, so warranties run from 0 to 999 months; the hint shows 0 for an empty
    // field.
    sizeDigitsOnly(m_warranty->lineEdit(), 3);
    m_warranty->setHint(QStringLiteral("0"), false);
    m_warranty->setHelp(QStringLiteral("The receipt shows the day the warranty ends. 0 for none."));
    connect(m_warranty->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        m._warranty = t;
        changed();
    });
    serialCol->addWidget(m_warranty);
    col->addWidget(m_serialBox);

    // Shown with the kitchen feature or when the product is already an add-on (syncDetails).
    m_addonRow = formSwitchRow(
        QStringLiteral("Offer as an add-on"),
        QStringLiteral("It shows under Add-ons on a bill line, like extra cheese or a bigger size"), &m_addon);
    connect(m_addon, &QAbstractButton::clicked, this, [this](bool on) {
        m._isAddon = on;
        changed();
    });
    col->addWidget(m_addonRow);
    return page;
}

// Refreshes every detail widget from the model; runs inside sync, so programmatic writes here are
// not stored back.
void MedicineFormScreen::syncDetails() {
    m_categories->setCategories(m._categories);
    m_categories->setSelected(m._category);
    putText(m_name->lineEdit(), m._name);
    // Variants are named from it with their choices: no longer the one required name.
    m_name->labelText()->setText(m._showOpts() && m._optsOn && !m._isEdit() ? QStringLiteral("Product name")
                                                                            : QStringLiteral("Product name *"));
    // The red line under the name follows the model's name error, which _check fills when a save
    // is refused.
    m_name->setError(m._nameError, false);
    putText(m_generic->lineEdit(), m._generic);
    m_icon->setValue(m._icon);
    // A copy of the record with the unsaved icon and name, so the photo field reflects what is
    // typed now.
    Json record = m._m;
    record["icon"] = m._icon;
    record["name"] = m._name;
    m_photo->setRecord(record);
    m_photo->setPhoto(m._photo);
    // With the kitchen feature off, the kind chips still show when a kind is already set, so that
    // value stays visible and can be changed.
    m_kindBox->setVisible(hasFeature(QStringLiteral("kitchen")) || !m._kind.isEmpty());
    m_kindChips->setSelected(m._kind);
    for (const ItemKind& k : itemKinds())
        if (k.key == m._kind) m_kindNote->setText(k.description);
    putText(m_nameUr->lineEdit(), m._nameUr);
    // Weight selling is offered only while adding a product, never on an edit.
    m_weightRow->setVisible(hasFeature(QStringLiteral("weight")) && !m._isEdit());
    // Tracking already on keeps the box visible even without the serial feature, so it can still
    // be switched off.
    m_serialBox->setVisible(hasFeature(QStringLiteral("serial")) || m._trackSerial);
    m_serial->setChecked(m._trackSerial);
    putText(m_warranty->lineEdit(), m._warranty);
    // The same rule as the serial box: an existing add-on stays visible without the kitchen
    // feature.
    m_addonRow->setVisible(hasFeature(QStringLiteral("kitchen")) || m._isAddon);
    m_addon->setChecked(m._isAddon);
}

// ---------------------------------------------------------------- Units

QWidget* MedicineFormScreen::buildUnits() {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->addWidget(new KitText(QStringLiteral("Units and packing"), TextStyle{15, 700}));
    head->addStretch(1);
    auto* pill = new PillText;
    m_packingBox = pill;
    m_packing = pill->text;
    head->addWidget(pill);
    col->addLayout(head);

    col->addWidget(mutedLine(QStringLiteral("Smallest unit it is counted in"), 13));
    // The unit choices offered depend on the shop's biz_kind setting.
    m_units = new UnitTiles(
        m._unit,
        [this](const QString& unit) {
            m._unit = unit;
            changed();
        },
        unitGroupsFor(Session::instance().setting(QStringLiteral("biz_kind"))));
    col->addWidget(m_units);

    // The three level rows: made once, shown while their level is on.
    auto levelRow = [&](const QString& kind, int number, QWidget* name, QWidget* size) {
        // Builds one packing level row: number dot, name widget, size widget, then a fixed gap for
        // the unit level (which cannot be removed) or a remove button, then an error line and a
        // barcode box; all are stored under the level's kind and the dot is returned.
        auto* row = new QWidget;
        auto* rowCol = new QVBoxLayout(row);
        rowCol->setContentsMargins(0, 8, 0, 4);
        rowCol->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        auto* dot = new NumberDot(number);
        line->addWidget(dot);
        line->addWidget(name, 1);
        line->addWidget(size, 1);
        if (kind == kUnitKind) {
            auto* gap = new QWidget;
            // The same width as the remove buttons, so the name and size columns line up across
            // rows.
            gap->setFixedSize(36, 36);
            line->addWidget(gap);
        } else {
            auto* remove = new KitButton(QString(), QStringLiteral("close"), textButtonStyle);
            remove->setFixedWidth(36);
            remove->setOnPressed([this, kind] {
                // The model names the pack level "box"; the strip row passes "strip".
                m._toggleLevel(kind == kStripKind ? QStringLiteral("strip") : QStringLiteral("box"), false);
                changed();
            });
            m_removes.insert(kind, remove);
            line->addWidget(remove);
        }
        rowCol->addLayout(line);
        // Starts empty and hidden by syncUnits unless the model reports a name error for this
        // level.
        auto* error = new KitText(QString(), TextStyle{12, 500, 0, 0, &AppColors::red500});
        error->setTranslated(false);
        rowCol->addWidget(error);
        auto* barcode = new BarcodeBox(QString());
        barcode->label()->setTranslated(false);
        rowCol->addWidget(barcode);
        m_levelRows.insert(kind, row);
        m_levelErrors.insert(kind, error);
        m_barcodes.insert(kind, barcode);
        col->addWidget(row);
        return dot;
    };
    // Pairs a size edit (right-aligned, digits only, up to five, so at most 99999) with the label
    // after it; without an edit the label takes the row's stretch.
    auto sizeBox = [](QLineEdit* edit, KitText** of) {
        auto* box = new QWidget;
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        if (edit) {
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            edit->setMinimumHeight(40);
            edit->setFont(uiFont(14));
            sizeDigitsOnly(edit, 5);
            h->addWidget(edit, 1);
        }
        *of = new KitText(QString(), TextStyle{13.5, 500, 0, 0, &AppColors::inkSoft});
        (*of)->setTranslated(false);
        h->addWidget(*of, edit ? 0 : 1);
        return box;
    };
    auto nameEdit = [](const QString&) {
        auto* edit = new QLineEdit;
        edit->setMaxLength(40);
        edit->setMinimumHeight(40);
        edit->setFont(uiFont(14, 600));
        capitalizeWords(edit);
        return edit;
    };

    m_unitName = new KitText(QString(), TextStyle{14, 700});
    m_unitName->setTranslated(false);
    // The unit row has no size to type: it shows "Sold loose", translated, unlike the other
    // labels, which carry data.
    KitText* sold = nullptr;
    QWidget* unitSize = sizeBox(nullptr, &sold);
    sold->setTranslated(true);
    sold->setText(QStringLiteral("Sold loose"));
    levelRow(kUnitKind, 1, m_unitName, unitSize);

    m_stripName = nameEdit(QStringLiteral("Strip"));
    m_stripSize = new QLineEdit;
    levelRow(kStripKind, 2, m_stripName, sizeBox(m_stripSize, &m_stripOf));
    // The box row starts as number 3; syncUnits finds its dot by the object name "boxNumber" and
    // makes it 2 while no strip row is shown.
    m_boxName = nameEdit(QStringLiteral("Box"));
    m_boxCount = new QLineEdit;
    // The box's number follows whether a strip row stands above it.
    levelRow(kPackKind, 3, m_boxName, sizeBox(m_boxCount, &m_boxOf))->setObjectName(QStringLiteral("boxNumber"));

    connect(m_stripName, &QLineEdit::textEdited, this, [this](const QString& t) {
        m._stripUnit = t;
        changed();
    });
    connect(m_stripSize, &QLineEdit::textEdited, this, [this](const QString& t) {
        // Sizes go through model setters rather than plain field writes like the names.
        m.setStripSize(t);
        changed();
    });
    connect(m_boxName, &QLineEdit::textEdited, this, [this](const QString& t) {
        m._packUnit = t;
        changed();
    });
    connect(m_boxCount, &QLineEdit::textEdited, this, [this](const QString& t) {
        m.setBoxCount(t);
        changed();
    });
    for (const QString& kind : {kUnitKind, kStripKind, kPackKind}) {
        // textChanged also fires when sync writes the field through putText; the m_syncing check
        // keeps those writes from being stored back into the model.
        connect(m_barcodes.value(kind)->field(), &QLineEdit::textChanged, this, [this, kind](const QString& t) {
            if (m_syncing) return;
            (kind == kUnitKind ? m._sku : kind == kStripKind ? m._stripBarcode : m._packBarcode) = t;
            changed();
        });
    }

    // syncUnits shows this line only while the model reports a pack over ten thousand units.
    m_tenK = new KitText(QStringLiteral("A pack can hold at most 10,000 units."),
                         TextStyle{12.5, 600, 0, 0, &AppColors::red500});
    col->addWidget(m_tenK);

    // The footer is made again whenever what it offers changes (rebuildFooter).
    m_footerHolder = new QWidget;
    // The holder owns the layout; rebuildFooter adds each new footer row into it.
    new QVBoxLayout(m_footerHolder);
    m_footerHolder->layout()->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_footerHolder);

    // Filled by rebuildLevelTable, and hidden while fewer than two levels exist.
    m_levelTable = new QWidget;
    new QVBoxLayout(m_levelTable);
    m_levelTable->layout()->setContentsMargins(0, 6, 0, 0);
    m_levelTable->layout()->setSpacing(8);
    col->addWidget(m_levelTable);
    // The whole units page sits inside one card.
    return new AppCard(inner);
}

// The key joins the unit, the language code, both level flags (as 0 or 1) and each offered
// suggestion; for unit tablet in English with neither level and one "Strip" suggestion of 10 it
// reads "tablet|en|0|0|Strip10".
void MedicineFormScreen::rebuildFooter() {
    const QList<PackSuggestion> offered = m.offeredSuggestions();
    QStringList keyParts{m._unit, Lang::instance().code(), QString::number(m._hasStrip), QString::number(m._hasBox)};
    for (const auto& [name, size] : offered) keyParts << name + QString::number(size);
    const QString key = keyParts.join(QLatin1Char('|'));
    // An unchanged key keeps the existing row, so a chip under the pointer survives every sync
    // during its own press.
    if (key == m_footerKey) return;
    m_footerKey = key;
    // The old row may hold the chip being pressed: it goes once the press is over.
    if (m_footer) {
        // Hidden at once so it leaves the view now; deleteLater frees it only after the current
        // event finishes.
        m_footer->hide();
        m_footer->deleteLater();
    }
    m_footer = new FlowRow(8);
    m_addStrip = nullptr;
    m_addBox = nullptr;
    // The old pointers go with the old row; each is set again below only if its button is offered.
    m_suggestionChips.clear();
    if (!m._hasStrip) {
        m_addStrip =
            new KitButton(QStringLiteral("Add an inner pack level"), QStringLiteral("add"), outlinedButtonStyle);
        m_addStrip->setOnPressed([this] {
            m._toggleLevel(QStringLiteral("strip"), true);
            changed();
        });
        m_footer->add(m_addStrip);
    }
    if (!m._hasBox) {
        m_addBox = new KitButton(QStringLiteral("Add a box level"), QStringLiteral("add"), outlinedButtonStyle);
        m_addBox->setOnPressed([this] {
            m._toggleLevel(QStringLiteral("box"), true);
            changed();
        });
        m_footer->add(m_addBox);
    }
    for (const auto& [name, size] : offered) {
        // Reads, for example, "1 Strip = 10 tablet", with both names translated.
        auto* chip = new ChoiceChip(QStringLiteral("1 ") + kasro::tr(name) + QStringLiteral(" = ") +
                                    Fmt::qty(Json(size)) + QLatin1Char(' ') + kasro::tr(m._unit));
        chip->setProperty("suggestion", name);
        // The pair's members are copied into the lambda, so the handler keeps its own name and
        // size after the loop ends.
        connect(chip, &QAbstractButton::clicked, this, [this, name = name, size = size] {
            m._quickPack(name, size);
            changed();
        });
        m_footer->add(chip);
        m_suggestionChips << chip;
    }
    m_footerHolder->layout()->addWidget(m_footer);
}

// Rebuilt only when the language, the buy or sell level, or any level's kind, name or size
// changes.
void MedicineFormScreen::rebuildLevelTable() {
    const PackLevels levels = m._levels();
    QStringList keyParts{Lang::instance().code(), m._buyLevel().kind(), m._sellLevel().kind()};
    for (const PackLevel& l : levels) keyParts << l.kind() + l.name() + QString::number(l.size());
    const QString key = keyParts.join(QLatin1Char('|'));
    if (key == m_levelTableKey) return;
    m_levelTableKey = key;
    auto* col = static_cast<QVBoxLayout*>(m_levelTable->layout());
    // Empties the layout completely: widgets are hidden and deleted later, and each layout item is
    // deleted now.
    while (QLayoutItem* item = col->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_buyChips.clear();
    m_sellChips.clear();
    // With a single level there is nothing to choose between, so the table stays empty and hidden.
    m_levelTable->setVisible(levels.size() >= 2);
    if (levels.size() < 2) return;
    const QString unit = kasro::tr(m._unit);
    // One line per level above the unit, such as "1 Strip" on the left and "10 tablet" on the
    // right.
    for (const PackLevel& l : levels) {
        if (l.kind() == kUnitKind) continue;
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* left = new KitText(QString(), TextStyle{13.5, 600});
        left->setTranslated(false);
        left->setText(QStringLiteral("1 ") + kasro::tr(l.name()));
        auto* right = new KitText(QString(), TextStyle{13.5, 500});
        right->setTranslated(false);
        right->setText(Fmt::qty(Json(l.size())) + QLatin1Char(' ') + unit);
        h->addWidget(left, 1);
        h->addWidget(right);
        col->addWidget(row);
    }
    // Builds a labelled row of checkable chips, one per level, with the model's current buy or
    // sell level checked; a press sets that level and re-syncs, which rebuilds the table since the
    // key changes.
    auto chipsRow = [&](const QString& label, bool buy) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        auto* text = new KitText(label, TextStyle{13, 600, 0, 0, &AppColors::inkSoft});
        text->setFixedWidth(90);
        h->addWidget(text);
        auto* flow = new FlowRow(8);
        const QString chosen = (buy ? m._buyLevel() : m._sellLevel()).kind();
        for (const PackLevel& l : levels) {
            QString shown = kasro::tr(l.name());
            // Sizes of two or more are named, e.g. "Strip of 10"; the unit level (size 1) shows
            // its name only.
            if (l.size() >= 2)
                shown +=
                    QLatin1Char(' ') + kasro::tr(QStringLiteral("of")) + QLatin1Char(' ') + Fmt::qty(Json(l.size()));
            auto* chip = new ChoiceChip(shown);
            chip->setCheckable(true);
            chip->setChecked(l.kind() == chosen);
            chip->setProperty("level", l.kind());
            const QString kind = l.kind();
            connect(chip, &QAbstractButton::clicked, this, [this, kind, buy] {
                if (buy)
                    m._setBuy(kind);
                else
                    m._setSell(kind);
                changed();
            });
            flow->add(chip);
            (buy ? m_buyChips : m_sellChips) << chip;
        }
        h->addWidget(flow, 1);
        col->addWidget(row);
    };
    chipsRow(QStringLiteral("Buy in"), true);
    chipsRow(QStringLiteral("Sell in"), false);
}

void MedicineFormScreen::syncUnits() {
    const PackLevels levels = m._levels();
    m_packingBox->setVisible(levels.size() >= 2);
    {
        // The packing line with the level names in the shown language.
        QStringList shown;
        // The first level shows as "1 name", each later one as levels[0]'s size divided by its
        // own; with a box of 100, a strip of 10 and the unit in that order it reads "1 Box = 10
        // Strip = 100 tablet".
        for (int i = 0; i < levels.size(); ++i)
            shown << (i == 0 ? QStringLiteral("1 ") : Fmt::qty(Json(levels[0].size() / levels[i].size())) + " ") +
                         kasro::tr(levels[i].name());
        m_packing->setText(shown.join(QStringLiteral(" = ")));
    }
    m_units->setValue(m._unit);
    // An empty or blank unit shows as "Unit" in the row and the "of" labels.
    const QString unitName = m._unit.trimmed().isEmpty() ? QStringLiteral("Unit") : m._unit;
    m_unitName->setText(kasro::tr(unitName));
    m_levelRows.value(kStripKind)->setVisible(m._hasStrip);
    m_levelRows.value(kPackKind)->setVisible(m._hasBox);
    // Renumbers the box dot: 3 beneath a strip row, 2 without one.
    if (auto* dot =
            static_cast<NumberDot*>(m_levelRows.value(kPackKind)->findChild<QWidget*>(QStringLiteral("boxNumber"))))
        dot->setNumber(m._hasStrip ? 3 : 2);
    putText(m_stripName, m._stripUnit);
    putText(m_stripSize, m._stripSize);
    putText(m_boxName, m._packUnit);
    putText(m_boxCount, m._boxCount);
    m_stripOf->setText(kasro::tr(unitName));
    // With a strip of 2 or more and the box not counted in units, the box is counted in strips
    // ("10 Strip"); otherwise in units.
    m_boxOf->setText(kasro::tr(m._strip() >= 2 && !m._boxInUnits ? m._stripName() : unitName));
    const std::optional<QString> stripErr = m._stripNameErr();
    const std::optional<QString> boxErr = m._boxNameErr();
    // The unit level never shows an error line.
    m_levelErrors.value(kUnitKind)->hide();
    m_levelErrors.value(kStripKind)->setText(stripErr.value_or(QString()));
    m_levelErrors.value(kStripKind)->setVisible(stripErr.has_value());
    m_levelErrors.value(kPackKind)->setText(boxErr.value_or(QString()));
    m_levelErrors.value(kPackKind)->setVisible(boxErr.has_value());
    // The stylesheet is touched only when it differs, since each setStyleSheet repolishes the
    // edit.
    auto underline = [](QLineEdit* edit, bool bad) {
        const QString sheet =
            bad ? QStringLiteral("QLineEdit{border-bottom:2px solid %1;}").arg(AppColors::red500().name()) : QString();
        if (edit->styleSheet() != sheet) edit->setStyleSheet(sheet);
    };
    underline(m_stripName, stripErr.has_value());
    underline(m_boxName, boxErr.has_value());
    // Placeholders are set on every sync so a language switch reaches them.
    m_stripName->setPlaceholderText(kasro::tr(QStringLiteral("Strip")));
    m_boxName->setPlaceholderText(kasro::tr(QStringLiteral("Box")));
    m_stripSize->setPlaceholderText(QStringLiteral("10"));
    m_boxCount->setPlaceholderText(QStringLiteral("10"));
    auto barcodeOf = [](const QString& name) {
        return kasro::tr(QStringLiteral("Barcode of 1 {unit}"), Json{{"unit", kasro::tr(name)}});
    };
    m_barcodes.value(kUnitKind)->label()->setText(barcodeOf(m._unit));
    m_barcodes.value(kStripKind)->label()->setText(barcodeOf(m._stripName()));
    m_barcodes.value(kPackKind)->label()->setText(barcodeOf(m._packName()));
    putText(m_barcodes.value(kUnitKind)->field(), m._sku);
    putText(m_barcodes.value(kStripKind)->field(), m._stripBarcode);
    putText(m_barcodes.value(kPackKind)->field(), m._packBarcode);
    for (const QString& kind : {kStripKind, kPackKind})
        m_removes.value(kind)->setToolTip(kasro::tr(QStringLiteral("Remove")));
    // Warns while the model's overTenThousand check holds.
    m_tenK->setVisible(m.overTenThousand());
    // Left to last since both read the model state just synced; each does nothing while its key is
    // unchanged.
    rebuildFooter();
    rebuildLevelTable();
}

// ---------------------------------------------------------------- Price

QWidget* MedicineFormScreen::buildPrice() {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(6);
    // The label and help are untranslated because syncPrice builds them from translated parts;
    // input is decimal, 14 characters at most, and each edit goes into the model through onText
    // before changed().
    auto decimalField = [this](std::function<void(const QString&)> onText) {
        FormField* f = FormField::make(FieldKind::text, QString());
        f->lineEdit()->setValidator(decimalInput());
        f->lineEdit()->setMaxLength(14);
        f->labelText()->setTranslated(false);
        f->helpText()->setTranslated(false);
        connect(f->lineEdit(), &QLineEdit::textEdited, this, [this, onText](const QString& t) {
            onText(t);
            changed();
        });
        return f;
    };
    m_price = decimalField([this](const QString& t) { m._price = t; });
    m_price->helpText()->setMaxLines(3);
    col->addWidget(m_price);
    m_cost = decimalField([this](const QString& t) { m._cost = t; });
    m_cost->helpText()->setMaxLines(3);
    col->addWidget(m_cost);
    m_reorder = decimalField([this](const QString& t) { m._reorder = t; });
    col->addWidget(m_reorder);
    // Shown only on an edit (syncPrice); a new product has no on switch.
    m_activeRow = formSwitchRow(QStringLiteral("On (shown in sales)"), QString(), &m_active);
    connect(m_active, &QAbstractButton::clicked, this, [this](bool on) {
        m._active = on;
        changed();
    });
    col->addWidget(m_activeRow);

    m_openingBox = new QWidget;
    auto* open = new QVBoxLayout(m_openingBox);
    open->setContentsMargins(0, 0, 0, 0);
    open->addWidget(new SectionHeader(QStringLiteral("Opening stock (optional)")));
    auto* cardBody = new QWidget;
    auto* cardCol = new QVBoxLayout(cardBody);
    cardCol->setContentsMargins(0, 0, 0, 0);
    cardCol->setSpacing(4);
    // One opening quantity per level, stored in m._openQty under the level's kind; syncPrice hides
    // the fields of levels that do not exist.
    for (const QString& kind : {kPackKind, kStripKind, kUnitKind}) {
        FormField* f = decimalField([this, kind](const QString& t) { m._openQty[kind] = t; });
        m_openFields.insert(kind, f);
        cardCol->addWidget(f);
    }
    auto* batchRow = new QHBoxLayout;
    batchRow->setSpacing(12);
    m_batch = FormField::make(FieldKind::text, QStringLiteral("Batch no (optional)"));
    m_batch->lineEdit()->setMaxLength(80);
    connect(m_batch->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        m._openBatch = t;
        changed();
    });
    batchRow->addWidget(m_batch, 1);
    m_expiry = new DateField(
        QStringLiteral("Expiry date (optional)"), m._openExpiry,
        [this] {
            // The screen and the current expiry are passed as arguments, not captured, so they
            // live in the coroutine frame after the lambda object is gone; the QPointer catches a
            // screen closed while the picker is open.
            QPointer<MedicineFormScreen> self(this);
            startDetached([](QPointer<MedicineFormScreen> screen, std::optional<QDate> current) -> QCoro::Task<> {
                if (!screen) co_return;
                QCoro::Task<std::optional<QDate>> picking = pickExpiryDate(screen, current);
                const std::optional<QDate> day = co_await std::move(picking);
                // A cancelled pick, or a screen gone meanwhile, changes nothing.
                if (!screen || !day) co_return;
                screen->m._openExpiry = day;
                screen->changed();
            }(self, m._openExpiry));
        },
        [this] {
            // Clearing the expiry goes through changed() like any other edit.
            m._openExpiry.reset();
            changed();
        });
    batchRow->addWidget(m_expiry, 1, Qt::AlignTop);
    cardCol->addLayout(batchRow);
    open->addWidget(new AppCard(cardBody));
    col->addWidget(m_openingBox);
    return page;
}

void MedicineFormScreen::syncPrice() {
    const QString currency = Session::instance().currency();
    const PackLevel sell = m._sellLevel();
    const PackLevel buy = m._buyLevel();
    putText(m_price->lineEdit(), m._price);
    // Names the sell level, e.g. "Sale price per Strip", followed by the currency in brackets.
    m_price->labelText()->setText(
        kasro::tr(QStringLiteral("Sale price per {unit}"), Json{{"unit", kasro::tr(sell.name())}}) +
        QStringLiteral(" (") + currency + QStringLiteral(")"));
    // The help line gives the price at the other levels, worked out by the model from the typed
    // value.
    m_price->setHelp(m._otherRates(m._price, sell, currency));
    m_cost->setVisible(m._showCost());
    putText(m_cost->lineEdit(), m._cost);
    // A "made" item's cost is the cost to make it, so the label drops the level and no other rates
    // are shown.
    const bool made = m._kind == QLatin1String("made");
    m_cost->labelText()->setText(
        (made ? kasro::tr(QStringLiteral("Cost to make (optional)"))
              : kasro::tr(QStringLiteral("Cost per {unit}"), Json{{"unit", kasro::tr(buy.name())}})) +
        QStringLiteral(" (") + currency + QStringLiteral(")"));
    m_cost->setHelp(made ? QString() : m._otherRates(m._cost, buy, currency));
    putText(m_reorder->lineEdit(), m._reorder);
    m_reorder->labelText()->setText(
        kasro::tr(QStringLiteral("Reorder at ({unit})"), Json{{"unit", kasro::tr(m._unit)}}));
    m_reorder->setHelp(m.reorderNote());
    m_activeRow->setVisible(m._isEdit());
    m_active->setChecked(m._active);

    m_openingBox->setVisible(m._showOpening());
    const PackLevels levels = m._levels();
    // Each opening field shows only when its level exists; with one level the label reads like
    // "Quantity (tablet)", with more just the level's name.
    for (const QString& kind : {kPackKind, kStripKind, kUnitKind}) {
        FormField* f = m_openFields.value(kind);
        const auto it =
            std::find_if(levels.begin(), levels.end(), [&](const PackLevel& l) { return l.kind() == kind; });
        f->setVisible(it != levels.end());
        if (it == levels.end()) continue;
        f->labelText()->setText(
            levels.size() >= 2 ? kasro::tr(it->name())
                               : kasro::tr(QStringLiteral("Quantity ({unit})"), Json{{"unit", kasro::tr(it->name())}}));
        putText(f->lineEdit(), m._openQty.value(kind));
    }
    putText(m_batch->lineEdit(), m._openBatch);
    // The expiry field needs the expiry feature; the batch number field is always shown within the
    // opening box.
    m_expiry->setVisible(hasFeature(QStringLiteral("expiry")));
    m_expiry->setValue(m._openExpiry);
}

// ---------------------------------------------------------------- Sizes, colours

QWidget* MedicineFormScreen::buildOptions() {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(formSwitchRow(QStringLiteral("Sizes, colours and options"),
                                 QStringLiteral("Each choice becomes its own product with its own stock and barcode"),
                                 &m_optsSwitch));
    // A family member keeps its options: the model ignores the press, and the next sync sets the
    // switch back to the model's value.
    connect(m_optsSwitch, &QAbstractButton::clicked, this, [this](bool on) {
        // A family member stays in its family.
        if (!m._inGroup()) m._optsOn = on;
        changed();
    });
    m_optionsBody = new QWidget;
    auto* body = new QVBoxLayout(m_optionsBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    m_ownPick = new KitText(QString(), TextStyle{13.5, 600, 0, 0, &AppColors::inkSoft});
    m_ownPick->setTranslated(false);
    body->addWidget(m_ownPick);
    // Locked choices come from the model; syncOptions passes both again on every sync.
    m_optionsEditor = new OptionsEditor(
        m._opts,
        [this](ProductOptions options) {
            m._opts = std::move(options);
            changed();
        },
        m._locked());
    body->addWidget(m_optionsEditor);
    auto* summaryBody = new QWidget;
    auto* summaryCol = new QVBoxLayout(summaryBody);
    summaryCol->setContentsMargins(0, 0, 0, 0);
    m_summary = new KitText(QString(), TextStyle{13.5, 600, 0, 1.35, &AppColors::teal700});
    m_summary->setTranslated(false);
    m_summary->setMinimumWidth(1);
    summaryCol->addWidget(m_summary);
    body->addWidget(new AppCard(summaryBody, CardOptions{.color = &AppColors::teal50}));
    col->addWidget(m_optionsBody);
    return new AppCard(inner);
}

void MedicineFormScreen::syncOptions() {
    m_optsSwitch->setChecked(m._optsOn);
    m_optsSwitch->setEnabled(!m._inGroup());
    m_optionsBody->setVisible(m._optsOn);
    // The product's own pick, shown as e.g. "This product: Size M, Colour Red".
    const Pick own = m._ownPick();
    m_ownPick->setVisible(!own.isEmpty());
    if (!own.isEmpty()) {
        QStringList parts;
        for (const auto& [name, value] : own) parts << name + QLatin1Char(' ') + value;
        m_ownPick->setText(kasro::tr(QStringLiteral("This product")) + QStringLiteral(": ") +
                           parts.join(QStringLiteral(", ")));
    }
    m_optionsEditor->setOptions(m._opts, m._locked());
    // Three cases: no new combinations gives a prompt; all combinations within
    // MedicineFormModel::kMaxCombos list the new names; more than that asks for two goes.
    const QList<Pick> combos = m._combos();
    const QList<Pick> fresh = m._newCombos();
    QString summary;
    if (fresh.isEmpty()) {
        summary = kasro::tr(m._isEdit() ? QStringLiteral("Pick a new size, colour or choice to make more products.")
                                        : QStringLiteral("Type at least one size or colour."));
    } else if (combos.size() <= MedicineFormModel::kMaxCombos) {
        // Names are built from the base name, with "..." standing in until one is typed; at most
        // eight are listed, then " ...".
        const QString base = m._baseName().isEmpty() ? QStringLiteral("...") : m._baseName();
        QStringList names;
        for (qsizetype i = 0; i < fresh.size() && i < 8; ++i) names << variantName(base, fresh[i]);
        summary = kasro::tr(QStringLiteral("Makes {n} products"), Json{{"n", fresh.size()}}) + QStringLiteral(": ") +
                  names.join(QStringLiteral(", ")) + (fresh.size() > 8 ? QStringLiteral(" ...") : QString());
    } else {
        summary = kasro::tr(QStringLiteral("That is more than 60. Make them in two goes."));
    }
    m_summary->setText(summary);
}

// ---------------------------------------------------------------- bottom bar and steps

QWidget* MedicineFormScreen::buildBottomBar() {
    m_bottom = new QWidget;
    m_bottom->setObjectName(QStringLiteral("formBottomBar"));
    auto* row = new QHBoxLayout(m_bottom);
    row->setContentsMargins(16, 10, 16, 12);
    row->setSpacing(10);
    m_stock =
        new KitButton(QStringLiteral("Add and buy stock"), QStringLiteral("add_shopping_cart"), outlinedButtonStyle);
    // Saves, then on success closes the form and opens the purchase form for the product (_save
    // with andStock).
    m_stock->setOnPressed([this] { startDetached(_save(true)); });
    m_back = new KitButton(QStringLiteral("Back"), QStringLiteral("arrow_back"), outlinedButtonStyle);
    // Back and Next step one tab; showTab ignores a step past either end.
    m_back->setOnPressed([this] { showTab(m.shownTab() - 1); });
    m_next = new KitButton(QStringLiteral("Next"), QStringLiteral("arrow_forward"), outlinedButtonStyle);
    m_next->setOnPressed([this] { showTab(m.shownTab() + 1); });
    m_save = new BusyButton(
        m._isEdit() ? QStringLiteral("Save changes") : QStringLiteral("Add product"),
        [this] { startDetached(_save(false)); }, false, QStringLiteral("check"));
    // They may be squeezed while the window narrows: their words then give way to icons (sync).
    for (KitButton* b : {m_stock, m_back}) b->setSizePolicy(QSizePolicy::Preferred, b->sizePolicy().verticalPolicy());
    // The stock and back buttons were given a preferred horizontal policy so they may shrink below
    // their hint while the window narrows.
    row->addWidget(m_stock);
    row->addWidget(m_back);
    row->addStretch(1);
    row->addWidget(m_next);
    row->addWidget(m_save);
    return m_bottom;
}

void MedicineFormScreen::syncBottomBar() {
    const int shown = m.shownTab();
    const int count = int(m._tabs().size());
    // The stock button shows only on the first tab and when the model offers it given the
    // purchases.add permission.
    m_stock->setVisible(shown == 0 && m._offersStock(Session::instance().can(QStringLiteral("purchases.add"))));
    m_stock->setEnabled(!m._saving);
    m_back->setVisible(shown > 0);
    m_next->setVisible(shown < count - 1);
    m_save->setBusy(m._saving);
    // With new combinations to make, the save label reads e.g. "Make 3 products", already
    // translated; otherwise its fixed label is translated by the button.
    if (const qsizetype made = m._newCombos().size(); made > 0) {
        m_save->setTranslated(false);
        m_save->setLabel(kasro::tr(QStringLiteral("Make {n} products"), Json{{"n", made}}));
    } else {
        m_save->setTranslated(true);
        m_save->setLabel(m._isEdit() ? QStringLiteral("Save changes") : QStringLiteral("Add product"));
    }
    // Narrow: the first two are icons with their words as tooltips.
    const bool narrow = barIsNarrow();
    // Narrow: the first two buttons lose their words, which move to tooltips; m_narrowBar is
    // remembered so resizeEvent re-syncs only when this flips.
    m_stock->setLabel(narrow ? QString() : QStringLiteral("Add and buy stock"));
    m_back->setLabel(narrow ? QString() : QStringLiteral("Back"));
    m_stock->setToolTip(narrow ? kasro::tr(QStringLiteral("Add and buy stock")) : QString());
    m_back->setToolTip(narrow ? kasro::tr(QStringLiteral("Back")) : QString());
    m_narrowBar = narrow;
}

bool MedicineFormScreen::barIsNarrow() const {
    // The bar spans the page: the page's width holds already while the page is being resized, the
    // bar's only once the layout has run.
    const int width = this->width();
    // The page's width is used since it is already current during a resize, while the bar's is set
    // only after layout.
    if (width < kFormNarrowBar) return true;
    // Also when the words would not fit beside the others (long translations).
    auto full = [](const KitButton* b, const QString& label) {
        const ButtonStyle& st = b->buttonStyle();
        // A button's full width: padding on both sides, the icon, the gap and the translated
        // label's advance in the button's font.
        return st.paddingH * 2 + st.iconPx + st.iconGap +
               QFontMetricsF(uiFont(st.fontPx, st.weight)).horizontalAdvance(kasro::tr(label));
    };
    const int shown = m.shownTab();
    const bool stock = shown == 0 && m._offersStock(Session::instance().can(QStringLiteral("purchases.add")));
    // Next and save are always counted at their size hints; stock and back are added at full width
    // only when they would be shown, e.g. on tab 0 with stock offered, back is left out.
    double needed = 32 + m_next->sizeHint().width() + m_save->sizeHint().width() + 30;
    if (stock) needed += full(m_stock, QStringLiteral("Add and buy stock"));
    if (shown > 0) needed += full(m_back, QStringLiteral("Back"));
    return needed > width;
}

// Out-of-range indexes (Back on the first tab, Next on the last) are ignored.
void MedicineFormScreen::showTab(int index) {
    const int count = int(m._tabs().size());
    if (index < 0 || index >= count) return;
    m._tab = index;
    changed();
}

// Widget signals fired by sync's own writes arrive here while m_syncing is set and are dropped.
void MedicineFormScreen::changed() {
    if (m_syncing) return;
    sync();
}

// Clearing both keys makes the next sync rebuild the footer and the level table.
void MedicineFormScreen::retranslate() {
    m_footerKey.clear();
    m_levelTableKey.clear();
}

// The guard makes sync non-reentrant: every widget write below may signal back into changed(),
// which returns at once.
void MedicineFormScreen::sync() {
    if (m_syncing) return;
    m_syncing = true;
    const QList<FormStep> tabs = m._tabs();
    QList<FormTabBar::Tab> bar;
    for (const FormStep& t : tabs) bar << FormTabBar::Tab{t.label, t.required, t.done};
    const int shown = m.shownTab();
    m_tabBar->setTabs(bar, shown);
    // The model's shown tab picks the one step page left visible.
    const QString key = tabs.at(shown).key;
    for (auto it = m_steps.cbegin(); it != m_steps.cend(); ++it) it.value()->setVisible(it.key() == key);
    syncDetails();
    syncUnits();
    syncPrice();
    syncOptions();
    syncBottomBar();
    // Scrolls to the top only when the shown tab changes, not on every edit.
    if (shown != m_shownTab) {
        m_shownTab = shown;
        m_scroll->verticalScrollBar()->setValue(0);
    }
    m_syncing = false;
}

void MedicineFormScreen::resizeEvent(QResizeEvent* event) {
    PageFrame::resizeEvent(event);
    // Re-syncs only when the bar switches between narrow and full, and only once the bar exists.
    if (m_bottom && barIsNarrow() != m_narrowBar) sync();
}

// ---------------------------------------------------------------- data

QCoro::Task<> MedicineFormScreen::_loadCategories() {
    // The QPointer catches a form closed while the request waits; a failed request leaves the
    // strip as it is.
    QPointer<MedicineFormScreen> self(this);
    Json answer;
    try {
        QCoro::Task<Json> loading = ApiClient::instance().get(QStringLiteral("/categories"));
        answer = co_await std::move(loading);
    } catch (...) {
        co_return;  // the strip stays as it is
    }
    if (!self) co_return;
    m._categories = asList(answer);
    sync();
}

// Asks for a name in a sheet, posts it, reloads the categories and selects the new one.
QCoro::Task<> MedicineFormScreen::_newCategory() {
    QPointer<MedicineFormScreen> self(this);
    std::function<QWidget*(AppSheet*)> builder = [](AppSheet* sheet) -> QWidget* {
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(20, 18, 20, 16);
        col->setSpacing(10);
        col->addWidget(new KitText(QStringLiteral("New category"), TextStyle{17, 700}));
        FormField* field = FormField::make(FieldKind::text, QStringLiteral("Category name"));
        field->setObjectName(QStringLiteral("categoryName"));
        field->lineEdit()->setMaxLength(120);
        capitalizeWords(field->lineEdit());
        col->addWidget(field);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new KitButton(QStringLiteral("Cancel"), QString(), textButtonStyle);
        cancel->setObjectName(QStringLiteral("categoryCancel"));
        auto* add = new KitButton(QStringLiteral("Add"), QString(), filledButtonStyle);
        add->setObjectName(QStringLiteral("categoryAdd"));
        buttons->addWidget(cancel);
        buttons->addWidget(add);
        col->addLayout(buttons);
        // The handlers hold the sheet through a QPointer, so a press after the sheet is gone does
        // nothing.
        QPointer<AppSheet> s(sheet);
        cancel->setOnPressed([s] {
            if (s) s->dismiss();
        });
        QLineEdit* edit = field->lineEdit();
        // Both Add and Enter close the sheet with the trimmed name.
        auto done = [s, edit] {
            if (s) s->closeWith(edit->text().trimmed());
        };
        add->setOnPressed(done);
        EnterMovesFocus::setDefaultButton(body, add);
        QObject::connect(edit, &QLineEdit::returnPressed, edit, done);
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        return body;
    };
    QCoro::Task<std::optional<QString>> asking = showAppSheet<QString>(this, builder, SheetOptions{.maxWidth = 420});
    const std::optional<QString> name = co_await std::move(asking);
    // Stops on a closed form, a cancelled sheet or a blank name.
    if (!self || !name || name->trimmed().isEmpty()) co_return;
    const QString typed = name->trimmed();
    std::function<QCoro::Task<Json>()> request = [typed] {
        Json body = Json::object();
        body["name"] = typed;
        body["description"] = QString();
        return ApiClient::instance().post(QStringLiteral("/categories"), body);
    };
    QCoro::Task<std::optional<Json>> posting = apiCall<Json>(this, request);
    const std::optional<Json> made = co_await std::move(posting);
    if (!self || !made) co_return;
    // The categories are reloaded first, so the new one is in the strip before it is selected.
    QCoro::Task<> loading = self->_loadCategories();
    co_await std::move(loading);
    if (!self) co_return;
    const Json answer = asMap(*made);
    // Selects the uid from the post's answer; without one, no category is selected.
    m._category = answer.contains("uid") ? textOf(answer["uid"]) : QString();
    sync();
}

QCoro::Task<> MedicineFormScreen::_save(bool andStock) {
    // A second press while a save runs is ignored.
    if (m._saving) co_return;
    const std::optional<SaveRefusal> refusal = m._check();
    // A refused save syncs so the model's field errors show; the toast appears only when the
    // refusal carries a message.
    if (refusal) {
        sync();
        if (!refusal->toast.isEmpty()) showToast(this, refusal->toast, {.error = true});
        co_return;
    }
    // New option combinations save through _saveVariants instead of a single POST or PUT.
    if (!m._newCombos().isEmpty()) {
        QCoro::Task<> making = _saveVariants(m._body());
        co_await std::move(making);
        co_return;
    }
    SaveJob job;
    job.isEdit = m._isEdit();
    job.uid = asStr(m._m.value("uid", Json()));
    job.body = m._body();
    job.photo = m._photo;
    job.returnRecord = m.args().returnRecord;
    // Set and synced before the request, so the save button shows busy and the stock button is
    // disabled while it runs.
    m._saving = true;
    sync();
    QPointer<MedicineFormScreen> self(this);
    // The job is copied into the request, so sendProduct works from values, not from the form.
    std::function<QCoro::Task<Json>()> request = [job] { return sendProduct(job); };
    QCoro::Task<std::optional<Json>> sending = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await std::move(sending);
    if (!self) co_return;
    m._saving = false;
    sync();
    // An empty answer leaves the form open with everything as typed.
    if (!answer) co_return;  // refused: everything stays as typed
    const Json& a = *answer;
    // A photo warning shows as an error toast, but the save itself still counts as done.
    if (a["warning"].is_string()) showToast(this, asStr(a["warning"]), {.error = true});
    showToast(this, job.isEdit ? QStringLiteral("Product updated.") : QStringLiteral("Product added."));
    // The stack is taken before the form closes, and the purchase form opens on it with the saved
    // product's uid.
    if (andStock) {
        PageStack* stack = PageStack::of(this);
        const QString uid = asStr(a["uid"]);
        PageStack::closePage(this, true);
        // The purchase form takes the form's place on the same stack.
        if (stack) startScreen(stack, QStringLiteral("purchases.add"), Json{{"product", toStd(uid)}});
        co_return;
    }
    // With returnRecord the page closes with the re-read record, else with true.
    PageStack::closePage(this, job.returnRecord ? QVariant::fromValue(a["result"]) : QVariant(true));
}

// Only for a family member: finds the family's existing combinations so the model can keep them
// from being made again.
QCoro::Task<> MedicineFormScreen::_loadGroup() {
    if (!m._inGroup()) co_return;
    QPointer<MedicineFormScreen> self(this);
    const QString base = m._baseName();
    const QString group = m._group();
    QList<Pick> picks;
    // Turned-off members count too: their combinations exist and may not be made again.
    const QStringList filters{QString(), QStringLiteral("inactive")};
    // Two searches by base name, up to 500 records each, the second with the inactive filter; any
    // failure ends the load without touching the model.
    for (const QString& filter : filters) {
        ApiClient::Query query{{QStringLiteral("q"), base},
                               {QStringLiteral("catalog"), QStringLiteral("0")},
                               {QStringLiteral("limit"), QStringLiteral("500")}};
        if (!filter.isEmpty()) query.insert(QStringLiteral("filter"), filter);
        Json answer;
        try {
            QCoro::Task<Json> loading = ApiClient::instance().get(QStringLiteral("/medicines"), query);
            answer = co_await std::move(loading);
        } catch (...) {
            co_return;  // the record's own options stand for the family
        }
        if (!self) co_return;
        // A non-array answer is skipped and the other search still counts.
        if (!answer.is_array()) continue;
        for (const Json& record : answer) {
            if (!record.is_object()) continue;
            // Only records of the same variant_group with an options.pick object contribute a
            // pick.
            if (textOf(record.value("variant_group", Json())) != group) continue;
            const Json options = record.value("options", Json());
            if (!options.is_object() || !options.value("pick", Json()).is_object()) continue;
            picks.append(pickFrom(options["pick"]));
        }
    }
    // The model takes the collected picks from both searches at once.
    m._takeGroup(std::move(picks));
    sync();
}

namespace {

// A fresh 8-digit stamp for the generated barcodes, never the one that was refused.
QString freshStamp(const QString& refused) {
    // Normally the stamp of the current time; when that equals the refused one, the refused stamp
    // plus one, wrapped at eight digits: "00001234" gives "00001235", "99999999" gives "00000000".
    const QString now = MedicineFormModel::skuStamp(Clock::nowMs());
    if (now != refused) return now;
    return QString::number((refused.toLongLong() + 1) % 100000000).rightJustified(8, QLatin1Char('0'));
}

}  // namespace

QCoro::Task<> MedicineFormScreen::_saveVariants(Json body) {
    QPointer<MedicineFormScreen> self(this);
    const QList<Pick> combos = m._newCombos();
    const QString base = m._baseName();
    const ProductOptions options = m._storedOptions();
    const qint64 nowMs = Clock::nowMs();
    QString group = m._group();
    // The clock tells milliseconds: the microseconds are made up.
    if (group.isEmpty()) group = MedicineFormModel::familyId(nowMs * 1000 + QRandomGenerator::global()->bounded(1000));
    QString stamp = MedicineFormModel::skuStamp(nowMs);
    const std::optional<QString> photo = m._photo;
    // Opening stock is dropped from the shared body, so no variant is created with stock.
    body.erase("opening");
    m._saving = true;
    sync();

    // On an edit the product itself joins the family first with its own pick; a failed PUT ends
    // the whole save with nothing made, and its photo's outcome is ignored.
    if (m._isEdit()) {
        const QString uid = asStr(m._m.value("uid", Json()));
        Json put = body;
        put["variant_group"] = group;
        put["options_json"] = optionsJson(base, m._ownPick(), options);
        std::function<QCoro::Task<Json>()> request = [uid, put] {
            return ApiClient::instance().put(QStringLiteral("/medicines/") + uid, put);
        };
        QCoro::Task<std::optional<Json>> sending = apiCall<Json>(this, request);
        const std::optional<Json> answer = co_await std::move(sending);
        if (!self) co_return;
        if (!answer) {
            m._saving = false;
            sync();
            co_return;
        }
        // A picture chosen for this product is its own too.
        QCoro::Task<std::optional<QString>> picturing = saveItemPhoto(QStringLiteral("m"), uid, photo);
        (void)co_await std::move(picturing);
        if (!self) co_return;
    }

    // The counts and messages are gathered across all combinations and reported once at the end.
    int made = 0;
    std::optional<QString> failure;  // the last failure other than a refusal as a duplicate
    std::optional<QString> refusal;  // the last refusal as a duplicate
    for (int i = 0; i < combos.size(); ++i) {
        // Each variant copies the body with its own name, a SKU from the stamp and its index, and
        // the family id.
        Json one = body;
        one["name"] = variantName(base, combos[i]);
        one["sku"] = MedicineFormModel::variantSku(stamp, i);
        // Strip and pack barcodes are cleared so the variants do not share them.
        one["strip_barcode"] = QString();
        one["pack_barcode"] = QString();
        one["variant_group"] = group;
        one["options_json"] = optionsJson(base, combos[i], options);
        bool retried = false;
        bool again = true;
        // Runs once, or twice when the first try hits a duplicate of the SKU just generated.
        while (again) {
            again = false;
            const QString sku = asStr(one["sku"]);
            try {
                QCoro::Task<Json> posting = ApiClient::instance().post(QStringLiteral("/medicines"), one);
                const Json raw = co_await std::move(posting);
                const Json answer = asMap(raw);
                const QString uid = answer.contains("uid") ? textOf(answer["uid"]) : QString();
                QCoro::Task<std::optional<QString>> picturing = saveItemPhoto(QStringLiteral("m"), uid, photo);
                (void)co_await std::move(picturing);
                // Counted once the post succeeds, whatever the photo's outcome.
                ++made;
            } catch (const ApiException& e) {
                // A failure other than a 409 is kept and the loop moves on to the next
                // combination.
                if (e.status != 409) {
                    failure = e.message;
                } else if (!retried && e.message.contains(sku)) {
                    // Another save took these barcodes in the same moment: once more with a fresh stamp.
                    retried = true;
                    again = true;
                    // The new stamp is kept, so this combination and every later one use SKUs from
                    // it.
                    stamp = freshStamp(stamp);
                    one["sku"] = MedicineFormModel::variantSku(stamp, i);
                } else {
                    // A 409 that is not about this SKU, or one after the retry, is kept as the
                    // duplicate refusal.
                    refusal = e.message;
                }
            } catch (const std::exception& e) {
                // Other errors keep their text, and unknown ones a general message; each
                // overwrites the previous failure.
                failure = QString::fromUtf8(e.what());
            } catch (...) {
                failure = ApiException::generalMessage();
            }
        }
    }

    // The form may have closed while the posts ran.
    if (!self) co_return;
    m._saving = false;
    sync();
    if (failure) showToast(this, *failure, {.error = true});
    // Any variant made closes the form with true, even when some failed; when none was made, the
    // refusal is shown only if no other failure was already shown, and the form stays as typed.
    if (made > 0) {
        showToast(this, kasro::tr(QStringLiteral("{n} products made, each with its own barcode"), Json{{"n", made}}));
        PageStack::closePage(this, true);
        co_return;
    }
    // Nothing was made: say why and keep everything as typed.
    if (!failure && refusal) showToast(this, *refusal, {.error = true});
}

}  // namespace kasro

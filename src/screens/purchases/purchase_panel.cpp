// The product panel of the Add stock page and its line cards.
#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app_state/session.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/stock_text.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/purchases/purchase_form_screen.h"
#include "screens/purchases/purchase_parts.h"
#include "screens/screens.h"
#include "widgets/ancestor.h"
#include "widgets/fonts.h"
#include "widgets/item_icon.h"
#include "widgets/kit_button.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// Tonal teal button look for the panel's buttons; with iconOnly the button is a 40 by 40 square
// with no side padding and a 22 px icon, otherwise only its height is held at 40 and the width
// follows the label.
ButtonStyle purchaseTonal(bool iconOnly) {
    ButtonStyle s;
    s.background = [] { return AppColors::teal100(); };
    s.foreground = [] { return AppColors::teal800(); };
    s.disabledBackground = [] { return AppColors::lineSoft(); };
    s.disabledForeground = [] { return AppColors::muted(); };
    s.minimumSize = {iconOnly ? 40 : 0, 40};
    if (iconOnly) {
        s.paddingH = 0;
        s.iconGap = 0;
        s.iconPx = 22;
    }
    return s;
}

// Small muted close glyph for the card's clear and custom-batch buttons: a 28 px square with an 18
// px icon and no padding; only foreground colours are set here.
ButtonStyle purchaseCloseStyle() {
    ButtonStyle s;
    s.foreground = [] { return AppColors::muted(); };
    s.disabledForeground = [] { return AppColors::lineSoft(); };
    s.minimumSize = {28, 28};
    s.paddingH = 0;
    s.iconGap = 0;
    s.iconPx = 18;
    s.radius = -1;
    return s;
}

// Writes only when the text differs, so a sync that pushes back what the user just typed leaves
// the cursor where it was; setText does not emit textEdited, so this never feeds back into the
// edit handlers.
void putLineText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) edit->setText(text);
}

// One height shared by the expiry box, the combos, the line edits and the batch stack, so every
// field in a card lines up.
constexpr int kPurchaseFieldHeight = 36;

}  // namespace

// ---- the box

PurchaseBox::PurchaseBox(QWidget* parent) : QAbstractButton(parent) {
    // Acts as a button so a click opens the expiry picker; it repaints on theme change because its
    // colours come from AppColors at paint time.
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kPurchaseFieldHeight);
    onThemeChanged(this, [this] { update(); });
}

// Returns early when nothing changed, since sync calls this on every state change; updateGeometry
// is needed because the minimum size hint depends on the text width.
void PurchaseBox::setShown(const QString& text, bool placeholder, bool bad) {
    if (text == m_text && placeholder == m_placeholder && bad == m_bad) return;
    m_text = text;
    m_placeholder = placeholder;
    m_bad = bad;
    updateGeometry();
    update();
}

// Never asks for less than 110 wide, so a short text like a placeholder still gives a usable box.
QSize PurchaseBox::sizeHint() const { return minimumSizeHint().expandedTo({110, kPurchaseFieldHeight}); }

QSize PurchaseBox::minimumSizeHint() const {
    // The text's room as painted: 10 before it, 28 after it for the icon.
    const int text = int(std::ceil(QFontMetricsF(uiFont(13, 500)).horizontalAdvance(m_text)));
    // Room is text plus 10 px before it, 28 px for the calendar icon and 2 px of border, for
    // example a 60 px date gives 100, which sizeHint then raises to 110.
    return {text + 10 + 28 + 2, kPurchaseFieldHeight};
}

void PurchaseBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a 1 px pen on whole pixels and keeps the border inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(
        QPen(m_bad ? AppColors::red500() : (hasFocus() ? AppColors::teal600() : AppColors::line()), m_bad ? 1.5 : 1));
    p.setBrush(AppColors::panel());
    p.drawRoundedRect(r, 8, 8);
    p.setFont(uiFont(13, 500));
    p.setPen(m_placeholder ? AppColors::muted() : (m_bad ? AppColors::redInk() : AppColors::ink()));
    // The text area matches minimumSizeHint: 10 px inset on the left and 28 px kept free on the
    // right for the icon, and long text is elided rather than overlapping it.
    const QRect textRect = rect().adjusted(10, 0, -28, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(m_text, Qt::ElideRight, textRect.width()));
    // The 18 px icon sits 26 px from the right edge, vertically centred: at the fixed height of 36
    // it starts at y 9.
    paintIcon(p, QRectF(width() - 26, (height() - 18) / 2.0, 18, 18), QStringLiteral("event"), 18, AppColors::muted());
}

// ---- the line card

PurchaseLineCard::PurchaseLineCard(PurchaseFormScreen* form, Json product, bool wide, QWidget* parent)
    : QWidget(parent),
      m_form(form),
      m_product(std::move(product)),
      m_uid(textOf(fieldOf(m_product, "uid"))),
      m_wide(wide) {
    // Each card is named after its product's uid, so it can be looked up by name.
    setObjectName(QStringLiteral("prow-") + m_uid);
    setAttribute(Qt::WA_StyledBackground, false);
    // Whether the product has more than one pack level decides whether the card gets a unit combo
    // at all; that choice is fixed for the life of the card.
    PurchaseEntry& l = m_form->_entryOf(m_product);
    const bool multi = !l.oneLevel();

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 14, 12);
    col->setSpacing(10);

    // ---- header
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    // Page 0 shows the product icon and page 1 a check mark; sync switches to page 1 while the
    // line is on.
    m_mark = new QStackedWidget;
    m_mark->setFixedSize(26, 26);
    m_icon = ItemIcon::of(m_product, QStringLiteral("m"), kItemFallbackGlyph, 26);
    m_mark->addWidget(m_icon);
    m_mark->addWidget(new IconGlyph(QStringLiteral("check_circle"), 24, &AppColors::teal600));
    head->addWidget(m_mark, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = new KitText(asStr(fieldOf(m_product, "name")), TextStyle{14.5, 700});
    m_name->setTranslated(false);
    m_name->setFit(KitText::Fit::Elide);
    // Sizes of one product differ at the end of their names.
    m_name->setElideMode(Qt::ElideMiddle);
    m_stock = new KitText(QString(), TextStyle{12, 500});
    m_stock->setTranslated(false);
    m_stock->setFit(KitText::Fit::Elide);
    names->addWidget(m_name);
    names->addWidget(m_stock);
    head->addLayout(names, 1);
    m_included = new Pill(QStringLiteral("Included"), Tone::ok, QStringLiteral("check"));
    head->addWidget(m_included, 0, Qt::AlignVCenter);
    m_total = new KitText(QString(), TextStyle{14.5, 800});
    m_total->setTranslated(false);
    head->addWidget(m_total, 0, Qt::AlignVCenter);
    m_clear = new KitButton(QString(), QStringLiteral("close"), purchaseCloseStyle());
    m_clear->setFixedSize(28, 28);
    m_clear->setFocusPolicy(Qt::NoFocus);
    // The buttons keep a guarded pointer and a copy of the uid, so a press arriving after the form
    // is gone does nothing instead of using a dangling pointer.
    QPointer<PurchaseFormScreen> form_(m_form);
    const QString uid = m_uid;
    m_clear->setOnPressed([form_, uid] {
        if (form_) form_->_clear(uid);
    });
    head->addWidget(m_clear, 0, Qt::AlignVCenter);
    col->addLayout(head);

    // ---- batch
    m_batchStack = new QStackedWidget;
    m_batchStack->setFixedHeight(kPurchaseFieldHeight);
    m_batch = new KitCombo(kPurchaseFieldHeight);
    m_batch->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_batch->setMinimumContentsLength(6);
    // The combo's data holds "new", an earlier batch uid or "custom"; an entry with empty data is
    // treated as "new".
    connect(m_batch, &QComboBox::activated, this, [this](int index) {
        const QString value = m_batch->itemData(index).toString();
        m_form->_pickBatch(m_uid, value.isEmpty() ? QStringLiteral("new") : value);
    });
    m_batchStack->addWidget(m_batch);
    auto* custom = new QWidget;
    auto* customRow = new QHBoxLayout(custom);
    customRow->setContentsMargins(0, 0, 0, 0);
    customRow->setSpacing(4);
    m_batchNo = new QLineEdit;
    m_batchNo->setMaxLength(80);
    m_batchNo->setFixedHeight(kPurchaseFieldHeight);
    m_batchNo->setFont(uiFont(13.5, 500));
    // The typed batch number only goes into the entry; the form is not asked to refresh for it.
    connect(m_batchNo, &QLineEdit::textEdited, this, [this](const QString& text) { line().batchNoField = text; });
    m_batchNoClose = new KitButton(QString(), QStringLiteral("close"), purchaseCloseStyle());
    m_batchNoClose->setFixedSize(28, 28);
    m_batchNoClose->setFocusPolicy(Qt::NoFocus);
    // Closing the custom batch field returns the line to a new batch, which sync shows by flipping
    // the stack back to the combo.
    m_batchNoClose->setOnPressed([form_, uid] {
        if (form_) form_->_pickBatch(uid, QStringLiteral("new"));
    });
    customRow->addWidget(m_batchNo, 1);
    customRow->addWidget(m_batchNoClose);
    m_batchStack->addWidget(custom);

    // ---- numbers
    m_qty = numberEdit();
    m_qty->setObjectName(QStringLiteral("qty"));
    // Each numeric edit stores its raw text in the entry and then calls changed, which refreshes
    // the whole form, including this card's totals and conversion line.
    connect(m_qty, &QLineEdit::textEdited, this, [this](const QString& text) {
        line().qtyField = text;
        m_form->changed();
    });
    if (multi) {
        m_unit = new KitCombo(kPurchaseFieldHeight);
        m_unit->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_unit->setMinimumContentsLength(5);
        // Item data is the pack level's size; a missing or non-positive size falls back to level
        // 1.
        connect(m_unit, &QComboBox::activated, this, [this](int index) {
            const qint64 size = m_unit->itemData(index).toLongLong();
            line().setLevel(size > 0 ? size : 1);
            m_form->changed();
        });
    }
    // Builds a currency label plus number edit; every currency label is collected so sync can
    // write the session's currency into all of them.
    auto money = [this](QLineEdit** out) {
        auto* box = new QWidget;
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* currency = new KitText(QString(), TextStyle{12.5, 600, 0, 0, &AppColors::muted});
        currency->setTranslated(false);
        m_currency << currency;
        *out = numberEdit();
        row->addWidget(currency);
        row->addWidget(*out, 1);
        return box;
    };
    QWidget* costBox = money(&m_cost);
    m_cost->setObjectName(QStringLiteral("cost"));
    connect(m_cost, &QLineEdit::textEdited, this, [this](const QString& text) {
        line().costField = text;
        m_form->changed();
    });
    QWidget* priceBox = money(&m_price);
    m_price->setObjectName(QStringLiteral("price"));
    connect(m_price, &QLineEdit::textEdited, this, [this](const QString& text) {
        line().priceField = text;
        m_form->changed();
    });
    m_expiry = new PurchaseBox;
    m_expiry->setObjectName(QStringLiteral("expiry"));
    // Picking a date is asynchronous, so it runs detached and only when the form still exists.
    connect(m_expiry, &QAbstractButton::clicked, this, [form_, uid] {
        if (form_) startDetached(form_->_pickExpiry(uid));
    });

    // Each control is wrapped in a captioned cell; the unit cell exists only for products with
    // several pack levels.
    QWidget* batchCell = cell(QStringLiteral("batch"), m_batchStack);
    QWidget* qtyCell = cell(QStringLiteral("qty"), m_qty);
    QWidget* unitCell = multi ? cell(QStringLiteral("unit"), m_unit) : nullptr;
    QWidget* costCell = cell(QStringLiteral("cost"), costBox);
    QWidget* priceCell = cell(QStringLiteral("price"), priceBox);
    QWidget* expiryCell = cell(QStringLiteral("expiry"), m_expiry);
    // Wide layout puts every field on one row with stretch factors; with a unit combo they are 13,
    // 8, 11, 10, 10, 10 (batch narrower to make room), otherwise 17, 10, 10, 10, 10.
    if (m_wide) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(batchCell, multi ? 13 : 17);
        row->addWidget(qtyCell, multi ? 8 : 10);
        if (unitCell) row->addWidget(unitCell, 11);
        row->addWidget(costCell, 10);
        row->addWidget(priceCell, 10);
        row->addWidget(expiryCell, 10);
        col->addLayout(row);
    } else {
        auto pair = [col](QWidget* a, QWidget* b) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(a, 1);
            if (b) row->addWidget(b, 1);
            col->addLayout(row);
        };
        col->addWidget(batchCell);
        if (multi) {
            pair(qtyCell, unitCell);
            pair(costCell, priceCell);
            pair(expiryCell, nullptr);
        } else {
            pair(qtyCell, costCell);
            pair(priceCell, expiryCell);
        }
    }

    m_conversion = new KitText(QString(), TextStyle{12.5, 700, 0, 0, &AppColors::teal800});
    m_conversion->setTranslated(false);
    col->addWidget(m_conversion);
    m_note = new KitText(QString(), TextStyle{12.5, 600});
    m_note->setFit(KitText::Fit::Wrap);
    col->addWidget(m_note);

    // A look change re-syncs so texts and colours are rebuilt from the current look.
    onLookChanged(this, [this] { sync(); });
    sync();
}

// Reuses this card for another product; the same uid is a no-op, which keeps repeated stamping of
// one product cheap.
void PurchaseLineCard::setProduct(Json product) {
    if (textOf(fieldOf(product, "uid")) == m_uid) return;
    m_product = std::move(product);
    m_uid = textOf(fieldOf(m_product, "uid"));
    m_icon->setData(ItemIcon::dataOf(m_product, QStringLiteral("m"), kItemFallbackGlyph, 26));
    m_name->setText(asStr(fieldOf(m_product, "name")));
    // Clearing the batch key forces syncBatches to rebuild, and emptying the unit combo makes
    // syncUnits refill it for the new product's levels.
    m_batchKey.clear();
    if (m_unit) m_unit->clear();
    sync();
}

// The entry is looked up on every call rather than cached, so the card always sees the form's
// current entry for its product.
PurchaseEntry& PurchaseLineCard::line() const { return m_form->_entryOf(m_product); }

QWidget* PurchaseLineCard::firstField() const {
    // Stack page 1 holds the custom batch field; on page 0 the combo is the first field.
    return m_batchStack->currentIndex() == 1 ? static_cast<QWidget*>(m_batchNo) : static_cast<QWidget*>(m_batch);
}

QWidget* PurchaseLineCard::lastField() const { return m_expiry; }

// Tab on the expiry box or Backtab on the first field lets the panel move editing to the next or
// previous card; if that hook declines, ordinary Qt focus chaining applies.
bool PurchaseLineCard::focusNextPrevChild(bool next) {
    QWidget* edge = next ? lastField() : firstField();
    if (m_stepOut && edge->hasFocus() && m_stepOut(next)) return true;
    return QWidget::focusNextPrevChild(next);
}

QLineEdit* PurchaseLineCard::numberEdit() {
    auto* edit = new QLineEdit;
    // Digits and decimal input only, at most 14 characters, so the text parsed into amounts stays
    // short.
    edit->setValidator(decimalInput());
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setPlaceholderText(QStringLiteral("0"));
    edit->setMaxLength(14);
    edit->setFixedHeight(kPurchaseFieldHeight);
    edit->setFont(uiFont(13.5, 500));
    return edit;
}

// Captions are stored by key and left empty here; sync fills and retranslates them.
QWidget* PurchaseLineCard::cell(const QString& key, QWidget* control) {
    auto* box = new QWidget;
    auto* c = new QVBoxLayout(box);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(4);
    auto* label = new KitText(QString(), TextStyle{11.5, 600, 0, 0, &AppColors::muted});
    label->setTranslated(false);
    label->setFit(KitText::Fit::Elide);
    m_labels.insert(key, label);
    c->addWidget(label);
    c->addWidget(control);
    return box;
}

// Options run: new batch first (with the next batch number when known), each earlier batch, then
// the custom choice last.
void PurchaseLineCard::syncBatches() {
    const PurchaseEntry& l = line();
    const QString currency = Session::instance().currency();
    QStringList labels;
    QStringList values;
    labels << (l.nextNo.isEmpty() ? kasro::tr(QStringLiteral("New batch"))
                                  : kasro::tr(QStringLiteral("New batch")) + QLatin1Char(' ') + l.nextNo);
    values << QStringLiteral("new");
    for (const Json& b : l.batchList) {
        labels << purchaseBatchLabel(b, l, currency);
        values << textOf(fieldOf(b, "uid"));
    }
    labels << kasro::tr(QStringLiteral("Type a batch no"));
    values << QStringLiteral("custom");
    QString current = QStringLiteral("new");
    // An earlier batch is selected only when the line is in prev mode and that uid is still
    // listed; any other case, including custom mode, selects "new".
    if (l.batchMode == QLatin1String("prev") && values.contains(l.batchUid)) current = l.batchUid;
    // The key joins labels, values and the selection with separator characters, so any change to
    // one of them forces a rebuild and anything else skips the clear and refill.
    const QString key = labels.join(QChar(0x1E)) + QChar(0x1F) + values.join(QChar(0x1E)) + QChar(0x1F) + current;
    if (key == m_batchKey) return;
    m_batchKey = key;
    // Signals stay blocked while the combo is cleared and refilled, so rebuilding it does not look
    // like a user choice.
    const QSignalBlocker quiet(m_batch);
    // The chosen batch's label shows whole ("New batch (" was all a narrow row left of it): the
    // numbers beside it give up their room first. 10 before the text, 26 after it for the chevron.
    const QString chosenLabel = labels.value(int(values.indexOf(current)));
    // A long earlier batch's label is cut at a bound rather than push the row out of its card.
    const int labelWidth = int(std::ceil(QFontMetricsF(uiFont(13, 600)).horizontalAdvance(chosenLabel)));
    // Minimum width is the chosen label's width capped at 220, plus 10 before it, 26 for the
    // chevron and 4 spare: an 80 px label gives 120 and a 300 px one gives 260.
    m_batch->setMinimumWidth(std::min(labelWidth, 220) + 10 + 26 + 4);
    m_batch->clear();
    for (int i = 0; i < labels.size(); ++i) m_batch->addItem(labels.at(i), values.at(i));
    // The current value is always among the values, since "new" always is and a previous uid was
    // checked above.
    m_batch->setCurrentIndex(int(values.indexOf(current)));
}

void PurchaseLineCard::syncUnits() {
    // Cards of single-level products have no unit combo, so there is nothing to sync.
    if (!m_unit) return;
    const PurchaseEntry& l = line();
    const QSignalBlocker quiet(m_unit);
    // Items are re-added only when the number of levels changes; their texts are rewritten each
    // time so a language change reaches them.
    if (m_unit->count() != l.packLevels.size()) {
        m_unit->clear();
        for (const PackLevel& level : l.packLevels) m_unit->addItem(QString(), level.size());
    }
    for (int i = 0; i < l.packLevels.size(); ++i) {
        const PackLevel& level = l.packLevels.at(i);
        // A level of size 1 shows only its name; a larger level shows its name and size, for
        // example a level named Strip of size 10 reads "Strip of 10".
        m_unit->setItemText(i, level.size() == 1
                                   ? kasro::tr(level.name())
                                   : kasro::tr(QStringLiteral("{name} of {size}"),
                                               Json{{"name", toStd(kasro::tr(level.name()))}, {"size", level.size()}}));
    }
    // Selects the item whose data equals the line's level size; if none matches, findData gives -1
    // and the combo shows no selection.
    m_unit->setCurrentIndex(int(m_unit->findData(l.levelSize)));
}

void PurchaseLineCard::sync() {
    // Guards against a nested call while a sync is running.
    if (m_syncing) return;
    m_syncing = true;
    const PurchaseEntry& l = line();
    const QString currency = Session::instance().currency();
    const bool on = l.on();
    const bool multi = !l.oneLevel();

    m_mark->setCurrentIndex(on ? 1 : 0);
    // Stock line: shared list, in stock (amber when low), or out of stock.
    const QString generic = asStr(fieldOf(m_product, "generic")).trimmed();
    QString stock;
    ColorFn stockColor = &AppColors::muted;
    // Stock caption cases: a catalog product reads "Shared list" in blue; positive stock shows the
    // count, amber when flagged low; otherwise "Out of stock" in red. The generic name is appended
    // after a dot.
    if (asBool(fieldOf(m_product, "catalog"))) {
        stock = kasro::tr(QStringLiteral("Shared list"));
        stockColor = &AppColors::blueInk;
    } else if (asDouble(fieldOf(m_product, "stock")) > 0) {
        // Pack products show stock through the pack-aware formatter, single-level ones as a plain
        // quantity.
        const QString count = multi ? Fmt::stockOf(m_product) : Fmt::qty(fieldOf(m_product, "stock"));
        stock = kasro::tr(QStringLiteral("{stock} in stock"), Json{{"stock", toStd(count)}});
        if (asBool(fieldOf(m_product, "is_low"))) stockColor = &AppColors::amberInk;
    } else {
        stock = kasro::tr(QStringLiteral("Out of stock"));
        stockColor = &AppColors::redInk;
    }
    if (!generic.isEmpty()) stock += QStringLiteral(" · ") + generic;
    m_stock->setText(stock);
    m_stock->setColor(stockColor);
    m_included->setVisible(on);
    m_total->setText(Fmt::money(Json(l.total()), currency));
    m_total->setColor(on ? ColorFn(&AppColors::ink) : ColorFn(&AppColors::muted));
    // The clear button is only enabled when the entry holds something to clear.
    m_clear->setEnabled(l.hasSomethingToClear());
    m_clear->setToolTip(kasro::tr(QStringLiteral("Clear")));

    // Labels.
    m_labels.value(QStringLiteral("batch"))->setText(kasro::tr(QStringLiteral("Batch")));
    const QString unitName = asStr(fieldOf(m_product, "unit")).trimmed();
    // Only single-level products put the unit name in the quantity caption; pack products choose
    // their unit in the combo instead.
    m_labels.value(QStringLiteral("qty"))
        ->setText(!multi && !unitName.isEmpty()
                      ? kasro::tr(QStringLiteral("Quantity ({unit})"), Json{{"unit", toStd(unitName)}})
                      : kasro::tr(QStringLiteral("Quantity")));
    if (KitText* unit = m_labels.value(QStringLiteral("unit"))) unit->setText(kasro::tr(QStringLiteral("Unit")));
    // For pack products the cost and price captions name the chosen level, since the amounts are
    // typed per that level.
    const QString levelName = kasro::tr(l.level().name());
    m_labels.value(QStringLiteral("cost"))
        ->setText(multi ? kasro::tr(QStringLiteral("Cost per {unit}"), Json{{"unit", toStd(levelName)}})
                        : kasro::tr(QStringLiteral("Cost")));
    m_labels.value(QStringLiteral("price"))
        ->setText(multi ? kasro::tr(QStringLiteral("Sale price per {unit}"), Json{{"unit", toStd(levelName)}})
                        : kasro::tr(QStringLiteral("Sale price")));
    m_labels.value(QStringLiteral("expiry"))->setText(kasro::tr(QStringLiteral("Expiry")));
    for (KitText* c : m_currency) c->setText(currency);

    // Batch.
    const bool custom = l.batchMode == QLatin1String("custom");
    // Entering custom mode flips to the text field once and focuses it after the current event is
    // handled; the guarded pointer covers the field being deleted first, and hidden stamp cards
    // are skipped.
    if (custom && m_batchStack->currentIndex() != 1) {
        m_batchStack->setCurrentIndex(1);
        QPointer<QLineEdit> edit(m_batchNo);
        // Only a card on screen takes the focus: a stamp painting a line never does.
        if (isVisible())
            QTimer::singleShot(0, m_batchNo, [edit] {
                if (edit) edit->setFocus();
            });
    } else if (!custom) {
        m_batchStack->setCurrentIndex(0);
    }
    putLineText(m_batchNo, l.batchNoField);
    m_batchNo->setPlaceholderText(kasro::tr(QStringLiteral("Type a batch no")));
    m_batchNoClose->setToolTip(kasro::tr(QStringLiteral("New batch")));
    syncBatches();

    // Numbers: pushed only when the line holds other text (a level switch, a scan, a batch).
    putLineText(m_qty, l.qtyField);
    putLineText(m_cost, l.costField);
    putLineText(m_price, l.priceField);
    syncUnits();

    // Expiry.
    const bool past = l.expired();
    // A set date shows formatted, with the bad look when already past; no date shows the
    // placeholder "Choose".
    if (l.expiryDate)
        m_expiry->setShown(Fmt::date(Fmt::ymd(*l.expiryDate)), false, past);
    else
        m_expiry->setShown(kasro::tr(QStringLiteral("Choose")), true, false);

    // Conversion line.
    if (multi && l.levelSize > 1 && on) {
        const QString base = unitName.isEmpty() ? kasro::tr(QStringLiteral("Unit")) : unitName;
        QString text =
            QStringLiteral("= ") + Fmt::qty(Json(numOf(l.qtyField) * double(l.levelSize))) + QLatin1Char(' ') + base;
        if (!l.costField.trimmed().isEmpty())
            text += kasro::tr(QStringLiteral(", cost {amount} per {unit}"),
                              Json{{"amount", toStd(Fmt::money(Json(l.unitCost()), currency))}, {"unit", toStd(base)}});
        if (!l.priceField.trimmed().isEmpty())
            text +=
                kasro::tr(QStringLiteral(", sells at {amount} per {unit}"),
                          Json{{"amount", toStd(Fmt::money(Json(l.unitPrice()), currency))}, {"unit", toStd(base)}});
        m_conversion->setText(text);
        m_conversion->setVisible(true);
    } else {
        m_conversion->setVisible(false);
    }

    // Notes.
    if (past) {
        m_note->setText(kasro::tr(QStringLiteral("Already expired. Expired stock cannot be received.")));
        m_note->setColor(&AppColors::red500);
        m_note->setStyle(TextStyle{12.5, 600, 0, 0, &AppColors::red500});
        m_note->setVisible(true);
    } else if (l.batchMode == QLatin1String("prev")) {
        m_note->setText(kasro::tr(
            QStringLiteral("Adding to a previous batch: the units join that batch and its cost is averaged.")));
        m_note->setStyle(TextStyle{12.5, 500, 0, 0, &AppColors::muted});
        m_note->setVisible(true);
    } else {
        m_note->setVisible(false);
    }
    // Repaints the card's tint and left strip, which follow whether the line is on.
    update();
    m_syncing = false;
}

void PurchaseLineCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The entry is checked with contains before line is used, so a cleared line paints as off
    // without going through _entryOf.
    const bool on = m_form->_entries.contains(m_uid) && line().on();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 12, 12);
    // An active line gets a tinted fill and a 4 px teal strip on its left, clipped to the rounded
    // shape so the strip follows the corners.
    p.fillPath(shape, on ? AppColors::teal50() : AppColors::panel());
    if (on) {
        p.save();
        p.setClipPath(shape);
        p.fillRect(QRectF(0, 0, 4, height()), AppColors::teal600());
        p.restore();
    }
    p.setPen(QPen(on ? AppColors::teal600() : AppColors::line(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// ---- the list of cards

namespace {

// Room under each card, to the next one.
constexpr int kCardGap = 8;

}  // namespace

// One list view for every card: rows are painted through the panel, the edited line's card sits
// over its row and moves with it.
class PurchaseRows : public RowList {
public:
    // The panel pointer is not owned; the panel creates this list and outlives it.
    explicit PurchaseRows(PurchasePanel* panel) : m_panel(panel) {}

protected:
    // Any relayout or scroll moves rows, so the live card is placed again over its row each time.
    void updateGeometries() override {
        RowList::updateGeometries();
        m_panel->placeEditor();
    }
    void scrollContentsBy(int dx, int dy) override {
        RowList::scrollContentsBy(dx, dy);
        m_panel->placeEditor();
    }
    // A left press on a row is handed to the panel, which turns the painted row into a live card;
    // other buttons and presses off a row keep the list's own handling.
    void mousePressEvent(QMouseEvent* event) override {
        const int row = rowAt(event->position().toPoint());
        if (row < 0 || event->button() != Qt::LeftButton) {
            RowList::mousePressEvent(event);
            return;
        }
        event->accept();
        m_panel->pressRow(row, event->position().toPoint());
    }

private:
    PurchasePanel* m_panel;
};

// ---- the panel

PurchasePanel::PurchasePanel(PurchaseFormScreen* form, QWidget* parent) : QWidget(parent), m_form(form) {
    setObjectName(QStringLiteral("purchasePanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 0);
    col->setSpacing(10);

    auto* top = new QWidget;
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_search = new SearchField(QStringLiteral("Search product"), 200);
    // Typing filters through the form; Enter hands the text to the form as a scanned code.
    connect(m_search, &SearchField::changed, this, [this](const QString& text) { m_form->_search(text); });
    connect(m_search, &SearchField::submitted, this, [this](const QString& text) { m_form->_scanned(text); });
    row->addWidget(m_search, 1);
    m_camera = new KitButton(QString(), QStringLiteral("qr_code_scanner"), purchaseTonal(true));
    m_camera->setFixedSize(40, 40);
    m_camera->setOnPressed([this] { startDetached(m_form->_scan()); });
    row->addWidget(m_camera);
    m_newProduct = new KitButton(QStringLiteral("New product"), QStringLiteral("add"), purchaseTonal(false));
    m_newProduct->setOnPressed([this] { startDetached(m_form->_newMedicine()); });
    row->addWidget(m_newProduct);
    col->addWidget(new Constrained(top));

    // The two chips switch between every product and only the lines in this purchase; sync
    // rewrites their labels with counts.
    m_chips = new FilterChipsRow({{QStringLiteral("all"), QStringLiteral("All")},
                                  {QStringLiteral("selected"), QStringLiteral("In this purchase")}},
                                 QStringLiteral("all"), [this](const QString& key) { m_form->_setFilter(key); });
    col->addWidget(m_chips);

    // Stack pages are loading, empty and the rows; sync chooses among them.
    m_stack = new QStackedWidget;
    m_loading = new LoadingView;
    m_stack->addWidget(m_loading);
    m_emptyBox = new QWidget;
    auto* emptyCol = new QVBoxLayout(m_emptyBox);
    emptyCol->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_emptyBox);
    m_rows = new PurchaseRows(this);
    // The cards' fields are 36 high: the insets leave the text its room.
    m_rows->setStyleSheet(m_rows->styleSheet() + QStringLiteral(" QLineEdit { padding: 0px 10px; }"));
    m_rows->setInsets(QMargins(0, 4, 0, 24));
    // Row heights and painting are delegated to the panel, which draws each row from a hidden
    // stamp card.
    m_rows->setRowHeight([this](int r, int width) { return rowHeight(r, width); });
    m_rows->setRowPainter(
        [this](QPainter& p, const QRect& rect, int r, const RowPaintState&) { paintRow(p, rect, r); });
    // "Loading more" is placed after the rows while more products wait; checkEnd grows the list
    // when it scrolls into view.
    m_more = new KitText(QStringLiteral("Loading more"), TextStyle{12.5, 500, 0, 0, &AppColors::muted});
    m_more->setAlignment(Qt::AlignHCenter);
    m_more->setParent(this);
    m_more->hide();
    m_stack->addWidget(m_rows);
    col->addWidget(m_stack, 1);

    // Scrolling or a change of content height may bring the end of the list into view, so both
    // re-check it.
    connect(m_rows->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkEnd(); });
    connect(m_rows->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkEnd(); });
    // Focus entering a card asks for the product's batches.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !isAncestorOf(now)) return;
        if (auto* card = findAncestor<PurchaseLineCard>(now)) startDetached(m_form->_loadBatches(card->uid()));
    });
    // Fonts and sizes may change with the look, so cached plain heights are dropped and the rows
    // relaid.
    onLookChanged(this, [this] {
        m_plainHeights.clear();
        m_rows->relayout();
    });
}

PurchasePanel::~PurchasePanel() = default;

QAbstractScrollArea* PurchasePanel::scroller() const { return m_rows; }

void PurchasePanel::setWide(bool wide) {
    // Skips only when the layout is unchanged and rows already exist, so the first call always
    // builds the list.
    if (wide == m_wide && !m_order.isEmpty()) return;
    m_wide = wide;
    if (m_wide) {
        ButtonStyle square = outlinedButtonStyle(this);
        square.minimumSize = {40, 40};
        square.paddingH = 0;
        square.iconGap = 0;
        square.iconPx = 22;
        m_camera->setButtonStyle(square);
    } else {
        m_camera->setButtonStyle(purchaseTonal(true));
    }
    // The cards are laid out anew for the other layout.
    dropEditor();
    for (PurchaseLineCard* s : std::as_const(m_stamps)) s->deleteLater();
    m_stamps.clear();
    m_plainHeights.clear();
    m_order.clear();
    m_list.clear();
    sync();
}

void PurchasePanel::toTop() { m_rows->verticalScrollBar()->setValue(0); }

// Row numbers index m_list, which holds positions in the form's product list.
const Json& PurchasePanel::productAt(int row) const { return m_form->_products.at(m_list.at(row)); }

PurchaseLineCard* PurchasePanel::card(const QString& uid) {
    // Returns null for a uid that is not among the shown rows; an existing live card for the uid
    // is returned as is.
    const int row = int(m_order.indexOf(uid));
    if (row < 0) return nullptr;
    if (m_editor && m_editor->uid() == uid) return m_editor;
    dropEditor();
    // The live card sits on the list's viewport above its row; only one exists at a time, so any
    // earlier one is dropped first.
    auto* c = new PurchaseLineCard(m_form, productAt(row), m_wide, m_rows->viewport());
    c->setStepOut([this, uid](bool next) { return stepFrom(uid, next); });
    m_editor = c;
    placeEditor();
    c->show();
    // Its height now comes from the card itself.
    m_rows->relayout();
    placeEditor();
    // Its fields are placed now, not at the next event pass: the press that made it is aimed at them.
    if (c->layout()) c->layout()->activate();
    return c;
}

bool PurchasePanel::stepFrom(const QString& uid, bool next) {
    // Returns false at either end of the list, so Tab leaves the list by normal focus chaining.
    const int row = int(m_order.indexOf(uid)) + (next ? 1 : -1);
    if (row < 0 || row >= m_order.size()) return false;
    PurchaseLineCard* c = card(m_order.at(row));
    if (!c) return false;
    // Scrolls the list's row into view, through the model's row mapping, before placing the card
    // and giving it focus.
    m_rows->scrollTo(m_rows->rowModel()->index(m_rows->rowModel()->modelRowOfRow(row)));
    placeEditor();
    (next ? c->firstField() : c->lastField())->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void PurchasePanel::dropEditor() {
    if (!m_editor) return;
    PurchaseLineCard* old = m_editor;
    // m_editor is cleared first so the relayout below measures the row from a stamp again.
    m_editor = nullptr;
    // Hiding it moves the focus on by itself, which must not step the editing on as Tab does.
    old->setStepOut({});
    old->hide();
    // Deletion is left to the event loop, so a call that starts in one of the card's own handlers
    // still returns into a live object.
    old->deleteLater();
    m_rows->relayout();
}

void PurchasePanel::placeEditor() {
    if (!m_editor) return;
    const int row = int(m_order.indexOf(m_editor->uid()));
    const QRect r = m_rows->rowRect(row);
    // A row not yet laid out gives an invalid rectangle and the card stays where it is.
    if (!r.isValid()) return;
    // The card leaves the row's bottom gap free: a 200 px row gives a 192 px card.
    const QRect card(r.left(), r.top(), r.width(), std::max(0, r.height() - kCardGap));
    if (m_editor->geometry() != card) m_editor->setGeometry(card);
}

PurchaseLineCard* PurchasePanel::stamp(const Json& product, int width) {
    // Two hidden stamps are kept, one for single-level and one for pack products, since their
    // field layouts differ; each is reused for every row of its kind.
    const bool multi = Fmt::levelsOf(product).size() > 1;
    PurchaseLineCard*& s = m_stamps[multi];
    if (!s) {
        // Inside the list, for the list's look of its fields; never shown itself.
        s = new PurchaseLineCard(m_form, product, m_wide, m_rows);
        s->hide();
    } else {
        s->setProduct(product);
    }
    // Sized to its height for the row width with the layout activated, so both the measured height
    // and the rendered picture are current.
    const int h = s->heightForWidth(width);
    if (s->size() != QSize(width, h)) s->resize(width, h);
    if (s->layout()) s->layout()->activate();
    return s;
}

int PurchasePanel::rowHeight(int row, int width) {
    if (row < 0 || row >= m_list.size()) return 0;
    // The live card's row takes its height from the card plus the gap.
    if (m_editor && m_editor->uid() == m_order.at(row)) return m_editor->heightForWidth(width) + kCardGap;
    const Json& product = productAt(row);
    const PurchaseEntry& l = m_form->_entryOf(product);
    // A card nobody typed on shows no conversion line and no note: its height is that of its shape.
    const bool plain = !l.on() && !l.expired() && l.batchMode != QLatin1String("prev");
    const QString key = QString::number(width) + QLatin1Char(l.oneLevel() ? '1' : 'n');
    if (plain) {
        const auto known = m_plainHeights.constFind(key);
        if (known != m_plainHeights.cend()) return *known;
    }
    const int h = stamp(product, width)->height() + kCardGap;
    if (plain) m_plainHeights.insert(key, h);
    return h;
}

void PurchasePanel::paintRow(QPainter& painter, const QRect& rect, int row) {
    if (row < 0 || row >= m_list.size()) return;
    // The live card covers its own row, so that row is not painted.
    if (m_editor && m_editor->uid() == m_order.at(row)) return;
    PurchaseLineCard* s = stamp(productAt(row), rect.width());
    painter.save();
    painter.translate(rect.topLeft());
    // Renders the stamp with its children into the row's rectangle, shifted to the row's top-left
    // corner.
    s->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
}

void PurchasePanel::pressRow(int row, const QPoint& viewportPoint) {
    if (row < 0 || row >= m_order.size()) return;
    PurchaseLineCard* c = card(m_order.at(row));
    if (!c) return;
    placeEditor();
    // The press reaches the field, list or button under it, as if the card had been there all along;
    // elsewhere on the card it starts on the quantity.
    const QPoint at = c->mapFrom(m_rows->viewport(), viewportPoint);
    QWidget* target = c->childAt(at);
    while (target && target != c && !qobject_cast<QLineEdit*>(target) && !qobject_cast<QAbstractButton*>(target) &&
           !qobject_cast<QComboBox*>(target))
        target = target->parentWidget();
    // A press on a caption or blank area puts the focus in the quantity field.
    if (!target || target == c) {
        c->qtyEdit()->setFocus(Qt::MouseFocusReason);
        return;
    }
    const QPointF local = target->mapFrom(c, at);
    const QPointF global = target->mapToGlobal(local);
    QPointer<QWidget> still(target);
    // Qt gives the focus on a press only for presses from the window system, not for this one.
    if (target->focusPolicy() & Qt::ClickFocus) target->setFocus(Qt::MouseFocusReason);
    // Taking focus can resync the panel and hide or delete the target, so it is checked again
    // before the synthetic press and release.
    if (!still || !still->isVisible()) return;
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    if (!still || !still->isVisible()) return;
    // The release goes to the guarded pointer, because the press itself may have removed the
    // target.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(still, &release);
}

void PurchasePanel::syncEmpty() {
    const QString q = m_form->_query.trimmed();
    const bool selected = m_form->_filter == QLatin1String("selected");
    // Adding the search text as a new product is offered only on the All filter, with a non-empty
    // query and permission to open the product form.
    const bool offerAdd = !selected && !q.isEmpty() && mayOpenScreen(QStringLiteral("products.add"));
    // The key holds the filter, the query when it is offered and the offer flag, so the empty view
    // is rebuilt only when one of these changes.
    const QString key = (selected ? QStringLiteral("s") : QStringLiteral("a")) + (offerAdd ? q : QString()) +
                        QString::number(int(offerAdd));
    if (key == m_emptyKey && m_empty) return;
    m_emptyKey = key;
    // The old empty view is removed from the layout at once and deleted later.
    if (m_empty) {
        m_emptyBox->layout()->removeWidget(m_empty);
        m_empty->deleteLater();
    }
    m_addAsNew = nullptr;
    QWidget* action = nullptr;
    if (offerAdd) {
        // The label holds the user's own text, so it is not translated and is elided when long.
        m_addAsNew = new KitButton(QStringLiteral("Add \"") + q + QStringLiteral("\" as new product"),
                                   QStringLiteral("add"), purchaseTonal(false));
        m_addAsNew->setTranslated(false);
        m_addAsNew->setElideLabel(true);
        m_addAsNew->setOnPressed([this] { startDetached(m_form->_newMedicine()); });
        action = m_addAsNew;
    }
    m_empty = selected
                  ? new EmptyState(QStringLiteral("shopping_bag"), QStringLiteral("Nothing in this purchase yet"),
                                   QStringLiteral("Type the quantity on the products you received."))
                  : new EmptyState(QStringLiteral("shopping_bag"), QStringLiteral("Nothing found"), QString(), action);
    m_emptyBox->layout()->addWidget(m_empty);
}

void PurchasePanel::sync() {
    // The new product button shows only with permission; in the narrow layout it is an icon with a
    // tooltip.
    const bool canAdd = mayOpenScreen(QStringLiteral("products.add"));
    m_search->setHint(m_wide ? QStringLiteral("Search a product to add, or scan its barcode")
                             : QStringLiteral("Search product"));
    m_camera->setToolTip(kasro::tr(m_wide ? QStringLiteral("Scan with the camera") : QStringLiteral("Scan barcode")));
    m_newProduct->setVisible(canAdd);
    m_newProduct->setLabel(m_wide ? QStringLiteral("New product") : QString());
    m_newProduct->setToolTip(m_wide ? QString() : kasro::tr(QStringLiteral("New product")));

    const QList<int> list = m_form->_list();
    const bool selected = m_form->_filter == QLatin1String("selected");
    const auto used = m_form->_used();
    // On the selected filter the list holds only purchase lines, so the All count comes from every
    // loaded product (0 before loading); otherwise it is the list's size.
    const qint64 allCount = selected ? (m_form->_loaded ? m_form->_products.size() : 0) : list.size();
    m_chips->setOptions(
        {{QStringLiteral("all"),
          kasro::tr(QStringLiteral("All ({n})"), Json{{"n", toStd(Fmt::number(double(allCount)))}})},
         {QStringLiteral("selected"),
          kasro::tr(QStringLiteral("In this purchase ({n})"), Json{{"n", toStd(Fmt::number(double(used.size())))}})}});
    m_chips->setSelected(m_form->_filter);

    // Until products load the loading page shows and the rows are left alone.
    if (!m_form->_loaded) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    if (list.isEmpty()) {
        syncEmpty();
        m_stack->setCurrentWidget(m_emptyBox);
    } else {
        m_stack->setCurrentWidget(m_rows);
    }

    // At most _shown rows are listed: 75 matches with _shown 30 give 30 rows with more still
    // waiting.
    const int n = std::min<int>(m_form->_shown, int(list.size()));
    QList<int> rows = list.mid(0, n);
    QList<QString> order;
    order.reserve(n);
    for (int at : std::as_const(rows)) order << textOf(fieldOf(m_form->_products.at(at), "uid"));
    // The edited card goes when its product leaves the list; a cleared line's card is made again
    // with a fresh line.
    QString reopen;
    // A live card whose product has left the list is dropped; one whose entry was cleared is
    // dropped and made again below with a fresh line.
    if (m_editor && !order.contains(m_editor->uid())) {
        dropEditor();
    } else if (m_editor && !m_form->_entries.contains(m_editor->uid())) {
        reopen = m_editor->uid();
        dropEditor();
    }
    const bool more = int(list.size()) > n;
    // The list's content is replaced only when rows or the more marker change; otherwise a
    // relayout picks up new heights.
    if (order != m_order || rows != m_list || more != m_hasMore) {
        m_list = std::move(rows);
        m_order = std::move(order);
        m_hasMore = more;
        std::vector<RowListItem> after;
        if (more) after.push_back(RowListItem{.widget = m_more});
        m_rows->setContent({}, int(m_list.size()), std::move(after));
        if (more) m_more->show();
    } else {
        m_rows->relayout();
    }
    // Made again after the content is set, so card finds the uid among the rows.
    if (!reopen.isEmpty()) card(reopen);
    if (m_editor) m_editor->sync();
    checkEnd();
}

void PurchasePanel::checkEnd() {
    // Only one check is pending at a time, and only when more products wait and the rows are on
    // screen.
    if (m_endCheckPosted || !m_hasMore || m_stack->currentWidget() != m_rows) return;
    m_endCheckPosted = true;
    const int n = int(m_order.size());
    // After the frame: the row counts as reached once it lies in the viewport.
    QTimer::singleShot(0, this, [this, n] {
        m_endCheckPosted = false;
        if (!m_hasMore || !isVisible() || !m_more->isVisible()) return;
        const QRect inView(m_more->mapTo(m_rows->viewport(), QPoint(0, 0)), m_more->size());
        if (!m_rows->viewport()->rect().intersects(inView)) return;
        // The row count captured when posting must still match _shown; a growth since then means
        // this check is stale.
        if (m_form->_shown != n) return;
        // Reaching the end shows 30 more, for example 30 rows become 60, and changed rebuilds the
        // list through sync.
        m_form->_shown += 30;
        m_form->changed();
    });
}

}  // namespace kasro

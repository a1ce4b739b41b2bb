/*
 * Shows one stock batch as a list tile and as a detail sheet, and runs the two stock actions,
 * count and write-off, on it. BatchTile exists both as a widget and as static paintRow and
 * rowHeight helpers for lists that paint their own rows. Both paths draw the same tint, picture,
 * expiry pill and two text lines, and share their width math through batchRightWidth. With the
 * inventory.edit right, _BatchSheet adds Count and Write off buttons. Each runs _count or
 * _writeOff, which opens a small dialog sheet, posts the answer to the batch's API endpoint and
 * returns true on success; _run then closes the batch sheet with true. Costs and values appear
 * only with the cost.view right.
 */
#include "screens/common/batch_actions.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVariantMap>
#include <QtMath>

#include "app_state/session.h"
#include "app_state/shop_kind.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/common/pos_pictures.h"
#include "widgets/ancestor.h"
#include "widgets/choice_chip.h"
#include "widgets/feedback.h"
#include "widgets/form.h"
#include "widgets/item_icon.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// Session rights checked through batchMay; the first gates every cost and value figure, the second
// gates the action buttons.
const QString kBatchCostView = QStringLiteral("cost.view");
const QString kBatchInventoryEdit = QStringLiteral("inventory.edit");

QString batchText(const Json& batch, const char* key) { return asStr(fieldOf(batch, key)).trimmed(); }
// A blank batch number shows as "-", so the sentences and titles that embed it never end in an
// empty gap.
QString batchNo(const Json& batch) {
    const QString no = batchText(batch, "batch_no");
    return no.isEmpty() ? QStringLiteral("-") : no;
}
// The unit word of the untranslated sentences of the two dialogs.
QString batchUnitWord(const Json& batch) {
    const QString unit = batchText(batch, "unit");
    return unit.isEmpty() ? QStringLiteral("units") : unit;
}
QString shopCurrency() { return Session::instance().currency(); }
bool batchMay(const QString& right) { return Session::instance().can(right); }

// A price or cost per base unit as the tile writes it: per unit, or per largest level with its name.
QString batchPerLevel(const Json& batch, const char* key) {
    const PackLevels levels = Fmt::levelsOf(batch);
    const double each = asDouble(fieldOf(batch, key));
    if (levels.size() <= 1) return Fmt::money(Json(each), shopCurrency());
    return Fmt::money(Json(each * double(levels.first().size())), shopCurrency()) + QStringLiteral(" / ") +
           levels.first().name();
}

// With one level the quantity is followed by the batch's unit word, if any, and " left". Several
// levels hand the breakdown to Fmt::stockOf.
QString batchUnitsLeft(const Json& batch) {
    if (Fmt::levelsOf(batch).size() <= 1) {
        const QString unit = batchText(batch, "unit");
        return Fmt::qty(fieldOf(batch, "qty")) + (unit.isEmpty() ? QString() : QStringLiteral(" ") + unit) +
               QStringLiteral(" left");
    }
    return Fmt::stockOf(batch, QStringLiteral("qty")) + QStringLiteral(" left");
}

// sizeFor and paint share this font, so the measured pill always fits the drawn text.
QFont expiryPillFont() { return uiFont(12, 700); }

ButtonStyle writeOffOutlined(const QWidget* context) {
    ButtonStyle style = outlinedButtonStyle(context);
    style.foreground = &AppColors::redInk;
    return style;
}

ButtonStyle writeOffFilled(const QWidget* context) {
    ButtonStyle style = filledButtonStyle(context);
    style.background = &AppColors::red500;
    // White text on the filled red confirm button of the write-off dialog.
    style.foreground = [] { return QColor(Qt::white); };
    return style;
}

// The title of a small dialog.
KitText* batchDialogTitle(const QString& english) { return new KitText(english, TextStyle{17, 700}); }

// A note batchField: at most 60 characters, no counter.
FormField* batchNoteField() {
    // Both dialogs use this note field, and the trimmed text goes into the request body.
    FormField* note = FormField::make(FieldKind::text, QStringLiteral("Note (optional)"));
    note->lineEdit()->setMaxLength(60);
    return note;
}

}  // namespace

// ---- ExpiryPill

ExpiryPill::ExpiryPill(const QString& text, Tone tone, QWidget* parent) : QWidget(parent), m_text(text), m_tone(tone) {
    // A fixed size policy keeps the pill at exactly its sizeHint in the tile's right column.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    onThemeChanged(this, [this] { update(); });
}

// Static so that painted rows can measure a pill without a widget: 9 pixels of padding on each
// side and 6 pixels added to the font height.
QSize ExpiryPill::sizeFor(const QString& text) {
    const QFontMetricsF fm(expiryPillFont());
    return {qCeil(9 + fm.horizontalAdvance(text) + 9), qCeil(fm.height()) + 6};
}

QSize ExpiryPill::sizeHint() const { return sizeFor(m_text); }

// save and restore leave the caller's painter state untouched. A corner radius of half the height
// gives fully round ends.
void ExpiryPill::paint(QPainter& p, const QRectF& rect, const QString& text, Tone tone) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    p.fillPath(path, toneBg(tone));
    p.setPen(toneFg(tone));
    p.setFont(expiryPillFont());
    p.drawText(rect, Qt::AlignCenter, text);
    p.restore();
}

void ExpiryPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), m_text, m_tone);
}

// ---- BatchTile

QString BatchTile::title(const Json& batch, bool showName) {
    // With the name shown, the product name is the title and the batch number moves into the
    // subtitle.
    if (showName) return batchText(batch, "name");
    return kasro::tr(QStringLiteral("Batch")) + QLatin1Char(' ') + batchNo(batch);
}

// The parts are joined with " · " in this order: batch number (only with the name shown), units
// left, sale price if present, cost and value with the cost.view right, then the supplier if one
// is given.
QString BatchTile::subtitle(const Json& batch, bool showName) {
    QStringList parts;
    if (showName) parts << kasro::tr(QStringLiteral("Batch")) + QLatin1Char(' ') + batchNo(batch);
    parts << batchUnitsLeft(batch);
    if (!fieldOf(batch, "price").is_null())
        parts << kasro::tr(QStringLiteral("Sale")) + QStringLiteral(": ") + batchPerLevel(batch, "price");
    if (batchMay(kBatchCostView)) {
        parts << kasro::tr(QStringLiteral("Cost")) + QStringLiteral(": ") + batchPerLevel(batch, "cost");
        if (!fieldOf(batch, "value").is_null())
            parts << kasro::tr(QStringLiteral("Value")) + QStringLiteral(": ") +
                         Fmt::money(fieldOf(batch, "value"), shopCurrency());
    }
    const QString supplier = batchText(batch, "supplier");
    if (!supplier.isEmpty()) parts << supplier;
    return parts.join(QStringLiteral(" · "));
}

// The tone comes from days_left through expiryTone, and it drives the pill, the card tint and the
// picture's tone.
Tone BatchTile::tone(const Json& batch) { return expiryTone(daysLeftOf(fieldOf(batch, "days_left"))); }

// An invalid colour means no tint; callers test isValid before painting or setting the card
// colour.
QColor BatchTile::cardColor(Tone tone) {
    if (tone == Tone::bad) return AppColors::red100();
    if (tone == Tone::warn) return AppColors::amber100();
    return {};
}

// The pill shows when days_left is known or when the shop has the expiry feature. In that second
// case it can show the label for an unknown day count.
bool BatchTile::showsPill(const Json& batch) {
    return daysLeftOf(fieldOf(batch, "days_left")).has_value() || hasFeature(QStringLiteral("expiry"));
}

QString BatchTile::pillText(const Json& batch) { return expiryLabel(daysLeftOf(fieldOf(batch, "days_left"))); }

namespace {
constexpr int kBatchIcon = 38;
constexpr int kBatchRightGap = 10;
// The right column is as wide as the wider of the pill and the expiry date text, plus a 10-pixel
// gap, and 0 without a pill.
int batchRightWidth(const Json& batch) {
    if (!BatchTile::showsPill(batch)) return 0;
    const QFontMetrics fm(uiFont(12));
    return qMax(ExpiryPill::sizeFor(BatchTile::pillText(batch)).width(),
                fm.horizontalAdvance(batchText(batch, "expiry").isEmpty() ? QString()
                                                                          : dayText(fieldOf(batch, "expiry")))) +
           kBatchRightGap;
}
}  // namespace

// The text width is what is left after the right column and, with a name, the 38-pixel picture and
// its 12-pixel gap: width 300 with a right column of 80 leaves 170. The result is never below 38
// when the picture shows.
int BatchTile::rowHeight(const Json& batch, bool showName, int width) {
    const int textW = width - batchRightWidth(batch) - (showName ? kBatchIcon + 12 : 0);
    const int lines =
        TwoLine::paintedHeight({.title = title(batch, showName), .subtitle = subtitle(batch, showName)}, textW);
    return qMax(lines, showName ? kBatchIcon : 0);
}

// Draws what the BatchTile widget builds, for lists that paint rows. Keep it in step with
// rowHeight and the constructor.
void BatchTile::paintRow(QPainter& p, const QRect& content, const QRect& card, const Json& batch, bool showName) {
    const Tone t = tone(batch);
    const QColor tint = cardColor(t);
    if (tint.isValid()) {
        // Over the list's plain card, inside its border line.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The tint is inset 1 pixel with an 11-pixel radius, so the card's border line stays
        // visible.
        path.addRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 11, 11);
        p.fillPath(path, tint);
        p.restore();
    }
    QRect room = content;
    if (showName) {
        // A neutral tone is drawn as ok for the picture, matching the widget path.
        PosPictures::paintRow(p, QRectF(room.left(), room.center().y() - kBatchIcon / 2.0, kBatchIcon, kBatchIcon),
                              batch, t == Tone::neutral ? Tone::ok : t);
        room.setLeft(room.left() + kBatchIcon + 12);
    }
    const int right = batchRightWidth(batch);
    if (right > 0) {
        const QString label = pillText(batch);
        const QSize pill = ExpiryPill::sizeFor(label);
        const QString day = batchText(batch, "expiry").isEmpty() ? QString() : dayText(fieldOf(batch, "expiry"));
        const int dayH = day.isEmpty() ? 0 : QFontMetrics(uiFont(12)).height() + 2;
        // The pill and the date below it are centred together on the room's vertical middle.
        const int top = room.center().y() - (pill.height() + dayH) / 2;
        // QRect::right() is left + width - 1, so the + 1 puts the pill's right edge flush with the
        // room.
        ExpiryPill::paint(p, QRectF(room.right() - pill.width() + 1, top, pill.width(), pill.height()), label, t);
        if (!day.isEmpty()) {
            p.setFont(uiFont(12));
            p.setPen(AppColors::muted());
            p.drawText(QRect(room.right() - right, top + pill.height() + 2, right, dayH),
                       Qt::AlignRight | Qt::AlignVCenter, day);
        }
        // The text room loses the whole right column, gap included, as batchRightWidth measured
        // it.
        room.setRight(room.right() - right);
    }
    TwoLine::paint(p, room, {.title = title(batch, showName), .subtitle = subtitle(batch, showName)});
}

BatchTile::BatchTile(const Json& batch, bool showName, std::function<void()> onTap, QWidget* parent) : QWidget(parent) {
    const Tone t = tone(batch);
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (showName) {
        // The picture helper gets only the identity and image fields it needs from the batch.
        Json picture = Json::object();
        picture["uid"] = fieldOf(batch, "medicine_uid");
        picture["name"] = fieldOf(batch, "name");
        picture["icon"] = fieldOf(batch, "icon");
        picture["image_v"] = fieldOf(batch, "image_v");
        row->addWidget(ItemIcon::of(picture, QStringLiteral("m"), kItemFallbackGlyph, kBatchIcon,
                                    t == Tone::neutral ? Tone::ok : t),
                       0, Qt::AlignVCenter);
    }
    m_line = new TwoLine(QString(), QString());
    m_line->setTranslated(false, false);  // pieces are translated as they are joined
    row->addWidget(m_line, 1);
    if (showsPill(batch)) {
        auto* right = new QVBoxLayout;
        right->setSpacing(2);
        m_pill = new ExpiryPill(pillText(batch), t);
        m_expiry = new KitText(batchText(batch, "expiry").isEmpty() ? QString() : dayText(fieldOf(batch, "expiry")),
                               TextStyle{12, 400, 0, 0, &AppColors::muted});
        m_expiry->setTranslated(false);
        m_expiry->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->addWidget(m_pill, 0, Qt::AlignRight);
        right->addWidget(m_expiry, 0, Qt::AlignRight);
        row->addLayout(right);
    }
    // The lambda copies the batch, so running it again on a language change rebuilds the
    // translated "Batch", "Sale", "Cost" and "Value" pieces.
    auto fill = [this, batch, showName] {
        m_line->setTitle(title(batch, showName));
        m_line->setSubtitle(subtitle(batch, showName));
    };
    fill();
    onLangChanged(this, fill);
    const QColor tint = cardColor(t);
    CardOptions options{.insets = {14, 12, 14, 12}, .onTap = std::move(onTap)};
    // Only tinted tones override the card colour; others keep the card's default.
    if (tint.isValid()) options.color = [t] { return cardColor(t); };
    m_card = new AppCard(inner, options);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
}

// ---- the sheet

_BatchSheet::_BatchSheet(const Json& batch, std::function<void()> onOpenMedicine, QWidget* parent)
    : QWidget(parent), m_batch(batch), m_onOpen(std::move(onOpenMedicine)) {
    const PackLevels levels = Fmt::levelsOf(batch);
    const bool withLevels = levels.size() > 1;
    // The last level's name is the unit shown in the "Left" value for a single level and in the
    // "In {unit}" label.
    const QString unit = levels.last().name();
    const QString cur = shopCurrency();

    auto* infoBox = new QWidget;
    auto* info = new QVBoxLayout(infoBox);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(8);
    // label (English, with {unit} filled after translation), value, value colour
    auto add = [&](const QString& label, const Json& args, const QString& value, ColorFn color = {}) {
        auto* r = new InfoRow(label, value, false, std::move(color));
        // When args are given, setText fills "{unit}" after the label is translated.
        if (!args.is_null()) r->labelText()->setText(label, args);
        r->valueText()->setTranslated(false);
        info->addWidget(r);
        // The label and value texts are kept in pairs for rows() and valueOf.
        m_rows << qMakePair(r->labelText(), r->valueText());
    };
    add(QStringLiteral("Batch no"), nullptr, batchNo(batch));
    const Tone t = BatchTile::tone(batch);
    const QString expiry = batchText(batch, "expiry");
    // The expiry value is coloured with the batch's tone.
    auto* expiryRow = new InfoRow(QStringLiteral("Expiry"), QString(), false, [t] { return toneFg(t); });
    if (expiry.isEmpty()) {
        // "No expiry" stays translatable, while a real date is shown untranslated.
        expiryRow->valueText()->setText(QStringLiteral("No expiry"));
    } else {
        expiryRow->valueText()->setTranslated(false);
        expiryRow->setValue(dayText(fieldOf(batch, "expiry")));
    }
    info->addWidget(expiryRow);
    m_rows << qMakePair(expiryRow->labelText(), expiryRow->valueText());
    add(QStringLiteral("Left"), nullptr,
        withLevels ? Fmt::stockOf(batch, QStringLiteral("qty"))
                   : Fmt::qty(fieldOf(batch, "qty")) + QLatin1Char(' ') + unit);
    // With several levels, an extra row gives the raw quantity in the last level's unit.
    if (withLevels) add(QStringLiteral("In {unit}"), Json{{"unit", unit}}, Fmt::qty(fieldOf(batch, "qty")));
    const double cost = asDouble(fieldOf(batch, "cost"));
    const double price = asDouble(fieldOf(batch, "price"));
    if (batchMay(kBatchCostView)) {
        // Each level's cost is the stored cost times the level's size: a cost of 0.2 with a level
        // of size 10 shows as currency 2.
        for (const PackLevel& level : levels) {
            const QString value = cur + QLatin1Char(' ') + Fmt::number(cost * double(level.size()));
            if (withLevels)
                add(QStringLiteral("Cost per {unit}"), Json{{"unit", level.name()}}, value);
            else
                add(QStringLiteral("Cost each"), nullptr, value);
        }
    }
    // Sale prices are shown for every level, with or without the cost.view right.
    for (const PackLevel& level : levels) {
        const QString value = cur + QLatin1Char(' ') + Fmt::number(price * double(level.size()));
        if (withLevels)
            add(QStringLiteral("Sale price per {unit}"), Json{{"unit", level.name()}}, value);
        else
            add(QStringLiteral("Sale price"), nullptr, value);
    }
    const QString supplier = batchText(batch, "supplier");
    if (!supplier.isEmpty()) add(QStringLiteral("Supplier"), nullptr, supplier);
    if (!batchText(batch, "received_at").isEmpty())
        add(QStringLiteral("Received"), nullptr, dayText(fieldOf(batch, "received_at")));

    QList<QWidget*> children{new AppCard(infoBox, CardOptions{.insets = {16, 14, 16, 14}})};
    // Without the inventory.edit right the sheet shows no Count or Write off buttons.
    if (batchMay(kBatchInventoryEdit)) {
        auto* actions = new QWidget;
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        m_count = new KitButton(QStringLiteral("Count"), QStringLiteral("checklist"), outlinedButtonStyle);
        m_writeOff = new KitButton(QStringLiteral("Write off"), QStringLiteral("cleaning_services"), writeOffOutlined);
        // The actions run detached, so the sheet does not wait for them; _run checks that the
        // sheet still exists when they finish.
        m_count->setOnPressed([this] { startDetached(_run(false)); });
        m_writeOff->setOnPressed([this] { startDetached(_run(true)); });
        row->addWidget(m_count, 1);
        row->addWidget(m_writeOff, 1);
        children << actions;
    }
    if (m_onOpen) {
        m_open = new KitButton(QStringLiteral("Open product"), QStringLiteral("shopping_bag"), textButtonStyle);
        m_open->setOnPressed([this] {
            // The sheet goes with this widget: keep the handler first.
            const std::function<void()> open = m_onOpen;
            // The sheet closes with false, the result for leaving without acting.
            if (auto* sheet = findAncestor<AppSheet>(this)) sheet->closeWith(false);
            open();
        });
        children << m_open;
    }
    const QString name = batchText(batch, "name");
    auto* body = new SheetBody(name.isEmpty() ? QStringLiteral("Batch") : name, children);
    // The title is translated only when it falls back to "Batch"; a product name is shown as
    // written.
    body->titleText()->setTranslated(name.isEmpty());
    m_title = body->titleText();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(body);
}

QList<QPair<QString, QString>> _BatchSheet::rows() const {
    QList<QPair<QString, QString>> out;
    // Gives the texts as shown on screen, so labels come out translated and with "{unit}" filled.
    for (const auto& [label, value] : m_rows) out << qMakePair(label->shownText(), value->shownText());
    return out;
}

KitText* _BatchSheet::valueOf(const QString& shownLabel) const {
    // Returns the value of the first row whose shown label matches, or nullptr when none matches.
    for (const auto& [label, value] : m_rows)
        if (label->shownText() == shownLabel) return value;
    return nullptr;
}

QCoro::Task<> _BatchSheet::_run(bool writeOff) {
    QPointer<_BatchSheet> self(this);
    // The chosen dialog and request run as one task that resolves to true only when the server
    // accepted the action.
    QCoro::Task<bool> acting = writeOff ? _writeOff(this, m_batch) : _count(this, m_batch);
    const bool done = co_await std::move(acting);
    // A cancelled or failed action leaves the batch sheet open.
    if (!self || !done) co_return;
    // The batch sheet closes with true, marking that stock changed.
    if (auto* sheet = findAncestor<AppSheet>(this)) sheet->closeWith(true);
}

QCoro::Task<> showBatchSheet(QWidget* context, Json batch, std::function<void()> onOpenMedicine) {
    // The builder copies the batch and handler, so the sheet does not depend on the caller's
    // variables.
    std::function<QWidget*(AppSheet*)> builder = [batch, onOpenMedicine](AppSheet*) -> QWidget* {
        return new _BatchSheet(batch, onOpenMedicine);
    };
    // The sheet's result is awaited only to finish when the sheet closes; it is not used.
    QCoro::Task<std::optional<bool>> showing = showSheet<bool>(context, builder);
    co_await std::move(showing);
}

// ---- count

_CountDialog::_CountDialog(const Json& batch, AppSheet* sheet, QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 16);
    col->setSpacing(10);
    col->addWidget(batchDialogTitle(QStringLiteral("Count stock")));
    // The question is built as one English sentence with the unit and batch number inside it, so
    // it is marked untranslated.
    m_question = new KitText(QStringLiteral("How many ") + batchUnitWord(batch) + QStringLiteral(" of batch ") +
                                 batchNo(batch) + QStringLiteral(" are on the shelf?"),
                             TextStyle{13, 400, 0, 0, &AppColors::muted});
    m_question->setTranslated(false);
    m_question->setFit(KitText::Fit::Wrap);
    col->addWidget(m_question);
    m_units = FormField::make(FieldKind::text, QStringLiteral("Units on shelf"));
    m_units->lineEdit()->setValidator(decimalInput());
    m_units->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The field starts with the batch's current quantity, so an unchanged count can be saved as
    // is.
    m_units->setText(Fmt::qty(fieldOf(batch, "qty")));
    col->addWidget(m_units);
    m_note = batchNoteField();
    col->addWidget(m_note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new KitButton(QStringLiteral("Cancel"), QString(), textButtonStyle);
    m_save = new KitButton(QStringLiteral("Save"), QString(), filledButtonStyle);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    col->addLayout(buttons);
    QPointer<AppSheet> s(sheet);
    m_cancel->setOnPressed([s] {
        if (s) s->dismiss();
    });
    // Save sends the raw units and note text. _count parses and checks them after the sheet
    // closes.
    m_save->setOnPressed([s, this] {
        if (s)
            s->closeWith(
                QVariantMap{{QStringLiteral("units"), m_units->text()}, {QStringLiteral("note"), m_note->text()}});
    });
    // Enter in the form presses Save.
    EnterMovesFocus::setDefaultButton(this, m_save);
    QLineEdit* edit = m_units->lineEdit();
    // The zero-delay timer waits until the current event is done, so focus and select-all land
    // after the dialog has been shown.
    QTimer::singleShot(0, edit, [edit] {
        edit->setFocus();
        edit->selectAll();
    });
}

QLineEdit* _CountDialog::unitsEdit() const { return m_units->lineEdit(); }
QLineEdit* _CountDialog::noteEdit() const { return m_note->lineEdit(); }

std::optional<double> _countOf(const QString& typed) {
    // Allows an optional minus, digits with an optional fraction, or a leading-dot fraction: "12",
    // "3." and ".5" pass, while "1e3", "1,5" and empty text fail.
    static const QRegularExpression number(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString t = typed.trimmed();
    if (!number.match(t).hasMatch()) return std::nullopt;
    const double units = numOf(t);
    // Negative counts are refused. "-0" parses as 0 and is allowed.
    if (units < 0) return std::nullopt;
    return units;
}

QCoro::Task<bool> _count(QWidget* context, Json batch) {
    QPointer<QWidget> self(context);
    std::function<QWidget*(AppSheet*)> builder = [batch](AppSheet* sheet) -> QWidget* {
        return new _CountDialog(batch, sheet);
    };
    QCoro::Task<std::optional<QVariantMap>> asking =
        showAppSheet<QVariantMap>(context, builder, SheetOptions{.maxWidth = 420});
    const std::optional<QVariantMap> typed = co_await std::move(asking);
    // A cancelled dialog, or a context that is gone, returns false without a message.
    if (!typed || !self) co_return false;
    const std::optional<double> units = _countOf(typed->value(QStringLiteral("units")).toString());
    if (!units) {
        // Bad input shows an error toast and returns false, so the batch sheet stays open.
        showToast(self, QStringLiteral("Enter the units on the shelf."), {.error = true});
        co_return false;
    }
    const QString uid = batchText(batch, "uid");
    // The new count goes as a number, and the note is trimmed.
    const Json body{{"qty", *units}, {"note", typed->value(QStringLiteral("note")).toString().trimmed()}};
    // The request copies the uid and body, so it does not depend on this frame's variables.
    std::function<QCoro::Task<Json>()> request = [uid, body] {
        return ApiClient::instance().post(QStringLiteral("/inventory/batches/") + uid + QStringLiteral("/adjust"),
                                          body);
    };
    QCoro::Task<std::optional<Json>> sending = apiCall<Json>(self, request);
    const std::optional<Json> answer = co_await std::move(sending);
    // A failed call or a vanished context returns false without the success toast.
    if (!answer || !self) co_return false;
    showToast(self, QStringLiteral("Stock count saved."));
    co_return true;
}

// ---- write-off

_WriteOffDialog::_WriteOffDialog(const Json& batch, AppSheet* sheet, QWidget* parent)
    : QWidget(parent),
      m_reason(asBool(fieldOf(batch, "expired")) ? QStringLiteral("expired") : QStringLiteral("damaged")) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 16);
    col->setSpacing(10);
    col->addWidget(batchDialogTitle(QStringLiteral("Write off batch")));
    // The sentence uses the batch's whole quantity, matching a write-off that takes everything
    // left.
    m_sentence = new KitText(QStringLiteral("All ") + Fmt::qty(fieldOf(batch, "qty")) + QLatin1Char(' ') +
                                 batchUnitWord(batch) + QStringLiteral(" left in batch ") + batchNo(batch) +
                                 QStringLiteral(" will be removed from stock."),
                             TextStyle{13, 400, 0, 0, &AppColors::muted});
    m_sentence->setTranslated(false);
    m_sentence->setFit(KitText::Fit::Wrap);
    col->addWidget(m_sentence);
    // The chips start on the reason chosen from the batch's expired flag: "expired" when set, else
    // "damaged".
    m_reasons = new FilterChipsRow({{QStringLiteral("expired"), QStringLiteral("Expired")},
                                    {QStringLiteral("damaged"), QStringLiteral("Damaged")},
                                    {QStringLiteral("return"), QStringLiteral("Returned")}},
                                   m_reason, [this](const QString& key) {
                                       // The stored key is what Confirm sends, and the chip row is
                                       // marked to match.
                                       m_reason = key;
                                       m_reasons->setSelected(key);
                                   });
    col->addWidget(m_reasons);
    m_note = batchNoteField();
    col->addWidget(m_note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new KitButton(QStringLiteral("Cancel"), QString(), textButtonStyle);
    m_confirm = new KitButton(QStringLiteral("Write off"), QString(), writeOffFilled);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    col->addLayout(buttons);
    QPointer<AppSheet> s(sheet);
    m_cancel->setOnPressed([s] {
        if (s) s->dismiss();
    });
    m_confirm->setOnPressed([s, this] {
        // The reason key and the raw note go back to _writeOff.
        if (s)
            s->closeWith(QVariantMap{{QStringLiteral("reason"), m_reason}, {QStringLiteral("note"), m_note->text()}});
    });
}

QLineEdit* _WriteOffDialog::noteEdit() const { return m_note->lineEdit(); }

QCoro::Task<bool> _writeOff(QWidget* context, Json batch) {
    QPointer<QWidget> self(context);
    std::function<QWidget*(AppSheet*)> builder = [batch](AppSheet* sheet) -> QWidget* {
        return new _WriteOffDialog(batch, sheet);
    };
    QCoro::Task<std::optional<QVariantMap>> asking =
        showAppSheet<QVariantMap>(context, builder, SheetOptions{.maxWidth = 420});
    const std::optional<QVariantMap> typed = co_await std::move(asking);
    // The reason always holds one of the chip keys, so the answer goes out with no further checks.
    if (!typed || !self) co_return false;
    const QString uid = batchText(batch, "uid");
    // The reason key and the trimmed note make up the whole request body.
    const Json body{{"reason", typed->value(QStringLiteral("reason")).toString()},
                    {"note", typed->value(QStringLiteral("note")).toString().trimmed()}};
    std::function<QCoro::Task<Json>()> request = [uid, body] {
        return ApiClient::instance().post(QStringLiteral("/inventory/batches/") + uid + QStringLiteral("/write-off"),
                                          body);
    };
    QCoro::Task<std::optional<Json>> sending = apiCall<Json>(self, request);
    const std::optional<Json> answer = co_await std::move(sending);
    // False on a failed call or a vanished context, so the batch sheet stays open.
    if (!answer || !self) co_return false;
    showToast(self, QStringLiteral("Batch written off."));
    co_return true;
}

}  // namespace kasro

/*
 * Shows one product as a scrolling column of up to four sections: the main card, the action
 * buttons, the batches and, for users with the inventory right, the stock history. A LiveView
 * fetches /medicines/<uid> and hands each answer to show(), which clears every widget pointer and
 * swaps a freshly built child into each holder. Batches are kept as pointers into the answer the
 * view holds; batchRow() copies one only when it is painted or opened, and batchHeight() caches
 * each row's height per width. Buttons start detached coroutines that read product() at press time
 * and check a QPointer after every await before touching the screen again.
 */
#include "screens/products/medicine_detail_screen.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>
#include <cmath>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/lang.h"
#include "core/money.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/common/batch_actions.h"
#include "screens/common/doc_page.h"
#include "screens/products/record_usage.h"
#include "screens/screens.h"
#include "widgets/barcode_box.h"
#include "widgets/feedback.h"
#include "widgets/flow_row.h"
#include "widgets/fonts.h"
#include "widgets/item_icon.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/page_stack.h"
#include "widgets/row_list.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// Passes a right given as a plain string literal to the session's can().
bool detailMay(const char* right) { return Session::instance().can(QString::fromLatin1(right)); }
// Trims the field's text, so a field holding only spaces counts as empty in the isEmpty checks
// below.
QString productText(const Json& record, const char* key) { return asStr(fieldOf(record, key)).trimmed(); }
// Wraps the amount in Json so Fmt::money can format it in the session's currency.
QString detailMoney(double v) { return Fmt::money(Json(v), Session::instance().currency()); }

// The keys a batch takes from its product, so that its quantities read in the product's levels.
const char* const kPackingKeys[] = {"name", "unit", "pack_unit", "pack_size", "strip_unit", "strip_size"};

// The filled style recoloured teal, used by Record usage; it is passed as a function so it is
// built against the button's own context.
ButtonStyle usageTonalStyle(const QWidget* context) {
    ButtonStyle style = filledButtonStyle(context);
    style.background = &AppColors::teal50;
    style.foreground = &AppColors::teal800;
    return style;
}

// The outlined style with red text, used by Delete.
ButtonStyle deleteOutlined(const QWidget* context) {
    ButtonStyle style = outlinedButtonStyle(context);
    style.foreground = &AppColors::redInk;
    return style;
}

// Swaps the holder's one child for a fresh one; the old one goes once its events are done.
void replaceHeldChild(QWidget* holder, QWidget* fresh) {
    // Every item is taken, not only the first. Hiding at once keeps the outgoing widget from being
    // drawn beside the new one until its deferred delete runs.
    QLayout* box = holder->layout();
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    if (fresh) box->addWidget(fresh);
    // A null fresh hides the holder, and a layout skips hidden widgets, so an empty section leaves
    // no gap in the column's spacing.
    holder->setVisible(fresh != nullptr);
}

// The holder must have this zero-margin layout, because replaceHeldChild reads holder->layout()
// and uses it without a check.
QWidget* detailHolder() {
    auto* w = new QWidget;
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    return w;
}

// A card holding one muted sentence.
AppCard* detailMutedCard(KitText* sentence) {
    // Wrap lets the sentence break over several lines at the card's width.
    sentence->setFit(KitText::Fit::Wrap);
    return new AppCard(sentence, CardOptions{.insets = {16, 14, 16, 14}});
}

// Pixels left blank under each stock history row: added to the row's height and cut from the rect
// it is painted in, so the cards stand apart.
constexpr int kMoveRowGap = 8;

// Red at zero or below, teal above the reorder level, amber otherwise. With reorder 10, stock 5
// gives amber, and stock 10 also gives amber because the test is strict.
QColor stockColorOf(double stock, double reorder) {
    if (stock <= 0) return AppColors::redInk();
    return stock > reorder ? AppColors::teal800() : AppColors::amberInk();
}

}  // namespace

// The holders keep their order in the column across reloads; show() swaps only their children.
MedicineDetailScreen::MedicineDetailScreen(QString uid, QWidget* parent)
    : PageFrame(QStringLiteral("Product"), parent), m_uid(std::move(uid)) {
    auto* column = new QWidget;
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    m_mainHolder = detailHolder();
    m_actionsHolder = detailHolder();
    m_batchesHolder = detailHolder();
    m_column->addWidget(m_mainHolder);
    m_column->addWidget(m_actionsHolder);
    m_column->addWidget(m_batchesHolder);
    // The history is built once, here, and show() never rebuilds it.
    if (detailMay("inventory")) buildHistory(m_column);

    const QString path = QStringLiteral("/medicines/") + m_uid;
    // The lambda captures the path by value, so it stays valid after the constructor returns. Each
    // answer is passed to show(), and the column scrolls within the narrow content cap.
    m_view = new LiveView<Json>([path]() -> QCoro::Task<Json> { return ApiClient::instance().get(path); },
                                doc_page::scrollColumn(column, kNarrowContentCap),
                                [this](const Json& answer) { show(answer); });
    // The view fills the page body with no margins.
    auto* box = new QVBoxLayout(body());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_view);
}

// Matches on the label's shown text, not on its English key. Several "Price per {unit}" rows
// differ only once filled, so the first match wins, and null means no row matched.
InfoRow* MedicineDetailScreen::infoRow(const QString& shownLabel) const {
    for (InfoRow* row : m_info)
        if (row->labelText()->shownText() == shownLabel) return row;
    return nullptr;
}

// Gives the loaded answer in place when it is an object, else a static empty object, so callers
// always get a valid reference. The reference lasts only until the view's data changes.
const Json& MedicineDetailScreen::product() const {
    static const Json kNone = Json::object();
    const std::optional<Json>& loaded = m_view->data();
    return loaded && loaded->is_object() ? *loaded : kNone;
}

// A null slot means the row has not been built yet, and show() resets every slot to null. The
// first call copies the batch and keeps the copy, so only the batches that are painted or opened
// get copied.
const Json& MedicineDetailScreen::batchRow(int index) const {
    Json& row = m_batchRows.at(size_t(index));
    if (row.is_null()) {
        row = *m_loadedBatches[size_t(index)];
        // The product's values overwrite any of these keys the batch already carried.
        for (const char* key : kPackingKeys) row[key] = fieldOf(product(), key);
    }
    return row;
}

int MedicineDetailScreen::batchHeight(int index, int width) const {
    // A row's height depends on its texts, so on the language and the text size besides the width;
    // the list asks for it on every pass of the layout, and each answer lays the texts out.
    const std::pair<bool, double> look{Lang::instance().isUrdu(), textScale()};
    // A change of language or text scale drops every cached height. A width of -1 marks a row as
    // not measured.
    if (look != m_heightsLook) {
        m_heightsLook = look;
        m_batchHeights.assign(m_batchHeights.size(), {-1, 0});
    }
    auto& [w, h] = m_batchHeights.at(size_t(index));
    // The height is laid out again only when the width changes. If the row is asked at 360 twice,
    // the second call returns the cached height.
    if (w != width) {
        h = BatchTile::rowHeight(batchRow(index), false, width);
        w = width;
    }
    return h;
}

void MedicineDetailScreen::show(const Json& answer) {
    // The view keeps the answer: the page reads it in place rather than copying thousands of batches.
    const Json& product = answer.is_object() ? answer : this->product();
    m_loadedBatches.clear();
    const Json& batches = fieldOf(product, "batches");
    // Only object entries become rows. The pointers point into the answer the view keeps, so they
    // stay valid only while that answer stays loaded.
    if (batches.is_array())
        for (const Json& b : batches)
            if (b.is_object()) m_loadedBatches.push_back(&b);
    // Copies and heights are resized to the new batches and reset, because the old caches describe
    // other rows.
    m_batchRows.assign(m_loadedBatches.size(), Json());
    m_batchHeights.assign(m_loadedBatches.size(), {-1, 0});
    // Each builder sets only the members for the widgets it creates, so a pointer left from the
    // last load would otherwise point at a widget queued for deletion.
    m_main = nullptr;
    m_name = nullptr;
    m_pills.clear();
    m_sharedNote = nullptr;
    m_info.clear();
    m_barcodes = nullptr;
    m_usage = m_stock = m_adopt = m_edit = m_turnOn = m_delete = nullptr;
    m_editRow = nullptr;
    m_batchesBox = nullptr;
    m_batchesHeader = nullptr;
    m_batches = nullptr;
    m_noStock = nullptr;
    // buildBatches reads batchCount(), which rests on m_loadedBatches being filled above.
    replaceHeldChild(m_mainHolder, buildMain(product));
    replaceHeldChild(m_actionsHolder, buildActions(product));
    replaceHeldChild(m_batchesHolder, buildBatches(product));
    retranslate();
}

// Sets m_name, m_pills, m_sharedNote, m_info and m_barcodes. Which info rows appear depends on the
// product's kind, its packing levels and the user's rights.
QWidget* MedicineDetailScreen::buildMain(const Json& p) {
    const bool active = asBool(fieldOf(p, "active"));
    const bool shared = asBool(fieldOf(p, "catalog"));
    const QString kind = productText(p, "item_kind");
    const bool made = kind == QLatin1String("made");
    const PackLevels levels = Fmt::levelsOf(p);
    // A product has packing when it has more than one level. The last level's name is the unit in
    // which stock, reorder level and the plain price are counted.
    const bool withLevels = levels.size() > 1;
    const QString unit = levels.last().name();
    const PackLevel buy = Fmt::startLevel(p, QStringLiteral("buy_unit"));
    const PackLevel sell = Fmt::startLevel(p, QStringLiteral("sell_unit"));
    const QString cur = Session::instance().currency();
    const double price = asDouble(fieldOf(p, "price"));
    const double cost = asDouble(fieldOf(p, "cost"));
    const double stock = asDouble(fieldOf(p, "stock"));
    const double reorder = asDouble(fieldOf(p, "reorder_level"));

    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    // The picture reads a few keys of the record: handed the whole one, it would copy every batch.
    Json pictured = Json::object();
    for (const char* key : {"uid", "medicine_uid", "image_v", "name", "icon"})
        if (p.is_object() && p.contains(key)) pictured[key] = fieldOf(p, key);
    // A 46-pixel picture whose tone shows whether the product is on.
    head->addWidget(
        ItemIcon::of(pictured, QStringLiteral("m"), kItemFallbackGlyph, 46, active ? Tone::ok : Tone::neutral), 0,
        Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = new KitText(productText(p, "name"), titleMediumStyle());
    // The name is data, so it is shown as stored rather than translated.
    m_name->setTranslated(false);
    m_name->setFit(KitText::Fit::Wrap);
    names->addWidget(m_name);
    const QString generic = productText(p, "generic");
    if (!generic.isEmpty()) {
        auto* g = new KitText(generic, TextStyle{13, 400, 0, 0, &AppColors::muted});
        g->setTranslated(false);
        g->setFit(KitText::Fit::Wrap);
        names->addWidget(g);
    }
    auto* pills = new FlowRow(6);
    auto pill = [&](const QString& label, Tone tone, const Icon& icon = {}) {
        auto* p = new Pill(label, tone, icon);
        pills->add(p);
        m_pills << p;
    };
    if (shared) pill(QStringLiteral("Shared list"), Tone::info, QStringLiteral("public"));
    if (made) pill(QStringLiteral("Made to order"), Tone::ok);
    if (kind == QLatin1String("raw")) pill(QStringLiteral("Raw material"), Tone::info);
    if (!active) pill(QStringLiteral("Off"), Tone::neutral);
    // When no pill applies, the empty flow row is deleted so it takes no space.
    if (!m_pills.isEmpty())
        names->addWidget(pills);
    else
        delete pills;
    head->addLayout(names, 1);
    col->addLayout(head);
    if (shared) {
        m_sharedNote = new KitText(
            QStringLiteral("From the shared product list. It joins your products when you buy stock or add it."),
            TextStyle{12.5, 400, 0, 0, &AppColors::muted});
        m_sharedNote->setFit(KitText::Fit::Wrap);
        col->addWidget(m_sharedNote);
    }
    // A one-pixel divider, drawn by filling its background with the line colour.
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::Window, AppColors::line());
    line->setPalette(linePalette);
    col->addWidget(line);

    // label (English; {unit} filled after translation), its fill, the value, the value colour
    auto row = [&](const QString& label, const Json& args, const QString& value, ColorFn color = {}) {
        auto* r = new InfoRow(label, value, false, std::move(color));
        // With fill values, the label text is set again so that "{unit}" is replaced, for example
        // with "strip".
        if (!args.is_null()) r->labelText()->setText(label, args);
        col->addWidget(r);
        m_info << r;
        return r;
    };
    const Json none;
    // With packing, there is one price row for each level holding more than one unit, priced at
    // the unit price times its size: 2.50 with a strip of 10 gives 25.00 per strip. The unit's own
    // price or range comes last.
    if (withLevels) {
        row(QStringLiteral("Packing"), none, Fmt::packLabel(p));
        row(QStringLiteral("Bought in"), none, buy.name());
        row(QStringLiteral("Sold in"), none, sell.name());
        for (const PackLevel& level : levels)
            if (level.size() > 1)
                row(QStringLiteral("Price per {unit}"), Json{{"unit", level.name()}},
                    detailMoney(price * double(level.size())));
        row(QStringLiteral("Price per {unit}"), Json{{"unit", unit}}, Fmt::priceRange(p, cur));
    } else {
        row(QStringLiteral("Sale price"), none, Fmt::priceRange(p, cur));
    }
    // The extra row appears only when price_max and price_min are not alike under Money's
    // comparison.
    if (!Money::alike(asDouble(fieldOf(p, "price_max")), asDouble(fieldOf(p, "price_min"))))
        row(QStringLiteral("Price for new stock"), none, detailMoney(price));
    // Costs need the cost.view right. A packed product shows its cost per buying level, so cost 2
    // with a buy level of 10 gives 20.
    if (detailMay("cost.view")) {
        if (made)
            row(QStringLiteral("Cost to make"), none, detailMoney(cost));
        else if (withLevels)
            row(QStringLiteral("Cost per {unit}"), Json{{"unit", buy.name()}}, detailMoney(cost * double(buy.size())));
        else
            row(QStringLiteral("Cost"), none, detailMoney(cost));
    }
    // Made products get no stock, expiry, value or reorder rows.
    if (!made) {
        // The lambda captures the values, so the colour is fixed to this load.
        const ColorFn stockColor = [stock, reorder] { return stockColorOf(stock, reorder); };
        row(QStringLiteral("In stock"), none, Fmt::levelsQty(Json(stock), levels), stockColor);
        // With packing and some stock, the plain count in the unit is shown as well as the split
        // by levels.
        if (withLevels && stock > 0) row(QStringLiteral("In {unit}"), Json{{"unit", unit}}, Fmt::qty(Json(stock)));
        const double expired = asDouble(fieldOf(p, "expired"));
        if (expired > 0)
            row(QStringLiteral("Expired (cannot sell)"), none, Fmt::levelsQty(Json(expired), levels),
                &AppColors::redInk);
        if (detailMay("cost.view")) row(QStringLiteral("Stock value"), none, Fmt::money(fieldOf(p, "value"), cur));
        row(QStringLiteral("Reorder at"), none, Fmt::qty(Json(reorder)) + QLatin1Char(' ') + unit);
    }
    row(QStringLiteral("Sold in last 30 days"), none, Fmt::levelsQty(fieldOf(p, "sold_30d"), levels));
    if (!productText(p, "last_sale").isEmpty())
        row(QStringLiteral("Last sold"), none, dayText(fieldOf(p, "last_sale")));
    const QString category = productText(p, "category");
    InfoRow* categoryRow = row(QStringLiteral("Category"), none, category);
    // Only an empty category switches the value text to translated and shows "None", because
    // category names are data.
    if (category.isEmpty()) {
        categoryRow->valueText()->setTranslated(true);
        categoryRow->valueText()->setText(QStringLiteral("None"));
    }
    if (!productText(p, "name_ur").isEmpty()) row(QStringLiteral("Name in Urdu"), none, productText(p, "name_ur"));
    // Flag rows show a translated "Yes" and are added only when the flag is set.
    auto yes = [&](const QString& label) {
        InfoRow* r = row(label, none, QString());
        r->valueText()->setTranslated(true);
        r->valueText()->setText(QStringLiteral("Yes"));
    };
    if (asBool(fieldOf(p, "track_serial"))) yes(QStringLiteral("Serial or IMEI number"));
    if (asInt(fieldOf(p, "warranty_months")) > 0)
        row(QStringLiteral("Warranty (months)"), none, QString::number(asInt(fieldOf(p, "warranty_months"))));
    if (asBool(fieldOf(p, "is_addon"))) yes(QStringLiteral("Offer as an add-on"));

    struct BarcodeSlot {
        const char* key;
        QString level;
    };
    // The sku belongs to one unit, and the other two codes to one strip and one pack, named from
    // the product's strip and pack units.
    const BarcodeSlot codes[] = {{"sku", unit},
                                 {"strip_barcode", Fmt::stripName(fieldOf(p, "strip_unit"))},
                                 {"pack_barcode", Fmt::packName(fieldOf(p, "pack_unit"))}};
    for (const BarcodeSlot& c : codes) {
        const QString code = productText(p, c.key);
        if (code.isEmpty()) continue;
        // The barcode row is created with the first non-empty code, so a product with no codes
        // gets no empty row.
        if (!m_barcodes) {
            m_barcodes = new FlowRow(12);
            col->addWidget(m_barcodes);
        }
        auto* view = new BarcodeView(QStringLiteral("Barcode of 1 {unit}"), code);
        // The view's label is found among its children and set again with the level filled in.
        // Without a KitText child, the label keeps the unfilled text.
        if (auto* label = view->findChild<KitText*>())
            label->setText(QStringLiteral("Barcode of 1 {unit}"), Json{{"unit", c.level}});
        view->setFixedWidth(250);
        m_barcodes->add(view);
    }
    m_main = new AppCard(inner, CardOptions{.insets = {16, 16, 16, 16}});
    return m_main;
}

QWidget* MedicineDetailScreen::buildActions(const Json& p) {
    const bool active = asBool(fieldOf(p, "active"));
    const bool shared = asBool(fieldOf(p, "catalog"));
    const QString kind = productText(p, "item_kind");
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    // The buttons hand over the product as loaded when pressed (they are built again with every load),
    // never a copy each: a product may carry thousands of batches.
    if (kind == QLatin1String("raw") && !shared && detailMay("inventory.edit")) {
        m_usage = new KitButton(QStringLiteral("Record usage"), QStringLiteral("soup_kitchen"), usageTonalStyle);
        m_usage->setOnPressed([this] { startDetached(_recordUsage(product())); });
        m_usage->setEnabled(asDouble(fieldOf(p, "stock")) > 0);  // after the action, which enables the button
        col->addWidget(m_usage);
    }
    // Stock can be received only on active products that are not made to order, and only when the
    // purchases screen may open. Shared products say Buy rather than Add.
    if (mayOpenScreen(QStringLiteral("purchases.add")) && active && kind != QLatin1String("made")) {
        m_stock = new KitButton(shared ? QStringLiteral("Buy stock") : QStringLiteral("Add stock"),
                                QStringLiteral("inbox"), filledButtonStyle);
        m_stock->setElideLabel(true);
        m_stock->setOnPressed([this] { startDetached(_addStock()); });
        col->addWidget(m_stock);
    }
    // Adopting a shared product needs either the right to add products or the right to add
    // purchases.
    if (shared && (detailMay("medicines.add") || detailMay("purchases.add"))) {
        m_adopt =
            new KitButton(QStringLiteral("Add to my products"), QStringLiteral("playlist_add"), outlinedButtonStyle);
        m_adopt->setOnPressed([this] { startDetached(_adopt(product())); });
        col->addWidget(m_adopt);
    }
    // Own products get an edit row. Edit needs the products.edit screen, Turn on also needs the
    // product to be off, and Delete needs only its own right.
    if (!shared && (detailMay("medicines.edit") || detailMay("medicines.delete"))) {
        m_editRow = new QWidget;
        auto* row = new QHBoxLayout(m_editRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        if (mayOpenScreen(QStringLiteral("products.edit"))) {
            m_edit = new KitButton(QStringLiteral("Edit"), QStringLiteral("edit"), outlinedButtonStyle);
            m_edit->setOnPressed([this] { startDetached(_edit(product())); });
            row->addWidget(m_edit, 1);
            if (!active) {
                m_turnOn = new KitButton(QStringLiteral("Turn on"), QStringLiteral("toggle_on"), outlinedButtonStyle);
                m_turnOn->setOnPressed([this] { startDetached(_setActive(product())); });
                row->addWidget(m_turnOn, 1);
            }
        }
        if (detailMay("medicines.delete")) {
            m_delete = new KitButton(QStringLiteral("Delete"), QStringLiteral("delete"), deleteOutlined);
            m_delete->setOnPressed([this] { startDetached(_delete(product())); });
            row->addWidget(m_delete, 1);
        }
        col->addWidget(m_editRow);
    }
    // When nothing is allowed, the empty box is deleted and null is returned, which hides the
    // actions holder.
    if (col->isEmpty()) {
        delete box;
        return nullptr;
    }
    return box;
}

QWidget* MedicineDetailScreen::buildBatches(const Json& p) {
    const bool made = productText(p, "item_kind") == QLatin1String("made");
    const int count = batchCount();
    // A made product with no batches gets no section at all, not even the header.
    if (made && count == 0) return nullptr;
    m_batchesBox = new QWidget;
    auto* col = new QVBoxLayout(m_batchesBox);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_batchesHeader = new SectionHeader(QString(), nullptr, QMargins(2, 8, 2, 8));
    m_batchesHeader->titleLabel()->setText(QStringLiteral("Batches ({n})"), Json{{"n", count}});
    col->addWidget(m_batchesHeader);
    if (count > 0) {
        // The painter lambdas live on inside the pager. The QPointer makes them draw nothing once
        // the screen is gone, and the index checks cover a count that changed with a reload.
        QPointer<MedicineDetailScreen> self(this);
        const QMargins insets{14, 10, 14, 10};
        IndexPainter painter{
            .height =
                [self](int index, int width) {
                    // A fixed 40 pixels when no row can be measured.
                    if (!self || index >= self->batchCount()) return 40;
                    return self->batchHeight(index, width);
                },
            .paint =
                [self, insets](QPainter& painter, const QRect& content, int index, const RowPaintState&) {
                    if (!self || !self->m_batches || index >= self->batchCount()) return;
                    const Json& batch = self->batchRow(index);
                    // The serial column is the rounded-up width serialWidth gives for the pager's
                    // end index, plus 4 pixels.
                    const int column = int(std::ceil(serialWidth(self->m_batches->end()))) + 4;
                    // The card rect reaches out by the insets, and on the left also past the
                    // serial column, so the tile's background spans the whole row.
                    const QRect card =
                        content.adjusted(-(insets.left() + column), -insets.top(), insets.right(), insets.bottom());
                    // The tint covers the number the list painted: paint it again on top.
                    BatchTile::paintRow(painter, content, card, batch, false);
                    // An invalid colour means no tint was drawn, so only tinted rows get their
                    // number painted again. The numbers count from 1.
                    const QColor tint = BatchTile::cardColor(BatchTile::tone(batch));
                    if (tint.isValid())
                        paintSerialText(painter,
                                        QRectF(card.left() + insets.left(), content.top(), column, content.height()),
                                        index + 1);
                },
            .insets = insets};
        // A tap opens the batch sheet in a detached task, and does nothing once the screen is
        // gone.
        m_batches = new LocalPager(count, painter, [self](int index) {
            if (self) startDetached(self->_openBatch(index));
        });
        col->addWidget(m_batches);
    } else {
        // The action word is translated before it is filled in, so the sentence names the button
        // as the user sees it.
        const QString action =
            asBool(fieldOf(p, "catalog")) ? QStringLiteral("Buy stock") : QStringLiteral("Add stock");
        m_noStock = new KitText(QString(), TextStyle{13, 400, 0, 0, &AppColors::muted});
        m_noStock->setText(QStringLiteral("No stock yet. Tap {action} to receive this product."),
                           Json{{"action", kasro::tr(action)}});
        col->addWidget(detailMutedCard(m_noStock));
    }
    return m_batchesBox;
}

// Builds a section header, a list of stock moves sized to its content and a muted card for no
// moves, all inside a PagedView that loads this product's moves from /inventory/moves 20 at a
// time.
void MedicineDetailScreen::buildHistory(QVBoxLayout* column) {
    m_historyBox = new QWidget;
    auto* col = new QVBoxLayout(m_historyBox);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new SectionHeader(QStringLiteral("Stock history"), nullptr, QMargins(2, 8, 2, 8)));
    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    m_historyList = new RowList;
    m_historyList->setFitContent(true);
    const RowPainter tile = MoveTile::painter(false);
    // The tile gets the width left after the insets and the serial column. With insets of 14 on
    // each side and a 30-pixel column, a 400-pixel row leaves 342. The insets and the gap are then
    // added back to the height.
    m_historyList->setRowHeight([this, tile](int row, int width) {
        const QMargins in = tile.insets;
        const int column = int(std::ceil(m_movesSerialW)) + 4;
        const Json& move = (*m_moves)[size_t(row)];
        return tile.height(move, width - in.left() - in.right() - column) + in.top() + in.bottom() + kMoveRowGap;
    });
    m_historyList->setRowPainter([this, tile](QPainter& p, const QRect& rect, int row, const RowPaintState& state) {
        // The serial adds the page offset, so numbering runs on across pages: row 0 at offset 20
        // shows 21.
        const QRect content = paintCardRow(p, rect.adjusted(0, 0, 0, -kMoveRowGap), m_movesOffset + row + 1,
                                           m_movesSerialW, tile.insets, state.hover);
        tile.paint(p, content, (*m_moves)[size_t(row)], state);
    });
    inner->addWidget(m_historyList);
    m_noHistory = new KitText(QStringLiteral("No stock changes yet."), TextStyle{13, 400, 0, 0, &AppColors::muted});
    m_noHistoryCard = detailMutedCard(m_noHistory);
    m_noHistoryCard->hide();
    inner->addWidget(m_noHistoryCard);
    ApiClient::Query query;
    query.insert(QStringLiteral("medicine"), m_uid);
    PagedView::Loader loader = [query](int limit, qint64 offset) {
        return PageResult::get(QStringLiteral("/inventory/moves"), query, limit, offset);
    };
    m_history = new PagedView(
        loader, content, [this](const PagedData& d) { applyHistory(d); }, 20, QStringLiteral("medicine-moves"), false);
    col->addWidget(m_history);
    column->addWidget(m_historyBox);
}

void MedicineDetailScreen::applyHistory(const PagedData& data) {
    // The rows are held shared, so the list's height and paint callbacks read them without
    // copying.
    m_moves = data.rowsShared;
    m_movesOffset = data.offset;
    m_movesSerialW = data.serialW();
    const int n = int(m_moves->size());
    std::vector<RowListItem> after;
    // The pager's footer is placed after the rows, and only when there are rows.
    if (data.footer && n > 0) after.push_back({.widget = data.footer});
    m_historyList->setContent({}, n, std::move(after));
    m_historyList->setVisible(n > 0);
    // The empty card waits until loading is over, so it does not appear while the first page is
    // loading.
    m_noHistoryCard->setVisible(n == 0 && !data.loading);
}

void MedicineDetailScreen::retranslate() {}

// The same colours as the "In stock" row, worked out from a product record.
QColor MedicineDetailScreen::_stockColor(const Json& product) {
    return stockColorOf(asDouble(fieldOf(product, "stock")), asDouble(fieldOf(product, "reorder_level")));
}

// Builds a full save body from a loaded record. Missing unit and barcode fields become empty
// strings, and pack sizes pass through Fmt::packSize.
Json MedicineDetailScreen::_bodyFrom(const Json& p) {
    auto orEmpty = [&](const char* key, const char* fallback = "") {
        const Json v = fieldOf(p, key);
        return v.is_null() ? Json(fallback) : v;
    };
    Json body = Json::object();
    body["name"] = fieldOf(p, "name");
    body["generic"] = fieldOf(p, "generic");
    body["category_uid"] = fieldOf(p, "category_uid");
    body["sku"] = fieldOf(p, "sku");
    body["unit"] = fieldOf(p, "unit");
    body["pack_unit"] = orEmpty("pack_unit");
    body["pack_size"] = Fmt::packSize(fieldOf(p, "pack_size"));
    body["strip_unit"] = orEmpty("strip_unit");
    body["strip_size"] = Fmt::packSize(fieldOf(p, "strip_size"));
    // A record without buy_unit or sell_unit is sent as buying and selling in "unit".
    body["buy_unit"] = orEmpty("buy_unit", "unit");
    body["sell_unit"] = orEmpty("sell_unit", "unit");
    body["strip_barcode"] = orEmpty("strip_barcode");
    body["pack_barcode"] = orEmpty("pack_barcode");
    body["reorder_level"] = fieldOf(p, "reorder_level");
    body["price"] = fieldOf(p, "price");
    // A user who may not see costs got none: null keeps the stored cost.
    body["cost"] = fieldOf(p, "cost");
    body["active"] = asBool(fieldOf(p, "active"));
    return body;
}

// Shows the usage dialog. After a save, the view reloads and the page is rebuilt with the new
// stock. The QPointer check keeps m_view untouched if the screen closed during the dialog.
QCoro::Task<> MedicineDetailScreen::_recordUsage(Json product) {
    QPointer<MedicineDetailScreen> self(this);
    QCoro::Task<bool> asking = showRecordUsage(this, product);
    const bool saved = co_await std::move(asking);
    if (!self || !saved) co_return;
    QCoro::Task<> reloading = m_view->reload(false);
    co_await std::move(reloading);
}

// Opens the purchase screen preset to this product's uid. The screen's result is not used.
QCoro::Task<> MedicineDetailScreen::_addStock() {
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("purchases.add"), Json{{"product", toStd(m_uid)}});
    co_await std::move(opening);
}

// Posts to the adopt path. apiCall yields no value on failure, and then nothing more happens. The
// toast names the product from the copy taken when the button was pressed.
QCoro::Task<> MedicineDetailScreen::_adopt(Json product) {
    QPointer<MedicineDetailScreen> self(this);
    const QString path = QStringLiteral("/medicines/") + m_uid + QStringLiteral("/adopt");
    std::function<QCoro::Task<Json>()> request = [path] { return ApiClient::instance().post(path); };
    QCoro::Task<std::optional<Json>> sending = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await std::move(sending);
    if (!self || !answer) co_return;
    showToast(this, kasro::tr(QStringLiteral("{name} added to your products."),
                              Json{{"name", productText(product, "name")}}));
}

// Hands the whole record, as it was when pressed, to the edit screen.
QCoro::Task<> MedicineDetailScreen::_edit(Json product) {
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("products.edit"), Json{{"product", product}});
    co_await std::move(opening);
}

// Sends the whole body rebuilt from the record with active forced to true, then reports success
// with a toast.
QCoro::Task<> MedicineDetailScreen::_setActive(Json product) {
    QPointer<MedicineDetailScreen> self(this);
    Json body = _bodyFrom(product);
    body["active"] = true;
    const QString path = QStringLiteral("/medicines/") + m_uid;
    std::function<QCoro::Task<Json>()> request = [path, body] { return ApiClient::instance().put(path, body); };
    QCoro::Task<std::optional<Json>> sending = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await std::move(sending);
    if (!self || !answer) co_return;
    showToast(this, QStringLiteral("Product turned on."));
}

// Asks first. The answer's "deactivated" flag tells whether the product was turned off instead of
// deleted, and the page closes in either case.
QCoro::Task<> MedicineDetailScreen::_delete(Json product) {
    QPointer<MedicineDetailScreen> self(this);
    const QString title = kasro::tr(QStringLiteral("Delete {name}?"), Json{{"name", productText(product, "name")}});
    QCoro::Task<bool> asking = confirmDialog(
        this, title,
        QStringLiteral("If it has stock or past sales it will be turned off instead, so your records stay correct."),
        QStringLiteral("Delete"), {.danger = true});
    const bool sure = co_await std::move(asking);
    if (!self || !sure) co_return;
    const QString path = QStringLiteral("/medicines/") + m_uid;
    std::function<QCoro::Task<Json>()> request = [path] { return ApiClient::instance().del(path); };
    QCoro::Task<std::optional<Json>> sending = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await std::move(sending);
    if (!self || !answer) co_return;
    showToast(this, asBool(fieldOf(*answer, "deactivated"))
                        ? QStringLiteral("It has stock or history, so it was turned off instead.")
                        : QStringLiteral("Product deleted."));
    PageStack::closePage(this, true);
}

QCoro::Task<> MedicineDetailScreen::_openBatch(int index) {
    // The index is checked against the current count, because a tap can arrive after a reload has
    // shortened the list.
    if (index < 0 || index >= batchCount()) co_return;
    QCoro::Task<> showing = showBatchSheet(this, batchRow(index));
    co_await std::move(showing);
}

}  // namespace kasro

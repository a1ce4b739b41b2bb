/*
 * Builds the product list in two layouts held in one QStackedLayout: a narrow card list (a
 * PagedList painted by _MedicineTile) and a wide table (a WebTableList inside a PagedView). sync()
 * switches between them once the view has been shown. Both layouts page through GET "/medicines"
 * with the current query, filter and category, and setFilter, setQuery and setCategory restart
 * both from the first page whenever one of these changes. _ProductState, derived from each record,
 * decides the pills, colours and picture tones in both layouts. A barcode from the keyboard
 * listener, the camera scanner or a submitted search goes into the search box and through _find,
 * which tries each candidate code against "/medicines/code". Coroutines that touch the view after
 * an await check a QPointer to it first.
 */
#include "screens/products/medicines_view.h"

#include <QBoxLayout>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <cmath>

#include "app_state/session.h"
#include "app_state/shop_kind.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/common/pos_pictures.h"
#include "screens/screens.h"
#include "widgets/floating_button.h"
#include "widgets/fonts.h"
#include "widgets/item_icon.h"
#include "widgets/kit_button.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/scan_listener.h"
#include "widgets/scanner.h"
#include "widgets/search_field.h"

namespace kasro {

namespace {

// A shared default-constructed Json passed as the fallback to every row.value(key, kNoMed), so a
// missing key reads as this value.
const Json kNoMed;

// Writes the key's text into held and returns that same string, so a caller can test the value and
// then reuse held without reading the row a second time.
const QString& field(const Json& row, const char* key, QString& held) {
    held = asStr(row.value(key, kNoMed));
    return held;
}

// What a row's picture tile reads: the product's photo, else its icon, else its initials.
Json pictureRecord(const Json& row) {
    Json out = Json::object();
    for (const char* key : {"uid", "name", "icon", "image_v"})
        if (const auto it = row.find(key); it != row.end()) out[key] = *it;
    return out;
}

// Both permission checks are read again on every call, so their answers follow session changes;
// Session::changed reruns sync().
bool mayAddProducts() { return mayOpenScreen(QStringLiteral("products.add")); }
bool medsCostView() { return Session::instance().can(QStringLiteral("cost.view")); }

// The codes a product carries: its own code and the strip and pack barcodes.
bool carriesOneOf(const Json& row, const QStringList& codes) {
    for (const char* key : {"sku", "strip_barcode", "pack_barcode"}) {
        const QString c = textOf(row.value(key, kNoMed)).trimmed();
        if (!c.isEmpty() && codes.contains(c)) return true;
    }
    return false;
}

// Products with pack levels show Fmt::stockOf's breakdown. Every other product shows its plain
// "stock" quantity.
QString stockFigureText(const Json& row) {
    if (Fmt::hasLevels(row)) return Fmt::stockOf(row);
    return Fmt::qty(row.value("stock", kNoMed));
}

}  // namespace

// ---- rules of a row

_ProductState _ProductState::of(const Json& row) {
    _ProductState s;
    s.shared = asBool(row.value("catalog", kNoMed));
    const QString kind = asStr(row.value("item_kind", kNoMed));
    s.made = kind == QLatin1String("made");
    s.raw = kind == QLatin1String("raw");
    s.off = row.contains("active") && !row["active"].is_null() && !asBool(row["active"]);
    s.out = asDouble(row.value("stock", kNoMed)) <= 0 && !s.shared && !s.made;
    s.low = !s.out && !s.made && asBool(row.value("is_low", kNoMed));
    s.expired = asDouble(row.value("expired", kNoMed)) > 0;
    return s;
}

// top is price_max when it is present and non-null, otherwise the price itself. "-" appears only
// when both are at or below zero. For example, price 0 with price_max 50 still goes to
// Fmt::packPrice.
QString medicinePriceText(const Json& product, const QString& currency) {
    const double price = asDouble(product.value("price", kNoMed));
    const double top =
        product.contains("price_max") && !product["price_max"].is_null() ? asDouble(product["price_max"]) : price;
    if (top <= 0 && price <= 0) return QStringLiteral("-");
    return Fmt::packPrice(product, currency);
}

// Pills marked data carry text that is already formed, such as the translated expired quantity,
// and show it as is. The others hold a key that is translated each time it is shown.
QString _TinyPill::shown() const { return data ? text : kasro::tr(text); }

// The label's width at 11 px, weight 600, rounded up, plus 14 for the padding on both sides.
int _TinyPill::width() const { return int(std::ceil(textLineWidth(shown(), TextStyle{11, 600}))) + 14; }

void _TinyPill::paint(QPainter& p, const QRectF& box) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    p.fillPath(path, toneBg(tone));
    // The colour function captures the tone by value, not this, so the kept label never refers
    // back to this pill. The bad tone is drawn in the danger colour instead of toneFg.
    const Tone t = tone;
    // The shaped label is kept (paintTextLine): a page of rows paints many of the same pills.
    paintTextLine(p, box, shown(),
                  TextStyle{11, 600, 0, 0, [t] { return t == Tone::bad ? AppColors::danger() : toneFg(t); }},
                  Qt::AlignCenter);
    p.restore();
}

// ---- the narrow card

QString _MedicineTile::subtitle(const Json& row, const QString& currency) {
    QStringList parts;
    QString held;
    for (const char* key : {"generic", "category"})
        if (!field(row, key, held).trimmed().isEmpty()) parts << held.trimmed();
    const QString price = medicinePriceText(row, currency);
    if (!price.isEmpty()) parts << price;
    return parts.join(QStringLiteral(" · "));
}

// A product that is off is neutral. A shared product, a made product or any positive stock is ok.
// Everything else is bad.
Tone _MedicineTile::pictureTone(const Json& row) {
    const _ProductState s = _ProductState::of(row);
    if (s.off) return Tone::neutral;
    return s.shared || s.made || asDouble(row.value("stock", kNoMed)) > 0 ? Tone::ok : Tone::bad;
}

// Exactly one of the four stock pills comes first. The raw-material and expired pills follow it,
// so a row shows one to three pills.
QList<_MedicineTile::Pill> _MedicineTile::pills(const Json& row) {
    const _ProductState s = _ProductState::of(row);
    QList<Pill> out;
    if (s.made) {
        out.append({kasro::tr(QStringLiteral("Made to order")), Tone::ok});
    } else if (s.shared) {
        out.append({kasro::tr(QStringLiteral("0 in stock")), Tone::info});
    } else if (asDouble(row.value("stock", kNoMed)) > 0) {
        out.append({Fmt::stockOf(row), asBool(row.value("is_low", kNoMed)) ? Tone::warn : Tone::ok});
    } else {
        out.append({kasro::tr(QStringLiteral("Out")), Tone::bad});
    }
    if (s.raw) out.append({kasro::tr(QStringLiteral("Raw material")), Tone::info});
    if (s.expired)
        out.append({kasro::tr(QStringLiteral("{qty} expired"), Json{{"qty", toStd(Fmt::stockOf(row, "expired"))}}),
                    Tone::bad});
    return out;
}

RowPainter _MedicineTile::painter() {
    return RowPainter{
        .height = [](const Json& row, int) { return row.value("expired", kNoMed).is_null() ? 44 : 50; },
        .paint =
            [](QPainter& p, const QRect& r, const Json& row, const RowPaintState&) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                const QString currency = Session::instance().currency();
                // A 38 px picture, vertically centred at the left of the row.
                PosPictures::paintRow(p, QRectF(r.left(), r.center().y() - 19, 38, 38), row, pictureTone(row));
                // The pills, stacked at the right in a column of at most 150.
                const QList<Pill> all = pills(row);
                // rightW is the widest pill, capped at 150. It is reserved at the right so the
                // text never runs under the pills.
                int rightW = 0;
                for (const Pill& pill : all)
                    rightW = std::max(rightW, std::min(150, tonePillWidth(pill.text, 11.5, 18)));
                const int pillH = 20;
                const int gap = 4;
                // pills() always returns at least one pill, so (n - 1) is never negative. Three
                // pills give 3×20 + 2×4 = 68, and top = centre - 34.
                const int stackH = int(all.size()) * pillH + (int(all.size()) - 1) * gap;
                int top = r.center().y() - stackH / 2;
                for (const Pill& pill : all) {
                    const int w = std::min(150, tonePillWidth(pill.text, 11.5, 18));
                    // QRect::right() is left + width - 1, so the + 1 puts the pill's right edge
                    // flush with the row's edge.
                    paintTonePill(p, QRectF(r.right() - w + 1, top, w, pillH), pill.text, pill.tone, 11.5);
                    top += pillH + gap;
                }
                // The text starts at 50 (the 38 px picture plus a 12 px gap) and gives up rightW
                // plus 10 at the right. Its width is floored at zero for very narrow rows.
                const QRect text(r.left() + 50, r.top(), std::max(0, r.width() - 50 - rightW - 10), r.height());
                const bool off = _ProductState::of(row).off;
                TwoLine::paint(p, text,
                               {.title = asStr(row.value("name", kNoMed)),
                                .subtitle = subtitle(row, currency),
                                .titleColor = off ? AppColors::muted() : AppColors::ink()});
                p.restore();
            },
        .insets = {12, 10, 12, 10}};
}

// ---- the view's rules

FilterChipsRow::Options MedicinesView::_filters() {
    // "All" has the empty key, which matches an unset m_filter. "Has expired" is added only with
    // the expiry feature, so the row's length changes with the business kind, and sync() checks
    // for exactly that.
    FilterChipsRow::Options out{{QString(), QStringLiteral("All")},
                                {QStringLiteral("low"), QStringLiteral("Low stock")},
                                {QStringLiteral("out"), QStringLiteral("Out of stock")}};
    if (hasFeature(QStringLiteral("expiry"))) out.append({QStringLiteral("expired"), QStringLiteral("Has expired")});
    out.append({QStringLiteral("inactive"), QStringLiteral("Turned off")});
    return out;
}

// A total of 1 gives "1 product". The own count is added only when 0 < own < total. For example,
// 120 and 45 give "120 products, 45 in your list". The text is translated here, which is why both
// count labels call setTranslated(false).
QString MedicinesView::_countText(qint64 total, qint64 own) {
    QString text = total == 1
                       ? kasro::tr(QStringLiteral("1 product"))
                       : kasro::tr(QStringLiteral("{n} products"), Json{{"n", toStd(Fmt::number(double(total)))}});
    if (own > 0 && own < total)
        text += QStringLiteral(", ") +
                kasro::tr(QStringLiteral("{n} in your list"), Json{{"n", toStd(Fmt::number(double(own)))}});
    return text;
}

QString MedicinesView::emptyTitle(bool anySet) {
    return anySet ? QStringLiteral("Nothing found") : QStringLiteral("No products yet");
}

// No message appears while a search, filter or category is set, or when the user may not add
// products. The wording follows the button the layout shows.
QString MedicinesView::emptyMessage(bool anySet, bool wideList) {
    if (anySet || !mayAddProducts()) return {};
    return wideList ? QStringLiteral("Press \"Add product\" to add your first one.")
                    : QStringLiteral("Tap \"+ Product\" to add your first one.");
}

// The two cost columns are appended only when costs is true, so _row must add its two matching
// cells under the same flag to keep the cells and columns aligned.
QList<WebCol> MedicinesView::columns(bool costs) {
    QList<WebCol> out{{QStringLiteral("#"), 1, false, 52.0},
                      {QStringLiteral("Product"), 5},
                      {QStringLiteral("Category"), 3},
                      {QStringLiteral("Stock"), 4, true},
                      {QStringLiteral("Sale price"), 4, true}};
    if (costs) {
        out.append({QStringLiteral("Cost price"), 2, true});
        out.append({QStringLiteral("Stock value"), 2, true});
    }
    return out;
}

// Each level bigger than one unit gets the unit price times its size, and the single-unit level is
// skipped. For example, a unit price of 5 and a level of 10 give the price of 50 "a" that level.
QString MedicinesView::levelPrices(const Json& row, const QString& currency) {
    const double unitPrice = asDouble(row.value("price", kNoMed));
    QStringList parts;
    for (const PackLevel& level : Fmt::levelsOf(row))
        if (level.size() > 1)
            parts << kasro::tr(QStringLiteral("{price} a {level}"),
                               Json{{"price", toStd(Fmt::money(unitPrice * double(level.size()), currency))},
                                    {"level", toStd(level.name())}});
    return parts.join(QStringLiteral(" · "));
}

// The cells are added in the order columns(costs) lists them: serial, product, category, stock,
// sale price, then cost and stock value when costs is true.
QList<WebCell> MedicinesView::_row(const Json& row, qint64 serial, const QString& currency, bool costs) {
    const _ProductState s = _ProductState::of(row);
    QList<WebCell> cells;
    cells.append(WebCell::number(serial));

    // The product: picture, name and its labels, the description under them.
    QList<_TinyPill> pills;
    if (s.shared) pills.append({QStringLiteral("Shared list"), Tone::info});
    if (s.made) pills.append({QStringLiteral("Made to order"), Tone::ok});
    if (s.raw) pills.append({QStringLiteral("Raw material"), Tone::info});
    if (s.off) pills.append({QStringLiteral("Turned off"), Tone::neutral});
    // The out-of-stock and low-stock pills stay hidden on a product that is turned off, which
    // already shows "Turned off".
    if (s.out && !s.off) pills.append({QStringLiteral("Out of stock"), Tone::bad});
    if (s.low && !s.off) pills.append({QStringLiteral("Low stock"), Tone::warn});
    // The third field marks the pill as data, because its text is translated here with the
    // quantity filled in.
    if (s.expired)
        pills.append({kasro::tr(QStringLiteral("{qty} expired"), Json{{"qty", toStd(Fmt::stockOf(row, "expired"))}}),
                      Tone::bad, true});
    const QString name = asStr(row.value("name", kNoMed));
    const QString description = asStr(row.value("generic", kNoMed)).trimmed();
    const Tone pictureTone = s.off ? Tone::neutral : s.out ? Tone::bad : Tone::ok;
    WebCell product;
    product.text = name;
    // The cell's plain text gets each pill in brackets after the name, so it holds the same words
    // the painter draws.
    for (const _TinyPill& pill : pills) product.text += QStringLiteral(" [") + pill.shown() + QLatin1Char(']');
    product.height = description.isEmpty() ? 32 : 44;
    // Everything the painter needs is captured by value, so the lambda does not depend on the row
    // it was built from.
    product.paint = [name, description, pills, pictureTone, off = s.off, picture = pictureRecord(row)](
                        QPainter& p, const QRectF& slot, Qt::Alignment) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        PosPictures::paintRow(p, QRectF(slot.left(), slot.center().y() - 16, 32, 32), picture, pictureTone);
        const double left = slot.left() + 42;
        const double room = std::max(0.0, slot.right() - left);
        // Without a description, the 20 px name line is centred (centre - 10). With one, the two
        // lines of 20 + 1 + 20 = 41 px are centred (centre - 21).
        const double nameTop = description.isEmpty() ? slot.center().y() - 10 : slot.center().y() - 21;
        // Names and descriptions are shaped once and kept (paintTextLine): a repaint draws them again.
        const TextStyle nameStyle{13.5, 600, 0, 0, off ? ColorFn(&AppColors::muted) : ColorFn(&AppColors::ink)};
        int pillsW = 0;
        for (const _TinyPill& pill : pills) pillsW += pill.width() + 6;
        // The name gets its natural width plus 2, capped at the room left after the pills, but
        // never less than 40. For example, room 300 and two pills of 50 (each plus a 6 gap) cap
        // the name at 188.
        const int nameW =
            std::min(int(std::ceil(textLineWidth(name, nameStyle))) + 2, int(std::max(40.0, room - pillsW)));
        paintTextLine(p, QRectF(left, nameTop, nameW, 20), name, nameStyle, Qt::AlignLeft | Qt::AlignVCenter,
                      Qt::ElideMiddle);
        double x = left + nameW + 6;
        for (const _TinyPill& pill : pills) {
            const int w = pill.width();
            // A pill that would cross the slot's right edge is dropped, and so is every pill after
            // it.
            if (x + w > slot.right()) break;
            pill.paint(p, QRectF(x, nameTop + (20 - _TinyPill::kHeight) / 2.0, w, _TinyPill::kHeight));
            x += w + 6;
        }
        if (!description.isEmpty())
            paintTextLine(p, QRectF(left, nameTop + 21, room, 20), description,
                          TextStyle{12, 400, 0, 0, &AppColors::muted}, Qt::AlignLeft | Qt::AlignVCenter);
        p.restore();
    };
    cells.append(product);

    const QString category = asStr(row.value("category", kNoMed)).trimmed();
    WebCell cat{.text = category.isEmpty() ? QStringLiteral("-") : category,
                .style = TextStyle{13, 400, 0, 0, &AppColors::inkSoft}};
    cells.append(cat);

    // The stock figure, coloured by the state.
    const ColorFn stockColor = s.made  ? ColorFn(&AppColors::muted)
                               : s.out ? ColorFn(&AppColors::redInk)
                               : s.low ? ColorFn(&AppColors::amberInk)
                                       : ColorFn(&AppColors::ink);
    WebCell stock;
    const bool levels = Fmt::hasLevels(row);
    const QString figure = stockFigureText(row);
    // Only products without levels get a unit name after the figure; a level product's stockOf
    // text stands alone.
    const QString unit = levels ? QString() : Fmt::unitName(row.value("unit", kNoMed));
    stock.text = unit.isEmpty() ? figure : figure + QLatin1Char(' ') + unit;
    stock.height = 20;
    stock.paint = [figure, unit, stockColor](QPainter& p, const QRectF& slot, Qt::Alignment) {
        p.save();
        p.setFont(uiFont(11.5));
        // The unit is drawn first, right-aligned and muted, and the figure is drawn to its left
        // with a 4 px gap. The figure is elided from the left, so its end stays visible.
        const int unitW = unit.isEmpty() ? 0 : QFontMetrics(p.font()).horizontalAdvance(unit) + 2;
        if (unitW > 0) {
            p.setPen(AppColors::muted());
            p.drawText(QRectF(slot.right() - unitW, slot.top(), unitW, slot.height()),
                       Qt::AlignRight | Qt::AlignVCenter, unit);
        }
        p.setFont(uiFont(13, 700));
        p.setPen(stockColor());
        const double gap = unitW > 0 ? 4 : 0;
        const QRectF box(slot.left(), slot.top(), std::max(0.0, slot.width() - unitW - gap), slot.height());
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(figure, Qt::ElideLeft, int(box.width())));
        p.restore();
    };
    cells.append(stock);

    // The sale price: one level its price text; several levels the range over each level's price.
    WebCell price;
    if (levels) {
        const QString range = Fmt::priceRange(row, currency);
        const QString under = levelPrices(row, currency);
        price.text = under.isEmpty() ? range : range + QLatin1Char('\n') + under;
        price.height = 36;
        price.paint = [range, under](QPainter& p, const QRectF& slot, Qt::Alignment) {
            p.save();
            p.setFont(uiFont(13, 400));
            p.setPen(AppColors::ink());
            const double mid = slot.center().y();
            p.drawText(QRectF(slot.left(), mid - (under.isEmpty() ? 10 : 18), slot.width(), 20),
                       Qt::AlignRight | Qt::AlignVCenter,
                       QFontMetrics(p.font()).elidedText(range, Qt::ElideRight, int(slot.width())));
            if (!under.isEmpty()) {
                p.setFont(uiFont(11));
                p.setPen(AppColors::muted());
                p.drawText(QRectF(slot.left(), mid + 1, slot.width(), 16), Qt::AlignRight | Qt::AlignVCenter,
                           QFontMetrics(p.font()).elidedText(under, Qt::ElideRight, int(slot.width())));
            }
            p.restore();
        };
    } else {
        price.text = medicinePriceText(row, currency);
        price.style = TextStyle{13, 400};
    }
    price.tabular = true;
    cells.append(price);

    if (costs) {
        const double cost = asDouble(row.value("cost", kNoMed));
        // Shared products show "-" as cost. The stock value is stock times cost only for positive
        // stock, otherwise zero.
        cells.append(WebCell{.text = s.shared ? QStringLiteral("-") : Fmt::money(cost, currency),
                             .style = TextStyle{13, 400, 0, 0, &AppColors::muted},
                             .tabular = true});
        const double stockQty = asDouble(row.value("stock", kNoMed));
        cells.append(WebCell{.text = Fmt::money(stockQty > 0 ? stockQty * cost : 0.0, currency),
                             .style = TextStyle{13},
                             .tabular = true});
    }
    return cells;
}

// ---- the barcode lookup

QCoro::Task<std::optional<MedicinesView::Found>> MedicinesView::_find(QString code) {
    // _find is static: it reads no view state. One request goes out per candidate, and only rows
    // that carry one of the candidates exactly are kept. The first candidate that yields rows ends
    // the loop. Any failed request makes the whole lookup return nullopt, the same as not found.
    const QStringList candidates = barcodeCandidates(code.trimmed());
    // One exact look-up per candidate (the code, then its twin), never a search through names.
    Json rows = Json::array();
    try {
        for (const QString& candidate : candidates) {
            QCoro::Task<Json> asking =
                ApiClient::instance().get(QStringLiteral("/medicines/code"), {{QStringLiteral("code"), candidate}});
            const Json answer = co_await std::move(asking);
            for (const Json& row : asList(answer))
                if (carriesOneOf(row, candidates)) rows.push_back(row);
            if (!rows.empty()) break;
        }
    } catch (...) {
        co_return std::nullopt;
    }
    // findBarcode chooses among the kept rows. The code returned is the first candidate the chosen
    // product carries, or the trimmed input when none match, so Found.code differs from the input
    // only when a twin matched.
    const std::optional<BarcodeMatch> match = findBarcode(rows, code.trimmed());
    if (!match) co_return std::nullopt;
    for (const QString& candidate : candidates)
        if (barcodeMatchIn(match->product, candidate)) co_return Found{match->product, candidate};
    co_return Found{match->product, code.trimmed()};
}

// Static, so the scanner's captureless callback can call it. A found product reports its name, and
// anything else gets the unknown-barcode result.
QCoro::Task<ScanResult> MedicinesView::_lookup(QString code) {
    auto finding = _find(code);
    const std::optional<Found> found = co_await std::move(finding);
    if (!found) co_return unknownBarcode(code);
    co_return ScanResult{.ok = true, .message = asStr(found->product.value("name", kNoMed))};
}

// ---- the view

MedicinesView::MedicinesView(const QString& filter, const QString& tag, QWidget* parent)
    : QWidget(parent), m_filter(filter), m_tag(tag) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* content = new QWidget;
    // Every code the listener reports runs _keyScan as a detached task.
    m_listener = new KeyboardScanListener(
        [this](const QString& code) {
            QPointer<MedicinesView> self(this);
            if (self) startDetached(self->_keyScan(code));
        },
        content);
    outer->addWidget(m_listener);
    // m_blank is added first and stays current until the first show, because sync() switches pages
    // only once m_shown is set.
    m_stack = new QStackedLayout(content);
    m_blank = new QWidget;
    m_stack->addWidget(m_blank);
    // These callbacks hold a QPointer, so a chip press, a tap or a scan arriving after the view is
    // gone does nothing.
    QPointer<MedicinesView> self(this);
    auto pick = [self](const QString& key) {
        if (self) self->setFilter(key);
    };
    auto open = [self](const Json& row) {
        if (self) startDetached(self->_open(textOf(row.value("uid", kNoMed))));
    };
    auto scan = [self] {
        if (self) startDetached(self->_scan());
    };

    // Narrow: the search row, the chips, the cards under the count line, the floating button.
    m_narrow = new QWidget;
    auto* col = new QVBoxLayout(m_narrow);
    col->setContentsMargins(12, 12, 12, 0);
    col->setSpacing(8);
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    m_search = new SearchField(QStringLiteral("Search products..."));
    searchRow->addWidget(m_search, 3);
    m_scan = new KitButton(QString(), QStringLiteral("qr_code_scanner"), outlinedButtonStyle(this));
    m_scan->setFixedSize(44, 44);
    m_scan->setOnPressed(scan);
    searchRow->addWidget(m_scan);
    // Both category boxes stay hidden until fillCategories finds at least one category.
    m_cat = new KitCombo(44);
    m_cat->setObjectName(QStringLiteral("medsCategory"));
    m_cat->setVisible(false);
    searchRow->addWidget(m_cat, 2);
    col->addLayout(searchRow);
    m_chips = new FilterChipsRow(_filters(), m_filter, pick);
    col->addWidget(m_chips);
    // The empty-state texts set here are only a start: sync() rewrites the title and message
    // whenever the search, filter or category changes.
    m_list = new PagedList(loader(), _MedicineTile::painter(),
                           PagedListOptions{.pageSize = kPageSize,
                                            .id = QStringLiteral("medicines"),
                                            .emptyIcon = QStringLiteral("shopping_bag"),
                                            .emptyTitle = emptyTitle(false),
                                            .emptyMessage = QStringLiteral("Tap \"+ Product\" to add your first one."),
                                            .insets = fabListPadding(this),
                                            .onTap = [open](const Json& row, int) { open(row); }});
    m_countBox = new QWidget;
    auto* countCol = new QVBoxLayout(m_countBox);
    countCol->setContentsMargins(4, 0, 4, 6);
    m_count = new KitText(QString(), TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    m_count->setTranslated(false);
    countCol->addWidget(m_count);
    // The count line rides as the list's header, and applyNarrow hides it while there are no rows.
    m_list->setHeader(m_countBox);
    m_list->setOnData([this](const PagedData& d) { applyNarrow(d); });
    col->addWidget(m_list, 1);
    m_stack->addWidget(m_narrow);
    m_fab = new FloatingButton(
        QStringLiteral("Product"), QStringLiteral("add"),
        [self] {
            if (self) startDetached(self->_add());
        },
        m_narrow);
    m_fab->setObjectName(m_tag);

    // Wide: chips, category, search and the scanner button in one row over the table.
    m_wide = new QWidget;
    // The stack takes the larger page's width as its least: the wide toolbar must not widen a phone.
    m_wide->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* wcol = new QVBoxLayout(m_wide);
    wcol->setContentsMargins(24, 0, 24, 0);
    wcol->setSpacing(12);
    auto* tools = new QHBoxLayout;
    tools->setSpacing(10);
    m_wideChips = new FilterChipsRow(_filters(), m_filter, pick);
    tools->addWidget(m_wideChips, 1);
    m_wideCat = new KitCombo(40);
    m_wideCat->setObjectName(QStringLiteral("medsCategoryWide"));
    m_wideCat->setFixedWidth(190);
    m_wideCat->setVisible(false);
    tools->addWidget(m_wideCat);
    m_wideSearch = new SearchField(QStringLiteral("Search name, description or barcode"));
    m_wideSearch->setFixedWidth(300);
    tools->addWidget(m_wideSearch);
    m_wideScan = new KitButton(QString(), QStringLiteral("qr_code_scanner"), outlinedButtonStyle(this));
    m_wideScan->setFixedSize(40, 40);
    m_wideScan->setOnPressed(scan);
    tools->addWidget(m_wideScan);
    wcol->addLayout(tools);
    // The column set is chosen once here from the cost permission at that moment, while applyWide
    // reads the permission again for each page's cells.
    m_table = new WebTableList(columns(medsCostView()), 0, {},
                               WebTableListOptions{.onTap =
                                                       [this, open](int row) {
                                                           // Tapped indexes are checked against the stored
                                                           // page, so a tap on a row that is no longer there is
                                                           // ignored.
                                                           if (row >= 0 && size_t(row) < m_wideData.rows().size())
                                                               open(m_wideData.rows()[size_t(row)]);
                                                       },
                                                   .insets = QMargins(0, 0, 0, 20),
                                                   .rowHeight = 58});
    m_table->setObjectName(QStringLiteral("medsTable"));
    m_wideEmptyBox = new QWidget;
    auto* emptyCol = new QVBoxLayout(m_wideEmptyBox);
    emptyCol->setContentsMargins(0, 40, 0, 0);
    m_wideEmpty = new EmptyState(QStringLiteral("shopping_bag"), emptyTitle(false),
                                 QStringLiteral("Press \"Add product\" to add your first one."));
    emptyCol->addWidget(m_wideEmpty);
    emptyCol->addStretch(1);
    m_wideFooter = new QWidget;
    auto* footCol = new QVBoxLayout(m_wideFooter);
    footCol->setContentsMargins(4, 8, 4, 0);
    footCol->setSpacing(4);
    m_wideCount = new KitText(QString(), TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    m_wideCount->setTranslated(false);
    m_wideCount->setObjectName(QStringLiteral("medsCount"));
    footCol->addWidget(m_wideCount);
    RowList::park(m_wideFooter, m_table);
    m_table->setFooter(m_wideFooter);
    auto* tableBox = new QWidget;
    // The body shows either the table or the empty box; applyWide picks which.
    m_wideBody = new QStackedLayout(tableBox);
    m_wideBody->addWidget(m_table);
    m_wideBody->addWidget(m_wideEmptyBox);
    // Each page the table's PagedView loads arrives in applyWide.
    m_wideView = new PagedView(
        loader(), tableBox, [this](const PagedData& d) { applyWide(d); }, kPageSize, QStringLiteral("medicines"), true);
    m_wideView->setScrollArea(m_table);
    wcol->addWidget(m_wideView, 1);
    webDensity(m_wide);
    m_stack->addWidget(m_wide);

    // Both search fields drive setQuery, which copies the text into the other field, so the two
    // layouts never disagree.
    for (SearchField* box : {m_search, m_wideSearch}) {
        connect(box, &SearchField::changed, this, [this](const QString& q) { setQuery(q); });
        connect(box, &SearchField::submitted, this, [this](const QString& text) { _submitted(text); });
    }
    // QComboBox::activated fires only on a user's choice. Index 0 carries an empty uid, which
    // means all categories.
    for (KitCombo* box : {m_cat, m_wideCat})
        connect(box, &QComboBox::activated, this,
                [this, box](int index) { setCategory(index < 0 ? QString() : box->itemData(index).toString()); });

    // Session, layout-width and look changes all rerun sync(), which picks the page and refreshes
    // the texts and permissions.
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    onWideChanged(this, [this](bool) { sync(); });
    onLookChanged(this, [this] { sync(); });
    sync();
    // Categories and the business kind load in the background. sync() runs again when the
    // categories arrive.
    startDetached(_loadCategories());
    startDetached(refreshBizKind());
}

bool MedicinesView::wide() const { return isWideLayout(this); }

PagedView* MedicinesView::shownView() const { return wide() ? m_wideView : m_list->view(); }
const PagedData& MedicinesView::shownData() const { return wide() ? m_wideData : m_list->data(); }

// For example, the query "pan" with the filter "low" and no category gives "meds|pan|low|"; the
// wide list's "medsw|" prefix keeps its key apart from the narrow one.
QString MedicinesView::listKey(bool wideList) const {
    return (wideList ? QStringLiteral("medsw|") : QStringLiteral("meds|")) + m_query + QLatin1Char('|') + m_filter +
           QLatin1Char('|') + m_category;
}

// The query is captured by value when the loader is made, so an old loader keeps asking with the
// old terms. restart() therefore builds new loaders.
PagedView::Loader MedicinesView::loader() const {
    const ApiClient::Query query{
        {QStringLiteral("q"), m_query}, {QStringLiteral("filter"), m_filter}, {QStringLiteral("category"), m_category}};
    return [query](int limit, qint64 offset) {
        return PageResult::get(QStringLiteral("/medicines"), query, limit, offset);
    };
}

// Any change of search, filter or category is a new list from its first page.
void MedicinesView::restart() {
    m_list->restart(loader());
    m_wideView->restart(loader());
    sync();
}

// Both chip rows are set even when the key has not changed. The list restarts only on a real
// change.
void MedicinesView::setFilter(const QString& key) {
    m_chips->setSelected(key);
    m_wideChips->setSelected(key);
    if (key == m_filter) return;
    m_filter = key;
    restart();
}

// The text is trimmed. A field is written only when its trimmed text differs, so the field being
// typed in is left as it is.
void MedicinesView::setQuery(const QString& query) {
    const QString q = query.trimmed();
    if (m_search->text().trimmed() != q) m_search->setText(q);
    if (m_wideSearch->text().trimmed() != q) m_wideSearch->setText(q);
    if (q == m_query) return;
    m_query = q;
    restart();
}

void MedicinesView::setCategory(const QString& uid) {
    if (uid == m_category) return;
    m_category = uid;
    restart();
}

// Puts the code into both search fields and then into the query, so both lists search for it.
void MedicinesView::_show(const QString& code) {
    m_search->setText(code);
    m_wideSearch->setText(code);
    setQuery(code);
}

// The code goes into the search before the lookup, so the list filters at once. When a twin
// matched and the search still holds the scanned code (nothing was typed meanwhile), the search
// switches to the code the product carries.
QCoro::Task<> MedicinesView::_keyScan(QString code) {
    QPointer<MedicinesView> self(this);
    _show(code);
    auto finding = _find(code);
    const std::optional<Found> found = co_await std::move(finding);
    if (!found) {
        Beep::of(unknownBarcode(code));
        co_return;
    }
    Beep::ok();
    // The twin found the product: the list searches by the code the product carries.
    if (self && found->code != code.trimmed() && self->m_query == code.trimmed()) self->_show(found->code);
}

// Only text that looks like a barcode is looked up. Any other text is already a name search
// through setQuery.
void MedicinesView::_submitted(const QString& text) {
    if (!looksLikeBarcode(text)) return;
    startDetached(_keyScan(text.trimmed()));
}

// The single-shot scanner dialog checks each code through the static _lookup. A code it returns
// then goes through the same search-then-find path as _keyScan, without the beeps.
QCoro::Task<> MedicinesView::_scan() {
    QPointer<MedicinesView> self(this);
    ScanOptions options{.continuous = false,
                        .onCode = [](QString code) -> QCoro::Task<ScanResult> { return _lookup(std::move(code)); },
                        .title = QStringLiteral("Find by barcode")};
    auto scanning = Scanner::scan(this, options);
    const std::optional<QString> code = co_await std::move(scanning);
    if (!self || !code) co_return;
    self->_show(*code);
    auto finding = _find(*code);
    const std::optional<Found> found = co_await std::move(finding);
    if (self && found && found->code != *code && self->m_query == *code) self->_show(found->code);
}

QCoro::Task<> MedicinesView::_loadCategories() {
    QPointer<MedicinesView> self(this);
    try {
        QCoro::Task<Json> asking = ApiClient::instance().get(QStringLiteral("/categories"));
        const Json answer = co_await std::move(asking);
        if (!self) co_return;
        self->m_categories = asList(answer);
        self->sync();
    } catch (...) {
        // Without categories the drop-down stays hidden.
    }
}

// The box's signals are blocked while it is filled and set. The box counts as unchanged only when
// it has one more item than there are categories, its first item is the current translation of
// "All categories" (so a change of language rebuilds it), and every uid and name match in order.
void MedicinesView::fillCategories(KitCombo* box) {
    const QSignalBlocker quiet(box);
    // Every search or filter runs sync(): the same categories are not built again.
    bool same =
        box->count() == int(m_categories.size()) + 1 && box->itemText(0) == kasro::tr(QStringLiteral("All categories"));
    for (int i = 1; same && i < box->count(); ++i) {
        const Json& c = m_categories[size_t(i - 1)];
        same = box->itemData(i).toString() == textOf(c.value("uid", kNoMed)) &&
               box->itemText(i) == textOf(c.value("name", kNoMed));
    }
    if (same) {
        // findData gives -1 for a category the box lacks, which falls back to 0, "All categories".
        const int chosen = m_category.isEmpty() ? 0 : std::max(0, box->findData(m_category));
        if (box->currentIndex() != chosen) box->setCurrentIndex(chosen);
        box->setVisible(!m_categories.empty());
        return;
    }
    box->clear();
    box->addItem(kasro::tr(QStringLiteral("All categories")), QString());
    int chosen = 0;
    for (const Json& c : m_categories) {
        const QString uid = textOf(c.value("uid", kNoMed));
        box->addItem(textOf(c.value("name", kNoMed)), uid);
        if (uid == m_category) chosen = box->count() - 1;
    }
    box->setCurrentIndex(chosen);
    box->setVisible(!m_categories.empty());
}

QCoro::Task<> MedicinesView::_add() {
    // The permission is checked again here, since the session may have changed since the button
    // was shown.
    if (!mayAddProducts()) co_return;
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("products.add"));
    co_await std::move(opening);
}

QCoro::Task<> MedicinesView::_open(QString uid) {
    // A row without a uid opens nothing.
    if (uid.isEmpty()) co_return;
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("products.product"), Json{{"uid", toStd(uid)}});
    co_await std::move(opening);
}

void MedicinesView::applyNarrow(const PagedData& d) {
    const bool rows = !d.rows().empty();
    // "own" is read from the page's raw answer and is 0 before any answer has come.
    const qint64 own = d.result ? asInt(d.result->raw.value("own", kNoMed)) : 0;
    m_count->setText(rows ? _countText(d.total, own) : QString());
    m_countBox->setVisible(rows);
    m_list->list()->relayout();
}

void MedicinesView::applyWide(const PagedData& d) {
    // The page is stored because the table builds its cells lazily from m_wideData, and taps read
    // it too.
    m_wideData = d;
    const int n = int(d.rows().size());
    const qint64 own = d.result ? asInt(d.result->raw.value("own", kNoMed)) : 0;
    const bool costs = medsCostView();
    const QString currency = Session::instance().currency();
    // The count line under the rows, then the pager (the table's own closing line would translate
    // the count a second time).
    m_wideCount->setText(n == 0 ? QString() : _countText(d.total, own));
    m_wideCount->setVisible(n > 0);
    // The pager widget is moved into the footer only once, on the first page that brings it.
    if (d.footer && d.footer->parentWidget() != m_wideFooter) m_wideFooter->layout()->addWidget(d.footer);
    m_table->setCount(n, [this, costs, currency](int row) -> QList<WebCell> {
        if (row < 0 || size_t(row) >= m_wideData.rows().size()) return {};
        // The serial counts across pages: offset + row + 1. For example, row 0 at offset 50 shows
        // 51.
        return _row(m_wideData.rows()[size_t(row)], m_wideData.offset + row + 1, currency, costs);
    });
    // The empty box appears only after an answer has arrived, so the table stays up while the
    // first page loads.
    m_wideBody->setCurrentWidget(n == 0 && d.result ? m_wideEmptyBox : static_cast<QWidget*>(m_table));
    m_table->relayout();
}

// Only the first show matters: it sets m_shown, so sync() can now switch the stack off the blank
// page.
void MedicinesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    sync();
}

void MedicinesView::sync() {
    const bool isWide = wide();
    if (m_shown) m_stack->setCurrentWidget(isWide ? m_wide : m_narrow);
    const FilterChipsRow::Options options = _filters();
    // The kind of business may have gained or lost "Has expired": a row of another length.
    if (options.size() != m_chips->chips().size()) {
        QPointer<MedicinesView> self(this);
        auto pick = [self](const QString& key) {
            if (self) self->setFilter(key);
        };
        for (FilterChipsRow** row : {&m_chips, &m_wideChips}) {
            auto* fresh = new FilterChipsRow(options, m_filter, pick);
            QWidget* old = *row;
            // QLayout::replaceWidget searches nested layouts by default, so the wide chips are
            // found inside the tool row.
            delete old->parentWidget()->layout()->replaceWidget(old, fresh);  // the old item is ours to free
            *row = fresh;
            old->deleteLater();
        }
    }
    m_chips->setOptions(options);
    m_wideChips->setOptions(options);
    m_chips->setSelected(m_filter);
    m_wideChips->setSelected(m_filter);
    fillCategories(m_cat);
    fillCategories(m_wideCat);
    // Hints and tooltips are set again on every sync, so a change of language shows at once.
    m_search->setHint(QStringLiteral("Search products..."));
    m_wideSearch->setHint(QStringLiteral("Search name, description or barcode"));
    m_scan->setToolTip(kasro::tr(QStringLiteral("Scan barcode")));
    m_wideScan->setToolTip(kasro::tr(QStringLiteral("Find by barcode")));
    const bool anySet = !m_query.isEmpty() || !m_filter.isEmpty() || !m_category.isEmpty();
    // Each empty state gets its layout's wording, and its message label is hidden when there is no
    // message.
    for (auto [e, w] : {std::pair{m_list->emptyState(), false}, std::pair{m_wideEmpty, true}}) {
        e->titleLabel()->setText(emptyTitle(anySet));
        if (e->messageLabel()) {
            const QString message = emptyMessage(anySet, w);
            if (!message.isEmpty()) e->messageLabel()->setText(message);
            e->messageLabel()->setVisible(!message.isEmpty());
        }
    }
    // The wide count is rewritten only when the stored page has rows; an empty page keeps it
    // hidden.
    applyNarrow(m_list->data());
    if (m_wideData.result) {
        const qint64 own = asInt(m_wideData.result->raw.value("own", kNoMed));
        if (!m_wideData.rows().empty()) m_wideCount->setText(_countText(m_wideData.total, own));
    }
    // The floating add button shows only in the narrow layout and only to users who may add
    // products. It is raised above the list it floats over.
    m_fab->setVisible(!isWide && mayAddProducts());
    if (m_fab->isVisible()) m_fab->raise();
}

}  // namespace kasro

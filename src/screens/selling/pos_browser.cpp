/*
 * Provides the point-of-sale product browser: an indexed catalogue, a list model over it, a
 * delegate that paints each product as a desk row, phone card or grid tile and turns clicks into
 * add or less actions, and the category chips. posLoaded() drops non-object records and feeds
 * PosCatalogue::set(), which builds the search text, category and code and uid lookups, all keyed
 * by product index. visible() returns the indices that match a query and category, and
 * PosProductModel shows such an index list through setRows(). The delegate builds PosItemFacts,
 * including the quantity already in the bill, on every paint and click, so refresh() is enough to
 * show bill changes.
 */
#include "screens/selling/pos_browser.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <algorithm>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/repo_catalogue.h"
#include "widgets/icon_store.h"
#include "widgets/item_icon.h"
#include "widgets/kit_text.h"

namespace kasro {

namespace {

// Read from the session on every call, so price text follows the current currency.
QString posCurrency() { return Session::instance().currency(); }

// The price line of a tile and a desk row: the range for a unit seller, else the sell level's price.
QString posLevelPrice(const Json& product, const PosItemFacts& f, const QString& joint) {
    // A sell level of fewer than two units shows the product's price range. Otherwise the line is
    // unitPrice times the level size, then the joint, then the level name. For example, unitPrice
    // 5 with a 10-unit "Strip" and joint "/" gives money(50) + "/Strip".
    if (f.sell.size() < 2) return Fmt::priceRange(product, posCurrency());
    return Fmt::money(Json(f.unitPrice * double(f.sell.size())), posCurrency()) + joint + f.sell.name();
}

void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& fill, const QColor& border,
                 double borderWidth) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, fill);
    // The border is stroked only for a positive width; pills pass 0 and get a fill only.
    if (borderWidth > 0) {
        p.setPen(QPen(border, borderWidth));
        p.drawPath(path);
    }
}

void drawLine(QPainter& p, const QRect& r, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    p.setFont(font);
    p.setPen(color);
    const QFontMetrics fm(font);
    // Text wider than the rect is cut at the right with an ellipsis.
    p.drawText(r, int(align), fm.elidedText(text, Qt::ElideRight, r.width()));
}

// Up to two lines, the second cut with an ellipsis.
void drawTwoLines(QPainter& p, const QRect& r, const QString& text, const QFont& font, const QColor& color) {
    p.setFont(font);
    p.setPen(color);
    const QFontMetrics fm(font);
    // Text that fits on one line is drawn whole, with no wrapping.
    if (fm.horizontalAdvance(text) <= r.width()) {
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, text);
        return;
    }
    // Break at the last blank that fits on the first line.
    int cut = text.size();
    while (cut > 0 && fm.horizontalAdvance(text.left(cut)) > r.width()) --cut;
    // Searching left(cut + 1) counts a blank that sits just past the fitting prefix. If there is
    // no blank after position 0, the cut stays mid-word at the fitting length.
    const int blank = text.left(cut + 1).lastIndexOf(QLatin1Char(' '));
    if (blank > 0) cut = blank;
    const QString first = text.left(cut).trimmed();
    // Whatever is left goes on one second line, cut at the right with an ellipsis.
    const QString rest = fm.elidedText(text.mid(cut).trimmed(), Qt::ElideRight, r.width());
    const int h = fm.height();
    p.drawText(QRect(r.left(), r.top(), r.width(), h), Qt::AlignLeft | Qt::AlignTop, first);
    p.drawText(QRect(r.left(), r.top() + h, r.width(), h), Qt::AlignLeft | Qt::AlignTop, rest);
}

}  // namespace

// ---------------------------------------------------------------- catalogue

namespace {

// The fields of a product the catalogue reads, taken in one pass over the record.
struct PosFields {
    // These point into the product's JSON and are null when the key is absent. They stay valid
    // only while that record lives.
    const Json* name = nullptr;
    const Json* generic = nullptr;
    const Json* sku = nullptr;
    const Json* strip = nullptr;
    const Json* pack = nullptr;
    const Json* category = nullptr;
    const Json* uid = nullptr;

    explicit PosFields(const Json& product) {
        // A record that is not an object leaves every pointer null.
        if (!product.is_object()) return;
        for (auto it = product.begin(); it != product.end(); ++it) {
            const std::string& k = it.key();
            if (k == "name")
                name = &*it;
            else if (k == "generic")
                generic = &*it;
            else if (k == "sku")
                sku = &*it;
            else if (k == "strip_barcode")
                strip = &*it;
            else if (k == "pack_barcode")
                pack = &*it;
            else if (k == "category")
                category = &*it;
            else if (k == "uid")
                uid = &*it;
        }
    }
    // A missing or null field reads as an empty string.
    static QString text(const Json* v) { return !v || v->is_null() ? QString() : asStr(*v); }
    QString search() const {
        QString out;
        out.reserve(64);
        out += text(name);
        // The search text is name, generic, sku, strip barcode and pack barcode joined by single
        // spaces and lower-cased. Missing fields leave empty slots, so
        // {"name":"Aspirin","sku":"A1"} gives "aspirin  a1  ".
        for (const Json* v : {generic, sku, strip, pack}) {
            out += QLatin1Char(' ');
            out += text(v);
        }
        return out.toLower();
    }
};

}  // namespace

QString PosCatalogue::searchText(const Json& product) { return PosFields(product).search(); }

void PosCatalogue::set(Json products) {
    // Anything other than an array becomes an empty catalogue.
    m_products = products.is_array() ? std::move(products) : Json::array();
    m_search.clear();
    m_category.clear();
    m_byCode.clear();
    m_byUid.clear();
    m_search.reserve(size());
    m_category.reserve(size());
    m_byCode.reserve(size() * 3);
    m_byUid.reserve(size());
    // i is the product's position in m_products. m_search and m_category are filled in the same
    // order, and the hashes map to this index.
    int i = 0;
    for (const Json& product : m_products) {
        const PosFields f(product);
        m_search << f.search();
        m_category << PosFields::text(f.category);
        // The first product holding a code wins, as a pass over the list in order finds it.
        for (const Json* v : {f.pack, f.strip, f.sku}) {
            if (!v) continue;
            const QString code = textOf(*v);
            // Empty codes are never indexed.
            if (!code.isEmpty() && !m_byCode.contains(code)) m_byCode.insert(code, i);
        }
        const QString uid = PosFields::text(f.uid);
        // A product without a uid indexes under the empty string; only the first such product is
        // kept.
        if (!m_byUid.contains(uid)) m_byUid.insert(uid, i);
        ++i;
    }
}

std::shared_ptr<PosLoaded> posLoaded(Json list) {
    auto out = std::make_shared<PosLoaded>();
    Json kept = Json::array();
    if (list.is_array()) {
        kept.get_ref<Json::array_t&>().reserve(list.size());
        for (Json& p : list) {
            // Non-object entries are dropped, so catalogue indices count objects only.
            if (!p.is_object()) continue;
            // The addon is copied here before the next line moves it, so addons also stay in the
            // catalogue. Swapping these two lines would copy a moved-from value.
            if (asBool(p.value("is_addon", Json()))) out->addons.push_back(p);
            kept.push_back(std::move(p));
        }
    }
    out->catalogue.set(std::move(kept));
    return out;
}

// at() expects an index below size().
QString PosCatalogue::searchTextOf(int index) const { return m_search.at(index); }

QList<int> PosCatalogue::visible(const QString& query, const QString& category) const {
    // The query is lower-cased to match the lower-cased search text, and matching is a plain
    // substring test. An empty query and an empty category return every index in catalogue order.
    const QString q = query.toLower();
    QList<int> out;
    out.reserve(size());
    for (int i = 0; i < size(); ++i) {
        if (!category.isEmpty() && m_category.at(i) != category) continue;
        if (!q.isEmpty() && !m_search.at(i).contains(q)) continue;
        out << i;
    }
    return out;
}

std::optional<BarcodeMatch> PosCatalogue::find(const QString& code) const {
    // Candidates are tried in the order barcodeCandidates gives. A code hit must still pass
    // barcodeMatchIn on its product; if it fails, the next candidate is tried. Only the first
    // product indexed under a code is ever checked.
    for (const QString& candidate : barcodeCandidates(code)) {
        const auto hit = m_byCode.constFind(candidate);
        if (hit == m_byCode.cend()) continue;
        if (auto match = barcodeMatchIn(at(*hit), candidate)) return match;
    }
    return std::nullopt;
}

QList<std::pair<QString, int>> PosCatalogue::categories() const {
    QHash<QString, int> counts;
    for (const QString& c : m_category)
        if (!c.isEmpty()) ++counts[c];
    QList<std::pair<QString, int>> out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) out.append({it.key(), it.value()});
    // Sorted without regard to case, with a case-sensitive tiebreak so the order is fixed. For
    // example, "Apple" and "apple" compare equal lowered, then "Apple" sorts first.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        const QString la = a.first.toLower(), lb = b.first.toLower();
        return la == lb ? a.first < b.first : la < lb;
    });
    return out;
}

// ---------------------------------------------------------------- model

PosProductModel::PosProductModel(const PosCatalogue* catalogue, QObject* parent)
    : QAbstractListModel(parent), m_catalogue(catalogue) {}

void PosProductModel::setRows(QList<int> rows) {
    // A full reset, because the whole index list is replaced.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void PosProductModel::refresh() {
    // Marks every row as changed without a reset, so views repaint the rows and the delegate reads
    // the bill again.
    if (!m_rows.isEmpty()) Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

// A flat list: only the invisible root has children.
int PosProductModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant PosProductModel::data(const QModelIndex& index, int role) const {
    // A row past the index list returns an empty value.
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return asStr(fieldOf(product(index.row()), "name"));
    return {};
}

// ---------------------------------------------------------------- facts

PosItemFacts PosItemFacts::of(const Json& product, const CartModel* bill) {
    PosItemFacts f;
    f.stock = asDouble(fieldOf(product, "stock"));
    f.made = CartModel::isMade(product);
    // Stock of zero or less counts as out, unless the product is made to order. low is set only
    // when the product is neither made to order nor out.
    f.out = f.stock <= 0 && !f.made;
    f.low = !f.made && !f.out && asBool(fieldOf(product, "is_low"));
    // Without a bill, the in-bill quantity is 0.
    f.inBill = bill ? bill->qtyOf(asStr(fieldOf(product, "uid"))) : 0;
    f.levels = Fmt::levelsOf(product);
    f.sell = Fmt::startLevel(product, QStringLiteral("sell_unit"));
    const Json& next = fieldOf(product, "next_price");
    // next_price is used whenever present and not null; otherwise price.
    f.unitPrice = asDouble(next.is_null() ? fieldOf(product, "price") : next);
    return f;
}

// ---------------------------------------------------------------- delegate

PosProductDelegate::PosProductDelegate(PosProductModel* model, std::function<const CartModel*()> bill,
                                       PosPictures* pictures, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_bill(std::move(bill)), m_pictures(pictures) {}

// Tiles give up the gap on the right and bottom to space them from their neighbours. Phone cards
// are inset 12 by 4. Desk rows fill the whole cell.
QRect PosProductDelegate::cardRect(Kind kind, const QRect& cell) {
    switch (kind) {
        case Kind::tile:
            return cell.adjusted(0, 0, -kTileGap, -kTileGap);
        case Kind::phone:
            return cell.adjusted(12, 4, -12, -4);
        case Kind::desk:
            break;
    }
    return cell;
}

QRect PosProductDelegate::lessRect(Kind kind, const QRect& cell) {
    const QRect c = cardRect(kind, cell);
    // A narrow tile (five to a row) has room for the pill and the icon only: the label goes.
    if (kind == Kind::tile) return QRect(c.left() + 6, c.top() + 6, c.width() >= kTileWithLabel ? 86 : 26, 26);
    // The phone stepper is 104 wide, ending 12 from the card's right. For a card right of 400,
    // less spans 285 to 318, more spans 355 to 388, and the count sits between them.
    if (kind == Kind::phone) return QRect(c.right() - 12 - 104 + 1, c.center().y() - 17, 34, 34);
    // Desk rows have no stepper, and an empty rect contains no point.
    return {};
}

QRect PosProductDelegate::moreRect(Kind kind, const QRect& cell) {
    // Only phone cards have a "more" button.
    if (kind != Kind::phone) return {};
    const QRect c = cardRect(kind, cell);
    return QRect(c.right() - 12 - 34 + 1, c.center().y() - 17, 34, 34);
}

QRect PosProductDelegate::addIconRect(Kind kind, const QRect& cell) {
    if (kind != Kind::phone) return {};
    const QRect c = cardRect(kind, cell);
    // The add icon is a 30 square, centred vertically, with the same 12 right inset.
    return QRect(c.right() - 12 - 30 + 1, c.center().y() - 15, 30, 30);
}

PosProductDelegate::Hit PosProductDelegate::hitAt(Kind kind, const QRect& cell, const QPoint& at, bool inBill) {
    // Clicks in the tile gap or in the phone card's margin hit nothing.
    if (!cardRect(kind, cell).contains(at)) return Hit::none;
    if (inBill && lessRect(kind, cell).contains(at)) return Hit::less;
    if (inBill && moreRect(kind, cell).contains(at)) return Hit::more;
    // less and more apply only while the product is in the bill; any other point on the card adds.
    return Hit::add;
}

QSize PosProductDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    switch (m_kind) {
        case Kind::tile:
            // Tiles report their widest size plus the gap.
            return {kTileMaxWidth + kTileGap, kTileHeight + kTileGap};
        case Kind::phone:
            return {option.rect.width(), kPhoneRowHeight};
        case Kind::desk:
            break;
    }
    return {option.rect.width(), kDeskRowHeight};
}

bool PosProductDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    // Acts only on the release of the left button.
    if (event->type() != QEvent::MouseButtonRelease || !index.isValid()) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton) return false;
    const int row = index.row();
    // A row beyond the model's count is ignored.
    if (row >= m_model->rowCount()) return false;
    // Facts are built from the current bill, so the hit test matches what is painted.
    const PosItemFacts f = PosItemFacts::of(m_model->product(row), m_bill ? m_bill() : nullptr);
    switch (hitAt(m_kind, option.rect, me->position().toPoint(), f.isInBill())) {
        case Hit::none:
            return false;
        case Hit::less:
            if (onLess) onLess(row);
            return true;
        case Hit::add:
        // A tap on "more" and a plain tap on the card both call onAdd.
        case Hit::more:
            if (onAdd) onAdd(row);
            return true;
    }
    return false;
}

void PosProductDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= m_model->rowCount()) return;
    const Json& product = m_model->product(index.row());
    const PosItemFacts f = PosItemFacts::of(product, m_bill ? m_bill() : nullptr);
    // save() and restore() keep the antialias hint and pens set by the painters from reaching the
    // view.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (m_kind) {
        case Kind::desk:
            paintDesk(*painter, option.rect, product, f);
            break;
        case Kind::phone:
            paintPhone(*painter, option.rect, product, f);
            break;
        case Kind::tile:
            paintTile(*painter, option.rect, product, f);
            break;
    }
    painter->restore();
}

void PosProductDelegate::paintDesk(QPainter& p, const QRect& r, const Json& product, const PosItemFacts& f) const {
    p.fillRect(r, f.isInBill() ? AppColors::teal50() : AppColors::panel());
    // A 1-pixel divider along the row's bottom edge.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), AppColors::lineSoft());
    const QRect icon(r.left() + 12, r.center().y() - 18, 36, 36);
    m_pictures->paint(p, icon, product, QStringLiteral("m"), f.out ? Tone::bad : Tone::ok, kItemFallbackGlyph);

    // Right side: price over stock, each as wide as its text (at most 230), so that the name beside the
    // price and the description beside the stock keep what the row can spare.
    const int rightW = 230;
    int right = r.right() - 12;
    if (f.isInBill()) {
        const QString pill = Fmt::levelsQty(Json(f.inBill), f.levels);
        const QFont pf = uiFont(12, 700);
        // The pill is the text width plus 20, at most 96. The price and stock then sit 10 to the
        // left of it.
        const int w = std::min(96, QFontMetrics(pf).horizontalAdvance(pill) + 20);
        const QRect pr(right - w + 1, r.center().y() - 12, w, 24);
        fillRounded(p, pr, 12, AppColors::teal100(), QColor(), 0);
        drawLine(p, pr.adjusted(8, 0, -8, 0), pill, pf, AppColors::teal800(), Qt::AlignCenter);
        right = pr.left() - 10;
    }
    const QString price =
        posLevelPrice(product, f, QLatin1Char(' ') + kasro::tr(QStringLiteral("a")) + QLatin1Char(' '));
    const QFont priceFont = uiFont(13.5, 700);
    const int priceW = std::min(rightW, QFontMetrics(priceFont).horizontalAdvance(price) + 2);
    // The box is the text width plus 2, at most 230, right-aligned against the pill or the row's
    // inset.
    const QRect priceBox(right - priceW + 1, r.top() + 10, priceW, 20);
    drawLine(p, priceBox, price, priceFont, AppColors::ink(), Qt::AlignRight | Qt::AlignVCenter);
    QString stockText;
    QColor stockColor = AppColors::muted();
    int stockWeight = 400;
    if (f.out) {
        stockText = kasro::tr(QStringLiteral("Out of stock"));
        stockColor = AppColors::redInk();
        stockWeight = 600;
    } else if (f.made) {
        stockText = kasro::tr(QStringLiteral("Made to order"));
    } else {
        stockText = (f.levels.size() < 2 ? Fmt::qty(Json(f.stock)) + QLatin1Char(' ') + f.levels.constLast().name()
                                         : Fmt::stockOf(product)) +
                    QLatin1Char(' ') + kasro::tr(QStringLiteral("in stock"));
        // Low stock is coloured amber and drawn bolder.
        if (f.low) {
            stockColor = AppColors::amberInk();
            stockWeight = 600;
        }
    }
    const QFont stockFont = uiFont(12, stockWeight);
    const int stockW = std::min(rightW, QFontMetrics(stockFont).horizontalAdvance(stockText) + 2);
    const QRect stockBox(right - stockW + 1, r.top() + 31, stockW, 18);
    drawLine(p, stockBox, stockText, stockFont, stockColor, Qt::AlignRight | Qt::AlignVCenter);

    const int textLeft = icon.right() + 12;
    // The name box ends 12 left of the price. std::max keeps its width from going negative when
    // the price fills the row.
    const QRect nameBox(textLeft, r.top() + 10, std::max(0, priceBox.left() - 12 - textLeft), 20);
    const int underW = std::max(0, stockBox.left() - 12 - textLeft);
    const QString name = asStr(fieldOf(product, "name"));
    const QFont nameFont = uiFont(13.5, 600);
    const QFontMetrics nameMetrics(nameFont);
    // The name wraps only when it overflows, contains a blank, and the line below has at least 40
    // pixels to spare.
    if (nameMetrics.horizontalAdvance(name) > nameBox.width() && name.contains(QLatin1Char(' ')) && underW >= 40) {
        // A name longer than its line goes on into the line under it, in place of the description:
        // the name is what the seller looks for.
        int cut = int(name.size());
        while (cut > 0 && nameMetrics.horizontalAdvance(name.left(cut)) > nameBox.width()) --cut;
        // The break is at the last blank that fits, as in drawTwoLines.
        const int blank = int(name.left(cut + 1).lastIndexOf(QLatin1Char(' ')));
        if (blank > 0) cut = blank;
        drawLine(p, nameBox, name.left(cut).trimmed(), nameFont, AppColors::ink());
        // Cut in the middle, as bill lines are: twins differ at the end ("- 185ml", "- 360ml").
        p.setFont(nameFont);
        p.setPen(AppColors::ink());
        p.drawText(QRect(textLeft, r.top() + 30, underW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(name.mid(cut).trimmed(), Qt::ElideMiddle, underW));
        // The description is not drawn once the name has taken its line.
        return;
    }
    // Cut in the middle when it must be cut, as everywhere names are: the end tells sizes apart.
    p.setFont(nameFont);
    p.setPen(AppColors::ink());
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(name, Qt::ElideMiddle, nameBox.width()));
    QStringList sub;
    // generic and category, whichever are non-empty, are joined by " · ".
    for (const char* key : {"generic", "category"}) {
        const QString v = asStr(fieldOf(product, key));
        if (!v.isEmpty()) sub << v;
    }
    if (!sub.isEmpty())
        drawLine(p, QRect(textLeft, r.top() + 31, underW, 18), kasro::tr(sub.join(QStringLiteral(" · "))), uiFont(12),
                 AppColors::muted());
}

void PosProductDelegate::paintPhone(QPainter& p, const QRect& cell, const Json& product, const PosItemFacts& f) const {
    const QRect r = cardRect(Kind::phone, cell);
    // The rect is inset by half the border width so the stroke stays inside the card. Tiles use
    // 0.75 for their 1.5-wide border.
    fillRounded(p, QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 12,
                f.isInBill() ? AppColors::teal50() : AppColors::panel(),
                f.isInBill() ? AppColors::teal300() : AppColors::line(), 1);
    const QRect icon(r.left() + 12, r.center().y() - 20, 40, 40);
    m_pictures->paint(p, icon, product, QStringLiteral("m"), f.out ? Tone::bad : Tone::ok, kItemFallbackGlyph);

    // Far right: the stepper while in the bill, else the add icon.
    int right = r.right() - 12;
    if (f.isInBill()) {
        const QRect less = lessRect(Kind::phone, cell), more = moreRect(Kind::phone, cell);
        // The pill spans from less's left edge to more's right edge, with the count drawn between
        // the two icons.
        const QRect pill(less.left(), less.top(), more.right() - less.left() + 1, 34);
        fillRounded(p, pill, 17, AppColors::panel(), AppColors::teal300(), 1);
        paintIcon(p, less, QStringLiteral("remove"), 18, AppColors::teal700());
        paintIcon(p, more, QStringLiteral("add"), 18, AppColors::teal700());
        drawLine(p, QRect(less.right() + 1, pill.top(), more.left() - less.right() - 1, 34), Fmt::qty(Json(f.inBill)),
                 uiFont(13, 700), AppColors::ink(), Qt::AlignCenter);
        right = pill.left() - 10;
    } else {
        paintIcon(p, addIconRect(Kind::phone, cell), QStringLiteral("add_circle"), 30,
                  f.out ? AppColors::line() : AppColors::teal600());
        // Without a stepper, the price block ends 10 left of the add icon.
        right = addIconRect(Kind::phone, cell).left() - 10;
    }

    // Price block, at most 116 wide.
    const int priceW = 116;
    const QRect priceBox(right - priceW + 1, r.top(), priceW, r.height());
    // Multi-level products get two lines. The top line is the price of the sell level, or of the
    // first level when the sell level is a single unit; for example, unitPrice 2 with a 10-unit
    // "Box" gives money(20)/Box. The bottom line is the per-unit range, with "Unit" when the
    // product has no unit.
    if (f.levels.size() > 1) {
        const PackLevel level = f.sell.size() < 2 ? f.levels.constFirst() : f.sell;
        const QString top =
            Fmt::money(Json(f.unitPrice * double(level.size())), posCurrency()) + QLatin1Char('/') + level.name();
        const QString unit = asStr(fieldOf(product, "unit"));
        const QString bottom = Fmt::priceRange(product, posCurrency()) + QLatin1Char('/') +
                               (unit.isEmpty() ? QStringLiteral("Unit") : unit);
        drawLine(p, QRect(priceBox.left(), r.center().y() - 20, priceW, 20), top, uiFont(14, 700), AppColors::ink(),
                 Qt::AlignRight | Qt::AlignVCenter);
        drawLine(p, QRect(priceBox.left(), r.center().y() + 1, priceW, 18), bottom, uiFont(11.5), AppColors::muted(),
                 Qt::AlignRight | Qt::AlignVCenter);
    } else {
        drawLine(p, priceBox, Fmt::priceRange(product, posCurrency()), uiFont(14, 700), AppColors::ink(),
                 Qt::AlignRight | Qt::AlignVCenter);
    }

    const int textLeft = icon.right() + 12;
    // The text column runs from the icon to 10 left of the price block.
    const int textW = priceBox.left() - 10 - textLeft;
    const QFont nameFont = uiFont(14.5, 700);
    const int nameH = QFontMetrics(nameFont).height();
    const QString name = asStr(fieldOf(product, "name"));
    const bool twoLines = QFontMetrics(nameFont).horizontalAdvance(name) > textW;
    // The block is one or two name lines plus 20 for the stock line, centred vertically in the
    // card.
    const int blockH = nameH * (twoLines ? 2 : 1) + 20;
    const int top = r.center().y() - blockH / 2;
    drawTwoLines(p, QRect(textLeft, top, textW, nameH * 2), name, nameFont, AppColors::ink());

    QString stockText;
    QColor stockColor = AppColors::teal700();
    if (f.out) {
        stockText = kasro::tr(QStringLiteral("Out of stock"));
        stockColor = AppColors::redInk();
    } else if (f.made) {
        stockText = kasro::tr(QStringLiteral("Made to order"));
    } else if (f.low) {
        // Low stock shows the formatted level stock inside the translated sentence.
        const Json args = {{"n", Fmt::stockOf(product).toStdString()}};
        stockText = kasro::tr(QStringLiteral("Only {n} in stock"), args);
        stockColor = AppColors::amberInk();
    } else {
        stockText = (f.levels.size() > 1 ? Fmt::stockOf(product) : Fmt::qty(Json(f.stock))) + QLatin1Char(' ') +
                    kasro::tr(QStringLiteral("in stock"));
    }
    const QRect stockBox(textLeft, top + nameH * (twoLines ? 2 : 1) + 2, textW, 18);
    const QFont sf = uiFont(12.5, 700);
    drawLine(p, stockBox, stockText, sf, stockColor);
    QString extra = asStr(fieldOf(product, "generic"));
    if (extra.isEmpty()) extra = asStr(fieldOf(product, "unit"));
    // The generic name, or else the unit, follows the stock text, but only when more than 12
    // pixels remain.
    const int used = QFontMetrics(sf).horizontalAdvance(stockText);
    if (!extra.isEmpty() && used + 12 < textW)
        drawLine(p, stockBox.adjusted(used + 8, 0, 0, 0), extra, uiFont(12.5), AppColors::muted());
}

void PosProductDelegate::paintTile(QPainter& p, const QRect& cell, const Json& product, const PosItemFacts& f) const {
    const QRect r = cardRect(Kind::tile, cell);
    if (f.isInBill())
        fillRounded(p, QRectF(r).adjusted(0.75, 0.75, -0.75, -0.75), 12, AppColors::teal50(), AppColors::teal600(),
                    1.5);
    else
        fillRounded(p, QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 12, AppColors::panel(), AppColors::line(), 1);
    // The icon is a 64 square, centred horizontally, 14 below the card top.
    const QRect icon(r.center().x() - 32, r.top() + 14, 64, 64);
    m_pictures->paint(p, icon, product, QStringLiteral("m"), f.out ? Tone::bad : Tone::ok, kItemFallbackGlyph);
    const QFont nameFont = uiFont(13.5, 700);
    const int nameH = QFontMetrics(nameFont).height();
    drawTwoLines(p, QRect(r.left() + 10, icon.bottom() + 8, r.width() - 20, nameH * 2), asStr(fieldOf(product, "name")),
                 nameFont, AppColors::ink());
    // The price sits 40 above the card bottom and the stock 20 above it, so a long name cannot
    // push them down.
    drawLine(p, QRect(r.left() + 10, r.bottom() - 40, r.width() - 20, 18),
             posLevelPrice(product, f, QStringLiteral("/")), uiFont(13.5, 700), AppColors::teal800());
    QString stockText;
    QColor stockColor = AppColors::muted();
    if (f.out) {
        stockText = kasro::tr(QStringLiteral("Out of stock"));
        stockColor = AppColors::redInk();
    } else if (f.made) {
        stockText = kasro::tr(QStringLiteral("Made to order"));
    } else {
        stockText = (f.levels.size() < 2 ? Fmt::qty(Json(f.stock)) : Fmt::stockOf(product)) + QLatin1Char(' ') +
                    kasro::tr(QStringLiteral("in stock"));
        if (f.low) stockColor = AppColors::amberInk();
    }
    drawLine(p, QRect(r.left() + 10, r.bottom() - 20, r.width() - 20, 16), stockText, uiFont(11.5, 600), stockColor);

    if (f.isInBill()) {
        const QString pill = Fmt::levelsQty(Json(f.inBill), f.levels);
        const QFont pf = uiFont(11.5, 700);
        const QRect less = lessRect(Kind::tile, cell);
        // The pill never runs into "One less".
        const int w =
            std::min({r.width() / 2, QFontMetrics(pf).horizontalAdvance(pill) + 16, r.right() - 6 - less.right() - 4});
        // The pill is right-aligned 6 in from the card edge. Its width is the smallest of half the
        // card, the text plus 16, and the room to the right of "One less" minus 4.
        const QRect pr(r.right() - 6 - w + 1, r.top() + 6, w, 22);
        fillRounded(p, pr, 11, AppColors::teal600(), QColor(), 0);
        drawLine(p, pr.adjusted(6, 0, -6, 0), pill, pf, Qt::white, Qt::AlignCenter);
        fillRounded(p, QRectF(less).adjusted(0.5, 0.5, -0.5, -0.5), 13, AppColors::panel(), AppColors::teal300(), 1);
        // A tile wide enough has an 86 by 26 less rect and gets the label; a narrow tile has a 26
        // square with the icon only.
        const bool labelled = less.width() > less.height();
        paintIcon(p, labelled ? QRect(less.left() + 4, less.top(), 18, less.height()) : less,
                  QStringLiteral("remove_circle_outline"), 16, AppColors::teal700());
        if (labelled)
            drawLine(p, less.adjusted(24, 0, -4, 0), kasro::tr(QStringLiteral("One less")), uiFont(11.5, 600),
                     AppColors::teal700());
    }
}

// ---------------------------------------------------------------- chips

PosChip::PosChip(QString label, QString count, bool selected, Json iconRecord, bool compact, PosPictures* pictures,
                 QWidget* parent)
    : QAbstractButton(parent),
      m_label(std::move(label)),
      m_count(std::move(count)),
      m_selected(selected),
      m_icon(std::move(iconRecord)),
      m_compact(compact),
      m_pictures(pictures) {
    setCursor(Qt::PointingHandCursor);
    // NoFocus keeps chip clicks from taking keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setText(m_label);
}

QSize PosChip::sizeHint() const {
    const QFontMetrics fm(uiFont(m_compact ? 12 : 12.5, 600));
    int w = 24 + fm.horizontalAdvance(m_label);
    // An icon adds 28 and a count adds 6 plus its width. For example, a label 50 wide with an icon
    // and no count gives 102 by 34.
    if (!m_icon.is_null()) w += 28;
    if (!m_count.isEmpty()) w += 6 + QFontMetrics(uiFont(11, 700)).horizontalAdvance(m_count);
    return {w, m_compact ? 30 : 34};
}

void PosChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    const QColor primary = AppColors::teal600();
    if (m_selected)
        fillRounded(p, r, radius, primary, QColor(), 0);
    else
        fillRounded(p, r, radius, AppColors::panel(), AppColors::line(), 1);
    int x = 12;
    if (m_icon.is_string()) {  // the grid mark of "All"
        const QRectF c(x - 4, r.center().y() - 11, 22, 22);
        QPainterPath path;
        path.addEllipse(c);
        p.fillPath(path, m_selected ? QColor(255, 255, 255, 60) : AppColors::teal50());
        paintIcon(p, c, QStringLiteral("grid_view"), 14, m_selected ? QColor(Qt::white) : primary);
        x += 24;
    } else if (m_icon.is_object() && m_pictures) {
        m_pictures->paint(p, QRectF(x - 4, r.center().y() - 11, 22, 22), m_icon, QStringLiteral("c"), Tone::ok,
                          QStringLiteral("sell"), true);
        x += 24;
    }
    const QFont lf = uiFont(m_compact ? 12 : 12.5, 600);
    const int lw = QFontMetrics(lf).horizontalAdvance(m_label);
    // x has moved past any icon, so the label starts after it.
    drawLine(p, QRect(x, 0, lw + 1, height()), m_label, lf, m_selected ? QColor(Qt::white) : AppColors::ink());
    if (!m_count.isEmpty()) {
        QColor c = m_selected ? QColor(255, 255, 255, 200) : AppColors::muted();
        drawLine(p, QRect(x + lw + 6, 0, width() - x - lw - 6, height()), m_count, uiFont(11, 700), c);
    }
}

PosChipRow::PosChipRow(int height, QWidget* parent) : QWidget(parent) {
    setFixedHeight(height);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    // Clears the scroll area's backgrounds so the chips show on the parent's background.
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_inner = new QWidget;
    m_inner->setAutoFillBackground(false);
    m_row = new QHBoxLayout(m_inner);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(6);
    m_label = new KitText(QString(), TextStyle{12, 700, 0, 0, [] { return AppColors::muted(); }});
    m_row->addWidget(m_label);
    // The stretch after the label keeps chips packed to the left. Chips are inserted between the
    // label and the stretch.
    m_row->addStretch(1);
    m_scroll->setWidget(m_inner);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
}

void PosChipRow::setChips(const QString& label, const QList<PosChip*>& chips) {
    // The previous chips are deleted here, so pointers to them must not be used afterwards. The
    // row takes over the new ones.
    qDeleteAll(m_chips);
    m_chips = chips;
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
    int at = 1;
    for (PosChip* chip : chips) m_row->insertWidget(at++, chip, 0, Qt::AlignVCenter);
}

}  // namespace kasro

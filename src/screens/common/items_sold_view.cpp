/*
 * Shows the items sold report for one date range as a filter bar over a RowList whose product rows
 * are painted straight from the server's JSON rows. The search field, category drop-down and two
 * chips each store a filter and call restart, which empties the shown rows and has the
 * ReportLoader fetch /sales-items again. The loader hands each answer to _apply, which points
 * m_rows at it, recomputes the three totals and gives the list its content: the totals box, then
 * either the empty card or an optional header, the rows and the footnote. A change between wide
 * and narrow layout flips the filter bar's direction and re-applies the rows, since row height,
 * header and card corners all depend on m_wide. The category list loads once in the background and
 * only fills the drop-down.
 */
#include "screens/common/items_sold_view.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "screens/common/report_loader.h"
#include "widgets/choice_chip.h"
#include "widgets/fonts.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"

namespace kasro {

namespace items_sold {

// Wide rows are one line of cells; a narrow row stacks the name block and five label/value lines,
// 44 + 5 × 22 + 16 = 170 high, which is 8 above the name and 8 spare below the last line.
constexpr int kWideRow = 54;
constexpr int kNameHeight = 44;
constexpr int kLine = 22;
constexpr int kHeader = 38;

// Reads a numeric field of an answer row by key through asDouble.
double num(const Json& row, const QString& key) { return asDouble(row.value(key.toStdString(), Json())); }

// The five value columns share 2 parts each after the name's 3.
QList<QRect> columns(const QRect& r) {
    // 3 + 5 × 2 = 13 parts; at 650 wide a part is 50, so the name gets 0–150 and the values start
    // at 150, 250, 350, 450 and 550, 100 wide each. Widths are truncated to int, so the last
    // column may end a pixel or two short.
    const double part = double(r.width()) / 13.0;
    QList<QRect> out;
    out << QRect(r.left(), r.top(), int(part * 3), r.height());
    for (int i = 0; i < 5; ++i) out << QRect(r.left() + int(part * (3 + 2 * i)), r.top(), int(part * 2), r.height());
    return out;
}

void paintName(QPainter& p, const QRect& r, const Json& row) {
    // A 36 × 36 item tile centred on the row's middle; the two text lines start 10 to its right.
    paintItemTile(p, QRectF(r.left(), r.center().y() - 18, 36, 36), row);
    const int left = r.left() + 36 + 10;
    // Clamped at 0 so a very narrow cell elides to nothing instead of getting a negative width.
    const int w = std::max(0, r.right() - left - 4);
    p.setFont(uiFont(13.5, 600));
    p.setPen(AppColors::ink());
    // The name sits on the 20 px just above the centre line, and the second line on the 18 px just
    // below it, both elided at the right.
    p.drawText(QRect(left, r.center().y() - 19, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(asStr(row.value("name", Json())), Qt::ElideRight, w));
    p.setFont(uiFont(12, 400));
    p.setPen(AppColors::muted());
    p.drawText(QRect(left, r.center().y() + 1, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(ItemsSoldView::subOf(row), Qt::ElideRight, w));
}

// The card's sides (and its rounded ends) around one painted row.
void paintCardPart(QPainter& p, const QRect& r, bool first, bool last) {
    QPainterPath card;
    const double radius = 12;
    // Sides that are not an end are pushed out by the radius, so their rounded corners fall
    // outside r and the clip below removes them; stacked parts then join into one card with
    // rounded corners only at the first and last part. The 0.5 insets keep the 1 px outline on
    // whole pixels.
    card.addRoundedRect(QRectF(r).adjusted(0.5, first ? 0.5 : -radius, -0.5, last ? -0.5 : radius), radius, radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(r);
    p.fillPath(card, AppColors::panel());
    p.setPen(QPen(AppColors::line(), 1));
    p.drawPath(card);
    p.restore();
}

}  // namespace items_sold

QString ItemsSoldView::qtyText(const Json& row, const QString& key) {
    // An exact zero shows as a bare "0" instead of going through the pack-level formatting.
    if (items_sold::num(row, key) == 0) return QStringLiteral("0");
    return Fmt::stockOf(row, key);
}

QList<ItemsSoldView::Cell> ItemsSoldView::cells(const Json& row) {
    // The five cells come in the same order as the wide header's value columns and the wide
    // painter's cols[1..5].
    const double added = items_sold::num(row, QStringLiteral("added"));
    // "Added" gets "+ " only when positive; zero and negative values both show "0". Sold and
    // Remaining are the bold cells, and Sales is whole money in the session's currency, reading 0
    // when the row has no amount.
    return {
        {QStringLiteral("At start"), QStringLiteral("opening"), qtyText(row, QStringLiteral("opening")), false},
        {QStringLiteral("Added"), QStringLiteral("added"),
         added > 0 ? QStringLiteral("+ ") + qtyText(row, QStringLiteral("added")) : QStringLiteral("0"), false},
        {QStringLiteral("Sold"), QStringLiteral("sold"), qtyText(row, QStringLiteral("sold")), true},
        {QStringLiteral("Sales"), QStringLiteral("amount"),
         Fmt::moneyWhole(row.value("amount", Json(0)), Session::instance().currency()), false},
        {QStringLiteral("Remaining"), QStringLiteral("closing"), qtyText(row, QStringLiteral("closing")), true},
    };
}

QColor ItemsSoldView::toneOf(const Json& row, const QString& key) {
    const double v = items_sold::num(row, key);
    // The order of the checks matters: a Remaining of 0 or below is red before the zero check can
    // make it muted, while a Sold of 0 falls through to muted.
    if (key == QLatin1String("sold") && v > 0) return AppColors::teal700();
    if (key == QLatin1String("closing") && v <= 0) return AppColors::redInk();
    if (v == 0) return AppColors::muted();
    return AppColors::ink();
}

QString ItemsSoldView::subOf(const Json& row) {
    QStringList parts;
    // Category is trimmed, so a blank category adds nothing; with neither a category nor any
    // bills, the unit is shown alone.
    const QString category = asStr(row.value("category", Json())).trimmed();
    if (!category.isEmpty()) parts << category;
    const qint64 bills = asInt(row.value("bills", Json()));
    // For example, category "Tablets" with 3 bills gives "Tablets, 3 bills", using the translated
    // "{n} bills" form.
    if (bills > 0) parts << kasro::tr(QStringLiteral("{n} bills"), Json{{"n", toStd(Fmt::number(double(bills)))}});
    return parts.isEmpty() ? asStr(row.value("unit", Json())) : parts.join(QStringLiteral(", "));
}

ItemsSoldView::ItemsSoldView(QString from, QString to, QString label, QMargins insets, QWidget* parent)
    : QWidget(parent), m_from(std::move(from)), m_to(std::move(to)), m_label(std::move(label)), m_insets(insets) {
    setObjectName(QStringLiteral("itemsSoldView"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    // The bar's box layout starts left to right; layoutFor turns it top to bottom on the narrow
    // layout.
    m_filters = new QWidget;
    auto* filters = new QBoxLayout(QBoxLayout::LeftToRight, m_filters);
    filters->setContentsMargins(insets.left(), 0, insets.right(), 0);
    filters->setSpacing(8);
    m_search = new SearchField(QStringLiteral("Search a product"));
    connect(m_search, &SearchField::changed, this, [this](const QString& q) { setQuery(q); });
    filters->addWidget(m_search);
    m_categoryBox = new KitCombo(40);
    // The first item carries an empty uid, which setCategory stores as "no category filter";
    // loadCategories keeps this item when it refills the list.
    m_categoryBox->addItem(kasro::tr(QStringLiteral("All categories")), QString());
    m_categoryBox->setAccessibleName(kasro::tr(QStringLiteral("Category")));
    // activated fires only on a user's choice, not when loadCategories sets the index in code, so
    // refilling the list starts no request.
    connect(m_categoryBox, &QComboBox::activated, this,
            [this](int i) { setCategory(m_categoryBox->itemData(i).toString()); });
    // The drop-down says what it chooses: its label beside it.
    auto* categoryRow = new QWidget;
    auto* categoryLine = new QHBoxLayout(categoryRow);
    categoryLine->setContentsMargins(0, 0, 0, 0);
    categoryLine->setSpacing(8);
    m_categoryLabel = new KitText(QStringLiteral("Category"), TextStyle::caption().weighted(600));
    categoryLine->addWidget(m_categoryLabel);
    categoryLine->addWidget(m_categoryBox, 1);
    filters->addWidget(categoryRow);
    auto* chipsBox = new QWidget;
    auto* chips = new QHBoxLayout(chipsBox);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    m_soldChip = new ChoiceChip(QString());
    // Both chips are checkable so they show the chosen mode, but clicking toggles them; setShowAll
    // resyncs both checks from m_all.
    m_soldChip->setCheckable(true);
    m_allChip = new ChoiceChip(QString());
    m_allChip->setCheckable(true);
    connect(m_soldChip, &QAbstractButton::clicked, this, [this] { setShowAll(false); });
    connect(m_allChip, &QAbstractButton::clicked, this, [this] { setShowAll(true); });
    chips->addWidget(m_soldChip);
    chips->addWidget(m_allChip);
    chips->addStretch(1);
    filters->addWidget(chipsBox, 1);
    // Ignored horizontally so the bar's width hint never forces the view wider than its parent.
    m_filters->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(m_filters);

    // Totals, the empty card and the footnote ride on the list's fixed items.
    m_totalsBox = new QWidget;
    auto* totalsCol = new QVBoxLayout(m_totalsBox);
    totalsCol->setContentsMargins(0, 0, 0, 12);
    QList<QWidget*> tiles;
    for (const QString& title :
         {QStringLiteral("Items sold"), QStringLiteral("Sales"), QStringLiteral("Items listed")}) {
        auto* t = new QWidget;
        auto* tcol = new QVBoxLayout(t);
        tcol->setContentsMargins(0, 0, 0, 0);
        tcol->setSpacing(2);
        auto* label = new KitText(title, TextStyle{12, 500, 0, 0, &AppColors::muted});
        label->setFit(KitText::Fit::Elide);
        tcol->addWidget(label);
        // Values are numbers and money, so they are not translated; Shrink fits a long amount into
        // a narrow tile.
        auto* value = new KitText(QString(), TextStyle{20, 800});
        value->setTranslated(false);
        value->setFit(KitText::Fit::Shrink);
        tcol->addWidget(value);
        auto* note = new KitText(QString(), TextStyle{11.5, 400, 0, 0, &AppColors::muted});
        note->setFit(KitText::Fit::Elide);
        tcol->addWidget(note);
        // The index order here (items sold, sales, items listed) is what syncTotals and totals
        // rely on.
        m_totalValues << value;
        m_totalNotes << note;
        tiles << new AppCard(t, CardOptions{.insets = QMargins(12, 12, 12, 12)});
    }
    totalsCol->addWidget(new TileRow(tiles, 8));
    m_emptyBox = new QWidget;
    auto* emptyCol = new QVBoxLayout(m_emptyBox);
    emptyCol->setContentsMargins(0, 0, 0, 0);
    emptyCol->addWidget(
        new AppCard(new EmptyState(QStringLiteral("inventory_2"), QStringLiteral("Nothing was sold in this period")),
                    CardOptions{.insets = QMargins(16, 24, 16, 24)}));
    m_footBox = new QWidget;
    auto* footCol = new QVBoxLayout(m_footBox);
    footCol->setContentsMargins(0, 8, 0, 0);
    auto* foot = new KitText(QStringLiteral("At start is the stock before the period began. Added is stock that came "
                                            "in during it. Remaining is the stock at its end."),
                             TextStyle{11.5, 400, 0, 0, &AppColors::muted});
    foot->setFit(KitText::Fit::Wrap);
    footCol->addWidget(foot);

    m_list = new RowList;
    m_list->setObjectName(QStringLiteral("itemsSoldRows"));
    m_list->setInsets(QMargins(insets.left(), 0, insets.right(), insets.bottom()));
    RowList::park(m_totalsBox, m_list);
    RowList::park(m_emptyBox, m_list);
    RowList::park(m_footBox, m_list);
    // The height ignores the row and width arguments and depends only on m_wide, so _apply must
    // run again after a layout change.
    m_list->setRowHeight([this](int, int) {
        return m_wide ? items_sold::kWideRow : items_sold::kNameHeight + 5 * items_sold::kLine + 16;
    });
    m_list->setRowPainter([this](QPainter& p, const QRect& r, int i, const RowPaintState& state) {
        const Json& rows = *m_rows;
        // Guards against painting an index beyond the current rows, for example while new content
        // is being set.
        if (i < 0 || size_t(i) >= rows.size()) return;
        const Json& row = rows[size_t(i)];
        const bool last = size_t(i) + 1 == rows.size();
        // On the wide layout the header item draws the card's rounded top, so only narrow row 0
        // rounds its top; the last row always closes the card.
        items_sold::paintCardPart(p, r, !m_wide && i == 0, last);
        p.save();
        // A 1 px divider at the top of every row except narrow row 0; wide row 0 gets one too,
        // separating it from the header.
        if (m_wide || i > 0) p.fillRect(QRect(r.left() + 1, r.top(), r.width() - 2, 1), AppColors::line());
        // The hover tint only shows when the user may open the product, the same permission open
        // checks.
        if (state.hover && Session::instance().can(perm::medicines())) {
            QColor overlay = AppColors::ink();
            overlay.setAlphaF(0.04);
            p.fillRect(r.adjusted(1, 1, -1, -1), overlay);
        }
        // The row's contents sit 14 in from the card's sides, as the header's columns do.
        const QRect in = r.adjusted(14, 0, -14, 0);
        const QList<Cell> values = cells(row);
        if (m_wide) {
            const QList<QRect> cols = items_sold::columns(in);
            items_sold::paintName(p, cols[0], row);
            for (int c = 0; c < values.size(); ++c) {
                p.setFont(uiFont(13, values[c].bold ? 700 : 500));
                p.setPen(toneOf(row, values[c].key));
                // Values are elided at the left so the right-aligned numbers keep their last
                // digits when a column is too narrow; cols[0] is the name, so value c goes in
                // cols[c + 1].
                p.drawText(cols[c + 1], Qt::AlignRight | Qt::AlignVCenter,
                           QFontMetrics(p.font()).elidedText(values[c].text, Qt::ElideLeft, cols[c + 1].width() - 4));
            }
        } else {
            // The name block starts 8 below the row top; each value line is indented 46 (tile 36
            // plus gap 10) so labels align with the name text.
            items_sold::paintName(p, QRect(in.left(), in.top() + 8, in.width(), items_sold::kNameHeight), row);
            int y = in.top() + 8 + items_sold::kNameHeight;
            for (const Cell& c : values) {
                const QRect line(in.left() + 46, y, in.width() - 46, items_sold::kLine);
                p.setFont(uiFont(12.5, 400));
                p.setPen(AppColors::muted());
                // Cell labels are kept in English and translated at paint time, so a language
                // change only needs a repaint.
                p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, kasro::tr(c.label));
                p.setFont(uiFont(13, c.bold ? 700 : 500));
                p.setPen(toneOf(row, c.key));
                p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, c.text);
                y += items_sold::kLine;
            }
        }
        p.restore();
    });
    m_list->setOnTap([this](int i) { open(i); });

    // Every answer the loader gets goes to _apply.
    m_loader = new ReportLoader({}, m_list, [this](const Json& answer) { _apply(answer); });
    col->addWidget(m_loader, 1);

    onWideChanged(this, [this](bool wide) { layoutFor(wide); });
    // Re-applies the texts set in code and repaints, since the row painter reads colours and
    // translations each time it paints.
    onLookChanged(this, [this] {
        m_categoryBox->setItemText(0, kasro::tr(QStringLiteral("All categories")));
        m_categoryBox->setAccessibleName(kasro::tr(QStringLiteral("Category")));
        syncChips();
        syncTotals();
        m_list->viewport()->update();
    });
    syncChips();
    // Sends the first request with the initial filters; categories load alongside and failing them
    // does not affect the report.
    restart();
    startDetached(loadCategories());
}

QString ItemsSoldView::listKey() const {
    // With no category and no search, the key looks like "items|<from>|<to>|||false".
    return QStringLiteral("items|") + m_from + QLatin1Char('|') + m_to + QLatin1Char('|') + m_category +
           QLatin1Char('|') + m_q + QLatin1Char('|') + (m_all ? QStringLiteral("true") : QStringLiteral("false"));
}

void ItemsSoldView::setQuery(const QString& q) {
    // Trimmed first, so typing only spaces around the same text, " ab " against "ab", sends no new
    // request.
    const QString t = q.trimmed();
    if (t == m_q) return;
    m_q = t;
    restart();
}

void ItemsSoldView::setCategory(const QString& uid) {
    if (uid == m_category) return;
    m_category = uid;
    restart();
}

// The chosen chip again changes nothing.
void ItemsSoldView::setShowAll(bool all) {
    // Runs before the early return so a click on the already chosen chip, which unchecked it, puts
    // its check back.
    syncChips();
    if (all == m_all) return;
    m_all = all;
    syncChips();
    restart();
}

// Every filter change is a new key: the spinner and a fresh request.
void ItemsSoldView::restart() {
    // The filters are copied so the request lambda carries the values of this moment and does not
    // read the view later.
    const QString from = m_from;
    const QString to = m_to;
    const QString category = m_category;
    const QString q = m_q;
    // An empty filter means sold items only; "all" asks for every item with stock.
    const QString filter = m_all ? QStringLiteral("all") : QString();
    // m_rows must stop pointing into the loader's kept answer before the loader drops it, so it is
    // moved to an empty own list first.
    m_ownRows = Json::array();
    m_rows = &m_ownRows;  // the loader forgets its answer now
    m_loader->restart([from, to, category, q, filter] {
        return ApiClient::instance().get(QStringLiteral("/sales-items"), {{QStringLiteral("from"), from},
                                                                          {QStringLiteral("to"), to},
                                                                          {QStringLiteral("category"), category},
                                                                          {QStringLiteral("q"), q},
                                                                          {QStringLiteral("filter"), filter}});
    });
}

QCoro::Task<> ItemsSoldView::loadCategories() {
    // The await can outlive the view; self turns null if it is destroyed, and nothing is touched
    // after that.
    QPointer<ItemsSoldView> self(this);
    Json answer;
    try {
        auto request = ApiClient::instance().get(QStringLiteral("/categories"));
        answer = co_await request;
    } catch (...) {
        co_return;  // the report works without the category filter
    }
    if (!self) co_return;
    // Items after the first are removed so a second load would not duplicate categories.
    m_categories = asList(answer);
    while (m_categoryBox->count() > 1) m_categoryBox->removeItem(1);
    for (const Json& c : m_categories)
        m_categoryBox->addItem(asStr(c.value("name", Json())), asStr(c.value("uid", Json())));
    const int at = m_categoryBox->findData(m_category);
    // If the chosen category is not among those loaded, the drop-down falls back to "All
    // categories" while m_category keeps its value.
    m_categoryBox->setCurrentIndex(at < 0 ? 0 : at);
}

void ItemsSoldView::syncChips() {
    // Texts are set on every sync so they follow a language change; updateGeometry lets the row
    // resize to the new text width.
    m_soldChip->setText(kasro::tr(QStringLiteral("Sold items")));
    m_allChip->setText(kasro::tr(QStringLiteral("All items with stock")));
    m_soldChip->setChecked(!m_all);
    m_allChip->setChecked(m_all);
    m_soldChip->updateGeometry();
    m_allChip->updateGeometry();
}

void ItemsSoldView::layoutFor(bool wide) {
    m_wide = wide;
    auto* box = static_cast<QBoxLayout*>(m_filters->layout());
    box->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // setFixedWidth sets both minimum and maximum, so the minimum is reset to 0 afterwards to let
    // the fields shrink; on the narrow layout the maximum is unbounded and they fill the column.
    m_search->setFixedWidth(wide ? 300 : QWIDGETSIZE_MAX);
    m_search->setMinimumWidth(0);
    m_categoryBox->setFixedWidth(wide ? 240 : QWIDGETSIZE_MAX);
    m_categoryBox->setMinimumWidth(0);
    // The loader's answer itself, not a copy, so that it is shown where the loader keeps it.
    if (const std::optional<Json>& kept = m_loader->data())
        _apply(*kept);
    else
        _apply(Json::array());
}

void ItemsSoldView::_apply(const Json& answer) {
    const std::optional<Json>& kept = m_loader->data();
    // Compared by address: only the loader's own kept array is shown in place without a copy;
    // anything else, including a non-array kept answer, is copied through asList.
    if (kept && &answer == &*kept && answer.is_array()) {
        m_rows = &*kept;
    } else {
        // Skips the copy when the answer already is m_ownRows, as when rows() is passed back in
        // while showing own rows.
        if (&answer != &m_ownRows) m_ownRows = asList(answer);
        m_rows = &m_ownRows;
    }
    syncTotals();
    std::vector<RowListItem> before;
    std::vector<RowListItem> after;
    // The totals box always comes first; with no rows the empty card follows and neither the
    // header nor the footnote is shown.
    before.push_back({.widget = m_totalsBox, .capped = false});
    if (m_rows->empty()) {
        before.push_back({.widget = m_emptyBox, .capped = false});
    } else {
        if (m_wide)
            before.push_back(
                {.height = [](int) { return items_sold::kHeader; },
                 .paint =
                     [](QPainter& p, const QRect& r) {
                         items_sold::paintCardPart(p, r, true, false);
                         const QList<QRect> cols = items_sold::columns(r.adjusted(14, 0, -14, 0));
                         static const QStringList heads{QStringLiteral("Item"),  QStringLiteral("At start"),
                                                        QStringLiteral("Added"), QStringLiteral("Sold"),
                                                        QStringLiteral("Sales"), QStringLiteral("Remaining")};
                         p.setFont(uiFont(11, 700, 0.4));
                         p.setPen(AppColors::muted());
                         for (int c = 0; c < heads.size(); ++c)
                             p.drawText(cols[c], (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                                        kasro::tr(heads[c]).toUpper());
                     },
                 .capped = false});
        after.push_back({.widget = m_footBox, .capped = false});
    }
    // The rows themselves are only a count here; the row painter reads them from m_rows by index.
    m_list->setContent(std::move(before), int(m_rows->size()), std::move(after));
}

QStringList ItemsSoldView::totals() const {
    QStringList out;
    // Returns the value texts as displayed, in the tile order items sold, sales, items listed.
    for (KitText* t : m_totalValues) out << t->shownText();
    return out;
}

void ItemsSoldView::syncTotals() {
    qint64 sold = 0;
    double amount = 0;
    const Json none;
    for (const Json& row : *m_rows) {
        // "Items sold" counts products with any sale, not the quantity sold: rows selling 3, 0 and
        // 1 with sales 30, 0 and 10 show 2 items sold, sales 40 and 3 items listed.
        if (asDouble(row.value("sold", none)) > 0) ++sold;
        amount += asDouble(row.value("amount", none));
    }
    m_totalValues[0]->setText(Fmt::number(double(sold)));
    m_totalValues[1]->setText(Fmt::moneyWhole(amount, Session::instance().currency()));
    m_totalValues[2]->setText(Fmt::number(double(m_rows->size())));
    m_totalNotes[0]->setText(m_label);
    m_totalNotes[1]->setText(m_label);
    // The third note names the current mode, so it changes with the chips even when the rows are
    // the same.
    m_totalNotes[2]->setText(m_all ? QStringLiteral("All items with stock") : QStringLiteral("Sold items"));
}

void ItemsSoldView::open(int row) {
    // Without the permission, or for an index outside the rows, a tap does nothing.
    if (!Session::instance().can(perm::medicines()) || row < 0 || size_t(row) >= m_rows->size()) return;
    openProductPage(this, textOf((*m_rows)[size_t(row)].value("uid", Json())));
}

}  // namespace kasro

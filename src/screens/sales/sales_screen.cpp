#include "screens/sales/sales_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/common/items_sold_view.h"
#include "screens/screens.h"
#include "widgets/choice_chip.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/range_chips.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"
#include "widgets/tone.h"
#include "widgets/web_table.h"

namespace kasro {

namespace sales_screen {

constexpr int kNarrowContent = 44;
constexpr int kWideRow = 60;
const QMargins kCardInsets{12, 10, 12, 10};

double dueOf(const Json& row) { return asDouble(row.value("due", Json())); }

QString customerOf(const Json& row) {
    const QString c = asStr(row.value("customer", Json())).trimmed();
    return c.isEmpty() ? kasro::tr(QStringLiteral("Walk-in")) : c;
}

// "05 Mar 14:30" from "2025-03-05 14:30:00".
QString whenOf(const Json& row) {
    const QString date = asStr(row.value("date", Json()));
    return Fmt::shortDate(date) + QLatin1Char(' ') + date.mid(11, 5);
}

ChoiceChip* viewChip(const Icon& glyph) {
    auto* chip = new ChoiceChip(QString());
    chip->setGlyph(glyph);
    chip->setCheckable(true);
    return chip;
}

// The rows' texts go through the kit's kept line shapes: shaping them (measured, cut and drawn, each a
// shaping of its own) was most of what painting a page of bills cost.
int widthOf(const QString& text, const TextStyle& style) { return int(std::ceil(textLineWidth(text, style))); }

void paintPill(QPainter& p, const QRectF& box, const QString& text, const TextStyle& style) {
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(path, toneBg(Tone::warn));
    TextStyle onPill = style;
    onPill.color = [] { return toneFg(Tone::warn); };
    paintTextLine(p, box, text, onPill, Qt::AlignHCenter);
}

void paintNarrow(QPainter& p, const QRect& r, const Json& row) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QString currency = Session::instance().currency();
    const QRectF badge(r.left(), r.center().y() - 18, 36, 36);
    QPainterPath path;
    path.addRoundedRect(badge, 9, 9);
    p.fillPath(path, toneBg(Tone::ok));
    paintIcon(p, badge, QStringLiteral("receipt_long"), 20, toneFg(Tone::ok));

    const QString total = Fmt::money(row.value("total", Json(0)), currency);
    const double due = dueOf(row);
    const bool owes = Money::owes(due);
    const QString under =
        owes ? kasro::tr(QStringLiteral("Due")) + QLatin1Char(' ') + Fmt::money(due, currency) : whenOf(row);
    const TextStyle totalStyle{14.5, 700};
    const TextStyle underStyle = owes ? TextStyle{11.5, 700} : TextStyle{12, 400, 0, 0, &AppColors::muted};
    const int underW = widthOf(under, underStyle) + (owes ? 16 : 2);
    const int rightW = std::max(widthOf(total, totalStyle) + 2, underW);
    paintTextLine(p, QRect(r.right() - rightW, r.top(), rightW, 22), total, totalStyle, Qt::AlignRight);
    if (owes) {
        paintPill(p, QRectF(r.right() - underW + 1, r.top() + 24, underW, 20), under, underStyle);
    } else {
        paintTextLine(p, QRect(r.right() - rightW, r.top() + 24, rightW, 20), under, underStyle, Qt::AlignRight);
    }
    const int left = r.left() + 48;
    const int textW = std::max(0, r.right() - rightW - 8 - left);
    const QString title = asStr(row.value("ref", Json())) + QStringLiteral("  ") + customerOf(row);
    paintTextLine(p, QRect(left, r.top(), textW, 22), title, TextStyle{14.5, 700}, Qt::AlignLeft);
    paintTextLine(p, QRect(left, r.top() + 24, textW, 20), asStr(row.value("items_text", Json())),
                  TextStyle{12.5, 400, 0, 0, &AppColors::muted}, Qt::AlignLeft);
    p.restore();
}

// One card around all rows: rounded at the first and last, a divider between. A middle row's share
// of the card is a plain panel with the two side lines, filled without tracing a curve.
void paintWideCard(QPainter& p, const QRect& r, bool first, bool last) {
    if (first || last) {
        p.save();
        QPainterPath card;
        const double radius = 12;
        card.addRoundedRect(QRectF(r).adjusted(0.5, first ? 0.5 : -radius, -0.5, last ? -0.5 : radius), radius, radius);
        p.setClipRect(r);
        p.fillPath(card, AppColors::panel());
        p.setPen(QPen(AppColors::line(), 1));
        p.drawPath(card);
        p.restore();
    } else {
        p.fillRect(r, AppColors::panel());
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), AppColors::line());
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), AppColors::line());
    }
    if (!last) p.fillRect(QRect(r.left() + 1, r.bottom(), r.width() - 2, 1), AppColors::line());
}

void paintWide(QPainter& p, const QRect& r, const Json& row, qint64 serial, double serialW, bool first, bool last,
               bool hover) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintWideCard(p, r, first, last);
    if (hover) {
        QColor overlay = AppColors::ink();
        overlay.setAlphaF(0.04);
        p.fillRect(r.adjusted(1, 1, -1, -1), overlay);
    }
    const QString currency = Session::instance().currency();
    const QRect in = r.adjusted(14, 0, -14, -1);
    const double due = dueOf(row);
    const bool owes = Money::owes(due);
    paintSerialText(p, QRectF(in.left(), in.top(), serialW, in.height()), serial, Qt::AlignLeft | Qt::AlignVCenter);
    int x = in.left() + int(serialW) + 4;
    const QRectF tile(x, in.center().y() - 16, 32, 32);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    const Tone tone = owes ? Tone::warn : Tone::neutral;
    p.fillPath(tilePath, toneBg(tone));
    paintIcon(p, tile, QStringLiteral("receipt_long"), 18, toneFg(tone));
    x += 32 + 12;

    const QString total = Fmt::money(row.value("total", Json(0)), currency);
    const TextStyle totalStyle{13.5, 700};
    const TextStyle dueStyle{11.5, 600, 0, 0, &AppColors::amberInk};
    const QString dueText = owes ? Fmt::money(due, currency) + kasro::tr(QStringLiteral(" Due")) : QString();
    const int rightW = std::max(widthOf(total, totalStyle), owes ? widthOf(dueText, dueStyle) : 0) + 2;
    const int top = owes ? in.center().y() - 19 : in.center().y() - 10;
    paintTextLine(p, QRect(in.right() - rightW, top, rightW, 20), total, totalStyle, Qt::AlignRight);
    if (owes) paintTextLine(p, QRect(in.right() - rightW, top + 20, rightW, 18), dueText, dueStyle, Qt::AlignRight);
    const int textW = std::max(0, in.right() - rightW - 12 - x);
    const TextStyle nameStyle{13.5, 600};
    const QString name = customerOf(row);
    const QString badge = SalesScreen::badgeOf(row);
    const TextStyle badgeStyle{10.5, 700};
    const int badgeW = badge.isEmpty() ? 0 : widthOf(badge, badgeStyle) + 14;
    const int nameW = std::min(widthOf(name, nameStyle) + 2, std::max(0, textW - badgeW - 8));
    paintTextLine(p, QRect(x, in.center().y() - 20, nameW, 20), name, nameStyle, Qt::AlignLeft);
    if (!badge.isEmpty()) paintPill(p, QRectF(x + nameW + 8, in.center().y() - 19, badgeW, 18), badge, badgeStyle);
    const QString line = asStr(row.value("ref", Json())) + QStringLiteral(" · ") + whenOf(row) + QStringLiteral(" · ") +
                         asStr(row.value("items_text", Json()));
    paintTextLine(p, QRect(x, in.center().y() + 2, textW, 18), line, TextStyle{12, 400, 0, 0, &AppColors::muted},
                  Qt::AlignLeft);
    p.restore();
}

}  // namespace sales_screen

SalesScreen::Sum SalesScreen::sumOf(const PagedData& data, const QString& key) {
    if (data.result) {
        if (const std::optional<double> s = data.result->sum(key)) return {*s, true};
    }
    double total = 0;
    for (const Json& row : data.rows()) total += asDouble(row.value(key.toStdString(), Json()));
    return {total, false};
}

QString SalesScreen::salesCount(qint64 n) {
    if (n == 1) return kasro::tr(QStringLiteral("1 sale"));
    return kasro::tr(QStringLiteral("{n} sales"), Json{{"n", toStd(Fmt::number(double(n)))}});
}

QString SalesScreen::billsCount(qint64 n) {
    if (n == 1) return kasro::tr(QStringLiteral("1 bill"));
    return kasro::tr(QStringLiteral("{n} bills"), Json{{"n", toStd(Fmt::number(double(n)))}});
}

QString SalesScreen::badgeOf(const Json& row) {
    const double due = sales_screen::dueOf(row);
    if (!Money::owes(due)) return {};
    const double total = asDouble(row.value("total", Json()));
    return kasro::tr(Money::above(total, due) ? QStringLiteral("Partial") : QStringLiteral("Udhaar"));
}

QString SalesScreen::emptyMessage(const QString& rangeLabel, const QString& q) {
    const std::string period = toStd(kasro::tr(rangeLabel).toLower());
    if (q.isEmpty()) return kasro::tr(QStringLiteral("No sales for {period}."), Json{{"period", period}});
    return kasro::tr(QStringLiteral("No sales for {period} matching \"{q}\"."),
                     Json{{"period", period}, {"q", toStd(q)}});
}

SalesScreen::SalesScreen(QWidget* parent) : PageFrame(QStringLiteral("Sales"), parent) {
    setObjectName(QStringLiteral("salesScreen"));
    m_choices = DateRangeChoice::standard();
    m_range = m_choices.value(0);
    bar()->layout()->addWidget(makeAccountButton(false));

    auto* col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Narrow: the view chips, the search (bills only), the range chips.
    m_narrowTop = new QWidget;
    auto* ncol = new QVBoxLayout(m_narrowTop);
    ncol->setContentsMargins(12, 10, 12, 8);
    ncol->setSpacing(8);
    auto* nchips = new QHBoxLayout;
    nchips->setSpacing(6);
    m_billsChip = sales_screen::viewChip(QStringLiteral("receipt_long"));
    m_itemsChip = sales_screen::viewChip(QStringLiteral("inventory_2"));
    nchips->addWidget(m_billsChip);
    nchips->addWidget(m_itemsChip);
    nchips->addStretch(1);
    ncol->addLayout(nchips);
    m_search = new SearchField(QStringLiteral("Invoice no, customer or phone"));
    ncol->addWidget(m_search);
    m_rangeChips = new RangeChips(m_range, m_choices, [this](const DateRangeChoice& c) { setRange(c); });
    ncol->addWidget(m_rangeChips);
    col->addWidget(m_narrowTop);

    // Wide: the heading with "New Sale", then one row of chips, range chips and the search.
    m_wideTop = new QWidget;
    auto* wcol = new QVBoxLayout(m_wideTop);
    wcol->setContentsMargins(22, 20, 22, 12);
    wcol->setSpacing(12);
    m_newSale = new WebButton(QStringLiteral("New Sale"), QStringLiteral("add_shopping_cart"), [this] {
        if (ShellNav* nav = ShellNav::of(this); nav && nav->goTo) nav->goTo(QStringLiteral("sell"));
    });
    m_head = new PageHead(QStringLiteral("Sales"), QString(), {m_newSale}, QMargins(0, 0, 0, 4));
    wcol->addWidget(m_head);
    auto* wrow = new QHBoxLayout;
    wrow->setSpacing(12);
    m_wideBillsChip = sales_screen::viewChip(QStringLiteral("receipt_long"));
    m_wideItemsChip = sales_screen::viewChip(QStringLiteral("inventory_2"));
    wrow->addWidget(m_wideBillsChip);
    wrow->addWidget(m_wideItemsChip);
    m_wideRangeChips = new RangeChips(m_range, m_choices, [this](const DateRangeChoice& c) { setRange(c); });
    wrow->addWidget(m_wideRangeChips, 1);
    m_wideSearch = new SearchField(QStringLiteral("Search customer or bill no."));
    m_wideSearch->setFixedWidth(300);
    wrow->addWidget(m_wideSearch);
    wcol->addLayout(wrow);
    webDensity(m_wideTop);
    col->addWidget(m_wideTop);
    // Neither top may hold the window wider than the layout it belongs to.
    for (QWidget* top : {m_narrowTop, m_wideTop}) top->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    for (ChoiceChip* chip : {m_billsChip, m_wideBillsChip})
        connect(chip, &QAbstractButton::clicked, this, [this] { showItems(false); });
    for (ChoiceChip* chip : {m_itemsChip, m_wideItemsChip})
        connect(chip, &QAbstractButton::clicked, this, [this] { showItems(true); });
    for (SearchField* s : {m_search, m_wideSearch})
        connect(s, &SearchField::changed, this, [this](const QString& q) { setQuery(q); });

    // The summary card (narrow) and the three tiles (wide) ride on the list's first item.
    m_summaryBox = new QWidget;
    {
        auto* box = new QVBoxLayout(m_summaryBox);
        box->setContentsMargins(0, 0, 0, 8);
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        auto* left = new QVBoxLayout;
        left->setSpacing(2);
        m_count = new KitText(QString(), TextStyle{14, 700});
        m_count->setTranslated(false);
        m_udhaar = new KitText(QString(), TextStyle{12.5, 600, 0, 0, &AppColors::amberInk});
        m_udhaar->setTranslated(false);
        m_pageNote =
            new KitText(QStringLiteral("Totals of the bills shown"), TextStyle{11.5, 400, 0, 0, &AppColors::muted});
        left->addWidget(m_count);
        left->addWidget(m_udhaar);
        left->addWidget(m_pageNote);
        row->addLayout(left, 1);
        m_total = new KitText(QString(), TextStyle{22, 800});
        m_total->setTranslated(false);
        m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(m_total);
        box->addWidget(new AppCard(inner, CardOptions{.insets = QMargins(16, 14, 16, 14)}));
    }
    m_tilesBox = new QWidget;
    {
        auto* box = new QVBoxLayout(m_tilesBox);
        box->setContentsMargins(0, 0, 0, 12);
        QList<QWidget*> tiles;
        for (const QString& label : {QStringLiteral("Sales"), QStringLiteral("Discount"), QStringLiteral("Udhaar")}) {
            auto* t = new QWidget;
            auto* tcol = new QVBoxLayout(t);
            tcol->setContentsMargins(0, 0, 0, 0);
            tcol->setSpacing(2);
            auto* l = new KitText(label, TextStyle{12, 500, 0, 0, &AppColors::muted});
            auto* v = new KitText(QString(), TextStyle{22, 800});
            v->setTranslated(false);
            v->setTabular(true);
            v->setFit(KitText::Fit::Shrink);
            auto* n = new KitText(QString(), TextStyle{11.5, 400, 0, 0, &AppColors::muted});
            n->setTranslated(false);
            tcol->addWidget(l);
            tcol->addWidget(v);
            tcol->addWidget(n);
            m_tileLabels << l;
            m_tileValues << v;
            m_tileNotes << n;
            tiles << new AppCard(t, CardOptions{.insets = QMargins(16, 14, 16, 14)});
        }
        box->addWidget(new TileRow(tiles, 12));
    }
    m_emptyBox = new QWidget;
    {
        auto* box = new QVBoxLayout(m_emptyBox);
        box->setContentsMargins(0, 40, 0, 0);
        m_empty = new EmptyState(QStringLiteral("receipt_long"), QStringLiteral("No sales"), QStringLiteral("-"));
        m_empty->messageLabel()->setTranslated(false);
        box->addWidget(m_empty);
    }
    m_wideEmptyBox = new QWidget;
    {
        auto* box = new QVBoxLayout(m_wideEmptyBox);
        box->setContentsMargins(0, 0, 0, 0);
        m_wideEmpty = new EmptyState(QStringLiteral("receipt_long"), QStringLiteral("No sales"), QStringLiteral("-"));
        m_wideEmpty->messageLabel()->setTranslated(false);
        box->addWidget(new AppCard(m_wideEmpty, CardOptions{.insets = QMargins(16, 24, 16, 24)}));
    }

    m_rows = new RowList;
    m_rows->setObjectName(QStringLiteral("salesRows"));
    m_rows->setInsets(QMargins(12, 0, 12, 20));
    for (QWidget* w : {m_summaryBox, m_tilesBox, m_emptyBox, m_wideEmptyBox}) RowList::park(w, m_rows);
    m_rows->setRowHeight([this](int, int) {
        if (wide()) return sales_screen::kWideRow;
        return sales_screen::kNarrowContent + sales_screen::kCardInsets.top() + sales_screen::kCardInsets.bottom() + 8;
    });
    m_rows->setRowPainter([this](QPainter& p, const QRect& r, int i, const RowPaintState& s) {
        if (i < 0 || size_t(i) >= m_data.rows().size()) return;
        const Json& row = m_data.rows()[size_t(i)];
        const qint64 serial = m_data.offset + i + 1;
        if (wide()) {
            sales_screen::paintWide(p, r, row, serial, m_data.serialW(), i == 0, size_t(i) + 1 == m_data.rows().size(),
                                    s.hover);
        } else {
            const QRect content =
                paintCardRow(p, r.adjusted(0, 0, 0, -8), serial, m_data.serialW(), sales_screen::kCardInsets, s.hover);
            sales_screen::paintNarrow(p, content, row);
        }
    });
    m_rows->setOnTap([this](int i) { open(i); });
    m_view = new PagedView(
        loader(), m_rows, [this](const PagedData& d) { _apply(d); }, 50, QStringLiteral("sales"), true);
    m_view->setScrollArea(m_rows);
    m_shownKey = listKey();

    m_itemsHolder = new QWidget;
    auto* itemsCol = new QVBoxLayout(m_itemsHolder);
    itemsCol->setContentsMargins(0, 0, 0, 0);
    auto* stackBox = new QWidget;
    m_stack = new QStackedLayout(stackBox);
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_itemsHolder);
    col->addWidget(stackBox, 1);

    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    onWideChanged(this, [this](bool) {
        m_rows->setCap(wide() ? 0 : kNarrowContentCap);
        sync();
        syncItems();
        _apply(m_view->data());
    });
    retranslate();
    sync();
}

bool SalesScreen::wide() const { return isWideLayout(this); }
bool SalesScreen::mayAdd() const { return Session::instance().can(perm::salesAdd()); }

QString SalesScreen::listKey() const {
    return QStringLiteral("sales|") + m_range.label + QLatin1Char('|') + m_range.fromYmd() + QLatin1Char('|') +
           m_range.toYmd() + QLatin1Char('|') + m_q;
}

QString SalesScreen::itemsKey() const {
    return QStringLiteral("items|") + m_range.label + QLatin1Char('|') + m_range.fromYmd() + QLatin1Char('|') +
           m_range.toYmd();
}

PagedView::Loader SalesScreen::loader() const {
    const QString from = m_range.fromYmd();
    const QString to = m_range.toYmd();
    const QString q = m_q;
    return [from, to, q](int limit, qint64 offset) {
        return PageResult::get(QStringLiteral("/sales"),
                               {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}, {QStringLiteral("q"), q}},
                               limit, offset);
    };
}

// A new key discards the list and starts again on its first page.
void SalesScreen::restart() {
    const QString key = listKey();
    if (key == m_shownKey) return;
    m_shownKey = key;
    m_view->restart(loader());
    syncTotals();
}

void SalesScreen::setRange(const DateRangeChoice& range) {
    m_range = range;
    m_rangeChips->setValue(range);
    m_wideRangeChips->setValue(range);
    restart();
    syncItems();
}

void SalesScreen::setQuery(const QString& q) {
    const QString t = q.trimmed();
    // Both layouts' boxes show the same search (setting it from code reports nothing).
    if (m_search->text().trimmed() != t) m_search->setText(t);
    if (m_wideSearch->text().trimmed() != t) m_wideSearch->setText(t);
    if (t == m_q) return;
    m_q = t;
    restart();
}

void SalesScreen::showItems(bool items) {
    m_items = items;
    if (items) setQuery(QString());
    sync();
    syncItems();
}

// The items view is keyed by the range: a new range makes a new view with its own defaults.
void SalesScreen::syncItems() {
    if (!m_items) return;
    const QString key = itemsKey();
    const QMargins insets(12, 0, 12, wide() ? 20 : 64);
    if (m_itemsView && key == m_itemsKey) return;
    delete m_itemsView;
    m_itemsKey = key;
    m_itemsView = new ItemsSoldView(m_range.fromYmd(), m_range.toYmd(), m_range.label, insets);
    m_itemsHolder->layout()->addWidget(m_itemsView);
}

void SalesScreen::_apply(const PagedData& d) {
    m_data = d;
    const bool isWide = wide();
    std::vector<RowListItem> before;
    std::vector<RowListItem> after;
    const int n = int(d.rows().size());
    if (isWide) {
        before.push_back({.widget = m_tilesBox, .capped = false});
        if (n == 0 && d.result) before.push_back({.widget = m_wideEmptyBox, .capped = false});
        if (d.footer) after.push_back({.widget = d.footer, .capped = false});
    } else if (n == 0) {
        if (d.result) before.push_back({.widget = m_emptyBox});
    } else {
        before.push_back({.widget = m_summaryBox});
        if (d.footer) after.push_back({.widget = d.footer});
    }
    m_rows->setContent(std::move(before), n, std::move(after));
    syncTotals();
}

void SalesScreen::syncTotals() {
    const QString currency = Session::instance().currency();
    const Sum total = sumOf(m_data, QStringLiteral("total"));
    const Sum discount = sumOf(m_data, QStringLiteral("discount"));
    const Sum due = sumOf(m_data, QStringLiteral("due"));
    m_count->setText(salesCount(m_data.total));
    m_udhaar->setText(kasro::tr(QStringLiteral("Udhaar")) + QLatin1Char(' ') + Fmt::money(due.value, currency));
    m_udhaar->setVisible(Money::owes(due.value));
    m_pageNote->setVisible(!total.all);
    m_total->setText(Fmt::money(total.value, currency));
    m_tileValues[0]->setText(Fmt::money(total.value, currency));
    m_tileNotes[0]->setText(billsCount(m_data.total));
    m_tileValues[1]->setText(Fmt::money(discount.value, currency));
    m_tileValues[2]->setText(Fmt::money(due.value, currency));
    m_tileValues[2]->setColor(Money::owes(due.value) ? ColorFn(&AppColors::amberInk) : ColorFn(&AppColors::ink));
    const QString scope = kasro::tr(due.all ? QStringLiteral("on these bills") : QStringLiteral("on this page"));
    m_tileNotes[1]->setText(
        kasro::tr(discount.all ? QStringLiteral("on these bills") : QStringLiteral("on this page")));
    m_tileNotes[2]->setText(scope);
    const QString message = emptyMessage(m_range.label, m_q);
    m_empty->messageLabel()->setText(message);
    m_wideEmpty->messageLabel()->setText(message);
    m_rows->relayout();
}

void SalesScreen::retranslate() {
    for (ChoiceChip* c : {m_billsChip, m_wideBillsChip}) c->setText(kasro::tr(QStringLiteral("Bills")));
    for (ChoiceChip* c : {m_itemsChip, m_wideItemsChip}) c->setText(kasro::tr(QStringLiteral("Items sold")));
    for (ChoiceChip* c : {m_billsChip, m_wideBillsChip, m_itemsChip, m_wideItemsChip}) c->updateGeometry();
    m_search->setHint(QStringLiteral("Invoice no, customer or phone"));
    m_wideSearch->setHint(QStringLiteral("Search customer or bill no."));
    syncTotals();
    m_rows->viewport()->update();
}

void SalesScreen::sync() {
    const bool isWide = wide();
    bar()->setVisible(!isWide);
    m_narrowTop->setVisible(!isWide);
    m_wideTop->setVisible(isWide);
    for (ChoiceChip* c : {m_billsChip, m_wideBillsChip}) c->setChecked(!m_items);
    for (ChoiceChip* c : {m_itemsChip, m_wideItemsChip}) c->setChecked(m_items);
    m_search->setVisible(!m_items);
    m_wideSearch->setVisible(!m_items);
    m_newSale->setVisible(ShellNav::of(this) != nullptr && mayAdd());
    m_stack->setCurrentIndex(m_items ? 1 : 0);
}

void SalesScreen::open(int row) {
    if (row < 0 || size_t(row) >= m_data.rows().size()) return;
    startDetached(openUid(asStr(m_data.rows()[size_t(row)].value("uid", Json()))));
}

QCoro::Task<> SalesScreen::openUid(QString uid) {
    if (uid.isEmpty()) co_return;
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("sales.sale"), Json{{"uid", toStd(uid)}});
    co_await std::move(opening);
}

}  // namespace kasro

/*
 * Builds the Inventory page and the pieces it shows. A LiveView fetches the inventory summary and
 * hands it to the summary strip, which rebuilds its cards from that record, the user's cost right
 * and the expiry feature. Under it a tab strip holds the stock, the low-stock list, the expiring
 * and expired batches when the feature is on, and the stock history. firstTab maps the requested
 * tab onto whichever tabs exist. In the low-stock list, a viewport event filter records where the
 * pointer went down, so the tap handler can tell a press on "Reorder" from a press on the rest of
 * the row.
 */
#include "screens/stock/inventory_screen.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>

#include "app_state/session.h"
#include "app_state/shop_kind.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/common/batches_view.h"
#include "screens/common/pos_pictures.h"
#include "screens/common/record_sheet.h"
#include "screens/common/tab_strip.h"
#include "screens/screens.h"
#include "widgets/fonts.h"
#include "widgets/item_icon.h"
#include "widgets/kit_button.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// The default for every value() lookup here, so a missing key yields a null instead of an error.
// The as... helpers then decide what a null reads as.
const Json kNoInv;

bool invCan(const char* right) { return Session::instance().can(QString::fromLatin1(right)); }

// One summary card: label, value in large bold type, the line under it.
class SummaryCard : public QWidget {
public:
    // All cards share one size. 92 high plus the strip row's 4-pixel top and bottom margins
    // exactly fills the strip's fixed 100.
    explicit SummaryCard(const _SummaryStrip::Card& card, QWidget* parent = nullptr) : QWidget(parent), m_card(card) {
        setFixedSize(150, 92);
    }

protected:
    // The half-pixel inset puts the 1-pixel border on pixel centres. Inside the 12/10 padding (126
    // by 72) the label sits at 0 to 18, the value at 20 to 50 and the line at 52 to 70. The label
    // is kept in English and translated here at paint time; the value and line are already display
    // text.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, AppColors::panel());
        p.setPen(QPen(AppColors::line(), 1));
        p.drawPath(path);
        const QRect in = rect().adjusted(12, 10, -12, -10);
        p.setFont(uiFont(12));
        p.setPen(AppColors::muted());
        p.drawText(QRect(in.left(), in.top(), in.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(kasro::tr(m_card.label), Qt::ElideRight, in.width()));
        p.setFont(uiFont(20, 800));
        p.setPen(_SummaryStrip::valueColor(m_card.tone));
        p.drawText(QRect(in.left(), in.top() + 20, in.width(), 30), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(m_card.value, Qt::ElideRight, in.width()));
        if (!m_card.line.isEmpty()) {
            p.setFont(uiFont(11.5));
            p.setPen(AppColors::muted());
            p.drawText(QRect(in.left(), in.top() + 52, in.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(m_card.line, Qt::ElideRight, in.width()));
        }
    }

private:
    _SummaryStrip::Card m_card;
};

}  // namespace

// ---- the summary strip

QList<_SummaryStrip::Card> _SummaryStrip::cards(const Json& s, bool costs, bool expiry, qint64 shopDays,
                                                const QString& currency) {
    // Cards come out in a fixed order, and some are optional. Example: with no cost right, no
    // expiry feature and zero expired batches, only Retail value, Low stock and Out of stock
    // appear (3 cards). With both the cost right and the expiry feature there are 6.
    QList<Card> out;
    if (costs)
        out.append({QStringLiteral("Stock value"), Fmt::moneyWhole(s.value("stock_value", kNoInv), currency), Tone::ok,
                    kasro::tr(QStringLiteral("at cost"))});
    out.append({QStringLiteral("Retail value"), Fmt::moneyWhole(s.value("retail_value", kNoInv), currency), Tone::ok,
                kasro::tr(QStringLiteral("at sale price"))});
    const qint64 low = asInt(s.value("low", kNoInv));
    // Low stock warns from 1 upward. Its line counts the summary's "medicines" total, not the low
    // ones.
    out.append({QStringLiteral("Low stock"), QString::number(low), low < 1 ? Tone::ok : Tone::warn,
                kasro::tr(QStringLiteral("{n} products"), Json{{"n", asInt(s.value("medicines", kNoInv))}})});
    const qint64 outCount = asInt(s.value("out", kNoInv));
    out.append({QStringLiteral("Out of stock"), QString::number(outCount), outCount < 1 ? Tone::ok : Tone::bad, {}});
    if (expiry) {
        const qint64 expiring = asInt(s.value("expiring", kNoInv));
        // A present but null alert_days counts as absent and falls back to the shop's own days.
        const bool hasDays = s.contains("alert_days") && !s["alert_days"].is_null();
        const qint64 days = hasDays ? asInt(s["alert_days"]) : shopDays;
        out.append({QStringLiteral("Expiring soon"), QString::number(expiring), expiring < 1 ? Tone::ok : Tone::warn,
                    kasro::tr(QStringLiteral("batches in {n} days"), Json{{"n", days}})});
    }
    const qint64 expiredBatches = asInt(s.value("expired_batches", kNoInv));
    // Expired batches still surface without the expiry feature, as long as there are any.
    if (expiry || expiredBatches != 0) {
        if (costs) {
            const double worth = asDouble(s.value("expired_value", kNoInv));
            // With costs the tone follows the money, so expired batches worth 0 read as ok
            // whatever their count.
            out.append({QStringLiteral("Expired"), Fmt::moneyWhole(worth, currency), worth > 0 ? Tone::bad : Tone::ok,
                        kasro::tr(QStringLiteral("{n} batches"), Json{{"n", expiredBatches}})});
        } else {
            out.append({QStringLiteral("Expired"), QString::number(expiredBatches),
                        expiredBatches < 1 ? Tone::ok : Tone::bad, kasro::tr(QStringLiteral("batches"))});
        }
    }
    return out;
}

// The ok tone gets the deep teal in place of toneFg's colour. Every other tone uses toneFg.
QColor _SummaryStrip::valueColor(Tone tone) { return tone == Tone::ok ? AppColors::teal800() : toneFg(tone); }

// The strip has a fixed height and scrolls horizontally only, so a row of cards wider than the
// page does not wrap. A look change reruns sync, which rebuilds the cards.
_SummaryStrip::_SummaryStrip(QWidget* parent) : QWidget(parent) {
    setFixedHeight(100);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* row = new QWidget;
    m_row = new QHBoxLayout(row);
    m_row->setContentsMargins(16, 4, 16, 4);
    m_row->setSpacing(10);
    scroll->setWidget(row);
    col->addWidget(scroll);
    onLookChanged(this, [this] { sync(); });
    sync();
}

void _SummaryStrip::setSummary(const Json& summary) {
    // Anything that is not an object becomes an empty object, so every card falls back to its
    // defaults.
    m_summary = summary.is_object() ? summary : Json::object();
    sync();
}

void _SummaryStrip::sync() {
    const Session& s = Session::instance();
    // Rights, feature, alert days and currency are read fresh on each sync, not cached.
    m_cards = cards(m_summary, s.can(QStringLiteral("cost.view")), hasFeature(QStringLiteral("expiry")),
                    s.expiryAlertDays(), s.currency());
    // Empties the row, including the trailing stretch from the last sync. That item has no widget,
    // and deleting a null pointer does nothing.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Card& c : m_cards) m_row->addWidget(new SummaryCard(c));
    m_row->addStretch(1);
}

// ---- the low-stock tab

QString _LowStockView::line(const Json& row) {
    // Stock is formatted by Fmt::stockOf, the reorder level by Fmt::qty, and the unit is appended
    // raw.
    return kasro::tr(QStringLiteral("{stock} left · reorder at {level} {unit}"),
                     Json{{"stock", toStd(Fmt::stockOf(row))},
                          {"level", toStd(Fmt::qty(row.value("reorder_level", kNoInv)))},
                          {"unit", toStd(asStr(row.value("unit", kNoInv)))}});
}

// Stock above zero only warns; zero or below reads as bad.
Tone _LowStockView::tone(const Json& row) { return asDouble(row.value("stock", kNoInv)) > 0 ? Tone::warn : Tone::bad; }

QRect _LowStockView::reorderRect(const QRect& content) {
    // Width is the label's advance plus 12 on each side. The rect is 36 high, centred vertically,
    // and its right edge equals content.right(). Example: a 60-pixel label gives w = 84 and left =
    // right − 83.
    const int w = QFontMetrics(uiFont(13.5, 600)).horizontalAdvance(kasro::tr(QStringLiteral("Reorder"))) + 24;
    return QRect(content.right() - w + 1, content.center().y() - 18, w, 36);
}

// Rows are a fixed 40 high: the name line (21) plus the status line (19). The 38-pixel picture
// leaves 12 before the text starts at +50. When Reorder is shown, the text stops 8 before its
// button, and the width is clamped at 0.
RowPainter _LowStockView::painter(bool reorder) {
    return RowPainter{.height = [](const Json&, int) { return 40; },
                      .paint =
                          [reorder](QPainter& p, const QRect& r, const Json& row, const RowPaintState&) {
                              p.save();
                              p.setRenderHint(QPainter::Antialiasing);
                              const Tone t = tone(row);
                              PosPictures::paintRow(p, QRectF(r.left(), r.center().y() - 19, 38, 38), row, t);
                              int right = r.right();
                              if (reorder) {
                                  const QRect b = reorderRect(r);
                                  p.setFont(uiFont(13.5, 600));
                                  p.setPen(AppColors::teal800());
                                  p.drawText(b, Qt::AlignCenter, kasro::tr(QStringLiteral("Reorder")));
                                  right = b.left() - 8;
                              }
                              const int left = r.left() + 50;
                              const int w = std::max(0, right - left);
                              p.setFont(uiFont(14, 700));
                              p.setPen(AppColors::ink());
                              p.drawText(
                                  QRect(left, r.top(), w, 21), Qt::AlignLeft | Qt::AlignVCenter,
                                  p.fontMetrics().elidedText(asStr(row.value("name", kNoInv)), Qt::ElideMiddle, w));
                              p.setFont(uiFont(12.5));
                              p.setPen(t == Tone::warn ? AppColors::amberInk() : AppColors::redInk());
                              p.drawText(QRect(left, r.top() + 21, w, 19), Qt::AlignLeft | Qt::AlignVCenter,
                                         p.fontMetrics().elidedText(line(row), Qt::ElideRight, w));
                              p.restore();
                          },
                      .insets = {12, 10, 12, 10}};
}

// Reordering depends on being allowed to open the add-purchase screen.
bool _LowStockView::mayReorder() const { return mayOpenScreen(QStringLiteral("purchases.add")); }

_LowStockView::_LowStockView(QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 0);
    col->setSpacing(8);
    m_search = new SearchField(QStringLiteral("Search product"));
    col->addWidget(m_search);
    QPointer<_LowStockView> self(this);
    // The painter's reorder flag is fixed here at build time. _reorder still checks the right
    // again when tapped.
    m_list =
        new PagedList(loader(), painter(mayReorder()),
                      PagedListOptions{.pageSize = 50,
                                       .id = QStringLiteral("low"),
                                       .emptyIcon = QStringLiteral("check_circle_outline"),
                                       .emptyTitle = QStringLiteral("All good"),
                                       .emptyMessage = QStringLiteral("No product is at or below its reorder level."),
                                       .insets = fabListPadding(this),
                                       .onTap = [self](const Json& row, int index) {
                                           if (!self) return;
                                           const QString uid = textOf(row.value("uid", kNoInv));
                                           RowList* rows = self->m_list->list();
                                           // A press on "Reorder" orders; anywhere else opens the product.
                                           const QRect card = rows->rowRect(index);
                                           const QRect content = card.adjusted(
                                               12 + int(std::ceil(self->m_list->data().serialW())) + 4, 10, -12, -10);
                                           if (self->mayReorder() && reorderRect(content).contains(self->m_pressAt))
                                               startDetached(self->_reorder(uid));
                                           else
                                               startDetached(self->_open(uid));
                                       }});
    // onTap gets only the row and its index, so the press position has to come from this filter on
    // the viewport.
    m_list->list()->viewport()->installEventFilter(this);
    col->addWidget(m_list, 1);
    // Repeated identical text is ignored. A new query needs a fresh loader, because each loader
    // captures the query by value.
    connect(m_search, &SearchField::changed, this, [this](const QString& q) {
        if (q == m_q) return;
        m_q = q;
        m_list->restart(loader());
    });
}

// Both press and release update the point, so it holds the last position before the tap. The event
// is passed on, never consumed.
bool _LowStockView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
        m_pressAt = static_cast<QMouseEvent*>(event)->position().toPoint();
    return QWidget::eventFilter(watched, event);
}

PagedView::Loader _LowStockView::loader() const {
    const ApiClient::Query query{{QStringLiteral("q"), m_q}, {QStringLiteral("filter"), QStringLiteral("low")}};
    return [query](int limit, qint64 offset) {
        return PageResult::get(QStringLiteral("/medicines"), query, limit, offset);
    };
}

QCoro::Task<> _LowStockView::_reorder(QString uid) {
    // The right is checked again here because this runs detached, possibly after the rights have
    // changed.
    if (!mayReorder()) co_return;
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("purchases.add"), Json{{"product", toStd(uid)}});
    co_await std::move(opening);
}

QCoro::Task<> _LowStockView::_open(QString uid) {
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("products.product"), Json{{"uid", toStd(uid)}});
    co_await std::move(opening);
}

// ---- the stock history tab

StockMovesView::StockMovesView(QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 0, 12, 0);
    QMargins insets = fabListPadding(this);
    // The column has no top margin, so the list adds its own 12 on top of the floating-button
    // padding.
    insets.setTop(12);
    m_list = new PagedList(
        [](int limit, qint64 offset) {
            // The medicine parameter is sent empty, which matches this view covering every
            // product.
            return PageResult::get(QStringLiteral("/inventory/moves"), {{QStringLiteral("medicine"), QString()}}, limit,
                                   offset);
        },
        MoveTile::painter(true),
        PagedListOptions{.pageSize = 50,
                         .id = QStringLiteral("moves"),
                         .emptyIcon = QStringLiteral("history"),
                         .emptyTitle = QStringLiteral("No stock changes yet"),
                         .insets = insets});
    col->addWidget(m_list);
}

// ---- the page

int InventoryScreen::firstTab(int tab, bool expiry) {
    // Without the feature, the tabs are In stock 0, Low stock 1 and Stock history 2. Examples: 4 →
    // 2, 3 → 0, 7 → 2, −1 → 0. With the feature, 7 → 4.
    if (expiry) return std::clamp(tab, 0, 4);
    if (tab == 4) return 2;
    if (tab == 2 || tab == 3) return 0;
    return std::clamp(tab, 0, 2);
}

InventoryScreen::InventoryScreen(int tab, QWidget* parent)
    : PageFrame(QStringLiteral("Inventory"), parent), m_allowed(invCan("inventory")) {
    setObjectName(QStringLiteral("inventoryScreen"));
    auto* col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Without the inventory right, only the no-access body is built. The summary, tabs and buttons
    // stay null, and no wide-change hook is set.
    if (!m_allowed) {
        col->addWidget(new _NoAccessBody(QStringLiteral("Inventory")), 1);
        return;
    }
    QPointer<InventoryScreen> self(this);
    // Two add buttons are made, both calling the same guarded lambda. sync shows the labelled one
    // on wide layouts and the icon-only one otherwise.
    if (mayOpenScreen(QStringLiteral("purchases.add"))) {
        auto add = [self] {
            if (self) startDetached(self->_addStock());
        };
        // Assumes the bar's layout is a box layout, so the buttons can be appended to it.
        auto* row = static_cast<QBoxLayout*>(bar()->layout());
        m_addWide = new WebButton(QStringLiteral("Add stock"), QStringLiteral("inbox"), add);
        row->addWidget(m_addWide, 0, Qt::AlignVCenter);
        // The icon-only style has a 40 by 40 minimum and no icon gap. Its only label is the
        // tooltip set in retranslate.
        ButtonStyle iconStyle = textButtonStyle(this);
        iconStyle.minimumSize = {40, 40};
        iconStyle.paddingH = 8;
        iconStyle.iconGap = 0;
        m_addBar = new KitButton(QString(), QStringLiteral("inbox"), iconStyle);
        m_addBar->setOnPressed(add);
        row->addWidget(m_addBar, 0, Qt::AlignVCenter);
    }
    m_strip = new _SummaryStrip;
    // Any failure shows zeros, never an error.
    m_summary = new LiveView<Json>(
        []() -> QCoro::Task<Json> {
            try {
                QCoro::Task<Json> asking = ApiClient::instance().get(QStringLiteral("/inventory/summary"));
                const Json answer = co_await std::move(asking);
                // asMap hands the strip a map; the strip itself also replaces any non-object with
                // an empty one.
                co_return asMap(answer);
            } catch (...) {
                co_return Json::object();
            }
        },
        m_strip, [this](const Json& s) { m_strip->setSummary(s); });
    m_summary->setFixedHeight(100);
    col->addWidget(m_summary);
    const bool expiry = hasFeature(QStringLiteral("expiry"));
    m_tabs = new _TabStrip;
    // Tab order must match firstTab's numbering: the two batch tabs are inserted only with the
    // feature, and the history moves from 4 to 2 without it.
    m_tabs->add(QStringLiteral("In stock"), new BatchesView(QString(), false));
    m_tabs->add(QStringLiteral("Low stock"), new _LowStockView);
    if (expiry) {
        m_tabs->add(QStringLiteral("Expiring soon"), new BatchesView(QStringLiteral("expiring"), false));
        m_tabs->add(QStringLiteral("Expired"), new BatchesView(QStringLiteral("expired"), false));
    }
    m_tabs->add(QStringLiteral("Stock history"), new StockMovesView);
    m_tabs->setCurrent(firstTab(tab, expiry));
    col->addWidget(m_tabs, 1);
    // Each layout-width change reruns sync, so the right add button shows.
    onWideChanged(this, [this](bool) { sync(); });
    retranslate();
    sync();
}

// Only the icon-only button needs text here; the wide button carries its own label.
void InventoryScreen::retranslate() {
    if (m_addBar) m_addBar->setToolTip(kasro::tr(QStringLiteral("Add stock")));
}

void InventoryScreen::sync() {
    const bool wide = isWideLayout(this);
    if (m_addWide) m_addWide->setVisible(wide);
    if (m_addBar) m_addBar->setVisible(!wide);
}

// The right is checked again at run time, since this runs detached from the press.
QCoro::Task<> InventoryScreen::_addStock() {
    if (!mayOpenScreen(QStringLiteral("purchases.add"))) co_return;
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("purchases.add"));
    co_await std::move(opening);
}

}  // namespace kasro

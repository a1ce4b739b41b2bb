// The dashboard's desktop layout: page heading with its buttons, the alert box, the figure tiles, the
// stock alert tiles, the chart and top-products panel and the table of recent sales.
#include "screens/home/dashboard_desktop.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/home/dashboard_parts.h"
#include "screens/home/stock_alert_box.h"
#include "screens/screens.h"
#include "widgets/charts.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/shell_nav.h"
#include "widgets/web_table.h"

namespace kasro {

namespace {

// Formats any Json value through asNum as an amount in the session's currency. Used for each money
// figure on the tiles.
QString deskMoney(const Json& v) { return Fmt::money(asNum(v), Session::instance().currency()); }

// Translation is turned off before the text is set, so data such as product names and amounts is
// shown exactly as given. Text is elided by default.
KitText* deskPlain(const QString& text, TextStyle style, KitText::Fit fit = KitText::Fit::Elide) {
    auto* t = new KitText(QString(), std::move(style));
    t->setTranslated(false);
    t->setText(text);
    t->setFit(fit);
    return t;
}

// A rule one pixel high, painted in the theme's line colour. A line is placed above each
// top-products row.
class DeskLine : public QWidget {
public:
    DeskLine() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), AppColors::line());
    }
};

// A fixed 26 by 26 disc in the light teal colour, with the rank number centred on it in bold 12
// point dark teal.
class DeskRank : public QWidget {
public:
    explicit DeskRank(int rank) : m_rank(rank) { setFixedSize(26, 26); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::teal50());
        p.drawEllipse(QRectF(rect()));
        p.setPen(AppColors::teal800());
        p.setFont(uiFont(12, 700));
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_rank));
    }

private:
    int m_rank;
};

// The chart's colour for a picked bar, which depends on whether the current palette is dark.
QColor deskPickedAmber() { return AppColors::palette().dark ? QColor(0xFFE0A020) : QColor(0xFFB77D00); }

// Opens the inventory screen on the given tab index. The stock tiles pass 1 for low and out of
// stock, and 3 for expired stock.
void deskOpenInventory(QWidget* context, int tab) {
    startScreen(context, QStringLiteral("inventory"), Json{{"tab", tab}});
}

}  // namespace

namespace {

// Builds the top-products column. An empty or missing list gives only the heading and a muted
// note. Otherwise each entry becomes a ranked row inside a scroll area, so a long list does not
// grow the panel's fixed height.
QWidget* deskTop(const Json& top, const QString& currency) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(new KitText(QStringLiteral("Top products"), titleSmallStyle(15)));
    if (asList(top).empty()) {
        auto* none =
            new KitText(QStringLiteral("No sales in these days yet."), TextStyle{13, 400, 0, 0, &AppColors::muted});
        none->setObjectName(QStringLiteral("noTopProducts"));
        col->addWidget(none);
        col->addStretch(1);
        return box;
    }
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("deskTopList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 4, 0);
    rows->setSpacing(0);
    int rank = 0;
    // Ranks count up from 1 in the answer's order. Each row, the first included, has a DeskLine
    // above it.
    for (const Json& m : asList(top)) {
        rows->addWidget(new DeskLine);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("deskTopRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        line->setSpacing(10);
        line->addWidget(new DeskRank(++rank));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(deskPlain(asStr(m.value("name", Json())), TextStyle{13.5, 600}));
        auto* sold = new KitText(QString(), TextStyle{12, 400, 0, 0, &AppColors::muted});
        // The quantity is formatted with the entry's own levels, and then placed into the
        // translated "{n} sold" template.
        sold->setText(QStringLiteral("{n} sold"),
                      Json{{"n", toStd(Fmt::levelsQty(m.value("qty", Json()), Fmt::levelsOf(m)))}});
        sold->setFit(KitText::Fit::Elide);
        texts->addWidget(sold);
        line->addLayout(texts, 1);
        // Revenue is the currency code, a blank and the amount with no decimals. It is clipped
        // rather than elided, so the amount never gains an ellipsis.
        line->addWidget(deskPlain(currency + QLatin1Char(' ') + Fmt::number(asDouble(m.value("revenue", Json())), 0),
                                  TextStyle{13.5, 700}, KitText::Fit::Clip));
        rows->addWidget(row);
    }
    rows->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Only vertical scrolling is allowed. widgetResizable keeps the list as wide as the viewport,
    // so rows elide their names instead of scrolling sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // The card shows through the list.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
    return box;
}

// A panel of fixed height, 318, with two cards side by side. The stretch factors give the chart
// card 3 parts of the width and the top-products card 2.
QWidget* deskPanel(QWidget* context, const Json& answer, const QString& currency, const DeskActions& act) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("deskPanel"));
    panel->setFixedHeight(318);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* chartBox = new QWidget;
    auto* col = new QVBoxLayout(chartBox);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(new KitText(QStringLiteral("Sales by day"), titleSmallStyle(15)), 1);
    // There are two chips, one for 7 days and one for 30. Only the chip equal to act.periodDays
    // starts checked. A click passes its day count to the page's onDays. The connection uses
    // context as its receiver, so it ends when that page is destroyed.
    for (int n : {7, 30}) {
        auto* chip = new ChoiceChip(kasro::tr(QStringLiteral("{n} days"), Json{{"n", n}}));
        chip->setObjectName(QStringLiteral("daysChip%1").arg(n));
        chip->setCheckable(true);
        chip->setChecked(n == act.periodDays);
        QObject::connect(chip, &QAbstractButton::clicked, context, [onDays = act.onDays, n] { onDays(n); });
        head->addWidget(chip);
    }
    col->addLayout(head);
    // desktop is passed as true, so a 7-day period is labelled by day of the month and a 30-day
    // period by short dates.
    const Json series = asList(fieldOf(answer, "series"));
    auto* chart = new SalesChart(dash::chartLabels(series, act.periodDays, true), dash::chartValues(series), 220,
                                 currency, &AppColors::amber500, &deskPickedAmber);
    col->addWidget(chart, 1);
    auto* chartCard = new AppCard(chartBox, CardOptions{.insets = QMargins(16, 14, 16, 12)});
    chartCard->setObjectName(QStringLiteral("chartCard"));
    row->addWidget(chartCard, 3);

    auto* topCard = new AppCard(deskTop(fieldOf(answer, "top_medicines"), currency),
                                CardOptions{.insets = QMargins(16, 14, 12, 12)});
    topCard->setObjectName(QStringLiteral("topCard"));
    row->addWidget(topCard, 2);
    return panel;
}

}  // namespace

// Builds the whole desktop page as one column from the dashboard answer. The rights flags and the
// currency are read once, at the start. Each block is added only when its flag or right allows it,
// in this order: heading, alert box, figure tiles, stock tiles, chart panel, recent sales.
QWidget* dashboardDesktop(QWidget* context, const Json& answer, const DeskActions& act) {
    const dash::Flags flags = dash::Flags::now();
    const Session& s = Session::instance();
    const QString currency = s.currency();
    const Json inventory = asMap(fieldOf(answer, "inventory"));
    const Json period = asMap(fieldOf(answer, "period"));

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("deskPage"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 20, 24, 28);
    col->setSpacing(0);

    // Heading and buttons.
    QList<QWidget*> buttons;
    // Collects each button into the list that PageHead receives. The order of the calls below is
    // the order of the buttons.
    const auto button = [&](const QString& label, const Icon& icon, std::function<void()> run, WebButtonKind kind) {
        auto* b = new WebButton(label, icon, std::move(run), kind);
        b->setObjectName(QStringLiteral("deskAction"));
        buttons << b;
    };
    // Each button appears only with its right. Quotation needs both the quotation-adding right and
    // the sales right. Add stock depends on whether the purchase screen may be opened.
    if (s.can(perm::salesAdd()))
        button(QStringLiteral("New Sale"), QStringLiteral("add"), act.onNewSale, WebButtonKind::amber);
    if (mayOpenScreen(QStringLiteral("purchases.add")))
        button(QStringLiteral("Add stock"), QStringLiteral("add_box"), act.onAddStock, WebButtonKind::outline);
    if (s.can(perm::quotationsAdd()) && s.can(perm::sales()))
        button(QStringLiteral("Quotation"), QStringLiteral("request_quote"), act.onQuotation, WebButtonKind::outline);
    if (s.can(perm::customersAdd()))
        button(QStringLiteral("Receive payment"), QStringLiteral("payments"), act.onReceivePayment,
               WebButtonKind::outline);
    // The greeting uses only the first blank-separated word of the user's name.
    auto* head =
        new PageHead(kasro::tr(QStringLiteral("Hello, {name}"), Json{{"name", toStd(dash::firstWord(s.userName()))}}),
                     QStringLiteral("Today's sales, stock alerts and udhaar at a glance"), buttons);
    head->setObjectName(QStringLiteral("deskHead"));
    col->addWidget(head);

    // The 16-pixel gap is added only when the alert box has rows, so an empty box leaves no gap
    // before the tiles.
    if (flags.stock) {
        auto* box = new StockAlertBox(inventory, true);
        col->addWidget(box);
        if (!box->rows().isEmpty()) col->addSpacing(16);
    }

    // Figure tiles.
    QList<QWidget*> tiles;
    // Appends a StatTile to the list it is given. The same helper fills both the figure row and
    // the stock alert row.
    const auto tile = [&](QList<QWidget*>& into, const Icon& icon, const QString& value, const QString& label,
                          const QString& sub, Tone tone, ColorFn valueColour, std::function<void()> onTap) {
        // Made empty, then filled: an amount is data and never goes through the translation tables.
        auto* t = new StatTile(icon, QString(), label, sub, tone, std::move(valueColour), std::move(onTap));
        t->setValue(value);
        t->setObjectName(QStringLiteral("statTile"));
        into << t;
    };
    const qint64 todayBills = asInt(fieldOf(answer, "today_invoices"));
    // With reports the tile shows today's sales amount; without them it shows only the bill count.
    // The subline is always the count, for example "1 bill" for 1, or "0 bills".
    tile(tiles, QStringLiteral("today"),
         flags.reports ? deskMoney(fieldOf(answer, "today_sales")) : QString::number(todayBills),
         QStringLiteral("Today's sales"), dash::billCount(todayBills), Tone::ok, {}, {});
    if (flags.reports)
        tile(tiles, QStringLiteral("payments"), deskMoney(fieldOf(period, "revenue")),
             kasro::tr(QStringLiteral("Sales, last {n} days"), Json{{"n", act.periodDays}}),
             dash::billCount(asInt(fieldOf(period, "invoices"))), Tone::info, {}, {});
    // A null margin gives plain "Before expenses". Otherwise the margin is shown with two
    // decimals, in the form "Before expenses, {n}% margin".
    if (flags.costs) {
        const Json margin = fieldOf(period, "margin");
        const QString sub = margin.is_null() ? kasro::tr(QStringLiteral("Before expenses"))
                                             : kasro::tr(QStringLiteral("Before expenses, {n}% margin"),
                                                         Json{{"n", toStd(Fmt::number(asDouble(margin), 2))}});
        tile(tiles, QStringLiteral("trending_up"), deskMoney(fieldOf(period, "profit")),
             kasro::tr(QStringLiteral("Gross profit, last {n} days"), Json{{"n", act.periodDays}}), sub, Tone::ok, {},
             {});
    }
    // The udhaar tile shows with the customers right or with reports, but it opens the udhaar list
    // only with the customers right. A positive amount turns the tile bad and uses red ink. Zero
    // or less keeps it neutral with the default colour.
    if (s.can(perm::customers()) || flags.reports) {
        const double udhaar = asDouble(fieldOf(answer, "udhaar"));
        std::function<void()> open;
        if (s.can(perm::customers())) open = [context] { startScreen(context, QStringLiteral("customers.udhaar")); };
        tile(tiles, QStringLiteral("account_balance_wallet"), deskMoney(fieldOf(answer, "udhaar")),
             QStringLiteral("Udhaar to receive"), dash::customerCount(asInt(fieldOf(answer, "udhaar_customers"))),
             udhaar > 0 ? Tone::bad : Tone::neutral, udhaar > 0 ? ColorFn(&AppColors::redInk) : ColorFn(), open);
    }
    auto* figures = new TileRow(tiles, 12);
    figures->setObjectName(QStringLiteral("figureTiles"));
    col->addWidget(figures);

    if (flags.stock) {
        col->addWidget(new _DeskSection(QStringLiteral("Stock alerts")));
        const bool taps = s.can(perm::inventory());
        // Without the inventory right, each tap becomes an empty function, so the stock tiles
        // still show but do nothing when pressed.
        const auto tap = [&](std::function<void()> f) { return taps ? f : std::function<void()>(); };
        const qint64 days = dash::alertDays(inventory);
        QList<QWidget*> alerts;
        tile(alerts, QStringLiteral("trending_down"), QString::number(asInt(fieldOf(inventory, "low"))),
             QStringLiteral("Low stock"), QString(), Tone::warn, {}, tap([context] { deskOpenInventory(context, 1); }));
        tile(alerts, QStringLiteral("remove_shopping_cart"), QString::number(asInt(fieldOf(inventory, "out"))),
             QStringLiteral("Out of stock"), QString(), Tone::bad, {},
             tap([context] { deskOpenInventory(context, 1); }));
        tile(alerts, QStringLiteral("hourglass_bottom"), QString::number(asInt(fieldOf(inventory, "expiring"))),
             kasro::tr(QStringLiteral("Expiring in {n} days"), Json{{"n", days}}), QStringLiteral("Batches"),
             Tone::info, {}, tap([context] { startScreen(context, QStringLiteral("stock.near_expiry")); }));
        // The expired tile adds the stock's worth, as a whole amount, only when costs may be seen
        // and that worth is above zero. Otherwise the subline is just "Batches".
        const double expiredValue = asDouble(fieldOf(inventory, "expired_value"));
        tile(alerts, QStringLiteral("block"), QString::number(asInt(fieldOf(inventory, "expired_batches"))),
             QStringLiteral("Expired stock"),
             flags.costs && expiredValue > 0
                 ? kasro::tr(QStringLiteral("Batches, {amount}"),
                             Json{{"amount", toStd(Fmt::moneyWhole(expiredValue, currency))}})
                 : QStringLiteral("Batches"),
             Tone::neutral, {}, tap([context] { deskOpenInventory(context, 3); }));
        auto* row = new TileRow(alerts, 12);
        row->setObjectName(QStringLiteral("stockTiles"));
        col->addWidget(row);
    }

    if (flags.reports) {
        col->addSpacing(16);
        col->addWidget(deskPanel(context, answer, currency, act));
    }

    // The recent sales table is shown only with the sales-list right and at least one sale in the
    // answer.
    const Json recent = asList(fieldOf(answer, "recent"));
    if (flags.salesList && !recent.empty()) {
        auto* all = new KitButton(QStringLiteral("All sales"), Icon(), [](const QWidget* c) {
            ButtonStyle st = textButtonStyle(c);
            st.minimumSize = {0, 32};
            return st;
        });
        all->setObjectName(QStringLiteral("allSales"));
        all->setOnPressed(act.onAllSales);
        col->addWidget(new _DeskSection(QStringLiteral("Recent sales"), all));
        // Rows and uids are filled in step, so table row i opens the sale in uids[i].
        // QStringList::value returns an empty string for an index outside the list.
        QList<QList<WebCell>> rows;
        QStringList uids;
        for (const Json& sale : recent) {
            // The customer name is trimmed first, so a blank name also shows as the translated
            // "Walk-in".
            QString who = asStr(sale.value("customer", Json())).trimmed();
            if (who.isEmpty()) who = kasro::tr(QStringLiteral("Walk-in"));
            rows << QList<WebCell>{
                WebCell{.text = asStr(sale.value("ref", Json())), .style = TextStyle{13.5, 600}}, WebCell{.text = who},
                WebCell{.text = asStr(sale.value("items_text", Json())),
                        .style = TextStyle{13, 400, 0, 0, &AppColors::muted}},
                WebCell{.text = currency + QLatin1Char(' ') + Fmt::number(asDouble(sale.value("total", Json()))),
                        .style = TextStyle{13.5, 700},
                        .tabular = true}};
            uids << asStr(sale.value("uid", Json()));
        }
        auto* table = new WebTable(
            {WebCol{.title = QStringLiteral("Bill"), .flex = 2}, WebCol{.title = QStringLiteral("Customer"), .flex = 3},
             WebCol{.title = QStringLiteral("Items"), .flex = 6},
             WebCol{.title = QStringLiteral("Total"), .flex = 2, .numeric = true}},
            rows, [onOpenSale = act.onOpenSale, uids](int i) { onOpenSale(uids.value(i)); });
        table->setObjectName(QStringLiteral("recentTable"));
        col->addWidget(table);
    }
    // The closing stretch keeps the blocks packed at the top when the page is taller than its
    // content.
    col->addStretch(1);
    return page;
}

}  // namespace kasro

/*
 * Shows the home dashboard for one period of 7 or 30 days. The constructor builds the phone app
 * bar and calls makeView. makeView puts an AsyncView in a scroll area; the view loads through
 * _load and calls rebuild with each answer. rebuild lays the answer out either as the phone page
 * (_content) or the desktop page (dashboardDesktop). It keeps the other layout of the same answer
 * aside, so a resize across the width switch can swap it back in without building it again. A
 * period change replaces the whole view through _setDays. Data, width, language and session
 * signals each either reload quietly, swap layouts or rebuild.
 */
#include "screens/home/dashboard_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app_state/bill_book.h"
#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/common/customer_picker.h"
#include "screens/common/pay_sheet.h"
#include "screens/home/dashboard_desktop.h"
#include "screens/home/stock_alert_box.h"
#include "screens/screens.h"
#include "widgets/charts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/pull_refresh.h"
#include "widgets/seg_buttons.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace {

// The currency is read from the session at each call, so a rebuild after a session change shows
// the new currency. dashMoneyWhole differs only in using Fmt::moneyWhole.
QString dashMoney(const Json& v) { return Fmt::money(asNum(v), Session::instance().currency()); }
QString dashMoneyWhole(const Json& v) { return Fmt::moneyWhole(asNum(v), Session::instance().currency()); }

// A one-line text shown as given (data, or text already translated).
KitText* dashPlain(const QString& text, TextStyle style, KitText::Fit fit = KitText::Fit::Elide) {
    auto* t = new KitText(QString(), std::move(style));
    // Translation is switched off before any text is set, so the given string goes straight to the
    // label.
    t->setTranslated(false);
    t->setText(text);
    t->setFit(fit);
    return t;
}

// The layout is installed on w, so w owns it; by default it has no margins and no spacing.
QVBoxLayout* dashColumn(QWidget* w, QMargins margins = {}, int spacing = 0) {
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(margins);
    col->setSpacing(spacing);
    return col;
}

// A text button in a section heading ("Open").
KitButton* dashTextButton(const QString& label, std::function<void()> onPressed) {
    // The style function runs against the button itself. Both the normal and the narrow minimum
    // heights are pinned to 32, so the button stays as low as a heading row.
    auto* b = new KitButton(label, Icon(), [](const QWidget* c) {
        ButtonStyle s = textButtonStyle(c);
        s.minimumSize = {0, 32};
        s.narrowMinHeight = 32;
        return s;
    });
    b->setOnPressed(std::move(onPressed));
    return b;
}

// Today's takings on the darkest primary colour.
class DashTodayCard : public QWidget {
public:
    DashTodayCard() { setObjectName(QStringLiteral("todayCard")); }
    // In a dark palette the card is teal700 mixed halfway into the panel colour; otherwise it is
    // teal900 as is. paintEvent reads it on every paint, so a theme switch shows at the next
    // repaint.
    static QColor colour() {
        const KasroPalette& p = AppColors::palette();
        return p.dark ? blend(p.teal700, p.panel, 0.5) : p.teal900;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // There is no pen, so the card is a filled 16 px rounded rectangle with no outline.
        p.setBrush(colour());
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

// A row of the phone's recent sales: tapping it runs the action.
class DashTapRow : public QWidget {
public:
    explicit DashTapRow(std::function<void()> onTap) : m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("recentRow"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The base handler runs first. The action runs only for a left-button release that is
        // still inside the row, so pressing and then dragging off the row does nothing.
        QWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The screen is held as a QPointer, so a screen deleted before the task runs simply ends it.
QCoro::Task<> dashTakePayment(QPointer<QWidget> context) {
    if (!context) co_return;
    // No customer yet: the sheet lets the owner choose one. The figures follow through the data
    // signal; the sheet's answer is not needed here.
    QCoro::Task<bool> sheet = receivePayment(context);
    // Awaiting keeps this task alive until the sheet's task finishes.
    co_await sheet;
}

}  // namespace

// ---- the screen

DashboardScreen::DashboardScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard"));
    // The screen's own column holds the app bar first and then the data view that makeView adds.
    m_column = dashColumn(this);

    // The phone app bar: shop over branch or greeting, the menu, the alert bell and the account.
    m_bar = new QWidget;
    m_bar->setObjectName(QStringLiteral("dashboardBar"));
    // The bar has a fixed height of 62 and is hidden by the width handler in the desktop layout.
    m_bar->setFixedHeight(62);
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(4, 0, 8, 0);
    bar->setSpacing(4);
    bar->addWidget(new MenuButton);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    // Both lines start empty; syncBar fills them now and again on every language or session
    // change.
    m_shopLine = dashPlain(QString(), TextStyle{17, 700, 0, 0, &AppColors::ink});
    m_greeting = dashPlain(QString(), TextStyle{12.5, 500, 0, 0, &AppColors::muted});
    // The stretches above and below centre the two lines vertically in the 62 px bar.
    titles->addStretch(1);
    titles->addWidget(m_shopLine);
    titles->addWidget(m_greeting);
    titles->addStretch(1);
    bar->addLayout(titles, 1);
    m_bell = makeAlertBell(true);
    bar->addWidget(m_bell);
    bar->addWidget(makeAccountButton(false));
    m_column->addWidget(m_bar);

    // makeView adds the view below the bar with stretch 1, so it takes all the remaining height.
    makeView();

    onDataChanged(this, [this] {
        // Quietly: the figures stay until the new answer is in.
        if (m_view && m_view->started()) m_view->reload(false);
    });
    onWideChanged(this, [this](bool wide) {
        // The check lets an unchanged width through while m_builds is 0. So the first signal still
        // sets up the bar and the layout, even when it matches the default of false.
        if (wide == m_wide && m_builds > 0) return;
        m_wide = wide;
        m_bar->setVisible(!wide);
        // layoutOnly tells rebuild to keep the layout being replaced aside for the way back across
        // the width switch.
        rebuild(true);
    });
    onLangChanged(this, [this] {
        syncBar();
        // A full rebuild deletes the kept-aside layout, because that layout still holds the old
        // texts.
        rebuild();
    });
    connect(&Session::instance(), &Session::changed, this, [this] {
        syncBar();
        rebuild();
    });
    syncBar();
}

QCoro::Task<Json> DashboardScreen::_load(int days) {
    // Any value other than 30 is sent as 7. For example, 14 is sent as 7, and so is 0.
    const int sent = days == 30 ? 30 : 7;
    const ApiClient::Query query{{QStringLiteral("days"), QString::number(sent)}};
    // While fetchForTests is set, it answers in place of the API call and receives the sanitised
    // days.
    auto request = fetchForTests ? fetchForTests(sent) : ApiClient::instance().get(QStringLiteral("/dashboard"), query);
    const Json answer = co_await request;
    // asMap makes the result a map, so the layout code can read fields from any answer.
    co_return asMap(answer);
}

// Each period gets a fresh scroll area and view. The days are captured by value, so every reload
// of this view keeps asking for the period it was made for.
void DashboardScreen::makeView() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_scroll = scroll;
    const int days = m_days;
    // Every answer the view receives, including a quiet reload, is laid out again by rebuild.
    auto* view = new AsyncView<Json>([days] { return _load(days); }, scroll, [this](const Json&) { rebuild(); },
                                     QStringLiteral("Loading..."));
    view->setObjectName(QStringLiteral("dashboardView"));
    QPointer<AsyncView<Json>> weak(view);
    // The pull handler holds only a QPointer to the view. After a period change has replaced the
    // view, a pull on the old scroll area does nothing.
    new PullToRefresh(scroll, [weak] {
        if (weak) weak->reload(false);
    });
    if (m_view) {
        // replaceWidget hands back the layout item that held the old view; that item is deleted
        // here. The old view is hidden at once and destroyed later by the event loop.
        delete m_column->replaceWidget(m_view, view);  // the old widget's layout item is the caller's
        m_view->hide();
        m_view->deleteLater();
    } else {
        m_column->addWidget(view, 1);
    }
    m_view = view;
    // The old body belonged to the old scroll area, so no body is shown until the new answer
    // arrives.
    m_body = nullptr;
    // The kept-aside layout shows the previous period's answer and cannot be swapped in any more.
    // m_spare is a QPointer, so it is null from here on.
    delete m_spare;
    // A hidden screen creates the view but does not start the load.
    if (isVisible()) view->start();
}

void DashboardScreen::_setDays(int days) {
    // Only 7 or 30 is accepted, and only when it differs from the current period. For example, 30
    // while already on 30 does nothing, and 14 is ignored.
    if ((days != 7 && days != 30) || days == m_days) return;
    m_days = days;
    makeView();
}

void DashboardScreen::syncBar() {
    const Session& s = Session::instance();
    m_shopLine->setText(s.shopName());
    m_greeting->setText(
        s.isBranch() ? kasro::tr(QStringLiteral("Branch of {main}"), Json{{"main", toStd(s.branchMainName())}})
                     : kasro::tr(QStringLiteral("Hi {name}"), Json{{"name", toStd(dash::firstWord(s.userName()))}}));
}

void DashboardScreen::rebuild(bool layoutOnly) {
    // Nothing is laid out until the view holds an answer. The scroll position is read first and
    // restored after the body is replaced.
    if (!m_view || !m_scroll || !m_view->data()) return;
    const int at = m_scroll->verticalScrollBar()->value();
    const auto putAside = [this](QWidget* w) {
        if (!w) return;
        // Reparenting to the screen keeps a widget taken out of the scroll area alive, hidden,
        // until it is swapped back or deleted.
        w->setParent(this);
        w->hide();
    };
    // This is the fast path: the spare was built for the width now current. For example, phone to
    // wide builds the desktop page and keeps the phone page aside with m_spareWide false. Going
    // back to phone then matches, swaps the phone page in and keeps the desktop page aside with
    // m_spareWide true. No build happens and m_builds stays the same.
    if (layoutOnly && m_spare && m_spareWide == m_wide) {
        // takeWidget removes the shown body from the scroll area first; otherwise setWidget would
        // destroy it.
        QWidget* shown = m_scroll->takeWidget();
        QWidget* next = m_spare;
        m_scroll->setWidget(next);
        next->show();
        m_body = next;
        putAside(shown);
        m_spare = shown;
        m_spareWide = !m_wide;
        m_scroll->verticalScrollBar()->setValue(at);
        return;
    }
    const Json& answer = *m_view->data();
    // The desktop page gets the screen's jobs as callbacks; the phone page calls the member
    // functions directly.
    QWidget* body = m_wide ? dashboardDesktop(this, answer, _deskActions()) : _content(answer);
    // Any earlier spare is dropped here, because a new body is being built.
    delete m_spare;
    if (layoutOnly) {
        // This is a width change: the current body is kept aside for the other width. Otherwise
        // setWidget below destroys it.
        m_spare = m_scroll->takeWidget();
        putAside(m_spare);
        m_spareWide = !m_wide;
    }
    m_scroll->setWidget(body);
    m_body = body;
    // Only real builds are counted; swaps on the fast path are not.
    ++m_builds;
    m_scroll->verticalScrollBar()->setValue(at);
}

// ---- jobs

DeskActions DashboardScreen::_deskActions() {
    // Each callback captures this, so the desktop widgets drive this screen's period and jobs.
    return DeskActions{.periodDays = m_days,
                       .onDays = [this](int days) { _setDays(days); },
                       .onNewSale = [this] { newSale(); },
                       .onAddStock = [this] { addStock(); },
                       .onQuotation = [this] { quotation(); },
                       .onReceivePayment = [this] { receivePayment(); },
                       .onAllSales = [this] { allSales(); },
                       .onOpenSale = [this](const QString& uid) { openSale(uid); }};
}

void DashboardScreen::newSale() {
    // The sell tab is opened through the navigation found for this widget. Nothing happens when
    // there is none or its goTo is unset.
    if (ShellNav* nav = ShellNav::of(this); nav && nav->goTo) nav->goTo(QStringLiteral("sell"));
}

void DashboardScreen::addStock() { startScreen(this, QStringLiteral("purchases.add")); }

void DashboardScreen::quotation() {
    // The bill book is prepared before the sell tab is opened.
    BillBook::startQuoteIfAllowed();
    newSale();
}

// The task is started detached, so this call returns at once.
void DashboardScreen::receivePayment() { startDetached(dashTakePayment(this)); }

void DashboardScreen::openSale(const QString& uid) {
    // A sale without a "uid" gives an empty string, and tapping that row does nothing.
    if (!uid.isEmpty()) startScreen(this, QStringLiteral("sales.sale"), Json{{"uid", toStd(uid)}});
}

void DashboardScreen::allSales() {
    if (ShellNav* nav = ShellNav::of(this); nav && nav->goTo) nav->goTo(QStringLiteral("sales"));
}

// ---- phone layout

QWidget* DashboardScreen::_quickActions() {
    const Session& s = Session::instance();
    QList<QWidget*> buttons;
    // Each call adds a button to the list in the order of the checks below. Only "New sale" is
    // primary: amber with a foreground that depends on the palette. The others are outlined on the
    // panel colour. All of them share a height of 56.
    auto action = [&](const Icon& icon, const QString& label, std::function<void()> run, bool primary = false) {
        auto* b = new KitButton(label, icon, [primary](const QWidget* c) {
            ButtonStyle st = primary ? amberButtonStyle({0, 56}) : outlinedButtonStyle(c);
            if (primary) {
                st.foreground = [] {
                    // The "emerald" palette uses ink as the foreground of the primary button;
                    // every other palette uses amberOn.
                    return AppColors::palette().id == QLatin1String("emerald") ? AppColors::ink()
                                                                               : AppColors::amberOn();
                };
            } else {
                st.background = &AppColors::panel;
            }
            st.minimumSize = {0, 56};
            st.narrowMinHeight = 56;
            st.iconPx = 22;
            st.iconGap = 8;
            st.weight = 700;
            st.paddingH = 8;
            return st;
        });
        b->setObjectName(QStringLiteral("quickAction"));
        b->setOnPressed(std::move(run));
        buttons << b;
    };
    // Each action is added only when the session's rights allow it. A quotation needs both the
    // quotations-add and the sales rights.
    if (s.can(perm::salesAdd()))
        action(
            QStringLiteral("point_of_sale"), QStringLiteral("New sale"), [this] { newSale(); }, true);
    if (mayOpenScreen(QStringLiteral("purchases.add")))
        action(QStringLiteral("add_box"), QStringLiteral("Add stock"), [this] { addStock(); });
    if (s.can(perm::quotationsAdd()) && s.can(perm::sales()))
        action(QStringLiteral("request_quote"), QStringLiteral("Quotation"), [this] { quotation(); });
    if (s.can(perm::customersAdd()))
        action(QStringLiteral("payments"), QStringLiteral("Receive payment"), [this] { receivePayment(); });
    // Without any allowed action the page still gets a widget, just an empty one.
    if (buttons.isEmpty()) return new QWidget;
    const int count = int(buttons.size());
    // Buttons per row depend on the grid's width and the button count. Below 640 wide, four
    // buttons make two rows of two.
    auto* grid = new _Grid(buttons, [count](int width) { return dash::actionsPerRow(width, count); });
    grid->setObjectName(QStringLiteral("quickActions"));
    return grid;
}

QWidget* DashboardScreen::_daysPicker() {
    auto* seg = new SegButtons(
        m_days, {{7, QStringLiteral("7 days")}, {30, QStringLiteral("30 days")}},
        [this](const QVariant& v) { _setDays(v.toInt()); }, false, 32);
    seg->setObjectName(QStringLiteral("daysPicker"));
    return seg;
}

// With the reports right, the big figure is today's takings and the bill count follows below.
// Without it, the big figure is the bill count and there is no second line. For example, 3 bills
// gives "3 bills".
QWidget* DashboardScreen::_todayCard(const Json& answer, const dash::Flags& flags) {
    auto* card = new DashTodayCard;
    auto* col = dashColumn(card, {18, 16, 18, 16}, 4);
    const ColorFn white = fixedColor(Qt::white);
    auto* head = new KitText(QStringLiteral("TODAY'S SALES"),
                             TextStyle{12, 700, 0.8, 0, fixedColor(QColor(255, 255, 255, 210))});
    head->setObjectName(QStringLiteral("todayHead"));
    col->addWidget(head);
    const qint64 bills = asInt(fieldOf(answer, "today_invoices"));
    auto* value = dashPlain(flags.reports ? dashMoney(fieldOf(answer, "today_sales")) : dash::billCount(bills),
                            TextStyle{30, 800, -0.5, 0, white}, KitText::Fit::Shrink);
    value->setObjectName(QStringLiteral("todayValue"));
    col->addWidget(value);
    if (flags.reports) {
        auto* count =
            dashPlain(dash::billCount(bills), TextStyle{13, 600, 0, 0, fixedColor(QColor(255, 255, 255, 220))});
        count->setObjectName(QStringLiteral("todayBills"));
        col->addWidget(count);
    }
    return card;
}

QWidget* DashboardScreen::_recentList(const Json& recent, const QString& currency) {
    auto* list = new QWidget;
    auto* col = dashColumn(list);
    bool first = true;
    for (const Json& sale : asList(recent)) {
        // A divider goes between rows only, never before the first.
        if (!first) col->addWidget(new Divider);
        first = false;
        const QString uid = asStr(sale.value("uid", Json()));
        // Each row captures its own uid, so a tap opens exactly that sale.
        auto* row = new DashTapRow([this, uid] { openSale(uid); });
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 10, 16, 10);
        line->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QString who = asStr(sale.value("customer", Json())).trimmed();
        // A blank or whitespace-only customer name is shown as the translated "Walk-in".
        if (who.isEmpty()) who = kasro::tr(QStringLiteral("Walk-in"));
        texts->addWidget(dashPlain(asStr(sale.value("ref", Json())) + QStringLiteral("  ") + who, TextStyle{14, 600}));
        texts->addWidget(
            dashPlain(asStr(sale.value("items_text", Json())), TextStyle{12.5, 400, 0, 0, &AppColors::muted}));
        line->addLayout(texts, 1);
        // The total is the currency code, a space and the formatted number, not dashMoney. Clip
        // keeps it from being elided.
        auto* total = dashPlain(currency + QLatin1Char(' ') + Fmt::number(asDouble(sale.value("total", Json()))),
                                TextStyle{14, 700}, KitText::Fit::Clip);
        total->setObjectName(QStringLiteral("recentTotal"));
        line->addWidget(total);
        col->addWidget(row);
    }
    auto* card = new AppCard(list, CardOptions{.insets = QMargins(0, 4, 0, 4)});
    card->setObjectName(QStringLiteral("recentSales"));
    return card;
}

QWidget* DashboardScreen::_content(const Json& answer) {
    // The rights are read again on every build, so a session change followed by a rebuild shows or
    // hides whole sections. The order down the page is: stock alerts, today's card, quick actions,
    // the period block, the stock section, then recent sales.
    const dash::Flags flags = dash::Flags::now();
    const QString currency = Session::instance().currency();
    const Json inventory = asMap(fieldOf(answer, "inventory"));
    const Json period = asMap(fieldOf(answer, "period"));
    const Json previous = asMap(fieldOf(answer, "previous"));

    auto* page = new QWidget;
    auto* outer = dashColumn(page);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("phoneColumn"));
    auto* col = dashColumn(column, {12, 12, 12, 24}, 0);
    // The phone column is capped at kNarrowContentCap wide; the stretch below keeps it at the top
    // of a taller page.
    outer->addWidget(new Constrained(column, kNarrowContentCap));
    outer->addStretch(1);

    const auto cards = [](QList<QWidget*> tiles, const char* name) {
        // The card grids get their column count from dash::cardsPerRow at their current width.
        auto* grid = new _Grid(std::move(tiles), [](int width) { return dash::cardsPerRow(width); });
        grid->setObjectName(QString::fromLatin1(name));
        return grid;
    };

    if (flags.stock) {
        auto* box = new StockAlertBox(inventory, false);
        col->addWidget(box);
        // The gap follows the box only when it has rows; an empty box is hidden and takes no
        // height.
        if (!box->rows().isEmpty()) col->addSpacing(12);
    }
    col->addWidget(_todayCard(answer, flags));
    col->addSpacing(12);
    col->addWidget(_quickActions());

    if (flags.reports) {
        auto* head = new QWidget;
        head->setObjectName(QStringLiteral("periodHead"));
        auto* row = new QHBoxLayout(head);
        row->setContentsMargins(2, 18, 2, 10);
        auto* title = new KitText(QString(), titleSmallStyle(15));
        // The title is filled from a pattern with the current period. For example, 30 gives "Last
        // 30 days".
        title->setText(QStringLiteral("Last {n} days"), Json{{"n", m_days}});
        title->setObjectName(QStringLiteral("periodTitle"));
        row->addWidget(title, 1);
        row->addWidget(_daysPicker());
        col->addWidget(head);

        QList<QWidget*> tiles;
        const auto kpi = [&](const QString& label, const QString& value, const QString& sub,
                             std::optional<double> change, const Icon& icon, Tone tone) {
            // Made empty, then filled: an amount is data and never goes through the translation tables.
            auto* t = new KpiTile(label, QString(), sub, change, icon, tone);
            t->setValue(value);
            t->setObjectName(QStringLiteral("kpi"));
            tiles << t;
        };
        // Each change compares this period's field with the same field of the previous period
        // through Fmt::change.
        const auto change = [&](const char* key) {
            return Fmt::change(asDouble(fieldOf(period, key)), asDouble(fieldOf(previous, key)));
        };
        kpi(QStringLiteral("Sales"), dashMoneyWhole(fieldOf(period, "revenue")),
            kasro::tr(QStringLiteral("{n} bills"), Json{{"n", asInt(fieldOf(period, "invoices"))}}), change("revenue"),
            QStringLiteral("payments"), Tone::ok);
        // Gross profit is shown only with the costs right, so the Sales tile may have two or three
        // others next to it.
        if (flags.costs)
            kpi(QStringLiteral("Gross profit"), dashMoneyWhole(fieldOf(period, "profit")),
                QStringLiteral("Before expenses"), change("profit"), QStringLiteral("trending_up"), Tone::warn);
        kpi(QStringLiteral("Average bill"), dashMoneyWhole(fieldOf(period, "avg_bill")), QStringLiteral("per bill"),
            change("avg_bill"), QStringLiteral("shopping_basket"), Tone::neutral);
        const double udhaar = asDouble(fieldOf(answer, "udhaar"));
        kpi(QStringLiteral("Udhaar"), dashMoneyWhole(fieldOf(answer, "udhaar")),
            kasro::tr(QStringLiteral("{n} customers"), Json{{"n", asInt(fieldOf(answer, "udhaar_customers"))}}),
            std::nullopt, QStringLiteral("account_balance_wallet"), udhaar > 0 ? Tone::bad : Tone::neutral);
        col->addWidget(cards(tiles, "periodCards"));

        const Json series = asList(fieldOf(answer, "series"));
        // The chart and its heading appear only when the answer has at least one day in its
        // series.
        if (!series.empty()) {
            col->addWidget(new SectionHeader(QStringLiteral("Sales by day")));
            auto* chart =
                new SalesChart(dash::chartLabels(series, m_days, false), dash::chartValues(series), 190, currency);
            col->addWidget(new AppCard(chart, CardOptions{.insets = QMargins(12, 12, 12, 8)}));
        }
        const Json top = asList(fieldOf(answer, "top_medicines"));
        if (!top.empty()) {
            col->addWidget(new SectionHeader(QStringLiteral("Top products")));
            QList<BarItem> items;
            for (const Json& m : top) {
                const QString qty = Fmt::stockOf(m, QStringLiteral("qty"));
                // The note names the profit only with the costs right; otherwise it gives just the
                // quantity sold.
                const QString note = flags.costs
                                         ? kasro::tr(QStringLiteral("{n} sold, profit {amount}"),
                                                     Json{{"n", toStd(qty)},
                                                          {"amount", toStd(dashMoneyWhole(m.value("profit", Json())))}})
                                         : kasro::tr(QStringLiteral("{n} sold"), Json{{"n", toStd(qty)}});
                items << BarItem{asStr(m.value("name", Json())), asDouble(m.value("revenue", Json())), note};
            }
            col->addWidget(new AppCard(new BarList(items, currency), CardOptions{.insets = QMargins(14, 12, 14, 12)}));
        }
    }

    if (flags.stock) {
        // "Open" in the stock heading starts the products screen.
        auto* open = dashTextButton(QStringLiteral("Open"), [this] { startScreen(this, QStringLiteral("products")); });
        open->setObjectName(QStringLiteral("stockOpen"));
        col->addWidget(new SectionHeader(QStringLiteral("Stock"), open));
        const qint64 low = asInt(fieldOf(inventory, "low"));
        const qint64 expiring = asInt(fieldOf(inventory, "expiring"));
        const qint64 expired = asInt(fieldOf(inventory, "expired_batches"));
        QList<QWidget*> tiles;
        const auto tile = [&](const QString& label, const QString& value, const QString& sub, const Icon& icon,
                              Tone tone) {
            auto* t = new KpiTile(label, QString(), sub, std::nullopt, icon, tone);
            t->setValue(value);
            t->setObjectName(QStringLiteral("stockCard"));
            tiles << t;
        };
        if (flags.costs)
            tile(QStringLiteral("Stock value"), dashMoneyWhole(fieldOf(inventory, "stock_value")),
                 kasro::tr(QStringLiteral("{n} products"), Json{{"n", asInt(fieldOf(inventory, "medicines"))}}),
                 QStringLiteral("inventory_2"), Tone::ok);
        // Low stock and expiring batches turn to warn from a count of 1; expired batches turn to
        // bad.
        tile(QStringLiteral("Low stock"), QString::number(low),
             kasro::tr(QStringLiteral("{n} out of stock"), Json{{"n", asInt(fieldOf(inventory, "out"))}}),
             QStringLiteral("warning_amber"), low >= 1 ? Tone::warn : Tone::neutral);
        tile(QStringLiteral("Expiring soon"), QString::number(expiring),
             kasro::tr(QStringLiteral("batches in {n} days"), Json{{"n", dash::alertDays(inventory)}}),
             QStringLiteral("hourglass_bottom"), expiring >= 1 ? Tone::warn : Tone::neutral);
        tile(QStringLiteral("Expired"), QString::number(expired),
             flags.costs ? kasro::tr(QStringLiteral("worth {amount}"),
                                     Json{{"amount", toStd(dashMoneyWhole(fieldOf(inventory, "expired_value")))}})
                         : kasro::tr(QStringLiteral("batches to remove")),
             QStringLiteral("block"), expired >= 1 ? Tone::bad : Tone::neutral);
        col->addWidget(cards(tiles, "stockCards"));
    }

    const Json recent = asList(fieldOf(answer, "recent"));
    // Recent sales need both the sales-list right and at least one sale in the answer.
    if (flags.salesList && !recent.empty()) {
        col->addWidget(new SectionHeader(QStringLiteral("Recent sales")));
        col->addWidget(_recentList(recent, currency));
    }
    return page;
}

}  // namespace kasro

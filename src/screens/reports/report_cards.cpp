/*
 * Builds two report cards and their pieces. The rush-hours card fetches the peak-hours report for
 * a fixed date span. RushFacts reduces the report's hourly rows to the top bill count, the hours
 * that reach it and a window of hours to chart. HourBars paints that window as bars with tooltips.
 * The dead-stock card fetches products unsold for a window of days chosen by chips and paints them
 * in a RowList; tapping a row opens the product page. Both cards hand the fetch to a ReportLoader
 * and rebuild their contents in _apply each time an answer arrives.
 */
#include "screens/reports/report_cards.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "screens/screens.h"
#include "widgets/async_view.h"
#include "widgets/choice_chip.h"
#include "widgets/fonts.h"
#include "widgets/item_icon.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/row_list.h"
#include "widgets/tone.h"

namespace kasro {

namespace report_cards {

// A blank or whitespace-only session currency falls back to "Rs", so amounts always carry a label.
QString shopCurrency() {
    const QString c = Session::instance().currency().trimmed();
    return c.isEmpty() ? QStringLiteral("Rs") : c;
}

}  // namespace report_cards

ThinRule::ThinRule(int height, QWidget* parent) : QWidget(parent) {
    // Colours are read at paint time, so a theme change only needs a repaint.
    setFixedHeight(height);
    onThemeChanged(this, [this] { update(); });
}

void ThinRule::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The one-pixel line sits at the vertical middle, e.g. y 8 for a height of 17.
    p.fillRect(QRect(0, height() / 2, width(), 1), AppColors::line());
}

// ---- hours

QString hourText(int hour) {
    // Wraps any integer into 0..23 first, so -1 gives 23 and 24 gives 0; then 0 shows as "12am",
    // 12 as "12pm" and 23 as "11pm".
    const int h = ((hour % 24) + 24) % 24;
    const int shown = h % 12 == 0 ? 12 : h % 12;
    return QString::number(shown) + (h > 11 ? QStringLiteral("pm") : QStringLiteral("am"));
}

QString busiestText(const QList<int>& hours, qint64 n) {
    // No hours, or a top count below one, means nothing sold in the span.
    if (hours.isEmpty() || n < 1) return kasro::tr(QStringLiteral("No sales in this period"));
    QStringList spans;
    // Each hour becomes a one-hour span, and 23 wraps to 0, giving "11pm to 12am".
    for (int h : hours)
        spans << hourText(h) + QLatin1Char(' ') + kasro::tr(QStringLiteral("to")) + QLatin1Char(' ') +
                     hourText((h + 1) % 24);
    // A single hour uses its own template; n is that hour's bill count.
    if (spans.size() == 1)
        return kasro::tr(QStringLiteral("Busiest: {hour} ({n} bills)"), Json{{"hour", toStd(spans[0])}, {"n", n}});
    // Several hours are joined with commas and "and" before the last, e.g. "9am to 10am, 1pm to
    // 2pm and 5pm to 6pm"; they all share the same count n.
    const QString last = spans.takeLast();
    const QString joined = spans.join(QStringLiteral(", ")) + QLatin1Char(' ') + kasro::tr(QStringLiteral("and")) +
                           QLatin1Char(' ') + last;
    return kasro::tr(QStringLiteral("Busiest: {hours} ({n} bills each)"), Json{{"hours", toStd(joined)}, {"n", n}});
}

RushFacts RushFacts::of(const Json& answer) {
    RushFacts f;
    const Json rows = asList(answer);
    // The first pass looks only at rows with bills, tracking the earliest and latest such hour and
    // the highest bill count.
    int first = 24;
    int last = -1;
    for (const Json& row : rows) {
        const qint64 bills = asInt(row.value("bills", Json()));
        if (bills <= 0) continue;
        const int hour = int(asInt(row.value("hour", Json())));
        first = std::min(first, hour);
        last = std::max(last, hour);
        f.top = std::max(f.top, bills);
    }
    // No row had bills, so busiest and shown are left empty.
    if (last < 0) return f;
    // The second pass collects every hour whose bills equal the top, so ties all count as busiest;
    // sorting puts the earliest first.
    for (const Json& row : rows)
        if (asInt(row.value("bills", Json())) == f.top) f.busiest << int(asInt(row.value("hour", Json())));
    std::sort(f.busiest.begin(), f.busiest.end());
    // The chart window widens by one hour on each side, clamped to 0..23. With sales from 9 to 17
    // it keeps rows 8 through 18, zero-bill rows included, in the answer's order.
    const int start = std::clamp(first - 1, 0, 23);
    const int end = std::clamp(last + 1, 0, 23);
    for (const Json& row : rows) {
        const qint64 hour = asInt(row.value("hour", Json()));
        if (hour >= start && hour <= end) f.shown.push_back(row);
    }
    return f;
}

// ---- HourBars

HourBars::HourBars(Json rows, int peak, QSet<int> busiest, double height, QWidget* parent)
    : QWidget(parent),
      m_rows(rows.is_array() ? std::move(rows) : Json::array()),
      m_peak(peak),
      m_busiest(std::move(busiest)),
      m_height(height) {
    // m_max, the largest bill count, is the divisor for every bar's height.
    for (const Json& row : m_rows) m_max = std::max(m_max, asInt(row.value("bills", Json())));
    setFixedHeight(int(m_height));
    setMouseTracking(true);
    onThemeChanged(this, [this] { update(); });
}

QSize HourBars::sizeHint() const { return {320, int(m_height)}; }
QSize HourBars::minimumSizeHint() const { return {60, int(m_height)}; }

// Each slot gets a label when it is at least 30 px wide, otherwise every second slot does; for
// example, 12 rows in 300 px give 25 px slots and a step of 2.
int HourBars::labelStep(double width) const {
    if (m_rows.empty() || width / double(m_rows.size()) >= 30) return 1;
    return 2;
}

int HourBars::hourAt(int i) const { return int(asInt(m_rows[size_t(i)].value("hour", Json()))); }

// Bars scale against m_max, so a row with half the top bills gets half of kTallest; the 2 px floor
// keeps zero-bill hours visible as a stub.
double HourBars::barHeight(int i) const {
    const double b = double(asInt(m_rows[size_t(i)].value("bills", Json())));
    return std::clamp(b * kTallest / double(m_max), 2.0, kTallest);
}

// The peak hour and every busiest hour paint in full colour; the rest are drawn faint.
bool HourBars::strong(int i) const {
    const int h = hourAt(i);
    return h == m_peak || m_busiest.contains(h);
}

QString HourBars::labelAt(int i) const { return i % labelStep() == 0 ? hourText(hourAt(i)) : QString(); }

QString HourBars::tooltipAt(int i) const {
    const Json& row = m_rows[size_t(i)];
    return hourText(hourAt(i)) + QStringLiteral(": ") +
           kasro::tr(QStringLiteral("{n} bills"), Json{{"n", asInt(row.value("bills", Json()))}}) +
           QStringLiteral(", ") + report_cards::shopCurrency() + QLatin1Char(' ') +
           Fmt::number(asDouble(row.value("total", Json())), 0);
}

int HourBars::slotAt(const QPoint& point) const {
    if (m_rows.empty() || width() <= 0) return -1;
    // Maps x proportionally to a slot: with 12 rows in 300 px, x 130 gives slot 5.
    const int i = int(double(point.x()) * double(m_rows.size()) / double(width()));
    return i >= 0 && i < slots() ? i : -1;
}

bool HourBars::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = slotAt(help->pos());
        if (i >= 0)
            QToolTip::showText(help->globalPos(), tooltipAt(i), this);
        else
            QToolTip::hideText();
        // The tooltip event is consumed here; a point outside every slot hides any tooltip that is
        // showing.
        return true;
    }
    return QWidget::event(event);
}

void HourBars::paintEvent(QPaintEvent*) {
    if (m_rows.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double slotW = double(width()) / double(m_rows.size());
    const int step = labelStep();
    const QColor bar = AppColors::teal700();
    QColor faint = bar;
    faint.setAlphaF(0.35);
    const QFont small = uiFont(10, 500);
    p.setFont(small);
    // The bottom 14 px hold the hour labels, and bars end 4 px above them.
    const double labelTop = m_height - 14;
    for (int i = 0; i < slots(); ++i) {
        const double left = i * slotW + 2;
        const double w = std::max(1.0, slotW - 4);
        const double h = barHeight(i);
        const double barBottom = labelTop - 4;
        const QRectF barRect(left, barBottom - h, w, h);
        QPainterPath path;
        path.addRoundedRect(barRect, std::min(4.0, w / 2), std::min(4.0, w / 2));
        // Overlaying a plain rect on the bottom 4 px squares off the rounded foot; simplified()
        // merges the two shapes before filling.
        path.addRect(QRectF(left, barBottom - std::min(h, 4.0), w, std::min(h, 4.0)));  // square foot
        p.fillPath(path.simplified(), strong(i) ? bar : faint);
        p.setPen(AppColors::muted());
        const qint64 bills = asInt(m_rows[size_t(i)].value("bills", Json()));
        if (bills > 0) {
            const QString figure = QString::number(bills);
            const QFontMetricsF fm(small);
            QFont f = small;
            // A figure wider than its slot gets a proportionally smaller font, e.g. a 40 px figure
            // in a 25 px slot is drawn at 25/40 of the size.
            if (fm.horizontalAdvance(figure) > slotW)
                f.setPointSizeF(small.pointSizeF() * slotW / fm.horizontalAdvance(figure));
            p.setFont(f);
            p.drawText(QRectF(i * slotW, barRect.top() - 2 - 13, slotW, 13), Qt::AlignCenter, figure);
            p.setFont(small);
        }
        // The label box reaches 6 px past each side of the slot so labels may spill over narrow
        // slots.
        if (i % step == 0)
            p.drawText(QRectF(i * slotW - 6, labelTop, slotW + 12, 14), Qt::AlignCenter, hourText(hourAt(i)));
    }
}

// ---- RushHoursCard

RushHoursCard::RushHoursCard(QString from, QString to, QWidget* parent) : QWidget(parent) {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new KitText(QStringLiteral("Rush hours"), TextStyle{15, 700}));
    col->addSpacing(2);
    m_line = new KitText(QString(), TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    // busiestText already translates its output, so the label must not translate it again.
    m_line->setTranslated(false);
    m_line->setFit(KitText::Fit::Wrap);
    col->addWidget(m_line);
    m_chartBox = new QWidget;
    auto* chartCol = new QVBoxLayout(m_chartBox);
    chartCol->setContentsMargins(0, 12, 0, 0);
    col->addWidget(m_chartBox);
    auto* card = new AppCard(inner);
    // The loader captures from and to by value and calls _apply with each answer it gets.
    m_loader = new ReportLoader(
        [from, to] {
            return ApiClient::instance().get(QStringLiteral("/reports/peak-hours"),
                                             {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}});
        },
        card, [this](const Json& answer) { _apply(answer); });
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_loader);
    // On a language change the text is rebuilt from the last answer; before any answer there is
    // nothing to redo.
    onLangChanged(this, [this] {
        if (m_loader->data()) _apply(*m_loader->data());
    });
}

void RushHoursCard::_apply(const Json& answer) {
    const RushFacts f = RushFacts::of(answer);
    m_line->setText(busiestText(f.busiest, f.top));
    // The old chart is destroyed on every answer and a new one is built only when some hour had
    // bills. The peak passed on is the earliest busiest hour.
    delete m_bars;
    m_bars = nullptr;
    m_chartBox->setVisible(f.top > 0);
    if (f.top > 0) {
        m_bars = new HourBars(f.shown, f.busiest.value(0, -1), QSet<int>(f.busiest.begin(), f.busiest.end()));
        m_chartBox->layout()->addWidget(m_bars);
    }
}

// ---- DeadStockCard

namespace dead_stock {

constexpr int kRowHeight = 54;
// The list's height stops at this cap however many rows arrive.
constexpr int kMaxListHeight = 360;

}  // namespace dead_stock

// The order here matches the chip order, because syncChips pairs chips and choices by index.
const QList<int>& DeadStockCard::dayChoices() {
    static const QList<int> days{30, 60, 90, 180};
    return days;
}

// Gives the category, if any, then "Last sold" with a short date, or "Never sold" when last_sale
// is blank.
QString DeadStockCard::detailOf(const Json& row) {
    QStringList parts;
    const QString category = asStr(row.value("category", Json())).trimmed();
    if (!category.isEmpty()) parts << category;
    const QString last = asStr(row.value("last_sale", Json())).trimmed();
    parts << (last.isEmpty() ? kasro::tr(QStringLiteral("Never sold"))
                             : kasro::tr(QStringLiteral("Last sold")) + QLatin1Char(' ') + Fmt::shortDate(last));
    return parts.join(QStringLiteral(", "));
}

QString DeadStockCard::summaryOf(const Json& answer, int ownDays, bool seeCost, const QString& currency) {
    const Json map = asMap(answer);
    const Json rows = asList(map.value("rows", Json()));
    const auto d = map.find("days");
    // A non-null "days" in the answer wins over the card's own window, so the text matches the
    // window the server actually used.
    const qint64 days = d != map.end() && !d->is_null() ? asInt(*d) : ownDays;
    if (rows.empty())
        return kasro::tr(QStringLiteral("Every product in stock has sold in the last {days} days"),
                         Json{{"days", days}});
    QString text = kasro::tr(QStringLiteral("{n} products in stock have not sold for {days} days"),
                             Json{{"n", qint64(rows.size())}, {"days", days}});
    // The summed stock value is added only when the session may see cost.
    if (seeCost) {
        double total = 0;
        for (const Json& row : rows) total += asDouble(row.value("value", Json()));
        text += QStringLiteral(", ") + Fmt::moneyWhole(total, currency);
    }
    return text;
}

ReportLoader::Loader DeadStockCard::loaderFor(int days) const {
    // days is captured by value, so each restart fetches with its own window.
    return [days] {
        return ApiClient::instance().get(QStringLiteral("/reports/dead-stock"),
                                         {{QStringLiteral("days"), QString::number(days)}});
    };
}

DeadStockCard::DeadStockCard(QWidget* parent) : QWidget(parent) {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new KitText(QStringLiteral("Dead stock"), TextStyle{15, 700}));
    col->addSpacing(2);
    m_summary = new KitText(QString(), TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    m_summary->setTranslated(false);
    m_summary->setFit(KitText::Fit::Wrap);
    col->addWidget(m_summary);
    col->addSpacing(8);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (int n : dayChoices()) {
        // Chips start without text; syncChips fills in their labels and checked state.
        auto* chip = new ChoiceChip(QString());
        chip->setCheckable(true);
        connect(chip, &QAbstractButton::clicked, this, [this, n] { setDays(n); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    col->addLayout(chips);
    m_divider = new ThinRule(17);
    col->addWidget(m_divider);
    m_list = new RowList;
    m_list->setObjectName(QStringLiteral("deadStockRows"));
    m_list->setRowHeight([](int, int) { return dead_stock::kRowHeight; });
    m_list->setRowPainter([this](QPainter& p, const QRect& r, int i, const RowPaintState&) {
        // Indexes outside the current rows paint nothing.
        if (i < 0 || size_t(i) >= m_rows.size()) return;
        const Json& row = m_rows[size_t(i)];
        p.save();
        // A divider is drawn above every row except the first.
        if (i > 0) p.fillRect(QRect(r.left(), r.top(), r.width(), 1), AppColors::line());
        paintItemTile(p, QRectF(r.left(), r.center().y() - 17, 34, 34), row);
        const bool cost = Session::instance().seeCost();
        const QString stock = Fmt::stockOf(row);
        const QString value =
            cost ? Fmt::moneyWhole(row.value("value", Json(0)), Session::instance().currency()) : QString();
        const QFont bold = uiFont(13, 700);
        const QFont small = uiFont(11.5, 400);
        // The right column is as wide as the wider of the stock text and the value text, and the
        // name and detail are elided to the space left of it.
        const int rightW =
            std::max(QFontMetrics(bold).horizontalAdvance(stock), QFontMetrics(small).horizontalAdvance(value)) + 2;
        p.setFont(bold);
        p.setPen(AppColors::ink());
        // When a value line is shown, the stock text moves up so the pair is centred in the row.
        const int top = cost ? r.center().y() - 18 : r.center().y() - 10;
        p.drawText(QRect(r.right() - rightW, top, rightW, 20), Qt::AlignRight | Qt::AlignVCenter, stock);
        if (cost) {
            p.setFont(small);
            p.setPen(AppColors::muted());
            p.drawText(QRect(r.right() - rightW, top + 20, rightW, 16), Qt::AlignRight | Qt::AlignVCenter, value);
        }
        const int left = r.left() + 34 + 12;
        const int textW = std::max(0, r.right() - rightW - 12 - left);
        p.setFont(uiFont(13.5, 600));
        p.setPen(AppColors::ink());
        p.drawText(QRect(left, r.center().y() - 19, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(asStr(row.value("name", Json())), Qt::ElideRight, textW));
        p.setFont(uiFont(12, 400));
        p.setPen(AppColors::muted());
        p.drawText(QRect(left, r.center().y() + 1, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(detailOf(row), Qt::ElideRight, textW));
        p.restore();
    });
    m_list->setOnTap([this](int i) {
        // A tap opens the product only with the medicines permission and a valid index.
        if (!Session::instance().can(perm::medicines()) || i < 0 || size_t(i) >= m_rows.size()) return;
        openProductPage(this, textOf(m_rows[size_t(i)].value("uid", Json())));
    });
    col->addWidget(m_list);
    auto* card = new AppCard(inner);
    m_loader = new ReportLoader(loaderFor(m_days), card, [this](const Json& answer) { _apply(answer); });
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_loader);
    // On a look change the chip labels and the painted rows are redone from the stored answer
    // without fetching again.
    onLookChanged(this, [this] {
        syncChips();
        _apply(m_answer);
    });
    syncChips();
    _apply(m_answer);
}

void DeadStockCard::setDays(int days) {
    // A checkable chip unchecks itself when clicked again; syncing before the early return
    // re-checks it when the day is unchanged.
    syncChips();
    if (days == m_days) return;
    m_days = days;
    syncChips();
    // A new window restarts the loader with a fetch for those days.
    m_loader->restart(loaderFor(days));
}

void DeadStockCard::syncChips() {
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips[i]->setText(kasro::tr(QStringLiteral("{n} days"), Json{{"n", dayChoices()[i]}}));
        m_chips[i]->setChecked(dayChoices()[i] == m_days);
        m_chips[i]->updateGeometry();
    }
}

void DeadStockCard::_apply(const Json& answer) {
    m_answer = asMap(answer);
    m_rows = asList(m_answer.value("rows", Json()));
    m_summary->setText(summaryOf(m_answer, m_days, Session::instance().seeCost(), Session::instance().currency()));
    const int n = int(m_rows.size());
    m_divider->setVisible(n > 0);
    m_list->setVisible(n > 0);
    // Height is 54 px per row up to the 360 px cap, plus 2: 3 rows give 164 and 10 rows give 362.
    m_list->setFixedHeight(std::min(n * dead_stock::kRowHeight, dead_stock::kMaxListHeight) + 2);
    m_list->setContent({}, n, {});
}

}  // namespace kasro

/*
 * Lists the shop's quotations in a paged list fed from /quotations with the current search text
 * and status chip. The loader copies the query and status when it is built, so each search or chip
 * change builds a new one through restart. Rows are painted by hand with a QPainter: a tone badge,
 * the total with an Open or Sold pill on the right, and the reference, customer, item count and
 * date on the left. Tapping a row opens the quotation page by uid. Two New buttons exist, one in
 * the bar for wide layouts and a floating one for narrow layouts, and they show only with a
 * callback and the add permission.
 */
#include "screens/sales/quotations_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "app_state/bill_book.h"
#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/screens.h"
#include "widgets/choice_chip.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"
#include "widgets/tone.h"

namespace kasro {

namespace quotations_screen {

// Only the exact status "open" counts as open; any other value, or a missing status, is painted as
// sold, with the tick and the "Sold" pill.
bool isOpen(const Json& row) { return asStr(row.value("status", Json())) == QLatin1String("open"); }

void paintRow(QPainter& p, const QRect& r, const Json& row, const RowPaintState&) {
    p.setRenderHint(QPainter::Antialiasing);
    const bool open = isOpen(row);
    // One tone colours both the badge and the status pill: info while open, ok once sold.
    const Tone tone = open ? Tone::info : Tone::ok;
    // The badge: a quotation icon while open, a tick once sold.
    const QRectF badge(r.left(), r.center().y() - 18, 36, 36);
    QPainterPath path;
    path.addRoundedRect(badge, 9, 9);
    p.fillPath(path, toneBg(tone));
    paintIcon(p, badge, open ? QStringLiteral("request_quote") : QStringLiteral("check_circle"), 20, toneFg(tone));

    // The currency comes from the session, not from the row.
    const QString currency = Session::instance().currency();
    const QString total = Fmt::money(row.value("total", Json(0)), currency);
    const QString pill = kasro::tr(open ? QStringLiteral("Open") : QStringLiteral("Sold"));
    const QFont totalFont = uiFont(14.5, 700);
    const QFont pillFont = uiFont(11.5, 700);
    // The pill has 8 px of padding on each side of its text. The right column takes the wider of
    // the total and the pill: a 70 px total and 40 px of pill text give pillW 56 and rightW 70.
    const int pillW = QFontMetrics(pillFont).horizontalAdvance(pill) + 16;
    const int rightW = std::max(QFontMetrics(totalFont).horizontalAdvance(total), pillW);
    const QRect right(r.right() - rightW, r.top(), rightW, r.height());
    p.setFont(totalFont);
    p.setPen(AppColors::ink());
    p.drawText(QRect(right.left(), r.top(), rightW, 22), Qt::AlignRight | Qt::AlignVCenter, total);
    // The pill starts 25 px down, just under the 22 px total line. The +1 offsets QRect::right()
    // lying one pixel inside, so the pill ends flush with the column's outer edge.
    const QRectF pillRect(right.right() - pillW + 1, r.top() + 25, pillW, 20);
    QPainterPath pillPath;
    pillPath.addRoundedRect(pillRect, 10, 10);
    p.fillPath(pillPath, toneBg(tone));
    p.setFont(pillFont);
    p.setPen(toneFg(tone));
    p.drawText(pillRect, Qt::AlignCenter, pill);

    // The text column starts 48 px in (the 36 px badge plus a 12 px gap) and ends 8 px before the
    // right column.
    const QRect texts(r.left() + 48, r.top(), right.left() - r.left() - 56, r.height());
    // A customer that is empty or only spaces is shown as the translated "Walk-in".
    const QString customer = asStr(row.value("customer", Json()), QStringLiteral("Walk-in"));
    const QString title = asStr(row.value("ref", Json())) + QStringLiteral("  ") +
                          (customer.trimmed().isEmpty() ? kasro::tr(QStringLiteral("Walk-in")) : customer);
    p.setFont(uiFont(14.5, 700));
    p.setPen(AppColors::ink());
    const QFontMetrics fm(p.font());
    // Both text lines are elided to the column width, so long names or dates stop before the
    // total.
    p.drawText(QRect(texts.left(), r.top(), texts.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(title, Qt::ElideRight, texts.width()));
    p.setFont(uiFont(12.5, 400));
    p.setPen(AppColors::muted());
    const QFontMetrics small(p.font());
    p.drawText(QRect(texts.left(), r.top() + 24, texts.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
               small.elidedText(QuotationsScreen::detailOf(row), Qt::ElideRight, texts.width()));
}

}  // namespace quotations_screen

const QStringList& QuotationsScreen::statusCodes() {
    // The order must match the chips built in the constructor and the labels in retranslate: 0
    // "open", 1 "converted" (labelled Sold), 2 empty (labelled All). The empty code is still sent
    // as the status parameter.
    static const QStringList codes{QStringLiteral("open"), QStringLiteral("converted"), QString()};
    return codes;
}

RowPainter QuotationsScreen::rowPainter() {
    // Every row is a fixed 46 px high, whatever its content.
    return RowPainter{.height = [](const Json&, int) { return 46; }, .paint = quotations_screen::paintRow};
}

QString QuotationsScreen::detailOf(const Json& row) {
    // Only exactly 1 takes the singular, so 0 gives "0 items". Three items give "3 items, "
    // followed by Fmt::shortDate of the row's date.
    const qint64 n = asInt(row.value("items", Json(0)));
    return QString::number(n) + kasro::tr(n == 1 ? QStringLiteral(" item") : QStringLiteral(" items")) +
           QStringLiteral(", ") + Fmt::shortDate(asStr(row.value("date", Json())));
}

QuotationsScreen::QuotationsScreen(std::function<void()> onNew, QWidget* parent)
    : PageFrame(QStringLiteral("Quotations"), parent), m_onNew(std::move(onNew)) {
    m_barNew = new KitButton(QStringLiteral("New quotation"), QStringLiteral("add"),
                             [](const QWidget* c) { return filledButtonStyle(c); });
    m_barNew->setOnPressed([this] { _new(); });
    bar()->addAction(m_barNew);

    m_search = new SearchField(QStringLiteral("Quote no, customer or phone"));
    // Every change of the search text stores it and restarts the list from its first page.
    connect(m_search, &SearchField::changed, this, [this](const QString& q) {
        m_q = q;
        restart();
    });
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    // One checkable chip is made per status code, left unlabelled until retranslate. A click
    // stores the code, re-checks the chips through sync and restarts the list.
    for (const QString& code : statusCodes()) {
        auto* chip = new ChoiceChip(QString());
        chip->setCheckable(true);
        connect(chip, &QAbstractButton::clicked, this, [this, code] {
            m_status = code;
            sync();
            restart();
        });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);

    // The first loader uses the starting values, an empty query and "open", so the list opens on
    // open quotations.
    m_list = new PagedList(
        loaderFor(m_q, m_status), rowPainter(),
        PagedListOptions{
            .pageSize = 50,
            .id = QStringLiteral("quotations"),
            .emptyIcon = QStringLiteral("request_quote"),
            .emptyTitle = QStringLiteral("No quotations"),
            .emptyMessage = QStringLiteral("On Sell, add items, then pick Quotation before you save."),
            .onTap = [this](const Json& row, int) { startDetached(open(asStr(row.value("uid", Json())))); }});

    auto* col = new QVBoxLayout(body());
    col->setContentsMargins(16, 12, 16, 0);
    col->setSpacing(10);
    col->addWidget(m_search);
    col->addLayout(chips);
    col->addWidget(m_list, 1);

    m_floatNew = new KitButton(QStringLiteral("New quotation"), QStringLiteral("add"), [](const QWidget*) {
        ButtonStyle s = amberButtonStyle({0, 52});
        s.radius = -1;
        return s;
    });
    // The floating button is parented to the page but is in no layout, so placeFloating has to
    // position it on each resize and sync.
    m_floatNew->setParent(this);
    m_floatNew->setOnPressed([this] { _new(); });
    // A switch between the wide and narrow layouts re-runs sync, so at most one New button is
    // visible.
    onWideChanged(this, [this](bool) { sync(); });
    retranslate();
    sync();
}

// With no onNew callback neither New button appears, even when the user holds the permission.
bool QuotationsScreen::mayStart() const { return m_onNew && Session::instance().can(perm::quotationsAdd()); }

void QuotationsScreen::retranslate() {
    static const QStringList labels{QStringLiteral("Open"), QStringLiteral("Sold"), QStringLiteral("All")};
    // Labels are matched to chips by index, so this list, statusCodes and the chips must all keep
    // three entries in the same order.
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips[i]->setText(kasro::tr(labels[i]));
        m_chips[i]->updateGeometry();
    }
    m_search->setHint(QStringLiteral("Quote no, customer or phone"));
}

void QuotationsScreen::sync() {
    for (int i = 0; i < m_chips.size(); ++i) m_chips[i]->setChecked(statusCodes()[i] == m_status);
    const bool wide = isWideLayout(this);
    m_barNew->setVisible(mayStart() && wide);
    m_floatNew->setVisible(mayStart() && !wide);
    placeFloating();
}

void QuotationsScreen::resizeEvent(QResizeEvent* event) {
    PageFrame::resizeEvent(event);
    placeFloating();
}

void QuotationsScreen::placeFloating() {
    // The button is at least 52 px high and sits 16 px from the bottom-right corner. It is raised
    // so the list never covers it.
    const QSize s = m_floatNew->sizeHint().expandedTo(QSize(0, 52));
    m_floatNew->setGeometry(width() - s.width() - 16, height() - s.height() - 16, s.width(), s.height());
    m_floatNew->raise();
}

PagedView::Loader QuotationsScreen::loaderFor(QString q, QString status) {
    // q and status are captured by value, so a built loader keeps them; a later change needs a new
    // loader.
    return [q, status](int limit, qint64 offset) {
        return PageResult::get(QStringLiteral("/quotations"),
                               {{QStringLiteral("q"), q}, {QStringLiteral("status"), status}}, limit, offset);
    };
}

// A new search or filter is a new query: the first page again, older answers dropped.
void QuotationsScreen::restart() { m_list->restart(loaderFor(m_q, m_status)); }

void QuotationsScreen::_new() {
    if (!m_onNew) return;
    // The bill book is asked to start a quote first, then this page stack goes back to its first
    // page, and only then does the callback run.
    BillBook::startQuoteIfAllowed();
    if (PageStack* stack = PageStack::forContext(this)) stack->popToFirst();
    m_onNew();
}

QCoro::Task<> QuotationsScreen::open(QString uid) {
    if (uid.isEmpty()) co_return;
    // Opens "sales.quotation" with the uid and waits until it closes. The value it closes with is
    // not used, and this method does not reload the list.
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("sales.quotation"), Json{{"uid", toStd(uid)}});
    co_await std::move(opening);
}

}  // namespace kasro

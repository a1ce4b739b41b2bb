/*
 * Builds the Suppliers list page: a search field over a paged list fetched from "/suppliers" in
 * pages of 50, with a header that counts the matches and shows how much the shop owes overall. A
 * stacked layout shows either that page or a no-access body, and sync() picks between them from
 * the suppliers permission on every Session change and wide/narrow switch. Typing trims the query
 * and restarts the list with a new loader that carries it; each data arrival passes through
 * apply(), which reads the "owed" sum and refreshes the total bar. A static painter draws each
 * row, a tap opens SupplierDetailScreen on the page stack, and the bar button or floating button,
 * depending on width, opens the add-supplier sheet.
 */
#include "screens/suppliers/suppliers_screen.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/common/record_sheet.h"
#include "screens/common/supplier_sheets.h"
#include "screens/suppliers/supplier_detail_screen.h"
#include "widgets/floating_button.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"
#include "widgets/stock_kit.h"
#include "widgets/tone.h"

namespace kasro {

namespace suppliers_screen {
// A row without "balance" passes an empty Json to asDouble.
double balanceOf(const Json& row) { return asDouble(row.value("balance", Json())); }
}  // namespace suppliers_screen

// The phone is trimmed and left out when blank, so a supplier with no phone shows only "3
// purchase(s)"; the parts are joined with " · ".
QString SuppliersScreen::subtitle(const Json& row) {
    const Json none;
    QStringList parts;
    const QString phone = asStr(row.value("phone", none)).trimmed();
    if (!phone.isEmpty()) parts << phone;
    parts << kasro::tr(QStringLiteral("{count} purchase(s)"), Json{{"count", asInt(row.value("purchases", none))}});
    return parts.join(QStringLiteral(" · "));
}

// An empty result is what makes the painter draw the amount spent instead of a warning pill.
QString SuppliersScreen::oweText(const Json& row, const QString& currency) {
    const double balance = suppliers_screen::balanceOf(row);
    if (!Money::owes(balance)) return {};
    return kasro::tr(QStringLiteral("Owe {amount}"), Json{{"amount", toStd(Fmt::money(balance, currency))}});
}

// Only a total of exactly 1 takes the singular; 0 reads "0 suppliers".
QString SuppliersScreen::countText(qint64 total) {
    if (total == 1) return kasro::tr(QStringLiteral("1 supplier"));
    return kasro::tr(QStringLiteral("{n} suppliers"), Json{{"n", toStd(Fmt::number(double(total)))}});
}

// setQuery and sync both write this title again, so it follows the current query.
QString SuppliersScreen::emptyTitle(const QString& query) {
    return query.isEmpty() ? QStringLiteral("No suppliers yet") : QStringLiteral("No match");
}

// Rows have a fixed height of 40: a 21 px name line above a 19 px subtitle line.
RowPainter SuppliersScreen::painter() {
    return RowPainter{
        .height = [](const Json&, int) { return 40; },
        .paint =
            [](QPainter& p, const QRect& r, const Json& row, const RowPaintState&) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                const QString currency = Session::instance().currency();
                // The 38 px badge is centred vertically, so its top sits 19 px above the row's
                // centre.
                const QRectF badge(r.left(), r.center().y() - 19, 38, 38);
                paintIconBadge(p, badge, QStringLiteral("local_shipping"), 21, toneBg(Tone::ok), toneFg(Tone::ok));
                const QString owe = oweText(row, currency);
                // rightW is the width kept free on the right, either the pill's width or the spent
                // text's width plus 2; the name and subtitle are elided to fit what remains.
                int rightW = 0;
                if (!owe.isEmpty()) {
                    rightW = tonePillWidth(owe);
                    paintTonePill(p, QRectF(r.right() - rightW + 1, r.center().y() - 12, rightW, 24), owe, Tone::warn);
                } else {
                    const QString spent = Fmt::moneyWhole(row.value("spent", Json()), currency);
                    p.setFont(uiFont(14, 700));
                    p.setPen(AppColors::ink());
                    rightW = QFontMetrics(p.font()).horizontalAdvance(spent) + 2;
                    p.drawText(QRect(r.right() - rightW + 1, r.top(), rightW, r.height()),
                               Qt::AlignRight | Qt::AlignVCenter, spent);
                }
                const int left = r.left() + 38 + 12;
                // Example: with r.left = 0, r.right = 399 and rightW = 80, left = 50 and textW =
                // 399 - 80 - 12 - 50 = 257. max keeps textW at 0 when a narrow row would make it
                // negative.
                const int textW = std::max(0, r.right() - rightW - 12 - left);
                p.setFont(uiFont(14.5, 700));
                p.setPen(AppColors::ink());
                p.drawText(QRect(left, r.top(), textW, 21), Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetrics(p.font()).elidedText(asStr(row.value("name", Json())), Qt::ElideRight, textW));
                p.setFont(uiFont(12.5, 400));
                p.setPen(AppColors::muted());
                p.drawText(QRect(left, r.top() + 21, textW, 19), Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetrics(p.font()).elidedText(subtitle(row), Qt::ElideRight, textW));
                // This pairs with save() at the top, so the font, pen and antialiasing set here do
                // not carry over to the next row.
                p.restore();
            }};
}

SuppliersScreen::SuppliersScreen(QWidget* parent) : PageFrame(QStringLiteral("Suppliers"), parent) {
    setObjectName(QStringLiteral("suppliersScreen"));
    m_stack = new QStackedLayout(body());
    m_noAccess = new _NoAccessBody(QStringLiteral("Suppliers"));
    m_stack->addWidget(m_noAccess);
    // Button callbacks and detached tasks can outlive the screen, so the lambdas check the
    // QPointer before they use it.
    QPointer<SuppliersScreen> self(this);
    auto add = [self] {
        if (self) startDetached(self->_add());
    };
    // The bar button and the floating button share this one add callback.
    m_add = new WebButton(QStringLiteral("Add supplier"), QStringLiteral("add"), add);
    bar()->addAction(m_add);

    m_page = new QWidget;
    auto* col = new QVBoxLayout(m_page);
    col->setContentsMargins(12, 12, 12, 0);
    col->setSpacing(10);
    m_search = new SearchField(QStringLiteral("Search name, phone or email"));
    connect(m_search, &SearchField::changed, this, [this](const QString& q) { setQuery(q); });
    col->addWidget(new Constrained(m_search));
    // The 88 px bottom inset leaves room under the last row, where the floating button sits on
    // narrow layouts.
    m_list = new PagedList(loader(), painter(),
                           PagedListOptions{.pageSize = 50,
                                            .id = QStringLiteral("suppliers"),
                                            .emptyIcon = QStringLiteral("local_shipping"),
                                            .emptyTitle = emptyTitle(m_query),
                                            .insets = QMargins(0, 0, 0, 88),
                                            .onTap = [self](const Json& row, int) {
                                                if (self) startDetached(self->_open(asStr(row.value("uid", Json()))));
                                            }});
    m_totalBox = new QWidget;
    auto* totalCol = new QVBoxLayout(m_totalBox);
    totalCol->setContentsMargins(0, 0, 0, 8);
    // The colour lambda reads m_owed each time the bar paints: amber while the shop owes anything,
    // teal otherwise. apply() calls update() so a change repaints.
    m_total = new TotalBar(
        QString(), QString(), [this] { return Money::owes(m_owed) ? AppColors::amber100() : AppColors::teal50(); },
        &AppColors::amberInk);
    m_total->setObjectName(QStringLiteral("suppliersTotal"));
    totalCol->addWidget(m_total);
    // The total box scrolls as the list's header; apply() drops its bottom margin to 0 when there
    // are no rows.
    m_list->setHeader(m_totalBox);
    m_list->setOnData([this](const PagedData& d) { apply(d); });
    col->addWidget(m_list, 1);
    m_stack->addWidget(m_page);
    m_fab = new FloatingButton(QStringLiteral("Supplier"), QStringLiteral("add"), add, m_page);

    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    onWideChanged(this, [this](bool) { sync(); });
    retranslate();
    // retranslate() calls apply() with the list's current data, which fills in the total bar
    // before the first page arrives.
    sync();
}

bool SuppliersScreen::allowed() const { return Session::instance().can(perm::suppliers()); }
bool SuppliersScreen::mayAdd() const { return Session::instance().can(perm::suppliersAdd()); }
bool SuppliersScreen::owesAny() const { return Money::owes(m_owed); }

// The search text travels only as a query value.
PagedView::Loader SuppliersScreen::loader() const {
    const QString q = m_query;
    return [q](int limit, qint64 offset) {
        return PageResult::get(QStringLiteral("/suppliers"), {{QStringLiteral("q"), q}}, limit, offset);
    };
}

void SuppliersScreen::setQuery(const QString& query) {
    const QString q = query.trimmed();
    // The comparison is made after trimming, so typing "abc " after "abc" does not restart the
    // list.
    if (q == m_query) return;
    m_query = q;
    // The search box is only written to when its text differs; if that write emits changed again,
    // the equality check above ends the repeat.
    if (m_search->text().trimmed() != q) m_search->setText(q);
    m_list->emptyState()->titleLabel()->setText(emptyTitle(m_query));
    m_list->restart(loader());
}

void SuppliersScreen::apply(const PagedData& d) {
    // With no result, or no "owed" sum in it, the owed amount is 0 and the "You owe" value stays
    // empty.
    m_owed = d.result ? d.result->sum(QStringLiteral("owed")).value_or(0) : 0;
    const bool rows = !d.rows().empty();
    m_total->setVisible(rows);
    m_totalBox->layout()->setContentsMargins(0, 0, 0, rows ? 8 : 0);
    // countText already translates, so the label must not translate its text a second time.
    m_total->labelText()->setTranslated(false);
    m_total->labelText()->setText(countText(d.total));
    m_total->setValue(Money::owes(m_owed)
                          ? kasro::tr(QStringLiteral("You owe {amount}"),
                                      Json{{"amount", toStd(Fmt::money(m_owed, Session::instance().currency()))}})
                          : QString());
    m_total->update();
    m_total->card()->update();
    // The header's height can change with the bar's visibility and margin, so the list is laid out
    // again.
    m_list->list()->relayout();
}

void SuppliersScreen::retranslate() {
    m_search->setHint(QStringLiteral("Search name, phone or email"));
    apply(m_list->data());
}

void SuppliersScreen::sync() {
    const bool ok = allowed();
    const bool wide = isWideLayout(this);
    // The cast gives both arms of the conditional the same pointer type.
    m_stack->setCurrentWidget(ok ? m_page : static_cast<QWidget*>(m_noAccess));
    // Wide layouts get the bar button and narrow ones the floating button; both also need the add
    // permission.
    m_add->setVisible(ok && wide && mayAdd());
    m_fab->setVisible(ok && !wide && mayAdd());
    // raise() puts the floating button above its sibling widgets on the page, including the list.
    if (m_fab->isVisible()) m_fab->raise();
    m_list->emptyState()->titleLabel()->setText(emptyTitle(m_query));
}

QCoro::Task<> SuppliersScreen::_add() {
    // The permission is checked again because it may have changed after the button was shown.
    if (!mayAdd()) co_return;
    auto adding = addSupplierSheet(this);
    co_await adding;
}

QCoro::Task<> SuppliersScreen::_open(QString uid) {
    if (uid.isEmpty()) co_return;
    PageStack* stack = PageStack::forContext(this);
    // There is no stack when the screen is not inside a PageStack; the tap then does nothing.
    if (!stack) co_return;
    auto opening = stack->open(new SupplierDetailScreen(uid));
    co_await opening;
}

}  // namespace kasro

/*
 * Shared pieces of the accounts screens: a notice that follows AccountsApi::showingLocal(), a
 * scrolling frame with pull-to-refresh, money texts in the session currency, an account's money
 * kind and type label, the dialog head and the pickers' first day. The frame stacks a hidden
 * spinner, then a width-constrained column holding the notice and the caller's blocks. Its content
 * is kept one pixel taller than the view so that a pull is always possible.
 */
#include "screens/accounts/accounts_kit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/records.h"
#include "core/theme.h"
#include "data/accounts_api.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/layout.h"
#include "widgets/page_stack.h"
#include "widgets/pull_refresh.h"

namespace kasro {

// ---- the local-figures notice

_LocalNote::_LocalNote(QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_box = new NoticeBox(QStringLiteral("No internet: these figures are worked out from the records on this device. "
                                         "Entries made online are not included until you are back online."),
                          Tone::warn, {.icon = QStringLiteral("cloud_off")});
    col->addWidget(m_box);
    // The signal's flag is ignored: sync reads the current value again, so the notice follows each
    // change without a reload.
    connect(&AccountsApi::showingLocal(), &LocalFigures::changed, this, [this](bool) { sync(); });
    sync();
}

void _LocalNote::sync() { setVisible(AccountsApi::showingLocal().value()); }

// ---- the section frame

_SectionList::_SectionList(const QList<QWidget*>& blocks, Refresh refresh, QWidget* parent)
    : QScrollArea(parent), m_refresh(std::move(refresh)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    m_inner = new QWidget;
    m_inner->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(m_inner);
    outer->setContentsMargins(16, 12, 16, 0);
    outer->setSpacing(0);
    m_spinner = new Spinner(22, 2.5, &AppColors::teal800);
    // Hidden until a pull; pullToRefresh shows it and hides it once the refresh task completes.
    m_spinner->hide();
    outer->addWidget(m_spinner, 0, Qt::AlignHCenter);
    auto* column = new QWidget;
    m_col = new QVBoxLayout(column);
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(12);
    // The notice always sits first in the column, above the caller's blocks.
    m_note = new _LocalNote;
    m_col->addWidget(m_note);
    for (QWidget* block : blocks) m_col->addWidget(block);
    outer->addWidget(new Constrained(column));
    outer->addStretch(1);
    setWidget(m_inner);
    // Each pull starts the refresh as a detached task; pullToRefresh itself drops a pull while
    // another is still running.
    new PullToRefresh(this, [this] { startDetached(pullToRefresh()); });
    // A switch between wide and narrow changes bottomSpace, so the margins are fitted again.
    onWideChanged(this, [this](bool) { fit(); });
    fit();
}

int _SectionList::bottomSpace() const { return isWideLayout(this) ? 20 : 96; }

void _SectionList::fit() {
    auto* outer = static_cast<QVBoxLayout*>(m_inner->layout());
    QMargins m = outer->contentsMargins();
    m.setBottom(bottomSpace());
    outer->setContentsMargins(m);
    // One pixel taller than the view: a short section still scrolls, so it can be pulled.
    m_inner->setMinimumHeight(viewport()->height() + 1);
}

void _SectionList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fit();
}

QCoro::Task<> _SectionList::pullToRefresh() {
    // A pull while one runs, or on a frame built without a refresh, does nothing.
    if (m_refreshing || !m_refresh) co_return;
    QPointer<_SectionList> self(this);
    m_refreshing = true;
    m_spinner->show();
    auto running = m_refresh();
    co_await std::move(running);
    // The frame may be deleted while the refresh is awaited; this guard keeps the flag and spinner
    // from being touched then.
    if (!self) co_return;
    m_refreshing = false;
    m_spinner->hide();
}

// The context argument is unused and the frame is created without a parent.
_SectionList* _sectionList(QWidget*, const QList<QWidget*>& blocks, _SectionList::Refresh refresh) {
    return new _SectionList(blocks, std::move(refresh));
}

// ---- money and labels

QString _cur() { return Session::instance().currency(); }

QString _money(const Json& value) { return Fmt::money(value, _cur()); }

QString _money(double value) { return _money(Json(value)); }

std::optional<QColor> _redIfNegative(const Json& value) {
    // Money::negative decides what counts as below zero, on the value read as a double.
    if (Money::negative(asDouble(value))) return AppColors::redInk();
    return std::nullopt;
}

QCoro::Task<> _push(QWidget* context, QWidget* page) {
    PageStack* stack = PageStack::forContext(context);
    auto opening = stack->open(page);
    co_await std::move(opening);
}

QString moneyKindOf(const Json& account) {
    // An account that does not hold money gives the empty text, whatever its money_kind says.
    if (!asBool(account.value("is_money", Json()))) return {};
    const QString kind = asStr(account.value("money_kind", Json()));
    if (kind == QLatin1String("cash") || kind == QLatin1String("bank")) return kind;
    // A missing or unknown money_kind falls back on the code: "1001" counts as cash, any other
    // code as bank. Example: is_money true, money_kind "wallet", code "1200" gives "bank".
    return asStr(account.value("code", Json())) == QLatin1String("1001") ? QStringLiteral("cash")
                                                                         : QStringLiteral("bank");
}

QString typeLabel(const QString& type) {
    if (type == QLatin1String("asset")) return QStringLiteral("Assets");
    if (type == QLatin1String("liability")) return QStringLiteral("Liabilities");
    if (type == QLatin1String("equity")) return QStringLiteral("Equity");
    if (type == QLatin1String("income")) return QStringLiteral("Income");
    if (type == QLatin1String("expense")) return QStringLiteral("Expenses");
    return type;
}

_DialogHead::_DialogHead(const Icon& icon, ColorFn color, const QString& title, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(10);
    m_icon = new IconGlyph(icon, 24, std::move(color));
    m_title = new KitText(title, TextStyle{18, 800, 0, 0, &AppColors::ink});
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
}

void _DialogHead::set(const Icon& icon, ColorFn color, const QString& title) {
    m_icon->setIconName(icon);
    m_icon->setColor(std::move(color));
    m_title->setText(title);
}

QDate _today() { return Clock::now().date(); }

QDate _firstPickDay() { return QDate(_today().year() - 10, 1, 1); }

}  // namespace kasro

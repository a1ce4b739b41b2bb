/*
 * Builds the Accounts page one section at a time, with the accounts permission read once at
 * construction. Without it the page shows only a no-access state and later calls return early;
 * with it, a heading box sits above the section's view, which setSection swaps. sync keeps the
 * bar, heading title and subtitle in step with the section, tab and layout width, running on
 * construction, on each show and on each change of width.
 */
#include "screens/accounts/accounts_screen.h"

#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/perms.h"
#include "core/theme.h"
#include "screens/accounts/chart_view.h"
#include "screens/accounts/expenses_view.h"
#include "screens/accounts/journal_view.h"
#include "screens/accounts/loans_view.h"
#include "screens/accounts/overview_view.h"
#include "screens/accounts/statements_view.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace {
// Only the three statement tabs have a title; any other tab gives the empty text, which titleFor
// turns into "Statements".
QString accTabTitle(const QString& tab) {
    if (tab == QLatin1String("pl")) return QStringLiteral("Profit and loss");
    if (tab == QLatin1String("bs")) return QStringLiteral("Balance sheet");
    if (tab == QLatin1String("tb")) return QStringLiteral("Trial balance");
    return {};
}

}  // namespace

QString AccountsScreen::titleFor(const QString& section, const QString& tab) {
    if (section == QLatin1String("expenses")) return QStringLiteral("Expenses");
    if (section == QLatin1String("loans")) return QStringLiteral("Loans");
    if (section == QLatin1String("chart")) return QStringLiteral("Chart of accounts");
    if (section == QLatin1String("journal")) return QStringLiteral("Journal");
    if (section == QLatin1String("statements")) {
        const QString t = accTabTitle(tab);
        return t.isEmpty() ? QStringLiteral("Statements") : t;
    }
    // Any unknown section, "overview" included, takes the overview's title; subtitleFor does the
    // same for its subtitle.
    return QStringLiteral("Overview");
}

QString AccountsScreen::subtitleFor(const QString& section) {
    if (section == QLatin1String("expenses")) return QStringLiteral("Rent, bills, salaries and other shop costs");
    if (section == QLatin1String("loans"))
        return QStringLiteral("Money you borrowed or lent, and what is left to pay back");
    if (section == QLatin1String("chart")) return QStringLiteral("Every account in your books, grouped by type");
    if (section == QLatin1String("journal")) return QStringLiteral("Every debit and credit, grouped by event");
    if (section == QLatin1String("statements"))
        return QStringLiteral("Profit and loss, balance sheet and trial balance");
    return QStringLiteral("Money, udhaar, payable, stock and profit from your books");
}

AccountsScreen::AccountsScreen(const QString& section, const QString& tab, QWidget* parent)
    : PageFrame(QStringLiteral("Accounts"), parent),
      m_section(section),
      m_tab(tab),
      m_allowed(Session::instance().can(perm::accounts())) {
    m_col = new QVBoxLayout(body());
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(0);
    if (!m_allowed) {
        // Nothing is loaded without the right.
        m_noAccess = new EmptyState(QStringLiteral("lock_outline"), QStringLiteral("No access"),
                                    QStringLiteral("Ask the owner to give you the Accounts permission."));
        m_col->addWidget(m_noAccess, 1);
        return;
    }
    m_headBox = new QWidget;
    auto* headCol = new QVBoxLayout(m_headBox);
    headCol->setContentsMargins(24, 20, 24, 0);
    // The head starts empty; sync fills in its title and subtitle.
    m_head = new PageHead(QString(), QString(), {}, QMargins(0, 0, 0, 8));
    headCol->addWidget(m_head);
    m_col->addWidget(m_headBox);
    setSection(m_section);
    onWideChanged(this, [this](bool) { sync(); });
}

void AccountsScreen::setSection(const QString& section) {
    if (!m_allowed) return;
    m_section = section;
    // Asked from inside the old view's own click: it goes once the click is over.
    if (m_view) {
        // Taken out of the layout at once, so the new view alone fills the space while the old one
        // waits for deletion.
        m_col->removeWidget(m_view);
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = _body(section);
    m_col->addWidget(m_view, 1);
    sync();
}

// Any unknown section falls through to the overview, the only view given a way to change section.
QWidget* AccountsScreen::_body(const QString& section) {
    if (section == QLatin1String("statements")) return new _StatementsView(m_tab);
    if (section == QLatin1String("loans")) return new _LoansView;
    if (section == QLatin1String("chart")) return new ChartView;
    if (section == QLatin1String("journal")) return new JournalView;
    if (section == QLatin1String("expenses")) return new ExpensesView;
    // The callback holds a guarded pointer, so a tap after the page is gone does nothing.
    QPointer<AccountsScreen> self(this);
    return new _OverviewView([self](const QString& key) {
        if (self) self->setSection(key);
    });
}

// Both casts give null when the view shown is of another kind, or when there is no view at all
// without access.
_OverviewView* AccountsScreen::overview() const { return qobject_cast<_OverviewView*>(m_view); }

ExpensesView* AccountsScreen::expenses() const { return qobject_cast<ExpensesView*>(m_view); }

QList<WebButton*> AccountsScreen::addButtons() const {
    if (_OverviewView* o = overview()) return o->addButtons();
    return {};
}

void AccountsScreen::showEvent(QShowEvent* event) {
    PageFrame::showEvent(event);
    sync();
}

void AccountsScreen::sync() {
    if (!m_allowed) {
        // Without access the bar always shows the plain page title; the heading box and head do
        // not exist then.
        bar()->setTitle(QStringLiteral("Accounts"));
        bar()->show();
        return;
    }
    // The tab counts only in the statements section, so a stray tab cannot change another
    // section's title.
    const QString title = titleFor(m_section, m_section == QLatin1String("statements") ? m_tab : QString());
    const bool wide = isWideLayout(this);
    // A page pushed over another (outside the shell) keeps its bar: it holds the way back.
    bar()->setVisible(!wide || !ShellNav::of(this));
    bar()->setTitle(title);
    // The heading box shows only on wide layouts; on narrow ones the bar alone carries the title.
    m_headBox->setVisible(wide);
    m_head->setTitle(title);
    m_head->setSubtitle(subtitleFor(m_section));
}

}  // namespace kasro

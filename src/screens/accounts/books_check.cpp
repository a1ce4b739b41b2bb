/*
 * Shows the result of the books check that the overview hands in. For the owner role only, it also
 * adds a button that rebuilds the books on the server. sync() deletes the content widget and
 * builds a fresh one at the top of the column whenever the check or the busy flag changes, so the
 * rebuild button stays below it. A rebuild asks for confirmation, posts to /accounts/rebuild, and
 * shows a toast based on the answer's balanced flag. It then awaits onDone when one was given.
 */
#include "screens/accounts/books_check.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/money.h"
#include "core/records.h"
#include "core/theme.h"
#include "data/api_client.h"
#include "screens/accounts/account_links.h"
#include "screens/accounts/accounts_kit.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/stock_kit.h"

namespace kasro {

_BooksCheck::_BooksCheck(Json check, OnDone onDone, QWidget* parent)
    : QWidget(parent), m_check(std::move(check)), m_onDone(std::move(onDone)) {
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(10);
    // Only the owner role gets the rebuild button. For other roles m_rebuild stays null and sync
    // skips it.
    if (Session::instance().role() == QLatin1String("owner")) {
        QPointer<_BooksCheck> self(this);
        m_rebuild = new KitButton(QStringLiteral("Rebuild books from records"), QStringLiteral("refresh"),
                                  std::function<ButtonStyle(const QWidget*)>(&outlinedButtonStyle));
        // The handler holds a QPointer, so a press after deletion does nothing. The busy test
        // stops a second rebuild from starting while one is running.
        m_rebuild->setOnPressed([self] {
            if (self && !self->m_busy) startDetached(self->_rebuild());
        });
        m_col->addWidget(m_rebuild, 0, Qt::AlignLeft);
    }
    sync();
}

void _BooksCheck::setCheck(Json check) {
    m_check = std::move(check);
    sync();
}

// Builds one status line: a tick or cross icon beside a title in ink or red, with a muted detail
// line under it.
QWidget* _BooksCheck::_row(bool ok, const QString& title, const QString& text) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new IconGlyph(ok ? QStringLiteral("check_circle") : QStringLiteral("cancel"), 24,
                               ok ? ColorFn(&AppColors::good) : ColorFn(&AppColors::redInk)),
                 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitText(title, TextStyle{15, 700, 0, 0, ok ? ColorFn(&AppColors::ink) : &AppColors::redInk}));
    auto* line = _dataText(text, TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    texts->addWidget(line);
    h->addLayout(texts, 1);
    return row;
}

// Builds one party's block from its part of the check. It shows a match pill from the matches
// flag, the books, records and saved figures, and the unlinked figure with its note only when that
// figure is not zero.
QWidget* _BooksCheck::_party(const QString& title, const Json& block, const QString& savedLabel, const QString& note) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new Divider);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 10, 0, 4);
    head->addWidget(new KitText(title, TextStyle{14, 700}), 1);
    const bool matches = asBool(fieldOf(block, "matches"));
    head->addWidget(new Pill(matches ? QStringLiteral("Matches") : QStringLiteral("Does not match"),
                             matches ? Tone::ok : Tone::bad));
    col->addLayout(head);
    col->addWidget(new InfoRow(QStringLiteral("In the books"), _money(fieldOf(block, "ledger"))));
    col->addWidget(new InfoRow(QStringLiteral("In the records"), _money(fieldOf(block, "records"))));
    // The receivable block carries customers and the payable block carries suppliers. Whichever
    // one is present is shown, with customers tried first.
    const Json saved =
        fieldOf(block, "customers").is_null() ? fieldOf(block, "suppliers") : fieldOf(block, "customers");
    col->addWidget(new InfoRow(savedLabel, _money(saved)));
    const Json unassigned = fieldOf(block, "unassigned");
    // Compared with Money::same rather than ==. The unlinked row and its note appear only when
    // that helper says the amount differs from zero.
    if (!Money::same(asDouble(unassigned), 0)) {
        col->addWidget(new InfoRow(QStringLiteral("Not linked to anyone"), _money(unassigned)));
        auto* n = new KitText(note, TextStyle{12, 400, 0, 0, &AppColors::muted});
        n->setFit(KitText::Fit::Wrap);
        col->addWidget(n);
    }
    return box;
}

void _BooksCheck::sync() {
    // The old content (null on the first call, which delete ignores) is deleted, and that also
    // removes it from the layout. The new content goes in at index 0, so it sits above the rebuild
    // button.
    delete m_content;
    m_content = new QWidget;
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    // Anything that is not an object, or an empty map, shows the could-not-load line in place of
    // the figures.
    if (!m_check.is_object() || m_check.empty()) {
        col->addWidget(new KitText(QStringLiteral("The books check could not be loaded."),
                                   TextStyle{13, 400, 0, 0, &AppColors::muted}));
    } else {
        const bool balanced = asBool(fieldOf(m_check, "balanced"));
        // The detail line reads both totals, e.g. Debits 1,200, credits 1,200 for a balanced
        // check.
        col->addWidget(_row(balanced, balanced ? QStringLiteral("Balanced") : QStringLiteral("Not balanced"),
                            kasro::tr(QStringLiteral("Debits {debit}, credits {credit}"),
                                      Json{{"debit", toStd(_money(fieldOf(m_check, "total_debit")))},
                                           {"credit", toStd(_money(fieldOf(m_check, "total_credit")))}})));
        col->addWidget(_party(QStringLiteral("Customers udhaar"), fieldOf(m_check, "receivable"),
                              QStringLiteral("Saved customers"),
                              QStringLiteral("Udhaar on walk-in bills or on customers that were removed. It is still "
                                             "owed to the shop.")));
        col->addWidget(_party(QStringLiteral("Suppliers payable"), fieldOf(m_check, "payable"),
                              QStringLiteral("Saved suppliers"),
                              QStringLiteral("Payable on purchases with no supplier or a removed supplier. It is still "
                                             "owed.")));
        auto* foot = new KitText(QStringLiteral("Every sale, payment and purchase posts a debit and an equal credit, "
                                                "so debits always equal credits."),
                                 TextStyle{12, 400, 0, 0, &AppColors::muted});
        foot->setFit(KitText::Fit::Wrap);
        col->addWidget(foot);
    }
    m_col->insertWidget(0, m_content);
    // The button's busy look follows m_busy. setCheck keeps m_busy, so a reload during a rebuild
    // leaves the button disabled.
    if (m_rebuild) {
        m_rebuild->setBusy(m_busy);
        m_rebuild->setEnabled(!m_busy);
    }
}

QCoro::Task<> _BooksCheck::_rebuild() {
    QPointer<_BooksCheck> self(this);
    auto asking = confirmDialog(
        this, QStringLiteral("Rebuild the books?"),
        QStringLiteral("Every sale, payment, purchase, supplier payment, opening balance and stock change is posted "
                       "again from your records. Your own entries (expenses, income, transfers, journal entries) stay "
                       "as they are."),
        QStringLiteral("Rebuild"));
    const bool yes = co_await std::move(asking);
    // Both self and busy are checked again after the dialog, because the card may be gone or a
    // rebuild may have started while the question was open.
    if (!self || !yes || m_busy) co_return;
    // busy is set and drawn before the post, so the button stays disabled for its whole length.
    m_busy = true;
    sync();
    const std::function<QCoro::Task<Json>()> request = [] {
        return ApiClient::instance().post(QStringLiteral("/accounts/rebuild"), Json::object());
    };
    auto call = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await std::move(call);
    // If the card was deleted during the post, nothing more is touched. Otherwise busy is cleared
    // whether or not the call succeeded.
    if (!self) co_return;
    m_busy = false;
    sync();
    // With no answer there is no toast and onDone does not run.
    if (!answer) co_return;
    showToast(this, asBool(fieldOf(*answer, "balanced")) ? QStringLiteral("Books rebuilt and balanced")
                                                         : QStringLiteral("Books rebuilt. Please check the result."));
    // onDone runs only after a rebuild that got an answer, and it is awaited, so this task ends
    // after it.
    if (m_onDone) {
        auto done = m_onDone();
        co_await std::move(done);
    }
}

}  // namespace kasro

/*
 * Shows one account's ledger for a period: a header, range chips, a card of opening, debit, credit
 * and closing figures, and the book lines in a LocalPager inside a scroll area. Each period is
 * read by one request through a LiveView. The answer is folded when it holds the account's own
 * opening line and is kept as a shared LedgerAnswer. take() stores it and sync() fills every
 * figure from it. A range change builds a new LiveView, while an account change renews the view in
 * place and blanks the statement until the answer comes. Print and share use the shown answer with
 * the period saved alongside it.
 */
#include "screens/accounts/ledger_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/ledger_pdf.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/books.h"
#include "screens/accounts/account_form.h"
#include "screens/accounts/accounts_kit.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/range_chips.h"
#include "widgets/shell_nav.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// Whether the lines hold the account's own opening line (only then is the answer folded: folding
// copies the whole answer).
bool holdsOwnOpening(const Json& answer, qint64 accountId) {
    // The books write an account's own opening line only for an opening balance other than 0: an
    // answer whose account opened at 0 holds none, and its lines (thousands) need no look.
    const Json& openedAt = fieldOf(fieldOf(answer, "account"), "opening_balance");
    // Only a numeric zero skips the scan. A missing or non-numeric opening balance still falls
    // through to looking at the lines.
    if (openedAt.is_number() && openedAt.get<double>() == 0) return false;
    const Json& lines = fieldOf(answer, "lines");
    return lines.is_array() && std::any_of(lines.begin(), lines.end(),
                                           [accountId](const Json& l) { return Books::isOwnOpening(l, accountId); });
}

Json folded(Json answer, qint64 accountId) {
    // A non-object answer becomes an empty object, so later field reads yield empty values instead
    // of failing.
    if (!answer.is_object()) return Json::object();
    if (holdsOwnOpening(answer, accountId)) return Books::foldOwnOpening(answer, accountId);
    return answer;
}

// One request for the whole period; the lines are paged in memory.
QCoro::Task<LedgerAnswer> loadLedger(qint64 accountId, QString from, QString to) {
    auto reading = ApiClient::instance().get(QStringLiteral("/accounts/ledger/") + QString::number(accountId),
                                             {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}});
    Json answer = co_await reading;
    // Folding happens inside the load, before the answer is wrapped, so the screen only ever holds
    // folded answers.
    co_return _keepLedger(folded(std::move(answer), accountId));
}

// An icon button of the page bar.
KitButton* barIcon(const Icon& icon) {
    // A text-button style with its padding and icon gap removed gives a square 40x40 icon button.
    ButtonStyle style = textButtonStyle(nullptr);
    style.paddingH = 0;
    style.iconGap = 0;
    style.iconPx = 22;
    style.minimumSize = {40, 40};
    style.foreground = &AppColors::ink;
    auto* b = new KitButton(QString(), icon, style);
    b->setFixedSize(40, 40);
    return b;
}

// A static empty object that can be returned by reference when there is no answer or no such line,
// so callers may hold a const Json&.
const Json& none() {
    static const Json empty = Json::object();
    return empty;
}

}  // namespace

LedgerScreen::LedgerScreen(qint64 accountId, QString title, QWidget* header, QString titleKey, QWidget* parent)
    : PageFrame(title.isEmpty() ? QStringLiteral("Ledger") : title, parent),
      m_accountId(accountId),
      m_titleKey(std::move(titleKey)),
      m_ranges(DateRangeChoice::standard()),
      m_range(m_ranges.value(3, DateRangeChoice::allTime())),
      m_header(header) {
    // ---- the bar's actions
    m_print = barIcon(QStringLiteral("print"));
    m_print->setObjectName(QStringLiteral("ledgerPrint"));
    m_print->setOnPressed([this] { startDetached(_print()); });
    m_share = barIcon(QStringLiteral("share"));
    m_share->setObjectName(QStringLiteral("ledgerShare"));
    m_share->setOnPressed([this] { startDetached(_share()); });
    auto* barRow = static_cast<QBoxLayout*>(bar()->layout());
    barRow->addWidget(m_print, 0, Qt::AlignVCenter);
    barRow->addWidget(m_share, 0, Qt::AlignVCenter);

    // ---- the statement column
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(new _LocalNote);

    // With a caller's header, a statement title row named by m_titleKey follows it. Otherwise the
    // screen builds its own head with a type badge, the name and code, and an edit button.
    if (header) {
        col->addWidget(header);
        m_statementRow = new QWidget;
        m_statementRow->setObjectName(m_titleKey);
        auto* st = new QVBoxLayout(m_statementRow);
        st->setContentsMargins(2, 8, 2, 0);
        st->setSpacing(2);
        m_statementTitle = new KitText(QString(), titleMediumStyle());
        // sync writes these texts already translated, so the widgets must not translate them
        // again.
        m_statementTitle->setTranslated(false);
        m_statementSub = new KitText(QString(), TextStyle{13, 400, 0, 0, &AppColors::muted});
        m_statementSub->setTranslated(false);
        st->addWidget(m_statementTitle);
        st->addWidget(m_statementSub);
        col->addWidget(m_statementRow);
    } else {
        m_head = new QWidget;
        auto* row = new QHBoxLayout(m_head);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        m_badge = new IconBadge(QStringLiteral("account_tree"), Tone::neutral, 40);
        row->addWidget(m_badge, 0, Qt::AlignVCenter);
        m_headLine = new TwoLine(QString(), QString());
        m_headLine->setTranslated(false, false);
        row->addWidget(m_headLine, 1);
        ButtonStyle editStyle = outlinedButtonStyle(nullptr);
        editStyle.paddingH = 0;
        editStyle.iconGap = 0;
        editStyle.minimumSize = {40, 40};
        m_edit = new KitButton(QString(), QStringLiteral("edit"), editStyle);
        m_edit->setObjectName(QStringLiteral("editAccount"));
        m_edit->setFixedSize(40, 40);
        m_edit->setOnPressed([this] { startDetached(_editAccount()); });
        row->addWidget(m_edit, 0, Qt::AlignVCenter);
        col->addWidget(m_head);
    }

    m_chips = new RangeChips(m_range, m_ranges, [this](const DateRangeChoice& r) { setRange(r); });
    col->addWidget(m_chips);

    auto* card = new QWidget;
    auto* cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(0, 0, 0, 0);
    cardCol->setSpacing(2);
    const auto redOr = [this](const char* key) -> ColorFn {
        // The colour is looked up from the current answer at paint time. The opening and closing
        // rows turn red for a new negative value without being rebuilt.
        return [this, key] { return _redIfNegative(fieldOf(answer(), key)).value_or(AppColors::ink()); };
    };
    m_opening = new InfoRow(QStringLiteral("Opening balance"), QString(), false, redOr("opening"));
    m_debit = new InfoRow(QStringLiteral("Total debit"), QString());
    m_credit = new InfoRow(QStringLiteral("Total credit"), QString());
    m_closing = new InfoRow(QStringLiteral("Closing balance"), QString(), true, redOr("closing"));
    for (InfoRow* r : {m_opening, m_debit, m_credit}) cardCol->addWidget(r);
    cardCol->addWidget(new Divider);
    cardCol->addWidget(m_closing);
    col->addWidget(new AppCard(card, CardOptions{.insets = QMargins(16, 12, 16, 12)}));

    QPointer<LedgerScreen> self(this);
    m_pager =
        new LocalPager(0,
                       IndexPainter{.height =
                                        [this](int index, int width) {
                                            const Json& all = lines();
                                            // An index past the lines, possible while the count
                                            // and the answer are out of step, paints as an empty
                                            // line instead of reading out of range.
                                            const Json& l = size_t(index) < all.size() ? all[size_t(index)] : none();
                                            return _LineTile{l, true, false}.height(width);
                                        },
                                    .paint =
                                        [this](QPainter& p, const QRect& r, int index, const RowPaintState&) {
                                            const Json& all = lines();
                                            const Json& l = size_t(index) < all.size() ? all[size_t(index)] : none();
                                            _LineTile{l, true, false}.paint(p, r);
                                        }},
                       [self](int index) {
                           // The guard skips the open when the screen is gone by the time the
                           // pager reports the tap.
                           if (self) startDetached(self->_openLine(index));
                       });
    col->addWidget(m_pager);
    m_emptyBox = new QWidget;
    auto* emptyCol = new QVBoxLayout(m_emptyBox);
    emptyCol->setContentsMargins(0, 0, 0, 0);
    m_empty = new EmptyState(QStringLiteral("menu_book"), QStringLiteral("No entries in this period"));
    emptyCol->addWidget(m_empty);
    col->addWidget(m_emptyBox);
    // The spinner at the top of the lines' space, in sight under the statement's figures.
    m_linesLoading = new QWidget;
    auto* waitCol = new QVBoxLayout(m_linesLoading);
    waitCol->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new LoadingView;
    spinner->setFixedHeight(120);
    waitCol->addWidget(spinner);
    waitCol->addStretch(1);
    col->addWidget(m_linesLoading);

    m_scroll = new QScrollArea;
    // The scroll area is handed to each LiveView as its content. That is why it is built before
    // newView.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* pageBox = new QVBoxLayout(page);
    pageBox->setContentsMargins(16, 12, 16, 24);
    pageBox->addWidget(new Constrained(column));
    pageBox->addStretch(1);
    m_scroll->setWidget(page);
    m_scroll->viewport()->setAutoFillBackground(false);

    m_box = new QVBoxLayout(body());
    m_box->setContentsMargins(0, 0, 0, 0);
    // The view starts loading here. sync then shows the spinner and blank figures, because nothing
    // is shown yet.
    newView();
    retranslate();
    sync();
}

QString LedgerScreen::viewKey() const {
    // For example, account 42 gives "led|42|", followed by the range's label and its two dates.
    return QStringLiteral("led|%1|%2|%3|%4")
        .arg(QString::number(m_accountId), m_range.label, m_range.fromYmd(), m_range.toYmd());
}

AsyncView<LedgerAnswer>::Loader LedgerScreen::loader() const {
    // The account and the dates are captured by value, so a later change cannot alter a load
    // already under way.
    return [id = m_accountId, from = m_range.fromYmd(), to = m_range.toYmd()] { return loadLedger(id, from, to); };
}

void LedgerScreen::newView() {
    m_key = viewKey();
    LiveView<LedgerAnswer>* old = m_view;
    // The statement column moves into the new view: the old one, and any answer it still awaits, go.
    m_view = new LiveView<LedgerAnswer>(loader(), m_scroll, [this](const LedgerAnswer& a) { take(a); });
    // The new view is made and added before the old one is deleted, so the scroll area has already
    // moved out of the view being destroyed.
    m_box->addWidget(m_view);
    if (old) {
        m_box->removeWidget(old);
        delete old;
    }
}

void LedgerScreen::setAccount(qint64 accountId) {
    if (accountId == m_accountId) return;
    m_accountId = accountId;
    // A new account always starts again from the default range, and the chips are told so they
    // show it.
    m_range = m_ranges.value(3, DateRangeChoice::allTime());
    m_chips->setValue(m_range);
    // The key is updated now, so choosing the same range again before the answer arrives builds no
    // second view.
    m_key = viewKey();
    // Nothing of the other account is shown, printed, shared or opened while this one loads; the
    // spinner keeps the lines' height so the page below the header stays where it is.
    if (m_pager->isVisible())
        m_linesLoading->setMinimumHeight(m_pager->height());
    else if (m_emptyBox->isVisible())
        m_linesLoading->setMinimumHeight(m_emptyBox->height());
    // The old answer moves into m_before, which leaves m_shown empty so sync blanks the statement.
    // m_before is released in take once the new answer is shown.
    m_before = std::move(m_shown);
    m_shownPeriod.clear();
    // A count of 0 keeps the pager from asking for rows of the old account.
    m_pager->restart(0);
    sync();
    // In place: no spinner over the page and no new layout of it. The answer may come before this
    // returns (a short ledger read while this thread waited for a core), so it is asked last.
    m_view->renewWith(loader());
}

void LedgerScreen::setRange(const DateRangeChoice& range) {
    m_range = range;
    m_chips->setValue(range);
    // An unchanged key means the same account and range, so the current view and answer stay.
    if (viewKey() == m_key) return;
    newView();
    sync();
}

QString LedgerScreen::_period() const {
    if (m_range.isAllTime) return QStringLiteral("All dates");
    // For example, a bounded range reads as the two dates formatted by Fmt::date and joined by "
    // to ".
    return Fmt::date(m_range.fromYmd()) + QStringLiteral(" to ") + Fmt::date(m_range.toYmd());
}

const Json& LedgerScreen::answer() const { return m_shown ? *m_shown : none(); }

const Json& LedgerScreen::lines() const {
    static const Json empty = Json::array();
    const Json& l = fieldOf(answer(), "lines");
    // Lines that are missing or not an array read as an empty array, so counts and indexing stay
    // safe.
    return l.is_array() ? l : empty;
}

// An answer given from outside goes through the same fold and keep as a loaded one.
void LedgerScreen::showLedger(Json answer) { take(_keepLedger(folded(std::move(answer), m_accountId))); }

void LedgerScreen::take(const LedgerAnswer& answer) {
    m_shown = answer;
    // The period is fixed when the answer is taken, so print and share label the document with the
    // range it was loaded for.
    m_shownPeriod = _period();
    m_pager->setCount(int(lines().size()));
    retranslate();
    sync();
    // The previous account's answer is dropped only after the new one is on screen.
    m_before.reset();
}

void LedgerScreen::retranslate() {
    m_print->setToolTip(kasro::tr(QStringLiteral("Print")));
    m_share->setToolTip(kasro::tr(QStringLiteral("Share PDF")));
    if (m_edit) m_edit->setToolTip(kasro::tr(QStringLiteral("Edit account")));
}

void LedgerScreen::sync() {
    const Json& a = answer();
    // Before the first answer the view shows its spinner; between accounts the statement stays blank.
    const bool waiting = !m_shown;
    const Json& account = fieldOf(a, "account");
    const QString name = asStr(fieldOf(account, "name"));
    const QString code = asStr(fieldOf(account, "code"));
    const QString type = asStr(fieldOf(account, "account_type"));
    if (m_statementRow) {
        m_statementTitle->setText(
            waiting ? QString() : kasro::tr(QStringLiteral("Statement: {name}"), Json{{"name", toStd(name)}}));
        m_statementSub->setText(waiting ? QString()
                                        : code + QStringLiteral(" · ") + kasro::tr(QStringLiteral("Ledger")));
    }
    if (m_head) {
        m_badge->setTone(_typeTone(type));
        m_headLine->setTitle(name);
        QString sub = code + QStringLiteral(" · ") + kasro::tr(typeLabel(type));
        const Json& active = fieldOf(account, "active");
        // Only an "active" field that is present and false adds "Archived". A missing field does
        // not.
        if (!active.is_null() && !asBool(active)) sub += QStringLiteral(" · ") + kasro::tr(QStringLiteral("Archived"));
        m_headLine->setSubtitle(sub);
        // The edit button follows the session's permission on every sync.
        m_edit->setVisible(Session::instance().can(perm::accountsEdit()));
    }
    QString opening = _money(fieldOf(a, "opening"));
    if (m_range.isAllTime) opening += kasro::tr(QStringLiteral(" (from the start)"));
    m_opening->setValue(waiting ? QString() : opening);
    const Json& totals = fieldOf(a, "totals");
    m_debit->setValue(waiting ? QString() : _money(fieldOf(totals, "debit")));
    m_credit->setValue(waiting ? QString() : _money(fieldOf(totals, "credit")));
    m_closing->setValue(waiting ? QString() : _money(fieldOf(a, "closing")));
    // The colours come from the redOr functions, so these rows are repainted even when their text
    // did not change.
    m_opening->update();
    m_closing->update();
    const bool any = !lines().empty();
    // Exactly one of the three is visible: the lines, the empty state or the spinner.
    m_pager->setVisible(!waiting && any);
    m_emptyBox->setVisible(!waiting && !any);
    m_linesLoading->setVisible(waiting);
}

QCoro::Task<> LedgerScreen::_print() {
    // Without a shown answer there is nothing to print. The shown answer is copied into the call,
    // since it takes its Json by value.
    if (!m_shown) co_return;
    auto printing = LedgerPdf::printIt(this, *m_shown, m_shownPeriod);
    co_await printing;
}

QCoro::Task<> LedgerScreen::_share() {
    if (!m_shown) co_return;
    auto sharing = LedgerPdf::share(this, *m_shown, m_shownPeriod);
    co_await sharing;
}

QCoro::Task<> LedgerScreen::_editAccount() {
    const Json& account = fieldOf(answer(), "account");
    // Before an answer arrives there is no account object, so the form is not opened.
    if (!account.is_object()) co_return;
    auto editing = showAccountForm(this, account);
    co_await editing;
}

QCoro::Task<> LedgerScreen::_openLine(int index) {
    const Json& all = lines();
    // An index outside the current lines, possible while lines are reloading, opens nothing.
    if (index < 0 || size_t(index) >= all.size()) co_return;
    const Json& line = all[size_t(index)];
    if (!_LineTile{line, true, false}.tappable()) co_return;
    auto opening = _openSource(this, line);
    co_await opening;
}

void LedgerScreen::showStatement() {
    // In the own-head mode there is no statement row, so the chips are the scroll target.
    QWidget* target = m_statementRow ? m_statementRow : static_cast<QWidget*>(m_chips);
    m_scroll->ensureWidgetVisible(target, 0, 0);
}

}  // namespace kasro

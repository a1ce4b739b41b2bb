/*
 * Builds the page on which a bill is finished and keeps it in step with that bill. The top bar
 * holds back, order-slip and hold actions. A stacked body switches between an empty state, a
 * scrolling page (error box, line rows, form and totals) and, after a sale, the receipt. A bottom
 * bar shows the total and the save button. sync() derives everything shown from the bill,
 * m_saving, m_problem and m_sale, and runs after each cart change, look change and save step;
 * _syncLines keeps one BillLineTile per line key. _save runs detached: it awaits submitBill,
 * closes the bill in the book on success, then either opens the quotation page in this page's
 * place or swaps in the receipt and SaleDoneBar.
 */
#include "screens/selling/checkout_screen.h"

#include <QBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>

#include "app_state/bill_saving.h"
#include "app_state/receipt_session.h"
#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/receipt/receipt.h"
#include "core/receipt/saved_text.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/screens.h"
#include "screens/selling/bill_cards.h"
#include "screens/selling/bill_extras.h"
#include "screens/selling/bill_lines.h"
#include "screens/selling/order_slip.h"
#include "screens/selling/sale_done.h"
#include "widgets/async_view.h"
#include "widgets/error_box.h"
#include "widgets/feedback.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"

namespace kasro {

namespace checkout_screen {

// A bar at the bottom of the page: panel colour with a line above it.
class BottomBar : public QWidget {
public:
    explicit BottomBar(QWidget* parent = nullptr) : QWidget(parent) {
        // The colours are read from AppColors at paint time, so a theme change only needs a
        // repaint.
        onThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), AppColors::panel());
        // The one-pixel line is painted over the top row of the panel fill, so the bar needs no
        // separate divider widget.
        p.fillRect(QRect(0, 0, width(), 1), AppColors::line());
    }
};

QWidget* divider() {
    QWidget* line = hairline(&AppColors::lineSoft);
    // _syncLines recognises dividers by this object name and deletes them on relayout, so the two
    // must match.
    line->setObjectName(QStringLiteral("lineDivider"));
    return line;
}

}  // namespace checkout_screen

// ---- CheckoutScreen

CheckoutScreen::CheckoutScreen(Bill bill, BillBook& book, QWidget* parent)
    : QWidget(parent), m_bill(std::move(bill)), m_book(book) {
    onThemeChanged(this, [this] { update(); });
    // The page must be able to hold the focus itself (showEvent, _save) for its
    // WidgetWithChildrenShortcut shortcuts to fire.
    setFocusPolicy(Qt::StrongFocus);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_top = new SellingTopBar(QStringLiteral("arrow_back"), QStringLiteral("Back to items"), this);
    m_top->leading()->setOnPressed([this] { _back(); });
    m_slip = m_top->addAction(QStringLiteral("print"), QStringLiteral("Order slip"));
    m_slip->setObjectName(QStringLiteral("orderSlip"));
    // The kitchen may need the slip while the bill saves: it stays usable.
    m_slip->setOnPressed([this] { startDetached(printOrderSlip(this, *m_bill)); });
    m_hold = m_top->addAction(QStringLiteral("pause"), QStringLiteral("Hold"));
    m_hold->setObjectName(QStringLiteral("hold"));
    m_hold->setOnPressed([this] { _hold(); });
    col->addWidget(m_top);

    m_body = new QStackedWidget(this);
    col->addWidget(m_body, 1);

    auto* addItems = new KitButton(QStringLiteral("Add items"), QStringLiteral("add"), &filledButtonStyle);
    // Before a sale, _close reports false to the opener, so both "Add items" and "Add more" just
    // return to the selling screen.
    addItems->setOnPressed([this] { _close(); });
    m_empty = new EmptyState(QStringLiteral("remove_shopping_cart"), QStringLiteral("No items"),
                             QStringLiteral("Add products first."), addItems);
    m_body->addWidget(m_empty);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("checkoutScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    auto* pageBox = new QVBoxLayout(page);
    pageBox->setContentsMargins(12, 12, 12, 24);
    auto* inner = new QWidget;
    auto* innerBox = new QVBoxLayout(inner);
    innerBox->setContentsMargins(0, 0, 0, 0);
    innerBox->setSpacing(0);
    // The holder's bottom margin of 12 is the gap under the error box; hiding the holder removes
    // both.
    m_errorHolder = new QWidget;
    auto* errorBox = new QVBoxLayout(m_errorHolder);
    errorBox->setContentsMargins(0, 0, 0, 12);
    m_error = new ErrorBox(QString());
    errorBox->addWidget(m_error);
    innerBox->addWidget(m_errorHolder);

    // The lines.
    m_linesGroup = new QWidget;
    m_linesGroup->setObjectName(QStringLiteral("linesGroup"));
    auto* linesCol = new QVBoxLayout(m_linesGroup);
    linesCol->setContentsMargins(0, 0, 0, 0);
    linesCol->setSpacing(4);
    auto* head = new QHBoxLayout;
    m_count = new KitText(QString(), titleSmallStyle(15));
    // sync builds this text from a number and an English suffix, so it is shown as written.
    m_count->setTranslated(false);
    m_addMore = new KitButton(QStringLiteral("Add more"), QStringLiteral("add"), &textButtonStyle);
    m_addMore->setOnPressed([this] { _close(); });
    head->addWidget(m_count, 1, Qt::AlignVCenter);
    head->addWidget(m_addMore, 0, Qt::AlignVCenter);
    linesCol->addLayout(head);
    m_linesBox = new QWidget;
    auto* linesBox = new QVBoxLayout(m_linesBox);
    linesBox->setContentsMargins(0, 0, 0, 0);
    linesBox->setSpacing(0);
    // Zero insets let the rows and their dividers reach the card's edges.
    linesCol->addWidget(new AppCard(m_linesBox, CardOptions{.insets = QMargins()}));

    // The form and the summary.
    m_formGroup = new QWidget;
    m_formGroup->setObjectName(QStringLiteral("formGroup"));
    auto* formCol = new QVBoxLayout(m_formGroup);
    formCol->setContentsMargins(0, 0, 0, 0);
    formCol->setSpacing(0);
    m_form = new BillForm(m_bill);
    m_form->setObjectName(QStringLiteral("form") + m_bill->id());
    formCol->addWidget(m_form);
    formCol->addWidget(new SectionHeader(QStringLiteral("Summary")));
    m_totals = new BillTotals(m_bill);
    formCol->addWidget(new AppCard(m_totals, CardOptions{.insets = QMargins(12, 12, 12, 12)}));

    auto* splitHost = new QWidget;
    // Index 0 is the lines group and index 1 the form group; _split's setStretch calls rely on
    // this order.
    m_split = new QBoxLayout(QBoxLayout::TopToBottom, splitHost);
    m_split->setContentsMargins(0, 0, 0, 0);
    m_split->addWidget(m_linesGroup);
    m_split->addWidget(m_formGroup);
    innerBox->addWidget(splitHost);
    pageBox->addWidget(new Constrained(inner));
    pageBox->addStretch(1);
    // The page's own background shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(page);
    page->setAutoFillBackground(false);  // after setWidget, which turns it on
    m_body->addWidget(m_scroll);

    // The checkout bar.
    m_bar = new checkout_screen::BottomBar(this);
    m_bar->setObjectName(QStringLiteral("checkoutBar"));
    auto* barBox = new QVBoxLayout(m_bar);
    barBox->setContentsMargins(16, 10, 16, 10);
    auto* barInner = new QWidget;
    auto* barRow = new QHBoxLayout(barInner);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(8);
    auto* totalCol = new QVBoxLayout;
    totalCol->setSpacing(0);
    totalCol->addWidget(new KitText(QStringLiteral("Total"), TextStyle{12, 500, 0, 0, &AppColors::muted}));
    m_total = new KitText(QString(), TextStyle{21, 800, 0, 0, &AppColors::teal800});
    m_total->setTranslated(false);
    m_total->setFit(KitText::Fit::Shrink);
    totalCol->addWidget(m_total);
    barRow->addLayout(totalCol, 1);
    m_save = new SaveBillButton(
        m_bill->quote(), false, [this] { startDetached(_save()); }, 50);
    m_save->setFixedSize(190, 50);
    barRow->addWidget(m_save, 0, Qt::AlignVCenter);
    barBox->addWidget(new Constrained(barInner));
    col->addWidget(m_bar);

    // Ctrl+Enter saves from anywhere on the page, a text field with the focus included; Escape and
    // Alt+Left go back.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        // With WidgetWithChildrenShortcut the keys work while any child, such as a text field, has
        // the focus.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // Once the receipt shows, m_sale is set and Ctrl+Enter does nothing.
            if (!m_sale) startDetached(_save());
        });
    }
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { _back(); });
    }

    // Every change to the bill goes through _onCart, which rechecks a live problem and then calls
    // sync.
    connect(m_bill.get(), &CartModel::changed, this, [this] { _onCart(); });
    onWideChanged(this, [this](bool wide) { _split(wide); });
    onLookChanged(this, [this] { sync(); });
    // Sets the first layout and content before the page is shown; later changes arrive through the
    // connections above.
    _split(isWideLayout(this));
    sync();
}

CheckoutScreen::~CheckoutScreen() {
    // The bill belongs to the book and may outlive this page, so its connection to the page is
    // dropped here.
    if (m_bill) disconnect(m_bill.get(), nullptr, this, nullptr);
}

KitButton* CheckoutScreen::leadingButton() const { return m_top->leading(); }
KitText* CheckoutScreen::titleText() const { return m_top->titleText(); }
bool CheckoutScreen::errorShown() const {
    // False on the empty state and the receipt, even when the holder is visible.
    return m_errorHolder->isVisibleTo(this) && m_body->currentWidget() == m_scroll;
}

QList<BillLineTile*> CheckoutScreen::lineTiles() const {
    QList<BillLineTile*> out;
    // Walks the bill's lines so the result follows the bill's order, not the hash's.
    for (const CartLine& line : m_bill->lines())
        if (BillLineTile* tile = m_tiles.value(line.key())) out << tile;
    return out;
}

void CheckoutScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show takes the focus; later shows leave the focus where it is.
    if (m_focused) return;
    m_focused = true;
    // The page takes the keyboard at once, so Ctrl+Enter and Escape work without a click.
    setFocus(Qt::OtherFocusReason);
}

void CheckoutScreen::paintEvent(QPaintEvent*) { paintPageBackground(this); }

void CheckoutScreen::_split(bool wide) {
    m_wide = wide;
    m_split->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_split->setSpacing(wide ? 16 : 8);
    // Side by side the lines take three fifths and the form two, whatever they would like.
    for (QWidget* group : {m_linesGroup, m_formGroup}) {
        QSizePolicy policy = group->sizePolicy();
        // Ignored lets the 3:2 stretch alone set the widths. For example, 1000 px minus 16 of
        // spacing gives the lines about 590 and the form about 394.
        policy.setHorizontalPolicy(wide ? QSizePolicy::Ignored : QSizePolicy::Preferred);
        group->setSizePolicy(policy);
        // Side by side, each group stays at its own height at the top instead of filling the row.
        m_split->setAlignment(group, wide ? Qt::AlignTop : Qt::Alignment());
    }
    m_split->setStretch(0, wide ? 3 : 0);
    m_split->setStretch(1, wide ? 2 : 0);
}

void CheckoutScreen::_onCart() {
    // Only a problem of the bill itself is rechecked on each change; it clears once the bill is
    // empty or billProblem finds nothing. A store failure stays until the next save.
    if (m_liveProblem) {
        m_problem = m_bill->isEmpty() ? std::nullopt : billProblem(*m_bill);
        m_liveProblem = m_problem.has_value();
    }
    sync();
}

void CheckoutScreen::_syncLines() {
    // This is the QVBoxLayout created for m_linesBox in the constructor.
    auto* box = static_cast<QVBoxLayout*>(m_linesBox->layout());
    QStringList keys;
    for (const CartLine& line : m_bill->lines()) keys << line.key();
    // Rows of lines that left the bill go; the others are kept and told their line's new state.
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (keys.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_tiles.erase(it);
    }
    QList<QWidget*> order;
    for (const CartLine& line : m_bill->lines()) {
        // operator[] inserts a null pointer for a new key, and the next lines fill it in place.
        BillLineTile*& tile = m_tiles[line.key()];
        if (tile)
            tile->setLine(line);
        else
            tile = new BillLineTile(m_bill, line);
        order << tile;
    }
    // Lay the rows out again only when the order changed, with a thin divider between two rows.
    QList<QWidget*> shown;
    for (int i = 0; i < box->count(); ++i)
        if (auto* tile = qobject_cast<BillLineTile*>(box->itemAt(i)->widget())) shown << tile;
    // n rows need n-1 dividers, so 2n-1 items: 3 lines give 5, none give 0. When the order and
    // count match, nothing is laid out again.
    if (shown == order && box->count() == std::max<int>(0, int(order.size()) * 2 - 1)) return;
    // Tiles taken out here are re-added below and kept in m_tiles; only dividers are deleted, and
    // removed tiles were already deleted above.
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w->objectName() == QLatin1String("lineDivider")) delete w;
        delete item;
    }
    for (int i = 0; i < order.size(); ++i) {
        if (i > 0) box->addWidget(checkout_screen::divider());
        box->addWidget(order[i]);
    }
}

void CheckoutScreen::sync() {
    const bool receipt = m_sale.has_value();
    const bool hasLines = !m_bill->isEmpty();
    KitText* title = m_top->titleText();
    // In receipt form the title and leading button change to closing the page.
    if (receipt) {
        title->setTranslated(true);
        title->setText(QStringLiteral("Sale saved"));
        m_top->setLeading(QStringLiteral("close"), QStringLiteral("Close"));
    } else {
        // Made of English pieces and the bill's label: shown as written in either language.
        title->setTranslated(false);
        title->setText((m_bill->quote() ? QStringLiteral("Quotation: ") : QStringLiteral("Checkout: ")) +
                       m_bill->label());
        m_top->setLeading(QStringLiteral("arrow_back"), QStringLiteral("Back to items"));
    }
    // Back stays disabled while saving; _back also refuses then, which covers Escape and Alt+Left.
    m_top->leading()->setEnabled(!m_saving);
    m_slip->setVisible(!receipt && hasLines);
    m_hold->setVisible(!receipt && hasLines);
    m_hold->setEnabled(!m_saving);

    if (receipt) {
        // The receipt returns early, so the lines, form and total are left as they were at the
        // save.
        m_body->setCurrentWidget(m_receipt);
        m_bar->hide();
        return;
    }
    m_body->setCurrentWidget(hasLines ? static_cast<QWidget*>(m_scroll) : static_cast<QWidget*>(m_empty));
    m_errorHolder->setVisible(m_problem.has_value());
    m_error->setMessage(m_problem.value_or(QString()));
    const qsizetype n = m_bill->lines().size();
    // For example, 1 gives "1 item" and 3 gives "3 items".
    m_count->setText(QString::number(n) + QStringLiteral(" item") + (n == 1 ? QString() : QStringLiteral("s")));
    _syncLines();
    // While the bill saves nothing on it can be changed: the sale stored is the bill shown.
    m_linesGroup->setEnabled(!m_saving);
    m_formGroup->setEnabled(!m_saving);
    m_form->sync();

    m_bar->setVisible(hasLines);
    const Session& session = Session::instance();
    // The total depends on the session's tax percent.
    m_total->setText(Fmt::money(Json(m_bill->total(session.taxPercent())), session.currency()));
    m_save->setQuote(m_bill->quote());
    m_save->setBusy(m_saving);
}

// Tells the opener whether a sale was saved: true only once the receipt shows.
void CheckoutScreen::_close() { PageStack::closePage(this, QVariant(m_sale.has_value())); }

void CheckoutScreen::_back() {
    if (m_saving) return;
    _close();
}

void CheckoutScreen::_hold() {
    if (m_saving || m_sale) return;
    holdBill(this, m_bill, m_book);
    // The page closes only if the bill really ended up among the held ones, reporting false to the
    // opener.
    if (m_book.held().contains(m_bill)) PageStack::closePage(this, QVariant(false));
}

QCoro::Task<> CheckoutScreen::_save() {
    // A save is refused while one runs, after a sale, or on an empty bill.
    if (m_saving || m_sale || m_bill->isEmpty()) co_return;
    // Taking the focus ends any text entry, so what was typed is in the bill.
    setFocus(Qt::OtherFocusReason);
    m_saving = true;
    m_problem.reset();
    m_liveProblem = false;
    // The page may go while the save runs: what comes after the wait keeps its own copies.
    const Bill bill = m_bill;
    BillBook* book = &m_book;
    QPointer<CheckoutScreen> self(this);
    // The save checks the bill and marks it as being saved before it first waits, so the page can
    // show the disabled rows and form at once.
    QCoro::Task<BillSaved> saving = submitBill(bill);
    sync();
    BillSaved saved;
    std::exception_ptr failure;
    // A problem of the bill itself clears as the bill is mended; a store failure stays.
    bool problem = false;
    try {
        // A BillProblem is a fault of the bill itself; any other exception is treated as a store
        // failure.
        saved = co_await std::move(saving);
    } catch (const BillProblem&) {
        failure = std::current_exception();
        problem = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // The bill is closed in the book even if the page has gone, because the save succeeded.
    if (!failure) book->close(bill);
    // Everything after this line touches the page's members, so it stops here if the page was
    // destroyed during the wait.
    if (!self) co_return;
    m_saving = false;
    if (failure) {
        m_problem = billErrorText(failure);
        // Only a bill problem stays live, so _onCart can clear it as the bill is mended.
        m_liveProblem = problem;
        sync();
        co_return;
    }
    if (saved.quote) {
        showToast(this, savedText(QStringLiteral("Quotation {no} saved. No stock was taken."),
                                  QStringLiteral("Quotation saved. No stock was taken."), saved.no));
        // The stack, host and overlay state are read before closePage, because closing may destroy
        // this page; the QPointers catch the stack or host going away.
        QPointer<PageStack> stack = PageStack::of(this);
        QPointer<QWidget> host = stack ? stack->parentWidget() : window();
        const bool overlay = stack && stack->isOverlay();
        PageStack::closePage(this, QVariant(true));
        // The quotation's page takes the checkout's place, over the selling screen.
        PageStack* target = stack;
        // With no stack, or an overlay stack left empty by the close, the page is opened on the
        // stack found from the host.
        if (!target || (overlay && target->depth() == 0)) target = host ? PageStack::forContext(host) : nullptr;
        if (target) startScreen(target, QStringLiteral("sales.quotation"), Json{{"uid", toStd(saved.uid)}});
        co_return;
    }
    // A sale that is not a JSON object becomes an empty object, so the receipt always gets an
    // object.
    m_sale = saved.sale.is_object() ? saved.sale : Json::object();
    m_receipt = new SaleReceiptView(*m_sale, saved.no);
    m_body->addWidget(m_receipt);
    m_done = new SaleDoneBar([this] { _close(); }, this);
    // The done bar joins the main column under the body; sync hides the checkout bar in receipt
    // form.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_done);
    sync();
}

}  // namespace kasro

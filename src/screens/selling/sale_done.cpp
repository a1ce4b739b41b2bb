/*
 * The pieces shown around saving a bill: a save button whose label and icon follow sale or
 * quotation, a held-bills button that counts the bills on hold, a bar that starts the next sale, a
 * receipt view of one saved sale, a reusable top bar, and a page that stacks these.
 * SaleReceiptScreen puts a SellingTopBar, a SaleReceiptView and a SaleDoneBar in one column, and
 * its close icon, the New sale button and Escape all end in _close. SaleReceiptView keeps the sale
 * record and, on each data change, reads it again from the server while its reference still waits
 * for a number, then hands the fresh record to its actions and card. HeldBillsButton follows the
 * bill book through its changed signal.
 */
#include "screens/selling/sale_done.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "app_state/receipt_session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/selling/bill_extras.h"
#include "widgets/async_view.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/receipt_actions.h"

namespace kasro {

namespace sale_done {
// Caps the receipt column, and also the New sale button, so both line up at the same width.
constexpr int kReceiptWidth = 520;
}  // namespace sale_done

// ---- SaveBillButton

ButtonStyle SaveBillButton::styleFor(int height) {
    ButtonStyle s = amberButtonStyle(QSize(0, height));
    // On the default theme the accent's text is the theme's deep colour; the other themes keep the
    // accent's own text colour.
    s.foreground = [] {
        // The foreground is a function rather than a colour, so the palette is read each time it
        // is called and a theme switch needs no new style.
        return AppColors::palette().id == QLatin1String("emerald") ? AppColors::teal950() : AppColors::amberOn();
    };
    s.fontPx = 16;
    s.weight = 700;
    s.iconPx = 20;
    return s;
}

SaveBillButton::SaveBillButton(bool quote, bool busy, std::function<void()> onSave, int height, QWidget* parent)
    : KitButton(QString(), QString(), styleFor(height), parent), m_quote(!quote) {
    setObjectName(QStringLiteral("saveBill"));
    setElideLabel(true);
    setOnPressed(std::move(onSave));
    setQuote(quote);
    setBusy(busy);
}

void SaveBillButton::setQuote(bool quote) {
    // An unchanged value returns early, which is why the constructor seeds the opposite value.
    if (m_quote == quote) return;
    m_quote = quote;
    setLabel(quote ? QStringLiteral("Save quotation") : QStringLiteral("Save sale"));
    setIconName(quote ? QStringLiteral("request_quote") : QStringLiteral("check_circle"));
}

// ---- HeldBillsButton

HeldBillsButton::HeldBillsButton(bool iconOnly, BillBook& book, QWidget* parent)
    : QWidget(parent), m_iconOnly(iconOnly), m_book(book) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The held-bills list runs as a detached task, so the press handler returns at once.
    auto open = [this] { startDetached(showHeldBills(this, m_book)); };
    if (iconOnly) {
        ButtonStyle style = textButtonStyle(this);
        style.foreground = &AppColors::teal700;
        style.minimumSize = {40, 40};
        style.paddingH = 8;
        style.iconPx = 22;
        m_button = new KitButton(QString(), QStringLiteral("pause"), style, this);
        m_button->setToolTip(kasro::tr(QStringLiteral("Bills on hold")));
        m_badge = new CountBadge(0, m_button);
        m_badge->setColor(&AppColors::amber500);
        row->addWidget(m_button);
        onLangChanged(this, [this] { m_button->setToolTip(kasro::tr(QStringLiteral("Bills on hold"))); });
    } else {
        m_button = new KitButton(QString(), QStringLiteral("pause"), &outlinedButtonStyle, this);
        // sync builds this label with tr and the count already filled in, so the button must not
        // translate it again; a language change reruns sync instead.
        m_button->setTranslated(false);
        row->addWidget(m_button);
        onLangChanged(this, [this] { sync(); });
    }
    m_button->setObjectName(QStringLiteral("heldBills"));
    m_button->setOnPressed(open);
    // Each change of the book reruns sync, so the visibility and the count follow bills being held
    // and taken back.
    connect(&m_book, &BillBook::changed, this, [this] { sync(); });
    sync();
}

// The icon-only form has no label, so it answers empty text.
QString HeldBillsButton::shownText() const { return m_iconOnly ? QString() : m_button->shownLabel(); }

void HeldBillsButton::sync() {
    const int n = int(m_book.held().size());
    // Hidden while no bill is held and shown from the first one.
    setVisible(n > 0);
    if (m_badge) {
        m_badge->setCount(n);
        m_badge->adjustSize();
        // The badge sits on the icon's top right corner.
        m_badge->move(m_button->sizeHint().width() - m_badge->width() + 2, 0);
        m_badge->raise();
    } else {
        // With three bills held this reads "On hold (3)" in the current language.
        m_button->setLabel(kasro::tr(QStringLiteral("On hold ({n})"), Json{{"n", n}}));
    }
}

// ---- SaleDoneBar

SaleDoneBar::SaleDoneBar(std::function<void()> onNewSale, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    m_button = new KitButton(QStringLiteral("New sale"), QStringLiteral("add_shopping_cart"), &filledButtonStyle, this);
    m_button->setObjectName(QStringLiteral("newSale"));
    m_button->setOnPressed(std::move(onNewSale));
    m_button->setMaximumWidth(sale_done::kReceiptWidth);
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(m_button);
    // Taller in the wide layout (kWideButtonHeight plus 4) than the narrow one's fixed 50.
    onWideChanged(this, [this](bool wide) { m_button->setFixedHeight(wide ? kWideButtonHeight + 4 : 50); });
    onThemeChanged(this, [this] { update(); });
}

void SaleDoneBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::panel());
    // A one-pixel line along the top edge parts the bar from the content above it.
    p.fillRect(QRect(0, 0, width(), 1), AppColors::line());
}

void SaleDoneBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus is taken only on the first show, so showing the bar again does not pull focus away
    // from where the user left it.
    if (m_focused) return;
    m_focused = true;
    // Enter starts the next sale at once.
    m_button->setFocus(Qt::OtherFocusReason);
}

// ---- SaleReceiptView

namespace sale_done {
KitText* centred(const QString& text, TextStyle style, bool translated) {
    auto* t = new KitText(text, style);
    t->setTranslated(translated);
    t->setAlignment(Qt::AlignHCenter);
    return t;
}
}  // namespace sale_done

SaleReceiptView::SaleReceiptView(Json sale, QString no, QWidget* parent)
    : QWidget(parent), m_sale(sale.is_object() ? std::move(sale) : Json::object()), m_no(std::move(no)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("saleReceiptScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* badgeRow = new QHBoxLayout;
    badgeRow->addStretch(1);
    badgeRow->addWidget(new IconBadge(QStringLiteral("check"), Tone::ok, 56));
    badgeRow->addStretch(1);
    col->addLayout(badgeRow);
    col->addSpacing(12);
    m_title = sale_done::centred(QStringLiteral("Sale saved"), TextStyle{20, 800}, true);
    col->addWidget(m_title);
    col->addSpacing(4);
    // Not translated, since the text is built from the sale's own data in sync.
    m_numberLine = sale_done::centred(QString(), TextStyle{14, 500, 0, 0, &AppColors::muted}, false);
    col->addWidget(m_numberLine);
    m_udhaar = sale_done::centred(QString(), TextStyle{14, 700, 0, 0, &AppColors::amberInk}, false);
    m_udhaar->setFit(KitText::Fit::Wrap);
    col->addSpacing(6);
    col->addWidget(m_udhaar);
    col->addSpacing(16);
    // The actions and the card get the record now and again through setDoc when _changed reads a
    // newer one.
    m_actions = new ReceiptActions(m_sale);
    col->addWidget(m_actions);
    col->addSpacing(12);
    m_card = new ReceiptCard(m_sale);
    col->addWidget(m_card);

    auto* page = new QWidget;
    auto* pageBox = new QVBoxLayout(page);
    pageBox->setContentsMargins(16, 20, 16, 24);
    // One centred column, at most the receipt's width.
    column->setMaximumWidth(sale_done::kReceiptWidth);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    // A stretch of 1000 against 1 on each side gives the column nearly all the width up to its
    // maximum; the two side stretches split what remains and so centre it.
    centre->addWidget(column, 1000);
    centre->addStretch(1);
    pageBox->addLayout(centre);
    pageBox->addStretch(1);
    // The page's own background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(page);
    page->setAutoFillBackground(false);  // after setWidget, which turns it on

    // Data changes start a read in the background; a language change only rebuilds the texts.
    onDataChanged(this, [this] { startDetached(_changed()); });
    onLangChanged(this, [this] { sync(); });
    sync();
}

// The sale's own ref wins; the number passed to the constructor stands in while that ref is
// missing or empty.
QString SaleReceiptView::ref() const {
    const QString r = asStr(m_sale.value("ref", Json()));
    return r.isEmpty() ? m_no : r;
}

void SaleReceiptView::sync() {
    const ReceiptEnv env = sessionReceiptEnv();
    const QString currency = Receipt::currency(m_sale, env);
    m_numberLine->setText(Receipt::shownRef(ref()) + QStringLiteral(", ") +
                          Fmt::money(m_sale.value("total", Json(0)), currency));
    const double due = asDouble(m_sale.value("due", Json(0)));
    // The udhaar line shows only when Money::owes judges the due amount as owed, and its text is
    // set only then.
    m_udhaar->setVisible(Money::owes(due));
    if (Money::owes(due))
        m_udhaar->setText(kasro::tr(
            QStringLiteral("Udhaar {amount} added to {name}"),
            Json{{"amount", Fmt::money(Json(due), currency)}, {"name", asStr(m_sale.value("customer", Json()))}}));
}

QCoro::Task<> SaleReceiptView::_changed() {
    // m_checking lets one read run at a time; a data change during a read starts nothing.
    if (m_checking) co_return;
    const QString uid = asStr(m_sale.value("uid", Json()));
    // Nothing is read for a sale without a uid or whose reference no longer waits for a number.
    if (uid.isEmpty() || !Receipt::waitsForNumber(ref())) co_return;
    m_checking = true;
    // The view may be destroyed while the read is awaited; self turns null then and stops the
    // rest.
    QPointer<SaleReceiptView> self(this);
    Json fresh;
    try {
        // Named arguments: no temporaries inside the awaited expression.
        const QString path = QStringLiteral("/sales/") + uid;
        const ApiClient::Query none;
        fresh = co_await ApiClient::instance().get(path, none);
    } catch (...) {
        // A failed read leaves the receipt as it is; the next change tries again.
        fresh = Json();
    }
    // On a destroyed view no member is touched, not even m_checking.
    if (!self) co_return;
    m_checking = false;
    // The shown record stays when the answer is empty, not an object, or carries the same ref, as
    // when it is still unnumbered; the next data change asks again.
    if (!fresh.is_object() || fresh.empty() || asStr(fresh.value("ref", Json())) == ref()) co_return;
    m_sale = std::move(fresh);
    m_actions->setDoc(m_sale);
    m_card->setDoc(m_sale);
    sync();
}

// ---- SellingTopBar

ButtonStyle SellingTopBar::iconStyle(const QWidget* context) {
    ButtonStyle style = textButtonStyle(context);
    style.foreground = &AppColors::ink;
    style.disabledForeground = &AppColors::muted;
    // An empty disabled background leaves a disabled icon drawn only in the muted colour.
    style.disabledBackground = {};
    style.minimumSize = {40, 40};
    style.paddingH = 8;
    style.iconPx = 22;
    return style;
}

SellingTopBar::SellingTopBar(const Icon& leadingIcon, const QString& leadingTip, QWidget* parent)
    : QWidget(parent), m_leadingTip(leadingTip) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(4);
    m_leading = new KitButton(QString(), leadingIcon, &SellingTopBar::iconStyle, this);
    m_leading->setObjectName(QStringLiteral("leading"));
    m_title = new KitText(QString(), TextStyle{18, 700, -0.2}, this);
    m_title->setFit(KitText::Fit::Elide);
    row->addWidget(m_leading, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    setMinimumHeight(56);
    setLeading(leadingIcon, leadingTip);
    // The English tip is kept so a language change can translate it again; setLeading replaces it,
    // so the newest tip is the one translated.
    onLangChanged(this, [this] { m_leading->setToolTip(kasro::tr(m_leadingTip)); });
    onThemeChanged(this, [this] { update(); });
}

void SellingTopBar::setLeading(const Icon& icon, const QString& englishTip) {
    m_leadingTip = englishTip;
    m_leading->setIconName(icon);
    m_leading->setToolTip(kasro::tr(englishTip));
}

KitButton* SellingTopBar::addAction(const Icon& icon, const QString& englishTip) {
    auto* b = new KitButton(QString(), icon, &SellingTopBar::iconStyle, this);
    b->setToolTip(kasro::tr(englishTip));
    // Each action captures its own English tip for translating again later.
    onLangChanged(b, [b, englishTip] { b->setToolTip(kasro::tr(englishTip)); });
    // Added after the title, whose stretch of 1 pushes the actions to the right edge.
    layout()->addWidget(b);
    return b;
}

void SellingTopBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::panel());
    // The separating line runs along the bottom edge here.
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::line());
}

// ---- SaleReceiptScreen

void paintPageBackground(QWidget* page) {
    // Pages call this from paintEvent; the receipt view leaves its scroll viewport and page
    // unfilled, so this background shows through them.
    QPainter p(page);
    p.fillRect(page->rect(), AppColors::bg());
}

SaleReceiptScreen::SaleReceiptScreen(Json sale, QString no, QWidget* parent) : QWidget(parent) {
    // The background is painted by hand, so a theme change needs a repaint.
    onThemeChanged(this, [this] { update(); });
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new SellingTopBar(QStringLiteral("close"), QStringLiteral("Close"), this);
    m_close = bar->leading();
    m_title = bar->titleText();
    m_title->setText(QStringLiteral("Sale saved"));
    m_close->setOnPressed([this] { _close(); });
    col->addWidget(bar);
    m_view = new SaleReceiptView(std::move(sale), std::move(no), this);
    col->addWidget(m_view, 1);
    m_bar = new SaleDoneBar([this] { _close(); }, this);
    col->addWidget(m_bar);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape works while focus is anywhere inside this page, not only on the page itself.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { _close(); });
}

void SaleReceiptScreen::paintEvent(QPaintEvent*) { paintPageBackground(this); }

void SaleReceiptScreen::_close() {
    // When the page stack does not close the page, it is hidden instead.
    if (!PageStack::closePage(this)) hide();
}

}  // namespace kasro

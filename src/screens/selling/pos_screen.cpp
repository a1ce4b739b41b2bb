/*
 * The selling screen: a product browser over the loaded catalogue, the bill tabs, and either a
 * bill panel beside the products (wide layout) or a cart bar under them (narrow layout), all
 * working on one shared BillBook. _load reads the product list, the first rows first when nothing
 * is shown yet, indexes it off the UI thread and hands it to _take, which refreshes the stock of
 * the open bills and resyncs the products, chips and headers. Taps, Enter in the search field and
 * scans go through _add, _quickAdd and _scanned into targetBill, and every book change runs onBook
 * and then sync, which rebuilds the panel and repaints only the product rows whose quantity
 * changed. While the rest of a staged load is outstanding (m_rest), codes the first rows cannot
 * answer wait in m_held and are replayed in order by _endRest. _save marks the bill in m_saving
 * while it runs and records failures in m_problems, with m_watched naming the bills whose problem
 * is checked again as they are edited.
 */
#include "screens/selling/pos_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

#include "app_state/bill_saving.h"
#include "app_state/session.h"
#include "app_state/shop_kind.h"
#include "core/detached_task.h"
#include "core/money.h"
#include "core/perms.h"
#include "core/receipt/saved_text.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/data_bus.h"
#include "data/product_list_read.h"
#include "data/store.h"
#include "screens/common/customer_picker.h"
#include "screens/common/pos_fullscreen.h"
#include "screens/screens.h"
#include "screens/selling/bill_cards.h"
#include "screens/selling/bill_extras.h"
#include "screens/selling/bill_lines.h"
#include "screens/selling/bill_tabs.h"
#include "screens/selling/checkout_screen.h"
#include "screens/selling/order_slip.h"
#include "screens/selling/sale_done.h"
#include "widgets/ancestor.h"
#include "widgets/async_view.h"
#include "widgets/error_box.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/scan_listener.h"
#include "widgets/scanner.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace {

// Shown whenever the book refuses to open another bill (targetBill or _newBill get no bill back),
// and returned as the message of a scan that finds no bill to add to.
const QString kTenBills = QStringLiteral("Up to 10 bills can be open. Save or close one first.");

bool posCan(const QString& right) { return Session::instance().can(right); }

// Every amount on this screen is formatted with the session currency, so the cart bar, the save
// button and the customer's udhaar agree.
QString posMoney(double amount) { return Fmt::money(Json(amount), Session::instance().currency()); }

// The bill's total with the session tax percent; the cart bar and the save button's label both use
// it, so they show the same figure.
double billTotal(const CartModel& bill) { return bill.total(Session::instance().taxPercent()); }

// A card in the panel colour with a line border, or a plain panel-coloured area.
class PosCard : public QWidget {
public:
    explicit PosCard(QWidget* parent = nullptr) : QWidget(parent) {}
    // When false, paintEvent draws nothing and the widget shows what is behind it, or its own
    // filled background where autoFillBackground is set, as on the cart bar.
    bool framed = true;
    // Called on a mouse release inside the card; when unset, the release goes on to QWidget as
    // usual.
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!framed) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The rectangle is pulled in by half a pixel on each side so the one-pixel border lands on
        // pixel centres and is not cut off at the widget's edges.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, AppColors::panel());
        p.setPen(QPen(AppColors::line(), 1));
        p.drawPath(path);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A press that is dragged off the card and released outside it does not count as a tap.
        if (onTap && rect().contains(e->position().toPoint())) {
            onTap();
            return;
        }
        QWidget::mouseReleaseEvent(e);
    }
};

// `on` is the selected state: teal fill, white icon, no border; off is the panel fill with a
// one-pixel line border and a muted icon. The grid and list buttons swap these two looks to show
// which view is current.
ButtonStyle iconSquareStyle(bool on) {
    ButtonStyle s;
    s.background = on ? ColorFn([] { return AppColors::teal600(); }) : ColorFn([] { return AppColors::panel(); });
    s.foreground = on ? ColorFn([] { return QColor(Qt::white); }) : ColorFn([] { return AppColors::muted(); });
    s.border = on ? ColorFn() : ColorFn([] { return AppColors::line(); });
    s.borderWidth = on ? 0 : 1;
    s.minimumSize = {40, 40};
    s.paddingH = 0;
    s.iconGap = 0;
    s.radius = 8;
    s.iconPx = 20;
    return s;
}

// The square icon button without its frame and fill.
ButtonStyle bareIconStyle() {
    ButtonStyle s = iconSquareStyle(false);
    s.border = {};
    s.borderWidth = 0;
    s.background = {};
    return s;
}

// A teal-tinted button with greyed colours while disabled; used for the scan icon and the New
// product button.
ButtonStyle tonalStyle() {
    ButtonStyle s;
    s.background = [] { return AppColors::teal100(); };
    s.foreground = [] { return AppColors::teal800(); };
    s.disabledBackground = [] { return AppColors::lineSoft(); };
    s.disabledForeground = [] { return AppColors::muted(); };
    s.minimumSize = {0, 40};
    return s;
}

// The amber save button, 48 high with bold 15px text; the disabled greys show while the bill has
// no lines or is being saved.
ButtonStyle saveStyle() {
    ButtonStyle s = amberButtonStyle({0, 48});
    s.disabledBackground = [] { return AppColors::lineSoft(); };
    s.disabledForeground = [] { return AppColors::muted(); };
    s.fontPx = 15;
    s.weight = 700;
    return s;
}

// The colour is given as a function rather than a fixed value, so the text is painted in the
// current theme's muted colour even after a theme change.
KitText* mutedText(const QString& text, double px = 12, int weight = 400) {
    return new KitText(text, TextStyle{px, weight, 0, 0, [] { return AppColors::muted(); }});
}

// The 38 by 38 mark of the customer card: a person for a saved customer, a walking figure for walk-in.
class CustomerMark : public QWidget {
public:
    CustomerMark() { setFixedSize(38, 38); }
    // Returns early when nothing changed, so the panel's sync on every book change does not
    // repaint the mark.
    void set(bool saved) {
        if (saved == m_saved) return;
        m_saved = saved;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, m_saved ? AppColors::teal100() : AppColors::amber100());
        paintIcon(p, rect(), m_saved ? QStringLiteral("person") : QStringLiteral("directions_walk"), 22,
                  m_saved ? AppColors::teal600() : AppColors::amberInk());
    }

private:
    bool m_saved = false;
};

}  // namespace

// A replaceable picker held in a function-local static and returned by reference, so callers can
// assign another one; by default it opens pickSaleCustomer. PosBillPanel::pickCustomer does
// nothing while it is empty.
PickSaleCustomer& posPickCustomer() {
    static PickSaleCustomer pick = [](QWidget* context) { return pickSaleCustomer(context); };
    return pick;
}

// ---------------------------------------------------------------- screen

PosScreen::PosScreen(QWidget* parent) : PosScreen(BillBook::instance(), parent) {}

// The saved view setting chooses the grid only when it is exactly "grid"; any other or missing
// value starts in the list.
PosScreen::PosScreen(BillBook& book, QWidget* parent) : QWidget(parent), m_book(book) {
    m_grid = Session::instance().setting(QStringLiteral("pos_view")) == QLatin1String("grid");
    // The window may be narrowed below the wide layout's width: the narrow layout takes over.
    setMinimumSize(1, 1);
    build();
    // Every change of the book (bills opened, closed, edited, switched) goes through onBook, which
    // rechecks watched problems before the full sync.
    connect(&m_book, &BillBook::changed, this, [this] { onBook(); });
    // Entering or leaving full screen changes which header, back button and tab buttons show, so
    // the whole screen resyncs.
    connect(&PosFullScreen::active(), &BoolNotifier::changed, this, [this] { sync(); });
    // A data change reloads quietly, except while a loud load is running: that load's answer is
    // still to come and will show the fresh list.
    onDataChanged(this, [this] {
        if (!m_loading) startDetached(_load(true));
    });
    // Chips take their translated labels when they are made, so a language or look change rebuilds
    // them; the product view is repainted for its colours.
    onLookChanged(this, [this] {
        retranslate();
        syncChips();
        sync();
        m_view->viewport()->update();
    });
    // The shell's wide flag alone is not enough: the screen also needs kWideMinWidth of its own
    // width for the wide layout.
    onWideChanged(this, [this](bool wide) { applyLayout(wide && _wideFits()); });
    startDetached(refreshBizKind());
    // The book may still be loading its saved bills; the screen checks the shop and syncs once it
    // has them, and does nothing if it was destroyed meanwhile.
    if (!m_book.loaded()) {
        QPointer<PosScreen> self(this);
        startDetached([](QPointer<PosScreen> screen, BillBook* book) -> QCoro::Task<> {
            co_await book->load();
            if (!screen) co_return;
            book->checkShop();
            screen->sync();
        }(self, &m_book));
    } else {
        m_book.checkShop();
    }
    retranslate();
    // Only the shell's wide flag is checked here; the first resizeEvent adds the width test and
    // switches to the narrow layout if the screen is too narrow.
    applyLayout(isWideLayout(this));
}

// Full screen is left one event-loop turn later through qApp, so the exit runs after this screen
// is gone and does not reach back into it.
PosScreen::~PosScreen() { leaveFullScreenLater(); }

Bill PosScreen::_bill() const { return m_book.current(); }
bool PosScreen::_canSale() const { return posCan(perm::salesAdd()); }
bool PosScreen::_canQuote() const { return posCan(perm::quotationsAdd()); }
// True for a user who may make quotations but not sales; new bills for such a user always open as
// quotations.
bool PosScreen::quoteOnly() const { return !_canSale() && _canQuote(); }

void PosScreen::build() {
    setAttribute(Qt::WA_StyledBackground, false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget;
    // The content takes focus itself, so keys from a keyboard scanner and the screen's shortcuts
    // still arrive while no input field has focus.
    m_content->setFocusPolicy(Qt::StrongFocus);
    // The listener wraps the content: it is the widget placed in the outer layout, and the codes
    // it recognises go to _scanned.
    m_listener = new KeyboardScanListener([this](const QString& code) { _scanned(code); }, m_content);
    outer->addWidget(m_listener);
    auto* outerCol = new QVBoxLayout(m_content);
    outerCol->setSpacing(0);
    // The bill panel stands beside everything above the products, from the top of the screen: on a
    // laptop window its lines, total and save button need every pixel of height.
    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    m_column = col;
    // The column takes all spare width; the bill panel's holder is added after it at a fixed width
    // set by syncPanelWidth.
    body->addLayout(col, 1);
    outerCol->addLayout(body, 1);

    // ---- narrow app bar
    m_appBar = new QWidget;
    m_appBar->setFixedHeight(56);
    auto* bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(8, 0, 8, 0);
    // The shell's menu button; outside the shell the bar has none.
    m_menuButton = new MenuButton;
    bar->addWidget(m_menuButton);
    m_appTitle = new KitText(QStringLiteral("New sale"), TextStyle{18, 700});
    bar->addWidget(m_appTitle, 1);
    m_reloadButton = new KitButton(QString(), QStringLiteral("refresh"), iconSquareStyle(false));
    // The reload is loud: it shows the loading view while the catalogue is empty and disables this
    // button until it ends.
    m_reloadButton->setOnPressed([this] { startDetached(_load()); });
    m_appFullButton = new KitButton(QString(), QStringLiteral("fullscreen"), iconSquareStyle(false));
    m_appFullButton->setOnPressed([] { PosFullScreen::toggle(); });
    bar->addWidget(m_reloadButton);
    bar->addWidget(m_appFullButton);
    bar->addWidget(makeAccountButton(false));
    col->addWidget(m_appBar);

    // ---- wide header
    m_deskHeader = new QWidget;
    m_deskHeader->setFixedHeight(44);
    auto* head = new QHBoxLayout(m_deskHeader);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(12);
    m_backButton = new KitButton(QString(), QStringLiteral("arrow_back"), [](const QWidget* w) {
        ButtonStyle s = outlinedButtonStyle(w);
        s.minimumSize = {36, 36};
        s.paddingH = 0;
        s.iconGap = 0;
        return s;
    });
    m_backButton->setFixedSize(36, 36);
    // In full screen the back button only leaves full screen; otherwise it goes home through the
    // shell, and outside a shell it does nothing.
    m_backButton->setOnPressed([this] {
        if (PosFullScreen::active().value()) {
            PosFullScreen::exit();
        } else if (ShellNav* nav = ShellNav::of(this); nav && nav->goTo) {
            nav->goTo(QStringLiteral("home"));
        }
    });
    head->addWidget(m_backButton);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_deskTitle = new KitText(QStringLiteral("New Sale"), TextStyle{20, 700});
    m_deskSubtitle = mutedText(QStringLiteral("Search or scan a product, then save the bill"), 12.5);
    m_deskSubtitle->setFit(KitText::Fit::Elide);
    m_deskTitle->setFit(KitText::Fit::Elide);
    titles->addWidget(m_deskTitle);
    titles->addWidget(m_deskSubtitle);
    head->addLayout(titles, 1);
    m_fullButton = new WebButton(
        QStringLiteral("Full screen"), QStringLiteral("open_in_full"), [] { PosFullScreen::toggle(); },
        WebButtonKind::outline);
    head->addWidget(m_fullButton);
    // false is Sale and true is Quotation. A choice sets the current bill's flag; sync then shows
    // the bill's flag again, which _fixMode may already have forced by the user's rights.
    m_modeSwitch = new SegButtons(
        false, {{false, QStringLiteral("Sale")}, {true, QStringLiteral("Quotation")}},
        [this](const QVariant& v) {
            if (Bill b = _bill()) b->setQuote(v.toBool());
        },
        false, 40);
    head->addWidget(m_modeSwitch);
    col->addWidget(m_deskHeader);

    // ---- bill tabs: the wide strip and the narrow one, each kept; the layout shows one
    auto closeTab = [this](const Bill& bill) { startDetached(_closeBill(bill)); };
    m_deskTabs = new DeskBillTabs(
        m_book, [this] { _newBill(); }, closeTab);
    m_deskTabs->setHeldButton(new HeldBillsButton(false, m_book));
    m_phoneTabs = new BillTabs(
        m_book, [this] { _newBill(); }, closeTab);
    m_phoneTabs->setHeldButton(new HeldBillsButton(true, m_book));
    col->addWidget(m_deskTabs);
    col->addWidget(m_phoneTabs);

    // ---- the products, then the bill panel beside the column
    auto* card = new PosCard;
    m_productCard = card;
    auto* pcol = new QVBoxLayout(card);
    // No bottom margin, so the product list runs to the bottom edge of the card.
    pcol->setContentsMargins(12, 12, 12, 0);
    pcol->setSpacing(8);
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(4);
    m_search = new SearchField(QStringLiteral("Search product or scan barcode"), 120);
    // A signal with an unchanged text is ignored, so the list is not filtered again. The
    // top-seller row is rebuilt too, since it hides while anything is typed.
    connect(m_search, &SearchField::changed, this, [this](const QString& text) {
        if (text == m_query) return;
        m_query = text;
        syncProducts();
        syncTopChips();
    });
    // Enter adds the exact barcode's product or the first product shown, through _quickAdd.
    connect(m_search, &SearchField::submitted, this, [this](const QString& text) { _quickAdd(text); });
    searchRow->addWidget(m_search, 1);
    m_gridButton = new KitButton(QString(), QStringLiteral("grid_view"), iconSquareStyle(false));
    m_listButton = new KitButton(QString(), QStringLiteral("view_list"), iconSquareStyle(false));
    // These buttons never take focus, so a click on them leaves the cursor in the search field,
    // where a scanner's keystrokes are expected.
    for (KitButton* b : {m_gridButton, m_listButton}) {
        b->setFixedSize(40, 40);
        b->setFocusPolicy(Qt::NoFocus);
    }
    m_gridButton->setOnPressed([this] { _setGrid(true); });
    m_listButton->setOnPressed([this] { _setGrid(false); });
    searchRow->addSpacing(4);
    searchRow->addWidget(m_gridButton);
    searchRow->addWidget(m_listButton);
    ButtonStyle scanIcon = tonalStyle();
    scanIcon.paddingH = 0;
    scanIcon.iconGap = 0;
    scanIcon.iconPx = 22;
    // The square scan icon and the labelled Barcode Scanner button both open the camera scanner;
    // sync shows exactly one of them for each layout and width.
    m_scanIconButton = new KitButton(QString(), QStringLiteral("qr_code_scanner"), scanIcon);
    m_scanIconButton->setFixedSize(44, 40);
    m_scanIconButton->setOnPressed([this] { startDetached(_scan()); });
    m_scannerButton = new WebButton(
        QStringLiteral("Barcode Scanner"), QStringLiteral("qr_code_scanner"), [this] { startDetached(_scan()); },
        WebButtonKind::outline);
    m_newProductButton = new KitButton(QStringLiteral("New product"), QStringLiteral("add"), tonalStyle());
    // The new product form opens with the current search text as its name.
    m_newProductButton->setOnPressed([this] { startDetached(_newMedicineHere()); });
    searchRow->addSpacing(4);
    searchRow->addWidget(m_scanIconButton);
    searchRow->addWidget(m_scannerButton);
    searchRow->addWidget(m_newProductButton);
    pcol->addLayout(searchRow);
    m_catRow = new PosChipRow(42);
    m_topRow = new PosChipRow(40);
    pcol->addWidget(m_catRow);
    pcol->addWidget(m_topRow);
    m_divider = new QWidget;
    m_divider->setFixedHeight(1);
    pcol->addWidget(m_divider);

    // One page at a time, chosen by syncProducts: loading, error, no products at all, no match for
    // the filter, or the product view.
    m_area = new QStackedWidget;
    m_loadingView = new LoadingView(QStringLiteral("Loading products..."));
    m_errorView = new ErrorView(QString(), [this] { startDetached(_load()); });
    m_reloadEmpty = new WebButton(
        QStringLiteral("Reload"), QStringLiteral("refresh"), [this] { startDetached(_load()); },
        WebButtonKind::outline);
    m_noProducts =
        new EmptyState(QStringLiteral("shopping_bag"), QStringLiteral("No products yet"),
                       QStringLiteral("Add a product and its stock first. It will show here to sell."), m_reloadEmpty);
    // The message is a blank placeholder; syncProducts sets the real one with the query each time
    // this page is shown.
    m_noMatch = new EmptyState(QStringLiteral("search_off"), QStringLiteral("No match"), QStringLiteral(" "));
    m_view = new PosProductView;
    m_view->setFrameShape(QFrame::NoFrame);
    // Every item of one kind has the same size, so the view need not ask the delegate for each
    // row's size.
    m_view->setUniformItemSizes(true);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setMouseTracking(false);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view and its viewport are transparent, so the product card's panel colour shows behind
    // the rows and tiles.
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The model keeps a pointer to m_catalogue; _take move-assigns into that same member, so the
    // pointer stays valid across loads.
    m_model = new PosProductModel(&m_catalogue, this);
    m_view->setModel(m_model);
    m_pictures = new PosPictures(this);
    // When a picture arrives, the products and the category chips repaint to show it; top-seller
    // chips are made without pictures.
    m_pictures->onLoaded = [this] {
        m_view->viewport()->update();
        for (PosChip* chip : m_catRow->chips()) chip->update();
    };
    // The delegate asks for the current bill at each paint, so switching bills needs nothing from
    // the delegate itself.
    m_delegate = new PosProductDelegate(
        m_model, [this]() -> const CartModel* { return _bill().get(); }, m_pictures, this);
    // The delegate reports model rows; they are turned into products through the model, which maps
    // them to catalogue positions.
    m_delegate->onAdd = [this](int row) { _add(m_model->product(row)); };
    m_delegate->onLess = [this](int row) { _oneLess(m_model->product(row)); };
    m_view->setItemDelegate(m_delegate);
    // The viewport's resizes and mouse events reach eventFilter, for the grid's cell size and the
    // pull-to-reload gesture.
    m_view->viewport()->installEventFilter(this);
    for (QWidget* w : QList<QWidget*>{m_loadingView, m_errorView, m_noProducts, m_noMatch, m_view})
        m_area->addWidget(w);
    pcol->addWidget(m_area, 1);
    col->addWidget(card, 1);

    m_panelHolder = new QWidget;
    auto* holderCol = new QVBoxLayout(m_panelHolder);
    holderCol->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_panelHolder);

    // ---- narrow cart bar
    m_cartBar = new PosCard;
    static_cast<PosCard*>(m_cartBar)->framed = false;
    m_cartBar->setAutoFillBackground(true);
    auto* cb = new QHBoxLayout(m_cartBar);
    cb->setContentsMargins(12, 8, 12, 8);
    auto* sums = new PosCard;
    sums->framed = false;
    // Tapping the count and total opens checkout, as the Checkout button does.
    sums->onTap = [this] { startDetached(_checkout()); };
    auto* sumCol = new QVBoxLayout(sums);
    sumCol->setContentsMargins(0, 0, 0, 0);
    sumCol->setSpacing(0);
    m_cartCount = mutedText(QString(), 12);
    // The count and total are built from numbers and money, not fixed phrases, so they skip
    // translation.
    m_cartCount->setTranslated(false);
    m_cartTotal = new KitText(QString(), TextStyle{22, 800, 0, 0, [] { return AppColors::teal800(); }});
    m_cartTotal->setTranslated(false);
    m_cartTotal->setFit(KitText::Fit::Shrink);
    sumCol->addWidget(m_cartCount);
    sumCol->addWidget(m_cartTotal);
    cb->addWidget(sums, 1);
    ButtonStyle holdStyle = bareIconStyle();
    holdStyle.foreground = [] { return AppColors::teal600(); };
    auto* hold = new KitButton(QString(), QStringLiteral("pause"), holdStyle);
    hold->setObjectName(QStringLiteral("cartHold"));
    hold->setOnPressed([this] {
        if (Bill b = _bill()) holdBill(this, b, m_book);
    });
    auto* more = new KitButton(QString(), QStringLiteral("more_vert"), bareIconStyle());
    more->setObjectName(QStringLiteral("cartMore"));
    // The menu runs modally below the button; the bill is read again after it closes, since the
    // choice is made on whatever bill is current then.
    more->setOnPressed([this, more] {
        QMenu menu(this);
        QAction* slip = menu.addAction(kasro::tr(QStringLiteral("Order slip")));
        slip->setIcon(QIcon(iconPixmap(QStringLiteral("print"), 18, AppColors::ink())));
        QAction* clear = menu.addAction(kasro::tr(QStringLiteral("Clear")));
        clear->setIcon(QIcon(iconPixmap(QStringLiteral("delete"), 18, AppColors::redInk())));
        QAction* chosen = menu.exec(more->mapToGlobal(QPoint(0, more->height())));
        if (chosen == slip) {
            if (Bill b = _bill()) startDetached(printOrderSlip(this, *b));
        } else if (chosen == clear) {
            startDetached(_confirmClear());
        }
    });
    cb->addWidget(hold);
    cb->addWidget(more);
    m_checkoutButton =
        new KitButton(QStringLiteral("Checkout"), QStringLiteral("shopping_cart_checkout"), [](const QWidget* w) {
            ButtonStyle s = filledButtonStyle(w);
            s.minimumSize = {0, 48};
            return s;
        });
    m_checkoutButton->setOnPressed([this] { startDetached(_checkout()); });
    cb->addWidget(m_checkoutButton);
    outerCol->addWidget(m_cartBar);

    // ---- keys, while the focus is anywhere inside the screen (the search field too)
    auto key = [this](const QKeySequence& seq, std::function<void()> fn) {
        auto* s = new QShortcut(seq, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, std::move(fn));
    };
    // The wide layout saves the current bill at once; the narrow one has no save button and opens
    // checkout instead.
    auto save = [this] {
        if (m_wide)
            startDetached(_save(_bill()));
        else
            startDetached(_checkout());
    };
    // Both the main Return key and the keypad Enter save.
    key(QKeySequence(Qt::CTRL | Qt::Key_Return), save);
    key(QKeySequence(Qt::CTRL | Qt::Key_Enter), save);
    key(QKeySequence(Qt::CTRL | Qt::Key_T), [this] { _newBill(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { startDetached(_closeBill(_bill())); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { _switch(1); });
    // Shift+Tab may arrive as Backtab, so both spellings are bound, with and without the Shift
    // modifier, to step back one bill.
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), [this] { _switch(-1); });
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [this] { _switch(-1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Backtab), [this] { _switch(-1); });
    key(QKeySequence(Qt::Key_F11), [] { PosFullScreen::toggle(); });
    // Escape only leaves full screen; outside it the key does nothing here.
    key(QKeySequence(Qt::Key_Escape), [] {
        if (PosFullScreen::active().value()) PosFullScreen::exit();
    });
}

// Tooltips of the icon-only buttons are set here so a language change reaches them; the two cart
// bar buttons are found by the object names given in build, which must stay in step.
void PosScreen::retranslate() {
    m_gridButton->setToolTip(kasro::tr(QStringLiteral("Grid")));
    m_listButton->setToolTip(kasro::tr(QStringLiteral("List")));
    m_scanIconButton->setToolTip(kasro::tr(QStringLiteral("Scan barcode")));
    m_reloadButton->setToolTip(kasro::tr(QStringLiteral("Reload")));
    m_cartBar->findChild<KitButton*>(QStringLiteral("cartHold"))->setToolTip(kasro::tr(QStringLiteral("Hold")));
    m_cartBar->findChild<KitButton*>(QStringLiteral("cartMore"))->setToolTip(kasro::tr(QStringLiteral("More")));
}

void PosScreen::applyLayout(bool wide) {
    // The first call, made from the constructor before the first show, counts as a change, so the
    // products and headers are synced at least once.
    const bool changed = wide != m_wide || !m_started;
    m_wide = wide;
    auto* outer = static_cast<QVBoxLayout*>(m_content->layout());
    outer->setContentsMargins(wide ? 16 : 0, wide ? 12 : 0, wide ? 16 : 0, wide ? 16 : 0);
    outer->setSpacing(wide ? 12 : 6);
    m_column->setSpacing(wide ? 12 : 6);
    // The product card draws its frame only in the wide layout; in the narrow one it is a plain
    // area.
    static_cast<PosCard*>(m_productCard)->framed = wide;
    m_productCard->layout()->setContentsMargins(12, wide ? 12 : 4, 12, 0);
    m_search->setHint(wide ? QStringLiteral("Search product or scan barcode") : QStringLiteral("Search products..."));
    m_delegate->setKind(productKind());
    if (wide) webDensity(m_productCard);
    // Products and headers are synced only when the width class changes; _setGrid syncs the
    // products itself for the view toggle.
    if (changed) {
        syncProducts();
        sync();
    }
}

void PosScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The screen may have been moved into another shell since it was last shown, so its
    // connections to the shell are checked again.
    followShell();
    // Leaving the screen took the choice off a code left in the search field: chosen again, the
    // scanner's next code types over it instead of after it.
    if (QLineEdit* edit = m_search->lineEdit(); looksLikeBarcode(edit->text().trimmed())) edit->selectAll();
    // Everything below runs on the first show only.
    if (m_started) return;
    m_started = true;
    // The first frame: focus inside the screen (the search field on the wide layout), then the load.
    QTimer::singleShot(0, this, [this] {
        if (m_wide)
            m_search->lineEdit()->setFocus();
        else
            m_content->setFocus();
        startDetached(_load());
    });
}

void PosScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Spontaneous hides come from the window system, such as a minimised window; the screen has
    // not been left, so its toast and full screen stay.
    if (event->spontaneous()) return;
    // The message about an unknown code belongs to this screen: it does not follow the user away.
    dropScanToast();
    // Inside the shell only another tab ends full screen; a page pushed over the whole shell does not.
    ShellNav* nav = ShellNav::of(this);
    if (!nav || !isVisibleTo(nav)) leaveFullScreenLater();
}

void PosScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Beside a fixed menu the screen may be too narrow for the products and the bill panel side by
    // side with their texts whole: it then takes the narrow layout.
    const bool wide = isWideLayout(this) && _wideFits();
    // applyLayout resyncs everything itself, so nothing more is needed on a change of layout.
    if (wide != m_wide) {
        applyLayout(wide);
        return;
    }
    // Labels of the full-screen and new-product buttons, and which scan button shows, depend on
    // kRoomyWidth, so crossing it in either direction resyncs.
    if ((event->oldSize().width() >= kRoomyWidth) != (width() >= kRoomyWidth)) sync();
    // The bill panel widens at 1600 as the window is dragged, not only at the next bill change.
    if (m_wide) syncPanelWidth();
}

bool PosScreen::_wideFits() const { return width() >= kWideMinWidth; }

// Measured on the window, not on this screen: a window 1600 or more wide gives the panel 440
// pixels, any narrower one 400.
void PosScreen::syncPanelWidth() { m_panelHolder->setFixedWidth(window()->width() >= 1600 ? 440 : 400); }

void PosScreen::paintEvent(QPaintEvent*) { paintPageBackground(this); }

void PosScreen::followShell() {
    ShellNav* nav = ShellNav::of(this);
    // The screen's menu button shows only inside a narrow shell, where the shell's own menu is not
    // on screen.
    m_menuButton->setVisible(menuOpens());
    ShellTick* tick = nav ? nav->tick() : nullptr;
    // Connections are redone only when the shell's tick object changes; the old tick and nav lose
    // every connection they had to this screen.
    if (tick == m_shellTick) return;
    if (m_shellTick) disconnect(m_shellTick, nullptr, this, nullptr);
    if (m_nav) disconnect(m_nav, nullptr, this, nullptr);
    m_shellTick = tick;
    m_nav = nav;
    if (tick) connect(tick, &ShellTick::changed, this, [this] { onTick(); });
    if (nav) connect(nav, &ShellNav::navChanged, this, [this] { sync(); });
}

// Inside a wide shell and out of full screen the shell draws its own header, so the screen's
// narrow app bar hides.
bool PosScreen::shellHeader() const {
    const ShellNav* nav = ShellNav::of(this);
    return nav && nav->wide() && !PosFullScreen::active().value();
}

bool PosScreen::menuOpens() const {
    const ShellNav* nav = ShellNav::of(this);
    return nav && !nav->wide();
}

// The data bus revision paired with the store's change counter; a load records it so onTick can
// tell whether anything changed since the last full read.
std::pair<qint64, qint64> PosScreen::dataNow() { return {DataBus::instance().revision(), Repo::changeCounter()}; }

void PosScreen::onTick() {
    // No reload while a loud load runs, while the rest of a staged load is being read, or when
    // nothing has changed since the last full read.
    if (m_loading || m_rest || dataNow() == m_loadedAt) return;
    startDetached(_load(true));
}

void PosScreen::leaveFullScreenLater() {
    // Nothing is scheduled when full screen is already off.
    if (!PosFullScreen::active().value()) return;
    QTimer::singleShot(0, qApp, [] { PosFullScreen::exit(); });
}

// ---------------------------------------------------------------- loading

namespace {

// Rows enough to fill the tallest window in any layout: shown while the rest of the list loads.
constexpr qint64 kFirstRows = 120;

}  // namespace

QCoro::Task<> PosScreen::_load(bool quiet) {
    QPointer<PosScreen> self(this);
    // Every load gets a larger number; m_shownSeq holds the number of the newest load whose answer
    // is shown, and older answers arriving later are dropped.
    const int seq = ++m_loadSeq;
    // Loads overlap (a quick reload while the first one runs): each answer that arrives is shown
    // unless a newer one is shown already, and a failure drops no other load's answer.
    struct LoudEnd {
        QPointer<PosScreen> screen;
        int seq;
        // Runs on every way out of the coroutine, early returns included, so a loud load never
        // leaves m_loudSeq pointing at itself. A quiet load passes 0 and only ever writes 0 over
        // 0.
        ~LoudEnd() {
            if (screen && screen->m_loudSeq == seq) screen->m_loudSeq = 0;
        }
    };
    const LoudEnd loudEnd{self, quiet ? 0 : seq};
    // Taken before the read: a change that lands while it runs makes the next visit read again.
    const auto readAt = dataNow();
    if (!quiet) {
        // Loud loads show the loading view, but only while the catalogue is empty; with products
        // on screen they stay in view during the load.
        m_loading = true;
        m_loudSeq = seq;
        m_error.reset();
        syncProducts();
        m_reloadButton->setEnabled(false);
    }
    // With nothing shown yet, the first screenful comes first and the rest after it.
    const bool staged = m_catalogue.isEmpty();
    bool restHere = false;  // this load showed the first rows and reads the rest
    ProductList list;
    try {
        if (staged) {
            // The first kFirstRows rows are read alone so the products appear before the whole
            // list has arrived.
            QCoro::Task<ProductList> first = readProductList(false, kFirstRows);
            list = co_await std::move(first);
            // A newer load's answer is already on screen; this one is dropped.
            if (!self || seq < m_shownSeq) co_return;
            // Without more rows the first read is already the whole list, which goes on to the
            // indexing below.
            if (list.more) {
                // These rows are indexed on the UI thread, being few. readAt is left empty so
                // m_loadedAt stays as it was, and m_rest makes scans wait in _holdBack and onTick
                // skip its reloads until the whole list is in.
                m_shownSeq = seq;
                _take(std::move(*posLoaded(std::move(list.rows))), std::nullopt);
                m_rest = true;
                restHere = true;
                QCoro::Task<ProductList> whole = readProductList(false, std::nullopt);
                list = co_await std::move(whole);
            }
        } else {
            QCoro::Task<ProductList> whole = readProductList(false, std::nullopt);
            list = co_await std::move(whole);
        }
    } catch (const ApiException& e) {
        if (!self) co_return;
        // A failed read of the rest ends the staged mode: held codes are answered from the first
        // rows, which stay on screen.
        if (restHere && m_rest) _endRest();
        // Checked again, since replaying the held codes runs other code before this point.
        if (!self || seq < m_shownSeq) co_return;
        if (m_loudSeq == seq) m_loudSeq = 0;
        m_error = e;
        // A loud load still on its way keeps the loading view until it answers.
        if (m_loudSeq == 0) m_loading = false;
        // With products on screen, or for a quiet load, the failure is a toast; otherwise the
        // error page shows it.
        if (quiet || !m_catalogue.isEmpty()) showToast(this, e.message, {.error = true});
        syncProducts();
        m_reloadButton->setEnabled(!m_loading);
        co_return;
    }
    if (!self || seq < m_shownSeq) co_return;
    // The search texts and indexes of tens of thousands of products are built off the UI thread.
    // The rows travel behind a pointer: QtConcurrent hands its stored arguments on as lvalues, and a
    // Json taken by value would be copied there, record by record.
    auto rows = std::make_shared<Json>(std::move(list.rows));
    QFuture<std::shared_ptr<PosLoaded>> indexing =
        QtConcurrent::run([](std::shared_ptr<Json> held) { return posLoaded(std::move(*held)); }, std::move(rows));
    // The coroutine waits for the indexing without blocking the UI thread.
    const std::shared_ptr<PosLoaded> loaded = co_await indexing;
    if (!self || seq < m_shownSeq) co_return;
    m_shownSeq = seq;
    // The whole list replaces the catalogue and records readAt; _endRest then answers the codes
    // held while it loaded.
    _take(std::move(*loaded), readAt);
    _endRest();
    if (!self) co_return;

    // The top sellers are read after the products, since their chips are found through the
    // catalogue by uid.
    try {
        const QString path = QStringLiteral("/top-sellers");
        QCoro::Task<Json> read = ApiClient::instance().get(path);
        const Json top = co_await std::move(read);
        if (!self) co_return;
        QStringList uids;
        // Only the uids are kept, in the order the service gave them; syncTopChips takes the first
        // ten found in stock.
        for (const Json& t : asList(top)) uids << asStr(t.value("uid", Json()));
        m_topUids = uids;
        syncTopChips();
    } catch (...) {
        // The top-sellers chip stays away until the next load; selling goes on.
    }
    if (!self) co_return;
    try {
        const QString path = QStringLiteral("/categories");
        QCoro::Task<Json> read = ApiClient::instance().get(path);
        const Json cats = co_await std::move(read);
        if (!self) co_return;
        m_catByName.clear();
        // Category records are kept by name for the chips' pictures; with two records of one name
        // the later one wins.
        for (const Json& c : asList(cats)) m_catByName.insert(asStr(c.value("name", Json())), c);
        syncCategoryChips();
    } catch (...) {
        // The category chips keep their icons as they were until the next load.
    }
}

void PosScreen::_take(PosLoaded loaded, std::optional<std::pair<qint64, qint64>> readAt) {
    m_catalogue = std::move(loaded.catalogue);
    // A chosen category that the new list no longer has shows all products again.
    if (!m_cat.isEmpty()) {
        bool known = false;
        for (const auto& [name, count] : m_catalogue.categories()) known = known || name == m_cat;
        if (!known) m_cat.clear();
    }
    // The book reads the stock and batches only of products on its open bills: the maps hold those.
    QMap<QString, double> stock;
    QMap<QString, QList<CartBatch>> batches;
    // For each open bill line, the stock and batches of its product are taken once per uid;
    // products missing from the new list are left out of both maps.
    for (const Bill& b : m_book.bills())
        for (const CartLine& line : b->lines()) {
            const int at = m_catalogue.indexOf(line.uid);
            if (at < 0 || stock.contains(line.uid)) continue;
            const Json& p = m_catalogue.at(at);
            stock.insert(line.uid, asDouble(p.value("stock", Json())));
            batches.insert(line.uid, CartBatch::listOf(p.value("batches", Json())));
        }
    // The add-ons come with the product list and are handed to the book as they were loaded.
    m_book.addons = std::move(loaded.addons);
    m_book.updateStock(stock, batches);
    // The first rows alone do not stand for the stored list: the next visit reads it again.
    if (readAt) m_loadedAt = *readAt;
    // A loaded list ends any loading or error state before the pages, chips and headers are synced
    // again.
    m_loading = false;
    m_error.reset();
    syncProducts();
    syncChips();
    sync();
}

void PosScreen::_endRest() {
    // m_rest goes false before the replay, so the codes replayed here are answered at once instead
    // of being held again.
    m_rest = false;
    // What was scanned or entered while the rest loaded is answered from the whole list, in order.
    const QList<std::pair<bool, QString>> held = std::exchange(m_held, {});
    QPointer<PosScreen> self(this);
    for (const auto& [quick, text] : held) {
        // The replay stops if the screen is gone.
        if (!self) return;
        if (quick)
            _quickAdd(text);
        else
            _scanned(text);
    }
}

bool PosScreen::_holdBack(bool quick, const QString& text) {
    // Outside a staged load nothing is held.
    if (!m_rest) return false;
    // The first rows answer surely only when they hold the code itself, since they lead the list.
    if (barcodeCandidates(text).size() == 1 && m_catalogue.find(text)) return false;
    // Held in arrival order, each with whether it came from Enter in the search field (true) or
    // from a scan (false), so _endRest sends it the same way.
    m_held.append({quick, text});
    return true;
}

// Positions of the products matching the current search text and chosen category, in the loaded
// order.
QList<int> PosScreen::_visible() const { return m_catalogue.visible(m_query, m_cat); }

// ---------------------------------------------------------------- adding

bool PosScreen::savingBill(const CartModel& bill) const { return bill.saving() || m_saving.contains(bill.id()); }

// The current bill unless it is being saved; any refusal to open a new bill returns no bill, which
// the callers report.
Bill PosScreen::targetBill() {
    Bill bill = _bill();
    if (bill && !savingBill(*bill)) return bill;
    // The current bill is being saved: what was meant for it goes on a new bill, never lost.
    return m_book.open(quoteOnly() || (bill && bill->quote()));
}

void PosScreen::_add(const Json& product) {
    Bill bill = targetBill();
    // No bill could be had: the book already has its maximum of open bills.
    if (!bill) {
        Beep::bad();
        showToast(this, kTenBills, {.error = true});
        return;
    }
    // A refusal from the bill, such as a stock rule, comes back as a message and is shown as an
    // error toast.
    if (CartMessage refused = bill->add(product)) showToast(this, *refused, {.error = true});
}

void PosScreen::_oneLess(const Json& product) {
    Bill bill = _bill();
    if (!bill) return;
    const QString uid = asStr(product.value("uid", Json()));
    const QList<CartLine>& lines = bill->lines();
    // Lines are searched from the last to the first, so the newest line of that product shrinks.
    // Only one line changes, by its pack size: a line of 12 with a line size of 6 goes to 6.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines.at(i).uid != uid) continue;
        const CartLine line = lines.at(i);
        if (CartMessage refused = bill->setQty(line.key(), line.qty - double(line.lineSize)))
            showToast(this, *refused, {.error = true});
        return;
    }
}

void PosScreen::_quickAdd(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return;
    // During a staged load, text the first rows cannot surely answer waits for the whole list.
    if (_holdBack(true, t)) return;
    // An exact barcode takes the scan path, which adds the matching pack level, and the search is
    // then cleared.
    if (m_catalogue.find(t)) {
        _scanned(t);
        _clearSearch();
        return;
    }
    // Otherwise the first product the list shows under the current search and category is added.
    const QList<int> shown = _visible();
    if (shown.isEmpty()) {
        // Nothing matches: a code-like text also beeps and is selected, and every case goes on to
        // _unknownCode's message.
        if (looksLikeBarcode(t)) {
            Beep::bad();
            // The code stays to be read, chosen: the scanner's next code types over it.
            m_search->lineEdit()->selectAll();
        }
        _unknownCode(t);
        return;
    }
    _add(m_catalogue.at(shown.first()));
    _clearSearch();
}

// Shared by the keyboard scanner and the camera scanner: it adds the matched pack level and
// returns the result each of them reports.
ScanResult PosScreen::_scanCode(const QString& code) {
    const std::optional<BarcodeMatch> match = m_catalogue.find(code);
    // An unknown code gives the result unknownBarcode builds for it, which _scanned tells apart
    // through unknown().
    if (!match) return unknownBarcode(code);
    Bill bill = targetBill();
    if (!bill) return {false, kTenBills};
    if (CartMessage refused = bill->addLevel(match->product, match->level.size())) return {false, *refused};
    return {true, addedText(*match)};
}

void PosScreen::_scanned(const QString& code) {
    if (_holdBack(false, code)) return;
    // A new scan answers for itself: the message about an earlier unknown code goes.
    dropScanToast();
    const ScanResult r = _scanCode(code);
    // The beep follows the result, good or bad, before any message.
    Beep::of(r);
    if (r.ok) return;
    // An unknown code gets the offer to add a product; any other failure, such as a full book or a
    // refused line, is a plain error toast.
    if (r.unknown())
        _unknownCode(code);
    else
        showToast(this, r.message, {.error = true});
}

void PosScreen::_unknownCode(const QString& code) {
    // Text that does not look like a barcode only gets a plain message, with no offer to add a
    // product.
    if (!looksLikeBarcode(code)) {
        showToast(this, kasro::tr(QStringLiteral("Nothing found for \"{q}\"."), Json{{"q", code}}), {.error = true});
        return;
    }
    const QString message = kasro::tr(QStringLiteral("No product with barcode {code}"), Json{{"code", code}});
    AppFrame* frame = findAncestor<AppFrame>(this);
    // Without an AppFrame above the screen no message is shown.
    if (!frame) return;
    // The offer to add goes away as other errors do: the cashier is mid-sale and scans on.
    ToastOptions options{.error = true, .durationMs = kErrorToastMs};
    // The Add action is offered only to a user who may open the product form.
    if (mayOpenScreen(QStringLiteral("products.add"))) {
        QPointer<PosScreen> self(this);
        options.actionLabel = QStringLiteral("Add");
        // The toast may outlive the screen, so the action goes through a guarded pointer and does
        // nothing once the screen is gone.
        options.onAction = [self, code] {
            if (self) startDetached(self->openNewProduct(QString(), code));
        };
    }
    // The toast is kept so a later scan or leaving the screen can take it away.
    m_scanToast = frame->showToast(message, std::move(options));
}

void PosScreen::dropScanToast() {
    // The toast is hidden only if the frame still shows it; another toast may have replaced it
    // since.
    if (!m_scanToast) return;
    auto* frame = qobject_cast<AppFrame*>(m_scanToast->parentWidget());
    if (frame && frame->currentToast() == m_scanToast) frame->hideToast();
    m_scanToast = nullptr;
}

QCoro::Task<> PosScreen::openNewProduct(QString name, QString barcode) {
    QPointer<PosScreen> self(this);
    // The product form with opening stock offered, the searched name or the scanned code filled in.
    Json args{{"opening", true}};
    // The form's fields are filled only when given: a searched name from the New product button,
    // or a scanned code from the toast's Add action.
    if (!name.isEmpty()) args["name"] = toStd(name);
    if (!barcode.isEmpty()) args["barcode"] = toStd(barcode);
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("products.add"), std::move(args));
    co_await std::move(opening);
    // Saved or not, the list is read again.
    if (self) startDetached(self->_load(true));
}

QCoro::Task<> PosScreen::_scan() {
    QPointer<PosScreen> self(this);
    ScanOptions options;
    // Continuous scanning: each code goes through _scanCode as it is read, and its result goes
    // back to the scanner.
    options.continuous = true;
    options.title = QStringLiteral("Scan to sell");
    // The coroutine is captureless and takes its values as parameters (src/README.md, "Async code").
    options.onCode = [self](QString code) {
        return [](QPointer<PosScreen> screen, QString text) -> QCoro::Task<ScanResult> {
            // A code read after the screen is gone fails with an empty message.
            if (!screen) co_return ScanResult{false, QString()};
            co_return screen->_scanCode(text);
        }(self, std::move(code));
    };
    QCoro::Task<std::optional<QString>> scanning = Scanner::scan(this, options);
    co_await std::move(scanning);
    // Once the scanner closes, the headers and panel are synced with what was added meanwhile.
    if (self) self->sync();
}

// ---------------------------------------------------------------- bill commands

void PosScreen::_newBill() {
    // The new bill is a quotation only for a quote-only user; a refusal means the book is full.
    if (!m_book.open(quoteOnly())) {
        showToast(this, kTenBills, {.error = true});
        return;
    }
    _focusSearch();
}

void PosScreen::_switch(int step) {
    // The book moves by the step, +1 for the next bill or -1 for the previous one, and focus goes
    // back to the search.
    m_book.step(step);
    _focusSearch();
}

QCoro::Task<> PosScreen::_closeBill(Bill bill) {
    // A bill being saved cannot be closed.
    if (!bill || savingBill(*bill)) co_return;
    QPointer<PosScreen> self(this);
    if (!bill->isEmpty()) {
        QCoro::Task<bool> asked = confirmCloseBill(this, bill);
        const bool ok = co_await asked;
        if (!self || !ok) co_return;
        // Checked again after the dialog: a save may have started while it was open.
        if (savingBill(*bill)) co_return;
    }
    // A closed bill's problem and its watch are dropped so they cannot reach a later bill.
    m_problems.remove(bill->id());
    m_watched.remove(bill->id());
    m_book.close(bill);
    _focusSearch();
}

QCoro::Task<> PosScreen::_confirmClear() {
    // The bill is taken before the dialog, so the one named in the question is the one cleared,
    // even if another bill became current meanwhile.
    Bill bill = _bill();
    if (!bill || bill->isEmpty()) co_return;
    QPointer<PosScreen> self(this);
    const QString message = kasro::tr(QStringLiteral("Remove all items from {bill}?"), Json{{"bill", bill->label()}});
    QCoro::Task<bool> asked =
        confirmDialog(this, QStringLiteral("Clear the bill?"), message, QStringLiteral("Clear"), {.danger = true});
    const bool ok = co_await std::move(asked);
    if (!self || !ok) co_return;
    bill->clearItems();
}

void PosScreen::_clearSearch() {
    m_search->setText(QString());
    // The query is cleared here in case the field's own change signal has not done it, and the
    // products and chips resync only when it actually changes.
    if (!m_query.isEmpty()) {
        m_query.clear();
        syncProducts();
        syncTopChips();
    }
    if (m_wide) m_search->lineEdit()->setFocus();
}

void PosScreen::_focusSearch() {
    // The narrow layout never moves focus to the search field.
    if (!m_wide) return;
    // Deferred by one event-loop turn and checked again then, since the layout or the screen's
    // visibility may have changed by that time.
    QTimer::singleShot(0, this, [this] {
        if (m_wide && isVisible()) m_search->lineEdit()->setFocus();
    });
}

void PosScreen::_fixMode(CartModel& bill) const {
    // A bill being saved keeps the flag it is being saved with.
    if (bill.saving()) return;
    // A user with only the quotation right always gets quotations; a user without it always gets
    // sales; a user with both keeps the choice made on the bill.
    if (!_canSale() && _canQuote())
        bill.setQuote(true);
    else if (!_canQuote())
        bill.setQuote(false);
}

void PosScreen::_setGrid(bool grid) {
    if (grid == m_grid) return;
    m_grid = grid;
    applyLayout(m_wide);
    // The layout is re-synced only when the width class changes; the toggle must show the new view now.
    m_gridButton->setButtonStyle(iconSquareStyle(m_grid));
    m_listButton->setButtonStyle(iconSquareStyle(!m_grid));
    syncProducts();
    const QString value = grid ? QStringLiteral("grid") : QStringLiteral("list");
    // Saved in the background; the coroutine takes the value as a parameter and has no captures.
    startDetached([](QString v) -> QCoro::Task<> {
        try {
            Session::Settings map;
            map.insert(QStringLiteral("pos_view"), v);
            QCoro::Task<> saving = Session::instance().saveSettings(map);
            co_await std::move(saving);
        } catch (...) {
            // The view is switched already; only its remembering for the next start is lost.
        }
    }(value));
}

void PosScreen::_setCategory(const QString& name) {
    // An empty name means all categories.
    if (name == m_cat) return;
    m_cat = name;
    syncProducts();
    syncCategoryChips();
}

// ---------------------------------------------------------------- saving

QCoro::Task<> PosScreen::_save(Bill bill) {
    // Empty bills and bills already being saved are ignored, so a second Ctrl+Enter during a save
    // does nothing.
    if (!bill || m_saving.contains(bill->id()) || bill->isEmpty()) co_return;
    QPointer<PosScreen> self(this);
    const QString id = bill->id();
    // Focus leaves any widget inside the screen for the content before sync disables the panel for
    // the save.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) m_content->setFocus();
    // While the id is in m_saving, targetBill sends new products to another bill and the panel
    // locks this one.
    m_saving.insert(id);
    m_problems.remove(id);
    sync();
    std::exception_ptr failure;
    // A problem of the bill itself is watched as the bill is edited; a store failure is not.
    bool problem = false;
    std::optional<BillSaved> saved;
    try {
        QCoro::Task<BillSaved> saving = submitBill(bill);
        saved = co_await std::move(saving);
    } catch (const BillProblem&) {
        failure = std::current_exception();
        problem = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // On success the book closes the bill before the screen is checked, so the bill closes even if
    // the screen is gone.
    if (saved) {
        m_book.close(bill);
        if (!self) co_return;
        m_saving.remove(id);
        sync();
        // A quotation opens the quotation's screen by its uid; a sale opens the receipt with the
        // sale record, or an empty object when none came back.
        if (saved->quote) {
            showToast(this, savedText(QStringLiteral("Quotation {no} saved. No stock was taken."),
                                      QStringLiteral("Quotation saved. No stock was taken."), saved->no));
            QCoro::Task<QVariant> opening =
                openScreen(this, QStringLiteral("sales.quotation"), Json{{"uid", toStd(saved->uid)}});
            co_await std::move(opening);
            if (!self) co_return;
        } else {
            const Json sale = saved->sale.is_object() ? saved->sale : Json::object();
            QCoro::Task<QVariant> opening =
                openScreen(this, QStringLiteral("sell.receipt"), Json{{"sale", sale}, {"no", toStd(saved->no)}});
            co_await std::move(opening);
            if (!self) co_return;
        }
        // After the receipt or quotation screen closes, focus goes back to the search for the next
        // sale.
        _focusSearch();
        co_return;
    }
    if (!self) co_return;
    // The failure's text is shown on the bill's panel by the next sync.
    m_problems.insert(id, billErrorText(failure));
    // A problem with the bill itself is watched so onBook drops it once an edit fixes the bill; a
    // service failure is not watched and stays until the next save.
    if (problem)
        m_watched.insert(id);
    else
        m_watched.remove(id);
    m_saving.remove(id);
    sync();
}

QCoro::Task<> PosScreen::_checkout() {
    Bill bill = _bill();
    // An empty or missing bill has nothing to check out.
    if (!bill || bill->isEmpty()) co_return;
    QPointer<PosScreen> self(this);
    QCoro::Task<QVariant> opening =
        openScreen(this, QStringLiteral("sell.checkout"), Json{{"bill", toStd(bill->id())}});
    const QVariant answer = co_await std::move(opening);
    if (!self) co_return;
    // A true answer from checkout clears the search; either way the list is reloaded quietly,
    // since stock may have changed.
    if (answer.toBool()) _clearSearch();
    startDetached(_load(true));
}

// The trimmed search text becomes the new product's name; it may be empty.
QCoro::Task<> PosScreen::_newMedicineHere() { return openNewProduct(m_query.trimmed(), QString()); }

// ---------------------------------------------------------------- syncing

void PosScreen::onBook() {
    // A validation problem follows the bill's edits; a service failure stays until the next try.
    for (const QString& id : QSet<QString>(m_watched)) {
        // The watched bill is found by id; a closed or emptied bill has no problem and is no
        // longer watched, and one still failing shows its new text.
        Bill found;
        for (const Bill& b : m_book.bills())
            if (b->id() == id) found = b;
        std::optional<QString> problem;
        if (found && !found->isEmpty()) problem = billProblem(*found);
        if (problem) {
            m_problems.insert(id, *problem);
        } else {
            m_watched.remove(id);
            m_problems.remove(id);
        }
    }
    sync();
}

void PosScreen::syncProducts() {
    // The pages are chosen in order: loading, error and no products apply only while the catalogue
    // is empty.
    const bool none = m_catalogue.isEmpty();
    if (m_loading && none) {
        m_area->setCurrentWidget(m_loadingView);
        return;
    }
    if (m_error && none) {
        m_errorView->setError(m_error->message, m_error->isNetwork());
        m_area->setCurrentWidget(m_errorView);
        return;
    }
    if (none) {
        // The empty page's Reload button shows only in the narrow layout, which has no other
        // reload button than the app bar's.
        m_reloadEmpty->setVisible(!m_wide);
        m_area->setCurrentWidget(m_noProducts);
        return;
    }
    QList<int> rows = _visible();
    if (rows.isEmpty() && m_rest) {
        // The first rows hold no match: the whole list may.
        m_model->setRows({});
        m_area->setCurrentWidget(m_loadingView);
        return;
    }
    if (rows.isEmpty()) {
        m_noMatch->messageLabel()->setText(QStringLiteral("Nothing found for \"{q}\"."), Json{{"q", m_query}});
        m_area->setCurrentWidget(m_noMatch);
        // The model is emptied too, so no stale rows keep the view's old layout.
        m_model->setRows({});
        return;
    }
    m_delegate->setKind(productKind());
    if (m_grid) {
        m_view->setViewMode(QListView::IconMode);
        m_view->setMovement(QListView::Static);
        m_view->setResizeMode(QListView::Adjust);
        m_view->setWrapping(true);
        m_view->setSpacing(0);
        // Columns are the width divided by the tile's maximum width plus gap, rounded up, so no
        // tile is wider than allowed. A 700 pixel viewport with a step of 198 gives 4 columns of
        // (700 - 1) / 4 = 174 pixels, each 186 high.
        const int width = std::max(200, m_view->viewport()->width());
        const int step = PosProductDelegate::kTileMaxWidth + PosProductDelegate::kTileGap;
        const int cols = std::max(1, (width + step - 1) / step);
        // The view wraps before a row that fills the width exactly: keep one pixel spare.
        m_view->setGridSize(QSize((width - 1) / cols, PosProductDelegate::kTileHeight + PosProductDelegate::kTileGap));
    } else {
        m_view->setViewMode(QListView::ListMode);
        m_view->setWrapping(false);
        // An empty size turns the fixed grid off for the list.
        m_view->setGridSize(QSize());
    }
    m_model->setRows(std::move(rows));
    m_area->setCurrentWidget(m_view);
    // The items are laid out at once, so the new sizes show without waiting for the view's own
    // layout pass.
    m_view->doItemsLayout();
}

PosProductDelegate::Kind PosScreen::productKind() const {
    // The grid always shows tiles; the list shows desk rows in the wide layout and phone rows in
    // the narrow one.
    if (m_grid) return PosProductDelegate::Kind::tile;
    return m_wide ? PosProductDelegate::Kind::desk : PosProductDelegate::Kind::phone;
}

void PosScreen::syncChips() {
    syncCategoryChips();
    syncTopChips();
}

// The category row follows the loaded list and the chosen category, never the search text.
void PosScreen::syncCategoryChips() {
    // The category row follows only the loaded list and the chosen category.
    const QList<std::pair<QString, int>> cats = m_catalogue.categories();
    QList<PosChip*> chips;
    if (!cats.isEmpty()) {
        // The All chip shows the whole catalogue's count, is selected when no category is chosen,
        // and carries the "all" grid mark instead of a picture.
        auto* all = new PosChip(kasro::tr(QStringLiteral("All")), QString::number(m_catalogue.size()), m_cat.isEmpty(),
                                Json("all"), false);
        connect(all, &QAbstractButton::clicked, this, [this] { _setCategory(QString()); });
        chips << all;
        for (const auto& [name, count] : cats) {
            // The chip's picture comes from the category's record read from the service; without
            // one, an object holding only its name is used.
            Json record = m_catByName.value(name, Json::object({{"name", toStd(name)}}));
            auto* chip = new PosChip(kasro::tr(name), QString::number(count), name == m_cat, record, false, m_pictures);
            const QString chosen = name;
            connect(chip, &QAbstractButton::clicked, this, [this, chosen] { _setCategory(chosen); });
            chips << chip;
        }
    }
    // The row takes the new chips and owns them.
    m_catRow->setChips(QString(), chips);
    // With no categories in the list the whole row hides.
    m_catRow->setVisible(!cats.isEmpty());
}

void PosScreen::syncTopChips() {
    // Top sellers: hidden while typing; out-of-stock ones only on a quotation.
    QList<PosChip*> tops;
    const Bill bill = _bill();
    const bool quote = bill && bill->quote();
    if (m_query.trimmed().isEmpty()) {
        for (const QString& uid : m_topUids) {
            // At most ten chips, taken in the service's order and skipping uids that are not in
            // the catalogue.
            if (tops.size() >= 10) break;
            const int at = m_catalogue.indexOf(uid);
            if (at < 0) continue;
            const Json& p = m_catalogue.at(at);
            // On a sale, a product shows only with stock above zero or when CartModel::isMade
            // counts it as made; a quotation shows them all.
            if (!quote && !(asDouble(p.value("stock", Json())) > 0 || CartModel::isMade(p))) continue;
            auto* chip = new PosChip(asStr(p.value("name", Json())), QString(), false, Json(), true);
            // The uid is looked up again at the click, since the catalogue may have been replaced
            // since the chip was made.
            connect(chip, &QAbstractButton::clicked, this, [this, uid] {
                const int i = m_catalogue.indexOf(uid);
                if (i >= 0) _add(m_catalogue.at(i));
            });
            tops << chip;
        }
    }
    // Remembers which bill kind the chips were made for, so sync rebuilds them only when that
    // changes.
    m_chipsForQuote = quote;
    // The label shows only when there are chips to follow it.
    m_topRow->setChips(tops.isEmpty() ? QString() : QStringLiteral("Top sellers"), tops);
    m_topRow->setVisible(!tops.isEmpty());
}

QWidget* PosScreen::tabFullScreenButton() const { return m_phoneTabs->trailing(); }

void PosScreen::syncTabs() {
    m_deskTabs->setVisible(m_wide);
    m_phoneTabs->setVisible(!m_wide);
    // While the narrow app bar is away (full screen, or the shell's own header above a cramped
    // screen), its full-screen button sits with the tabs.
    const bool full = PosFullScreen::active().value();
    // Only the narrow layout, and only when its app bar is hidden by full screen or by the shell's
    // header.
    const bool withTabs = !m_wide && (full || shellHeader());
    // The button is made when first needed and removed when the app bar is back.
    if (withTabs && !m_phoneTabs->trailing()) {
        auto* button = new KitButton(QString(), QStringLiteral("fullscreen_exit"), iconSquareStyle(false));
        button->setFixedSize(40, 40);
        button->setFocusPolicy(Qt::NoFocus);
        button->setOnPressed([] { PosFullScreen::toggle(); });
        m_phoneTabs->setTrailing(button);
    } else if (!withTabs && m_phoneTabs->trailing()) {
        m_phoneTabs->setTrailing(nullptr);
    }
    // The trailing widget set here is always a KitButton; its icon and tooltip follow the
    // full-screen state.
    if (auto* button = static_cast<KitButton*>(m_phoneTabs->trailing())) {
        button->setIconName(full ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen"));
        button->setToolTip(
            kasro::tr(full ? QStringLiteral("Leave full screen (Esc)") : QStringLiteral("Full screen (F11)")));
    }
}

void PosScreen::syncCartBar() {
    const Bill bill = _bill();
    // The cart bar shows only in the narrow layout and only while the current bill has lines.
    const bool show = !m_wide && bill && !bill->isEmpty();
    m_cartBar->setVisible(show);
    // Room under the last narrow row: clear of the shell's docked sell button while no cart bar
    // stands in between.
    ShellNav* nav = ShellNav::of(this);
    // Wide gives 0; narrow with the cart bar, or without a docked sell button, gives 16; narrow
    // without the cart bar but with the shell's sell button gives 44.
    const int below = m_wide ? 0 : (!show && nav && nav->sellButton() ? 44 : 16);
    m_view->setBottomSpace(below);
    if (!show) return;
    // With the shell's sell button docked below, the bar leaves it 36 pixels at its bottom.
    m_cartBar->layout()->setContentsMargins(12, 8, 12, nav && nav->sellButton() ? 36 : 8);
    const qsizetype n = bill->lines().size();
    // The count is of bill lines, not of quantities: two lines holding five pieces read "2 items".
    m_cartCount->setText((bill->quote() ? QStringLiteral("Quotation, ") : QString()) + QString::number(n) +
                         (n == 1 ? QStringLiteral(" item") : QStringLiteral(" items")));
    m_cartTotal->setText(posMoney(billTotal(*bill)));
}

void PosScreen::sync() {
    Bill bill = _bill();
    // The bill's flag is set by the user's rights first, so every title below reads the final
    // flag.
    if (bill) _fixMode(*bill);
    const bool quote = bill && bill->quote();
    const bool full = PosFullScreen::active().value();
    // Narrow
    // One header: none of the screen's own while the shell's desktop header is above it.
    m_appBar->setVisible(!m_wide && !full && !shellHeader());
    m_menuButton->setVisible(menuOpens());
    m_appTitle->setText(quote ? QStringLiteral("New quotation") : QStringLiteral("New sale"));
    m_reloadButton->setEnabled(!m_loading);
    m_appFullButton->setIconName(full ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen"));
    m_appFullButton->setToolTip(
        kasro::tr(full ? QStringLiteral("Leave full screen (Esc)") : QStringLiteral("Full screen (F11)")));
    const bool roomy = width() >= kRoomyWidth;
    // Narrow always shows the square scan icon; wide shows it only when not roomy, and the
    // labelled scanner button otherwise, so exactly one of the two shows.
    m_scanIconButton->setVisible(!m_wide || !roomy);
    // Wide
    m_deskHeader->setVisible(m_wide);
    // The back button shows in full screen, to leave it, or inside a shell, to go home.
    m_backButton->setVisible(full || ShellNav::of(this));
    m_deskTitle->setText(quote ? QStringLiteral("New Quotation") : QStringLiteral("New Sale"));
    m_deskSubtitle->setText(quote ? QStringLiteral("Search or scan a product, then save the quotation")
                                  : QStringLiteral("Search or scan a product, then save the bill"));
    const QString fullLabel = full ? QStringLiteral("Exit full screen") : QStringLiteral("Full screen");
    // Without room the button is icon-only and its label moves to the tooltip.
    m_fullButton->setLabel(roomy ? fullLabel : QString());
    m_fullButton->setToolTip(roomy ? QString() : kasro::tr(fullLabel));
    m_fullButton->setIconName(full ? QStringLiteral("close_fullscreen") : QStringLiteral("open_in_full"));
    // The Sale and Quotation switch shows only to a user with both rights.
    m_modeSwitch->setVisible(_canSale() && _canQuote());
    m_modeSwitch->setValue(quote);
    m_scannerButton->setVisible(m_wide && roomy);
    m_newProductButton->setVisible(m_wide && mayOpenScreen(QStringLiteral("products.add")));
    // Beside the bill panel on a small window the product tools give their room to the search.
    m_newProductButton->setLabel(roomy ? QStringLiteral("New product") : QString());
    m_newProductButton->setToolTip(roomy ? QString() : kasro::tr(QStringLiteral("New product")));
    m_divider->setVisible(m_wide);
    m_gridButton->setButtonStyle(iconSquareStyle(m_grid));
    m_listButton->setButtonStyle(iconSquareStyle(!m_grid));
    syncTabs();
    // The panel of the current bill; made anew when the bill changes.
    m_panelHolder->setVisible(m_wide);
    if (m_wide && bill) {
        syncPanelWidth();
        // A panel belongs to one bill: a different current bill gets a new panel, and the old one
        // is deleted later, out of the current event.
        if (!m_panel || m_panel->bill() != bill) {
            if (m_panel) m_panel->deleteLater();
            m_panel = new PosBillPanel(this, bill);
            m_panelHolder->layout()->addWidget(m_panel);
        }
        m_panel->sync();
    } else if (m_panel) {
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    syncCartBar();
    // The top sellers depend on the bill only through its quotation flag.
    if (quote != m_chipsForQuote) syncTopChips();
    // The product rows show each product's quantity on the current bill, so they repaint after
    // every sync.
    repaintProductsFor(bill);
}

void PosScreen::repaintProductsFor(const Bill& bill) {
    // Per uid, the bill's whole quantity from qtyOf, taken once even when the product has several
    // lines.
    QHash<QString, double> qty;
    if (bill)
        for (const CartLine& line : bill->lines())
            if (!qty.contains(line.uid)) qty.insert(line.uid, bill->qtyOf(line.uid));
    // Another bill, or none, may change every row, so the whole viewport repaints.
    if (bill.get() != m_paintedBill) {
        m_view->viewport()->update();
    } else {
        // A scan adds to one product: repainting the whole grid for it costs more than the new line.
        QSet<QString> changed;
        // Otherwise only uids whose quantity changed or that left the bill repaint: a scan taking
        // a product from 2 to 3 repaints that one row.
        for (auto it = qty.cbegin(); it != qty.cend(); ++it)
            if (m_paintedQty.value(it.key(), 0) != it.value()) changed.insert(it.key());
        for (auto it = m_paintedQty.cbegin(); it != m_paintedQty.cend(); ++it)
            if (!qty.contains(it.key())) changed.insert(it.key());
        const QList<int>& rows = m_model->rows();
        for (const QString& uid : std::as_const(changed)) {
            // The catalogue position is looked up among the shown rows; a product filtered out of
            // the list has none and is skipped.
            const int row = rows.indexOf(m_catalogue.indexOf(uid));
            if (row >= 0) m_view->update(m_model->index(row));
        }
    }
    m_paintedBill = bill.get();
    m_paintedQty = std::move(qty);
}

bool PosScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_view->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Resize:
            // In the grid the cell size depends on the viewport's width, so a resize recomputes
            // it.
            if (m_grid) syncProducts();
            break;
        // Narrow layout: pulling the list down from its top reloads quietly; the release that ends
        // the pull adds nothing.
        case QEvent::MouseButtonPress:
            m_pullFrom.reset();
            m_pullArmed = false;
            // A pull starts only in the narrow layout and only with the list scrolled to its top.
            if (!m_wide && m_view->verticalScrollBar()->value() == 0)
                m_pullFrom = static_cast<QMouseEvent*>(event)->position().y();
            break;
        case QEvent::MouseMove:
            // The pull arms once the pointer has moved more than kPullDistance down from where it
            // was pressed.
            if (m_pullFrom && static_cast<QMouseEvent*>(event)->position().y() - *m_pullFrom > kPullDistance)
                m_pullArmed = true;
            break;
        case QEvent::MouseButtonRelease:
            if (m_pullArmed) {
                m_pullFrom.reset();
                m_pullArmed = false;
                startDetached(_load(true));
                // The release is swallowed so the delegate never sees it.
                return true;
            }
            m_pullFrom.reset();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the bill panel

PosBillPanel::PosBillPanel(PosScreen* screen, Bill bill, QWidget* parent)
    : QWidget(parent), m_screen(screen), m_bill(std::move(bill)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // The cards scroll; the totals, problem and buttons added after it to the panel stay in view
    // below.
    auto* scroll = new QScrollArea;
    m_scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both the scroll area and its content are transparent, so the cards stand on the page
    // background.
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_cards = new QWidget;
    auto* cards = new QVBoxLayout(m_cards);
    // A little room on the right keeps the cards clear of the scroll bar.
    cards->setContentsMargins(0, 0, 4, 0);
    cards->setSpacing(10);

    // Customer
    auto* customer = new PosCard;
    customer->setCursor(Qt::PointingHandCursor);
    // Tapping anywhere on the customer card opens the customer picker.
    customer->onTap = [this] { startDetached(pickCustomer()); };
    m_customer = customer;
    auto* crow = new QHBoxLayout(customer);
    crow->setContentsMargins(12, 10, 12, 10);
    m_customerMark = new CustomerMark;
    crow->addWidget(m_customerMark);
    auto* ccol = new QVBoxLayout;
    ccol->setSpacing(0);
    ccol->addWidget(mutedText(QStringLiteral("Customer"), 11.5));
    m_customerName = new KitText(QString(), TextStyle{14, 700});
    m_customerName->setFit(KitText::Fit::Elide);
    ccol->addWidget(m_customerName);
    // Shown by sync only while a saved customer owes money.
    m_udhaar = new KitText(QString(), TextStyle{12, 600, 0, 0, [] { return AppColors::amberInk(); }});
    ccol->addWidget(m_udhaar);
    crow->addLayout(ccol, 1);
    ButtonStyle walkInStyle = bareIconStyle();
    walkInStyle.minimumSize = {28, 28};
    m_walkIn = new KitButton(QString(), QStringLiteral("close"), walkInStyle);
    m_walkIn->setFixedSize(28, 28);
    m_walkIn->setToolTip(kasro::tr(walkInName()));
    // Called with no customer, the bill goes back to walk-in; sync enables this button only while
    // a customer is set.
    m_walkIn->setOnPressed([this] { m_bill->setCustomer(); });
    crow->addWidget(m_walkIn);
    cards->addWidget(customer);

    // Order
    m_orderBox = new QWidget;
    auto* ocol = new QVBoxLayout(m_orderBox);
    ocol->setContentsMargins(0, 0, 0, 0);
    cards->addWidget(m_orderBox);

    // Lines
    auto* linesCard = new PosCard;
    auto* lcol = new QVBoxLayout(linesCard);
    lcol->setContentsMargins(12, 8, 12, 8);
    lcol->setSpacing(6);
    auto* lhead = new QHBoxLayout;
    m_linesTitle = new KitText(QStringLiteral("Bill"), TextStyle{14, 700});
    lhead->addWidget(m_linesTitle, 1);
    m_clear = new KitButton(QStringLiteral("Clear"), QString(), [](const QWidget* w) {
        ButtonStyle s = textButtonStyle(w);
        s.foreground = [] { return AppColors::redInk(); };
        s.minimumSize = {0, 28};
        s.paddingH = 8;
        return s;
    });
    // Clearing asks on the screen's current bill, which is this panel's bill, since sync makes a
    // new panel whenever the current bill changes.
    m_clear->setOnPressed([this] { startDetached(m_screen->_confirmClear()); });
    lhead->addWidget(m_clear);
    lcol->addLayout(lhead);
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    lcol->addWidget(divider);
    // The lines' rows, kept in step with the bill by sync.
    m_linesBox = new QWidget;
    m_lineList = new QVBoxLayout(m_linesBox);
    m_lineList->setContentsMargins(0, 0, 0, 0);
    m_lineList->setSpacing(0);
    lcol->addWidget(m_linesBox);
    // Shown instead of the lines while the bill has none.
    m_empty = new QWidget;
    auto* ecol = new QVBoxLayout(m_empty);
    ecol->setContentsMargins(0, 18, 0, 18);
    ecol->addWidget(new IconGlyph(QStringLiteral("shopping_basket"), 36, [] { return AppColors::muted(); }), 0,
                    Qt::AlignHCenter);
    auto* emptyTitle = new KitText(QStringLiteral("The bill is empty"), TextStyle{14, 700});
    emptyTitle->setAlignment(Qt::AlignHCenter);
    ecol->addWidget(emptyTitle);
    auto* emptyHint = mutedText(QStringLiteral("Click a product, or scan its barcode."), 12.5);
    emptyHint->setAlignment(Qt::AlignHCenter);
    ecol->addWidget(emptyHint);
    lcol->addWidget(m_empty);
    cards->addWidget(linesCard);

    // Totals
    auto* totalsCard = new PosCard;
    m_totalsCard = totalsCard;
    auto* tcol = new QVBoxLayout(totalsCard);
    tcol->setContentsMargins(12, 8, 12, 8);
    tcol->setSpacing(6);
    // The discount, totals and payment cards work directly on this panel's bill.
    m_discountBox = new BillDiscountCard(m_bill, true);
    tcol->addWidget(m_discountBox);
    tcol->addWidget(new BillTotals(m_bill));
    m_paymentBox = new BillPaymentCard(m_bill, true);
    tcol->addWidget(m_paymentBox);
    // The note field scrolls with the lines, above the stretch that pushes the cards to the top.
    cards->addWidget(new BillNoteField(m_bill));
    cards->addStretch(1);
    scroll->setWidget(m_cards);
    scroll->viewport()->setAutoFillBackground(false);
    // On a short window the newest line stays in view as the panel's room changes (a resize, the
    // payment choice below growing), until the bill changes its lines.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { showNewest(); });
    col->addWidget(scroll, 1);
    // The total and the payment choice stay in view under the scrolling lines, whatever their count.
    col->addWidget(totalsCard);

    // Shows the bill's save problem from the screen; sync hides it while there is none.
    m_problem = new ErrorBox(QString());
    col->addWidget(m_problem);
    // Order slip and Hold as square buttons beside the save button: one row of commands leaves the
    // bill's lines and payment their height on a laptop window.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const auto square = [](const QWidget* w) {
        ButtonStyle s = outlinedButtonStyle(w);
        s.minimumSize = {48, 48};
        s.paddingH = 0;
        s.iconGap = 0;
        s.iconPx = 20;
        return s;
    };
    m_slip = new KitButton(QString(), QStringLiteral("print"), square);
    // Prints this panel's bill; sync enables it only while the bill has lines.
    m_slip->setOnPressed([this] { startDetached(printOrderSlip(this, *m_bill)); });
    m_slip->setToolTip(kasro::tr(QStringLiteral("Order slip")));
    m_hold = new KitButton(QString(), QStringLiteral("pause"), square);
    m_hold->setOnPressed([this] { holdBill(this, m_bill, m_screen->book()); });
    m_hold->setToolTip(kasro::tr(QStringLiteral("Hold")));
    for (KitButton* b : {m_slip, m_hold}) b->setFixedSize(48, 48);
    buttons->addWidget(m_slip);
    buttons->addWidget(m_hold);
    // Not translated: sync builds its label from a phrase and the bill's total.
    m_save = new KitButton(QString(), QString(), saveStyle());
    m_save->setTranslated(false);
    m_save->setOnPressed([this] { startDetached(m_screen->_save(m_bill)); });
    buttons->addWidget(m_save, 1);
    col->addLayout(buttons);
    m_hint = mutedText(QStringLiteral("Enter adds the first match. Ctrl+Enter saves. Ctrl+T opens a new bill."), 11.5);
    m_hint->setAlignment(Qt::AlignHCenter);
    m_hint->setFit(KitText::Fit::Shrink);
    col->addWidget(m_hint);
}

void PosBillPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The keys' reminder gives its line to the bill on a short window.
    m_hint->setVisible(height() >= kHintHeight);
}

void PosBillPanel::showNewest() {
    // Nothing happens until a line has been added, or while the newest row is hidden inside the
    // cards.
    if (!m_newest || !m_newest->isVisibleTo(m_cards)) return;
    // Every line when they fit, else the newest one.
    m_scroll->ensureWidgetVisible(m_linesBox, 0, 0);
    m_scroll->ensureWidgetVisible(m_newest, 0, 0);
}

// The line rows in their layout order, from top to bottom.
QList<QWidget*> PosBillPanel::lineRows() const {
    QList<QWidget*> out;
    for (int i = 0; i < m_lineList->count(); ++i)
        if (QWidget* w = m_lineList->itemAt(i)->widget()) out << w;
    return out;
}

void PosBillPanel::sync() {
    const bool saving = m_screen->savingBill(*m_bill);
    const bool quote = m_bill->quote();
    const bool hasLines = !m_bill->isEmpty();
    correctBillRights(this, m_bill);

    // Customer
    const bool saved = m_bill->customerUid().has_value();
    // A saved customer gets the person mark, a walk-in the walking one.
    static_cast<CustomerMark*>(m_customerMark)->set(saved);
    // The walk-in text is translated; a saved customer's name is shown as it is.
    m_customerName->setTranslated(!saved);
    m_customerName->setText(saved ? m_bill->customerName() : walkInCustomerText());
    const bool owes = saved && Money::owes(m_bill->customerBalance());
    m_udhaar->setVisible(owes);
    if (owes)
        m_udhaar->setText(QStringLiteral("Udhaar {amount}"), Json{{"amount", posMoney(m_bill->customerBalance())}});
    // With a customer set, the close icon clears it back to walk-in; for a walk-in the icon only
    // hints at the picker and the button is disabled.
    m_walkIn->setIconName(saved ? QStringLiteral("close") : QStringLiteral("unfold_more"));
    m_walkIn->setToolTip(saved ? kasro::tr(walkInName()) : QString());
    m_walkIn->setEnabled(saved);

    // Order card, only while the bill takes one.
    const bool order = BillOrderCard::shows(*m_bill);
    // The card is made when the bill starts to need one and deleted when it stops.
    if (order && !m_order) {
        m_order = new BillOrderCard(m_bill);
        m_orderBox->layout()->addWidget(m_order);
    } else if (!order && m_order) {
        delete m_order;
        m_order = nullptr;
    }
    m_orderBox->setVisible(order);

    // Lines, keyed by the line's key.
    m_linesTitle->setText(quote ? QStringLiteral("Quotation") : QStringLiteral("Bill"));
    m_clear->setVisible(hasLines);
    m_clear->setEnabled(!saving);
    // Rows are kept by line key and reused. Going from lines A, B to A, C, the row of A is reused
    // at place 0, C gets a new row at place 1 and becomes the newest, and the row of B, left in
    // m_lines, is deleted.
    QHash<QString, QWidget*> kept;
    int at = 0;
    bool added = false;
    for (const CartLine& line : m_bill->lines()) {
        const QString key = line.key();
        auto* row = static_cast<DeskBillLine*>(m_lines.take(key));
        if (!row) {
            row = new DeskBillLine(m_bill, line);
            // The object name joins the bill's id and the line's key.
            row->setObjectName(m_bill->id() + key);
            m_newest = row;
            added = true;
        } else {
            row->setLine(line);
        }
        // A row moves only when it is not already at its place, so an unchanged bill does not
        // shuffle the layout.
        if (m_lineList->indexOf(row) != at) m_lineList->insertWidget(at, row);
        kept.insert(key, row);
        ++at;
    }
    for (QWidget* gone : std::as_const(m_lines)) delete gone;
    m_lines = kept;
    m_linesBox->setVisible(hasLines);
    m_empty->setVisible(!hasLines);
    // A bill emptied (saved, cleared) starts again from the customer at the top.
    if (m_hadLines && !hasLines) m_scroll->verticalScrollBar()->setValue(0);
    m_hadLines = hasLines;
    // A line just added comes into view once the panel has made room for it.
    if (added) QTimer::singleShot(0, this, [this] { showNewest(); });
    // While the bill saves, nothing on it changes.
    m_cards->setEnabled(!saving);
    m_totalsCard->setEnabled(!saving);

    // The discount card shows only to a user with the sale-discount right.
    m_discountBox->setVisible(posCan(perm::saleDiscount()));
    // A quotation takes no payment, so its payment card hides.
    m_paymentBox->setVisible(!quote);

    const QString problem = m_screen->problems().value(m_bill->id());
    m_problem->setVisible(!problem.isEmpty());
    if (!problem.isEmpty()) m_problem->setMessage(problem);

    m_slip->setEnabled(hasLines);
    // Holding and saving need lines and no save in progress; the slip needs only lines.
    m_hold->setEnabled(hasLines && !saving);
    m_save->setEnabled(hasLines && !saving);
    m_save->setBusy(saving);
    QString label = quote ? QStringLiteral("Save quotation") : QStringLiteral("Save sale");
    // With lines the label carries the total, as in "Save sale · " followed by the amount.
    if (hasLines) label += QStringLiteral(" · ") + posMoney(billTotal(*m_bill));
    m_save->setLabel(label);
}

QCoro::Task<> PosBillPanel::pickCustomer() {
    // Without a picker nothing opens.
    if (!posPickCustomer()) co_return;
    QPointer<PosBillPanel> self(this);
    // The bill is held locally so the chosen customer goes to this bill after the picker closes,
    // if the panel still exists.
    Bill bill = m_bill;
    QCoro::Task<std::optional<Json>> asked = posPickCustomer()(this);
    const std::optional<Json> picked = co_await asked;
    if (!self || !picked) co_return;
    const Json& c = *picked;
    // The customer's uid, name, phone and balance are copied onto the bill from the picked record.
    bill->setCustomer(asStr(c.value("uid", Json())), asStr(c.value("name", Json())), asStr(c.value("phone", Json())),
                      asDouble(c.value("balance", Json())));
}

}  // namespace kasro

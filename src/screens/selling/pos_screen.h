// The Sell page: products found by search, tap, scanner or camera go on the current bill of the
// bill book; the wide layout edits and saves the bill beside the products, the narrow one hands it
// to the checkout page. One state serves both layouts.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "app_state/bill_book.h"
#include "core/json.h"
#include "data/api_exception.h"
#include "data/scan.h"
#include "screens/selling/pos_browser.h"

class QListView;
class QScrollArea;
class QShortcut;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace kasro {

class AppCard;
class BillTabs;
class DeskBillTabs;
class EmptyState;
class ErrorBox;
class ErrorView;
class KeyboardScanListener;
class KitButton;
class KitText;
class LoadingView;
class SearchField;
class SegButtons;
class ShellNav;
class ShellTick;
class PosBillPanel;
class Toast;

class PosScreen : public QWidget {
    Q_OBJECT
public:
    explicit PosScreen(QWidget* parent = nullptr);
    // Over another book than the process's (tests).
    explicit PosScreen(BillBook& book, QWidget* parent = nullptr);
    ~PosScreen() override;

    // ---- state
    Bill _bill() const;
    bool _canSale() const;
    bool _canQuote() const;
    bool wide() const { return m_wide; }
    // The narrowest the screen itself may be for the wide layout: the bill panel and a product list
    // of whole names beside it (a 1024 window with the side menu open). Below kRoomyWidth the
    // product tools show as icons.
    static constexpr int kWideMinWidth = 760;
    static constexpr int kRoomyWidth = 1100;
    bool loading() const { return m_loading; }
    const std::optional<ApiException>& error() const { return m_error; }
    const PosCatalogue& catalogue() const { return m_catalogue; }
    const QString& query() const { return m_query; }
    const QString& category() const { return m_cat; }
    const QStringList& topUids() const { return m_topUids; }
    const QSet<QString>& saving() const { return m_saving; }
    // Whether the bill is being saved: from the screen's first step of a save to its last.
    bool savingBill(const CartModel& bill) const;
    const QMap<QString, QString>& problems() const { return m_problems; }
    const QSet<QString>& watched() const { return m_watched; }
    bool grid() const { return m_grid; }
    BillBook& book() const { return m_book; }

    // ---- operations
    QCoro::Task<> _load(bool quiet = false);
    QList<int> _visible() const;
    void _add(const Json& product);
    void _quickAdd(const QString& text);
    void _scanned(const QString& code);
    ScanResult _scanCode(const QString& code);
    void _unknownCode(const QString& code);
    QCoro::Task<> _scan();
    void _newBill();
    QCoro::Task<> _closeBill(Bill bill);
    void _switch(int step);
    QCoro::Task<> _confirmClear();
    QCoro::Task<> _save(Bill bill);
    QCoro::Task<> _checkout();
    QCoro::Task<> _newMedicineHere();
    void _clearSearch();
    void _focusSearch();
    void _fixMode(CartModel& bill) const;
    void _setGrid(bool grid);
    void _setCategory(const QString& name);
    // Takes one level of the product off its last line on the current bill.
    void _oneLess(const Json& product);
    // The first rows are shown and the rest of the list is on its way.
    bool restLoading() const { return m_rest; }

    // ---- pieces (tests read and click them)
    SearchField* searchField() const { return m_search; }
    PosProductView* productView() const { return m_view; }
    PosProductModel* productModel() const { return m_model; }
    PosProductDelegate* productDelegate() const { return m_delegate; }
    QStackedWidget* productArea() const { return m_area; }
    LoadingView* loadingView() const { return m_loadingView; }
    ErrorView* errorView() const { return m_errorView; }
    EmptyState* noProductsView() const { return m_noProducts; }
    EmptyState* noMatchView() const { return m_noMatch; }
    PosChipRow* categoryRow() const { return m_catRow; }
    PosChipRow* topRow() const { return m_topRow; }
    KitButton* gridButton() const { return m_gridButton; }
    KitButton* listButton() const { return m_listButton; }
    KeyboardScanListener* scanListener() const { return m_listener; }
    // Wide layout
    QWidget* deskHeader() const { return m_deskHeader; }
    KitText* deskTitle() const { return m_deskTitle; }
    KitButton* fullScreenButton() const { return m_fullButton; }
    SegButtons* modeSwitch() const { return m_modeSwitch; }
    DeskBillTabs* deskTabs() const { return m_deskTabs; }
    BillTabs* phoneTabs() const { return m_phoneTabs; }
    KitButton* scannerButton() const { return m_scannerButton; }
    KitButton* newProductButton() const { return m_newProductButton; }
    PosBillPanel* billPanel() const { return m_panel; }
    // Narrow layout
    QWidget* appBar() const { return m_appBar; }
    KitText* appTitle() const { return m_appTitle; }
    QWidget* cartBar() const { return m_cartBar; }
    KitText* cartCount() const { return m_cartCount; }
    KitText* cartTotal() const { return m_cartTotal; }
    KitButton* checkoutButton() const { return m_checkoutButton; }
    // The full-screen button with the narrow tabs, while full screen hides the app bar.
    QWidget* tabFullScreenButton() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void sync();
    void retranslate();
    void syncProducts();
    // How the products are painted: tiles in the grid, else rows of the layout.
    PosProductDelegate::Kind productKind() const;
    void syncChips();
    void syncCategoryChips();
    void syncTopChips();
    void syncTabs();
    void syncCartBar();
    void syncPanelWidth();
    bool _wideFits() const;
    // Whether the shell shows its desktop header above the screen, and whether the menu button
    // would open the side menu (it is docked open on the wide shell).
    bool shellHeader() const;
    bool menuOpens() const;
    void applyLayout(bool wide);
    void onBook();
    void onTick();
    void followShell();
    void leaveFullScreenLater();
    // The bill a new product goes on: the current one, or a new one while the current bill saves.
    // None when the book refuses an eleventh bill.
    Bill targetBill();
    bool quoteOnly() const;
    // The new product form with the name or the barcode filled in; the list reloads after it.
    QCoro::Task<> openNewProduct(QString name, QString barcode);
    // Takes away the message about an unknown code while it is still on screen.
    void dropScanToast();
    QPointer<Toast> m_scanToast;

    BillBook& m_book;
    PosCatalogue m_catalogue;
    bool m_loading = true;
    // Only the first rows are shown: the rest of the list loads. A scan or an entered text the first
    // rows cannot answer surely waits for the whole list.
    bool m_rest = false;
    QList<std::pair<bool, QString>> m_held;  // (entered in the search field, text)
    void _take(PosLoaded loaded, std::optional<std::pair<qint64, qint64>> readAt);
    void _endRest();
    bool _holdBack(bool quick, const QString& text);
    std::optional<ApiException> m_error;
    QString m_query;
    QString m_cat;
    QHash<QString, Json> m_catByName;
    QStringList m_topUids;
    QPointer<ShellTick> m_shellTick;
    QPointer<ShellNav> m_nav;
    QSet<QString> m_saving;
    QMap<QString, QString> m_problems;
    QSet<QString> m_watched;
    bool m_grid = false;
    bool m_wide = true;
    bool m_started = false;
    int m_loadSeq = 0;
    int m_shownSeq = 0;  // the load whose answer is shown
    int m_loudSeq = 0;   // the loud load on its way, 0 when none
    // What the stored data looked like when the shown products were read (the data bus revision and
    // the store's change counter): a tab visit with nothing changed since keeps them instead of
    // reading every product again.
    std::pair<qint64, qint64> m_loadedAt{-1, -1};
    // The bill the product tiles were last painted for and its quantities by product: a change of
    // the same bill repaints only the tiles whose quantity changed.
    const void* m_paintedBill = nullptr;
    QHash<QString, double> m_paintedQty;
    void repaintProductsFor(const Bill& bill);
    static std::pair<qint64, qint64> dataNow();
    bool m_chipsForQuote = false;
    static constexpr int kPullDistance = 64;
    std::optional<double> m_pullFrom;
    bool m_pullArmed = false;

    KeyboardScanListener* m_listener = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    // Shared product pieces
    QWidget* m_productCard = nullptr;
    SearchField* m_search = nullptr;
    KitButton* m_gridButton = nullptr;
    KitButton* m_listButton = nullptr;
    KitButton* m_scanIconButton = nullptr;
    KitButton* m_scannerButton = nullptr;
    KitButton* m_newProductButton = nullptr;
    PosChipRow* m_catRow = nullptr;
    PosChipRow* m_topRow = nullptr;
    QWidget* m_divider = nullptr;
    QStackedWidget* m_area = nullptr;
    LoadingView* m_loadingView = nullptr;
    ErrorView* m_errorView = nullptr;
    EmptyState* m_noProducts = nullptr;
    KitButton* m_reloadEmpty = nullptr;
    EmptyState* m_noMatch = nullptr;
    PosProductView* m_view = nullptr;
    PosProductModel* m_model = nullptr;
    PosProductDelegate* m_delegate = nullptr;
    PosPictures* m_pictures = nullptr;
    // Wide
    QWidget* m_deskHeader = nullptr;
    KitButton* m_backButton = nullptr;
    KitText* m_deskTitle = nullptr;
    KitText* m_deskSubtitle = nullptr;
    KitButton* m_fullButton = nullptr;
    SegButtons* m_modeSwitch = nullptr;
    DeskBillTabs* m_deskTabs = nullptr;
    BillTabs* m_phoneTabs = nullptr;
    QWidget* m_panelHolder = nullptr;
    PosBillPanel* m_panel = nullptr;
    // Narrow
    QWidget* m_appBar = nullptr;
    KitButton* m_menuButton = nullptr;
    KitText* m_appTitle = nullptr;
    KitButton* m_reloadButton = nullptr;
    KitButton* m_appFullButton = nullptr;
    QWidget* m_cartBar = nullptr;
    KitText* m_cartCount = nullptr;
    KitText* m_cartTotal = nullptr;
    KitButton* m_checkoutButton = nullptr;
};

// The wide layout's bill panel: customer, order, lines, totals, note, the problem, the commands and
// the save button of one bill. Made anew when the current bill changes.
class PosBillPanel : public QWidget {
    Q_OBJECT
public:
    PosBillPanel(PosScreen* screen, Bill bill, QWidget* parent = nullptr);
    const Bill& bill() const { return m_bill; }
    void sync();

    QWidget* customerCard() const { return m_customer; }
    KitText* customerName() const { return m_customerName; }
    KitText* udhaarText() const { return m_udhaar; }
    QWidget* linesBox() const { return m_linesBox; }
    QList<QWidget*> lineRows() const;
    KitText* linesTitle() const { return m_linesTitle; }
    KitButton* clearButton() const { return m_clear; }
    QWidget* emptyBox() const { return m_empty; }
    ErrorBox* problemBox() const { return m_problem; }
    KitButton* slipButton() const { return m_slip; }
    KitButton* holdButton() const { return m_hold; }
    KitButton* saveButton() const { return m_save; }
    QWidget* discountBox() const { return m_discountBox; }
    QWidget* paymentBox() const { return m_paymentBox; }
    QScrollArea* scrollArea() const { return m_scroll; }

    // The panel's least height that still shows the keys' reminder under the save button.
    static constexpr int kHintHeight = 720;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> pickCustomer();
    void showNewest();
    KitText* m_hint = nullptr;
    // The line added last, kept in view on a short window.
    QPointer<QWidget> m_newest;
    PosScreen* m_screen;
    Bill m_bill;
    QScrollArea* m_scroll;
    bool m_hadLines = false;
    QWidget* m_cards;
    QWidget* m_totalsCard = nullptr;
    QWidget* m_customer;
    QWidget* m_customerMark;
    KitText* m_customerName;
    KitText* m_udhaar;
    KitButton* m_walkIn;
    QWidget* m_orderBox;
    QWidget* m_order = nullptr;
    QWidget* m_linesBox;
    QVBoxLayout* m_lineList;
    QHash<QString, QWidget*> m_lines;
    KitText* m_linesTitle;
    KitButton* m_clear;
    QWidget* m_empty;
    QWidget* m_discountBox;
    QWidget* m_paymentBox;
    ErrorBox* m_problem;
    KitButton* m_slip;
    KitButton* m_hold;
    KitButton* m_save;
};

// Opens the customer chooser of a sale and answers the chosen record, or none. Set where the
// chooser is known.
using PickSaleCustomer = std::function<QCoro::Task<std::optional<Json>>(QWidget* context)>;
PickSaleCustomer& posPickCustomer();

}  // namespace kasro

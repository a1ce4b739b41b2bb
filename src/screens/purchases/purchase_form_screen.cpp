/*
 * Drives the Add stock page: it lays out a wide form (heading, product panel and a details column)
 * or a narrow one (the page bar and a bottom bar with the count, total and save button), and it
 * starts the supplier and product loads. Products arrive through readProductList, are ordered off
 * the UI thread into `_products`, and get their search index built afterwards. Lines live in
 * `_entries`, keyed by product uid, and are created by typing, scanning or picking an expiry.
 * Every change goes through changed(), which re-syncs the panel, the details and any open save
 * sheet from `_used()`. Saving checks the lines, then the supplier for a payable, then the account
 * balance, and only then posts to /purchases, with `_busy` guarding against a second post.
 */
#include "screens/purchases/purchase_form_screen.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <algorithm>

#include "app_state/session.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/perms.h"
#include "core/receipt/saved_text.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/accounts_api.h"
#include "data/api_client.h"
#include "data/product_list_read.h"
#include "screens/common/supplier_sheets.h"
#include "screens/purchases/purchase_parts.h"
#include "screens/screens.h"
#include "widgets/ancestor.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/pay_account_chips.h"
#include "widgets/range_chips.h"
#include "widgets/scan_listener.h"
#include "widgets/scanner.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// The records of an answer, taken over (50,000 products are not copied).
Json purchaseListOf(Json answer) {
    // An array answer is the list itself. In an object, "rows" is tried before "items" and the
    // array is moved out; any other shape gives an empty list, so callers never receive null.
    if (answer.is_array()) return answer;
    if (answer.is_object()) {
        for (const char* key : {"rows", "items"})
            if (answer.contains(key) && answer[key].is_array()) return std::move(answer[key]);
    }
    return Json::array();
}

// The path and query are taken by value, so they are stored in the coroutine frame and stay alive
// across the suspension.
QCoro::Task<Json> purchaseGet(QString path, ApiClient::Query query) {
    auto call = ApiClient::instance().get(path, query);
    Json answer = co_await std::move(call);
    co_return answer;
}

// A save started from a button: its answer is the page's own business.
QCoro::Task<> purchaseSaveFrom(QPointer<PurchaseFormScreen> form, QPointer<AppSheet> sheet) {
    // The form is checked only before `_save` starts; `_save` checks itself again after each of
    // its own awaits, and its bool result is dropped here.
    if (!form) co_return;
    auto saving = form->_save(sheet);
    co_await saving;
}

}  // namespace

PurchaseFormScreen::PurchaseFormScreen(QString medicineUid, QString supplierUid, QWidget* parent)
    : PageFrame(QStringLiteral("Add stock"), parent),
      m_medicineUid(std::move(medicineUid)),
      m_supplierUidArg(std::move(supplierUid)) {
    setObjectName(QStringLiteral("purchaseForm"));
    // The supplier passed in wins; `_loadSuppliers` proposes one only while this is still empty.
    _supplierUid = m_supplierUidArg;
    _date = Clock::now();

    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_content = new QWidget;
    // The listener wraps the whole content, so scanner keystrokes typed anywhere on the page reach
    // `_scanned`.
    m_listener = new KeyboardScanListener([this](const QString& code) { _scanned(code); }, m_content);
    outer->addWidget(m_listener);
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // ---- wide heading
    m_headRow = new QWidget;
    auto* headRow = new QHBoxLayout(m_headRow);
    headRow->setContentsMargins(24, 18, 24, 0);
    headRow->setSpacing(12);
    // An icon-only square button: the padding and gap are zeroed so the arrow sits centred in 36
    // by 36.
    ButtonStyle backStyle = outlinedButtonStyle(this);
    backStyle.paddingH = 0;
    backStyle.iconGap = 0;
    backStyle.minimumSize = {36, 36};
    m_back = new KitButton(QString(), QStringLiteral("arrow_back"), backStyle);
    m_back->setFixedSize(36, 36);
    m_back->setOnPressed([this] { PageStack::closePage(this); });
    m_head = new PageHead(QStringLiteral("Add stock"),
                          QStringLiteral("Products received from a supplier, with batch and expiry"), {},
                          QMargins(0, 0, 0, 12));
    headRow->addWidget(m_back, 0, Qt::AlignTop);
    headRow->addWidget(m_head, 1);
    col->addWidget(m_headRow);

    // ---- panel and details
    auto* main = new QHBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    m_panel = new PurchasePanel(this);
    main->addWidget(m_panel, 1);
    QPointer<PurchaseFormScreen> self(this);
    // This details column saves with no sheet, so a successful `_save` closes the page itself.
    m_details = new PurchaseDetails(this, [self] { startDetached(purchaseSaveFrom(self, {})); });
    m_side = new QScrollArea;
    m_side->setWidgetResizable(true);
    m_side->setFrameShape(QFrame::NoFrame);
    m_side->setFixedWidth(360);
    m_side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sideBox = new QWidget;
    auto* sideCol = new QVBoxLayout(sideBox);
    sideCol->setContentsMargins(0, 12, 16, 24);
    sideCol->addWidget(m_details);
    sideCol->addStretch(1);
    m_side->setWidget(sideBox);
    webDensity(m_side);
    main->addWidget(m_side);
    col->addLayout(main, 1);

    // ---- narrow bottom bar
    m_bottomBar = new QWidget;
    m_bottomBar->setObjectName(QStringLiteral("purchaseBottomBar"));
    auto* bottom = new QHBoxLayout(m_bottomBar);
    bottom->setContentsMargins(16, 10, 16, 12);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(2);
    m_bottomCount = new KitText(QString(), TextStyle{12.5, 500, 0, 0, &AppColors::muted});
    m_bottomCount->setTranslated(false);
    m_bottomTotal = new KitText(QString(), TextStyle{20, 800});
    m_bottomTotal->setTranslated(false);
    figures->addWidget(m_bottomCount);
    figures->addWidget(m_bottomTotal);
    bottom->addLayout(figures, 1);
    m_bottomSave = new KitButton(QStringLiteral("Save stock"), QStringLiteral("check"), &filledButtonStyle);
    m_bottomSave->setOnPressed([this] { startDetached(_openSave()); });
    bottom->addWidget(m_bottomSave);
    col->addWidget(m_bottomBar);

    // The layout is placed now and again on each width change; `showEvent` places it once more
    // because the back button needs the page stack.
    onWideChanged(this, [this](bool wide) { place(wide); });
    place(isWideLayout(this));
    retranslate();
    // Fills the count, total and disabled save button before anything has loaded.
    changed();
    // Both loads run detached and check `self` after each await, so closing the page early leaves
    // them harmless.
    startDetached(_loadSuppliers());
    startDetached(_loadMedicines());
}

PurchaseFormScreen::~PurchaseFormScreen() = default;

// Wide shows the heading row and the side column and hides the page bar; narrow does the reverse
// and shows the bottom bar.
void PurchaseFormScreen::place(bool wide) {
    m_wide = wide;
    bar()->setVisible(!wide);
    m_headRow->setVisible(wide);
    m_side->setVisible(wide);
    m_bottomBar->setVisible(!wide);
    m_panel->setWide(wide);
    sync();
}

void PurchaseFormScreen::retranslate() {}

void PurchaseFormScreen::showEvent(QShowEvent* event) {
    PageFrame::showEvent(event);
    // The back button depends on the stack the page was pushed on.
    place(isWideLayout(this));
}

void PurchaseFormScreen::sync() {
    const PageStack* stack = PageStack::of(this);
    // Back shows only when this page is the top of a stack holding more than one page.
    m_back->setVisible(stack && stack->depth() > 1 && stack->top() == this);
    m_back->setToolTip(kasro::tr(QStringLiteral("Back")));
    const auto used = _used();
    const double total = purchaseTotal(used);
    const int n = int(used.size());
    // One line reads "1 item" and any other count uses the {n} form, so zero gives "0 items".
    m_bottomCount->setText(n == 1 ? kasro::tr(QStringLiteral("1 item"))
                                  : kasro::tr(QStringLiteral("{n} items"), Json{{"n", n}}));
    m_bottomTotal->setText(Fmt::money(Json(total), Session::instance().currency()));
    // With no received line, the narrow save stays disabled.
    m_bottomSave->setEnabled(n > 0);
    m_panel->sync();
    m_details->sync();
    if (m_sheetDetails) m_sheetDetails->sync();
}

void PurchaseFormScreen::changed() { sync(); }

QList<int> PurchaseFormScreen::_list() const {
    // Nothing is listed before the products load, so an early scan or search shows an empty panel
    // rather than a partial list.
    if (!_loaded) return {};
    // "selected" lists the catalogue positions of received lines, in list order, and ignores the
    // query.
    if (_filter == QLatin1String("selected")) {
        QList<int> out;
        for (const auto& [at, line] : _used()) out << at;
        return out;
    }
    // The search is cached and rerun only when the products' revision or the query changed since
    // the last call.
    if (m_listRevision != _products.revision() || m_listQuery != _query) {
        m_listAll = _products.search(_query);
        m_listRevision = _products.revision();
        m_listQuery = _query;
    }
    return m_listAll;
}

// ---- lines

PurchaseEntry& PurchaseFormScreen::_entryOf(const Json& product) {
    const QString uid = textOf(fieldOf(product, "uid"));
    auto it = _entries.find(uid);
    // A line is made on first use, also when the uid maps to a null pointer, so callers always get
    // a usable line.
    if (it == _entries.end() || !it.value()) it = _entries.insert(uid, std::make_shared<PurchaseEntry>(product));
    return *it.value();
}

void PurchaseFormScreen::_clear(const QString& uid) {
    // The card holding the line goes with the next sync; the line itself is shared with it until then.
    _entries.remove(uid);
    changed();
}

// An unknown uid is ignored, for example when a card acts after its line was cleared.
void PurchaseFormScreen::_pickBatch(const QString& uid, const QString& choice) {
    auto it = _entries.find(uid);
    if (it == _entries.end() || !it.value()) return;
    it.value()->pickBatch(choice);
    changed();
}

// Asks for a proposed batch number and, for products not on the shared list, the product's
// batches.
QCoro::Task<> PurchaseFormScreen::_loadBatches(QString uid) {
    auto it = _entries.find(uid);
    // The flag is set before the first await, so a scan and an expiry pick that both start a load
    // make a single pair of requests; it also stays set after a failure, so a line is not asked
    // twice.
    if (it == _entries.end() || !it.value() || it.value()->batchesAsked) co_return;
    // The line is held by shared pointer, so the answer can still be written after `_clear`
    // removes it from `_entries`.
    std::shared_ptr<PurchaseEntry> line = it.value();
    line->batchesAsked = true;
    const int at = _products.indexOf(uid);
    const bool shared = at >= 0 && asBool(fieldOf(_products.at(at), "catalog"));
    QPointer<PurchaseFormScreen> self(this);
    try {
        auto asking = purchaseGet(QStringLiteral("/medicines/") + uid + QStringLiteral("/next-batch"), {});
        const Json answer = co_await asking;
        const QString no = textOf(fieldOf(answer, "batch_no"));
        if (self && !no.isEmpty()) {
            line->nextNo = no;
            changed();
        }
    } catch (...) {
        // Only a proposal: the batch number is typed instead.
    }
    // Shared-list products skip the batches request and keep only the proposed number.
    if (!self || shared) co_return;
    try {
        auto asking = purchaseGet(QStringLiteral("/medicines/") + uid + QStringLiteral("/batches"), {});
        const Json answer = co_await asking;
        if (!self) co_return;
        line->takeBatches(purchaseListOf(answer));
        changed();
    } catch (...) {
        // The line offers no stocked batch to add to; a new batch is entered as usual.
    }
}

// ---- start-up loads

QCoro::Task<> PurchaseFormScreen::_loadSuppliers() {
    QPointer<PurchaseFormScreen> self(this);
    Json list;
    try {
        auto asking = purchaseGet(QStringLiteral("/suppliers"), {});
        list = purchaseListOf(co_await asking);
    } catch (...) {
        co_return;  // no supplier proposed; the supplier field still searches and adds
    }
    if (!self) co_return;
    QString proposed = _supplierUid;
    auto holds = [&list](const QString& uid) {
        return std::any_of(list.begin(), list.end(), [&](const Json& s) { return textOf(fieldOf(s, "uid")) == uid; });
    };
    if (proposed.isEmpty()) {
        if (list.size() == 1) {
            proposed = textOf(fieldOf(list[0], "uid"));
        } else if (list.size() > 1) {
            try {
                auto asking =
                    purchaseGet(QStringLiteral("/purchases"), {{QStringLiteral("limit"), QStringLiteral("1")}});
                const Json last = purchaseListOf(co_await asking);
                if (!last.empty()) {
                    const QString uid = textOf(fieldOf(last[0], "supplier_uid"));
                    // A last purchase's supplier that is no longer listed is not proposed.
                    if (!uid.isEmpty() && holds(uid)) proposed = uid;
                }
            } catch (...) {
                // Only a proposal: no supplier is picked for the user.
            }
            if (!self) co_return;
        }
    }
    // The list is stored even when the proposal failed, so the supplier field can still offer it.
    _suppliers = list;
    // A supplier the user chose meanwhile stays.
    if (_supplierUid.isEmpty()) _supplierUid = proposed;
    changed();
}

// The product list is read, ordered on a worker thread, merged with anything added meanwhile and
// shown; the search index is built last.
QCoro::Task<> PurchaseFormScreen::_loadMedicines() {
    QPointer<PurchaseFormScreen> self(this);
    Json answer;
    try {
        // The selling screen's slim list, with the shared products and raw materials: the rows are moved, never copied.
        QCoro::Task<ProductList> read = readProductList(true, std::nullopt);
        ProductList list = co_await std::move(read);
        answer = std::move(list.rows);
    } catch (...) {
        answer = Json::array();
    }
    if (!self) co_return;
    // Ordering tens of thousands of products is done once per load, off the UI thread; the first rows
    // show before the search index is built behind them.
    // The answer travels behind a pointer: QtConcurrent hands its stored arguments on as lvalues, and
    // a Json taken by value would be copied there, record by record.
    auto held = std::make_shared<Json>(std::move(answer));
    // A throw while ordering yields an empty catalogue instead of a failed future.
    QFuture<std::shared_ptr<PurchaseCatalogue>> ordering = QtConcurrent::run(
        [](std::shared_ptr<Json> products) {
            auto made = std::make_shared<PurchaseCatalogue>();
            try {
                made->takeOrdered(purchaseListOf(std::move(*products)));
            } catch (...) {
                made->set(Json::array());
            }
            return made;
        },
        std::move(held));
    const std::shared_ptr<PurchaseCatalogue> ordered = co_await ordering;
    if (!self) co_return;
    // A null result also falls back to an empty catalogue.
    PurchaseCatalogue catalogue = ordered ? std::move(*ordered) : PurchaseCatalogue();
    QString name;
    // A product the page was opened for is looked up in the list first; only when it is absent is
    // it fetched and put first.
    if (!m_medicineUid.isEmpty()) {
        const int at = catalogue.indexOf(m_medicineUid);
        if (at >= 0) {
            name = asStr(fieldOf(catalogue.at(at), "name"));
        } else {
            try {
                auto asking = purchaseGet(QStringLiteral("/medicines/") + m_medicineUid, {});
                const Json one = co_await asking;
                if (one.is_object()) {
                    catalogue.prepend(one);
                    name = asStr(fieldOf(one, "name"));
                }
            } catch (...) {
                // The form opens without that product on a line; it is searched for as usual.
            }
            if (!self) co_return;
        }
    }
    // A product made from the panel while the list loaded stays first.
    const Json& before = _products.products();
    // Walking the earlier products from the back keeps their order: with [A, B] made from the
    // panel, B is put first and then A, which gives [A, B, …]. prepend skips a uid that is already
    // there.
    for (auto it = before.rbegin(); it != before.rend(); ++it) catalogue.prepend(*it);
    _products = std::move(catalogue);
    _loaded = true;
    // The opened product's name becomes the query, so its card is the one in view.
    if (!name.isEmpty()) {
        _query = name.trimmed();
        m_panel->search()->setText(name);
    }
    changed();
    // An ordered-only catalogue answers searches by scanning records until the index below is
    // adopted.
    if (_products.indexed()) co_return;
    const int revision = _products.revision();
    QFuture<PurchaseIndex> indexing = QtConcurrent::run(_products.indexBuilder());
    PurchaseIndex index = co_await indexing;
    if (!self) co_return;
    // A product added meanwhile indexed the list again.
    _products.adoptIndex(std::move(index), revision);
}

// ---- first card

QCoro::Task<> PurchaseFormScreen::_pickDate() {
    QPointer<PurchaseFormScreen> self(this);
    const QDate today = Clock::today();
    // The purchase date may run from the first of January five years back up to today, never in
    // the future.
    DatePick pick{.initial = _date.date(), .first = QDate(today.year() - 5, 1, 1), .last = today, .heading = {}};
    auto picking = pickDate(this, pick);
    const std::optional<QDate> day = co_await picking;
    if (!self || !day) co_return;
    // Only the day changes; the time of day taken at opening is kept.
    _date = QDateTime(*day, _date.time());
    changed();
}

QCoro::Task<> PurchaseFormScreen::_newSupplier() {
    QPointer<PurchaseFormScreen> self(this);
    auto adding = addSupplierSheet(this);
    const std::optional<Json> made = co_await adding;
    if (!self || !made) co_return;
    Json list = _suppliers.is_array() ? _suppliers : Json::array();
    list.push_back(*made);
    // The new supplier joins the list in name order ignoring case; the stable sort keeps equal
    // names in their existing order.
    std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
        return asStr(fieldOf(a, "name")).toLower() < asStr(fieldOf(b, "name")).toLower();
    });
    _suppliers = list;
    // The added supplier becomes the chosen one, replacing any earlier choice.
    _supplierUid = textOf(fieldOf(*made, "uid"));
    changed();
}

// ---- the product panel's actions

void PurchaseFormScreen::_search(const QString& text) {
    // A new search drops the "selected" filter, goes back to the first 30 cards and scrolls to the
    // top.
    _query = text.trimmed();
    _filter = QStringLiteral("all");
    _shown = 30;
    m_panel->toTop();
    changed();
}

void PurchaseFormScreen::_setFilter(const QString& key) {
    _filter = key;
    _shown = 30;
    m_panel->toTop();
    changed();
}

QCoro::Task<> PurchaseFormScreen::_pickExpiry(QString uid) {
    // The batch load starts before the picker opens, so the batch choice can be ready when the
    // date is set.
    startDetached(_loadBatches(uid));
    auto it = _entries.find(uid);
    if (it == _entries.end() || !it.value()) co_return;
    std::shared_ptr<PurchaseEntry> line = it.value();
    QPointer<PurchaseFormScreen> self(this);
    // The line is held across the picker, so a line cleared meanwhile still receives the date
    // without coming back into `_entries`.
    auto picking = pickExpiryDate(this, line->expiryDate);
    const std::optional<QDate> day = co_await picking;
    if (!self || !day) co_return;
    line->expiryDate = *day;
    changed();
}

ScanResult PurchaseFormScreen::_scanCode(const QString& code) {
    const QString c = code.trimmed();
    // Before the products load, every code counts as unknown.
    const std::optional<BarcodeMatch> match = _loaded ? _products.find(c) : std::nullopt;
    if (!match) return unknownBarcode(c);
    const Json& product = match->product;
    PurchaseEntry& line = _entryOf(product);
    PackLevel level = match->level;
    // A strip or box barcode adds at its own level; a unit barcode adds at the product's buy_unit
    // start level instead of a single tablet.
    if (level.kind() == QLatin1String("unit")) level = Fmt::startLevel(product, QStringLiteral("buy_unit"));
    line.setLevel(level.size());
    // The quantity typed at that level goes up by one, after the level switch converted it, for
    // example "2" becomes "3".
    line.qtyField = Fmt::qty(Json(numOf(line.qtyField) + 1));
    const QString name = asStr(fieldOf(product, "name"));
    _query = name.trimmed();
    m_panel->search()->setText(name);
    _filter = QStringLiteral("all");
    _shown = 30;
    m_panel->toTop();
    changed();
    startDetached(_loadBatches(textOf(fieldOf(product, "uid"))));
    // The confirmation text is built in English and not translated.
    return {true, QStringLiteral("Added 1 ") + level.name() + QStringLiteral(": ") + name};
}

void PurchaseFormScreen::_scanned(const QString& code) {
    const QString c = code.trimmed();
    if (c.isEmpty()) return;
    const ScanResult r = _scanCode(c);
    if (r.ok) {
        Beep::ok();
        return;
    }
    // A failed scan that matches products as a search text is treated as a search, with no beep or
    // toast.
    if (!_list().isEmpty()) return;  // the text was a search that found products
    if (!looksLikeBarcode(c)) return;
    Beep::bad();
    const QString message = kasro::tr(QStringLiteral("No product with barcode {code}"), Json{{"code", toStd(c)}});
    // Without the right to open the add-product screen, only the error toast is shown, with no Add
    // action.
    if (!mayOpenScreen(QStringLiteral("products.add"))) {
        showToast(this, message, {.error = true});
        return;
    }
    QPointer<PurchaseFormScreen> self(this);
    showToast(this, message, {.error = true, .actionLabel = QStringLiteral("Add"), .onAction = [self, c] {
                                  if (self) startDetached(self->_newMedicine(c));
                              }});
}

QCoro::Task<> PurchaseFormScreen::_scan() {
    QPointer<PurchaseFormScreen> self(this);
    ScanOptions options;
    // The scanner stays open; each code is added through `_scanCode`, and a closed page answers
    // every code with a failure.
    options.continuous = true;
    options.title = QStringLiteral("Scan to add stock");
    options.onCode = [self](QString code) {
        return [](QPointer<PurchaseFormScreen> screen, QString text) -> QCoro::Task<ScanResult> {
            if (!screen) co_return ScanResult{false, QString()};
            co_return screen->_scanCode(text);
        }(self, std::move(code));
    };
    auto scanning = Scanner::scan(this, options);
    co_await scanning;
}

QCoro::Task<> PurchaseFormScreen::_newMedicine(std::optional<QString> barcode) {
    QPointer<PurchaseFormScreen> self(this);
    std::optional<QString> name;
    // A typed search is offered as the new product's name only when no barcode started the add.
    if (!barcode && !_query.trimmed().isEmpty()) name = _query.trimmed();
    Json args{{"record", true}};
    if (name) args["name"] = toStd(*name);
    if (barcode) args["barcode"] = toStd(*barcode);
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("products.add"), std::move(args));
    const QVariant result = co_await std::move(opening);
    if (!self || !result.isValid() || !result.canConvert<Json>()) co_return;
    const Json record = result.value<Json>();
    if (!record.is_object()) co_return;
    // A product made before the list loaded starts a one-product catalogue; `_loadMedicines` later
    // puts it first in the loaded list.
    if (!_loaded) {
        _products.set(Json::array());
        _loaded = true;
    }
    _products.prepend(record);
    const QString recordName = asStr(fieldOf(record, "name"));
    _query = recordName.trimmed();
    m_panel->search()->setText(recordName);
    _filter = QStringLiteral("all");
    _shown = 30;
    m_panel->toTop();
    changed();
}

// ---- saving

QCoro::Task<> PurchaseFormScreen::_openSave() {
    // The sheet opens only when the lines can be saved; otherwise the first problem is shown.
    if (const std::optional<QString> problem = _problem()) {
        showToast(this, *problem, {.error = true});
        co_return;
    }
    QPointer<PurchaseFormScreen> self(this);
    const std::function<QWidget*(AppSheet*)> build = [self](AppSheet* sheet) -> QWidget* {
        if (!self) return new QWidget;
        QPointer<AppSheet> held(sheet);
        auto* details = new PurchaseDetails(self, [self, held] { startDetached(purchaseSaveFrom(self, held)); });
        // The sheet's details are kept so that sync updates them with the page's own; the pointer
        // is cleared once the sheet is gone.
        self->m_sheetDetails = details;
        details->sync();
        return new SheetBody(QStringLiteral("Save stock"), {details});
    };
    auto showing = showSheet<bool>(this, build);
    const std::optional<bool> saved = co_await showing;
    if (!self) co_return;
    m_sheetDetails = nullptr;
    // Saved: the sheet is closed, and the form goes too.
    if (saved.value_or(false)) PageStack::closePage(this);
}

QCoro::Task<bool> PurchaseFormScreen::_save(QPointer<AppSheet> sheet) {
    // A save already under way makes a second press return false without posting.
    if (_busy) co_return false;
    if (const std::optional<QString> problem = _problem()) {
        showToast(this, *problem, {.error = true});
        co_return false;
    }
    const auto used = _used();
    const double total = purchaseTotal(used);
    const double paid = _paidNow(total);
    // A payment that leaves money due needs a supplier to carry the payable.
    if (Money::leavesDue(paid, total) && _supplierUid.isEmpty()) {
        showToast(this, QStringLiteral("To keep a payable, pick the supplier."), {.error = true});
        co_return false;
    }
    QPointer<PurchaseFormScreen> self(this);
    // The balance is checked only when something is paid now; on credit no account is touched.
    if (paid > 0) {
        // This device's store writes the purchase and its books refuse a short account. When the balance
        // shown comes from those same books, going on anyway can only end in that refusal.
        const bool shortRefused = !AccountsApi::_server() || AccountsApi::showingLocal().value();
        // With local books the check refuses a short account outright, otherwise it asks; a
        // refusal or a closed page ends the save.
        auto checking = MoneyAccountField::enoughFor(this, _accountCode, paid, shortRefused);
        const bool enough = co_await checking;
        if (!self || !enough) co_return false;
    }
    PurchaseHead head;
    head.supplierUid = _supplierUid;
    head.invoiceNo = _invoiceText;
    head.date = _date.date();
    head.paid = paid;
    head.method = _method;
    head.accountCode = _accountCode;
    head.note = _noteText;
    head.updatePrices = _updatePrices;
    // The lines are read again: the balance question may have let the user change them.
    const Json body = purchaseBody(head, _products, _used());
    // The flag is set before the post and cleared after it, with a sync each time, so the save
    // controls can reflect the wait.
    _busy = true;
    changed();
    std::function<QCoro::Task<Json>()> request = [body] {
        return ApiClient::instance().post(QStringLiteral("/purchases"), body);
    };
    auto saving = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await saving;
    if (!self) co_return false;
    _busy = false;
    changed();
    // A failed call returns false with `_busy` already cleared, so the user can try again.
    if (!answer) co_return false;
    const QString no = textOf(fieldOf(*answer, "no"));
    showToast(this, savedText(QStringLiteral("Stock added ({no})."), QStringLiteral("Stock added."), no));
    // Closing the sheet with true lets `_openSave` close the page; a save from the side column
    // closes the page directly.
    if (sheet)
        sheet->closeWith(true);
    else
        PageStack::closePage(this, true);
    co_return true;
}

}  // namespace kasro

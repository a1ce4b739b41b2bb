// The catalogue end to end from the signed-in shell over the real store: stock received with F4 shows
// on the Products page (F5) and its batches, on the Inventory page (F7) with its figures; a count from
// there leads the stock history; a scanner burst of a barcode's twin finds the product; bulk entry
// adds products the list then shows.
#include <QApplication>
#include <QClipboard>

#include "core/clock.h"
#include "core/fmt.h"
#include "screens/common/batch_actions.h"
#include "screens/common/batches_view.h"
#include "screens/common/tab_strip.h"
#include "screens/products/bulk_add_screen.h"
#include "screens/products/categories_screen.h"
#include "screens/products/medicines_view.h"
#include "screens/products/product_form_fixture.h"
#include "screens/products/stock_screen.h"
#include "screens/purchases/purchase_form_fixture.h"
#include "screens/stock/inventory_screen.h"
#include "support/painted_text.h"
#include "widgets/choice_chip.h"
#include "widgets/form.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_views.h"
#include "widgets/scan_listener.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

class CatalogueShellTest : public PurchaseFormTest {
protected:
    static bool until(const std::function<bool()>& done) { return waitUntil(done, 10000); }
    template <class T>
    static T* openSheet(QWidget* window) {
        for (AppSheet* s : window->findChildren<AppSheet*>())
            if (!s->isFinished())
                if (T* t = s->findChild<T*>()) return t;
        return nullptr;
    }
    template <class Page>
    static Page* onTop(QWidget* window) {
        for (Page* p : window->findChildren<Page*>()) {
            PageStack* stack = PageStack::of(p);
            if (p->isVisible() && stack && stack->top() == p) return p;
        }
        return nullptr;
    }
    static const Json* rowNamed(const Json& rows, const QString& name) {
        for (const Json& r : rows)
            if (asStr(r.value("name", Json())).compare(name, Qt::CaseInsensitive) == 0) return &r;
        return nullptr;
    }
    static QString cardValue(InventoryScreen* page, const QString& label) {
        for (const auto& c : page->strip()->shown())
            if (c.label == label) return c.value;
        return {};
    }
    int okBeeps() const {
        int n = 0;
        for (const QUrl& u : platform.sounds->played) n += u.toString() == QLatin1String(Beep::kOk) ? 1 : 0;
        return n;
    }
};

TEST_F(CatalogueShellTest, ReceivedStockShowsOnTheProductsAndInventoryPages) {
    signIn(kOwner, {{"biz_kind", "pharmacy"}, {"expiry_alert_days", "60"}});
    supplier("Ali Traders");
    product(Json{{"name", "Amoxil"}, {"price", 30}, {"opening", Json{{"qty", 50}, {"cost", 20}}}});
    const QString panadol = product(Json{{"name", "Panadol"},
                                         {"unit", "Tablet"},
                                         {"pack_size", 10},
                                         {"pack_unit", "Box"},
                                         {"buy_unit", "pack"},
                                         {"sell_unit", "unit"},
                                         {"price", 15},
                                         {"pack_barcode", "0123456789012"}});
    const Json before = runTask(ApiClient::instance().get("/inventory/summary"));
    ShellWindow w({1600, 900});
    QApplication::setActiveWindow(w.window);

    // F4: three boxes at 100, expiring in 30 days, on credit.
    w.key(Qt::Key_F4);
    PurchaseFormScreen* form = nullptr;
    ASSERT_TRUE(until([&] {
        form = w.window->findChild<PurchaseFormScreen*>();
        return form && form->_loaded && !form->_suppliers.empty();
    }));
    ASSERT_FALSE(form->panel()->shown().isEmpty());
    ASSERT_EQ(form->panel()->shown().at(0), panadol);
    PurchaseLineCard* c = form->panel()->card(panadol);
    ASSERT_NE(c, nullptr);
    type(c->qtyEdit(), "3");
    type(c->costEdit(), "100");
    const QDate expiry = Clock::today().addDays(30);
    form->_entries[panadol]->expiryDate = expiry;
    form->changed();
    click(form->details()->payChip("credit"));
    click(form->details()->saveButton());
    ASSERT_TRUE(until([&] { return w.window->findChild<PurchaseFormScreen*>() == nullptr; }));

    // F5: the wide row shows the raised stock.
    w.key(Qt::Key_F5);
    StockScreen* products = nullptr;
    MedicinesView* list = nullptr;
    ASSERT_TRUE(until([&] {
        products = w.window->findChild<StockScreen*>();
        list = products ? products->medicines() : nullptr;
        if (!list || !list->isVisible() || list->wideView()->loading()) return false;
        const Json* row = rowNamed(list->wideData().rows(), "Panadol");
        return row && asDouble(row->value("stock", Json())) == 30;
    }));
    const QList<WebCell> cells =
        MedicinesView::_row(*rowNamed(list->wideData().rows(), "Panadol"), 1, QStringLiteral("Rs"), true);
    EXPECT_EQ(cells[3].text, "3 Box");
    EXPECT_EQ(cells[1].text, "Panadol");  // no longer out of stock

    // "Batches and expiry" lists the batch with its expiry.
    click(products->headButton(QStringLiteral("Batches and expiry")));
    _BatchesPage* batches = nullptr;
    ASSERT_TRUE(until([&] {
        batches = onTop<_BatchesPage>(w.window);
        return batches && !batches->view()->list()->view()->loading() &&
               rowNamed(batches->view()->list()->data().rows(), "Panadol");
    }));
    EXPECT_EQ(asStr(rowNamed(batches->view()->list()->data().rows(), "Panadol")->value("expiry", Json())),
              Fmt::ymd(expiry));
    w.stack->pop();
    settle();

    // F7: the retail value rose by the batch's worth, one product fewer out of stock, "In stock"
    // lists the batch.
    w.key(Qt::Key_F7);
    InventoryScreen* inventory = nullptr;
    ASSERT_TRUE(until([&] {
        inventory = w.window->findChild<InventoryScreen*>();
        return inventory && inventory->isVisible() && inventory->summary() && inventory->summary()->hasData() &&
               !inventory->summary()->loading();
    }));
    EXPECT_EQ(cardValue(inventory, "Retail value"),
              Fmt::moneyWhole(asDouble(before["retail_value"]) + 30 * 15, QStringLiteral("Rs")));
    EXPECT_EQ(cardValue(inventory, "Out of stock"), QString::number(asInt(before["out"]) - 1));
    auto* inStock = qobject_cast<BatchesView*>(inventory->tabs()->view(0));
    ASSERT_NE(inStock, nullptr);
    int at = -1;
    ASSERT_TRUE(until([&] {
        if (inStock->list()->view()->loading()) return false;
        const Json& rows = inStock->list()->data().rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (asStr(rows[i].value("name", Json())) == "Panadol") at = int(i);
        return at >= 0;
    }));

    // A count there lowers it; the stock history starts with it.
    RowList* rows = inStock->list()->list();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(at).center());
    settle();
    _BatchSheet* sheet = nullptr;
    ASSERT_TRUE(until([&] { return (sheet = openSheet<_BatchSheet>(w.window)) != nullptr; }));
    click(sheet->countButton());
    _CountDialog* count = nullptr;
    ASSERT_TRUE(until([&] { return (count = openSheet<_CountDialog>(w.window)) != nullptr; }));
    type(count->unitsEdit(), "25");
    click(count->saveButton());
    ASSERT_TRUE(until([&] { return w.toast() == "Stock count saved."; }));
    ASSERT_TRUE(until([&] {
        const Json* row = rowNamed(inStock->list()->data().rows(), "Panadol");
        return !inStock->list()->view()->loading() && row && asDouble(row->value("qty", Json())) == 25;
    }));
    click(inventory->tabs()->tab(4));
    auto* history = qobject_cast<StockMovesView*>(inventory->tabs()->view(4));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(until([&] { return !history->list()->view()->loading() && !history->list()->data().rows().empty(); }));
    const Json first = history->list()->data().rows()[0];
    EXPECT_EQ(MoveTile::title(first, true), "Panadol");
    EXPECT_TRUE(MoveTile::subtitle(first, true).startsWith("Stock count"))
        << MoveTile::subtitle(first, true).toStdString();

    // F5: a scanner burst of the 12-digit form of the 13-digit pack barcode beeps ok.
    w.key(Qt::Key_F5);
    ASSERT_TRUE(until([&] {
        products = nullptr;
        for (StockScreen* p : w.window->findChildren<StockScreen*>())
            if (p->isVisible()) products = p;
        list = products ? products->medicines() : nullptr;
        return list && list->isVisible();
    }));
    if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    QApplication::setActiveWindow(w.window);
    ASSERT_FALSE(list->listener()->silenced());
    product_form::scanBurst(w.window, QStringLiteral("123456789012"), 5000);
    ASSERT_TRUE(until([&] { return okBeeps() == 1; }));
    ASSERT_TRUE(until([&] { return list->query() == "0123456789012"; }));

    // "Bulk add": two pasted lines, "Add 2 products", and the list shows both.
    click(products->headButton(QStringLiteral("Bulk add")));
    BulkAddScreen* bulk = nullptr;
    ASSERT_TRUE(until([&] { return (bulk = onTop<BulkAddScreen>(w.window)) != nullptr; }));
    QApplication::clipboard()->setText(QStringLiteral("Green tea\t450\t400\nBlack tea\t300\t250\n"));
    click(bulk->pasteButton());
    ASSERT_TRUE(until([&] { return bulk->saveButton()->shownLabel() == "Add 2 products"; }));
    click(bulk->saveButton());
    ASSERT_TRUE(until([&] { return onTop<BulkAddScreen>(w.window) == nullptr; }));
    list->setQuery(QStringLiteral("tea"));
    ASSERT_TRUE(until([&] {
        const Json& shown = list->wideData().rows();
        return !list->wideView()->loading() && rowNamed(shown, "Green tea") && rowNamed(shown, "Black tea");
    }));

    // "Categories" opens the categories page over the Products page, as the narrow bar's button does.
    // Wide it is the Products page the bulk page closed over; narrowing the window closes the menu page,
    // so narrow it is opened again.
    for (const bool narrow : {false, true}) {
        if (narrow) {
            w.resize({600, 900});
            w.key(Qt::Key_F5);
        }
        QWidget* button = nullptr;
        ASSERT_TRUE(until([&] {
            for (StockScreen* p : w.window->findChildren<StockScreen*>())
                if (p->isVisible())
                    button = narrow ? static_cast<QWidget*>(p->barCategories())
                                    : p->headButton(QStringLiteral("Categories"));
            return button && button->isVisible();
        })) << narrow;
        click(button);
        ASSERT_TRUE(until([&] { return onTop<CategoriesScreen>(w.window) != nullptr; })) << narrow;
        w.stack->pop();
        settle();
    }
}

// On a laptop screen (wide), the batches page opened from the Products page and closed again brings
// the Products page back with its rows, each way of closing it.
TEST_F(CatalogueShellTest, ClosingTheBatchesPageShowsTheProductsAgain) {
    signIn(kOwner, {{"biz_kind", "pharmacy"}});
    product(Json{{"name", "Amoxil"}, {"price", 30}, {"opening", Json{{"qty", 50}, {"cost", 20}}}});
    ShellWindow w({1366, 768});
    QApplication::setActiveWindow(w.window);
    w.key(Qt::Key_F5);
    StockScreen* products = nullptr;
    ASSERT_TRUE(until([&] {
        products = onTop<StockScreen>(w.window);
        return products && products->medicines()->isVisible() && !products->medicines()->wideView()->loading() &&
               rowNamed(products->medicines()->wideData().rows(), "Amoxil");
    }));
    const std::vector<std::pair<const char*, std::function<void(_BatchesPage*)>>> closings{
        {"Alt+Left", [&](_BatchesPage*) { w.key(Qt::Key_Left, Qt::AltModifier); }},
        {"closed by the page", [](_BatchesPage* page) { PageStack::closePage(page); }},
    };
    for (const auto& [how, close] : closings) {
        click(products->headButton(QStringLiteral("Batches and expiry")));
        _BatchesPage* batches = nullptr;
        ASSERT_TRUE(until([&] {
            batches = onTop<_BatchesPage>(w.window);
            return batches && !batches->view()->list()->view()->loading() &&
                   rowNamed(batches->view()->list()->data().rows(), "Amoxil");
        })) << how;
        EXPECT_FALSE(products->isVisible()) << how;
        close(batches);
        settle();
        ASSERT_TRUE(until([&] { return onTop<_BatchesPage>(w.window) == nullptr; })) << how;
        // The same Products page is back on top, its table shown with its rows.
        EXPECT_EQ(onTop<StockScreen>(w.window), products) << how;
        MedicinesView* list = products->medicines();
        EXPECT_TRUE(list->isVisible()) << how;
        EXPECT_TRUE(list->table()->isVisible()) << how;
        EXPECT_FALSE(list->table()->visibleRegion().isEmpty()) << how;
        EXPECT_EQ(list->table()->count(), 1) << how;
        EXPECT_TRUE(rowNamed(list->wideData().rows(), "Amoxil")) << how;
    }
}

TEST_F(CatalogueShellTest, AnOutOfStockNameIsShownWholeWhereItsColumnHoldsIt) {
    // A laptop screen: the product column holds the name, its "Out of stock" label beside it did
    // not, and the name was cut in the middle ("Tapal ...ar 95g") to make room for the label.
    signIn(kOwner, {{"biz_kind", "general"}});
    product(Json{{"name", "Tapal Danedar 95g"}, {"price", 280}});
    ShellWindow w({1366, 768});
    QApplication::setActiveWindow(w.window);
    w.key(Qt::Key_F5);
    MedicinesView* list = nullptr;
    ASSERT_TRUE(until([&] {
        StockScreen* products = w.window->findChild<StockScreen*>();
        list = products ? products->medicines() : nullptr;
        return list && list->isVisible() && !list->wideView()->loading() &&
               rowNamed(list->wideData().rows(), "Tapal Danedar 95g");
    }));
    const QStringList painted = paintedTexts(list->table()->viewport());
    EXPECT_TRUE(painted.contains("Tapal Danedar 95g")) << painted.join('|').toStdString();
}

}  // namespace
}  // namespace kasro::test

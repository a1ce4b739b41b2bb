// The products area's rows of the screen table.
#include "screens/products/bulk_add_screen.h"
#include "screens/products/categories_screen.h"
#include "screens/products/filtered_medicines.h"
#include "screens/products/medicine_form_screen.h"
#include "screens/products/stock_screen.h"
#include "screens/screens.h"

namespace kasro {

void addProductsScreens(ScreenTable& table) {
    table.add({.id = QStringLiteral("tab.products"),
               .title = QStringLiteral("Products"),
               .icon = QStringLiteral("shopping_bag"),
               .permission = QStringLiteral("medicines|inventory"),
               .make = [](const ScreenContext&) -> QWidget* { return new StockScreen; },
               .tabUse = ScreenRow::TabUse::Tab,
               .tab = QStringLiteral("products")});
    table.add({.id = QStringLiteral("products"),
               .title = QStringLiteral("Products"),
               .icon = QStringLiteral("shopping_bag"),
               .group = QStringLiteral("STOCK"),
               .permission = QStringLiteral("medicines"),
               .functionKey = QStringLiteral("F5"),
               .make = [](const ScreenContext&) -> QWidget* { return new StockScreen; },
               .tabUse = ScreenRow::TabUse::OnNarrow,
               .tab = QStringLiteral("products"),
               .place = 10});
    table.add({.id = QStringLiteral("categories"),
               .title = QStringLiteral("Categories"),
               .icon = QStringLiteral("sell"),
               .group = QStringLiteral("STOCK"),
               .permission = QStringLiteral("categories"),
               .make = [](const ScreenContext&) -> QWidget* { return new CategoriesScreen; },
               .place = 60});
    // Not in the menu: the product form for a new product, as the catalogue opens it.
    table.add({.id = QStringLiteral("products.add"),
               .title = QStringLiteral("Products"),
               .icon = QStringLiteral("shopping_bag"),
               .permission = QStringLiteral("medicines.add"),
               .make = [](const ScreenContext&) -> QWidget* {
                   return new MedicineFormScreen(false, nullptr, false, std::nullopt, std::nullopt);
               },
               .heading = QStringLiteral("New product")});
    // Not in the menu: many products in one go, as the Products page opens it.
    table.add({.id = QStringLiteral("products.bulk"),
               .title = QStringLiteral("Products"),
               .icon = QStringLiteral("playlist_add"),
               .permission = QStringLiteral("medicines.add"),
               .make = [](const ScreenContext&) -> QWidget* { return new BulkAddScreen; },
               .heading = QStringLiteral("Add products in bulk")});
    // The pages of the stock alerts "out" and "low": the product list filtered to that kind.
    table.add({.id = QStringLiteral("alert.out"),
               .title = QStringLiteral("Products"),
               .make = [](const ScreenContext&) -> QWidget* {
                   return new _FilteredMedicines(QStringLiteral("out"), QStringLiteral("Out of stock"));
               },
               .heading = QStringLiteral("Out of stock"),
               .alert = QStringLiteral("out")});
    table.add({.id = QStringLiteral("alert.low"),
               .title = QStringLiteral("Products"),
               .make = [](const ScreenContext&) -> QWidget* {
                   return new _FilteredMedicines(QStringLiteral("low"), QStringLiteral("Low stock"));
               },
               .heading = QStringLiteral("Low stock"),
               .alert = QStringLiteral("low")});
}

}  // namespace kasro

// The products area's rows of the screen table.
#include "screens/products/bulk_add_screen.h"
#include "screens/products/categories_screen.h"
#include "screens/products/filtered_medicines.h"
#include "screens/products/medicine_detail_screen.h"
#include "screens/products/medicine_form_screen.h"
#include "screens/products/stock_screen.h"
#include "screens/screens.h"

namespace kasro {

namespace {
std::optional<QString> given(const QString& text) { return text.isEmpty() ? std::nullopt : std::optional(text); }
}  // namespace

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
    // Not in the menu: the product form for a new product. Args, all optional: "name" or "barcode"
    // filled in, "opening" (opening stock offered), "record" (closes with the saved product's record
    // instead of true).
    table.add({.id = QStringLiteral("products.add"),
               .title = QStringLiteral("Products"),
               .icon = QStringLiteral("shopping_bag"),
               .permission = QStringLiteral("medicines.add"),
               .make = [](const ScreenContext& context) -> QWidget* {
                   return new MedicineFormScreen(MedicineFormArgs{.withOpening = context.flag("opening"),
                                                                  .returnRecord = context.flag("record"),
                                                                  .name = given(context.text("name")),
                                                                  .barcode = given(context.text("barcode"))});
               },
               .heading = QStringLiteral("New product")});
    // Not in the menu: the product form over a stored product (args "product", its record).
    table.add({.id = QStringLiteral("products.edit"),
               .title = QStringLiteral("Products"),
               .icon = QStringLiteral("shopping_bag"),
               .permission = QStringLiteral("medicines.edit"),
               .make = [](const ScreenContext& context) -> QWidget* {
                   return new MedicineFormScreen(MedicineFormArgs{.existing = context.args.value("product", Json())});
               },
               .needs = {QStringLiteral("product")},
               .heading = QStringLiteral("Edit product")});
    // Not in the menu: one product (args "uid").
    table.add(
        {.id = QStringLiteral("products.product"),
         .title = QStringLiteral("Products"),
         .icon = QStringLiteral("shopping_bag"),
         .make = [](const ScreenContext& context) -> QWidget* { return new MedicineDetailScreen(context.text("uid")); },
         .needs = {QStringLiteral("uid")}});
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

// The selling area's rows of the screen table.
#include "screens/screens.h"
#include "screens/selling/checkout_screen.h"
#include "screens/selling/pos_screen.h"
#include "screens/selling/sale_done.h"
#include "widgets/ancestor.h"

namespace kasro {

void addSellingScreens(ScreenTable& table) {
    table.add({.id = QStringLiteral("sell"),
               .title = QStringLiteral("Sell"),
               .icon = QStringLiteral("point_of_sale"),
               .permission = QStringLiteral("sales"),
               .functionKey = QStringLiteral("F2"),
               .make = [](const ScreenContext&) -> QWidget* { return new PosScreen; },
               .heading = QStringLiteral("New sale"),
               .tabUse = ScreenRow::TabUse::Tab,
               .tab = QStringLiteral("sell")});
    // Not in the menu: the checkout of a bill of the selling screen it is opened from (args "bill",
    // the bill's id); closes with true once the bill is saved.
    table.add({.id = QStringLiteral("sell.checkout"),
               .title = QStringLiteral("Sell"),
               .icon = QStringLiteral("point_of_sale"),
               .make = [](const ScreenContext& context) -> QWidget* {
                   auto* pos = findAncestor<PosScreen>(context.from.data());
                   BillBook& book = pos ? pos->book() : BillBook::instance();
                   const QString id = context.text("bill");
                   for (const Bill& bill : book.bills())
                       if (bill->id() == id) return new CheckoutScreen(bill, book);
                   return nullptr;
               },
               .needs = {QStringLiteral("bill")}});
    // Not in the menu: the receipt of a saved sale (args "sale", the sale read back, maybe empty,
    // and "no", its number).
    table.add({.id = QStringLiteral("sell.receipt"),
               .title = QStringLiteral("Sell"),
               .icon = QStringLiteral("point_of_sale"),
               .make = [](const ScreenContext& context) -> QWidget* {
                   const Json sale = context.args.value("sale", Json());
                   return new SaleReceiptScreen(sale.is_object() ? sale : Json::object(), context.text("no"));
               },
               .needs = {QStringLiteral("no")}});
}

}  // namespace kasro

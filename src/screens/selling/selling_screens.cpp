// The selling area's rows of the screen table.
#include "screens/screens.h"
#include "screens/selling/pos_screen.h"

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
}

}  // namespace kasro

#include "screens/products/stock_screen.h"

namespace kasro {

StockScreen::StockScreen(QWidget* parent) : StandInPage(QStringLiteral("Products"), parent) {}

}  // namespace kasro

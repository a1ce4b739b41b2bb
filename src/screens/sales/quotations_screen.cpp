#include "screens/sales/quotations_screen.h"

namespace kasro {

QuotationsScreen::QuotationsScreen(std::function<void()>, QWidget* parent)
    : StandInPage(QStringLiteral("Quotations"), parent) {}

}  // namespace kasro

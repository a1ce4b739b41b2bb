#include "screens/customers/customers_screen.h"

namespace kasro {

CustomersScreen::CustomersScreen(const QString& filter, QWidget* parent)
    : StandInPage(filter == QLatin1String("udhaar") ? QStringLiteral("Udhaar & payments") : QStringLiteral("Customers"),
                  parent) {}

}  // namespace kasro

#include "screens/purchases/purchase_form_screen.h"

namespace kasro {

PurchaseFormScreen::PurchaseFormScreen(QString medicineUid, QString supplierUid, QWidget* parent)
    : StandInPage(QStringLiteral("Add stock"), parent),
      m_medicineUid(std::move(medicineUid)),
      m_supplierUid(std::move(supplierUid)) {}

}  // namespace kasro

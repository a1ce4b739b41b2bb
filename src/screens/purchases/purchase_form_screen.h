// The Add stock page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class PurchaseFormScreen : public StandInPage {
    Q_OBJECT
public:
    // medicineUid: a product to start the purchase with; supplierUid: the supplier to buy from
    // (empty for none).
    explicit PurchaseFormScreen(QString medicineUid = {}, QString supplierUid = {}, QWidget* parent = nullptr);
    QString medicineUid() const { return m_medicineUid; }
    QString supplierUid() const { return m_supplierUid; }

private:
    QString m_medicineUid;
    QString m_supplierUid;
};

}  // namespace kasro

// The Products page (its first form; the area's issue fills it in): for now the way to "Bulk add".
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class KitButton;

class StockScreen : public StandInPage {
    Q_OBJECT
public:
    explicit StockScreen(QWidget* parent = nullptr);
    // Opens the bulk entry; null without the right to add products.
    KitButton* bulkButton() const { return m_bulk; }

private:
    KitButton* m_bulk = nullptr;
};

}  // namespace kasro

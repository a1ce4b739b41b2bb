// What the sale and quotation pages share: the scrolling column under the top bar, button sizes
// and the outlined delete button.
#pragma once

#include <QScrollArea>

#include "widgets/kit_button.h"

namespace kasro::doc_page {

// A scrolling column at most `maxWidth` wide, 24 below its last child.
QScrollArea* scrollColumn(QWidget* column, int maxWidth);
// At least `narrow` high on the narrow layout and 40 on the wide one, as wide as the row.
ButtonStyle tall(ButtonStyle style, int narrow);
// An outlined button in the danger colour ("Delete sale", "Delete quotation").
KitButton* deleteButton(const QString& label);

}  // namespace kasro::doc_page

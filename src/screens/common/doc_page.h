// What the sale and quotation pages share: the scrolling column under the top bar, button sizes
// and the outlined delete button.
#pragma once

#include <QScrollArea>
#include <functional>

#include "widgets/kit_button.h"

class QVBoxLayout;

namespace kasro {
class DocCard;
class ReceiptActions;
}  // namespace kasro

namespace kasro::doc_page {

// A scrolling column at most `maxWidth` wide, 24 below its last child.
QScrollArea* scrollColumn(QWidget* column, int maxWidth);
// At least `narrow` high on the narrow layout and 40 on the wide one, as wide as the row.
ButtonStyle tall(ButtonStyle style, int narrow);
// An outlined button in the danger colour ("Delete sale", "Delete quotation").
KitButton* deleteButton(const QString& label);

// The end of both pages: print and share, the document card, then the delete button.
struct Tail {
    ReceiptActions* actions;
    DocCard* card;
    KitButton* remove;
};
Tail addTail(QVBoxLayout* column, const QString& deleteLabel, std::function<void()> onDelete);

}  // namespace kasro::doc_page

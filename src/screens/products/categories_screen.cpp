#include "screens/products/categories_screen.h"

namespace kasro {

CategoriesScreen::CategoriesScreen(QWidget* parent) : StandInPage(QStringLiteral("Categories"), parent) {}

}  // namespace kasro

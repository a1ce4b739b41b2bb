// The Quotations page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class QuotationsScreen : public StandInPage {
    Q_OBJECT
public:
    explicit QuotationsScreen(std::function<void()> onNewQuotation = {}, QWidget* parent = nullptr);
};

}  // namespace kasro

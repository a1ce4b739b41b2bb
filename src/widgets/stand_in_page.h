// A page that is not built yet: a PageFrame whose body says "This page is coming soon." The area's
// own page replaces it.
#pragma once

#include "widgets/page_frame.h"

namespace kasro {

class StandInPage : public PageFrame {
    Q_OBJECT
public:
    explicit StandInPage(const QString& title, QWidget* parent = nullptr);
};

}  // namespace kasro

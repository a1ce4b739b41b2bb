// The product list filtered to one stock alert kind, under a top bar with its heading (the page of
// the "out" and "low" alerts).
#pragma once

#include <QWidget>

namespace kasro {

class MedicinesView;
class PageTopBar;

class _FilteredMedicines : public QWidget {
    Q_OBJECT
public:
    _FilteredMedicines(const QString& filter, const QString& heading, QWidget* parent = nullptr);
    MedicinesView* view() const { return m_view; }
    PageTopBar* bar() const { return m_bar; }

private:
    PageTopBar* m_bar;
    MedicinesView* m_view;
};

}  // namespace kasro

// The paged, searchable product list; "out" lists the products out of stock, "low" those running low.
#pragma once

#include <QWidget>

#include "widgets/paged.h"

namespace kasro {

class SearchField;

class MedicinesView : public QWidget {
    Q_OBJECT
public:
    // `tag` names the list's add button, so that two lists on screen never share one.
    MedicinesView(const QString& filter = {}, const QString& tag = {}, QWidget* parent = nullptr);
    QString filter() const { return m_filter; }
    QString tag() const { return m_tag; }
    PagedList* list() const { return m_list; }
    SearchField* search() const { return m_search; }

private:
    PagedView::Loader loaderFor(const QString& q) const;

    QString m_filter;
    QString m_tag;
    SearchField* m_search;
    PagedList* m_list;
};

}  // namespace kasro

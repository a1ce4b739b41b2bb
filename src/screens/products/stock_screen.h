// The Products page: the shop's product list with the entry points of catalogue work (batches and
// expiry, categories, receiving stock, bulk entry, a new product), each for those who hold its right.
// Wide: a heading with buttons over the table; narrow: an app bar, and tabs for products and batches
// when the user may see both.
#pragma once

#include <QCoroTask>

#include "widgets/page_frame.h"

namespace kasro {

class BatchesView;
class KitButton;
class MedicinesView;
class PageHead;
class WebButton;
class _TabStrip;

class StockScreen : public PageFrame {
    Q_OBJECT
public:
    explicit StockScreen(QWidget* parent = nullptr);

    MedicinesView* medicines() const { return m_medicines; }  // null for "inventory" without "medicines"
    BatchesView* batches() const { return m_batches; }        // null without "inventory"
    _TabStrip* tabs() const { return m_tabs; }
    PageHead* head() const { return m_head; }
    // The heading's buttons in order, those the user may use.
    QList<WebButton*> headButtons() const;
    WebButton* headButton(const QString& label) const;
    KitButton* barBulk() const { return m_barBulk; }
    KitButton* barCategories() const { return m_barCategories; }
    // "Bulk add" as the layout shows it; null without the right to add products.
    KitButton* bulkButton() const;
    bool wideHead() const;

    QCoro::Task<> open(QWidget* page);
    QCoro::Task<> _openBatches();

protected:
    void retranslate() override;
    void sync() override;

private:
    MedicinesView* m_medicines = nullptr;
    BatchesView* m_batches = nullptr;
    _TabStrip* m_tabs;
    PageHead* m_head = nullptr;
    QList<WebButton*> m_headButtons;
    KitButton* m_barBulk = nullptr;
    KitButton* m_barCategories = nullptr;
};

// The page the wide heading's "Batches and expiry" opens: the batches list with its chips.
class _BatchesPage : public PageFrame {
    Q_OBJECT
public:
    explicit _BatchesPage(QWidget* parent = nullptr);
    BatchesView* view() const { return m_view; }

private:
    BatchesView* m_view;
};

}  // namespace kasro

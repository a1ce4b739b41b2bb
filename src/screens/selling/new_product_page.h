// A small form for a new product, opened from the selling screen with the searched name or the
// scanned barcode filled in: name, barcode, price and opening stock. It stands until the catalogue
// screens bring the full product form.
#pragma once

#include <QCoroTask>
#include <QWidget>

#include "widgets/form.h"

class QLineEdit;

namespace kasro {

class BusyButton;
class KitText;

class NewProductPage : public FormPage {
    Q_OBJECT
public:
    NewProductPage(QString name, QString barcode, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* barcodeField() const { return m_barcode; }
    QLineEdit* priceField() const { return m_price; }
    QLineEdit* stockField() const { return m_stock; }
    BusyButton* saveButton() const { return m_save; }
    KitText* errorText() const { return m_error; }
    // FormPage::save(): POST "/medicines"; the page closes with the new uid.

protected:
    void paintEvent(QPaintEvent* event) override;
    std::optional<QString> check() override;
    QCoro::Task<QVariant> send() override;
    void showFormError(const QString& sentence, bool translated) override;

private:
    QLineEdit* m_name;
    QLineEdit* m_barcode;
    QLineEdit* m_price;
    QLineEdit* m_stock;
    KitText* m_error;
    BusyButton* m_save;
};

}  // namespace kasro

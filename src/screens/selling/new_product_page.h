// A small form for a new product, opened from the selling screen with the searched name or the
// scanned barcode filled in: name, barcode, price and opening stock. It stands until the catalogue
// screens bring the full product form.
#pragma once

#include <QCoroTask>
#include <QWidget>

class QLineEdit;

namespace kasro {

class BusyButton;
class KitText;

class NewProductPage : public QWidget {
    Q_OBJECT
public:
    NewProductPage(QString name, QString barcode, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* barcodeField() const { return m_barcode; }
    QLineEdit* priceField() const { return m_price; }
    QLineEdit* stockField() const { return m_stock; }
    BusyButton* saveButton() const { return m_save; }
    KitText* errorText() const { return m_error; }
    // Saves with POST "/medicines"; the page closes with the new uid.
    QCoro::Task<> save();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_name;
    QLineEdit* m_barcode;
    QLineEdit* m_price;
    QLineEdit* m_stock;
    KitText* m_error;
    BusyButton* m_save;
    bool m_busy = false;
};

}  // namespace kasro

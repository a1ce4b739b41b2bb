// Recording how much of a raw material was used: a small dialog that takes the quantity out of the
// product's batches as a stock move of its own reason.
#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "core/json.h"

class QLineEdit;

namespace kasro {

class AppSheet;
class BusyButton;
class FormField;
class KitButton;
class KitText;

// Opens the dialog for the product (as GET "/medicines/<uid>" answers it); true when usage was
// saved, false when the dialog was cancelled or dismissed.
QCoro::Task<bool> showRecordUsage(QWidget* context, Json product);

class _RecordUsageDialog : public QWidget {
    Q_OBJECT
public:
    _RecordUsageDialog(const Json& product, AppSheet* sheet, QWidget* parent = nullptr);

    // The quantity typed, in base units (0 when it is no number).
    double qty() const;
    // Above the stock the dialog opened with, by more than the slack of a rounding.
    bool over() const;
    bool busy() const { return m_busy; }

    KitText* nameText() const { return m_name; }
    KitText* helpText() const { return m_help; }
    FormField* qtyField() const { return m_qty; }
    FormField* noteField() const { return m_note; }
    KitButton* allButton() const { return m_all; }
    KitButton* cancelButton() const { return m_cancel; }
    BusyButton* saveButton() const { return m_save; }

    QCoro::Task<> _save();

private:
    void retranslate();
    void sync();

    Json m_product;
    double m_stock;
    QPointer<AppSheet> m_sheet;
    bool m_busy = false;
    KitText* m_name;
    KitText* m_help;
    FormField* m_qty;
    FormField* m_note;
    KitButton* m_all;
    KitButton* m_cancel;
    BusyButton* m_save;
};

}  // namespace kasro

// The page "Quotation": one price quotation, whether it is open or sold, which lines lack stock, the
// document actions and the document; an open one can be turned into a sale (ConvertSheet asks how
// the customer pays) or deleted. Closes with true once deleted.
#pragma once

#include <QCoroTask>
#include <QList>
#include <optional>

#include "core/json.h"
#include "widgets/async_view.h"
#include "widgets/page_frame.h"

class QLineEdit;

namespace kasro {

class AppCard;
class AppSheet;
class BusyButton;
class ChoiceChip;
class DocCard;
class ErrorBox;
class IconBadge;
class KitButton;
class KitText;
class NoticeBox;
class PayAccountChips;
class ReceiptActions;

// How the customer pays for a quotation turned into a sale. Closes its sheet with the conversion
// body (as JSON text): {"paid": null | 0 | amount, "method", "account_code"}.
class ConvertSheet : public QWidget {
    Q_OBJECT
public:
    ConvertSheet(Json quotation, AppSheet* sheet, QWidget* parent = nullptr);

    const QString& pay() const { return m_pay; }
    const QString& method() const { return m_method; }
    const QString& account() const { return m_account; }
    const std::optional<QString>& error() const { return m_error; }
    // The chips "Paid in full", "Partial", "Udhaar"; the last two are none when not offered.
    ChoiceChip* fullChip() const { return m_full; }
    ChoiceChip* partialChip() const { return m_partial; }
    ChoiceChip* udhaarChip() const { return m_udhaar; }
    KitText* noUdhaarNote() const { return m_note; }
    ErrorBox* errorBox() const { return m_errorBox; }
    QLineEdit* paidField() const { return m_paidCtrl; }
    QWidget* paidBox() const { return m_paidBox; }
    PayAccountChips* accountChips() const { return m_accounts; }
    KitButton* saveButton() const { return m_save; }

    void choose(const QString& pay);
    // Checks the choices; closes the sheet with the body, or shows why not.
    void _done();

private:
    void sync();

    Json m_quote;
    AppSheet* m_sheet;
    QString m_pay = QStringLiteral("full");
    QString m_method = QStringLiteral("cash");
    QString m_account;
    std::optional<QString> m_error;
    ErrorBox* m_errorBox;
    ChoiceChip* m_full;
    ChoiceChip* m_partial = nullptr;
    ChoiceChip* m_udhaar = nullptr;
    KitText* m_note = nullptr;
    QWidget* m_paidBox;
    KitText* m_paidLabel = nullptr;
    QLineEdit* m_paidCtrl;
    PayAccountChips* m_accounts;
    KitButton* m_save;
};

class QuotationDetailScreen : public PageFrame {
    Q_OBJECT
public:
    explicit QuotationDetailScreen(QString uid, QWidget* parent = nullptr);

    const QString& uid() const { return m_uid; }
    // Shows a loaded quotation (what every load hands over).
    void showQuotation(const Json& quotation);
    AsyncView<Json>* view() const { return m_view; }
    const Json& quotation() const { return m_quote; }
    // The loaded map with doc_label "Quotation": what the actions and the card are given.
    Json _asDoc() const;
    bool busy() const { return m_busy; }
    bool deleting() const { return m_deleting; }
    // "Open" while the quotation has not been sold.
    bool isOpen() const;

    KitText* statusText() const { return m_statusText; }
    NoticeBox* shortNotice() const { return m_short; }
    BusyButton* convertButton() const { return m_convert; }
    KitButton* viewSaleButton() const { return m_viewSale; }
    ReceiptActions* actions() const { return m_actions; }
    DocCard* card() const { return m_card; }
    KitButton* deleteButton() const { return m_delete; }

    // The warning for the short lines, empty when none is short.
    static QString shortText(const Json& quotation);

protected:
    void sync() override;
    void reload() override;

private:
    QCoro::Task<> _convert();
    QCoro::Task<> _delete();
    QCoro::Task<> _viewSale();

    QString m_uid;
    Json m_quote = Json::object();
    bool m_busy = false;
    bool m_deleting = false;
    AsyncView<Json>* m_view;
    IconBadge* m_badge;
    KitText* m_statusText;
    NoticeBox* m_short;
    BusyButton* m_convert;
    KitButton* m_viewSale;
    ReceiptActions* m_actions;
    DocCard* m_card;
    KitButton* m_delete;
};

}  // namespace kasro

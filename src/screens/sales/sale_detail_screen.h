// The page "Sale": one saved sale with what is still owed on it, the document actions, the document
// card, receiving a payment from its customer and deleting it. Closes with true once deleted.
#pragma once

#include <QCoroTask>

#include "core/json.h"
#include "widgets/async_view.h"
#include "widgets/page_frame.h"

namespace kasro {

class AppCard;
class DocCard;
class KitButton;
class KitText;
class ReceiptActions;

class SaleDetailScreen : public PageFrame {
    Q_OBJECT
public:
    explicit SaleDetailScreen(QString uid, QWidget* parent = nullptr);

    const QString& uid() const { return m_uid; }
    // Shows a loaded sale (what every load hands over).
    void showDoc(const Json& doc);
    AsyncView<Json>* view() const { return m_view; }
    const Json& doc() const { return m_doc; }
    bool busy() const { return m_busy; }
    bool deleting() const { return m_deleting; }
    QWidget* udhaarCard() const { return m_udhaar; }
    KitText* udhaarText() const { return m_udhaarText; }
    KitButton* receiveButton() const { return m_receive; }
    ReceiptActions* actions() const { return m_actions; }
    DocCard* card() const { return m_card; }
    KitButton* deleteButton() const { return m_delete; }

protected:
    void sync() override;
    void reload() override;

private:
    QCoro::Task<> _receive();
    QCoro::Task<> _delete();

    QString m_uid;
    Json m_doc = Json::object();
    bool m_busy = false;
    bool m_deleting = false;
    AsyncView<Json>* m_view;
    QWidget* m_udhaar;
    KitText* m_udhaarText;
    KitButton* m_receive;
    ReceiptActions* m_actions;
    DocCard* m_card;
    KitButton* m_delete;
};

}  // namespace kasro

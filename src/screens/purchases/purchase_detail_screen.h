// One purchase: its header (number, date, supplier, invoice, note, total, paid, payable), its lines
// with cost, sale price, batch and expiry, and, with the right, deleting it (its stock goes out again).
#pragma once

#include <QCoroTask>
#include <QList>

#include "core/json.h"
#include "widgets/async_view.h"
#include "widgets/page_frame.h"

class QVBoxLayout;

namespace kasro {

class InfoRow;
class KitButton;
class SectionHeader;
class TwoLine;

// The cost part of a purchase line: "10 Tablet x Rs 5" for a product of one level, else the level
// quantity at its price ("2 Box x Rs 500"; a mixed quantity per base unit: "... x Rs 5 per Tablet").
// Empty when the line carries no cost (an answer stripped of costs): no made-up "Rs 0".
QString _itemCostText(const Json& line, const QString& currency);
// "sell Rs 60 per Box": the sale price at the level the line reads in.
QString _itemSellText(const Json& line, const QString& currency);
// The whole subtitle of a line card: cost, sale price, batch and expiry joined with " · ".
QString _itemSubtitle(const Json& line, const QString& currency);

class PurchaseDetailScreen : public PageFrame {
    Q_OBJECT
public:
    explicit PurchaseDetailScreen(QString uid, QWidget* parent = nullptr);

    const QString& uid() const { return m_uid; }
    LiveView<Json>* view() const { return m_view; }
    const Json& purchase() const { return m_purchase; }
    // Shows a purchase record (what every load hands over).
    void showPurchase(const Json& purchase);

    // The header rows by their English label ("Purchase", "Supplier", "Payable"...).
    InfoRow* row(const QString& label) const;
    SectionHeader* itemsHeader() const { return m_itemsHeader; }
    // The line cards' texts, in order.
    const QList<TwoLine*>& lines() const { return m_lines; }
    QList<QWidget*> lineCards() const { return m_cards; }
    KitButton* deleteButton() const { return m_delete; }

    QCoro::Task<> _delete();
    QCoro::Task<> _openLine(int index);

protected:
    void retranslate() override;
    void sync() override;

private:
    void buildLines();

    QString m_uid;
    Json m_purchase = Json::object();
    bool m_busy = false;
    LiveView<Json>* m_view;
    QList<InfoRow*> m_rows;
    SectionHeader* m_itemsHeader;
    QVBoxLayout* m_linesCol;
    QList<QWidget*> m_cards;
    QList<TwoLine*> m_lines;
    KitButton* m_delete;
};

}  // namespace kasro

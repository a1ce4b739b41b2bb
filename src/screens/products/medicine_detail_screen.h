// One product's page, opened with its uid: picture, name and kind, packing and prices, costs, stock
// in its colour, sales of the last 30 days, other details and barcodes; the actions the user may
// take (record usage, add or buy stock, take over a shared product, edit, turn on, delete); its
// batches and its stock history. It follows every data change.
#pragma once

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <vector>

#include "core/json.h"
#include "widgets/async_view.h"
#include "widgets/page_frame.h"
#include "widgets/paged.h"

class QVBoxLayout;

namespace kasro {

class AppCard;
class FlowRow;
class InfoRow;
class KitButton;
class KitText;
class LocalPager;
class Pill;
class RowList;
class SectionHeader;

class MedicineDetailScreen : public PageFrame {
    Q_OBJECT
public:
    explicit MedicineDetailScreen(QString uid, QWidget* parent = nullptr);
    QString uid() const { return m_uid; }

    LiveView<Json>* view() const { return m_view; }
    // The product as last loaded (an empty map before).
    const Json& product() const;

    // What tests read and press; the parts of the latest build (null when not shown).
    QWidget* mainCard() const { return m_main; }
    KitText* nameText() const { return m_name; }
    const QList<Pill*>& pills() const { return m_pills; }
    KitText* sharedNote() const { return m_sharedNote; }
    const QList<InfoRow*>& infoRows() const { return m_info; }
    InfoRow* infoRow(const QString& shownLabel) const;
    FlowRow* barcodes() const { return m_barcodes; }
    KitButton* usageButton() const { return m_usage; }
    KitButton* stockButton() const { return m_stock; }
    KitButton* adoptButton() const { return m_adopt; }
    QWidget* editRow() const { return m_editRow; }
    KitButton* editButton() const { return m_edit; }
    KitButton* turnOnButton() const { return m_turnOn; }
    KitButton* deleteButton() const { return m_delete; }
    QWidget* batchesSection() const { return m_batchesBox; }
    SectionHeader* batchesHeader() const { return m_batchesHeader; }
    LocalPager* batches() const { return m_batches; }
    KitText* noStockText() const { return m_noStock; }
    // The batches listed, each completed with the product's packing keys when first asked for.
    int batchCount() const { return int(m_batchRows.size()); }
    const Json& batchRow(int index) const;
    QWidget* historySection() const { return m_historyBox; }
    PagedView* history() const { return m_history; }
    RowList* historyList() const { return m_historyList; }
    KitText* noHistoryText() const { return m_noHistory; }

    // The full product body a PUT sends: every key the store writes from it, as loaded.
    static Json _bodyFrom(const Json& product);
    // The colour of "In stock": red at none, amber down to the reorder level, else the deep primary.
    static QColor _stockColor(const Json& product);

    QCoro::Task<> _recordUsage(Json product);
    QCoro::Task<> _addStock();
    QCoro::Task<> _adopt(Json product);
    QCoro::Task<> _edit(Json product);
    QCoro::Task<> _setActive(Json product);
    QCoro::Task<> _delete(Json product);
    QCoro::Task<> _openBatch(int index);

protected:
    void retranslate() override;

private:
    void show(const Json& answer);
    QWidget* buildMain(const Json& product);
    QWidget* buildActions(const Json& product);
    QWidget* buildBatches(const Json& product);
    void buildHistory(QVBoxLayout* column);
    void applyHistory(const PagedData& data);
    int batchHeight(int index, int width) const;

    QString m_uid;
    // The loaded batches (inside the view's answer, which stays until the next show) and the completed
    // ones made so far (null until asked for): a product of thousands of batches shows a page of them.
    std::vector<const Json*> m_loadedBatches;
    mutable std::vector<Json> m_batchRows;
    // Each listed batch's row height, with the width it was laid out at (-1: not yet).
    mutable std::vector<std::pair<int, int>> m_batchHeights;
    mutable std::pair<bool, double> m_heightsLook{false, 0};
    LiveView<Json>* m_view;
    QVBoxLayout* m_column;
    // The parts rebuilt from each loaded record, one holder each.
    QWidget* m_mainHolder;
    QWidget* m_actionsHolder;
    QWidget* m_batchesHolder;

    QWidget* m_main = nullptr;
    KitText* m_name = nullptr;
    QList<Pill*> m_pills;
    KitText* m_sharedNote = nullptr;
    QList<InfoRow*> m_info;
    FlowRow* m_barcodes = nullptr;
    KitButton* m_usage = nullptr;
    KitButton* m_stock = nullptr;
    KitButton* m_adopt = nullptr;
    QWidget* m_editRow = nullptr;
    KitButton* m_edit = nullptr;
    KitButton* m_turnOn = nullptr;
    KitButton* m_delete = nullptr;
    QWidget* m_batchesBox = nullptr;
    SectionHeader* m_batchesHeader = nullptr;
    LocalPager* m_batches = nullptr;
    KitText* m_noStock = nullptr;

    QWidget* m_historyBox = nullptr;
    PagedView* m_history = nullptr;
    RowList* m_historyList = nullptr;
    AppCard* m_noHistoryCard = nullptr;
    KitText* m_noHistory = nullptr;
    SharedRows m_moves = emptyRows();
    qint64 m_movesOffset = 0;
    double m_movesSerialW = 0;
};

}  // namespace kasro

// The stock that has expired or is about to, batch by batch: four groups by the days left (a card
// each with its count and, for those who may see it, its worth at cost) and the batches under group
// headings; a batch opens its sheet.
#pragma once

#include <QCoroTask>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "core/json.h"
#include "widgets/async_view.h"
#include "widgets/page_frame.h"

class QScrollArea;

namespace kasro {

class EmptyState;
class KitText;
class LocalPager;
class SearchField;

// One group's card: label, count, and the worth line.
class _GroupCard : public QWidget {
    Q_OBJECT
public:
    explicit _GroupCard(QWidget* parent = nullptr);
    void set(const QString& label, int count, bool urgent, std::optional<QString> worth);
    QString label() const { return m_label; }
    int count() const { return m_count; }
    bool urgent() const { return m_urgent; }
    std::optional<QString> worth() const { return m_worth; }
    // The count's colour as painted now.
    QColor countColor() const;
    QColor background() const;
    QColor border() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    int m_count = 0;
    bool m_urgent = false;
    std::optional<QString> m_worth;
};

class NearExpiryScreen : public PageFrame {
    Q_OBJECT
public:
    explicit NearExpiryScreen(QWidget* parent = nullptr);

    // The loaded batches sorted into the four groups, in load order within each.
    struct Grouped {
        std::vector<int> rows;   // indices into the loaded list, group after group
        std::vector<int> group;  // each row's group
        std::array<int, 4> counts{};
        std::array<double, 4> worth{};
    };
    // One load: the batches (expired first, then expiring) and their grouping. It is built off the UI
    // thread and freed off it: thousands of records stall no frame when they come or when they go.
    struct Loaded {
        Json batches = Json::array();
        Grouped grouped;
    };
    using SharedLoad = std::shared_ptr<const Loaded>;
    // The two answers made into one load (any thread); rows that are not records are dropped.
    static SharedLoad loadOf(Json expired, Json expiring);

    // 0 "Expired", 1 "Within 7 days", 2 "Within 30 days", 3 "Within n days".
    static int groupOf(const Json& batch);
    static Grouped group(const Json& batches);
    static QString groupLabel(int group, qint64 days);
    static bool urgent(int group) { return group < 2; }
    // Whether the row at `index` of the grouped list opens its group.
    static bool opensGroup(const Grouped& grouped, int index);

    // The alert days shown: the store's at the last load, else the shop's setting.
    qint64 days() const;
    QString query() const { return m_q; }
    const Json& batches() const { return m_loaded->batches; }
    const Grouped& grouped() const { return m_loaded->grouped; }

    SearchField* search() const { return m_search; }
    LiveView<SharedLoad>* live() const { return m_live; }
    KitText* line() const { return m_line; }
    const std::array<_GroupCard*, 4>& cards() const { return m_cards; }
    EmptyState* emptyView() const { return m_empty; }
    LocalPager* pager() const { return m_pager; }
    // The heading painted over a row of the pager ("Expired (3)"), empty when none.
    QString headingAt(int index) const;

    static QCoro::Task<SharedLoad> _load(QPointer<NearExpiryScreen> self, QString q);
    QCoro::Task<> _openBatch(int index);

protected:
    void sync() override;

private:
    void apply(const SharedLoad& loaded);

    QString m_q;
    std::optional<qint64> m_days;
    SharedLoad m_loaded;  // never null
    SearchField* m_search;
    LiveView<SharedLoad>* m_live;
    QScrollArea* m_scroll;
    KitText* m_line;
    std::array<_GroupCard*, 4> m_cards{};
    QWidget* m_emptyBox;
    EmptyState* m_empty;
    LocalPager* m_pager;
};

}  // namespace kasro

// The small report cards that load their own answer (through ReportLoader, screens/common): the rush
// hours card with its hour bars, and the dead stock card.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"
#include "screens/common/report_loader.h"
#include "widgets/kit_text.h"

class QStackedLayout;

namespace kasro {

class AppCard;
class ChoiceChip;
class KitButton;
class RowList;

// "12am", "9am", "12pm", "11pm".
QString hourText(int hour);
// "Busiest: 10am to 11am (4 bills)", "Busiest: 10am to 11am and 5pm to 6pm (4 bills each)", or
// "No sales in this period" when there are no hours or n is below 1. Translated.
QString busiestText(const QList<int>& hours, qint64 n);

// What the rush hours card makes of the 24 rows of its answer.
struct RushFacts {
    qint64 top = 0;              // the largest bills of an hour with sales
    QList<int> busiest;          // the hours with that many bills, ascending
    Json shown = Json::array();  // the rows from one hour before the first sale to one after the last
    static RushFacts of(const Json& rows);
};

// Bills per hour as bars standing on one base line, the busiest in full colour.
class HourBars : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTallest = 114;
    HourBars(Json rows, int peak, QSet<int> busiest, double height = 150, QWidget* parent = nullptr);

    int slots() const { return int(m_rows.size()); }
    // 1, or 2 when a slot would be narrower than 30 at this width.
    int labelStep(double width) const;
    int labelStep() const { return labelStep(width()); }
    // The height of slot i's bar: bills x 114 / the largest bills (at least 1), kept within 2 and 114.
    double barHeight(int i) const;
    bool strong(int i) const;
    // The hour label under slot i, empty when the step skips it.
    QString labelAt(int i) const;
    QString tooltipAt(int i) const;
    int hourAt(int i) const;
    int slotAt(const QPoint& point) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Json m_rows;
    int m_peak;
    QSet<int> m_busiest;
    double m_height;
    qint64 m_max = 1;
};

// The busiest hours of a date range: "/reports/peak-hours" with "from" and "to".
class RushHoursCard : public QWidget {
    Q_OBJECT
public:
    RushHoursCard(QString from, QString to, QWidget* parent = nullptr);
    ReportLoader* loader() const { return m_loader; }
    KitText* busiestLine() const { return m_line; }
    // The chart, none while the range has no sales.
    HourBars* bars() const { return m_bars; }
    // Shows an answer of the peak hours path.
    void _apply(const Json& answer);

private:
    ReportLoader* m_loader;
    KitText* m_line;
    QWidget* m_chartBox;
    HourBars* m_bars = nullptr;
};

// Products in stock that have not sold for 30, 60, 90 or 180 days: "/reports/dead-stock".
class DeadStockCard : public QWidget {
    Q_OBJECT
public:
    explicit DeadStockCard(QWidget* parent = nullptr);
    static const QList<int>& dayChoices();

    int days() const { return m_days; }
    void setDays(int days);
    // A row's second line: its category and "Never sold" or "Last sold 05 Mar".
    static QString detailOf(const Json& row);
    // The summary line for the answer (translated).
    static QString summaryOf(const Json& answer, int ownDays, bool seeCost, const QString& currency);

    ReportLoader* loader() const { return m_loader; }
    KitText* summaryLine() const { return m_summary; }
    const QList<ChoiceChip*>& chips() const { return m_chips; }
    RowList* list() const { return m_list; }
    QWidget* divider() const { return m_divider; }
    const Json& rows() const { return m_rows; }
    // Shows an answer of the dead stock path.
    void _apply(const Json& answer);

private:
    void syncChips();
    ReportLoader::Loader loaderFor(int days) const;

    int m_days = 60;
    Json m_answer = Json::object();
    Json m_rows = Json::array();
    ReportLoader* m_loader;
    KitText* m_summary;
    QList<ChoiceChip*> m_chips;
    QWidget* m_divider;
    RowList* m_list;
};

// A thin line in the theme's line colour across the widget, centred in its height.
class ThinRule : public QWidget {
    Q_OBJECT
public:
    explicit ThinRule(int height = 1, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kasro

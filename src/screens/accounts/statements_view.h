// The statements section: profit and loss for a period, balance sheet and trial balance as at a
// day, one tab each. Every account figure opens that account's ledger.
#pragma once

#include <QCoroTask>
#include <QDate>
#include <QWidget>
#include <functional>

#include "core/json.h"
#include "widgets/day_range.h"
#include "widgets/kit_text.h"

class QVBoxLayout;

namespace kasro {

class DateField;
class FilterChipsRow;
class RangeChips;
class _SectionList;
template <class T>
class LiveView;

class _StatementsView : public QWidget {
    Q_OBJECT
public:
    // tab: "pl", "bs" or "tb"; anything else opens "pl".
    explicit _StatementsView(const QString& tab = {}, QWidget* parent = nullptr);

    static QCoro::Task<Json> _load(QString tab, DateRangeChoice range, QDate asAt);
    // "st|" + tab + "|" + range label + "|" + from + "|" + to + "|" + as-at day.
    QString key() const;

    QString tab() const { return m_tab; }
    void setTab(const QString& tab);
    const DateRangeChoice& range() const { return m_range; }
    void setRange(const DateRangeChoice& range);
    QDate asAt() const { return m_asAt; }
    void setAsAt(const QDate& day);
    QCoro::Task<> _pickAsAt();
    QCoro::Task<> reload();

    FilterChipsRow* tabChips() const { return m_tabs; }
    RangeChips* rangeChips() const { return m_chips; }
    DateField* asAtField() const { return m_asAtField; }
    LiveView<Json>* live() const { return m_live; }
    // The statement shown now (none until loaded).
    _SectionList* list() const { return m_list; }

    // One line of a statement card: the code column when given, the label, the money at the right.
    QWidget* _amountRow(const QString& label, const Json& value, bool bold = false, const QString& code = {},
                        ColorFn color = {}, std::function<void()> onTap = {}, bool translate = true);
    std::function<void()> _ledger(const Json& row);
    static QWidget* _card(const QString& title, const QList<QWidget*>& children);

private:
    void makeLive();
    void apply(const Json& answer);
    QList<QWidget*> _profitLoss(const Json& a);
    QList<QWidget*> _balanceSheet(const Json& a);
    QList<QWidget*> _trialBalance(const Json& a);
    QWidget* accountRow(const Json& row, const char* amountKey);

    QString m_tab;
    QList<DateRangeChoice> m_choices;
    DateRangeChoice m_range;
    QDate m_asAt;
    FilterChipsRow* m_tabs;
    RangeChips* m_chips;
    DateField* m_asAtField;
    QVBoxLayout* m_holderCol;
    LiveView<Json>* m_live = nullptr;
    QWidget* m_content = nullptr;
    _SectionList* m_list = nullptr;
    Json m_answer;
};

}  // namespace kasro

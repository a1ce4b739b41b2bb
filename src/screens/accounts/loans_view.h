// The loans section: every person or bank the shop borrowed from or lent to, what is still to pay
// back or to receive, the period's totals, and each person's history of loan entries.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"
#include "widgets/day_range.h"

class QVBoxLayout;

namespace kasro {

class FilterChipsRow;
class KitButton;
class KitText;
class Pill;
class RangeChips;
class StatTile;
class WebButton;
class _SectionList;
template <class T>
class LiveView;

// One side of a person's card: what is left on the loans taken, or on the loans given.
class _LoanSide : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString label;
        std::function<void()> run;
    };
    _LoanSide(const QString& title, double amount, const QString& detail, bool taken,
              std::optional<Action> action = std::nullopt, QWidget* parent = nullptr);
    bool settled() const { return m_settled; }
    KitText* amountText() const { return m_amount; }
    KitText* titleText() const { return m_title; }
    Pill* settledPill() const { return m_pill; }
    KitButton* actionButton() const { return m_action; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_settled;
    KitText* m_title;
    KitText* m_amount;
    Pill* m_pill = nullptr;
    KitButton* m_action = nullptr;
};

// One row of a person's history: a loan voucher, deletable by a user with the right.
class _LoanEntryTile : public QWidget {
    Q_OBJECT
public:
    _LoanEntryTile(Json voucher, std::function<QCoro::Task<>()> reload, QWidget* parent = nullptr);
    QCoro::Task<> _delete();
    KitText* titleText() const { return m_title; }
    KitText* subtitleText() const { return m_subtitle; }
    KitText* amountText() const { return m_amount; }
    KitButton* deleteButton() const { return m_delete; }

private:
    Json m_voucher;
    std::function<QCoro::Task<>()> m_reload;
    KitText* m_title;
    KitText* m_subtitle;
    KitText* m_amount;
    KitButton* m_delete = nullptr;
};

// The history of one party in a dialog; completes when it closes.
QCoro::Task<> showLoanHistory(QWidget* context, QString party);

class _LoansView : public QWidget {
    Q_OBJECT
public:
    explicit _LoansView(QWidget* parent = nullptr);

    static QCoro::Task<Json> _load(DateRangeChoice range);
    QString key() const;
    QString _periodText() const;
    // Not settled: either open amount beyond the cent's slack.
    static bool openPerson(const Json& person);

    void setRange(const DateRangeChoice& range);
    const DateRangeChoice& range() const { return m_range; }
    void setOpenOnly(bool on);
    bool openOnly() const { return m_openOnly; }
    QCoro::Task<> reload();
    // Builds the cards not built yet (they are made as the list is scrolled).
    void showAllCards();

    _SectionList* list() const { return m_list; }
    LiveView<Json>* live() const { return m_live; }
    const QList<WebButton*>& addButtons() const { return m_add; }
    RangeChips* rangeChips() const { return m_chips; }
    QList<StatTile*> tiles() const { return m_tiles; }
    FilterChipsRow* filterChips() const { return m_filter; }
    // The person cards built so far, in order; their object name is the party.
    const QList<QWidget*>& cards() const { return m_cards; }
    QWidget* emptyState() const { return m_empty; }
    int shownCount() const { return m_shown.size(); }

private:
    void makeLive();
    void apply(const Json& answer);
    void sync();
    void moreCards();
    QWidget* personCard(const Json& person);
    void openForm(QString kind, std::optional<double> limit, std::optional<QString> party);
    QCoro::Task<> formThenReload(QString kind, std::optional<double> limit, std::optional<QString> party);
    QCoro::Task<> historyThenReload(QString party);

    bool m_openOnly = true;
    QList<DateRangeChoice> m_choices;
    DateRangeChoice m_range;
    QList<WebButton*> m_add;
    RangeChips* m_chips;
    _SectionList* m_list;
    QVBoxLayout* m_holderCol;
    LiveView<Json>* m_live = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentCol = nullptr;
    QList<StatTile*> m_tiles;
    QWidget* m_tileRow = nullptr;
    FilterChipsRow* m_filter = nullptr;
    QWidget* m_cardsBox = nullptr;
    QWidget* m_empty = nullptr;
    QList<QWidget*> m_cards;
    QList<const Json*> m_shown;
    Json m_answer;
    bool m_loaded = false;
};

}  // namespace kasro

// The ledger of one account for a chosen period: the account's head (or the host page's own header
// with the statement's title row), the range chips, the opening, totals and closing, and the book
// lines newest first with the running balance; Print and Share PDF of the statement on screen.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

#include "screens/accounts/ledger_parts.h"
#include "widgets/async_view.h"
#include "widgets/day_range.h"
#include "widgets/page_frame.h"

class QScrollArea;
class QVBoxLayout;

namespace kasro {

class EmptyState;
class IconBadge;
class InfoRow;
class KitButton;
class KitText;
class LocalPager;
class RangeChips;
class TwoLine;

class LedgerScreen : public PageFrame {
    Q_OBJECT
public:
    // Only the account is needed. A host page (cash and bank) gives its bar title, a header shown
    // above the statement in place of the account head, and the object name of the statement's
    // title row so that it can bring that row into view.
    explicit LedgerScreen(qint64 accountId, QString title = {}, QWidget* header = nullptr, QString titleKey = {},
                          QWidget* parent = nullptr);

    qint64 accountId() const { return m_accountId; }
    QString titleKey() const { return m_titleKey; }

    // ---- state
    const QList<DateRangeChoice>& ranges() const { return m_ranges; }
    const DateRangeChoice& range() const { return m_range; }
    // What a chip does: a new period loads afresh (a new view with its spinner).
    void setRange(const DateRangeChoice& range);
    // Another account under the same header: its statement loads afresh on the first page of the
    // standard period, as a new ledger would, in place: the page stays laid out as it is, the
    // statement blank and its lines' space under a spinner until the answer.
    void setAccount(qint64 accountId);
    // "led|id|label|from|to": a new key is a new load.
    QString viewKey() const;
    // The period printed on the statement: "All dates", else "05 Mar 2025 to 11 Mar 2025".
    QString _period() const;
    // The last answer shown (after folding the account's own opening), none before the first.
    const LedgerAnswer& shown() const { return m_shown; }
    // The lines shown, newest first.
    const Json& lines() const;
    // Shows an answer as a load would (folded first).
    void showLedger(Json answer);

    QCoro::Task<> _print();
    QCoro::Task<> _share();
    QCoro::Task<> _editAccount();
    QCoro::Task<> _openLine(int index);

    // ---- pieces (tests read and click them)
    LiveView<LedgerAnswer>* view() const { return m_view; }
    QScrollArea* scroller() const { return m_scroll; }
    KitButton* printButton() const { return m_print; }
    KitButton* shareButton() const { return m_share; }
    QWidget* accountHead() const { return m_head; }
    IconBadge* badge() const { return m_badge; }
    TwoLine* headLine() const { return m_headLine; }
    KitButton* editButton() const { return m_edit; }
    QWidget* header() const { return m_header; }
    // The "Statement: {name}" row (with a header only); it carries the title key as object name.
    QWidget* statementRow() const { return m_statementRow; }
    KitText* statementTitle() const { return m_statementTitle; }
    KitText* statementSub() const { return m_statementSub; }
    RangeChips* chips() const { return m_chips; }
    InfoRow* openingRow() const { return m_opening; }
    InfoRow* debitRow() const { return m_debit; }
    InfoRow* creditRow() const { return m_credit; }
    InfoRow* closingRow() const { return m_closing; }
    LocalPager* pager() const { return m_pager; }
    EmptyState* emptyState() const { return m_empty; }
    // Stands in the lines' place while another account's statement loads.
    QWidget* linesLoading() const { return m_linesLoading; }
    // Brings the statement's title row (or the range chips) into view.
    void showStatement();

protected:
    void retranslate() override;
    void sync() override;

private:
    void newView();
    AsyncView<LedgerAnswer>::Loader loader() const;
    void take(const LedgerAnswer& answer);
    const Json& answer() const;

    qint64 m_accountId;
    QString m_titleKey;
    QList<DateRangeChoice> m_ranges;
    DateRangeChoice m_range;
    QString m_key;
    LedgerAnswer m_shown;
    // The other account's answer, let go once this one's is shown: freeing its lines while the
    // store builds the next answer would contend with the read for the allocator.
    LedgerAnswer m_before;
    // The period of the answer shown: printed with it even while another period loads.
    QString m_shownPeriod;

    QVBoxLayout* m_box;
    LiveView<LedgerAnswer>* m_view = nullptr;
    QScrollArea* m_scroll;
    KitButton* m_print;
    KitButton* m_share;
    QWidget* m_head = nullptr;
    IconBadge* m_badge = nullptr;
    TwoLine* m_headLine = nullptr;
    KitButton* m_edit = nullptr;
    QPointer<QWidget> m_header;
    QWidget* m_statementRow = nullptr;
    KitText* m_statementTitle = nullptr;
    KitText* m_statementSub = nullptr;
    RangeChips* m_chips;
    InfoRow* m_opening;
    InfoRow* m_debit;
    InfoRow* m_credit;
    InfoRow* m_closing;
    LocalPager* m_pager;
    QWidget* m_emptyBox;
    EmptyState* m_empty;
    QWidget* m_linesLoading;
};

// The ledger shown inside a host page (cash and bank), made where the area's pages are made.
LedgerScreen* makeHostedLedger(qint64 accountId, QString title, QWidget* header, QString titleKey);

}  // namespace kasro

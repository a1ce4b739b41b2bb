// The Cash / Bank page: every money account of the shop as a card with its balance, the totals of
// cash, bank and all money, the buttons that put money in, take it out and move it, adding, editing
// and removing money accounts, and below all that the running statement of the chosen account.
#pragma once

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "core/json.h"
#include "screens/accounts/ledger_screen.h"
#include "screens/accounts/money_tiles.h"
#include "widgets/async_view.h"
#include "widgets/kit_button.h"
#include "widgets/page_frame.h"

class QGridLayout;
class QStackedWidget;
class QVariantAnimation;

namespace kasro {

class EmptyState;
class FlowRow;
class KitButton;
class LedgerScreen;
class KitText;
class KitTimer;
class MoneyTileGrid;
class Pill;
class StatTile;
class WebButton;

// What a card's taps do; an empty deposit or withdraw shows its button disabled, an empty edit or
// remove leaves its icon out.
struct MoneyCardActions {
    std::function<void()> onSelect;
    std::function<void()> onStatement;
    std::function<void()> onDeposit;
    std::function<void()> onWithdraw;
    std::function<void()> onEdit;
    std::function<void()> onRemove;
};

// One money account ("money-card-<id>"): its kind badge, name and detail line, the pencil and bin, the
// balance with the opening line and the kind's pill, and the Deposit, Withdraw and Statement buttons.
class MoneyAccountCard : public QWidget {
    Q_OBJECT
public:
    MoneyAccountCard(Json account, bool selected, MoneyCardActions actions, QWidget* parent = nullptr);

    qint64 id() const;
    bool selected() const { return m_selected; }
    // A tap on another card moves the selection: the border alone is painted anew.
    void setSelected(bool selected);
    QString kind() const { return m_kind; }
    const Json& account() const { return m_account; }
    // The line under the name: "Cash", the bank's title and number joined by " · ", or
    // "Bank or wallet" (the English words translated where shown).
    static QString detailOf(const Json& account);
    QColor borderColor() const;
    double borderWidth() const { return m_selected ? 1.6 : 1.0; }

    // ---- pieces (tests read and click them)
    QWidget* nameArea() const { return m_nameArea; }
    KitText* nameText() const { return m_name; }
    KitText* detailText() const { return m_detail; }
    KitButton* editButton() const { return m_edit; }
    KitButton* removeButton() const { return m_remove; }
    KitText* balanceText() const { return m_balance; }
    KitText* openingText() const { return m_opening; }
    Pill* pill() const { return m_pill; }
    KitButton* depositButton() const { return m_deposit; }
    KitButton* withdrawButton() const { return m_withdraw; }
    KitButton* statementButton() const { return m_statement; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();

    Json m_account;
    bool m_selected;
    MoneyCardActions m_actions;
    QString m_kind;
    QWidget* m_nameArea;
    KitText* m_name;
    KitText* m_detail;
    KitButton* m_edit = nullptr;
    KitButton* m_remove = nullptr;
    KitText* m_balance;
    KitText* m_opening;
    Pill* m_pill;
    KitButton* m_deposit;
    KitButton* m_withdraw;
    KitButton* m_statement;
};

// The three totals: cash, bank and all money, in one row from 560 wide, else cash and bank side by
// side over all money at full width.
class _MoneyTotals : public QWidget {
    Q_OBJECT
public:
    explicit _MoneyTotals(QWidget* parent = nullptr);
    // Sums of the balances: cash accounts, bank accounts, all of them.
    static std::array<double, 3> sums(const Json& accounts);
    void set(const Json& accounts);
    const std::array<double, 3>& shown() const { return m_sums; }
    StatTile* tile(int index) const { return m_tiles[size_t(index)]; }
    bool oneRow() const { return m_oneRow; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(bool oneRow);
    std::array<StatTile*, 3> m_tiles;
    std::array<double, 3> m_sums{0, 0, 0};
    QGridLayout* m_grid;
    bool m_oneRow = false;
    bool m_placed = false;
};

// The page. Its body is a live view of the chart; once read, the whole page is the ledger of the
// chosen account with the money header above its statement. A new choice keeps the header and its
// cards (only the selection moves) and loads the chosen account's statement afresh (period and
// page); a chart reload fills the header anew.
class MoneyLedgerScreen : public PageFrame {
    Q_OBJECT
public:
    explicit MoneyLedgerScreen(const QString& title = QStringLiteral("Cash / Bank"), QWidget* parent = nullptr);

    // The active money accounts: cash first, then bank, each kind by code.
    static Json _list(const Json& chart);
    // The account shown: the chosen one, else cash in hand (1001), else the first; none when empty.
    std::optional<Json> chosen() const;
    const Json& list() const { return m_list; }
    const Json& chart() const { return m_chart; }

    // ---- state
    std::optional<qint64> _chosenId;
    // The object name of the statement's title row, to bring it into view.
    const QString _statementKey;

    // A card's tap: that account's statement below.
    void choose(qint64 id);
    // Chooses the account, then brings its statement into view once it has loaded (up to 40 looks,
    // 50 ms apart, then a 250 ms scroll).
    void _showStatement(qint64 id);
    QCoro::Task<> _remove(Json account);
    QCoro::Task<> reloadChart();
    QCoro::Task<> _transfer();
    QCoro::Task<> _addAccount();
    QCoro::Task<> _edit(Json account);
    QCoro::Task<> _deposit(Json account);
    QCoro::Task<> _withdraw(Json account);

    // ---- pieces (tests read and click them)
    LiveView<Json>* view() const { return m_view; }
    LedgerScreen* ledger() const { return m_ledger; }
    EmptyState* notFound() const { return m_notFound; }
    QWidget* header() const { return m_header; }
    WebButton* transferButton() const { return m_transferButton; }
    WebButton* addAccountButton() const { return m_addButton; }
    _MoneyTotals* totals() const { return m_totals; }
    MoneyTileGrid* cards() const { return m_cards; }
    MoneyAccountCard* card(qint64 id) const;
    QVariantAnimation* scrollAnimation() const { return m_scrollAnim; }
    int statementTries() const { return m_tries; }

    // Columns of the cards for the width they get: 2 from 700, else 1.
    static int cardColumns(int width);

protected:
    void retranslate() override;

private:
    void build();
    // Moves the selection to the account shown and puts its statement below; false before the
    // first build or when nothing is chosen.
    bool select();
    QWidget* makeHeader();
    void fillHeader();
    MoneyCardActions actionsFor(const Json& account);
    void lookForStatement();
    void afterForm(bool changed);

    Json m_chart = Json::array();
    Json m_list = Json::array();
    LiveView<Json>* m_view;
    QStackedWidget* m_stack;
    QWidget* m_notFoundBox;
    EmptyState* m_notFound;
    QWidget* m_ledgerBox;
    QPointer<LedgerScreen> m_ledger;
    QPointer<QWidget> m_header;
    QPointer<WebButton> m_transferButton;
    QPointer<WebButton> m_addButton;
    QPointer<_MoneyTotals> m_totals;
    QPointer<MoneyTileGrid> m_cards;
    KitTimer* m_tryTimer;
    QVariantAnimation* m_scrollAnim;
    int m_tries = 0;
};

}  // namespace kasro

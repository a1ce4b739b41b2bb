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
#include "widgets/async_view.h"
#include "widgets/page_frame.h"

class QGridLayout;
class QStackedWidget;
class QVariantAnimation;

namespace kasro {

class EmptyState;
class KitButton;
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

}  // namespace kasro

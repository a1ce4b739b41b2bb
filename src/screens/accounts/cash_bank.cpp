/*
 * Builds the cash and bank page: a hosted ledger for the chosen money account, under a header of
 * totals and one card per active money account. The LiveView loads the chart and calls build().
 * build() filters and sorts the money accounts, picks the shown one through chosen(), creates the
 * ledger once, refills the header and marks the selected card. A card tap goes through choose(),
 * which only reselects. The deposit, withdraw, edit, remove, add and transfer forms report whether
 * anything changed, and afterForm then reloads the chart, which rebuilds the cards. A Statement
 * tap also polls for the ledger's statement row and scrolls it into view.
 */
#include "screens/accounts/cash_bank.h"

#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/kit_timer.h"
#include "core/money.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/accounts/accounts_kit.h"
#include "screens/accounts/add_money.h"
#include "screens/accounts/money_account_form.h"
#include "screens/accounts/take_out.h"
#include "screens/accounts/voucher_form.h"
#include "widgets/feedback.h"
#include "widgets/flow_row.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// The badge is a square of this side in pixels, and the rounded fill covers all of it.
constexpr int kBadgeSize = 40;

bool isCash(const QString& kind) { return kind == QLatin1String("cash"); }

// The kind's badge: a wallet on green for cash, a bank on blue for the others.
class KindBadge : public QWidget {
public:
    explicit KindBadge(bool cash, QWidget* parent = nullptr) : QWidget(parent), m_cash(cash) {
        setFixedSize(kBadgeSize, kBadgeSize);
        // Repaints on a theme change, so the colours read from AppColors at paint time follow the
        // new theme.
        onThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Cash fills with the good colour at 14% opacity; other kinds use blue100 unchanged.
        QColor fill = m_cash ? AppColors::good() : AppColors::blue100();
        if (m_cash) fill.setAlphaF(0.14);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(square, fill);
        paintIcon(p, QRectF(rect()),
                  m_cash ? QStringLiteral("account_balance_wallet") : QStringLiteral("account_balance"), 22,
                  m_cash ? AppColors::good() : AppColors::blueInk());
    }

private:
    bool m_cash;
};

// The name and detail lines, tapped as one.
class TapArea : public QWidget {
public:
    explicit TapArea(std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Fires only for a left-button release inside the area, so dragging off before letting go
        // cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// A bare icon button with a tooltip, in the colour given (the ink's when none).
KitButton* iconButton(const Icon& icon, const QString& tip, ColorFn color, std::function<void()> action) {
    // The style starts from textButtonStyle for the context and is tightened to a 34-pixel square
    // with no icon gap. An empty color leaves that style's foreground alone.
    auto* button = new KitButton(QString(), icon, [color](const QWidget* context) {
        ButtonStyle style = textButtonStyle(context);
        if (color) style.foreground = color;
        style.minimumSize = {34, 34};
        style.narrowMinHeight = 34;
        style.paddingH = 6;
        style.iconGap = 0;
        return style;
    });
    button->setOnPressed(std::move(action));
    button->setToolTip(kasro::tr(tip));
    // The untranslated tip is kept in the lambda and translated again on each language change.
    onLangChanged(button, [button, tip] { button->setToolTip(kasro::tr(tip)); });
    return button;
}

// One of the card's three buttons, 36 high.
KitButton* cardButton(const QString& label, const Icon& icon, bool filled, const QString& key,
                      std::function<void()> action) {
    // The statement button is filled and the others outlined. The fixed height and the style's
    // minimum both use 36.
    auto* button = new KitButton(label, icon, [filled](const QWidget* context) {
        ButtonStyle style = filled ? filledButtonStyle(context) : outlinedButtonStyle(context);
        style.minimumSize = {0, 36};
        style.narrowMinHeight = 36;
        style.paddingH = 8;
        return style;
    });
    // The object name carries the action and the account id, e.g. deposit-7 for account 7, so each
    // card's buttons can be found by name.
    button->setObjectName(key);
    button->setFixedHeight(36);
    button->setOnPressed(std::move(action));
    return button;
}

}  // namespace

// ---- one card

MoneyAccountCard::MoneyAccountCard(Json account, bool selected, MoneyCardActions actions, QWidget* parent)
    : QWidget(parent), m_account(asMap(account)), m_selected(selected), m_actions(std::move(actions)) {
    // The kind decides the badge, the pill and whether the detail line reads Cash.
    m_kind = moneyKindOf(m_account);
    const bool cash = isCash(m_kind);
    const QString idText = QString::number(id());
    setObjectName(QStringLiteral("money-card-") + idText);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 14, 14, 12);
    col->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new KindBadge(cash), 0, Qt::AlignTop);
    // Tapping the name or the detail runs onSelect.
    m_nameArea = new TapArea(m_actions.onSelect);
    auto* names = new QVBoxLayout(m_nameArea);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(2);
    m_name = new KitText(asStr(fieldOf(m_account, "name")), TextStyle{15, 700, 0, 0, &AppColors::ink});
    m_name->setTranslated(false);
    m_name->setFit(KitText::Fit::Elide);
    m_detail = new KitText(QString(), TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    m_detail->setFit(KitText::Fit::Elide);
    names->addWidget(m_name);
    names->addWidget(m_detail);
    top->addWidget(m_nameArea, 1);
    // The edit and delete buttons exist only when their actions were given. actionsFor grants
    // those actions by permission.
    if (m_actions.onEdit) {
        m_edit = iconButton(QStringLiteral("edit"), QStringLiteral("Edit"), {}, m_actions.onEdit);
        top->addWidget(m_edit, 0, Qt::AlignTop);
    }
    if (m_actions.onRemove) {
        m_remove = iconButton(QStringLiteral("delete_outline"), QStringLiteral("Delete"), &AppColors::danger,
                              m_actions.onRemove);
        top->addWidget(m_remove, 0, Qt::AlignTop);
    }
    col->addLayout(top);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(10);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(2);
    figures->addWidget(new KitText(QStringLiteral("Balance"), TextStyle{12, 500, 0, 0, &AppColors::muted}));
    const Json balance = fieldOf(m_account, "balance");
    // The colour is a callback over the captured balance, so a negative balance stays red after a
    // look change. The card is never told about a new balance; fillHeader makes new cards instead.
    m_balance = new KitText(_money(balance), TextStyle{24, 800, -0.3, 0, [balance] {
                                                           return _redIfNegative(balance).value_or(AppColors::ink());
                                                       }});
    m_balance->setTranslated(false);
    m_balance->setTabular(true);
    m_balance->setFit(KitText::Fit::Shrink);
    figures->addWidget(m_balance);
    m_opening = new KitText(QString(), TextStyle{12, 400, 0, 0, &AppColors::muted});
    m_opening->setTranslated(false);  // put together from translated pieces
    m_opening->setFit(KitText::Fit::Elide);
    figures->addWidget(m_opening);
    middle->addLayout(figures, 1);
    m_pill = new Pill(cash ? QStringLiteral("Cash") : QStringLiteral("Bank"), Tone::neutral);
    middle->addWidget(m_pill, 0, Qt::AlignBottom);
    col->addLayout(middle);

    col->addWidget(new Divider);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    // All three buttons are made even when their action is empty. Withdraw's action is empty
    // unless actionsFor found a balance above zero.
    m_deposit = cardButton(QStringLiteral("Deposit"), QStringLiteral("arrow_circle_down"), false,
                           QStringLiteral("deposit-") + idText, m_actions.onDeposit);
    m_withdraw = cardButton(QStringLiteral("Withdraw"), QStringLiteral("arrow_circle_up"), false,
                            QStringLiteral("withdraw-") + idText, m_actions.onWithdraw);
    m_statement = cardButton(QStringLiteral("Statement"), QStringLiteral("description"), true,
                             QStringLiteral("statement-") + idText, m_actions.onStatement);
    for (KitButton* b : {m_deposit, m_withdraw, m_statement}) buttons->addWidget(b, 1);
    col->addLayout(buttons);

    // Language or look changes rebuild the texts made from translated pieces, then repaint.
    onLookChanged(this, [this] {
        retranslate();
        update();
    });
    retranslate();
}

qint64 MoneyAccountCard::id() const { return asInt(fieldOf(m_account, "id")); }

// Cash shows the word Cash. A bank shows its trimmed title and number joined by a middle dot,
// skipping blanks: title Main and number 0123 give Main · 0123. With both blank it falls back to
// Bank or wallet.
QString MoneyAccountCard::detailOf(const Json& account) {
    if (isCash(moneyKindOf(account))) return QStringLiteral("Cash");
    QStringList parts;
    for (const char* key : {"account_title", "account_no"}) {
        const QString part = asStr(fieldOf(account, key)).trimmed();
        if (!part.isEmpty()) parts << part;
    }
    return parts.isEmpty() ? QStringLiteral("Bank or wallet") : parts.join(QStringLiteral(" · "));
}

void MoneyAccountCard::retranslate() {
    const QString detail = detailOf(m_account);
    const bool words = detail == QLatin1String("Cash") || detail == QLatin1String("Bank or wallet");
    m_detail->setTranslated(words);  // the bank's own title and number are shown as they are
    m_detail->setText(detail);
    // The opening line is the translated label, the amount and, when an opening date is present,
    // the formatted date.
    QString opening = kasro::tr(QStringLiteral("Opening balance")) + QStringLiteral(": ") +
                      _money(fieldOf(m_account, "opening_balance"));
    const QString day = asStr(fieldOf(m_account, "opening_date"));
    const QString shownDay = day.isEmpty() ? QString() : Fmt::date(day);
    if (!shownDay.isEmpty()) opening += QStringLiteral(" · ") + shownDay;
    m_opening->setText(opening);
}

void MoneyAccountCard::setSelected(bool selected) {
    // Repaints only on a real change; paintEvent reads the border colour from m_selected.
    if (selected == m_selected) return;
    m_selected = selected;
    update();
}

QColor MoneyAccountCard::borderColor() const { return m_selected ? AppColors::teal800() : AppColors::line(); }

void MoneyAccountCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = borderWidth();
    // The box is inset by half the pen width, so the whole stroke stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    p.fillPath(shape, AppColors::panel());
    p.setPen(QPen(borderColor(), w));
    p.drawPath(shape);
}

// ---- the totals

_MoneyTotals::_MoneyTotals(QWidget* parent) : QWidget(parent) {
    // Three tiles in a fixed order: cash, bank, all. sums() fills the same indices.
    struct Figure {
        const char* label;
        const char* icon;
        Tone tone;
    };
    const std::array<Figure, 3> figures = {Figure{"Total cash", "account_balance_wallet", Tone::ok},
                                           Figure{"Total in bank", "account_balance", Tone::info},
                                           Figure{"All money", "payments", Tone::warn}};
    for (size_t i = 0; i < figures.size(); ++i) {
        // Each tile's value colour is a callback over m_sums[i], so it turns red when the latest
        // sum is negative. set() calls update so the tile repaints with it.
        m_tiles[i] = new StatTile(
            QString::fromLatin1(figures[i].icon), _money(0.0), QString::fromLatin1(figures[i].label), QString(),
            figures[i].tone, [this, i] { return Money::negative(m_sums[i]) ? AppColors::redInk() : AppColors::ink(); });
    }
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(10);
    // m_placed is still false here, so this first call always lays out the tiles, in two rows.
    place(false);
}

// Every account that is not cash counts as bank. For example, cash 500 and bank -200 give 500,
// -200 and 300.
std::array<double, 3> _MoneyTotals::sums(const Json& accounts) {
    std::array<double, 3> out{0, 0, 0};
    for (const Json& a : asList(accounts)) {
        const double balance = asDouble(fieldOf(a, "balance"));
        out[isCash(moneyKindOf(a)) ? 0 : 1] += balance;
        out[2] += balance;
    }
    // Sums of cents carry binary noise (100.25 - 100.254 is not quite -0.004): the red rule reads
    // the figure as written.
    for (double& v : out) v = std::round(v * 1e6) / 1e6;
    return out;
}

void _MoneyTotals::set(const Json& accounts) {
    m_sums = sums(accounts);
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setValue(_money(m_sums[i]));
        m_tiles[i]->update();
    }
}

void _MoneyTotals::place(bool oneRow) {
    // Nothing is done when the asked layout is already in place. Otherwise the tiles are taken out
    // and placed again.
    if (m_placed && oneRow == m_oneRow) return;
    m_placed = true;
    m_oneRow = oneRow;
    for (StatTile* t : m_tiles) m_grid->removeWidget(t);
    if (oneRow) {
        for (int i = 0; i < 3; ++i) m_grid->addWidget(m_tiles[size_t(i)], 0, i);
        for (int i = 0; i < 3; ++i) m_grid->setColumnStretch(i, 1);
    } else {
        m_grid->addWidget(m_tiles[0], 0, 0);
        m_grid->addWidget(m_tiles[1], 0, 1);
        m_grid->addWidget(m_tiles[2], 1, 0, 1, 2);
        m_grid->setColumnStretch(0, 1);
        m_grid->setColumnStretch(1, 1);
        m_grid->setColumnStretch(2, 0);
    }
}

void _MoneyTotals::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // One row at 560 pixels wide or more.
    place(width() >= 560);
}

// ---- the page

MoneyLedgerScreen::MoneyLedgerScreen(const QString& title, QWidget* parent)
    : PageFrame(title, parent), _statementKey(QStringLiteral("money-statement")) {
    setObjectName(QStringLiteral("cashBankScreen"));
    // The stack has two pages: Not found, for when there is no money account, and the ledger box,
    // which receives the hosted ledger on the first build.
    m_stack = new QStackedWidget;
    m_notFoundBox = new QWidget;
    auto* notFoundCol = new QVBoxLayout(m_notFoundBox);
    m_notFound = new EmptyState(QStringLiteral("account_balance"), QStringLiteral("Not found"));
    notFoundCol->addWidget(m_notFound, 1);
    m_stack->addWidget(m_notFoundBox);
    m_ledgerBox = new QWidget;
    auto* ledgerCol = new QVBoxLayout(m_ledgerBox);
    ledgerCol->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_ledgerBox);
    // The view runs _loadChart and hands each loaded chart to build() through m_chart.
    m_view = new LiveView<Json>([] { return _loadChart(); }, m_stack,
                                [this](const Json& chart) {
                                    m_chart = chart;
                                    build();
                                });
    auto* col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_view);

    // The timer drives lookForStatement. The animation moves the ledger's scroll bar over 250 ms
    // once the row is found.
    m_tryTimer = new KitTimer(this);
    connect(m_tryTimer, &KitTimer::timeout, this, [this] { lookForStatement(); });
    m_scrollAnim = new QVariantAnimation(this);
    m_scrollAnim->setDuration(250);
    m_scrollAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Each animation step sets the scroll value; a step with no ledger is dropped.
        if (m_ledger) m_ledger->scroller()->verticalScrollBar()->setValue(v.toInt());
    });
}

// Keeps active money accounts, cash before others, then by code compared as text, so 10010 sorts
// before 1002. stable_sort keeps chart order among equal codes.
Json MoneyLedgerScreen::_list(const Json& chart) {
    Json out = Json::array();
    for (const Json& e : asList(chart))
        if (asBool(fieldOf(e, "is_money")) && asBool(fieldOf(e, "active"))) out.push_back(e);
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
        const bool cashA = isCash(moneyKindOf(a)), cashB = isCash(moneyKindOf(b));
        if (cashA != cashB) return cashA;
        return asStr(fieldOf(a, "code")) < asStr(fieldOf(b, "code"));
    });
    return out;
}

// Falls back in three steps: _chosenId while that account is still listed, then the entry coded
// 1001, then the first listed. An account that left the list falls back without clearing
// _chosenId.
std::optional<Json> MoneyLedgerScreen::chosen() const {
    if (m_list.empty()) return std::nullopt;
    if (_chosenId)
        for (const Json& e : m_list)
            if (asInt(fieldOf(e, "id")) == *_chosenId) return e;
    for (const Json& e : m_list)
        if (asStr(fieldOf(e, "code")) == QLatin1String("1001")) return e;
    return m_list.front();
}

// Two card columns at 700 pixels wide or more.
int MoneyLedgerScreen::cardColumns(int width) { return width >= 700 ? 2 : 1; }

// Finds a card by account id among the grid's tiles. Returns null before the header exists or when
// no card matches.
MoneyAccountCard* MoneyLedgerScreen::card(qint64 id) const {
    if (!m_cards) return nullptr;
    for (QWidget* w : m_cards->tiles())
        if (auto* c = qobject_cast<MoneyAccountCard*>(w); c && c->id() == id) return c;
    return nullptr;
}

// Runs on each chart load: rebuild the list, make the ledger once, refill the header cards, then
// point the ledger at the chosen account.
void MoneyLedgerScreen::build() {
    m_list = _list(m_chart);
    const std::optional<Json> shown = chosen();
    if (!shown) {
        // Nothing to show: the page's own bar over "Not found".
        if (m_ledger) {
            m_ledger->hide();
            m_ledger->deleteLater();
            m_ledger = nullptr;  // a later chart builds a new one
        }
        bar()->show();
        m_stack->setCurrentWidget(m_notFoundBox);
        return;
    }
    // The ledger and its header are made once and kept across reloads; later builds only refill
    // them.
    if (!m_ledger) {
        m_header = makeHeader();
        // The ledger opens on the shown account, hosting the header and carrying the statement key
        // that lookForStatement matches.
        m_ledger = makeHostedLedger(asInt(fieldOf(*shown, "id")), title(), m_header, _statementKey);
        m_ledgerBox->layout()->addWidget(m_ledger);
    }
    fillHeader();
    select();
    bar()->hide();  // the ledger's own bar, with print and share, stands in its place
    m_stack->setCurrentWidget(m_ledgerBox);
}

// Returns false when nothing can be shown or the cards are not built yet, and choose then falls
// back to build(). The ledger is switched only when the id differs. A running scroll animation is
// stopped first, so it does not move the new statement.
bool MoneyLedgerScreen::select() {
    const std::optional<Json> shown = chosen();
    if (!shown || !m_ledger || !m_cards) return false;
    const qint64 id = asInt(fieldOf(*shown, "id"));
    for (QWidget* w : m_cards->tiles())
        if (auto* c = qobject_cast<MoneyAccountCard*>(w)) c->setSelected(c->id() == id);
    if (m_ledger->accountId() != id) {
        m_scrollAnim->stop();
        m_ledger->setAccount(id);
    }
    return true;
}

QWidget* MoneyLedgerScreen::makeHeader() {
    auto* header = new QWidget;
    auto* col = new QVBoxLayout(header);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* intro = new KitText(QStringLiteral("Every rupee in and out, in the account it really used"),
                              TextStyle{13, 400, 0, 0, &AppColors::muted});
    intro->setMaxLines(2);
    col->addWidget(intro);
    // Both pointers are reset before the permission test because fillHeader checks them, and a
    // header made without the permission has neither button.
    m_transferButton = nullptr;
    m_addButton = nullptr;
    if (Session::instance().can(perm::accountsAdd())) {
        auto* row = new FlowRow(8);
        QPointer<MoneyLedgerScreen> self(this);
        m_transferButton = new WebButton(
            QStringLiteral("Transfer"), QStringLiteral("swap_horiz"),
            [self] {
                if (self) startDetached(self->_transfer());
            },
            WebButtonKind::outline);
        m_transferButton->setObjectName(QStringLiteral("money-transfer"));
        m_addButton = new WebButton(QStringLiteral("Add account"), QStringLiteral("add"), [self] {
            if (self) startDetached(self->_addAccount());
        });
        m_addButton->setObjectName(QStringLiteral("money-add-account"));
        row->add(m_transferButton);
        row->add(m_addButton);
        col->addWidget(row);
    }
    m_totals = new _MoneyTotals;
    col->addWidget(m_totals);
    m_cards = new MoneyTileGrid({}, [](const QWidget*, int width) { return cardColumns(width); });
    m_cards->setGap(12);
    col->addWidget(m_cards);
    auto* below = new KitText(QStringLiteral("The statement of the chosen account is below, with its running balance."),
                              TextStyle{13, 400, 0, 0, &AppColors::muted});
    below->setMaxLines(2);
    col->addWidget(below);
    return header;
}

void MoneyLedgerScreen::fillHeader() {
    if (!m_header) return;
    // A transfer needs a second account to move money to.
    if (m_transferButton) m_transferButton->setEnabled(m_list.size() >= 2);
    m_totals->set(m_list);
    const std::optional<Json> shown = chosen();
    const qint64 chosenId = shown ? asInt(fieldOf(*shown, "id")) : 0;
    QList<QWidget*> cards;
    // Cards are made afresh on each fill, so balances, actions and the selected border follow the
    // latest chart.
    for (const Json& a : m_list) cards << new MoneyAccountCard(a, asInt(fieldOf(a, "id")) == chosenId, actionsFor(a));
    m_cards->setTiles(cards);
}

// Select and statement are given to everyone. Deposit needs the add permission, and withdraw also
// needs a balance above zero. Edit needs the edit permission; remove needs the delete permission
// and an account that is not a system one. Each action holds a QPointer to the page and a copy of
// the account.
MoneyCardActions MoneyLedgerScreen::actionsFor(const Json& account) {
    const Session& s = Session::instance();
    const qint64 id = asInt(fieldOf(account, "id"));
    QPointer<MoneyLedgerScreen> self(this);
    MoneyCardActions a;
    a.onSelect = [self, id] {
        if (self) self->choose(id);
    };
    a.onStatement = [self, id] {
        if (self) self->_showStatement(id);
    };
    if (s.can(perm::accountsAdd())) {
        a.onDeposit = [self, account] {
            if (self) startDetached(self->_deposit(account));
        };
        if (Money::above(asDouble(fieldOf(account, "balance")), 0))
            a.onWithdraw = [self, account] {
                if (self) startDetached(self->_withdraw(account));
            };
    }
    if (s.can(perm::accountsEdit()))
        a.onEdit = [self, account] {
            if (self) startDetached(self->_edit(account));
        };
    if (s.can(perm::accountsDelete()) && !asBool(fieldOf(account, "is_system")))
        a.onRemove = [self, account] {
            if (self) startDetached(self->_remove(account));
        };
    return a;
}

void MoneyLedgerScreen::retranslate() {
    // The header's texts translate themselves; the cards' pieces follow the language on their own.
}

void MoneyLedgerScreen::choose(qint64 id) {
    // The id is stored even if it is not listed; chosen() then falls back.
    _chosenId = id;
    // The chart has not changed: the header and its cards stay.
    if (!select()) build();
}

// The scroll waits for the statement to load. The timer polls every 50 ms for up to 40 tries,
// about two seconds.
void MoneyLedgerScreen::_showStatement(qint64 id) {
    choose(id);
    m_tries = 0;
    m_tryTimer->start(50);
}

void MoneyLedgerScreen::lookForStatement() {
    // When dataChangesReach says no, polling stops with no retry.
    if (!dataChangesReach(this)) return;
    ++m_tries;
    QWidget* row = m_ledger ? m_ledger->statementRow() : nullptr;
    // The row stands on screen once the chosen account's statement has loaded.
    if (row && row->objectName() == _statementKey && m_ledger->shown() && row->isVisible()) {
        QScrollBar* bar = m_ledger->scroller()->verticalScrollBar();
        QWidget* page = m_ledger->scroller()->widget();
        // The target is the row's top within the scrolled page, clamped to the bar's range, so a
        // row near the end scrolls as far as it can.
        const int target = std::clamp(row->mapTo(page, QPoint(0, 0)).y(), bar->minimum(), bar->maximum());
        m_scrollAnim->stop();
        m_scrollAnim->setStartValue(bar->value());
        m_scrollAnim->setEndValue(target);
        m_scrollAnim->start();
        return;
    }
    // After the 40th try polling stops, and the page stays where it is.
    if (m_tries < 40) m_tryTimer->start(50);
}

QCoro::Task<> MoneyLedgerScreen::reloadChart() {
    auto reloading = m_view->reload(false);
    co_await std::move(reloading);
}

void MoneyLedgerScreen::afterForm(bool changed) {
    // Only a change reloads; a cancelled or dismissed form leaves the page untouched.
    if (changed && dataChangesReach(this)) startDetached(reloadChart());
}

QCoro::Task<> MoneyLedgerScreen::_transfer() {
    QPointer<MoneyLedgerScreen> self(this);
    const std::optional<Json> from = chosen();
    // The transfer opens from the shown account. With fewer than two accounts nothing opens,
    // matching the disabled button.
    if (!from || m_list.size() < 2) co_return;
    auto opening = showTransferForm(this, m_list, asInt(fieldOf(*from, "id")));
    const bool saved = co_await std::move(opening);
    if (self) afterForm(saved);
}

QCoro::Task<> MoneyLedgerScreen::_addAccount() {
    QPointer<MoneyLedgerScreen> self(this);
    auto opening = showMoneyAccountForm(this);
    const std::optional<qint64> id = co_await std::move(opening);
    if (!self || !id || !dataChangesReach(self)) co_return;
    _chosenId = *id;  // the new account is chosen once the chart has it
    afterForm(true);
}

QCoro::Task<> MoneyLedgerScreen::_edit(Json account) {
    QPointer<MoneyLedgerScreen> self(this);
    auto opening = showMoneyAccountForm(this, account);
    const std::optional<qint64> id = co_await std::move(opening);
    // Any id returned from the edit form counts as a change.
    if (self) afterForm(id.has_value());
}

QCoro::Task<> MoneyLedgerScreen::_deposit(Json account) {
    QPointer<MoneyLedgerScreen> self(this);
    // The deposit form gets the whole chart so it can find the accounts on the other side.
    auto opening = showAddMoneyForm(this, m_chart, account);
    const bool saved = co_await std::move(opening);
    if (self) afterForm(saved);
}

QCoro::Task<> MoneyLedgerScreen::_withdraw(Json account) {
    QPointer<MoneyLedgerScreen> self(this);
    auto opening = showTakeOutForm(this, m_chart, account);
    const bool saved = co_await std::move(opening);
    if (self) afterForm(saved);
}

QCoro::Task<> MoneyLedgerScreen::_remove(Json account) {
    QPointer<MoneyLedgerScreen> self(this);
    const QString name = asStr(fieldOf(account, "name"));
    const qint64 id = asInt(fieldOf(account, "id"));
    auto asking = confirmDialog(this, kasro::tr(QStringLiteral("Remove {name}?"), Json{{"name", toStd(name)}}),
                                QStringLiteral("An account that has entries is archived (its history stays); an "
                                               "unused one is deleted."),
                                QStringLiteral("Delete"), {.danger = true});
    const bool sure = co_await std::move(asking);
    // After each await, the page, the answer and dataChangesReach are checked again before going
    // on.
    if (!self || !sure || !dataChangesReach(self)) co_return;
    std::function<QCoro::Task<Json>()> request = [id] {
        return ApiClient::instance().del(QStringLiteral("/accounts/chart/") + QString::number(id));
    };
    auto removing = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await std::move(removing);
    if (!self || !answer || !dataChangesReach(self)) co_return;
    // The answer's archived flag says which of the two outcomes the dialog described actually
    // happened.
    showToast(this, asBool(fieldOf(*answer, "archived")) ? QStringLiteral("Account archived")
                                                         : QStringLiteral("Account deleted"));
    if (_chosenId == id) _chosenId.reset();  // back to cash in hand
    afterForm(true);
}

}  // namespace kasro

#include "widgets/pay_account_chips.h"

#include <QCoroSignal>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "app_state/session.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/data_bus.h"
#include "widgets/async_view.h"
#include "widgets/feedback.h"
#include "widgets/flow_row.h"
#include "widgets/fonts.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"

namespace kasro {

// ---- The shared list of money accounts

namespace {

struct MoneyAccountCache {
    std::shared_ptr<MoneyAccountRead> held;
    std::optional<qint64> startMs;
    qint64 revision = -1;  // the data revision the held read started at
};

MoneyAccountCache& moneyAccountCache() {
    static MoneyAccountCache cache;
    return cache;
}

QCoro::Task<> readMoneyAccounts(std::shared_ptr<MoneyAccountRead> read) {
    QList<Json> out;
    try {
        const Json answer = co_await MoneyAccountField::readList();
        for (const Json& item : asList(answer)) out << item;
    } catch (...) {
        // A failed read is silent; the next caller reads again.
        if (moneyAccountCache().held == read) moneyAccountCache().startMs.reset();
        out.clear();
    }
    read->finish(std::move(out));
}

// The cached list: one read serves every caller within 60 s of its start, until the stored data
// changes (a sale, a payment, a deposit moves the balances); it never fails.
QCoro::Task<QList<Json>> loadMoneyAccounts() {
    MoneyAccountCache& cache = moneyAccountCache();
    const qint64 now = Clock::nowMs();
    const qint64 revision = DataBus::instance().revision();
    if (!cache.held || !cache.startMs || now - *cache.startMs > 60'000 || cache.revision != revision) {
        cache.startMs = now;
        cache.revision = revision;
        cache.held = std::make_shared<MoneyAccountRead>();
        startDetached(readMoneyAccounts(cache.held));
    }
    const std::shared_ptr<MoneyAccountRead> read = cache.held;
    if (!read->finished) co_await qCoro(read.get(), &MoneyAccountRead::done);
    // A copy of its own for each caller: handing back the shared list itself would move it out of
    // the cache, and every later caller would find it empty.
    QList<Json> mine = read->list;
    co_return mine;
}

const QString kCashCode = QStringLiteral("1001");

QList<Json> standInAccounts() {
    return {Json{{"code", "1001"}, {"name", "Cash in Hand"}}, Json{{"code", "1002"}, {"name", "Bank and Wallets"}}};
}

QString codeOf(const Json& account) { return account.is_object() ? asStr(account.value("code", Json())) : QString(); }

}  // namespace

void MoneyAccountField::resetCache() { moneyAccountCache() = {}; }

std::function<QCoro::Task<Json>()> MoneyAccountField::readList = [] {
    return ApiClient::instance().get(QStringLiteral("/money-accounts"));
};

// ---- Chips

PayAccountChip::PayAccountChip(Json account, QString currency, QWidget* parent)
    : QAbstractButton(parent), m_account(std::move(account)), m_currency(std::move(currency)) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    onLookChanged(this, [this] {
        updateGeometry();
        update();
    });
}

QString PayAccountChip::code() const { return codeOf(m_account); }

QString PayAccountChip::shownText() const {
    QString text = kasro::tr(asStr(m_account.value("name", Json())));
    if (m_account.contains("balance")) text += QStringLiteral("  ") + Fmt::money(m_account["balance"], m_currency);
    return text;
}

QSize PayAccountChip::sizeHint() const {
    const QString text = shownText();
    const QFont font = uiFont(13, 600);
    if (m_textWidth < 0 || text != m_measuredText || font != m_measuredFont) {
        m_textWidth = QFontMetrics(font).horizontalAdvance(text);
        m_measuredText = text;
        m_measuredFont = font;
    }
    return {m_textWidth + 12 + 16 + 6 + 14, 34};
}

bool PayAccountChip::event(QEvent* event) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) update();
    return QAbstractButton::event(event);
}

void PayAccountChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = isChecked();
    p.setPen(QPen(on ? AppColors::teal700() : AppColors::line(), 1));
    p.setBrush(on ? AppColors::teal700() : (underMouse() ? AppColors::teal50() : AppColors::panel()));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QString method = PayAccountChips::methodFor(m_account);
    const QString icon = method == QLatin1String("cash")   ? QStringLiteral("payments")
                         : method == QLatin1String("bank") ? QStringLiteral("account_balance")
                                                           : QStringLiteral("account_balance_wallet");
    const QColor fg = on ? QColor(Qt::white) : AppColors::ink();
    paintIcon(p, QRectF(12, (height() - 16) / 2.0, 16, 16), icon, 16, on ? fg : AppColors::teal700());
    p.setFont(uiFont(13, 600));
    p.setPen(fg);
    p.drawText(rect().adjusted(12 + 16 + 6, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

PayAccountChips::PayAccountChips(QString selectedCode, OnChanged onChanged, QString label, QWidget* parent)
    : QWidget(parent), m_selectedCode(std::move(selectedCode)), m_onChanged(std::move(onChanged)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    m_caption = new KitText(label, TextStyle{12, 600, 0, 0, [] { return AppColors::inkSoft(); }});
    m_row = new FlowRow(6);
    col->addWidget(m_caption);
    col->addWidget(m_row);
    rebuild();
    // The balances follow the books: shown chips read the list again, hidden ones when shown.
    onDataChanged(this, [this] {
        m_stale = true;
        if (isVisible() && !m_loading) startDetached(load());
    });
}

QString PayAccountChips::methodFor(const Json& account) {
    if (codeOf(account) == kCashCode) return QStringLiteral("cash");
    const QString name = account.is_object() ? asStr(account.value("name", Json())).toLower() : QString();
    if (name.contains(QLatin1String("jazz"))) return QStringLiteral("jazzcash");
    if (name.contains(QLatin1String("easypaisa")) || name.contains(QLatin1String("easy paisa")))
        return QStringLiteral("easypaisa");
    if (name.contains(QLatin1String("cheque")) || name.contains(QLatin1String("check")))
        return QStringLiteral("cheque");
    return QStringLiteral("bank");
}

QList<PayAccountChip*> PayAccountChips::chips() const {
    QList<PayAccountChip*> out;
    for (QWidget* w : m_row->items()) out << static_cast<PayAccountChip*>(w);
    return out;
}

void PayAccountChips::setSelectedCode(const QString& code) {
    if (code == m_selectedCode) return;
    m_selectedCode = code;
    syncChecked();
    ensure();
}

void PayAccountChips::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Chips whose balances the data moved on from while hidden read the list again (from the shared
    // list, without a new read inside its minute). Loaded chips check the caller's code again, as a
    // choice made while they were hidden was never reported.
    if (m_loaded && !m_stale)
        ensure();
    else if (!m_loading)
        startDetached(load());
}

QCoro::Task<> PayAccountChips::load() {
    QPointer<PayAccountChips> self(this);
    m_loading = true;
    QList<Json> list;
    // A change of the data while the list was read makes it old on arrival: read again.
    do {
        m_stale = false;
        QCoro::Task<QList<Json>> reading = loadMoneyAccounts();
        list = co_await std::move(reading);
        if (!self) co_return;
    } while (m_stale && isVisible());
    m_loading = false;
    // Kept even when hidden by now (a receipt over the screen while a sale's new balances were read):
    // shown again, the chips would otherwise keep the old balances. Only shown chips report a choice.
    m_accounts = std::move(list);
    m_loaded = true;
    rebuild();
    if (isVisible()) ensure();
}

void PayAccountChips::ensure() {
    if (m_accounts.isEmpty()) return;
    for (const Json& a : m_accounts)
        if (codeOf(a) == m_selectedCode) return;
    Json chosen = m_accounts.first();
    for (const Json& a : m_accounts)
        if (codeOf(a) == kCashCode) {
            chosen = a;
            break;
        }
    // After the frame, so that the caller's state never changes while it builds.
    QPointer<PayAccountChips> self(this);
    QTimer::singleShot(0, this, [self, chosen] {
        if (!self || !self->isVisible() || !self->m_onChanged) return;
        self->m_onChanged(codeOf(chosen), methodFor(chosen));
    });
}

void PayAccountChips::rebuild() {
    m_row->clear();
    const QString currency = Session::instance().currency();
    for (const Json& account : m_accounts.isEmpty() ? standInAccounts() : m_accounts) {
        auto* chip = new PayAccountChip(account, currency);
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            syncChecked();  // the caller decides; until it passes a code back the old one shows
            if (m_onChanged) m_onChanged(chip->code(), methodFor(chip->account()));
        });
        m_row->add(chip);
    }
    syncChecked();
}

void PayAccountChips::syncChecked() {
    for (PayAccountChip* chip : chips())
        chip->setChecked(chip->code() == m_selectedCode || (m_selectedCode.isEmpty() && chip->code() == kCashCode));
}

// ---- Money checks

QCoro::Task<bool> MoneyAccountField::enoughFor(QWidget* context, QString code, double amount, bool shortRefused) {
    if (amount <= 0 || code.isEmpty()) co_return true;
    QPointer<QWidget> page(context);
    moneyAccountCache().held.reset();  // always a fresh balance; the start time stays
    const QList<Json> list = co_await loadMoneyAccounts();
    std::optional<Json> entry;
    for (const Json& a : list)
        if (codeOf(a) == code) {
            entry = a;
            break;
        }
    if (!page || !page->isVisible()) co_return false;
    QWidget* shown = page.data();
    const bool ok = co_await enoughIn(shown, std::move(entry), amount, shortRefused);
    co_return ok;
}

QCoro::Task<bool> MoneyAccountField::enoughIn(QWidget* context, std::optional<Json> account, double amount,
                                              bool shortRefused) {
    if (!account || !account->is_object() || !account->contains("balance") || !context || !context->isVisible())
        co_return true;
    const double balance = asDouble((*account)["balance"]);
    if (Money::covers(balance, amount)) co_return true;
    const QString currency = Session::instance().currency();
    const Json args{{"name", asStr(account->value("name", Json())).toStdString()},
                    {"balance", Fmt::money(Json(balance), currency).toStdString()},
                    {"amount", Fmt::money(Json(amount), currency).toStdString()},
                    {"after", Fmt::money(Json(balance - amount), currency).toStdString()}};
    // Named first: temporaries inside co_await are not safe with our compiler.
    QString title = kasro::tr(QStringLiteral("Not enough in {name}"), args);
    QString message = kasro::tr(QStringLiteral("{name} has {balance}. Paying {amount} from it leaves {after}.\nIf the "
                                               "cash is really there, enter the opening cash in Accounts first."),
                                args);
    QString confirm = shortRefused ? QStringLiteral("OK") : QStringLiteral("Save anyway");
    ConfirmOptions options;
    options.danger = !shortRefused;
    options.noticeOnly = shortRefused;
    const bool ok = co_await confirmDialog(context, std::move(title), std::move(message), std::move(confirm), options);
    co_return ok;
}

}  // namespace kasro

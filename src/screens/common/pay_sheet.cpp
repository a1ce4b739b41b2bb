/*
 * Records one payment against a party: money received from a customer or, when isSupplier is set,
 * paid to a supplier. The constructor builds the owing line, the amount field, the account chips
 * that set m_accountCode and m_method, the note and the save button, and retranslate fills every
 * text that depends on the language or currency. A tap on save runs _save. For a supplier, _save
 * first checks the chosen account, then posts body() and closes the enclosing AppSheet with true.
 * m_busy, kept through setBusy, stops a second save from starting while one is in flight.
 */
#include "screens/common/pay_sheet.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/receipt/saved_text.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/accounts_api.h"
#include "data/api_client.h"
#include "widgets/ancestor.h"
#include "widgets/feedback.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/pay_account_chips.h"
#include "widgets/stock_kit.h"

namespace kasro {

_PaySheet::_PaySheet(Json party, bool isSupplier, QWidget* parent)
    : QWidget(parent), m_party(asMap(party)), m_isSupplier(isSupplier) {
    setObjectName(QStringLiteral("paySheet"));
    // Read once here for the owing line's visibility and the amount's prefill; retranslate reads
    // it again for the owing text.
    const double balance = asDouble(m_party.value("balance", Json()));

    m_owing = new KitText(QString(), TextStyle{14.5, 700, 0, 0, &AppColors::amberInk});
    m_owing->setTranslated(false);
    // The owing line is shown only when Money::owes says the balance is owed.
    m_owing->setVisible(Money::owes(balance));

    auto* amountBox = new QWidget;
    auto* amountCol = new QVBoxLayout(amountBox);
    amountCol->setContentsMargins(0, 0, 0, 0);
    amountCol->setSpacing(6);
    m_amount = labelledField(amountCol, QString(), QStringLiteral("payments"), &m_amountLabel, false);
    m_amount->setObjectName(QStringLiteral("payAmount"));
    m_amount->setValidator(decimalInput());
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->setMaxLength(14);
    // Only a positive balance prefills the amount, so the usual case is to settle it in full. A
    // balance of 1200 puts its number in the field; zero or a negative balance leaves the field
    // empty.
    if (balance > 0) m_amount->setText(numText(Json(balance)));

    // The chips start from m_accountCode, which is still empty here. Each pick stores both the
    // account code and its method for body(), then marks that chip selected.
    m_chips = new PayAccountChips(
        m_accountCode,
        [this](const QString& code, const QString& method) {
            m_accountCode = code;
            m_method = method;
            m_chips->setSelectedCode(code);
        },
        isSupplier ? QStringLiteral("Paid from") : QStringLiteral("Received into"));

    auto* noteBox = new QWidget;
    auto* noteCol = new QVBoxLayout(noteBox);
    noteCol->setContentsMargins(0, 0, 0, 0);
    noteCol->setSpacing(6);
    m_note = labelledField(noteCol, QStringLiteral("Note (optional)"), QStringLiteral("notes"));
    m_note->setObjectName(QStringLiteral("payNote"));
    m_note->setMaxLength(255);

    // The tap only starts _save as a detached task, which goes on running after the lambda
    // returns.
    m_save = new BusyButton(
        QStringLiteral("Save payment"), [this] { startDetached(_save()); }, false, QStringLiteral("check"));
    m_save->setObjectName(QStringLiteral("paySave"));

    m_body = new SheetBody(QString(), {m_owing, amountBox, m_chips, noteBox, m_save});
    // The title is built by retranslate from a translated pattern and the party's name, so the
    // title text itself is not translated again.
    m_body->titleText()->setTranslated(false);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_body);
    // On a language change, the title, owing text and amount label are rebuilt.
    onLangChanged(this, [this] { retranslate(); });
    retranslate();
    // The amount takes the keys as soon as the sheet is up.
    QPointer<QLineEdit> amount(m_amount);
    QTimer::singleShot(0, m_amount, [amount] {
        if (amount) amount->setFocus();
    });
}

KitText* _PaySheet::titleText() const { return m_body->titleText(); }

void _PaySheet::retranslate() {
    // The name and the money are passed as std::string to fill the {name} and {amount}
    // placeholders.
    const std::string name = toStd(asStr(m_party.value("name", Json())));
    titleText()->setText(m_isSupplier ? kasro::tr(QStringLiteral("Pay {name}"), Json{{"name", name}})
                                      : kasro::tr(QStringLiteral("Receive from {name}"), Json{{"name", name}}));
    const std::string money =
        toStd(Fmt::money(asDouble(m_party.value("balance", Json())), Session::instance().currency()));
    m_owing->setText(m_isSupplier ? kasro::tr(QStringLiteral("You owe {amount}"), Json{{"amount", money}})
                                  : kasro::tr(QStringLiteral("Owes you {amount}"), Json{{"amount", money}}));
    m_amountLabel->setText(
        kasro::tr(QStringLiteral("Amount ({currency}) *"), Json{{"currency", toStd(Session::instance().currency())}}));
}

// For example, a customer paying 500 gives the customer_uid, amount 500, the chosen method (cash
// until a chip is picked), the account code and the trimmed note.
Json _PaySheet::body(double amount) const {
    Json out = Json::object();
    out[m_isSupplier ? "supplier_uid" : "customer_uid"] = textOf(m_party.value("uid", Json()));
    out["amount"] = amount;
    out["method"] = m_method;
    out["account_code"] = m_accountCode;
    out["note"] = m_note->text().trimmed();
    return out;
}

// Keeps the re-entry flag and the button's busy look in step.
void _PaySheet::setBusy(bool busy) {
    m_busy = busy;
    m_save->setBusy(busy);
}

QCoro::Task<> _PaySheet::_save() {
    // Guards against a second tap while an account check or a save is still running.
    if (m_busy) co_return;
    const double amount = numOf(m_amount);
    // Written as !(amount > 0) so that zero, negatives and NaN are all refused.
    if (!(amount > 0)) {
        showToast(this, QStringLiteral("Enter an amount."), {.error = true});
        co_return;
    }
    // The sheet can be closed while a co_await is pending, so each resume checks self before
    // touching members.
    QPointer<_PaySheet> self(this);
    if (m_isSupplier) {
        // Busy while the account is checked, so a second tap cannot start a second payment.
        setBusy(true);
        // When the balance shown comes from this device's books, they take the payment and refuse a
        // short account whatever the user says: then the warning only stops it.
        const bool shortRefused = !AccountsApi::_server() || AccountsApi::showingLocal().value();
        auto checking = MoneyAccountField::enoughFor(this, m_accountCode, amount, shortRefused);
        const bool enough = co_await checking;
        if (!self) co_return;
        // Busy is cleared before the !enough return, so the user can change the account or the
        // amount and try again.
        setBusy(false);
        if (!enough) co_return;
    }
    const Json sent = body(amount);
    // The endpoint follows the direction of the payment.
    const QString path = m_isSupplier ? QStringLiteral("/supplier-payments") : QStringLiteral("/payments");
    setBusy(true);
    // The lambda captures copies of the path and body, so the request does not read the sheet's
    // members.
    std::function<QCoro::Task<Json>()> request = [path, sent] { return ApiClient::instance().post(path, sent); };
    auto saving = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await saving;
    if (!self) co_return;
    // Saved: the sheet stays busy while it closes, so a tap meanwhile cannot pay twice.
    if (!answer) {
        // With no answer, busy is dropped so that save can be tapped again.
        setBusy(false);
        co_return;
    }
    // savedText picks between the numbered and the plain message, using the "no" field of the
    // answer.
    showToast(this, savedText(QStringLiteral("Payment saved ({no})."), QStringLiteral("Payment saved."),
                              asStr(asMap(*answer).value("no", Json()))));
    // Closing with true is what receivePaymentSheet reads as a saved payment.
    if (auto* sheet = findAncestor<AppSheet>(this)) sheet->closeWith(true);
}

// Always builds the customer direction (isSupplier false). A sheet dismissed without a value
// yields false through value_or.
QCoro::Task<bool> receivePaymentSheet(QWidget* context, Json customer) {
    const std::function<QWidget*(AppSheet*)> build = [customer](AppSheet*) -> QWidget* {
        return new _PaySheet(customer, false);
    };
    auto showing = showSheet<bool>(context, build);
    const std::optional<bool> saved = co_await showing;
    co_return saved.value_or(false);
}

}  // namespace kasro

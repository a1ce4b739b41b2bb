/*
 * Two pages: a customer's detail with their ledger, and a single payment's detail. The customer
 * page loads its ledger path through a LiveView. _LedgerData::of turns the answer into a shared
 * read-only handle with the entries reversed. take() stores the handle, and retranslate() and
 * sync() then redraw the card, buttons and ledger count from it. A LocalPager paints ledger rows
 * through a lookup into that handle, and only payment rows with a uid open a PaymentDetailScreen.
 * Both pages delete in the same order: confirm, set a busy flag, call the API, then close the page
 * when an answer comes back.
 */
#include "screens/customers/customer_detail_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/pay_methods.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/release_off_thread.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/common/doc_page.h"
#include "screens/common/pay_sheet.h"
#include "screens/common/record_sheet.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/page_stack.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace customer_detail {

// Passed to the edit sheet as its note about deleting.
const QString kEditDeleteMessage = QStringLiteral("A customer with sales or payments is hidden instead.");

// The page's load: the answer taken over as it arrives, the entries turned newest first.
QCoro::Task<LedgerHandle> loadLedger(QString path) {
    // Awaits the GET and hands the whole answer to _LedgerData::of by move.
    auto reading = ApiClient::instance().get(path);
    Json answer = co_await reading;
    co_return _LedgerData::of(std::move(answer));
}

}  // namespace customer_detail

// ---- ledger rows

std::shared_ptr<const _LedgerData> _LedgerData::of(Json answer) {
    // Allocated with new so the shared pointer below can carry releaseOffThread as its deleter.
    auto* data = new _LedgerData;
    if (answer.is_object()) {
        const auto customer = answer.find("customer");
        // The answer is held by value, so the customer object is moved out rather than copied.
        if (customer != answer.end() && customer->is_object()) data->customer = std::move(*customer);
        const auto list = answer.find("entries");
        if (list != answer.end() && list->is_array()) {
            auto& from = list->get_ref<Json::array_t&>();
            auto& to = data->entries.get_ref<Json::array_t&>();
            to.reserve(from.size());
            // Walks back to front, so the answer's last entry becomes index 0. Non-object entries
            // are dropped, so indices count only the kept objects. Example: [a, 5, b] becomes [b,
            // a].
            for (auto it = from.rbegin(); it != from.rend(); ++it)
                if (it->is_object()) to.push_back(std::move(*it));
        }
    }
    // The read-only handle hands its final release to releaseOffThread.
    return std::shared_ptr<const _LedgerData>(data, &releaseOffThread<_LedgerData>);
}

// ---- the customer's page

CustomerDetailScreen::CustomerDetailScreen(QString uid, QWidget* parent)
    : PageFrame(QStringLiteral("Customer"), parent), m_uid(std::move(uid)) {
    // The stack holds the no-access body and the live view; sync() picks one by permission.
    m_stack = new QStackedLayout(body());
    m_noAccess = new _NoAccessBody(QStringLiteral("Customers"));
    m_stack->addWidget(m_noAccess);

    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    // The card: who, where, and what they owe.
    auto* card = new QWidget;
    auto* cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(0, 0, 0, 0);
    cardCol->setSpacing(10);
    const PartyHead head = partyHead(QStringLiteral("person"));
    m_name = head.name;
    m_phone = head.phone;
    cardCol->addLayout(head.row);
    cardCol->addWidget(new Divider);
    m_address = new InfoRow(QStringLiteral("Address"), QString());
    m_note = new InfoRow(QStringLiteral("Note"), QString());
    // The colour is computed at paint time from m_customer: amber when Money::owes accepts the
    // balance, teal otherwise.
    m_balance = new InfoRow(QStringLiteral("Udhaar (owes you)"), QString(), true, [this] {
        return Money::owes(asDouble(m_customer.value("balance", Json()))) ? AppColors::amberInk()
                                                                          : AppColors::teal800();
    });
    m_balance->setObjectName(QStringLiteral("balanceRow"));
    cardCol->addWidget(m_address);
    cardCol->addWidget(m_note);
    cardCol->addWidget(m_balance);
    col->addWidget(new AppCard(card, CardOptions{.insets = QMargins(16, 14, 16, 14)}));

    m_receive = new KitButton(QStringLiteral("Receive payment"), QStringLiteral("payments"),
                              [](const QWidget* c) { return doc_page::tall(filledButtonStyle(c), 48); });
    m_receive->setObjectName(QStringLiteral("receivePayment"));
    m_receive->setOnPressed([this] { startDetached(_receive()); });
    col->addWidget(m_receive);

    m_buttons = new QWidget;
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_edit = new KitButton(QStringLiteral("Edit"), QStringLiteral("edit"),
                           [](const QWidget* c) { return doc_page::tall(outlinedButtonStyle(c), 48); });
    m_edit->setObjectName(QStringLiteral("editCustomer"));
    m_edit->setOnPressed([this] { startDetached(_edit()); });
    m_delete = doc_page::deleteButton(QStringLiteral("Delete"));
    m_delete->setObjectName(QStringLiteral("deleteCustomer"));
    m_delete->setOnPressed([this] { startDetached(_delete()); });
    row->addWidget(m_edit, 1);
    row->addWidget(m_delete, 1);
    col->addWidget(m_buttons);

    m_ledgerHeader = new SectionHeader(QStringLiteral("Ledger"), nullptr, QMargins(2, 8, 2, 0));
    col->addWidget(m_ledgerHeader);
    QPointer<CustomerDetailScreen> self(this);
    // The pager starts with no rows; take() sets the count once the ledger arrives.
    m_ledger = new LocalPager(0,
                              _LedgerTile::painter(
                                  [this](int index) -> const Json& {
                                      // Out-of-range indices get a shared empty object, so the
                                      // painter always receives a valid reference.
                                      static const Json none = Json::object();
                                      const Json& list = m_ledgerData->entries;
                                      return index >= 0 && size_t(index) < list.size() ? list[size_t(index)] : none;
                                  },
                                  Session::instance().currency()),
                              [self](int index) {
                                  // The screen may be gone when a row is pressed, hence the
                                  // QPointer; rows that opens() rejects do nothing.
                                  if (self && self->opens(index)) startDetached(self->_openEntry(index));
                              });
    col->addWidget(m_ledger);

    const QString path = QStringLiteral("/customers/") + m_uid + QStringLiteral("/ledger");
    m_view =
        new LiveView<LedgerHandle>([path] { return customer_detail::loadLedger(path); },
                                   doc_page::scrollColumn(column, 720), [this](const LedgerHandle& l) { take(l); });
    m_stack->addWidget(m_view);
    retranslate();
    sync();
}

// Builds a handle from an answer given directly, with no load through the LiveView.
void CustomerDetailScreen::showLedger(const Json& answer) { take(_LedgerData::of(answer)); }

void CustomerDetailScreen::take(LedgerHandle ledger) {
    m_ledgerData = std::move(ledger);
    // The customer is copied out of the handle; the sheets and sync() read this copy.
    m_customer = m_ledgerData->customer;
    m_ledger->setCount(int(m_ledgerData->entries.size()));
    retranslate();
    sync();
}

// Only entries whose kind is "payment" and whose uid is non-empty open a page. Any other kind, or
// an out-of-range index, yields false.
bool CustomerDetailScreen::opens(int index) const {
    const Json& list = m_ledgerData->entries;
    if (index < 0 || size_t(index) >= list.size()) return false;
    const Json& e = list[size_t(index)];
    return asStr(fieldOf(e, "kind")) == QLatin1String("payment") && !asStr(fieldOf(e, "uid")).isEmpty();
}

void CustomerDetailScreen::retranslate() {
    const qint64 n = qint64(m_ledgerData->entries.size());
    // The count is formatted with Fmt::number and filled into the template; with no entries the
    // title is plain "Ledger". The label is marked untranslated because the text is already
    // translated here.
    m_ledgerHeader->titleLabel()->setText(
        n > 0 ? kasro::tr(QStringLiteral("Ledger ({count})"), Json{{"count", toStd(Fmt::number(double(n)))}})
              : kasro::tr(QStringLiteral("Ledger")));
    m_ledgerHeader->titleLabel()->setTranslated(false);
}

void CustomerDetailScreen::sync() {
    Session& s = Session::instance();
    const bool allowed = s.can(perm::customers());
    // Without the customers permission the no-access body replaces the whole page, while the card
    // below is still filled in.
    m_stack->setCurrentWidget(allowed ? static_cast<QWidget*>(m_view) : m_noAccess);
    const Json none;
    m_name->setText(asStr(m_customer.value("name", none)));
    const QString phone = asStr(m_customer.value("phone", none)).trimmed();
    m_phone->setText(phone);
    m_phone->setVisible(!phone.isEmpty());
    const QString address = asStr(m_customer.value("address", none)).trimmed();
    m_address->setValue(address);
    m_address->setVisible(!address.isEmpty());
    const QString note = asStr(m_customer.value("note", none)).trimmed();
    m_note->setValue(note);
    m_note->setVisible(!note.isEmpty());
    const double balance = asDouble(m_customer.value("balance", none));
    // Below zero the shop owes the customer: money paid in advance.
    m_balance->labelText()->setText(Money::owes(-balance) ? QStringLiteral("Advance paid")
                                                          : QStringLiteral("Udhaar (owes you)"));
    m_balance->setValue(Fmt::money(std::fabs(balance), s.currency()));
    m_balance->update();
    m_receive->setVisible(s.can(perm::customersAdd()));
    m_edit->setVisible(s.can(QStringLiteral("customers.edit")));
    m_delete->setVisible(s.can(QStringLiteral("customers.delete")));
    // isVisibleTo judges each button relative to the row itself, so the row hides exactly when
    // neither edit nor delete is permitted.
    m_buttons->setVisible(m_edit->isVisibleTo(m_buttons) || m_delete->isVisibleTo(m_buttons));
    m_delete->setEnabled(!m_busy);
}

QCoro::Task<> CustomerDetailScreen::_receive() {
    // Before the ledger arrives m_customer is empty, so the action does nothing.
    if (m_customer.empty()) co_return;
    auto paying = receivePaymentSheet(this, m_customer);
    co_await paying;
}

QCoro::Task<> CustomerDetailScreen::_edit() {
    if (m_customer.empty()) co_return;
    auto editing = editRecordSheet(this, QStringLiteral("/customers"), customerFields(),
                                   QStringLiteral("Edit customer"), m_customer, customer_detail::kEditDeleteMessage);
    co_await editing;
}

QCoro::Task<> CustomerDetailScreen::_delete() {
    // m_busy is checked again after the dialog, because another press may have started a delete
    // while this one was asking.
    if (m_busy) co_return;
    QPointer<CustomerDetailScreen> self(this);
    const QString title =
        kasro::tr(QStringLiteral("Delete {name}?"), Json{{"name", toStd(asStr(m_customer.value("name", Json())))}});
    auto asking = confirmDialog(
        this, title,
        QStringLiteral("A customer with sales or payments is hidden instead, so the records stay correct."),
        QStringLiteral("Delete"), {.danger = true});
    const bool ok = co_await asking;
    // self is null if the page was destroyed while the dialog was open.
    if (!self || !ok || m_busy) co_return;
    m_busy = true;
    sync();
    const QString path = QStringLiteral("/customers/") + m_uid;
    std::function<QCoro::Task<Json>()> request = [path] { return ApiClient::instance().del(path); };
    auto deleting = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await deleting;
    if (!self) co_return;
    m_busy = false;
    sync();
    // With no answer the busy flag is already cleared and the page stays open.
    if (!answer) co_return;
    // The answer's archived flag chooses which toast is shown.
    showToast(this, asBool(asMap(*answer).value("archived", Json()))
                        ? QStringLiteral("It has history, so it was hidden instead.")
                        : QStringLiteral("Customer deleted."));
    PageStack::closePage(this, true);
}

QCoro::Task<> CustomerDetailScreen::_openEntry(int index) {
    // Rechecked because the ledger can be replaced between the press and this run.
    if (!opens(index)) co_return;
    const QString uid = asStr(fieldOf(m_ledgerData->entries[size_t(index)], "uid"));
    auto opening = PageStack::forContext(this)->open(new PaymentDetailScreen(uid));
    co_await opening;
}

// ---- a payment's page

namespace customer_detail {
// The order here is the order of the card's rows and of m_rows. row() looks rows up by these
// labels, so they stay unique and match the strings sync() uses.
const QStringList kPaymentRows{QStringLiteral("Receipt"), QStringLiteral("Date"),       QStringLiteral("Customer"),
                               QStringLiteral("Method"),  QStringLiteral("For sale"),   QStringLiteral("Note"),
                               QStringLiteral("Amount"),  QStringLiteral("Balance now")};
}  // namespace customer_detail

// True only when sale_uid is a string that is not blank after trimming; null or a missing field
// counts as no sale.
bool PaymentDetailScreen::withSale(const Json& payment) {
    const Json sale = asMap(payment).value("sale_uid", Json());
    return sale.is_string() && !asStr(sale).trimmed().isEmpty();
}

PaymentDetailScreen::PaymentDetailScreen(QString uid, QWidget* parent)
    : PageFrame(QStringLiteral("Payment"), parent), m_uid(std::move(uid)) {
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* card = new QWidget;
    auto* cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(0, 0, 0, 0);
    cardCol->setSpacing(10);
    for (const QString& label : customer_detail::kPaymentRows) {
        // The Amount row gets a divider above it and a teal highlighted value.
        const bool amount = label == QLatin1String("Amount");
        if (amount) cardCol->addWidget(new Divider);
        auto* row = amount ? new InfoRow(label, QString(), true, &AppColors::teal800) : new InfoRow(label, QString());
        row->setObjectName(QStringLiteral("info:") + label);
        cardCol->addWidget(row);
        m_rows << row;
    }
    col->addWidget(new AppCard(card, CardOptions{.insets = QMargins(16, 14, 16, 14)}));
    m_saleNote = new KitText(QStringLiteral("This payment was taken with a sale. Delete the sale to remove it."),
                             TextStyle{13, 400, 0, 0, &AppColors::muted});
    col->addWidget(m_saleNote);
    m_delete = doc_page::deleteButton(QStringLiteral("Delete payment"));
    m_delete->setObjectName(QStringLiteral("deletePayment"));
    m_delete->setOnPressed([this] { startDetached(_delete()); });
    col->addWidget(m_delete);

    const QString path = QStringLiteral("/payments/") + m_uid;
    m_view = new LiveView<Json>([path]() -> QCoro::Task<Json> { return ApiClient::instance().get(path); },
                                doc_page::scrollColumn(column, 560), [this](const Json& p) { showPayment(p); });
    auto* box = new QVBoxLayout(body());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_view);
    sync();
}

// An unknown label gives null; sync() asks only for listed labels.
InfoRow* PaymentDetailScreen::row(const QString& label) const {
    const qsizetype i = customer_detail::kPaymentRows.indexOf(label);
    return i >= 0 ? m_rows[i] : nullptr;
}

void PaymentDetailScreen::showPayment(const Json& payment) {
    m_payment = asMap(payment);
    sync();
}

void PaymentDetailScreen::sync() {
    const Json& p = m_payment;
    const Json none;
    const QString currency = Session::instance().currency();
    const QString name = asStr(p.value("customer_name", none)).trimmed();
    const QString saleRef = asStr(p.value("sale_ref", none)).trimmed();
    const QString note = asStr(p.value("note", none)).trimmed();
    // Kept as Json so that a null balance can hide its row instead of showing zero.
    const Json balance = p.value("customer_balance", none);
    row(QStringLiteral("Receipt"))->setValue(asStr(p.value("ref", none)));
    row(QStringLiteral("Date"))->setValue(dayText(p.value("date", none)));
    row(QStringLiteral("Customer"))->setValue(name.isEmpty() ? QStringLiteral("-") : name);
    row(QStringLiteral("Method"))->setValue(kasro::tr(payMethodLabel(p.value("method", none))));
    row(QStringLiteral("For sale"))->setValue(saleRef);
    row(QStringLiteral("For sale"))->setVisible(!saleRef.isEmpty());
    row(QStringLiteral("Note"))->setValue(note);
    row(QStringLiteral("Note"))->setVisible(!note.isEmpty());
    row(QStringLiteral("Amount"))->setValue(Fmt::money(asDouble(p.value("amount", none)), currency));
    row(QStringLiteral("Balance now"))
        ->setValue(balance.is_null() ? QString() : Fmt::money(asDouble(balance), currency));
    row(QStringLiteral("Balance now"))->setVisible(!balance.is_null());
    const bool sale = withSale(p);
    m_saleNote->setVisible(sale);
    // A payment tied to a sale cannot be deleted here; the sale note explains why instead.
    m_delete->setVisible(!sale && Session::instance().can(QStringLiteral("customers.delete")));
    m_delete->setEnabled(!m_busy);
}

QCoro::Task<> PaymentDetailScreen::_delete() {
    // Rechecks the busy flag and the sale tie, since the press may come before the payment has
    // reloaded.
    if (m_busy || withSale(m_payment)) co_return;
    QPointer<PaymentDetailScreen> self(this);
    auto asking = confirmDialog(this, QStringLiteral("Delete this payment?"),
                                QStringLiteral("The customer will owe this amount again."), QStringLiteral("Delete"),
                                {.danger = true});
    const bool ok = co_await asking;
    // As on the customer page, busy is checked again because the dialog awaited user input.
    if (!self || !ok || m_busy) co_return;
    m_busy = true;
    sync();
    const QString path = QStringLiteral("/payments/") + m_uid;
    std::function<QCoro::Task<Json>()> request = [path] { return ApiClient::instance().del(path); };
    auto deleting = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await deleting;
    if (!self) co_return;
    m_busy = false;
    sync();
    if (!answer) co_return;
    showToast(this, QStringLiteral("Payment deleted."));
    PageStack::closePage(this, true);
}

}  // namespace kasro

/*
 * Shows one sale loaded from /sales/<uid> in an AsyncView. Above the shared document tail
 * (actions, card, delete button) sits an amber card for the amount still owed. Every load goes
 * through showDoc, which stores the map, passes it to the actions and the card, and calls sync to
 * set visibility from the due amount and the permissions. Receiving first fetches the sale's
 * customer and then runs receivePayment. Deleting asks for confirmation, sends a DELETE and closes
 * the page with true; m_busy and m_deleting stop a second delete and any reload of the removed
 * sale.
 */
#include "screens/sales/sale_detail_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app_state/receipt_session.h"
#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/perms.h"
#include "core/receipt/receipt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/common/customer_picker.h"
#include "screens/common/doc_card.h"
#include "screens/common/doc_page.h"
#include "widgets/feedback.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/page_stack.h"
#include "widgets/receipt_actions.h"

namespace kasro {

SaleDetailScreen::SaleDetailScreen(QString uid, QWidget* parent)
    : PageFrame(QStringLiteral("Sale"), parent), m_uid(std::move(uid)) {
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // What is still owed on this sale, and the way to take a payment for it.
    auto* owed = new QWidget;
    auto* owedCol = new QVBoxLayout(owed);
    owedCol->setContentsMargins(0, 0, 0, 0);
    owedCol->setSpacing(10);
    auto* owedRow = new QHBoxLayout;
    owedRow->setSpacing(10);
    owedRow->addWidget(new IconGlyph(QStringLiteral("account_balance_wallet"), 22, [] { return toneFg(Tone::warn); }));
    m_udhaarText = new KitText(QString(), TextStyle{14.5, 700, 0, 0, [] { return toneFg(Tone::warn); }});
    // Not translated by the widget, because sync puts in text that is already translated with the
    // amount filled in.
    m_udhaarText->setTranslated(false);
    owedRow->addWidget(m_udhaarText, 1);
    owedCol->addLayout(owedRow);
    m_receive = new KitButton(QStringLiteral("Receive payment"), QStringLiteral("payments"),
                              [](const QWidget* c) { return doc_page::tall(outlinedButtonStyle(c), 48); });
    m_receive->setOnPressed([this] { startDetached(_receive()); });
    owedCol->addWidget(m_receive);
    m_udhaar =
        new AppCard(owed, CardOptions{.insets = QMargins(14, 14, 14, 14), .color = [] { return toneBg(Tone::warn); }});
    m_udhaar->setObjectName(QStringLiteral("udhaarCard"));
    col->addWidget(m_udhaar);
    col->addSpacing(12);

    const doc_page::Tail tail =
        doc_page::addTail(col, QStringLiteral("Delete sale"), [this] { startDetached(_delete()); });
    m_actions = tail.actions;
    m_card = tail.card;
    m_delete = tail.remove;

    const QString path = QStringLiteral("/sales/") + m_uid;
    // The loader captures only the path string, not the page. Each result is handed to showDoc.
    m_view = new AsyncView<Json>([path]() -> QCoro::Task<Json> { return ApiClient::instance().get(path); },
                                 doc_page::scrollColumn(column, 520), [this](const Json& doc) { showDoc(doc); });
    auto* box = new QVBoxLayout(body());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_view);
    reloadOnData();
    sync();
}

void SaleDetailScreen::showDoc(const Json& doc) {
    m_doc = asMap(doc);
    m_actions->setDoc(m_doc);
    m_card->setDoc(m_doc);
    sync();
}

void SaleDetailScreen::sync() {
    const double due = asDouble(m_doc.value("due", Json()));
    // The owed card shows only when Money::owes counts the due amount as owed.
    const bool owes = Money::owes(due);
    m_udhaar->setVisible(owes);
    Json args = Json::object();
    // The currency is worked out from the sale document through Receipt::currency, not taken from
    // the session.
    args["amount"] = Fmt::money(due, Receipt::currency(m_doc, sessionReceiptEnv()));
    m_udhaarText->setText(kasro::tr(QStringLiteral("Udhaar {amount} on this sale"), args));
    // Receive shows only when something is owed, the sale has a customer uid, and the user may add
    // customers.
    m_receive->setVisible(owes && asStrOrNull(m_doc.value("customer_uid", Json())).has_value() &&
                          Session::instance().can(perm::customersAdd()));
    m_delete->setVisible(Session::instance().can(perm::salesDelete()));
    // The delete button stays visible but is disabled while a delete is running.
    m_delete->setEnabled(!m_busy);
}

void SaleDetailScreen::reload() {
    // The delete's own data change must not fetch a sale that is gone.
    if (!m_deleting) startDetached(m_view->reload(false));
}

QCoro::Task<> SaleDetailScreen::_receive() {
    // self is checked after each await, because the page can close while a request or the payment
    // sheet is open.
    QPointer<SaleDetailScreen> self(this);
    const QString customerUid = asStr(m_doc.value("customer_uid", Json()));
    try {
        auto reading = ApiClient::instance().get(QStringLiteral("/customers/") + customerUid);
        const Json customer = asMap(co_await reading);
        if (!self) co_return;
        // receivePayment gets the freshly fetched customer map, not the sale.
        auto paying = receivePayment(this, customer);
        co_await paying;
    } catch (...) {
        if (self) showError(this, std::current_exception());
    }
}

QCoro::Task<> SaleDetailScreen::_delete() {
    if (m_busy) co_return;
    QPointer<SaleDetailScreen> self(this);
    Json args = Json::object();
    args["ref"] = asStr(m_doc.value("ref", Json()));
    const QString title = kasro::tr(QStringLiteral("Delete {ref}?"), args);
    auto asking = confirmDialog(this, title,
                                QStringLiteral("The items go back into stock (the same batches) and the payment of "
                                               "this sale is removed. This cannot be undone."),
                                QStringLiteral("Delete"), {.danger = true});
    const bool ok = co_await asking;
    // m_busy is checked again because another delete may have started while the dialog was open.
    if (!self || !ok || m_busy) co_return;
    m_busy = true;
    // m_deleting is set before the request, so the data change the delete itself causes does not
    // reload the sale.
    m_deleting = true;
    sync();
    try {
        auto deleting = ApiClient::instance().del(QStringLiteral("/sales/") + m_uid);
        co_await deleting;
        if (!self) co_return;
        showToast(this, QStringLiteral("Sale deleted. Stock is back."));
        // m_busy is cleared before the page closes, but m_deleting stays set so no reload follows.
        m_busy = false;
        PageStack::closePage(this, true);
        co_return;
    } catch (...) {
        if (!self) co_return;
        // On failure reloads are allowed again, and the steps below clear m_busy and re-enable the
        // delete button through sync.
        m_deleting = false;
        showError(this, std::current_exception());
    }
    m_busy = false;
    sync();
}

}  // namespace kasro

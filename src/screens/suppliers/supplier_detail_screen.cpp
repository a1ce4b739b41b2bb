/*
 * Shows one supplier: a card with contact fields and the balance, rows of action buttons, and the
 * supplier's ledger. A LiveView fetches the ledger path and hands the answer to showLedger.
 * showLedger stores the supplier and its entries in reverse order, then calls retranslate and
 * sync. sync refills the fields and shows or hides each button by the user's rights, and a stacked
 * layout swaps in a no-access body when the suppliers right is missing. A ledger tap goes through
 * actionOf, which picks opening a purchase or deleting a payment. m_busy keeps two deletes from
 * running at once.
 */
#include "screens/suppliers/supplier_detail_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/common/doc_page.h"
#include "screens/common/party_parts.h"
#include "screens/common/record_sheet.h"
#include "screens/common/supplier_sheets.h"
#include "screens/screens.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/page_stack.h"
#include "widgets/paged.h"
#include "widgets/stock_kit.h"

namespace kasro {

SupplierDetailScreen::SupplierDetailScreen(QString uid, QWidget* parent)
    : PageFrame(QStringLiteral("Supplier"), parent), m_uid(std::move(uid)) {
    setObjectName(QStringLiteral("supplierDetail"));
    // The no-access body is added first; sync picks between it and the LiveView.
    m_stack = new QStackedLayout(body());
    m_noAccess = new _NoAccessBody(QStringLiteral("Suppliers"));
    m_stack->addWidget(m_noAccess);

    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto* card = new QWidget;
    auto* cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(0, 0, 0, 0);
    cardCol->setSpacing(10);
    const PartyHead head = partyHead(QStringLiteral("local_shipping"));
    m_name = head.name;
    m_phone = head.phone;
    cardCol->addLayout(head.row);
    cardCol->addWidget(new Divider);
    m_email = new InfoRow(QStringLiteral("Email"), QString());
    m_address = new InfoRow(QStringLiteral("Address"), QString());
    m_note = new InfoRow(QStringLiteral("Note"), QString());
    // The colour lambda reads m_supplier each time it is called: amber ink while the shop owes
    // money, teal otherwise.
    m_balance = new InfoRow(QStringLiteral("You owe"), QString(), true, [this] {
        return Money::owes(asDouble(m_supplier.value("balance", Json()))) ? AppColors::amberInk()
                                                                          : AppColors::teal800();
    });
    m_balance->setObjectName(QStringLiteral("balanceRow"));
    for (InfoRow* r : {m_email, m_address, m_note, m_balance}) cardCol->addWidget(r);
    col->addWidget(new AppCard(card, CardOptions{.insets = QMargins(16, 14, 16, 14)}));

    m_first = new QWidget;
    auto* first = new QHBoxLayout(m_first);
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(10);
    m_pay = new KitButton(QStringLiteral("Pay"), QStringLiteral("payments"),
                          [](const QWidget* c) { return doc_page::tall(filledButtonStyle(c), 48); });
    m_pay->setObjectName(QStringLiteral("paySupplier"));
    // Each button starts its coroutine detached, so the press handler returns at once.
    m_pay->setOnPressed([this] { startDetached(_pay()); });
    m_addStock = new KitButton(QStringLiteral("Add stock"), QStringLiteral("move_to_inbox"),
                               [](const QWidget*) { return doc_page::tall(amberButtonStyle(), 48); });
    m_addStock->setObjectName(QStringLiteral("supplierAddStock"));
    m_addStock->setOnPressed([this] { startDetached(_addStock()); });
    first->addWidget(m_pay, 1);
    first->addWidget(m_addStock, 1);
    col->addWidget(m_first);

    m_second = new QWidget;
    auto* second = new QHBoxLayout(m_second);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(10);
    m_edit = new KitButton(QStringLiteral("Edit"), QStringLiteral("edit"),
                           [](const QWidget* c) { return doc_page::tall(outlinedButtonStyle(c), 48); });
    m_edit->setObjectName(QStringLiteral("editSupplier"));
    m_edit->setOnPressed([this] { startDetached(_edit()); });
    m_delete = doc_page::deleteButton(QStringLiteral("Delete"));
    m_delete->setObjectName(QStringLiteral("deleteSupplier"));
    m_delete->setOnPressed([this] { startDetached(_delete()); });
    second->addWidget(m_edit, 1);
    second->addWidget(m_delete, 1);
    col->addWidget(m_second);

    m_ledgerHeader = new SectionHeader(QStringLiteral("Ledger"), nullptr, QMargins(2, 8, 2, 0));
    col->addWidget(m_ledgerHeader);
    QPointer<SupplierDetailScreen> self(this);
    // The ledger painter reads m_entries by index. An out-of-range index gets a static empty
    // object, so the returned reference stays valid.
    m_ledger =
        new LocalPager(0,
                       _LedgerTile::painter(
                           [this](int index) -> const Json& {
                               static const Json none = Json::object();
                               return index >= 0 && size_t(index) < m_entries.size() ? m_entries[size_t(index)] : none;
                           },
                           Session::instance().currency()),
                       [self](int index) {
                           if (self && self->actionOf(index) != EntryAction::none)
                               startDetached(self->_openEntry(index));
                       });
    col->addWidget(m_ledger);

    const QString path = QStringLiteral("/suppliers/") + m_uid + QStringLiteral("/ledger");
    // Each answer from the ledger path replaces the supplier record and the entries through
    // showLedger.
    m_view = new LiveView<Json>([path]() -> QCoro::Task<Json> { return ApiClient::instance().get(path); },
                                doc_page::scrollColumn(column, 720), [this](const Json& a) { showLedger(a); });
    m_stack->addWidget(m_view);
    // Rights follow the signed-in user.
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    retranslate();
    sync();
}

// Any label other than Email, Address or Note returns the balance row.
InfoRow* SupplierDetailScreen::row(const QString& label) const {
    if (label == QLatin1String("Email")) return m_email;
    if (label == QLatin1String("Address")) return m_address;
    if (label == QLatin1String("Note")) return m_note;
    return m_balance;
}

void SupplierDetailScreen::showLedger(const Json& answer) {
    // This is static so that the references field returns outlive the lambda call.
    static const Json none;
    // A non-object answer, or a missing key, yields the null none instead of throwing.
    const auto field = [&answer](const char* key) -> const Json& {
        if (!answer.is_object()) return none;
        const auto at = answer.find(key);
        return at == answer.end() ? none : *at;
    };
    m_supplier = asMap(field("supplier"));
    const Json& list = field("entries");
    m_entries = Json::array();
    if (list.is_array()) {
        auto& items = m_entries.get_ref<Json::array_t&>();
        items.reserve(list.size());
        // Entries are copied in reverse answer order, and non-object items are dropped. For
        // example, [a, 5, c] becomes [c, a].
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (it->is_object()) items.push_back(asMap(*it));
    }
    m_ledger->setCount(int(m_entries.size()));
    // retranslate runs again because the ledger header shows the new entry count.
    retranslate();
    sync();
}

SupplierDetailScreen::EntryAction SupplierDetailScreen::actionOf(int index) const {
    if (index < 0 || size_t(index) >= m_entries.size()) return EntryAction::none;
    const Json& e = m_entries[size_t(index)];
    const QString kind = asStr(e.value("kind", Json()));
    // Entries without a uid never act, whatever their kind.
    if (asStr(e.value("uid", Json())).isEmpty()) return EntryAction::none;
    const Session& s = Session::instance();
    if (kind == QLatin1String("purchase") && s.can(perm::purchases())) return EntryAction::openPurchase;
    // Only standalone payments can be deleted, and only by users with suppliers.delete; any other
    // payment row does nothing.
    if (kind == QLatin1String("payment") && asBool(e.value("standalone", Json())) &&
        s.can(QStringLiteral("suppliers.delete")))
        return EntryAction::deletePayment;
    return EntryAction::none;
}

void SupplierDetailScreen::retranslate() {
    const qint64 n = qint64(m_entries.size());
    // Automatic translation is turned off because the text below is already translated with the
    // count filled in.
    m_ledgerHeader->titleLabel()->setTranslated(false);
    m_ledgerHeader->titleLabel()->setText(
        n > 0 ? kasro::tr(QStringLiteral("Ledger ({count})"), Json{{"count", toStd(Fmt::number(double(n)))}})
              : kasro::tr(QStringLiteral("Ledger")));
}

void SupplierDetailScreen::sync() {
    Session& s = Session::instance();
    // Without the suppliers right, the no-access body replaces the whole view.
    m_stack->setCurrentWidget(s.can(perm::suppliers()) ? static_cast<QWidget*>(m_view) : m_noAccess);
    const Json none;
    m_name->setText(asStr(m_supplier.value("name", none)));
    const QString phone = asStr(m_supplier.value("phone", none)).trimmed();
    m_phone->setText(phone);
    // The phone, and each info row below, is hidden when its trimmed value is blank.
    m_phone->setVisible(!phone.isEmpty());
    for (const auto& [r, key] :
         {std::pair{m_email, "email"}, std::pair{m_address, "address"}, std::pair{m_note, "note"}}) {
        const QString value = asStr(m_supplier.value(key, none)).trimmed();
        r->setValue(value);
        r->setVisible(!value.isEmpty());
    }
    const double balance = asDouble(m_supplier.value("balance", none));
    // Below zero the supplier owes the shop: money paid in advance.
    m_balance->labelText()->setText(Money::owes(-balance) ? QStringLiteral("Paid in advance")
                                                          : QStringLiteral("You owe"));
    // The amount is shown unsigned; the label above carries the direction, so a balance of -250
    // shows 250 under "Paid in advance".
    m_balance->setValue(Fmt::money(std::fabs(balance), s.currency()));
    // update repaints the row so its colour lambda runs again with the new balance.
    m_balance->update();
    m_pay->setVisible(s.can(perm::suppliersAdd()));
    m_addStock->setVisible(mayOpenScreen(QStringLiteral("purchases.add")));
    // isVisibleTo checks against the row widget, so this works before the screen is shown. The row
    // hides when both of its buttons are hidden.
    m_first->setVisible(m_pay->isVisibleTo(m_first) || m_addStock->isVisibleTo(m_first));
    m_edit->setVisible(s.can(perm::suppliersEdit()));
    m_delete->setVisible(s.can(QStringLiteral("suppliers.delete")));
    m_second->setVisible(m_edit->isVisibleTo(m_second) || m_delete->isVisibleTo(m_second));
    // Delete stays disabled while a delete request is running.
    m_delete->setEnabled(!m_busy);
}

QCoro::Task<> SupplierDetailScreen::_pay() {
    // Nothing happens until a ledger answer has filled m_supplier.
    if (m_supplier.empty()) co_return;
    auto paying = paySupplierSheet(this, m_supplier);
    co_await paying;
}

QCoro::Task<> SupplierDetailScreen::_addStock() {
    // The purchase screen opens with this supplier preset.
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("purchases.add"), Json{{"supplier", toStd(m_uid)}});
    co_await std::move(opening);
}

QCoro::Task<> SupplierDetailScreen::_edit() {
    if (m_supplier.empty()) co_return;
    auto editing =
        editRecordSheet(this, QStringLiteral("/suppliers"), supplierFields(), QStringLiteral("Edit supplier"),
                        m_supplier, QStringLiteral("A supplier with purchases or payments is hidden instead."));
    co_await editing;
}

QCoro::Task<> SupplierDetailScreen::_delete() {
    if (m_busy) co_return;
    QPointer<SupplierDetailScreen> self(this);
    const QString title =
        kasro::tr(QStringLiteral("Delete {name}?"), Json{{"name", toStd(asStr(m_supplier.value("name", Json())))}});
    auto asking = confirmDialog(
        this, title,
        QStringLiteral("A supplier with purchases or payments is hidden instead, so the records stay correct."),
        QStringLiteral("Delete"), {.danger = true});
    const bool ok = co_await asking;
    // The checks run again after the dialog: the screen may have closed, the user may have
    // cancelled, or another delete may have started meanwhile.
    if (!self || !ok || m_busy) co_return;
    // Setting m_busy and syncing disables Delete for as long as the request runs.
    m_busy = true;
    sync();
    const QString path = QStringLiteral("/suppliers/") + m_uid;
    std::function<QCoro::Task<Json>()> request = [path] { return ApiClient::instance().del(path); };
    auto deleting = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await deleting;
    // If the screen was closed during the request, the coroutine stops without touching any
    // member.
    if (!self) co_return;
    m_busy = false;
    sync();
    // A failed call gives no answer; the page stays open and m_busy has already been cleared.
    if (!answer) co_return;
    // The server's "archived" flag decides which toast appears; either way the page then closes.
    showToast(this, asBool(asMap(*answer).value("archived", Json()))
                        ? QStringLiteral("It has history, so it was hidden instead.")
                        : QStringLiteral("Supplier deleted."));
    PageStack::closePage(this, true);
}

QCoro::Task<> SupplierDetailScreen::_deletePayment(int index) {
    if (m_busy || actionOf(index) != EntryAction::deletePayment) co_return;
    // The entry is copied so the dialog and the request keep it even if a reload replaces
    // m_entries.
    const Json entry = m_entries[size_t(index)];
    QPointer<SupplierDetailScreen> self(this);
    const QString message =
        kasro::tr(QStringLiteral("{amount} paid on {date} will be removed."),
                  Json{{"amount", toStd(Fmt::money(entry.value("credit", Json()), Session::instance().currency()))},
                       {"date", toStd(dayText(entry.value("date", Json())))}});
    auto asking = confirmDialog(this, QStringLiteral("Delete this payment?"), message, QStringLiteral("Delete"),
                                {.danger = true});
    const bool ok = co_await asking;
    if (!self || !ok || m_busy) co_return;
    m_busy = true;
    sync();
    // The payment's own uid forms the path, not the supplier's.
    const QString path = QStringLiteral("/supplier-payments/") + asStr(entry.value("uid", Json()));
    std::function<QCoro::Task<Json>()> request = [path] { return ApiClient::instance().del(path); };
    auto deleting = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await deleting;
    if (!self) co_return;
    m_busy = false;
    sync();
    if (answer) showToast(this, QStringLiteral("Payment deleted."));
}

QCoro::Task<> SupplierDetailScreen::_openEntry(int index) {
    // The action is worked out again at run time, so rights that changed since the tap are
    // respected.
    switch (actionOf(index)) {
        case EntryAction::openPurchase: {
            const QString uid = asStr(m_entries[size_t(index)].value("uid", Json()));
            QCoro::Task<QVariant> opening =
                openScreen(this, QStringLiteral("purchases.purchase"), Json{{"uid", toStd(uid)}});
            co_await std::move(opening);
            break;
        }
        case EntryAction::deletePayment: {
            auto deleting = _deletePayment(index);
            co_await deleting;
            break;
        }
        case EntryAction::none:
            break;
    }
}

}  // namespace kasro

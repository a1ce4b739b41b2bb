/*
 * Turns a CartModel bill into a stored sale or quotation. The checks run in a fixed order:
 * checkBill for quantities, prices, discount and total, then, for sales only, the serial check and
 * billPaid, which works out the amount paid now and enforces the udhaar right and a saved
 * customer. billProblem runs the same checks but returns the sentence instead of throwing, so a
 * screen can show it. submitBill runs them again, adds the permission checks, builds the request
 * body through bodyHead with the session's price and discount rights, and posts it through
 * billRoutes while a SavingMark locks the bill. billErrorText turns whatever was thrown into one
 * sentence.
 */
#include "app_state/bill_saving.h"

#include <cmath>

#include "app_state/halls.h"
#include "app_state/session.h"
#include "app_state/shop_kind.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/perms.h"
#include "core/record_views.h"
#include "core/records.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/store.h"

namespace kasro {

namespace bill_saving {

// Marks the bill as being saved for as long as the attempt runs.
class SavingMark {
public:
    // The constructor turns the bill's saving flag on and the destructor turns it off, so the flag
    // clears whether the awaited post returns or throws. Copying is deleted so no second mark can
    // clear the flag early.
    explicit SavingMark(std::shared_ptr<CartModel> bill) : m_bill(std::move(bill)) { m_bill->_setSaving(true); }
    ~SavingMark() { m_bill->_setSaving(false); }
    SavingMark(const SavingMark&) = delete;
    SavingMark& operator=(const SavingMark&) = delete;

private:
    std::shared_ptr<CartModel> m_bill;
};

// Read from the session at each call, so a change of user or rights applies to the next save.
BillBodyRights sessionRights() {
    const Session& s = Session::instance();
    return {s.can(perm::salePrice()), s.can(perm::saleDiscount())};
}

}  // namespace bill_saving

using namespace bill_saving;

// A negative discount fails in both modes. A percent discount only has to stay at or under 100. An
// amount discount is compared with the subtotal, which is before tax.
std::optional<QString> discountError(const CartModel& bill) {
    const double d = bill.discount();
    if (d < 0) return kasro::tr(QStringLiteral("The discount cannot be less than 0."));
    if (bill.discountPercent()) {
        if (d > 100) return kasro::tr(QStringLiteral("A discount cannot be more than 100%."));
        return std::nullopt;
    }
    const double sub = bill.subtotal();
    // A hair over the subtotal plus the cent's slack is still the same cent: compare with the double's slack.
    if (Money::above(d, sub + 1e-9)) {
        const QString currency = Session::instance().currency();
        return kasro::tr(QStringLiteral("The discount ({discount}) is more than the bill ({total})."),
                         Json{{"discount", Fmt::money(Json(d), currency)}, {"total", Fmt::money(Json(sub), currency)}});
    }
    return std::nullopt;
}

// Stops at the first failing line. The check !(qty > 0) also rejects a NaN quantity, which qty <=
// 0 would let through. The total uses the session's tax percent.
void checkBill(const CartModel& bill) {
    for (const CartLine& l : bill.lines()) {
        if (!(l.qty > 0))
            throw BillProblem(
                kasro::tr(QStringLiteral("The quantity of {name} must be more than 0."), Json{{"name", l.name}}));
        if (l.price < 0)
            throw BillProblem(
                kasro::tr(QStringLiteral("The price of {name} cannot be less than 0."), Json{{"name", l.name}}));
    }
    if (auto sentence = discountError(bill)) throw BillProblem(*sentence);
    if (bill.total(Session::instance().taxPercent()) < 0)
        throw BillProblem(kasro::tr(QStringLiteral("The bill total cannot be less than 0.")));
}

// "udhaar" gives 0. "partial" keeps the typed amount only when it leaves a due. Any other pay mode
// gives none, with no further checks. Example: total 500 and paid "200" gives 200, but paid "500"
// gives none, just like a bill paid in full. Any amount that is set, including 0, needs the udhaar
// right and a saved customer.
std::optional<double> billPaid(const CartModel& bill) {
    std::optional<double> amount;
    if (bill.payMode() == QLatin1String("udhaar")) {
        amount = 0;
    } else if (bill.payMode() == QLatin1String("partial")) {
        bool ok = false;
        const double paid = bill.paidText().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(paid) || paid < 0) throw BillProblem(QStringLiteral("Enter the amount paid."));
        // The one udhaar check, the store's too: a payment a cent or more below the total leaves a due.
        if (Money::leavesDue(paid, bill.total(Session::instance().taxPercent()))) amount = paid;
    }
    if (amount) {
        if (!Session::instance().can(perm::saleUdhaar()))
            throw BillProblem(QStringLiteral("The full amount must be paid. You cannot sell on udhaar."));
        if (!bill.customerUid()) throw BillProblem(QStringLiteral("Udhaar needs a saved customer. Choose or add one."));
    }
    return amount;
}

namespace bill_saving {
// Names the first line that tracks serials but has none that serialsIn can parse.
std::optional<QString> serialProblem(const CartModel& bill) {
    if (const auto line = bill.missingSerial())
        return kasro::tr(QStringLiteral("Enter the serial or IMEI number of {name}."), Json{{"name", line->name}});
    return std::nullopt;
}
}  // namespace bill_saving

// Quotations skip the serial and payment checks, as in submitBill. Unlike submitBill, this does
// not check for an empty bill or for permissions.
std::optional<QString> billProblem(const CartModel& bill) {
    try {
        checkBill(bill);
        if (!bill.quote()) {
            if (auto sentence = serialProblem(bill)) return sentence;
            billPaid(bill);
        }
    } catch (const BillProblem& problem) {
        return problem.message;
    }
    return std::nullopt;
}

// A null pointer or any other exception type falls through to the general message.
QString billErrorText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const BillProblem& problem) {
        return problem.message;
    } catch (const ApiException& failure) {
        return failure.message;
    } catch (...) {
    }
    return ApiException::generalMessage();
}

// One entry per cart line, in cart order. A price goes out only when the session holds the price
// right and the line's price differs from its list price; otherwise -1.0 is sent in its place. The
// batch uid is written only when the line has one.
Json billLines(const CartModel& bill, const BillBodyRights& rights) {
    Json out = Json::array();
    for (const CartLine& l : bill.lines()) {
        Json e = Json::object();
        const BillLineOut line(e);
        line.medicineUid() = l.uid;
        line.packSize() = l.lineSize;
        line.qty() = l.qty;
        line.price() = rights.price && l.priceSetByHand() ? l.price : -1.0;
        if (l.batchUid) line.batchUid() = *l.batchUid;
        out.push_back(std::move(e));
    }
    return out;
}

namespace bill_saving {
// Holds the fields that sales and quotations share. Without the discount right the amount is sent
// as 0, but the discount type is still sent. The customer uid is JSON null when the bill has no
// saved customer.
Json bodyHead(const CartModel& bill, const QString& uid, const BillBodyRights& rights) {
    Json b = Json::object();
    const SaleBodyOut out(b);
    out.uid() = uid;
    out.customerUid() = bill.customerUid() ? Json(*bill.customerUid()) : Json();
    out.customerName() = bill.customerName().trimmed();
    out.customerPhone() = bill.customerPhone().trimmed();
    out.lines() = billLines(bill, rights);
    out.discount() = rights.discount ? bill.discount() : 0.0;
    out.discountType() = bill.discountPercent() ? "percent" : "amount";
    out.note() = bill.note().trimmed();
    return b;
}
}  // namespace bill_saving

// paid is null when the bill is paid in full. The account code is cleared for udhaar. Room and
// table are sent only when takesTable holds, and the order type only when the kitchen feature is
// on.
Json saleBody(const CartModel& bill, const QString& uid, std::optional<double> paid, const BillBodyRights& rights,
              bool takesTable, bool kitchen) {
    Json b = bodyHead(bill, uid, rights);
    const SaleBodyOut out(b);
    out.paid() = paid ? Json(*paid) : Json();
    out.method() = bill.method();
    out.accountCode() = bill.payMode() == QLatin1String("udhaar") ? QString() : bill.account();
    if (takesTable) {
        out.roomName() = bill.room();
        out.tableName() = bill.table();
    }
    out.orderType() = kitchen ? bill.orderType() : QString();
    out.extras() = bill.extras();
    return b;
}

Json quotationBody(const CartModel& bill, const QString& uid, const BillBodyRights& rights) {
    return bodyHead(bill, uid, rights);
}

// A single function-local instance. Tests can replace its post member to send bodies somewhere
// other than the data client.
BillRoutes& billRoutes() {
    // The routed calls: "/sales" and "/quotations" are the local router's.
    static BillRoutes routes{
        [](QString path, Json body) { return ApiClient::instance().post(std::move(path), std::move(body)); }};
    return routes;
}

// An empty bill fails before any other check. A quotation gets a fresh uid on each attempt. A sale
// keeps its ref across attempts, and because CartModel::_changed drops the ref on any edit, a
// retry of an unchanged bill sends the same uid while an edited bill gets a new one.
QCoro::Task<BillSaved> submitBill(std::shared_ptr<CartModel> bill) {
    if (bill->isEmpty()) throw BillProblem(QStringLiteral("Add products first."));
    checkBill(*bill);
    const Session& session = Session::instance();
    const BillBodyRights rights = sessionRights();
    if (bill->quote()) {
        if (!session.can(perm::quotationsAdd())) throw BillProblem(QStringLiteral("You cannot make quotations."));
        const Json body = quotationBody(*bill, Repo::newUid(), rights);
        // The mark is taken after the body is built and lasts until the coroutine ends, so the
        // bill cannot change while the post is awaited.
        SavingMark mark(bill);
        auto saving = billRoutes().post(QStringLiteral("/quotations"), body);
        const Json answer = asMap(co_await std::move(saving));
        co_return BillSaved{true, asStr(answer.value("uid", Json())), asStr(answer.value("no", Json())), Json()};
    }
    if (!session.can(perm::salesAdd())) throw BillProblem(QStringLiteral("You cannot make sales."));
    if (auto sentence = serialProblem(*bill)) throw BillProblem(*sentence);
    const std::optional<double> paid = billPaid(*bill);
    // Computed before the post so the fallback receipt below can show it without reading the bill
    // again.
    const double total = bill->total(session.taxPercent());
    if (!bill->ref()) bill->_setRef(Repo::newUid());
    // A table is sent only when the bill names one, halls exist and the order type takes a table.
    const bool takesTable = !bill->table().isEmpty() && !saleHalls().empty() && orderTakesTable(bill->orderType());
    const Json body = saleBody(*bill, *bill->ref(), paid, rights, takesTable, hasFeature(QStringLiteral("kitchen")));

    SavingMark mark(bill);
    auto saving = billRoutes().post(QStringLiteral("/sales/receipt"), body);
    const Json answer = co_await std::move(saving);
    const SaleSaved saved(answer);
    const QString uid = asStr(saved.uid());
    const QString no = asStr(saved.no());
    Json sale = saved.sale();
    if (!sale.is_object()) {
        // Stored, but its detail could not be read back: the receipt shows what the bill knew.
        sale = Json::object();
        const SaleDocOut doc(sale);
        doc.uid() = uid;
        doc.ref() = no;
        doc.total() = total;
        doc.items() = Json::array();
    }
    co_return BillSaved{false, uid, no, sale};
}

}  // namespace kasro

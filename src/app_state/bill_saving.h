// The last step of a sale: the checks a bill must pass, the amount paid now, and the one road from a
// bill to the store, as a sale (POST "/sales") or a quotation (POST "/quotations").
#pragma once

#include <QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "app_state/cart_model.h"
#include "core/json.h"

namespace kasro {

// A bill that cannot be saved, with the sentence for the user; nothing was sent.
class BillProblem : public std::exception {
public:
    explicit BillProblem(QString message) : message(std::move(message)), m_what(this->message.toStdString()) {}
    const char* what() const noexcept override { return m_what.c_str(); }
    QString message;

private:
    std::string m_what;
};

// What a successful save stored.
struct BillSaved {
    bool quote = false;
    QString uid;
    QString no;
    Json sale;  // the stored sale read back; null for a quotation
};

// Raises BillProblem for the first failed check of quantities, prices, discount and total.
void checkBill(const CartModel& bill);
// The discount's sentence (translated), or none.
std::optional<QString> discountError(const CartModel& bill);
// The amount paid now, or none when the bill is paid in full; raises BillProblem.
std::optional<double> billPaid(const CartModel& bill);
// The sentence of the first problem the checks, the serial check and billPaid would raise, or none.
std::optional<QString> billProblem(const CartModel& bill);
// The message of a BillProblem or an ApiException; any other error reads as the general sentence.
QString billErrorText(const std::exception_ptr& error);

// The request bodies, from the bill as it is (pure; the rights and features are given).
struct BillBodyRights {
    bool price = false;     // sale.price
    bool discount = false;  // sale.discount
};
Json billLines(const CartModel& bill, const BillBodyRights& rights);
Json saleBody(const CartModel& bill, const QString& uid, std::optional<double> paid, const BillBodyRights& rights,
              bool takesTable, bool kitchen);
Json quotationBody(const CartModel& bill, const QString& uid, const BillBodyRights& rights);

// Where the bodies go: the data client by default; tests point it at the store.
struct BillRoutes {
    std::function<QCoro::Task<Json>(QString path, Json body)> post;
};
BillRoutes& billRoutes();

// Saves the bill. Fails with BillProblem (nothing sent) or ApiException (the store refused or failed).
// While it runs the bill is marked as being saved: nothing changes it until the attempt ends.
QCoro::Task<BillSaved> submitBill(std::shared_ptr<CartModel> bill);

}  // namespace kasro

// Customers: the customer records, their balances and ledgers, and the payments received from them.
// Also the reading of a customer's or supplier's form body, which the suppliers family shares.
#pragma once

#include <QString>
#include <optional>

#include "data/repo.h"

namespace kasro {

struct CustomersRepo : RepoFrame {
    // This family's rows of the local router (data/local_api.h).
    static std::vector<Route> routes();
    // The customer list's filters: the router's query keys "filter", "q", "limit", "offset".
    struct CustomersQuery : PageQuery {
        QString filter;  // "udhaar": only those who owe, the largest balance first; else all by name
        QString q;
        bool count = true;

        static CustomersQuery read(const Query& query);
    };
    // The payment list's filters: the router's query keys "customer", "from", "to", "limit", "offset".
    struct PaymentsQuery : PageQuery {
        QString customer;
        QString from;
        QString to;
        bool count = true;

        static PaymentsQuery read(const Query& query);
    };

    // ---- a party's form body (pure, any thread) ----
    // The record to store from a customer or supplier body: name (required), phone, email (only with
    // email, for suppliers), address, opening_balance (2 decimals), note, active 1. Texts are trimmed.
    static Json _party(const Json& body, bool email = false);

    // ---- customers (worker only) ----
    static Json customersPage(Db& db, const CustomersQuery& query);
    static Json customers(Db& db, CustomersQuery query);
    static Json customer(Db& db, const QString& uid);
    // {customer, entries}: the opening balance, sales and payments in date order with a running balance.
    static Json ledger(Db& db, const QString& uid);
    // A new customer without a uid, else a change of the customer with that uid; answers {uid}.
    static Json saveCustomer(Db& db, const Json& body, const std::optional<QString>& uid);
    // Archives a customer with history, deletes one without: {deleted, archived}.
    static Json deleteCustomer(Db& db, const QString& uid);

    // ---- payments received (worker only) ----
    static Json paymentsPage(Db& db, const PaymentsQuery& query);
    static Json payments(Db& db, PaymentsQuery query);
    static Json payment(Db& db, const QString& uid);
    static Json addPayment(Db& db, const Json& body);
    static Json deletePayment(Db& db, const QString& uid);
};

}  // namespace kasro

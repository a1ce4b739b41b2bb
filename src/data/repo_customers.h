// Customers: the customer records, their balances and ledgers, and the payments received from them.
// Also the reading of a customer's or supplier's form body, which the suppliers family shares.
#pragma once

#include <QString>

#include "data/repo.h"

namespace kasro {

struct CustomersRepo : RepoFrame {
    // ---- a party's form body (pure, any thread) ----
    // The record to store from a customer or supplier body: name (required), phone, email (only with
    // email, for suppliers), address, opening_balance (2 decimals), note, active 1. Texts are trimmed.
    static Json _party(const Json& body, bool email = false);
};

}  // namespace kasro

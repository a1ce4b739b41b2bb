// The one home of money comparisons: amounts are stored to the cent, and a difference smaller than
// a cent (the slack of doubles, 0.009) is no difference. Every comparison of amounts goes through
// here, also the SQL written by the store, so that "owes", "paid in full" and "the same amount"
// mean the same on every screen and in every statement.
#pragma once

#include <QString>
#include <cmath>

#include "core/rounding.h"

namespace kasro::Money {

// A hair under one cent: differences up to this are the same amount.
inline constexpr double kSlack = 0.009;
// The same slack as SQL text, for statements the store writes.
inline constexpr const char* kSlackSql = "0.009";

// The two amounts are the same to the cent.
inline bool same(double a, double b) { return std::fabs(a - b) <= kSlack; }
// The amount is more than nothing: a balance or a due that is owed.
inline bool owes(double amount) { return amount > kSlack; }
// a is more than b by at least a cent.
inline bool above(double a, double b) { return a > b + kSlack; }
// A payment below the total leaves an unpaid part (udhaar): the one check of the bill and the store.
inline bool leavesDue(double paid, double total) { return above(total, paid); }

// Enough in the account: the balance covers the amount to the cent, both read as stored (rounded to
// the cent). The one rule of the store's refusal and of every "Not enough" a form shows first.
inline bool covers(double balance, double amount) { return !above(round2(amount), round2(balance)); }
// Below zero as shown at two decimals: -0.005 reads "-0.01", -0.004 reads "0.00" (the red figures).
inline bool negative(double amount) { return round2(amount) < 0; }

// Half a cent, less the slack of doubles (30.005 - 30 is a hair over 0.005, 30 - 29.995 a hair under).
inline constexpr double kHalfCent = 0.005 - 1e-9;
// Closer than half a cent: prices (kept to 4 decimals) that read alike at two decimals.
inline bool alike(double a, double b) { return std::fabs(a - b) < kHalfCent; }

// SQL: the expression is owed ("<expr> > 0.009").
inline QString sqlOwes(const QString& expr) { return expr + QStringLiteral(" > ") + QLatin1String(kSlackSql); }

}  // namespace kasro::Money

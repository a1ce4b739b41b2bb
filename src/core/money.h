// The one home of money comparisons: amounts are stored to the cent, and a difference smaller than
// a cent (the slack of doubles, 0.009) is no difference. Every comparison of amounts goes through
// here, also the SQL written by the store, so that "owes", "paid in full" and "the same amount"
// mean the same on every screen and in every statement.
#pragma once

#include <QString>
#include <cmath>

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

// SQL: the expression is owed ("<expr> > 0.009").
inline QString sqlOwes(const QString& expr) { return expr + QStringLiteral(" > ") + QLatin1String(kSlackSql); }

}  // namespace kasro::Money

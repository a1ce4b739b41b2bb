// Reports: the dashboard, the period report with its totals and best sellers, rush hours, dead stock and
// the items-sold table; and applying a page of the shared product list pulled from the service.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "data/repo.h"

namespace kasro {

struct ReportsRepo : RepoFrame {
    // This family's rows of the local router (data/local_api.h).
    static std::vector<Route> routes();
    // The items-sold table's filters: the router's query keys "from", "to", "category", "medicine", "q",
    // and `all` when "filter" is "all" (products that moved without selling are listed too).
    struct ItemsQuery {
        bool all = false;
        QString category;
        QString from;
        QString medicine;
        QString q;
        QString to;

        static ItemsQuery read(const Query& query);
    };

    // ---- figures (worker only; each answer is one read, so its figures agree) ----
    // days: 7, 30 or 90; any other number answers for 30.
    static Json dashboard(Db& db, qint64 days);
    // from/to: day keys; anything else leaves that end of the range open.
    static Json report(Db& db, const QString& from, const QString& to);
    // Exactly 24 rows, hour 0 to 23.
    static Json peakHours(Db& db, const QString& from, const QString& to);
    // days: 60 when none, kept within 7..730.
    static Json deadStock(Db& db, std::optional<qint64> days);
    static Json salesItems(Db& db, const ItemsQuery& query);

    // The tables and triggers of each whole month's kept sales sums, made anew and empty (any made before
    // are dropped first); the first read that covers a month fills it.
    static QStringList soldMonthsSchema();

    // The figures of the bills of a period: their number, their totals and the cost of the goods sold.
    struct Bills {
        qint64 n = 0;
        double revenue = 0;
        double discount = 0;
        double tax = 0;
    };
    static Json _totalsOf(const Bills& bills, double cogs);
    // Totals over sales dated in [start, end).
    static Json _periodTotals(Db& db, const QString& start, const QString& end);
    // The sales dated in [start, end) and their sold lines added up in one pass: the bills' figures and
    // each day's, days in order; the lines' cost, and each product's and each category's quantity,
    // revenue and profit, best revenue first.
    struct SoldWalk {
        struct Figures {
            QString key;  // the product's uid or the category's name
            double qty = 0;
            double revenue = 0;
            double profit = 0;
        };
        struct Day {
            QString day;
            qint64 bills = 0;
            double total = 0;
        };
        Bills bills;
        std::vector<Day> days;
        double cost = 0;
        std::vector<Figures> products;
        std::vector<Figures> categories;
    };
    static SoldWalk _soldWalk(Db& db, const QString& start, const QString& end);
    // The first `limit` best sellers of a walk that are still in the shop.
    static Json _bestOf(Db& db, const SoldWalk& sold, qint64 limit);
    // The best sellers of sales dated in [start, end), by revenue.
    static Json _topMedicines(Db& db, const QString& start, const QString& end, qint64 limit);

    // ---- the shared product list (worker only) ----
    // Stores one pulled page in one transaction straight on the connection: the shared tables have no
    // change triggers and are not the shop's own records, so no gate, no change signal. A failing
    // statement rolls the whole page back and reaches the caller.
    static void applyCatalog(Db& db, const Json& categories, const Json& medicines);

    // Runs fn() inside one read transaction, so several statements read the same state of the file.
    template <class F>
    static auto _read(Db& db, F&& fn) -> decltype(fn()) {
        if (db.inTransaction()) return fn();
        db.exec(QStringLiteral("BEGIN"));
        try {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                db.exec(QStringLiteral("COMMIT"));
            } else {
                auto result = fn();
                db.exec(QStringLiteral("COMMIT"));
                return result;
            }
        } catch (...) {
            try {
                db.exec(QStringLiteral("ROLLBACK"));
            } catch (...) {  // the error that got here is the one to report
            }
            throw;
        }
    }
};

}  // namespace kasro

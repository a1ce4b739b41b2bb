/*
 * Turns a role and its stored grant list into the list of right names it holds, from a fixed
 * catalogue of areas with their actions plus selling extras and cost viewing. all() flattens the
 * catalogue into names such as "customers" and "customers.edit", and every other result is sorted
 * into that order. clean() filters any list down to known names and adds each action's area;
 * effective() and defaultCashier() both finish through it. areas() and extras() give the same keys
 * with labels.
 */
#include "rights.h"

#include <QSet>

namespace kasro::service::rights {

namespace {

struct Area {
    const char* name;
    QStringList actions;
};

const std::vector<Area>& catalogue() {
    static const std::vector<Area> list{
        {"sales", {"add", "delete"}},
        {"quotations", {"add", "delete"}},
        {"customers", {"add", "edit", "delete"}},
        {"medicines", {"add", "edit", "delete"}},
        {"inventory", {"edit"}},
        {"purchases", {"add", "delete"}},
        {"suppliers", {"add", "edit", "delete"}},
        {"reports", {}},
        {"accounts", {"add", "edit", "delete"}},
    };
    return list;
}

const QStringList kSelling{QStringLiteral("sale.price"), QStringLiteral("sale.discount"),
                           QStringLiteral("sale.udhaar")};

}  // namespace

const std::vector<Labelled>& areas() {
    static const std::vector<Labelled> list{
        {"sales", "Sales and new sale"},
        {"quotations", "Quotations"},
        {"customers", "Customers and payments"},
        {"medicines", "Medicines and categories"},
        {"inventory", "Inventory and stock"},
        {"purchases", "Purchases"},
        {"suppliers", "Suppliers"},
        {"reports", "Reports and profit"},
        {"accounts", "Accounts, expenses and financial statements"},
    };
    return list;
}

const std::vector<Labelled>& extras() {
    static const std::vector<Labelled> list{
        {"sale.price", "Change the selling price on a bill"},
        {"sale.discount", "Give a discount on a bill"},
        {"sale.udhaar", "Sell on udhaar (unpaid amount)"},
        {"cost.view", "See cost price, stock value and profit"},
    };
    return list;
}

// Built once on first call: each area is followed by its actions (sales, sales.add, sales.delete,
// then quotations…), and the four extras come last.
const QStringList& all() {
    static const QStringList names = [] {
        QStringList out;
        for (const Area& a : catalogue()) {
            out << QString::fromLatin1(a.name);
            for (const QString& act : a.actions) out << QString::fromLatin1(a.name) + QLatin1Char('.') + act;
        }
        out << kSelling << QStringLiteral("cost.view");
        return out;
    }();
    return names;
}

bool isArea(const QString& name) {
    for (const Area& a : catalogue())
        if (name == QLatin1String(a.name)) return true;
    return false;
}

// Unknown names are dropped and duplicates collapse in the set; a kept action also keeps its area,
// so ["customers.edit"] gives ["customers", "customers.edit"], while "sale.price" adds nothing
// more because "sale" is no area. The result follows all() order, not input order.
QStringList clean(const QStringList& names) {
    QSet<QString> kept;
    for (const QString& n : names) {
        if (!all().contains(n)) continue;
        kept.insert(n);
        const qsizetype dot = n.indexOf(QLatin1Char('.'));
        if (dot > 0 && isArea(n.left(dot))) kept.insert(n.left(dot));
    }
    QStringList out;
    for (const QString& n : all())
        if (kept.contains(n)) out << n;
    return out;
}

// An entry naming an area yields the area and its actions except delete, so "customers" gives
// customers, customers.add and customers.edit; other entries add nothing. The selling extras are
// added even for an empty list.
QStringList defaultCashier(const QStringList& list) {
    QStringList out;
    for (const QString& entry : list) {
        for (const Area& a : catalogue()) {
            if (entry != QLatin1String(a.name)) continue;
            out << entry;
            for (const QString& act : a.actions)
                if (act != QLatin1String("delete")) out << entry + QLatin1Char('.') + act;
        }
    }
    out << kSelling;
    return clean(out);
}

// A list counts as explicit rights once any entry holds a dot. A manager gets every right unless
// it has such a list. A cashier with bare areas gets the cashier default. Any other role, or a
// non-owner with no list, gets nothing.
QStringList effective(const QString& role, const std::optional<QStringList>& grants) {
    if (role == QLatin1String("owner")) return all();
    const bool dotted =
        grants && std::any_of(grants->begin(), grants->end(), [](const QString& g) { return g.contains('.'); });
    if (role == QLatin1String("manager")) return grants && dotted ? clean(*grants) : all();
    if (!grants) return {};
    if (dotted) return clean(*grants);
    if (role == QLatin1String("cashier")) return defaultCashier(*grants);
    return {};
}

// Only the part before the first dot is renamed, so "categories.add" becomes "medicines.add";
// other names pass through unchanged.
QString normalize(const QString& name) {
    if (name == QLatin1String("categories")) return QStringLiteral("medicines");
    if (name.startsWith(QLatin1String("categories.")))
        return QStringLiteral("medicines") + name.mid(name.indexOf(QLatin1Char('.')));
    return name;
}

}  // namespace kasro::service::rights

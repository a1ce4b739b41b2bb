// The catalogue of permission names, the effective rights of a role and grant list, and the removal
// of cost fields from answers. Static and pure: the router and the local service share it.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "core/json_fwd.h"

namespace kasro {

// The permission names as code spells them: Session::can(perm::salesAdd()), a screen row's
// permission, a route's gate. Perms::all() is the catalogue these come from.
namespace perm {
inline QString sales() { return QStringLiteral("sales"); }
inline QString salesAdd() { return QStringLiteral("sales.add"); }
inline QString quotations() { return QStringLiteral("quotations"); }
inline QString quotationsAdd() { return QStringLiteral("quotations.add"); }
inline QString salesDelete() { return QStringLiteral("sales.delete"); }
inline QString quotationsDelete() { return QStringLiteral("quotations.delete"); }
inline QString customers() { return QStringLiteral("customers"); }
inline QString customersAdd() { return QStringLiteral("customers.add"); }
inline QString medicines() { return QStringLiteral("medicines"); }
inline QString medicinesAdd() { return QStringLiteral("medicines.add"); }
inline QString medicinesEdit() { return QStringLiteral("medicines.edit"); }
inline QString inventory() { return QStringLiteral("inventory"); }
inline QString purchases() { return QStringLiteral("purchases"); }
inline QString suppliers() { return QStringLiteral("suppliers"); }
inline QString suppliersAdd() { return QStringLiteral("suppliers.add"); }
inline QString suppliersEdit() { return QStringLiteral("suppliers.edit"); }
inline QString categories() { return QStringLiteral("categories"); }
inline QString accounts() { return QStringLiteral("accounts"); }
inline QString accountsAdd() { return QStringLiteral("accounts.add"); }
inline QString accountsEdit() { return QStringLiteral("accounts.edit"); }
inline QString accountsDelete() { return QStringLiteral("accounts.delete"); }
inline QString reports() { return QStringLiteral("reports"); }
inline QString salePrice() { return QStringLiteral("sale.price"); }
inline QString saleDiscount() { return QStringLiteral("sale.discount"); }
inline QString saleUdhaar() { return QStringLiteral("sale.udhaar"); }
}  // namespace perm

// The role as shown: Owner, Manager, Cashier (translated), "User" for none, else the code capitalised.
QString roleLabel(const QString& role);

class Perms {
public:
    Perms() = delete;

    struct Area {
        QString name;
        QString label;  // English; screens translate it
        QStringList actions;
    };
    struct Extra {
        QString name;
        QString label;
    };

    // The nine areas in catalogue order, with their labels and actions.
    static const std::vector<Area>& areas();
    // The four extra rights about selling and costs.
    static const std::vector<Extra>& extras();
    // The 32 names in catalogue order: each area, its actions, then the extra rights.
    static const QStringList& all();
    // The actions of one area; empty for a name that is no area.
    static QStringList actions(const QString& area);
    static bool isArea(const QString& name);

    // The old area name "categories" stands for "medicines" (also in front of an action).
    static QString normalize(const QString& name);
    // The names a role holds; grants is none when the user has no grant list at all, which differs
    // from an empty list.
    static QStringList effective(const QString& role, const std::optional<QStringList>& grants);
    // A cashier's names for a list of areas: each area with its add and edit actions, then the three
    // selling rights.
    static QStringList defaultCashier(const QStringList& areaNames);
    // The known names with the areas of their actions, in catalogue order.
    static QStringList clean(const QStringList& names);
    // A deep copy without the cost fields, for users who may not see costs.
    static Json stripCost(const Json& value);
    // The same in place: a long answer loses its cost fields without being copied.
    static void dropCost(Json& value);
    // The grant list of a user map's "perms": its elements as texts, none when it is not a list.
    static std::optional<QStringList> grantsOf(const Json& perms);
};

}  // namespace kasro

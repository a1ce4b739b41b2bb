/*
 * Builds the permission catalogue from two fixed tables, areas with their actions and extra
 * rights, and derives all() from them once. effective turns a role and a grant list into final
 * names, using clean and defaultCashier, and every result follows catalogue order. dropCost walks
 * a JSON answer and erases cost keys at any depth, and stripCost applies it to a copy.
 */
#include "core/perms.h"

#include <QSet>
#include <algorithm>
#include <array>
#include <string_view>

#include "core/json.h"
#include "core/records.h"
#include "core/tr.h"

namespace kasro {

QString roleLabel(const QString& role) {
    if (role == QLatin1String("owner")) return kasro::tr(QStringLiteral("Owner"));
    if (role == QLatin1String("manager")) return kasro::tr(QStringLiteral("Manager"));
    if (role == QLatin1String("cashier")) return kasro::tr(QStringLiteral("Cashier"));
    // The empty role's "User" is returned untranslated. Any other unknown code is capitalised, so
    // "auditor" becomes "Auditor".
    if (role.isEmpty()) return QStringLiteral("User");
    return role.left(1).toUpper() + role.mid(1);
}

namespace {

const QString kDelete = QStringLiteral("delete");

QStringList sellingRights() {
    return {QStringLiteral("sale.price"), QStringLiteral("sale.discount"), QStringLiteral("sale.udhaar")};
}

// One dotted name makes the list a detailed one that is used as it stands. A list of area names
// alone is expanded by defaultCashier instead.
bool hasDotted(const QStringList& names) {
    for (const QString& n : names)
        if (n.contains(QLatin1Char('.'))) return true;
    return false;
}

// Compared as the keys are stored: an answer of thousands of records is checked without a text
// conversion per field.
bool isCostKey(const std::string& key) {
    // The match is exact and case-sensitive, so a key such as "unit_cost" stays.
    static constexpr std::array<std::string_view, 7> keys{"cost", "value",  "stock_value", "expired_value",
                                                          "cogs", "profit", "margin"};
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

const std::vector<Perms::Area>& Perms::areas() {
    static const std::vector<Area> list{
        {QStringLiteral("sales"), QStringLiteral("Sales and new sale"), {QStringLiteral("add"), kDelete}},
        {QStringLiteral("quotations"), QStringLiteral("Quotations"), {QStringLiteral("add"), kDelete}},
        {QStringLiteral("customers"),
         QStringLiteral("Customers and payments"),
         {QStringLiteral("add"), QStringLiteral("edit"), kDelete}},
        {QStringLiteral("medicines"),
         QStringLiteral("Medicines and categories"),
         {QStringLiteral("add"), QStringLiteral("edit"), kDelete}},
        {QStringLiteral("inventory"), QStringLiteral("Inventory and stock"), {QStringLiteral("edit")}},
        {QStringLiteral("purchases"), QStringLiteral("Purchases"), {QStringLiteral("add"), kDelete}},
        {QStringLiteral("suppliers"),
         QStringLiteral("Suppliers"),
         {QStringLiteral("add"), QStringLiteral("edit"), kDelete}},
        {QStringLiteral("reports"), QStringLiteral("Reports and profit"), {}},
        {QStringLiteral("accounts"),
         QStringLiteral("Accounts, expenses and financial statements"),
         {QStringLiteral("add"), QStringLiteral("edit"), kDelete}},
    };
    return list;
}

const std::vector<Perms::Extra>& Perms::extras() {
    static const std::vector<Extra> list{
        {QStringLiteral("sale.price"), QStringLiteral("Change the selling price on a bill")},
        {QStringLiteral("sale.discount"), QStringLiteral("Give a discount on a bill")},
        {QStringLiteral("sale.udhaar"), QStringLiteral("Sell on udhaar (unpaid amount)")},
        {QStringLiteral("cost.view"), QStringLiteral("See cost price, stock value and profit")},
    };
    return list;
}

const QStringList& Perms::all() {
    // Built once on the first call. It runs sales, sales.add, sales.delete, quotations, and so on:
    // 9 areas plus 19 actions plus 4 extras make 32 names.
    static const QStringList list = [] {
        QStringList out;
        for (const Area& a : areas()) {
            out << a.name;
            for (const QString& act : a.actions) out << a.name + QLatin1Char('.') + act;
        }
        for (const Extra& e : extras()) out << e.name;
        return out;
    }();
    return list;
}

QStringList Perms::actions(const QString& area) {
    for (const Area& a : areas())
        if (a.name == area) return a.actions;
    return {};
}

bool Perms::isArea(const QString& name) {
    for (const Area& a : areas())
        if (a.name == name) return true;
    return false;
}

QString Perms::normalize(const QString& name) {
    static const QString old = QStringLiteral("categories");
    if (name == old) return QStringLiteral("medicines");
    // "categories.add" becomes "medicines.add". The dot is required, so "categoriesX" stays
    // unchanged.
    if (name.startsWith(old + QLatin1Char('.'))) return QStringLiteral("medicines") + name.mid(old.size());
    return name;
}

QStringList Perms::clean(const QStringList& names) {
    const QStringList& known = all();
    QSet<QString> kept;
    // The set drops names outside the catalogue and collapses duplicates.
    for (const QString& n : names)
        if (known.contains(n)) kept.insert(n);
    // The loop runs over a snapshot, so areas inserted into kept do not disturb it.
    const QSet<QString> granted = kept;
    for (const QString& n : granted) {
        const qsizetype dot = n.indexOf(QLatin1Char('.'));
        if (dot < 0) continue;
        const QString area = n.left(dot);
        // Extras such as "sale.price" have the prefix "sale", which is no area, so no area is
        // added for them. ["customers.add"] gains "customers".
        if (isArea(area)) kept.insert(area);
    }
    QStringList out;
    // The output follows catalogue order, not input order.
    for (const QString& n : known)
        if (kept.contains(n)) out << n;
    return out;
}

QStringList Perms::defaultCashier(const QStringList& areaNames) {
    QStringList names;
    for (const QString& entry : areaNames) {
        // Dotted names and extras in the input are skipped here, and the selling rights are always
        // added afterwards.
        if (!isArea(entry)) continue;
        names << entry;
        // Delete is never granted by this path. ["sales","reports"] yields sales, sales.add,
        // reports, sale.price, sale.discount, sale.udhaar.
        for (const QString& act : actions(entry))
            if (act != kDelete) names << entry + QLatin1Char('.') + act;
    }
    names << sellingRights();
    return clean(names);
}

QStringList Perms::effective(const QString& role, const std::optional<QStringList>& grants) {
    // Owner ignores grants. Manager gets everything unless its grants hold a dotted name. Other
    // roles with no list at all get nothing.
    if (role == QLatin1String("owner")) return all();
    const bool dotted = grants && hasDotted(*grants);
    if (role == QLatin1String("manager")) return dotted ? clean(*grants) : all();
    if (!grants) return {};
    if (dotted) return clean(*grants);
    // A cashier with an empty list is not dotted, so it still receives the three selling rights.
    // Any other role with an undotted list gets nothing.
    if (role == QLatin1String("cashier")) return defaultCashier(*grants);
    return {};
}

Json Perms::stripCost(const Json& value) {
    // Works on a copy, so the caller's value keeps its cost fields.
    Json out = value;
    dropCost(out);
    return out;
}

void Perms::dropCost(Json& value) {
    if (value.is_array()) {
        for (Json& e : value) dropCost(e);
        return;
    }
    if (!value.is_object()) return;
    // erase returns the next iterator, so the iterator advances only in the else branch. A cost
    // key's whole subtree goes, and other values are searched further down.
    auto& fields = value.get_ref<Json::object_t&>();
    for (auto it = fields.begin(); it != fields.end();) {
        if (isCostKey(it->first)) {
            it = fields.erase(it);
        } else {
            dropCost(it->second);
            ++it;
        }
    }
}

std::optional<QStringList> Perms::grantsOf(const Json& perms) {
    // Anything but an array, null included, gives none, which effective treats differently from an
    // empty list.
    if (!perms.is_array()) return std::nullopt;
    QStringList out;
    for (const Json& e : perms) out << textOf(e);
    return out;
}

}  // namespace kasro

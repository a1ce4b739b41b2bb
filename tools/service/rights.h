// Role grants turned into rights, by the same rules the app applies on the device. Kept behind this small
// interface so that it can be pointed at the app's shared permission rules.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kasro::service::rights {

// Every right name in catalogue order.
const QStringList& all();
// Known names only, with the areas of their actions, in catalogue order.
QStringList clean(const QStringList& names);
// A cashier's rights for a list of bare areas.
QStringList defaultCashier(const QStringList& areas);
// The effective rights of a role and its grant list (none: the role has no list).
QStringList effective(const QString& role, const std::optional<QStringList>& grants);
// "categories" is the old name of "medicines".
QString normalize(const QString& name);
bool isArea(const QString& name);
// The catalogue areas and extras with their labels, as the roles page reads them.
struct Labelled {
    const char* key;
    const char* label;
};
const std::vector<Labelled>& areas();
const std::vector<Labelled>& extras();

}  // namespace kasro::service::rights

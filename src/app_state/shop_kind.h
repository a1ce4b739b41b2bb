// The shop's kind of business as this device holds it: the feature test, saving and refreshing.
#pragma once

#include <QCoroTask>
#include <QString>

namespace kasro {

// Set once the kind was asked of the service in this run (also when the request failed).
extern bool bizKindRefreshed;

// kindHasFeature of the shop's current kind.
bool hasFeature(const QString& feature);
// Online: the service first, then the setting. Offline: a shop-profile save. Fails with the
// service's error, leaving the kind as it was.
QCoro::Task<> saveBizKind(QString kind);
// Takes the kind over from the service, once per run unless forced; never fails. A kind changed
// here and not sent yet stands.
QCoro::Task<> refreshBizKind(bool force = false);

}  // namespace kasro

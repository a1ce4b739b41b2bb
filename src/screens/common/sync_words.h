// How the synchronisation state reads in the shell: short state, one-line status, icon and tone,
// and the two actions the shell offers (sync now, send this device's data online).
#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include "app_state/updates.h"
#include "screens/common/update_dialog.h"
#include "widgets/fonts.h"
#include "widgets/tone.h"

namespace kasro {

QString syncShort();
QString syncLine();
// The status line in the language shown.
QString syncLineShown();
// The short status in the language shown ("{n} waiting" translated whole).
QString syncShortShown();
Icon syncIcon();
Tone syncTone();

// One pass with its errors; a toast tells how it went.
QCoro::Task<> syncNowWithToast(QWidget* context);
// Asks, then sends every record of this device online. False when not confirmed or failed.
QCoro::Task<bool> sendDeviceDataOnline(QWidget* context);

}  // namespace kasro

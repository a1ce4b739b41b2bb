#include "screens/sync/data_sync_screen.h"

namespace kasro {

DataSyncScreen::DataSyncScreen(QWidget* parent) : StandInPage(QStringLiteral("Data & sync"), parent) {}

}  // namespace kasro

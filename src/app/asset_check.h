// Checks that the application's assets folder is complete before anything is shown.
#pragma once

#include <QString>

namespace kasro {

// The folder holds "manifest.json", a JSON object whose "files" list names every asset by its
// path relative to the folder. Returns an empty text when all are there, else one line saying
// what is missing or damaged.
QString checkAssets(const QString& assetsDir);

}  // namespace kasro

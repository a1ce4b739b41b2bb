/*
 * Builds the engine start-up description for a data folder by appending fixed names to it. The
 * entry point and its arguments are left empty.
 */
#include "host/engine_project.h"

namespace kasro {

EngineProject EngineProject::ForDataFolder(const QString& folder) {
    EngineProject project;
    project.assetsPath = folder + QStringLiteral("/assets");
    project.icuDataPath = folder + QStringLiteral("/icudtl.dat");
    project.appLibraryPath = folder + QStringLiteral("/app.so");
    return project;
}

}  // namespace kasro

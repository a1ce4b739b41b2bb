// The engine start-up description, made once at start-up and copied into the window.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace kasro {

struct EngineProject {
    QString assetsPath;                            // the engine's assets folder inside the data folder
    QString icuDataPath;                           // kept in the description; our engine does not read it
    QString appLibraryPath;                        // the application library
    std::string entryPoint;                        // empty: the application's default entry point
    std::vector<std::string> entryPointArguments;  // UTF-8, without the program itself

    // The description for a data folder beside the program; the paths stay relative.
    static EngineProject ForDataFolder(const QString& folder);
};

}  // namespace kasro

/*
 * Builds the engine's project by joining the data folder with three fixed file names, leaving the
 * entry point's name and arguments empty.
 */
#include "runner/engine_project.h"

namespace {

std::string inFolder(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    path += '\\';
    path += name;
    return path;
}

} // namespace

EngineProject makeEngineProject(std::string_view dataFolder)
{
    EngineProject project;
    project.assetFolder = inFolder(dataFolder, "assets");
    project.icuDataFile = inFolder(dataFolder, "icudtl.dat");
    project.applicationLibrary = inFolder(dataFolder, "app.so");
    return project;
}

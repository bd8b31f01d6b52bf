#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the runner tells the UI engine about the application: where its assets,
// ICU data and application library lie and what its entry point is given.
struct EngineProject
{
    std::string assetFolder;
    std::string icuDataFile;
    std::string applicationLibrary;
    std::string entryPointName; // empty: the engine's default entry point
    std::vector<std::string> entryPointArguments; // UTF-8, without the program's own path
};

// The project for the application files in `dataFolder`. The paths stay
// relative: the engine resolves them against the executable's folder, so the
// program runs from wherever it was unpacked.
EngineProject makeEngineProject(std::string_view dataFolder);

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Config.h"

namespace quest {

/// What the command line asks for.
struct Options {
    bool help = false;
    std::optional<std::string> unknown; ///< the argument that reading stopped at
    std::string scene;                  ///< a file, a gallery link or a scene id
    std::string configFile;
    std::optional<std::string> dataFolder;

    // These count only when above 0.
    int32_t budget = 0;
    int32_t refreshHz = 0;
    float renderScale = 0;
};

/// Reads the arguments after the program's name, up to a help option or one it doesn't know.
Options parseOptions(const std::vector<std::string>& arguments);

/// A PC's start values, under the settings file's, under the options'.
Config configFor(const Options& options);

std::string usageText();

} // namespace quest

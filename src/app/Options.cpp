/*
 * Turns the command line into Options and lays those over the configuration. parseOptions walks
 * the arguments once, offers each one with its successor to readValueOption, and stops at a help
 * option or at the first argument it can't place. configFor then applies its layers in order, each
 * over the one before. Text without a number in it reads as 0, which configFor takes as not given.
 */
#include "app/Options.h"

#include <algorithm>
#include <cstdlib>

#include "base/BuildInfo.h"
#include "base/Text.h"

namespace quest {
namespace {

// strtoll saturates on overflow, so the clamp brings any text into range: "abc" and "-5" give 0,
// "99999999999" gives INT32_MAX.
int32_t readCount(const std::string& text) {
    return int32_t(std::clamp<long long>(std::strtoll(text.c_str(), nullptr, 10), 0, INT32_MAX));
}

bool readValueOption(Options& options, const std::string& name, const std::string& value) {
    if (name == "--budget") {
        options.budget = readCount(value);
    } else if (name == "--hz") {
        options.refreshHz = readCount(value);
    } else if (name == "--scale") {
        options.renderScale = std::strtof(value.c_str(), nullptr);
    } else if (name == "--config") {
        options.configFile = value;
    } else if (name == "--data") {
        options.dataFolder = value;
    } else {
        return false;
    }
    return true;
}

} // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    for (size_t i = 0; i < arguments.size() && !options.help && !options.unknown; ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h" || argument == "/?") {
            options.help = true;
        } else if (i + 1 < arguments.size() &&
                   readValueOption(options, argument, arguments[i + 1])) {
            // Skips the value, which would otherwise be read as the scene.
            ++i;
        } else if (argument.starts_with("--") || !options.scene.empty()) {
            // A known option ends up here too when it comes last, with no value after it, and so
            // does a second scene.
            options.unknown = argument;
        } else {
            options.scene = argument;
        }
    }
    return options;
}

Config configFor(const Options& options) {
    Config config = startConfig();
    if (!options.configFile.empty()) config = loadConfig(options.configFile, config);
    if (options.budget > 0) config.budget = uint32_t(options.budget);
    if (options.refreshHz > 0) config.refreshHz = float(options.refreshHz);
    // NaN fails this test as 0 does, so it leaves the scale alone.
    if (options.renderScale > 0) config.renderScale = options.renderScale;
    return config;
}

std::string usageText() {
    // This is a format string, so a literal percent sign has to be doubled.
    return mrd::format(R"(Meridel VR %s: scenes in your headset, drawn by this PC.

  meridel-vr [scene] [options]

  scene          a Lookfar link or scene id, or a .sog, .ply, .compressed.ply or .splat file;
                 without one you start among Lookfar's scenes
  --budget N     the most splats a Lookfar scene opens with (default 4000000)
  --hz N         the refresh rate to ask the headset for (default 90)
  --scale F      eye resolution against the runtime's recommendation (default 1)
  --config FILE  key=value settings, as the headset's quest-config.txt
  --data FOLDER  downloads, logs and bench results (default %%LOCALAPPDATA%%\Meridel\VR)

Start Quest Link, Air Link, Virtual Desktop or SteamVR first, with the headset on.
)",
                       mrd::kVersionText);
}

} // namespace quest

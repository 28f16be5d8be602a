#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/Renderer.h"

namespace quest {

/// OpenXR's performance levels: sustained low, sustained high and boost.
enum class PerformanceLevel { Low = 25, High = 50, Boost = 75 };

/// The settings of a run. The defaults are the headset edition's, whose settings file this program
/// also reads; startConfig has a PC's.
struct Config {
    float refreshHz = 72;
    mrd::SortMode sort = mrd::SortMode::Gpu;
    int foveation = 1; ///< fixed foveation level, 0 (off) to 3
    bool adaptive = true;
    int quality = 0; ///< the quality level to start at
    float renderScale = 1;
    bool capture = false; ///< at most one of capture, review and bench is set
    bool review = false;
    bool depthRows = true; ///< bottom up; as with capture and depthFormat, only the headset cares
    int depthFormat = 16;
    uint32_t budget = 1'500'000; ///< the most splats a gallery scene opens with
    float capScale = 1;          ///< factor on the quality levels' splat budgets
    int snapTurn = 45;           ///< degrees
    bool eyeViews = false;       ///< try UNORM views of sRGB eye images even without a format list
    PerformanceLevel cpuLevel = PerformanceLevel::High;
    PerformanceLevel gpuLevel = PerformanceLevel::High;
    bool bench = false;
    std::vector<std::string> benchScenes;
    std::vector<int32_t> benchSplats = {300'000, 650'000, 1'000'000, 1'500'000};
    float benchSeconds = 20;
    float benchSettle = 5;
    float benchSpin = 18; ///< degrees a second
};

/// The settings that a run on a PC starts from.
Config startConfig();

/// Reads a file of key=value lines over `config`. Lines that aren't understood, and a missing file,
/// are logged and change nothing.
Config loadConfig(const std::string& path, Config config);

const char* sortModeName(mrd::SortMode sort);

/// The trimmed items of a comma-separated list, without the empty ones.
std::vector<std::string> splitList(std::string_view text);

/// Reads a list of bench splat counts. `counts` changes only when there are some and all are good.
bool parseSplatCounts(std::string_view text, std::vector<int32_t>& counts);

} // namespace quest

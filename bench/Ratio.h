#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Speed is judged by ratios within one run, which mean the same on any machine. Beside its
// benchmarks, an area declares:
//
//     const Targets kTargets = {
//         {"PLY against a plain read", "splatLoad/ply", "splatPlainRead", atMost(10)},
//         {"PLY peak memory", "splatLoad/ply:peak", "splatLoad/ply:set", atMost(1.5)},
//     };
//
// A figure is a benchmark's name with its arguments, for its wall time per iteration, or that, a
// colon and one of its counters. Of several repetitions the median counts.
//
// The Windows program is the product, so a ratio may also bound its figure against the Linux
// program's, from the same run:
//
//         {"PLY", "splatLoad/ply/1", "splatPlainRead", atMost(10), atMost(1.3)},
namespace mrd::bench {

struct Bound {
    double limit = 0;
    bool isUpper = true;
};

constexpr Bound atMost(double limit) {
    return {limit, true};
}
constexpr Bound atLeast(double limit) {
    return {limit, false};
}

struct Ratio {
    std::string title;
    std::string figure;
    std::string baseline; ///< empty when the figure is judged as it is (a time, in milliseconds)
    Bound target;
    std::optional<Bound> windowsToLinux = std::nullopt; ///< of the figure, when it is held to one
    /// Of the Windows program's own ratio, where it has a target of its own. A baseline that only
    /// Linux can measure, such as a Linux tool, is then the Linux program's.
    std::optional<Bound> windowsTarget = std::nullopt;
    /// Why the Windows program measures the figure or the baseline not at all, where a Linux tool
    /// measures it: the table says so in place of failing.
    const char* windowsLacks = nullptr;
};

/// False in the Windows program, which can't start the Linux tools that some figures come from.
inline constexpr bool kRunsLinuxTools = MERIDEL_BENCH_RUNS_LINUX_TOOLS;

/// Adds rows to the table.
struct Targets {
    Targets(std::initializer_list<Ratio> ratios);
};

struct Figure {
    double value = 0;
    std::string unit;
};

using Figures = std::map<std::string, Figure>;

/// Prints a row for each ratio. One whose figures are missing is left out of a `filtered` run, and
/// fails any other. True when no row failed.
bool printRatios(const Figures& figures, bool filtered);

/// The same with both platforms' figures side by side, each ratio judged on Linux, as its target
/// was set there, the figure's Windows/Linux ratio where it is bounded, and the Windows program's
/// ratio where it has a target of its own.
bool printRatios(const Figures& linuxFigures, const Figures& windowsFigures, bool filtered);

/// A line per figure: its name, value and unit, parted by tabs.
bool saveFigures(const Figures& figures, const std::string& path);
bool loadFigures(const std::string& path, Figures& figures);

/// The middle one. Of quotients taken in pairs, one moment at a time, it leaves out what a loaded
/// machine does to some moments and not to others.
double median(std::vector<double> values);

} // namespace mrd::bench

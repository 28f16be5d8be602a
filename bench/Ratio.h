#pragma once

#include <initializer_list>
#include <map>
#include <string>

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
};

/// Adds rows to the table.
struct Targets {
    Targets(std::initializer_list<Ratio> ratios);
};

struct Figure {
    double value = 0;
    const char* unit = "";
};

/// Prints a row for each ratio. One whose figures are missing is left out of a `filtered` run, and
/// fails any other. True when no row failed.
bool printRatios(const std::map<std::string, Figure>& figures, bool filtered);

} // namespace mrd::bench

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include <benchmark/benchmark.h>

#include "Ratio.h"
#include "platform/Services.h"

namespace mrd::bench {
namespace {

// Prints as usual, and keeps the figures for the table.
class Collector : public benchmark::ConsoleReporter {
public:
    Collector() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A median follows the repetitions that it is taken from, and replaces them.
            const bool counts = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
            failed |= run.error_occurred;
            if (counts && !run.error_occurred) keep(run);
        }
    }

    Figures figures;
    bool failed = false;

private:
    void keep(const Run& run) {
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        const double seconds = run.GetAdjustedRealTime() / GetTimeUnitMultiplier(run.time_unit);
        figures[name] = {seconds * 1000, " ms"};
        // The calling thread's, or the whole process's where a benchmark measures that.
        const double cpuSeconds = run.GetAdjustedCPUTime() / GetTimeUnitMultiplier(run.time_unit);
        figures[name + ":cpu"] = {cpuSeconds * 1000, " ms"};
        for (const auto& [counter, value] : run.counters) {
            figures[name + ":" + counter] = {value};
        }
    }
};

} // namespace
} // namespace mrd::bench

namespace {

// Takes `--NAME=VALUE` out of the arguments that the benchmark library sees.
std::optional<std::string> takeOption(int& argc, char** argv, std::string_view name) {
    const std::string prefix = "--" + std::string(name) + "=";
    for (int i = 1; i < argc; ++i) {
        if (!std::string_view(argv[i]).starts_with(prefix)) continue;
        std::string value = argv[i] + prefix.size();
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
        return value;
    }
    return std::nullopt;
}

} // namespace

// meridel-bench [BENCHMARK_OPTION...] [--figures=FILE]
//     runs the benchmarks and prints their table, or saves their figures to FILE instead.
// meridel-bench --linux=FILE --windows=FILE [--benchmark_filter=REGEX]
//     prints the table of both platforms' saved figures.
int main(int argc, char** argv) {
    quest::setUpHeap();
    const std::optional<std::string> figuresPath = takeOption(argc, argv, "figures");
    const std::optional<std::string> linuxPath = takeOption(argc, argv, "linux");
    const std::optional<std::string> windowsPath = takeOption(argc, argv, "windows");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    const bool filtered = !benchmark::GetBenchmarkFilter().empty();
    if (linuxPath || windowsPath) {
        mrd::bench::Figures linuxFigures, windowsFigures;
        if (!linuxPath || !windowsPath || !mrd::bench::loadFigures(*linuxPath, linuxFigures) ||
            !mrd::bench::loadFigures(*windowsPath, windowsFigures)) {
            std::fprintf(stderr, "meridel-bench: can't read the figures of both platforms\n");
            return 2;
        }
        return mrd::bench::printRatios(linuxFigures, windowsFigures, filtered) ? 0 : 1;
    }

    mrd::bench::Collector collector;
    if (benchmark::RunSpecifiedBenchmarks(&collector) == 0) return 2;
    if (figuresPath) {
        if (!mrd::bench::saveFigures(collector.figures, *figuresPath)) {
            std::fprintf(stderr, "meridel-bench: can't write %s\n", figuresPath->c_str());
            return 2;
        }
        return collector.failed ? 1 : 0;
    }
    return mrd::bench::printRatios(collector.figures, filtered) && !collector.failed ? 0 : 1;
}

#include <benchmark/benchmark.h>

#include "Ratio.h"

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

    std::map<std::string, Figure> figures;
    bool failed = false;

private:
    void keep(const Run& run) {
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        const double seconds = run.GetAdjustedRealTime() / GetTimeUnitMultiplier(run.time_unit);
        figures[name] = {seconds * 1000, " ms"};
        for (const auto& [counter, value] : run.counters) {
            figures[name + ":" + counter] = {value};
        }
    }
};

} // namespace
} // namespace mrd::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    mrd::bench::Collector collector;
    if (benchmark::RunSpecifiedBenchmarks(&collector) == 0) return 2;
    const bool filtered = !benchmark::GetBenchmarkFilter().empty();
    return mrd::bench::printRatios(collector.figures, filtered) && !collector.failed ? 0 : 1;
}

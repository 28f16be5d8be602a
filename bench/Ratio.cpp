#include "Ratio.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "base/Text.h"

namespace mrd::bench {
namespace {

constexpr char kRow[] = "%-58s %12s %12s %9s %10s  %s\n";

std::vector<Ratio>& declaredRatios() {
    static std::vector<Ratio> ratios;
    return ratios;
}

std::string describe(const std::optional<Figure>& figure) {
    return figure ? format("%.4g%s", figure->value, figure->unit) : "-";
}

} // namespace

Targets::Targets(std::initializer_list<Ratio> ratios) {
    declaredRatios().insert(declaredRatios().end(), ratios);
}

bool printRatios(const std::map<std::string, Figure>& figures, bool filtered) {
    const auto find = [&](const std::string& name) {
        return figures.contains(name) ? std::optional(figures.at(name)) : std::nullopt;
    };
    std::printf("\n");
    std::printf(kRow, "", "figure", "baseline", "ratio", "target", "");
    bool allMet = true;
    for (const auto& [title, figureName, baselineName, target] : declaredRatios()) {
        const std::optional<Figure> figure = find(figureName), baseline = find(baselineName);
        std::optional<Figure> ratio;
        if (figure && (baseline || baselineName.empty())) {
            ratio = Figure{figure->value / (baseline ? baseline->value : 1)};
        }
        if (!ratio && filtered) continue;
        const bool met =
            ratio && (target.isUpper ? ratio->value <= target.limit : ratio->value >= target.limit);
        const char* verdict = met ? "met" : ratio ? "MISSED" : "NOT MEASURED";
        std::printf(kRow, title.c_str(), describe(figure).c_str(), describe(baseline).c_str(),
                    describe(ratio).c_str(),
                    format("%s %g", target.isUpper ? "<=" : ">=", target.limit).c_str(), verdict);
        allMet &= met;
    }
    return allMet;
}

} // namespace mrd::bench

/*
 * Gathers the ratios that benchmark areas declare, judges measured figures against them and prints
 * the verdicts as a table. Targets objects append their rows to one shared list, which both forms
 * of printRatios walk in the order of declaration. For each row a Side looks up the figure and the
 * baseline by name and divides them, and meets holds the quotient to its bound. A missing figure
 * travels through as an empty optional, so it prints as a dash and meets no bound. Figures can be
 * saved as text and loaded again, which lets one call compare two programs' runs.
 */
#include "Ratio.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "base/Files.h"
#include "base/Text.h"

namespace mrd::bench {
namespace {

constexpr char kRow[] = "%-58s %12s %12s %9s %10s  %s\n";
constexpr char kSideBySide[] = "%-52s %10s %10s %7s  %10s %10s %7s  %6s  %13s %7s  %s\n";

// The list is built on first call, so Targets objects in other source files can add to it during
// static initialisation, whatever order those files are initialised in.
std::vector<Ratio>& declaredRatios() {
    static std::vector<Ratio> ratios;
    return ratios;
}

std::string describe(const std::optional<Figure>& figure) {
    return figure ? format("%.4g%s", figure->value, figure->unit.c_str()) : "-";
}

std::string describe(const Bound& bound) {
    return format("%s %g", bound.isUpper ? "<=" : ">=", bound.limit);
}

// An absent ratio fails either kind of bound, so callers need no check of their own for missing
// figures.
bool meets(const std::optional<Figure>& ratio, const Bound& bound) {
    return ratio && (bound.isUpper ? ratio->value <= bound.limit : ratio->value >= bound.limit);
}

std::optional<Figure> find(const Figures& figures, const std::string& name) {
    return figures.contains(name) ? std::optional(figures.at(name)) : std::nullopt;
}

// Empty when the figure is missing, or when a baseline is expected but missing. Without an
// expected baseline the figure is divided by 1 and so judged as it is. The result carries no unit:
// 12 ms over 4 ms gives a plain 3.
std::optional<Figure> quotient(const std::optional<Figure>& figure,
                               const std::optional<Figure>& baseline, bool hasBaseline) {
    if (!figure || (hasBaseline && !baseline)) return std::nullopt;
    return Figure{figure->value / (baseline ? baseline->value : 1)};
}

// One platform's figure, baseline and ratio.
struct Side {
    Side(const Figures& figures, const Ratio& ratio,
         const std::optional<Figure>& standIn = std::nullopt)
        : figure(find(figures, ratio.figure)),
          baseline(figures.contains(ratio.baseline) ? find(figures, ratio.baseline) : standIn),
          ratio(quotient(figure, baseline, !ratio.baseline.empty())) {}

    // The order matters: members are initialised as declared here, and the ratio is computed from
    // the other two.
    std::optional<Figure> figure, baseline, ratio;
};

// Says which of the rows shown need a Linux tool, and why.
void printWhatWindowsLacks(const std::vector<const Ratio*>& rows) {
    if (rows.empty()) return;
    std::printf("\nWhat the Windows program doesn't measure, and why:\n");
    for (const Ratio* row : rows) {
        std::printf("  %s: %s\n", row->title.c_str(), row->windowsLacks);
    }
}

} // namespace

Targets::Targets(std::initializer_list<Ratio> ratios) {
    declaredRatios().insert(declaredRatios().end(), ratios);
}

bool printRatios(const Figures& figures, bool filtered) {
    std::printf("\n");
    std::printf(kRow, "", "figure", "baseline", "ratio", "target", "");
    bool allMet = true;
    std::vector<const Ratio*> lacking;
    for (const Ratio& declared : declaredRatios()) {
        const Side side(figures, declared);
        // Only a row without a ratio is excused. If the figures are there after all, it is judged
        // like the others.
        const bool needsLinux = !kRunsLinuxTools && declared.windowsLacks && !side.ratio;
        // A filtered run drops rows it has no ratio for, but keeps an excused one whose figure was
        // measured, so that the figure still shows.
        if (!side.ratio && filtered && !(needsLinux && side.figure)) continue;
        const bool met = meets(side.ratio, declared.target);
        const char* verdict = met          ? "met"
                              : side.ratio ? "MISSED"
                              : needsLinux ? "not measured here, see below"
                                           : "NOT MEASURED";
        std::printf(kRow, declared.title.c_str(), describe(side.figure).c_str(),
                    describe(side.baseline).c_str(), describe(side.ratio).c_str(),
                    describe(declared.target).c_str(), verdict);
        allMet &= met || needsLinux;
        if (needsLinux) lacking.push_back(&declared);
    }
    printWhatWindowsLacks(lacking);
    return allMet;
}

bool printRatios(const Figures& linuxFigures, const Figures& windowsFigures, bool filtered) {
    std::printf("\n");
    std::printf(kSideBySide, "", "Linux", "baseline", "ratio", "Windows", "baseline", "ratio",
                "W/L", "target", "W/L", "");
    bool allMet = true;
    std::vector<const Ratio*> lacking;
    for (const Ratio& declared : declaredRatios()) {
        const Side onLinux(linuxFigures, declared);
        // The run's own baseline comes first. Linux's stands in only where Windows has a target of
        // its own.
        const Side onWindows(windowsFigures, declared,
                             declared.windowsTarget ? onLinux.baseline : std::nullopt);
        if (!onLinux.ratio && !onWindows.ratio && filtered) continue;
        if (declared.windowsLacks) lacking.push_back(&declared);
        // Windows over Linux: 120 ms against 100 ms gives 1.2, which meets a bound of at most 1.3.
        // If either figure is missing this is empty, and a declared bound then fails.
        const std::optional<Figure> across = quotient(onWindows.figure, onLinux.figure, true);
        const bool metOnLinux = meets(onLinux.ratio, declared.target);
        const bool metAcross = !declared.windowsToLinux || meets(across, *declared.windowsToLinux);
        const bool metOnWindows =
            !declared.windowsTarget || meets(onWindows.ratio, *declared.windowsTarget);
        const bool judgedOnWindows = declared.windowsToLinux || declared.windowsTarget;
        // The first case that applies wins, so Linux's result hides anything wrong on Windows. A
        // missing Windows figure matters only to rows that bound it.
        const char* verdict = !onLinux.ratio                         ? "NOT MEASURED"
                              : !metOnLinux                          ? "MISSED"
                              : judgedOnWindows && !onWindows.figure ? "NOT MEASURED ON WINDOWS"
                              : !metAcross || !metOnWindows          ? "MISSED ON WINDOWS"
                                                                     : "met";
        std::string target = describe(declared.target);
        if (declared.windowsTarget) target += ", " + describe(*declared.windowsTarget);
        std::printf(kSideBySide, declared.title.c_str(), describe(onLinux.figure).c_str(),
                    describe(onLinux.baseline).c_str(), describe(onLinux.ratio).c_str(),
                    describe(onWindows.figure).c_str(), describe(onWindows.baseline).c_str(),
                    describe(onWindows.ratio).c_str(), describe(across).c_str(), target.c_str(),
                    declared.windowsToLinux ? describe(*declared.windowsToLinux).c_str() : "",
                    verdict);
        allMet &= metOnLinux && metAcross && metOnWindows;
    }
    printWhatWindowsLacks(lacking);
    return allMet;
}

bool saveFigures(const Figures& figures, const std::string& path) {
    std::string text;
    for (const auto& [name, figure] : figures) {
        // 17 significant digits bring a double back exactly when it is read again.
        text += format("%s\t%.17g\t%s\n", name.c_str(), figure.value, figure.unit.c_str());
    }
    return writeFile(path, text);
}

// Adds to what `figures` already holds, replacing entries of the same name. On a malformed line it
// returns false, and the lines before it stay loaded.
bool loadFigures(const std::string& path, Figures& figures) {
    std::string text;
    if (!readFile(path, text)) return false;
    for (const std::string_view line : split(text, '\n')) {
        // Without any tab, `value` is npos and adding 1 wraps to 0, so the second search finds
        // nothing either and the line is rejected below.
        const size_t value = line.find('\t'), unit = line.find('\t', value + 1);
        if (line.empty()) continue;
        if (unit == line.npos) return false;
        figures[std::string(line.substr(0, value))] = {
            std::stod(std::string(line.substr(value + 1, unit - value - 1))),
            std::string(line.substr(unit + 1))};
    }
    return true;
}

// Takes a copy because the selection reorders it. An even count gives the upper of the two middle
// values: of 1, 2, 3 and 4, index 2, which is 3. No values give 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::ranges::nth_element(values, middle);
    return *middle;
}

} // namespace mrd::bench

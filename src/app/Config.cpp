/*
 * Turns key=value lines into the settings of a run. loadConfig strips each line of its comment,
 * splits it at the first '=' and passes both halves to applySetting, which picks the Value reader
 * and the limits for that key. A reader writes its field only once it has accepted the text, so a
 * refused line leaves what the caller or an earlier line set, and the last good line for a key
 * wins. parseSplatCounts keeps the same all-or-nothing rule for a whole list.
 */
#include "app/Config.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/Files.h"
#include "base/Log.h"

namespace quest {
namespace {

constexpr double kMinBenchSplats = 1000;
constexpr double kMaxSplats = 8'000'000;

// The number that is all of `text`, if it lies in [low, high].
template <class Real>
std::optional<Real> readNumber(const std::string& text, Real low, Real high) {
    char* end = nullptr;
    // The C functions set errno on a range error but don't clear it on success, so an old error
    // would make a good number fail.
    errno = 0;
    const Real number = std::is_same_v<Real, float> ? std::strtof(text.c_str(), &end)
                                                    : Real(std::strtod(text.c_str(), &end));
    // Parsing has to end at the last character, which refuses "90Hz". Empty text needs its own
    // test, since there the end is also the beginning.
    const bool whole = !text.empty() && end == text.c_str() + text.size() && errno == 0;
    // NaN fails both comparisons, so "nan" is refused even though strtof and strtod can read it.
    return whole && number >= low && number <= high ? std::optional(number) : std::nullopt;
}

// The value of one line. Each reader sets its field only if it accepts the value.
struct Value {
    std::string text;

    template <class Field>
    bool number(Field& field, float low, float high) const {
        const std::optional<float> value = readNumber(text, low, high);
        // The limits are checked before the conversion, and an integer field drops the fraction: a
        // budget of "12000.9" becomes 12000.
        if (value) field = Field(*value);
        return value.has_value();
    }

    bool level(int& field) const {
        const std::optional<float> value = readNumber(text, 0.0f, 3.0f);
        // "2" and "2.0" both give level 2, while "2.5" is refused instead of rounded.
        if (!value || *value != std::floor(*value)) return false;
        field = int(*value);
        return true;
    }

    template <class Field>
    bool word(Field& field, std::initializer_list<std::pair<std::string_view, Field>> words) const {
        for (const auto& [word, meaning] : words) {
            // The match is exact and case-sensitive, so "GPU" isn't "gpu".
            if (text != word) continue;
            field = meaning;
            return true;
        }
        return false;
    }

    bool performance(PerformanceLevel& field) const {
        using enum PerformanceLevel;
        return word(field, {{"low", Low}, {"high", High}, {"boost", Boost}});
    }

    bool mode(Config& config) const {
        if (text != "view" && text != "capture" && text != "review" && text != "bench")
            return false;
        // All three flags are written together, so a later mode line replaces an earlier one, and
        // "view" clears them all.
        config.capture = text == "capture";
        config.review = text == "review";
        config.bench = text == "bench";
        return true;
    }

    bool list(std::vector<std::string>& field) const {
        std::vector<std::string> items = splitList(text);
        // A value such as "," holds no items and leaves the earlier list in place.
        if (items.empty()) return false;
        field = std::move(items);
        return true;
    }
};

bool applySetting(Config& c, const std::string& key, const Value& value) {
    using enum mrd::SortMode;
    // For a float, min() is the smallest positive normal number, not the lowest one. As the limits
    // are inclusive, this is what keeps out a refresh rate of 0.
    constexpr float kAboveZero = std::numeric_limits<float>::min();
    if (key == "refreshHz") return value.number(c.refreshHz, kAboveZero, 240);
    if (key == "sort") return value.word(c.sort, {{"gpu", Gpu}, {"cpu", Cpu}});
    if (key == "foveation") return value.level(c.foveation);
    if (key == "adaptive") return value.word(c.adaptive, {{"0", false}, {"1", true}});
    if (key == "quality") return value.level(c.quality);
    if (key == "renderScale") return value.number(c.renderScale, 0.25f, 2);
    if (key == "mode") return value.mode(c);
    if (key == "depthRows")
        return value.word(c.depthRows, {{"bottomUp", true}, {"topDown", false}});
    if (key == "depthFormat")
        return value.word(c.depthFormat, {{"16", 16}, {"24", 24}, {"32", 32}});
    if (key == "budget") return value.number(c.budget, 10'000, kMaxSplats);
    if (key == "capScale") return value.number(c.capScale, 0.1f, 20);
    if (key == "snapTurn") return value.word(c.snapTurn, {{"30", 30}, {"45", 45}});
    if (key == "eyeViews") return value.word(c.eyeViews, {{"resolve", false}, {"mutable", true}});
    if (key == "cpuLevel") return value.performance(c.cpuLevel);
    if (key == "gpuLevel") return value.performance(c.gpuLevel);
    // This names the scenes only; it is mode=bench that sets the bench flag.
    if (key == "bench") return value.list(c.benchScenes);
    if (key == "benchSplats") return parseSplatCounts(value.text, c.benchSplats);
    if (key == "benchSeconds") return value.number(c.benchSeconds, 2, 900);
    if (key == "benchSettle") return value.number(c.benchSettle, 0, 120);
    if (key == "benchSpin") return value.number(c.benchSpin, 0, 360);
    // An unknown key is reported in the same way as a bad value.
    return false;
}

void logSummary(const Config& c) {
    const char* mode = c.capture ? "capture" : c.review ? "review" : c.bench ? "bench" : "view";
    mrd::logInfo(
        "Config: mode=%s refreshHz=%g sort=%s foveation=%d adaptive=%d quality=%d renderScale=%g "
        "budget=%u capScale=%g snapTurn=%d eyeViews=%s cpuLevel=%d gpuLevel=%d depthRows=%s "
        "depthFormat=%d",
        mode, c.refreshHz, sortModeName(c.sort), c.foveation, c.adaptive, c.quality, c.renderScale,
        c.budget, c.capScale, c.snapTurn, c.eyeViews ? "mutable" : "resolve", int(c.cpuLevel),
        int(c.gpuLevel), c.depthRows ? "bottomUp" : "topDown", c.depthFormat);
    if (!c.bench) return;
    mrd::logInfo(
        "Bench: %zu scenes, %zu counts, %g s settle + %g s each, turning %g degrees a second",
        c.benchScenes.size(), c.benchSplats.size(), c.benchSettle, c.benchSeconds, c.benchSpin);
}

} // namespace

Config startConfig() {
    // Members not named here keep the defaults from Config.
    return {.refreshHz = 90, .foveation = 0, .budget = 4'000'000, .capScale = 3.5f};
}

Config loadConfig(const std::string& path, Config config) {
    std::ifstream file(mrd::toPath(path));
    // No early return is needed: reading from a file that didn't open fails at once, so the loop
    // is skipped and the summary still gets logged.
    if (!file) mrd::logInfo("No %s; using defaults", path.c_str());

    std::string line;
    // Blank and comment lines are counted too, so that the number in a warning matches the file.
    for (int number = 1; std::getline(file, line); ++number) {
        // Without a '#', find gives npos and the whole line stays. A value can't contain a '#', as
        // there is no escape for it.
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const size_t equals = line.find('=');
        // A line without '=' becomes a key with an empty value, which every reader refuses, so it
        // ends in the warning below.
        const Value value{equals == std::string::npos ? "" : trim(line.substr(equals + 1))};
        if (!applySetting(config, trim(line.substr(0, equals)), value)) {
            mrd::logWarning("%s:%d: ignoring \"%s\"", path.c_str(), number,
                            mrd::printable(line).c_str());
        }
    }
    logSummary(config);
    return config;
}

const char* sortModeName(mrd::SortMode sort) {
    return sort == mrd::SortMode::Cpu ? "cpu" : "gpu";
}

std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> items;
    for (const std::string_view piece : mrd::split(text, ',')) {
        if (std::string item = trim(piece); !item.empty()) items.push_back(std::move(item));
    }
    return items;
}

bool parseSplatCounts(std::string_view text, std::vector<int32_t>& counts) {
    // Collected apart from `counts`, so that a bad third item doesn't leave the first two behind.
    std::vector<int32_t> parsed;
    for (const std::string& item : splitList(text)) {
        const std::optional<double> count = readNumber(item, kMinBenchSplats, kMaxSplats);
        // "300000,1e6" gives 300000 and 1000000, but a single "1500.5" or "999" refuses the whole
        // list.
        if (!count || *count != std::floor(*count)) return false;
        parsed.push_back(int32_t(*count));
    }
    if (parsed.empty()) return false;
    counts = std::move(parsed);
    return true;
}

} // namespace quest

#include <span>

#include "base/Parallel.h"
#include "base/Text.h"
#include "scenes/Packing.h"
#include "scenes/Writers.h"

namespace mrd::scenes {
namespace {

constexpr uint32_t kEntriesPerRow = 64;
constexpr uint32_t kMaxWebpRows = 16383;
constexpr uint32_t kFirstRotationMode = 252;
constexpr uint32_t kFullOpacityCode = 204;

using Pixel = std::array<uint32_t, 4>;

std::string jsonNumbers(std::span<const float> values) {
    std::string text;
    for (const float value : values) {
        text += format("%s%.9g", text.empty() ? "" : ",", std::isfinite(value) ? value : 0);
    }
    return "[" + text + "]";
}

// Evenly spaced values.
std::string jsonCodebook(const Interval& interval) {
    std::array<float, 256> values;
    for (size_t code = 0; code < values.size(); ++code) {
        values[code] = std::lerp(interval.min, interval.max, float(code) / UINT8_MAX);
    }
    return jsonNumbers(values);
}

Pixel vectorRotationPixel(const std::array<float, 4>& q) {
    const Vec3 vector = Vec3{q[1], q[2], q[3]} * std::copysign(1.0f, q[0]);
    const float halfTurns = std::atan2(length(vector), std::abs(q[0])) / (kPi / 2);
    const Vec3 steps = normalizeOr(vector, {}) * (halfTurns * 127);
    const auto code = [](float value) { return uint32_t(std::lround(value) + 128); };
    return {code(steps.x), code(steps.y), code(steps.z), UINT8_MAX};
}

class SogWriter {
public:
    SogWriter(const SplatSet& set, SogVersion version) : set_(set), version_(version) {}

    Files write() {
        std::string meta = format(R"({"version":%d,"count":%u)", int(version_), set_.count);
        for (const auto section : {&SogWriter::means, &SogWriter::scales, &SogWriter::quats,
                                   &SogWriter::sh0, &SogWriter::shN}) {
            meta += (this->*section)();
        }
        std::vector<std::string> encoded(pictures_.size());
        parallelFor(pictures_.size(), 1,
                    [&](size_t i, size_t) { encoded[i] = writeWebp(pictures_[i].second); });
        Files files{{"meta.json", meta + "}"}};
        for (size_t i = 0; i < pictures_.size(); ++i) {
            files[pictures_[i].first] = std::move(encoded[i]);
        }
        return files;
    }

private:
    // These two return the picture's name as a JSON string.
    template <class PixelOf>
    std::string addPicture(const std::string& name, uint32_t width, size_t pixels,
                           const PixelOf& pixelOf) {
        Image image{width, uint32_t(std::max<size_t>((pixels + width - 1) / width, 1))};
        image.pixels.resize(size_t(4) * image.width * image.height);
        for (size_t i = 0; i < pixels; ++i) {
            const Pixel pixel = pixelOf(i);
            std::copy(pixel.begin(), pixel.end(), &image.pixels[4 * i]);
        }
        pictures_.emplace_back(name + ".webp", std::move(image));
        return '"' + pictures_.back().first + '"';
    }

    template <class PixelOf>
    std::string addSplatPicture(const std::string& name, const PixelOf& pixelOf) {
        return addPicture(name, uint32_t(std::sqrt(set_.count)) + 1, set_.count, pixelOf);
    }

    static std::string section(const char* key, const std::string& members,
                               const std::string& files) {
        return format(R"(,"%s":{%s"files":[%s]})", key, members.c_str(), files.c_str());
    }

    std::string means() {
        const auto value = [&](size_t i, size_t axis) {
            const float coordinate = set_.positions[3 * i + axis];
            return std::copysign(std::log1p(std::abs(coordinate)), coordinate);
        };
        std::array<Interval, 3> range;
        for (size_t i = 0; i < 3 * size_t(set_.count); ++i) {
            range[i % 3].include(value(i / 3, i % 3));
        }
        const auto bytes = [&](const char* name, int shift) {
            return addSplatPicture(name, [&](size_t i) {
                const auto byte = [&](size_t axis) {
                    return range[axis].code(value(i, axis), UINT16_MAX) >> shift & UINT8_MAX;
                };
                return Pixel{byte(0), byte(1), byte(2), UINT8_MAX};
            });
        };
        const std::string mins = jsonNumbers(std::array{range[0].min, range[1].min, range[2].min});
        const std::string maxs = jsonNumbers(std::array{range[0].max, range[1].max, range[2].max});
        return section("means", R"("mins":)" + mins + R"(,"maxs":)" + maxs + ",",
                       bytes("means_l", 0) + "," + bytes("means_u", 8));
    }

    // Three values a splat, through one codebook.
    template <class ValueOf, class AlphaOf>
    std::string coded(const char* key, const ValueOf& valueOf, const AlphaOf& alphaOf) {
        Interval range;
        for (size_t i = 0; i < 3 * size_t(set_.count); ++i) {
            range.include(valueOf(i / 3, i % 3));
        }
        const std::string file = addSplatPicture(key, [&](size_t i) {
            const auto code = [&](size_t axis) { return range.code(valueOf(i, axis)); };
            return Pixel{code(0), code(1), code(2), alphaOf(i)};
        });
        return section(key, R"("codebook":)" + jsonCodebook(range) + ",", file);
    }

    std::string scales() {
        return coded(
            "scales", [&](size_t i, size_t axis) { return std::log(set_.scales[3 * i + axis]); },
            [](size_t) { return uint32_t(UINT8_MAX); });
    }

    std::string sh0() {
        const auto opacityCode = [&](size_t i) {
            const double opacity = set_.colours[4 * i + 3];
            return quantise(version_ == SogVersion::V2
                                ? opacity
                                : std::sqrt(opacity) * kFullOpacityCode / UINT8_MAX);
        };
        return coded(
            "sh0", [&](size_t i, size_t axis) { return colourToSh(set_.colours[4 * i + axis]); },
            opacityCode);
    }

    std::string quats() {
        return section(
            "quats", "", addSplatPicture("quats", [&](size_t i) {
                if (version_ == SogVersion::V3) return vectorRotationPixel(rotationOf(set_, i));
                const SmallestThree q(rotationOf(set_, i), UINT8_MAX);
                return Pixel{q.codes[0], q.codes[1], q.codes[2], kFirstRotationMode + q.largest};
            }));
    }

    // A splat without SH gets the label just past the palette.
    std::string shN() {
        if (!set_.hasSh() || set_.shPaletteSize == 0) return {};
        const auto lacksSh = [&](int32_t label) { return uint32_t(label) >= set_.shPaletteSize; };
        const uint32_t capacity =
            version_ == SogVersion::V3
                ? kEntriesPerRow * kMaxWebpRows
                : (1 << 16) - std::any_of(set_.shLabels.begin(), set_.shLabels.end(), lacksSh);
        const uint32_t stride = (set_.shPaletteSize - 1) / capacity + 1;
        const uint32_t entries = (set_.shPaletteSize - 1) / stride + 1;
        const uint32_t triples = shCoefficients(set_.shBands);

        Interval range;
        for (const float value : set_.shPalette) {
            range.include(value);
        }
        const std::string centroids =
            addPicture("shN_centroids", kEntriesPerRow * triples, entries * triples, [&](size_t i) {
                const float* rgb =
                    &set_.shPalette[3 * (i / triples * stride * triples + i % triples)];
                return Pixel{range.code(rgb[0]), range.code(rgb[1]), range.code(rgb[2]), UINT8_MAX};
            });
        const std::string labels = addSplatPicture("shN_labels", [&](size_t i) {
            const uint32_t label = lacksSh(set_.shLabels[i]) ? entries : set_.shLabels[i] / stride;
            return Pixel{label & UINT8_MAX, label >> 8 & UINT8_MAX, label >> 16, UINT8_MAX};
        });
        return section("shN",
                       format(R"("bands":%u,"count":%u,"codebook":%s,)", set_.shBands, entries,
                              jsonCodebook(range).c_str()),
                       centroids + "," + labels);
    }

    const SplatSet& set_;
    SogVersion version_;
    std::vector<std::pair<std::string, Image>> pictures_;
};

} // namespace

Files writeSog(const SplatSet& set, SogVersion version) {
    return SogWriter(set, version).write();
}

} // namespace mrd::scenes

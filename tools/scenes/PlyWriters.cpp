#include <initializer_list>
#include <string_view>

#include "base/Text.h"
#include "scenes/Packing.h"
#include "scenes/Writers.h"

namespace mrd::scenes {
namespace {

constexpr char kHeaderStart[] = "ply\nformat binary_little_endian 1.0\n";
constexpr char kHeaderEnd[] = "end_header\n";
constexpr size_t kChunkSplats = 256;

std::string declare(const char* type, std::string_view names) {
    std::string lines;
    for (const std::string_view name : split(names, ' ')) {
        lines += format("property %s %s\n", type, std::string(name).c_str());
    }
    return lines;
}

size_t shFloats(const SplatSet& set) {
    return set.hasSh() ? shEntryFloats(set.shBands) : 0;
}

std::string declareSh(const char* type, const SplatSet& set) {
    std::string lines;
    for (size_t i = 0; i < shFloats(set); ++i) {
        lines += declare(type, format("f_rest_%zu", i));
    }
    return lines;
}

// Channel by channel, as the files have them.
template <class Visit>
void forEachSh(const SplatSet& set, size_t index, const Visit& visit) {
    if (!set.hasSh()) return;
    const size_t label = uint32_t(set.shLabels[index]), floats = shFloats(set);
    for (size_t channel = 0; channel < 3; ++channel) {
        for (size_t i = channel; i < floats; i += 3) {
            visit(label < set.shPaletteSize ? set.shPalette[label * floats + i] : 0.0f);
        }
    }
}

Vec3 vectorAt(const float* values) {
    return {values[0], values[1], values[2]};
}

Vec3 logScaleOf(const SplatSet& set, size_t index) {
    const Vec3 scale = vectorAt(&set.scales[3 * index]);
    return {std::log(scale.x), std::log(scale.y), std::log(scale.z)};
}

// The range of one attribute within a chunk.
struct Box {
    Interval x, y, z;

    void include(Vec3 v) {
        x.include(v.x);
        y.include(v.y);
        z.include(v.z);
    }
    uint32_t packVector(Vec3 v) const {
        return x.code(v.x, 2047) << 21 | y.code(v.y, 1023) << 11 | z.code(v.z, 2047);
    }
    uint32_t packColour(Vec3 v, float opacity) const {
        return x.code(v.x) << 24 | y.code(v.y) << 16 | z.code(v.z) << 8 | quantise(opacity);
    }
};

void writeChunk(const SplatSet& set, size_t begin, size_t end, std::string& chunkRows,
                std::string& vertexRows) {
    Box position, logScale, colour;
    for (size_t i = begin; i < end; ++i) {
        position.include(vectorAt(&set.positions[3 * i]));
        logScale.include(logScaleOf(set, i));
        colour.include(vectorAt(&set.colours[4 * i]));
    }
    for (const Box& box : {position, logScale, colour}) {
        appendLittle(chunkRows,
                     std::array{box.x.min, box.y.min, box.z.min, box.x.max, box.y.max, box.z.max});
    }
    for (size_t i = begin; i < end; ++i) {
        const SmallestThree q(rotationOf(set, i), 1023);
        const std::array words = {
            position.packVector(vectorAt(&set.positions[3 * i])),
            q.largest << 30 | q.codes[0] << 20 | q.codes[1] << 10 | q.codes[2],
            logScale.packVector(logScaleOf(set, i)),
            colour.packColour(vectorAt(&set.colours[4 * i]), set.colours[4 * i + 3])};
        appendLittle(vertexRows, words);
    }
}

} // namespace

// With the unused normals that training tools write: 248 bytes a splat at three bands.
std::string writePly(const SplatSet& set) {
    constexpr size_t kFixedFloats = 17;
    std::string file =
        kHeaderStart + format("element vertex %u\n", set.count) +
        declare("float", "x y z nx ny nz f_dc_0 f_dc_1 f_dc_2") + declareSh("float", set) +
        declare("float", "opacity scale_0 scale_1 scale_2 rot_0 rot_1 rot_2 rot_3") + kHeaderEnd;
    file.reserve(file.size() + set.count * (kFixedFloats + shFloats(set)) * sizeof(float));
    for (size_t i = 0; i < set.count; ++i) {
        const float* rgba = &set.colours[4 * i];
        const float opacity = std::min(rgba[3], 1.0f);
        appendLittle(file, vectorAt(&set.positions[3 * i]));
        appendLittle(file, Vec3{});
        appendLittle(file, Vec3{colourToSh(rgba[0]), colourToSh(rgba[1]), colourToSh(rgba[2])});
        forEachSh(set, i, [&](float value) { appendLittle(file, value); });
        appendLittle(file, std::log(opacity) - std::log1p(-opacity));
        appendLittle(file, logScaleOf(set, i));
        appendLittle(file, rotationOf(set, i));
    }
    return file;
}

std::string writeCompressedPly(const SplatSet& set) {
    std::string chunkRows, vertexRows, shRows;
    size_t chunks = 0;
    for (size_t begin = 0; begin < set.count; begin += kChunkSplats, ++chunks) {
        writeChunk(set, begin, std::min<size_t>(begin + kChunkSplats, set.count), chunkRows,
                   vertexRows);
    }
    for (size_t i = 0; i < set.count; ++i) {
        forEachSh(set, i, [&](float value) {
            shRows += char(uint8_t(std::clamp((value / 8 + 0.5f) * 256, 0.0f, 255.0f)));
        });
    }

    std::string header =
        kHeaderStart + format("element chunk %zu\n", chunks) +
        declare("float", "min_x min_y min_z max_x max_y max_z") +
        declare("float",
                "min_scale_x min_scale_y min_scale_z max_scale_x max_scale_y max_scale_z") +
        declare("float", "min_r min_g min_b max_r max_g max_b") +
        format("element vertex %u\n", set.count) +
        declare("uint", "packed_position packed_rotation packed_scale packed_color");
    if (set.hasSh()) header += format("element sh %u\n", set.count) + declareSh("uchar", set);
    return header + kHeaderEnd + chunkRows + vertexRows + shRows;
}

} // namespace mrd::scenes

/*
 * Reads binary little-endian PLY scenes in two stages: a text header that yields the elements and
 * their row layouts, then the rows themselves. The first element named vertex decides between the
 * compressed reader and the standard one here. The standard path looks up its required properties,
 * skips the elements before the splats, settles sampling and harmonics, and only then sizes the
 * output and decodes. The reader moves forward through the source, so header, skipped elements and
 * splats must be taken in that order.
 */
#include "splat/Ply.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <sstream>

#include "base/Exponential.h"
#include "base/Text.h"

namespace mrd {
namespace {

constexpr int kMaxHeaderLines = 10000; // between "ply" and "end_header"
constexpr uint32_t kMaxRowBytes = 1 << 20;

struct TypeName {
    std::string_view name, alias;
    PlyType type;
    uint32_t size;
};

constexpr TypeName kTypeNames[] = {
    {"char", "int8", PlyType::Int8, 1},        {"uchar", "uint8", PlyType::UInt8, 1},
    {"short", "int16", PlyType::Int16, 2},     {"ushort", "uint16", PlyType::UInt16, 2},
    {"int", "int32", PlyType::Int32, 4},       {"uint", "uint32", PlyType::UInt32, 4},
    {"float", "float32", PlyType::Float32, 4}, {"double", "float64", PlyType::Float64, 8},
};

std::string nextWord(std::istream& words) {
    std::string word;
    words >> word;
    return word;
}

// The whole word, in decimal digits alone: a stream would take a sign and wrap it round, or stop
// early at an exponent or any other character and keep the number before it.
bool readRowCount(std::istream& words, uint64_t& count) {
    const std::string word = nextWord(words);
    const char* end = word.data() + word.size();
    // An empty word or a count past 64 bits fails by its status; "1e6" fails because reading stops
    // at the e.
    const auto [stop, status] = std::from_chars(word.data(), end, count);
    return status == std::errc() && stop == end;
}

bool addProperty(std::istream& words, std::vector<PlyElement>& elements, std::string* error) {
    if (elements.empty()) return fail(error, "a PLY property before any element");
    const std::string type = nextWord(words);
    if (type == "list") return fail(error, "PLY list properties aren't splat data");
    for (const TypeName& known : kTypeNames) {
        if (type != known.name && type != known.alias) continue;
        PlyElement& element = elements.back();
        // A property starts where the row so far ends, as rows have no padding: three floats lie
        // at 0, 4 and 8. The offset must be taken before the row size grows.
        element.properties.push_back({nextWord(words), known.type, element.rowSize});
        element.rowSize += known.size;
        return true;
    }
    return fail(error, "unknown PLY property type " + type);
}

// Runs at end_header, since the format line is accepted anywhere in the header.
bool checkHeader(bool hasFormat, const std::vector<PlyElement>& elements, std::string* error) {
    if (!hasFormat) return fail(error, "the PLY header has no format line");
    for (const PlyElement& element : elements) {
        if (element.rowSize > kMaxRowBytes) return fail(error, "PLY rows too wide");
    }
    return true;
}

// Where the standard layout keeps each value.
struct StandardRow {
    // The order must match Field, whose values are the index of the first name in each group:
    // Rotation + 1 is 7, which is rot_1.
    static constexpr std::array kNames = {"x",       "y",      "z",      "scale_0", "scale_1",
                                          "scale_2", "rot_0",  "rot_1",  "rot_2",   "rot_3",
                                          "opacity", "f_dc_0", "f_dc_1", "f_dc_2"};
    enum Field { Position = 0, LogScale = 3, Rotation = 6, OpacityLogit = 10, ColourSh = 11 };

    std::array<PlyProperty, kNames.size()> fields;
    PlyShLayout sh;

    void decode(const uint8_t* row, size_t slot, SplatSet& out) const {
        const auto value = [&](int field) { return plyValueAsFloat(row, fields[field]); };
        for (int axis = 0; axis < 3; ++axis) {
            out.positions[3 * slot + axis] = value(Position + axis);
            // The file stores the logarithm of each scale.
            out.scales[3 * slot + axis] = exponential(value(LogScale + axis));
            // The constant harmonic term becomes a base colour; a coefficient of 0 gives the
            // middle value 0.5.
            out.colours[4 * slot + axis] = 0.5f + kShC0 * value(ColourSh + axis);
        }
        // The logistic function takes the stored logit to an opacity between 0 and 1; a logit of 0
        // gives 0.5.
        out.colours[4 * slot + 3] = 1 / (1 + exponential(-value(OpacityLogit)));
        out.setRotation(slot, value(Rotation), value(Rotation + 1), value(Rotation + 2),
                        value(Rotation + 3));
        // Each splat has a palette entry of its own, at its slot. The palette must have been sized
        // for the same number of bands as `sh`.
        float* entry = out.shPalette.data() + slot * sh.properties.size();
        for (const PlyProperty& property : sh.properties) {
            *entry++ = plyValueAsFloat(row, property);
        }
    }
};

} // namespace

bool readPly(const ByteSource& source, const SplatReadOptions& options, SplatSet& out,
             uint32_t* totalInFile, std::string* error) {
    BufferedReader reader(source);
    std::vector<PlyElement> elements;
    if (!readPlyHeader(reader, elements, error)) return false;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].name != "vertex") continue;
        return elements[i].find("packed_position")
                   ? readCompressedPly(reader, elements, options, out, totalInFile, error)
                   : readStandardPly(reader, elements, i, options, out, totalInFile, error);
    }
    return fail(error, "the PLY has no vertex element");
}

bool readPlyHeader(BufferedReader& reader, std::vector<PlyElement>& elements, std::string* error) {
    elements.clear();
    std::string line;
    if (!reader.readLine(line) || line != "ply") return fail(error, "not a PLY file");

    bool hasFormat = false;
    // One line more than the limit is read, because end_header itself isn't between the two
    // markers.
    for (int lines = 0; lines <= kMaxHeaderLines && reader.readLine(line); ++lines) {
        std::istringstream words(line);
        // Keywords that aren't tested below, such as comment, are passed over, and so are blank
        // lines.
        const std::string keyword = nextWord(words);
        if (keyword == "end_header") return checkHeader(hasFormat, elements, error);
        if (keyword == "format") {
            const std::string name = nextWord(words);
            if (name != "binary_little_endian") {
                return fail(error, "the headset reads binary little-endian PLY only, not " + name);
            }
            hasFormat = true;
        } else if (keyword == "element") {
            PlyElement& element = elements.emplace_back();
            if (!(words >> element.name) || !readRowCount(words, element.count)) {
                return fail(error, "bad PLY element line: " + line);
            }
        } else if (keyword == "property" && !addProperty(words, elements, error)) {
            return false;
        }
    }
    return fail(error, "the PLY header has no end_header");
}

PlyShLayout choosePlyShLayout(const PlyElement& element, uint64_t splats,
                              const SplatReadOptions& options) {
    std::vector<const PlyProperty*> inFile;
    // Gathers f_rest_0, f_rest_1 and so on up to the first gap, and at most one more than the
    // largest layout holds. A file with too many thus matches no band count below, and ends with 0
    // bands rather than a wrong layout.
    while (inFile.size() <= shEntryFloats(kMaxShBands)) {
        const PlyProperty* property = element.find("f_rest_" + std::to_string(inFile.size()));
        if (!property) break;
        inFile.push_back(property);
    }

    PlyShLayout layout{.bands = kMaxShBands};
    // Only an exact match counts: a number of coefficients that fits no whole set of bands gives
    // 0.
    while (layout.bands > 0 && shEntryFloats(layout.bands) != inFile.size()) {
        --layout.bands;
    }
    layout.bands = std::min(layout.bands, options.maxShBands);
    // Gives up whole bands until the palette fits the byte limit. There is no test for 0, so the
    // loop relies on 0 bands taking no floats.
    while (splats * shEntryFloats(layout.bands) * sizeof(float) > options.maxShBytes) {
        --layout.bands;
    }

    // The file goes channel by channel, a palette entry coefficient by coefficient.
    const size_t perChannel = inFile.size() / 3;
    // With 9 coefficients, 3 a channel, the entry takes file positions 0, 3, 6, then 1, 4, 7.
    // `perChannel` comes from the file's full count, so the positions stay right when bands were
    // dropped.
    for (size_t i = 0; i < shEntryFloats(layout.bands); ++i) {
        layout.properties.push_back(*inFile[i % 3 * perChannel + i / 3]);
    }
    return layout;
}

bool readStandardPly(BufferedReader& reader, const std::vector<PlyElement>& elements,
                     size_t vertexIndex, const SplatReadOptions& options, SplatSet& out,
                     uint32_t* totalInFile, std::string* error) {
    const PlyElement& vertex = elements[vertexIndex];
    StandardRow layout;
    for (size_t i = 0; i < layout.fields.size(); ++i) {
        const char* name = StandardRow::kNames[i];
        const PlyProperty* property = vertex.find(name);
        if (!property) {
            return fail(error,
                        format("the PLY has no '%s': it isn't a Gaussian splat scene", name));
        }
        // Copied at the name's own index, which is how decode finds it through Field.
        layout.fields[i] = *property;
    }
    if (vertex.count > UINT32_MAX) return fail(error, "the PLY has too many splats");
    if (totalInFile) *totalInFile = uint32_t(vertex.count);

    // Follows the bytes that are left as each element claims its share. The header may state any
    // 64-bit count, so count * rowSize is formed only after the claim has succeeded.
    uint64_t available = reader.remaining();
    for (const PlyElement& before : std::span(elements).first(vertexIndex)) {
        if (!before.claimBytes(available) || !reader.skip(before.count * before.rowSize)) {
            return fail(error, "the PLY ends before its splats");
        }
    }
    // Claimed before out.reset, so a refused count never sizes the output.
    if (!vertex.claimBytes(available)) return failInsideRows(error, "splat");

    const RowSampling sampling = RowSampling::within(vertex.count, options.maxSplats);
    // Uses the number of splats kept, not the number in the file, so thinning a scene can leave
    // room for more bands. It must precede the reset, which needs the band count.
    layout.sh = choosePlyShLayout(vertex, sampling.kept, options);
    out.reset(uint32_t(sampling.kept), layout.sh.bands);
    const auto decode = [&](uint64_t slot, const uint8_t* row) { layout.decode(row, slot, out); };
    if (!reader.readRows(vertex, sampling, "splat", error, decode)) return false;
    out.computeBounds();
    return true;
}

} // namespace mrd

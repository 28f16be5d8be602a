/*
 * Decodes PLY files that store each splat as four packed 32-bit words, with value ranges shared by
 * 256 splats in a row. CompressedReader::read first looks at the header alone: it finds the
 * elements and properties, checks counts, order and sizes, and picks the rows and bands to keep.
 * Only then does it size the output and read the elements in file order. The chunks must come
 * before the splats, since decodeVertex maps its fractions into their ranges. The decoders run on
 * several threads, each call writing to its own slot.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/Exponential.h"
#include "base/Text.h"
#include "splat/Ply.h"

namespace mrd {
namespace {

constexpr uint64_t kChunkSplats = 256;

// The value ranges of one chunk: three minima, then three maxima, for each attribute.
constexpr std::array kRangeNames = {
    "min_x",       "min_y",       "min_z",       "max_x",       "max_y",       "max_z",
    "min_scale_x", "min_scale_y", "min_scale_z", "max_scale_x", "max_scale_y", "max_scale_z",
    "min_r",       "min_g",       "min_b",       "max_r",       "max_g",       "max_b"};
// Where an attribute's minima start in a Chunk; its maxima follow three further on.
enum Range : size_t { PositionRange = 0, LogScaleRange = 6, ColourRange = 12 };
using Chunk = std::array<float, kRangeNames.size()>;

// Older files have no colour ranges.
constexpr Chunk kDefaultChunk = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1};

constexpr std::array kWordNames = {"packed_position", "packed_rotation", "packed_scale",
                                   "packed_color"};
// Indexes kWordNames and wordOffsets_, so the orders must agree.
enum Word { PositionWord, RotationWord, ScaleWord, ColourWord };

// The middle of each byte's interval, but for the two ends, which are exact.
constexpr std::array<float, 256> kShValues = [] {
    constexpr float kLimit = 4;
    std::array<float, 256> values{};
    for (size_t byte = 0; byte < values.size(); ++byte) {
        // Byte 128 gives 0.015625 and 127 its negative, so no byte stands for exactly 0.
        values[byte] = ((float(byte) + 0.5f) / 256 - 0.5f) * 2 * kLimit;
    }
    values.front() = -kLimit;
    values.back() = kLimit;
    return values;
}();

// A bit field as a fraction from 0 to 1.
constexpr float unorm(uint32_t word, int lowestBit, int bits) {
    const uint32_t max = (1u << bits) - 1;
    return float(word >> lowestBit & max) / float(max);
}

// x has the top 11 bits, y the next 10 and z the low 11.
constexpr Vec3 unpackVector(uint32_t word) {
    return {unorm(word, 21, 11), unorm(word, 11, 10), unorm(word, 0, 11)};
}

Vec3 within(const Chunk& chunk, Range range, Vec3 t) {
    const float *min = &chunk[range], *max = min + 3;
    // Weighted this way round, finite bounds are met exactly at t = 0 and t = 1.
    return {(1 - t.x) * min[0] + t.x * max[0], (1 - t.y) * min[1] + t.y * max[1],
            (1 - t.z) * min[2] + t.z * max[2]};
}

// In the order w, x, y, z. The word holds the three smaller components, and which one is left out.
std::array<float, 4> unpackRotation(uint32_t word) {
    const size_t largest = word >> 30;
    std::array<float, 4> q;
    float squares = 0;
    for (size_t i = 0; i < 3; ++i) {
        // No component but the largest can exceed 1/sqrt(2) in a unit quaternion, so the 10 bits
        // span just -0.707 to 0.707.
        const float value =
            (unorm(word, 20 - 10 * int(i), 10) - 0.5f) * std::numbers::sqrt2_v<float>;
        // Steps over the missing component: when that is 1, the three go to 0, 2 and 3.
        q[i + (i >= largest)] = value;
        squares += value * value;
    }
    // It is taken as positive, since q and -q are the same rotation. Three fields at their limits
    // would have squares of 1.5 together, hence the clamp against a NaN.
    q[largest] = std::sqrt(std::max(0.0f, 1 - squares));
    return q;
}

// For one call of read: findProperties and chooseSh append to lists that nothing clears.
class CompressedReader {
public:
    CompressedReader(BufferedReader& reader, SplatSet& out, std::string* error)
        : reader_(reader), out_(out), error_(error) {}

    bool read(std::span<const PlyElement> elements, const SplatReadOptions& options,
              uint32_t* totalInFile) {
        if (!findElements(elements) || !checkCounts() || !findProperties()) return false;
        if (totalInFile) *totalInFile = uint32_t(vertex_->count);
        sampling_ = RowSampling::within(vertex_->count, options.maxSplats);
        if (sh_ && !chooseSh(options)) return false;

        // What follows the last element that is needed isn't read, and may be missing.
        const PlyElement* last = sh_ ? std::max(vertex_, sh_) : vertex_;
        elements = {elements.data(), last + 1};
        // Has to pass before the reset, so that a header's false count can't make it allocate for
        // rows that the source doesn't hold.
        if (!checkOrderAndSizes(elements)) return false;
        out_.reset(uint32_t(sampling_.kept), shBands_);
        for (const PlyElement& element : elements) {
            if (!readElement(element)) return false;
        }
        out_.computeBounds();
        return true;
    }

private:
    bool findElements(std::span<const PlyElement> elements) {
        for (const PlyElement& element : elements) {
            const PlyElement** role = element.name == "chunk"    ? &chunk_
                                      : element.name == "vertex" ? &vertex_
                                      : element.name == "sh"     ? &sh_
                                                                 : nullptr;
            if (!role) continue;
            if (*role) {
                return fail(error_,
                            "the compressed PLY has more than one " + element.name + " element");
            }
            *role = &element;
        }
        return (chunk_ && vertex_) ||
               fail(error_, "the compressed PLY lacks its chunk or vertex element");
    }

    // Rounded up: 257 splats use 2 chunks.
    uint64_t usedChunks() const { return (vertex_->count + kChunkSplats - 1) / kChunkSplats; }

    bool checkCounts() const {
        if (vertex_->count > UINT32_MAX) return fail(error_, "the PLY has too many splats");
        // Surplus chunks are fine, as decodeChunk drops them. Too few would let decodeVertex index
        // past the end of chunks_.
        if (chunk_->count < usedChunks()) {
            return fail(error_, "the compressed PLY has too few chunks");
        }
        // Both elements are sampled by the same rows, so row i must be the same splat in each.
        return !sh_ || sh_->count == vertex_->count ||
               fail(error_, "the compressed PLY's sh rows don't match its splats");
    }

    bool findProperties() {
        for (const char* name : kRangeNames) {
            const PlyProperty* property = chunk_->find(name);
            if (!property && ranges_.size() < ColourRange) {
                return fail(error_, format("the compressed PLY's chunks lack %s", name));
            }
            if (!property) {
                // One missing colour range discards those already found, so that all six keep
                // their defaults of 0 to 1.
                ranges_.resize(ColourRange);
                break;
            }
            ranges_.push_back(property);
        }
        for (size_t word = 0; word < kWordNames.size(); ++word) {
            const PlyProperty* property = vertex_->find(kWordNames[word]);
            // The words are later read as raw 32 bits, so a signed type will do as well.
            if (!property ||
                (property->type != PlyType::Int32 && property->type != PlyType::UInt32)) {
                return fail(error_, format("the compressed PLY lacks %s", kWordNames[word]));
            }
            wordOffsets_[word] = property->offset;
        }
        return true;
    }

    // An element of which no band is kept is from then on like any unknown one.
    bool chooseSh(const SplatReadOptions& options) {
        // decodeSh reads one byte per coefficient and takes it as unsigned, whichever byte type is
        // declared.
        for (const PlyProperty& property : sh_->properties) {
            const bool isByte = property.type == PlyType::UInt8 || property.type == PlyType::Int8;
            if (!isByte && property.name.starts_with("f_rest_")) {
                return fail(error_, "the compressed PLY's sh properties aren't bytes");
            }
        }
        const PlyShLayout layout = choosePlyShLayout(*sh_, sampling_.kept, options);
        shBands_ = layout.bands;
        for (const PlyProperty& property : layout.properties) {
            shOffsets_.push_back(property.offset);
        }
        if (shBands_ == 0) sh_ = nullptr;
        return true;
    }

    bool checkOrderAndSizes(std::span<const PlyElement> elements) const {
        uint64_t available = reader_.remaining();
        for (const PlyElement& element : elements) {
            // All elements lie in one array, so comparing addresses compares their places in the
            // file.
            if (&element == vertex_ && chunk_ > vertex_) {
                return fail(error_, "the compressed PLY's chunks come after its splats");
            }
            if (!element.claimBytes(available)) return failInsideRows(error_, rowName(element));
        }
        return true;
    }

    std::string rowName(const PlyElement& element) const {
        return &element == vertex_ ? "splat" : element.name;
    }

    bool readElement(const PlyElement& element) {
        const std::string name = rowName(element);
        if (&element == chunk_) {
            // The defaults remain in the colour fields when ranges_ holds only the first 12.
            chunks_.assign(usedChunks(), kDefaultChunk);
            // Chunks are never sampled, as a kept splat may need any of them.
            return reader_.readRows(element, {element.count, element.count}, name, error_,
                                    [this](uint64_t i, auto* row) { decodeChunk(i, row); });
        }
        if (&element == vertex_) {
            return reader_.readRows(element, sampling_, name, error_,
                                    [this](uint64_t slot, auto* row) { decodeVertex(slot, row); });
        }
        if (&element == sh_) {
            return reader_.readRows(element, sampling_, name, error_,
                                    [this](uint64_t slot, auto* row) { decodeSh(slot, row); });
        }
        return reader_.skip(element.count * element.rowSize) || failInsideRows(error_, name);
    }

    void decodeChunk(uint64_t index, const uint8_t* row) {
        if (index >= chunks_.size()) return;
        for (size_t i = 0; i < ranges_.size(); ++i) {
            chunks_[index][i] = plyValueAsFloat(row, *ranges_[i]);
        }
    }

    void decodeVertex(uint64_t slot, const uint8_t* row) {
        // Chunks go by the row in the file, not by the slot: a splat from row 1000 uses chunk 3
        // even if sampling put it in slot 100.
        const Chunk& chunk = chunks_[sampling_.rowOf(slot) / kChunkSplats];
        const auto word = [&](Word which) {
            return loadLittle<uint32_t>(row + wordOffsets_[which]);
        };
        const uint32_t rgba = word(ColourWord);
        const Vec3 position = within(chunk, PositionRange, unpackVector(word(PositionWord)));
        const Vec3 logScale = within(chunk, LogScaleRange, unpackVector(word(ScaleWord)));
        const Vec3 colour =
            within(chunk, ColourRange, {unorm(rgba, 24, 8), unorm(rgba, 16, 8), unorm(rgba, 8, 8)});
        for (int axis = 0; axis < 3; ++axis) {
            out_.positions[3 * slot + axis] = position[axis];
            // The file's scales are logarithms.
            out_.scales[3 * slot + axis] = exponential(logScale[axis]);
            out_.colours[4 * slot + axis] = colour[axis];
        }
        // Opacity has no range in the chunk and is used as it is.
        out_.colours[4 * slot + 3] = unorm(rgba, 0, 8);
        const auto [w, x, y, z] = unpackRotation(word(RotationWord));
        out_.setRotation(slot, w, x, y, z);
    }

    void decodeSh(uint64_t slot, const uint8_t* row) {
        // Every kept splat has a palette entry of its own, as long as the list of offsets.
        float* entry = &out_.shPalette[slot * shOffsets_.size()];
        for (const uint32_t offset : shOffsets_) {
            *entry++ = kShValues[row[offset]];
        }
    }

    BufferedReader& reader_;
    SplatSet& out_;
    std::string* error_;

    // These point into the caller's elements. sh_ is null too when no band is kept.
    const PlyElement* chunk_ = nullptr;
    const PlyElement* vertex_ = nullptr;
    const PlyElement* sh_ = nullptr;
    std::vector<const PlyProperty*> ranges_; // in kRangeNames' order
    std::array<uint32_t, kWordNames.size()> wordOffsets_{};
    uint32_t shBands_ = 0;
    // Where the kept coefficients lie in an sh row, in the palette's order.
    std::vector<uint32_t> shOffsets_;
    RowSampling sampling_;
    std::vector<Chunk> chunks_;
};

} // namespace

bool readCompressedPly(BufferedReader& reader, const std::vector<PlyElement>& elements,
                       const SplatReadOptions& options, SplatSet& out, uint32_t* totalInFile,
                       std::string* error) {
    return CompressedReader(reader, out, error).read(elements, options, totalInFile);
}

} // namespace mrd

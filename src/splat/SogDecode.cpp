/*
 * Turns the meta.json and the decoded pictures of a SOG into a SplatSet. decodeSog runs SogDecoder
 * in two phases: prepare makes the checks and builds tables of 256 values, then decode fills the
 * splats in parallel without any error to report. Pixel i of each per-splat picture belongs to
 * splat i, which is why picture sizes are compared with the count beforehand. readSogHeader and
 * checkSogPalette need only the JSON, so they can judge a file without its pictures.
 */
#include "splat/SogDecode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "base/Exponential.h"
#include "base/Parallel.h"
#include "base/Text.h"

namespace mrd {
namespace {

// What the format allows.
constexpr double kMaxCount = 1e9;

constexpr size_t kItemsPerTask = 1 << 14;

// Palette entries side by side in a row of the centroid picture.
constexpr size_t kEntriesPerRow = 64;

// A palette may have entries below its picture, which are zero, but not as many as it likes.
constexpr uint64_t kMaxPaddedPalette = 1 << 16;

// However few its splats, a scene may have a palette of this size, and its centroid picture 1.4
// megapixels, so that one written with a palette of a fixed size still opens.
constexpr uint64_t kSmallPaletteBytes = 16 << 20;

// How many palette entries a label can tell apart: two bytes in version 2, three in version 3.
constexpr uint64_t kVersion2Labels = 1 << 16;
constexpr uint64_t kVersion3Labels = 1 << 24;

// Version 2's alpha byte is this plus the index of the component that is left out.
constexpr uint8_t kFirstRotationMode = 252;

// Version 3's opacity byte for 1; those above it give more.
constexpr double kFullOpacityCode = 204;

using Codebook = std::array<float, 256>;
using Rotation = std::array<float, 4>; // x, y, z, w

// Codes that the array has no number for give NaN.
bool readCodebook(const JsonValue* array, Codebook& out) {
    const std::span<const JsonValue> items = jsonItems(array);
    for (size_t code = 0; code < out.size(); ++code) {
        const bool known = code < items.size() && items[code].type == JsonValue::Number;
        out[code] =
            known ? float(items[code].numberValue) : std::numeric_limits<float>::quiet_NaN();
    }
    // A short codebook is accepted: with 200 numbers, codes 200 to 255 give NaN. Items past the
    // 256th are ignored, and only a codebook without items fails.
    return !items.empty();
}

// Three components of a unit quaternion are stored, each within 1/sqrt(2) of zero, and the largest
// follows from the length of 1. With alpha 253, component 1 of w, x, y, z is left out, so the
// colour bytes are w, y and z.
Rotation smallestThreeRotation(const uint8_t* pixel) {
    // An alpha byte below the modes gives the identity. Past this test the index is 0 to 3, which
    // keeps the writes inside `wxyz`.
    if (pixel[3] < kFirstRotationMode) return {0, 0, 0, 1};
    const size_t largest = pixel[3] - kFirstRotationMode;
    float wxyz[4];
    double squares = 0;
    for (size_t i = 0; i < 3; ++i) {
        const double value = (pixel[i] / 255.0 * 2 - 1) / std::numbers::sqrt2;
        // Skips the slot of the component left out: from `largest` on, each value moves up by one.
        wxyz[i + (i >= largest)] = float(value);
        squares += value * value;
    }
    // Three bytes of 255 give a sum of 1.5; without the clamp, the root of a negative number would
    // be NaN.
    wxyz[largest] = float(std::sqrt(std::max(0.0, 1 - squares)));
    // From w first to the x, y, z, w order of Rotation.
    return {wxyz[1], wxyz[2], wxyz[3], wxyz[0]};
}

// The pixel is the axis times the angle, with a half turn 127 steps from the middle. Its squared
// length is a small integer, so the sines and cosines come from a table.
Rotation vectorRotation(const uint8_t* pixel) {
    // Offsets run from -128 to 127, so the squared length is at most 3 * 128 * 128, and the table
    // has one entry more for 0.
    constexpr int kMiddle = 128;
    struct HalfAngle {
        double sinePerStep = 0, cosine = 1;
    };
    using Table = std::array<HalfAngle, 3 * kMiddle * kMiddle + 1>;
    // Never freed: a load may still be running when the program ends.
    static const Table& table = *[] {
        // Built by the first caller; the language makes other threads wait here until the static
        // is initialised.
        auto* angles = new Table;
        // Entry 0 keeps its defaults, which give the identity, and is skipped because it would
        // divide by zero steps.
        for (size_t squared = 1; squared < angles->size(); ++squared) {
            // The sine is divided by the length, so multiplying it by an offset gives that
            // component directly. The pixel (255, 128, 128) is 127 steps along x: the half angle
            // is pi/2, and the result is (1, 0, 0, 0), a half turn about x.
            const double steps = std::sqrt(double(squared));
            const double radians = steps / (kMiddle - 1) * std::numbers::pi / 2;
            (*angles)[squared] = {std::sin(radians) / steps, std::cos(radians)};
        }
        return angles;
    }();

    const int x = pixel[0] - kMiddle, y = pixel[1] - kMiddle, z = pixel[2] - kMiddle;
    const auto [sine, cosine] = table[size_t(x * x + y * y + z * z)];
    return {float(sine * x), float(sine * y), float(sine * z), float(cosine)};
}

// Finds the pictures of one load, and checks that they hold a pixel for every splat.
struct SogTextures {
    const JsonValue& meta;
    const SogPictures& pictures;
    std::string* error;
    // Must be set before the first get: while it is 0, checkCount lets any picture pass.
    uint32_t count = 0;

    const std::string* name(const char* key, size_t index) const {
        const std::span<const JsonValue> files = jsonItems(jsonMember(meta.find(key), "files"));
        const bool listed = index < files.size() && files[index].type == JsonValue::String;
        return listed ? &files[index].stringValue : nullptr;
    }

    // Null both for a name that isn't listed and for a picture that isn't there; get tells the two
    // apart in its errors.
    const Image* find(const char* key, size_t index) const {
        const std::string* file = name(key, index);
        const auto picture = file ? pictures.find(*file) : pictures.end();
        return picture == pictures.end() ? nullptr : &picture->second;
    }

    // Call it only with the key and index that the picture was found by, since the error message
    // dereferences their name.
    bool checkWhole(const char* key, size_t index, const Image& picture) const {
        // The product is taken in 64 bits: 70000 x 70000 pixels would overflow 32.
        return picture.pixels.size() / kPixelBytes >= uint64_t(picture.width) * picture.height ||
               failSog(error, "texture " + *name(key, index) + " is truncated");
    }

    bool checkCount(const char* role, const Image& picture) const {
        // A picture may be larger than needed; pixels from `count` on are not read as splats.
        return uint64_t(picture.width) * picture.height >= count ||
               failSog(error, format("SOG %s texture too small for count", role));
    }

    bool get(const char* key, size_t index, const Image*& picture) const {
        const std::string* file = name(key, index);
        if (!file) return failSog(error, format("meta.json lacks %s files", key));
        picture = find(key, index);
        if (!picture) return failSog(error, "missing texture " + *file);
        return checkWhole(key, index, *picture) && checkCount(key, *picture);
    }
};

class SogDecoder {
public:
    SogDecoder(const JsonValue& meta, const SogPictures& pictures, std::string* error)
        : meta_(meta), textures_{meta, pictures, error}, error_(error) {}

    bool prepare() {
        // The chain stops at the first failure. The header has to come first: get compares sizes
        // with its count, and makeTables and readSh depend on its version.
        return readHeader() && textures_.get("means", 0, meansLow_) &&
               textures_.get("means", 1, meansHigh_) && textures_.get("quats", 0, quats_) &&
               textures_.get("scales", 0, scales_) && textures_.get("sh0", 0, sh0_) &&
               readRanges() && makeTables() && readSh();
    }

    // Call it only after prepare has succeeded, because the picture pointers are used here without
    // a test.
    void decode(SplatSet& out) const {
        out.reset(textures_.count, 0);
        if (shBands_ > 0) {
            out.shLabels.resize(out.count);
            decodePalette(out);
        }
        // A splat writes only to its own elements of the arrays, so the tasks need no lock.
        parallelFor(out.count, kItemsPerTask, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                decodeSplat(i, out);
            }
        });
        out.computeFiniteBounds();
    }

private:
    bool readHeader() {
        if (!readSogHeader(meta_, header_, error_)) return false;
        isVersion3_ = header_.isVersion3;
        textures_.count = header_.count;
        return true;
    }

    bool readRanges() {
        const std::span<const JsonValue> mins = jsonItems(jsonMember(meta_.find("means"), "mins"));
        const std::span<const JsonValue> maxs = jsonItems(jsonMember(meta_.find("means"), "maxs"));
        if (mins.size() < 3 || maxs.size() < 3) return failSog(error_, "bad means mins/maxs");
        for (size_t axis = 0; axis < 3; ++axis) {
            min_[axis] = mins[axis].numberValue;
            range_[axis] = maxs[axis].numberValue - min_[axis];
            // An axis with equal bounds is decoded with a range of 1. With both at 2, code 0 gives
            // 2 and code 65535 gives 3, still on the logarithmic scale.
            if (range_[axis] == 0) range_[axis] = 1;
        }
        return true;
    }

    bool readCodebookOf(const char* key, Codebook& out) const {
        return readCodebook(jsonMember(meta_.find(key), "codebook"), out) ||
               failSog(error_, format("bad %s codebook", key));
    }

    bool makeTables() {
        if (!readCodebookOf("scales", scale_) || !readCodebookOf("sh0", colour_)) return false;
        for (size_t code = 0; code < opacity_.size(); ++code) {
            // The codebook holds logarithms of scales; converting the 256 entries here spares an
            // exponential for each axis of each splat.
            scale_[code] = exponential(scale_[code]);
            // From the constant SH coefficient to a colour: a coefficient of 0 becomes 0.5.
            colour_[code] = colour_[code] * kShC0 + 0.5f;
            const double root = double(code) / kFullOpacityCode;
            // In version 3, code 102 gives 0.25, 204 gives 1 and 255 gives 1.5625. In version 2,
            // code 51 gives 0.2 and 255 gives 1.
            opacity_[code] = isVersion3_ ? float(root * root) : float(code) / 255;
        }
        return true;
    }

    bool readSh() {
        const JsonValue* shN = meta_.find("shN");
        shBands_ = uint32_t(jsonInteger(jsonMember(shN, "bands"), 1, kMaxShBands).value_or(0));
        // Without a valid band count the scene loads without SH instead of failing. `labels_` then
        // stays null, which decodeSplat takes as its sign to skip labels.
        if (shBands_ == 0) return true;

        // Looked up with find instead of get, because the centroid picture is sized by the palette
        // and must not be measured against the splat count. Only the labels have a pixel for each
        // splat.
        centroids_ = textures_.find("shN", 0);
        labels_ = textures_.find("shN", 1);
        if (!centroids_) return failSog(error_, "missing shN centroids");
        if (!labels_) return failSog(error_, "missing shN labels");
        if (!textures_.checkWhole("shN", 0, *centroids_) ||
            !textures_.checkWhole("shN", 1, *labels_) ||
            !textures_.checkCount("shN labels", *labels_)) {
            return false;
        }
        // Three bands have 15 coefficients, so the width must be 64 * 15 = 960. decodePalette
        // relies on this to walk the pixels without regard to rows.
        if (centroids_->width != kEntriesPerRow * shCoefficients(shBands_)) {
            return failSog(error_, "shN centroids width does not match its band count");
        }
        if (!readCodebookOf("shN", shValue_)) return false;

        if (!checkSogPalette(shN, shBands_, header_, error_)) return false;
        const double entries = sogWholeNumber(shN->find("count"));
        // A picture of 10 rows holds 640 entries, yet a count up to 65536 passes as padding; with
        // 2000 rows the limit is the picture's own 128000.
        if (entries < 0 || entries > double(std::max(entriesInPicture(), kMaxPaddedPalette))) {
            return failSog(error_, "bad shN count");
        }
        // The cast can't overflow: checkSogPalette has held the count to what a label can tell
        // apart, at most 2^24.
        paletteSize_ = uint32_t(entries);
        return true;
    }

    uint64_t entriesInPicture() const { return uint64_t(kEntriesPerRow) * centroids_->height; }

    // The picture's rows hold whole entries, so its pixels are the palette's triples in order.
    void decodePalette(SplatSet& out) const {
        out.shBands = shBands_;
        out.shPaletteSize = paletteSize_;
        out.shPalette.resize(paletteSize_ * shEntryFloats(shBands_));
        // Stops at the end of the picture; a padded palette would otherwise read past its pixels.
        const size_t triples =
            std::min<uint64_t>(paletteSize_, entriesInPicture()) * shCoefficients(shBands_);
        parallelFor(triples, kItemsPerTask, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                for (size_t channel = 0; channel < 3; ++channel) {
                    out.shPalette[3 * i + channel] = shValue_[pixel(centroids_, i)[channel]];
                }
            }
        });
    }

    // Has no bounds check: the size checks in prepare are what keep the index inside the picture.
    static const uint8_t* pixel(const Image* picture, size_t index) {
        return &picture->pixels[kPixelBytes * index];
    }

    // Coordinates are stored on a logarithmic scale, which is finest near the origin.
    float coordinate(size_t index, size_t axis) const {
        // One picture has the low bytes and the other the high bytes: 0x34 and 0x12 make 0x1234.
        const int code = pixel(meansLow_, index)[axis] | pixel(meansHigh_, index)[axis] << 8;
        // Spreads the 16-bit code over the axis: with bounds of -2 and 2, code 0 gives -2 and code
        // 65535 gives 2.
        const double logarithm = code / double(UINT16_MAX) * range_[axis] + min_[axis];
        // Undoes sign(v) * log(1 + |v|): the magnitude is expanded first and the sign put back, so
        // -2 becomes -(e^2 - 1), about -6.389.
        return std::copysign(exponentialMinusOne(std::abs(logarithm)), float(logarithm));
    }

    void decodeSplat(size_t i, SplatSet& out) const {
        for (size_t axis = 0; axis < 3; ++axis) {
            out.positions[3 * i + axis] = coordinate(i, axis);
            out.scales[3 * i + axis] = scale_[pixel(scales_, i)[axis]];
            out.colours[4 * i + axis] = colour_[pixel(sh0_, i)[axis]];
        }
        out.colours[4 * i + 3] = opacity_[pixel(sh0_, i)[3]];
        const Rotation rotation = isVersion3_ ? vectorRotation(pixel(quats_, i))
                                              : smallestThreeRotation(pixel(quats_, i));
        std::copy(rotation.begin(), rotation.end(), &out.rotations[4 * i]);
        if (labels_) {
            const uint8_t* label = pixel(labels_, i);
            // Least significant byte first: the pixel (1, 2, 3) is label 513 in version 2, which
            // ignores the third byte, and 197121 in version 3.
            out.shLabels[i] = label[0] | label[1] << 8 | (isVersion3_ ? label[2] << 16 : 0);
        }
    }

    const JsonValue& meta_;
    SogTextures textures_;
    std::string* error_;

    SogHeader header_;
    bool isVersion3_ = false;
    const Image* meansLow_ = nullptr;
    const Image* meansHigh_ = nullptr;
    const Image* quats_ = nullptr;
    const Image* scales_ = nullptr;
    const Image* sh0_ = nullptr;
    std::array<double, 3> min_{}, range_{};
    // After makeTables these hold finished values for each code: linear scales, colours and
    // opacities.
    Codebook scale_{}, colour_{}, opacity_{};

    uint32_t shBands_ = 0;
    uint32_t paletteSize_ = 0;
    const Image* centroids_ = nullptr;
    const Image* labels_ = nullptr;
    Codebook shValue_{};
};

} // namespace

double sogWholeNumber(const JsonValue* value) {
    const double whole = value ? std::trunc(value->numberValue) : 0;
    // -0.5 truncates to -0, which compares equal to 0 but would print with a minus sign. A missing
    // value gives 0 as well.
    return whole == 0 ? 0 : whole; // never -0
}

bool checkSogPalette(const JsonValue* shN, uint32_t bands, const SogHeader& header,
                     std::string* error) {
    const double entries = sogWholeNumber(jsonMember(shN, "count"));
    if (entries < 0 || entries > kMaxCount) return failSog(error, "bad shN count");
    const uint64_t labels = header.isVersion3 ? kVersion3Labels : kVersion2Labels;
    // With three bands an entry takes 45 floats, or 180 bytes, so `small` is 93206.
    const uint64_t small = kSmallPaletteBytes / (shEntryFloats(bands) * sizeof(float));
    // Version 2 never gets past 65536. In version 3 a scene of 1000 splats may have 93206 entries,
    // and one of 200000 splats may have 200000.
    const uint64_t most = std::min(labels, std::max<uint64_t>(header.count, small));
    return entries <= double(most) ||
           failSog(error, format("too many palette entries (%.0f; at most %llu)", entries,
                                 static_cast<unsigned long long>(most)));
}

bool readSogHeader(const JsonValue& meta, SogHeader& header, std::string* error) {
    if (!meta.find("version")) {
        return failSog(error,
                       "SOG v1 (meta.json without a version) is not supported; "
                       "re-export as v2 or v3");
    }
    const double version = sogWholeNumber(meta.find("version"));
    if (version != 2 && version != 3) {
        return failSog(error, format("unsupported SOG version %.0f", version));
    }
    header.isVersion3 = version == 3;
    const std::optional<double> count = jsonNumber(meta.find("count"));
    // The range is tested before the cast, as converting a double that doesn't fit uint32_t is
    // undefined; 1e9 does fit.
    if (!count || *count < 0 || *count > kMaxCount) return failSog(error, "bad count");
    header.count = uint32_t(*count);
    // The tighter limit comes second, so its message can print the count as an integer.
    return header.count <= kMaxSogSplats ||
           failSog(error, format("too many splats (%u; at most %u)", header.count, kMaxSogSplats));
}

bool decodeSog(const JsonValue& meta, const SogPictures& pictures, SplatSet& out,
               std::string* error) {
    SogDecoder decoder(meta, pictures, error);
    // `out` isn't written until prepare has passed.
    if (!decoder.prepare()) return false;
    decoder.decode(out);
    return true;
}

// Adds the prefix in one place and returns the result of fail, so that a check can be written as
// `condition || failSog(...)`.
bool failSog(std::string* error, const std::string& message) {
    return fail(error, "SOG: " + message);
}

} // namespace mrd

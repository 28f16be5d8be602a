#include "splat/SogDecode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "base/Exponential.h"
#include "base/Mutex.h"
#include "base/Parallel.h"
#include "base/Text.h"

namespace mrd {
namespace {

// The format has a use for seven.
constexpr size_t kMaxPictures = 8;

// What the format allows.
constexpr double kMaxCount = 1e9;

// Flat pictures take next to no room in a file, so its size says nothing about the memory that its
// scene needs. This is four times the largest splat budget, and about 2 GB once decoded.
constexpr uint32_t kMaxSplats = 32'000'000;

// A pixel for each of them, and the padding of a rectangle. The decoder refuses a larger picture
// from its header.
constexpr uint64_t kMaxPicturePixels = std::bit_ceil(kMaxSplats);

constexpr size_t kItemsPerTask = 1 << 14;

// A picture that holds n values may have twice as many pixels and a small picture's worth more,
// for the padding of its rectangle. Encoders pad a few rows or columns at most.
constexpr uint64_t kPaddingFactor = 2;
constexpr uint64_t kPaddingPixels = 1 << 16;

// What the pictures of one load may hold at once, whatever their files claim: this much of their
// files' bytes while they are read and decoded, and as much again of what their decodes hold.
constexpr uint64_t kMaxBytesAtOnce = uint64_t(256) << 20;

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

// A number without its fraction, of any size; 0 for anything else.
double wholeNumber(const JsonValue* value) {
    const double whole = value ? std::trunc(value->numberValue) : 0;
    return whole == 0 ? 0 : whole; // never -0
}

// Codes that the array has no number for give NaN.
bool readCodebook(const JsonValue* array, Codebook& out) {
    const std::span<const JsonValue> items = jsonItems(array);
    for (size_t code = 0; code < out.size(); ++code) {
        const bool known = code < items.size() && items[code].type == JsonValue::Number;
        out[code] =
            known ? float(items[code].numberValue) : std::numeric_limits<float>::quiet_NaN();
    }
    return !items.empty();
}

Rotation smallestThreeRotation(const uint8_t* pixel) {
    if (pixel[3] < kFirstRotationMode) return {0, 0, 0, 1};
    const size_t largest = pixel[3] - kFirstRotationMode;
    float wxyz[4];
    double squares = 0;
    for (size_t i = 0; i < 3; ++i) {
        const double value = (pixel[i] / 255.0 * 2 - 1) / std::numbers::sqrt2;
        wxyz[i + (i >= largest)] = float(value);
        squares += value * value;
    }
    wxyz[largest] = float(std::sqrt(std::max(0.0, 1 - squares)));
    return {wxyz[1], wxyz[2], wxyz[3], wxyz[0]};
}

// The pixel is the axis times the angle, with a half turn 127 steps from the middle. Its squared
// length is a small integer, so the sines and cosines come from a table.
Rotation vectorRotation(const uint8_t* pixel) {
    constexpr int kMiddle = 128;
    struct HalfAngle {
        double sinePerStep = 0, cosine = 1;
    };
    using Table = std::array<HalfAngle, 3 * kMiddle * kMiddle + 1>;
    // Never freed: a load may still be running when the program ends.
    static const Table& table = *[] {
        auto* angles = new Table;
        for (size_t squared = 1; squared < angles->size(); ++squared) {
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

// A palette needs no more entries than there are splats to label, nor more than the labels reach.
// The count is a claim of "meta.json" that sizes the centroid picture and the palette, so it is
// held to that before any picture is read.
bool checkPaletteSize(const JsonValue* shN, uint32_t bands, const SogHeader& header,
                      std::string* error) {
    const double entries = wholeNumber(jsonMember(shN, "count"));
    if (entries < 0 || entries > kMaxCount) return failSog(error, "bad shN count");
    const uint64_t labels = header.isVersion3 ? kVersion3Labels : kVersion2Labels;
    const uint64_t small = kSmallPaletteBytes / (shEntryFloats(bands) * sizeof(float));
    const uint64_t most = std::min(labels, std::max<uint64_t>(header.count, small));
    return entries <= double(most) ||
           failSog(error, format("too many palette entries (%.0f; at most %llu)", entries,
                                 static_cast<unsigned long long>(most)));
}

// Finds the pictures of one load, and checks that they hold a pixel for every splat.
struct SogTextures {
    const JsonValue& meta;
    const SogPictures& pictures;
    std::string* error;
    uint32_t count = 0;

    const std::string* name(const char* key, size_t index) const {
        const std::span<const JsonValue> files = jsonItems(jsonMember(meta.find(key), "files"));
        const bool listed = index < files.size() && files[index].type == JsonValue::String;
        return listed ? &files[index].stringValue : nullptr;
    }

    const Image* find(const char* key, size_t index) const {
        const std::string* file = name(key, index);
        const auto picture = file ? pictures.find(*file) : pictures.end();
        return picture == pictures.end() ? nullptr : &picture->second;
    }

    bool checkWhole(const char* key, size_t index, const Image& picture) const {
        return picture.pixels.size() / kPixelBytes >= uint64_t(picture.width) * picture.height ||
               failSog(error, "texture " + *name(key, index) + " is truncated");
    }

    bool checkCount(const char* role, const Image& picture) const {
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
        return readHeader() && textures_.get("means", 0, meansLow_) &&
               textures_.get("means", 1, meansHigh_) && textures_.get("quats", 0, quats_) &&
               textures_.get("scales", 0, scales_) && textures_.get("sh0", 0, sh0_) &&
               readRanges() && makeTables() && readSh();
    }

    void decode(SplatSet& out) const {
        out.reset(textures_.count, 0);
        if (shBands_ > 0) {
            out.shLabels.resize(out.count);
            decodePalette(out);
        }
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
            scale_[code] = exponential(scale_[code]);
            colour_[code] = colour_[code] * kShC0 + 0.5f;
            const double root = double(code) / kFullOpacityCode;
            opacity_[code] = isVersion3_ ? float(root * root) : float(code) / 255;
        }
        return true;
    }

    bool readSh() {
        const JsonValue* shN = meta_.find("shN");
        shBands_ = uint32_t(jsonInteger(jsonMember(shN, "bands"), 1, kMaxShBands).value_or(0));
        if (shBands_ == 0) return true;

        centroids_ = textures_.find("shN", 0);
        labels_ = textures_.find("shN", 1);
        if (!centroids_) return failSog(error_, "missing shN centroids");
        if (!labels_) return failSog(error_, "missing shN labels");
        if (!textures_.checkWhole("shN", 0, *centroids_) ||
            !textures_.checkWhole("shN", 1, *labels_) ||
            !textures_.checkCount("shN labels", *labels_)) {
            return false;
        }
        if (centroids_->width != kEntriesPerRow * shCoefficients(shBands_)) {
            return failSog(error_, "shN centroids width does not match its band count");
        }
        if (!readCodebookOf("shN", shValue_)) return false;

        if (!checkPaletteSize(shN, shBands_, header_, error_)) return false;
        const double entries = wholeNumber(shN->find("count"));
        if (entries < 0 || entries > double(std::max(entriesInPicture(), kMaxPaddedPalette))) {
            return failSog(error_, "bad shN count");
        }
        paletteSize_ = uint32_t(entries);
        return true;
    }

    uint64_t entriesInPicture() const { return uint64_t(kEntriesPerRow) * centroids_->height; }

    // The picture's rows hold whole entries, so its pixels are the palette's triples in order.
    void decodePalette(SplatSet& out) const {
        out.shBands = shBands_;
        out.shPaletteSize = paletteSize_;
        out.shPalette.resize(paletteSize_ * shEntryFloats(shBands_));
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

    static const uint8_t* pixel(const Image* picture, size_t index) {
        return &picture->pixels[kPixelBytes * index];
    }

    // Coordinates are stored on a logarithmic scale, which is finest near the origin.
    float coordinate(size_t index, size_t axis) const {
        const int code = pixel(meansLow_, index)[axis] | pixel(meansHigh_, index)[axis] << 8;
        const double logarithm = code / double(UINT16_MAX) * range_[axis] + min_[axis];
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
    Codebook scale_{}, colour_{}, opacity_{};

    uint32_t shBands_ = 0;
    uint32_t paletteSize_ = 0;
    const Image* centroids_ = nullptr;
    const Image* labels_ = nullptr;
    Codebook shValue_{};
};

struct ListedPicture {
    std::string name;
    uint64_t maxPixels = 0;
    Image image;
    std::optional<std::string> failure;
};

uint64_t pixelsToHold(double values) {
    const double padded = kPaddingFactor * (values > 0 ? values : 0) + kPaddingPixels;
    return padded < double(kMaxPicturePixels) ? uint64_t(padded) : kMaxPicturePixels;
}

// Each picture with the most pixels that its roles need: a pixel a splat, or for the centroids a
// pixel for each coefficient of each palette entry.
bool listPictures(const JsonValue& meta, const SogHeader& header, std::vector<ListedPicture>& list,
                  std::string* error) {
    const JsonValue* shN = meta.find("shN");
    const std::optional<int64_t> bands = jsonInteger(jsonMember(shN, "bands"), 1, kMaxShBands);
    if (bands && !checkPaletteSize(shN, uint32_t(*bands), header, error)) return false;
    const uint32_t count = header.count;
    for (const char* key : {"means", "scales", "quats", "sh0", "shN"}) {
        const std::span<const JsonValue> files = jsonItems(jsonMember(meta.find(key), "files"));
        for (size_t index = 0; index < files.size(); ++index) {
            const JsonValue& file = files[index];
            if (file.type != JsonValue::String) continue;
            const bool centroids = key == std::string_view("shN") && index == 0 && bands;
            const uint64_t maxPixels =
                pixelsToHold(centroids ? double(shCoefficients(uint32_t(*bands))) *
                                             wholeNumber(jsonMember(shN, "count"))
                                       : double(count));
            const auto same = [&](const ListedPicture& other) {
                return other.name == file.stringValue;
            };
            const auto listed = std::find_if(list.begin(), list.end(), same);
            if (listed != list.end()) {
                listed->maxPixels = std::max(listed->maxPixels, maxPixels);
                continue;
            }
            if (list.size() == kMaxPictures) {
                return failSog(error, "meta.json lists too many files");
            }
            list.push_back({file.stringValue, maxPixels});
        }
    }
    return true;
}

// A picture takes no more room in its file than it would without any compression.
uint64_t maxFileBytes(const ListedPicture& picture) {
    return picture.maxPixels * kPixelBytes;
}

// Bytes that the pictures of a load hold at once. A share is waited for until it fits beside
// the others; one larger than the whole goes ahead once it is alone.
class Budget {
public:
    class Share {
    public:
        Share(Budget& budget, uint64_t bytes) : budget_(budget), bytes_(bytes) {
            budget_.take(bytes_);
        }
        ~Share() { budget_.giveBack(bytes_); }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        // Gives back all but `bytes`.
        void keep(uint64_t bytes) {
            const uint64_t kept = std::min(bytes, bytes_);
            budget_.giveBack(bytes_ - kept);
            bytes_ = kept;
        }

    private:
        Budget& budget_;
        uint64_t bytes_;
    };

    explicit Budget(uint64_t bytes) : bytes_(bytes) {}

private:
    void take(uint64_t bytes) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock,
                      [&] { return taken_ == 0 || bytes <= bytes_ - std::min(taken_, bytes_); });
        taken_ += bytes;
    }

    void giveBack(uint64_t bytes) {
        if (bytes == 0) return;
        {
            std::lock_guard lock(mutex_);
            taken_ -= bytes;
        }
        changed_.notify_all();
    }

    const uint64_t bytes_;
    Mutex mutex_;
    ConditionVariable changed_;
    uint64_t taken_ = 0;
};

// A picture's file is read within the share of its bound, which then shrinks to what was read; it
// is decoded within a share of what its decode holds at its peak, as the decoder says from the
// header, or of a decoded picture at its limit when it can't. Shares are taken in that order and
// never waited for while a later one is held, so every load ends.
void readAndDecode(const SogFileReader& readPicture, const ImageDecoder& decoder, Budget& reads,
                   Budget& decodes, ListedPicture& picture) {
    Budget::Share reading(reads, maxFileBytes(picture));
    std::vector<uint8_t> bytes; // freed before its share is given back
    std::string problem;
    if (!readPicture(picture.name, maxFileBytes(picture), bytes)) {
        picture.failure = "the picture " + picture.name + " can't be read";
        return;
    }
    reading.keep(bytes.size());
    const std::optional<uint64_t> peak =
        decoder.peakBytes ? decoder.peakBytes(bytes.data(), bytes.size()) : std::nullopt;
    const Budget::Share decoding(decodes, peak.value_or(picture.maxPixels * kPixelBytes));
    if (!decoder(bytes.data(), bytes.size(), picture.image, &problem, picture.maxPixels) ||
        !checkImageSize(picture.image.width, picture.image.height, &problem, picture.maxPixels)) {
        picture.failure = picture.name + ": " + problem;
    }
}

} // namespace

bool readSogHeader(const JsonValue& meta, SogHeader& header, std::string* error) {
    if (!meta.find("version")) {
        return failSog(error,
                       "SOG v1 (meta.json without a version) is not supported; "
                       "re-export as v2 or v3");
    }
    const double version = wholeNumber(meta.find("version"));
    if (version != 2 && version != 3) {
        return failSog(error, format("unsupported SOG version %.0f", version));
    }
    header.isVersion3 = version == 3;
    const std::optional<double> count = jsonNumber(meta.find("count"));
    if (!count || *count < 0 || *count > kMaxCount) return failSog(error, "bad count");
    header.count = uint32_t(*count);
    return header.count <= kMaxSplats ||
           failSog(error, format("too many splats (%u; at most %u)", header.count, kMaxSplats));
}

bool decodeSogImages(const JsonValue& meta, const SogFileReader& readPicture,
                     const ImageDecoder& decoder, SogPictures& pictures, std::string* error) {
    if (!decoder) return failSog(error, "no image decoder on this platform");
    // What the pictures may hold follows from the count, so it is known before any is read.
    SogHeader header;
    if (!readSogHeader(meta, header, error)) return false;
    std::vector<ListedPicture> list;
    if (!listPictures(meta, header, list, error)) return false;

    // As many at once as fit, each on its own thread.
    Budget reads(kMaxBytesAtOnce), decodes(kMaxBytesAtOnce);
    parallelFor(list.size(), 1, [&](size_t begin, size_t end) {
        for (size_t index = begin; index < end; ++index) {
            readAndDecode(readPicture, decoder, reads, decodes, list[index]);
        }
    });

    // The first failure in the list counts, whichever thread was quickest.
    for (ListedPicture& picture : list) {
        if (picture.failure) return failSog(error, *picture.failure);
        pictures[picture.name] = std::move(picture.image);
    }
    return true;
}

bool decodeSog(const JsonValue& meta, const SogPictures& pictures, SplatSet& out,
               std::string* error) {
    SogDecoder decoder(meta, pictures, error);
    if (!decoder.prepare()) return false;
    decoder.decode(out);
    return true;
}

bool failSog(std::string* error, const std::string& message) {
    return fail(error, "SOG: " + message);
}

} // namespace mrd

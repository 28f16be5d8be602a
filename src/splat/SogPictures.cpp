// The pictures of one SOG load: what each may hold, in its file and once decoded, and how many are
// read and decoded at once.
#include <algorithm>
#include <bit>
#include <optional>

#include "base/Mutex.h"
#include "base/Parallel.h"
#include "base/Text.h"
#include "splat/SogDecode.h"

namespace mrd {
namespace {

// The format has a use for seven.
constexpr size_t kMaxPictures = 8;

// A pixel for each splat, and the padding of a rectangle. The decoder refuses a larger picture
// from its header.
constexpr uint64_t kMaxPicturePixels = std::bit_ceil(uint64_t(kMaxSogSplats));

// A picture of n values that is w pixels wide needs ceil(n / w) rows. Converters round its measures
// up to a multiple of 4, which adds up to 3 rows; the project's own writers add none.
constexpr uint64_t kRowMultiple = 4;

// A picture holds no more rows than its values need, so it has fewer pixels than them and this many
// more, whatever its width up to the 16,383 pixels that a WebP may have. The decoder is told so,
// and refuses one larger from its header, before it is decoded: the width that the rows depend on
// is known only once it is.
constexpr uint64_t kPaddingPixels = 1 << 16;

// A picture's file is never larger than its pixels would be without any compression, and whatever
// may be in it besides them is allowed for by as many bytes again: a file is read within its share
// of the load's reads, and freed once it is decoded.
constexpr uint64_t kFilePaddingFactor = 2;

// What the pictures of one load may hold at once, whatever their files claim: this much of their
// files' bytes while they are read and decoded, and as much again of what their decodes hold.
constexpr uint64_t kMaxBytesAtOnce = uint64_t(256) << 20;

struct ListedPicture {
    std::string name;
    uint64_t values = 0; // the most that any of its roles holds
    Image image;
    std::optional<std::string> failure;
};

uint64_t valuesIn(double values) {
    return values > 0 ? uint64_t(std::min(values, double(kMaxPicturePixels))) : 0;
}

// Told to the decoder, which refuses a larger picture from its header.
uint64_t maxPixels(uint64_t values) {
    return std::min(values + kPaddingPixels, kMaxPicturePixels);
}

uint64_t maxFileBytes(uint64_t values) {
    return std::min(kFilePaddingFactor * values + kPaddingPixels, kMaxPicturePixels) * kPixelBytes;
}

// The rows that `values` need in a picture of this width, rounded up as converters write them.
uint64_t maxRows(uint64_t values, uint32_t width) {
    const uint64_t rows = std::max<uint64_t>((values + width - 1) / width, 1);
    return (rows + kRowMultiple - 1) / kRowMultiple * kRowMultiple;
}

// A decoded picture holds no more rows than its width needs for its values.
bool checkRows(const Image& image, uint64_t values, std::string* error) {
    return image.width == 0 || image.height <= maxRows(values, image.width) ||
           fail(error, format("the picture is too large (%u x %u)", image.width, image.height));
}

// Each picture with the most values that its roles need: a pixel a splat, or for the centroids a
// pixel for each coefficient of each palette entry.
bool listPictures(const JsonValue& meta, const SogHeader& header, std::vector<ListedPicture>& list,
                  std::string* error) {
    const JsonValue* shN = meta.find("shN");
    const std::optional<int64_t> bands = jsonInteger(jsonMember(shN, "bands"), 1, kMaxShBands);
    if (bands && !checkSogPalette(shN, uint32_t(*bands), header, error)) return false;
    const uint32_t count = header.count;
    for (const char* key : {"means", "scales", "quats", "sh0", "shN"}) {
        const std::span<const JsonValue> files = jsonItems(jsonMember(meta.find(key), "files"));
        for (size_t index = 0; index < files.size(); ++index) {
            const JsonValue& file = files[index];
            if (file.type != JsonValue::String) continue;
            const bool centroids = key == std::string_view("shN") && index == 0 && bands;
            const uint64_t values =
                valuesIn(centroids ? double(shCoefficients(uint32_t(*bands))) *
                                         sogWholeNumber(jsonMember(shN, "count"))
                                   : double(count));
            const auto same = [&](const ListedPicture& other) {
                return other.name == file.stringValue;
            };
            const auto listed = std::find_if(list.begin(), list.end(), same);
            if (listed != list.end()) {
                listed->values = std::max(listed->values, values);
                continue;
            }
            if (list.size() == kMaxPictures) {
                return failSog(error, "meta.json lists too many files");
            }
            list.push_back({file.stringValue, values});
        }
    }
    return true;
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
// never waited for while a later one is held, so every load ends. A picture with more rows than
// its values need is freed before its share is given back.
void readAndDecode(const SogFileReader& readPicture, const ImageDecoder& decoder, Budget& reads,
                   Budget& decodes, ListedPicture& picture) {
    Budget::Share reading(reads, maxFileBytes(picture.values));
    std::vector<uint8_t> bytes; // freed before its share is given back
    std::string problem;
    if (!readPicture(picture.name, maxFileBytes(picture.values), bytes)) {
        picture.failure = "the picture " + picture.name + " can't be read";
        return;
    }
    reading.keep(bytes.size());
    const uint64_t most = maxPixels(picture.values);
    const std::optional<uint64_t> peak =
        decoder.peakBytes ? decoder.peakBytes(bytes.data(), bytes.size()) : std::nullopt;
    const Budget::Share decoding(decodes, peak.value_or(most * kPixelBytes));
    if (!decoder(bytes.data(), bytes.size(), picture.image, &problem, most) ||
        !checkImageSize(picture.image.width, picture.image.height, &problem, most) ||
        !checkRows(picture.image, picture.values, &problem)) {
        picture.image = {};
        picture.failure = picture.name + ": " + problem;
    }
}

} // namespace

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

} // namespace mrd

/*
 * Draws display lists through a platform's Canvas and keeps the table of pictures that their items
 * name. A paint makes a canvas of its own, draws the items in list order, so that later ones cover
 * earlier ones, and then turns the finished image into RGBA. Pictures enter the table through the
 * add methods, or at their first use when the name marks them as assets. The table is the state
 * that threads share, and pictureMutex_ guards it: added pictures are decoded before the lock is
 * taken, assets while it is held.
 */
#include "ui/CanvasPainter.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "base/Files.h"
#include "base/Job.h"
#include "base/Log.h"
#include "base/Text.h"
#include "ui/TextFit.h"

namespace mrd::ui {
namespace {

constexpr std::string_view kAssetPrefix = "asset:";

// Rounded up, so that a cost just over a bound reads as more than it.
unsigned long long mebibytes(uint64_t bytes) {
    // One byte over 64 MiB gives 65, so a refusal never says that 64 is more than 64.
    return (unsigned long long)((bytes + (1 << 20) - 1) >> 20);
}

std::nullptr_t refuse(std::string* error, std::string why) {
    fail(error, std::move(why));
    return nullptr;
}

Font fontOf(const PanelItem& item) {
    // The bold flag only raises the lowest weight allowed: Medium becomes Bold, while ExtraBold
    // stays as it is.
    const Weight plain = item.bold ? Weight::Bold : Weight::Medium;
    return {.size = item.size, .weight = std::clamp(item.weight, plain, Weight::ExtraBold)};
}

// An item's x is the text's left edge, centre or right edge by its alignment. At x = 100 a text 40
// wide starts at 100, 80 or 60.
float leftEdge(const PanelItem& item, float width) {
    switch (item.align) {
        case Align::Centre: return item.x - width / 2;
        case Align::Right: return item.x - width;
        default: return item.x;
    }
}

void drawTextItem(Canvas& canvas, const PanelItem& item, std::vector<TextRun>* runs) {
    // Written as a negation so that a NaN size is left out too.
    if (!(item.size > 0)) return;
    const Font font = fontOf(item);
    // Measures the same single-line form that is drawn below; otherwise the width used for
    // aligning could differ from what is seen.
    const auto measure = [&](const std::string& text) {
        return canvas.measureText(singleLine(text), font);
    };
    const std::optional<FittedText> fitted = fitText(item.text, item.maxWidth, measure);
    if (!fitted) return;

    // Aligned by the width of the fitted text, so a shortened one still sits at its centre or
    // right edge.
    const float left = leftEdge(item, fitted->width);
    canvas.drawText(singleLine(fitted->shown), font, left, item.y, unpackColor(item.color));
    if (!runs) return;
    // The run keeps the item's full text beside the part shown, with the edges as drawn.
    runs->push_back({.text = item.text,
                     .shown = fitted->shown,
                     .left = left,
                     .right = left + fitted->width,
                     .baseline = item.y,
                     .size = item.size,
                     .maxWidth = item.maxWidth});
}

/// The largest part of `whole`, about its centre, that is `aspect` times as wide as high.
Box centredCrop(Box whole, float aspect) {
    // A 400 by 300 picture cut to aspect 1 keeps its height and gives 300 by 300 from x = 50; cut
    // to aspect 2 it keeps its width and gives 400 by 200 from y = 50.
    const bool wider = whole.w / whole.h > aspect;
    const float w = wider ? whole.h * aspect : whole.w;
    const float h = wider ? whole.h : whole.w / aspect;
    return {(whole.w - w) / 2, (whole.h - h) / 2, w, h};
}

void drawPictureItem(Canvas& canvas, const PanelItem& item, const Picture& picture) {
    // Also keeps the aspect below from dividing by zero.
    if (!(item.w > 0 && item.h > 0)) return;
    const Box whole{0, 0, float(picture.width), float(picture.height)};
    // For a picture, a positive maxWidth is a switch and not a measure: it fills the item with a
    // centred crop. Without it the whole picture is stretched to the item's shape.
    const Box source = item.maxWidth > 0 ? centredCrop(whole, item.w / item.h) : whole;
    canvas.drawPicture(picture, source, {item.x, item.y, item.w, item.h});
}

} // namespace

CanvasPainter::CanvasPainter(std::string assetsFolder, ImageDecoder decoder)
    : assetsFolder_(std::move(assetsFolder)), decoder_(std::move(decoder)) {}

// On failure `rgba` is left as it was, but `runs`, which is appended to and never cleared here,
// may already have gained entries.
bool CanvasPainter::paint(int width, int height, const DisplayList& items,
                          std::vector<uint8_t>& rgba, std::vector<TextRun>* runs) {
    if (!ready() || width <= 0 || height <= 0) return false;
    const std::unique_ptr<Canvas> canvas = makeCanvas(width, height);
    if (!canvas) return false;
    for (const PanelItem& item : items) {
        draw(*canvas, item, runs);
    }
    std::optional<std::vector<uint8_t>> pixels = canvas->finish();
    if (!pixels) return false;
    rgba = std::move(*pixels);
    // The canvas gives BGRA; only the order of the channels changes, so the colours stay
    // premultiplied.
    swapRedAndBlue(rgba);
    return true;
}

void CanvasPainter::draw(Canvas& canvas, const PanelItem& item, std::vector<TextRun>* runs) {
    const Color color = unpackColor(item.color);
    switch (item.kind) {
        case ItemKind::Rect:
            return canvas.drawRect({item.x, item.y, item.w, item.h}, item.radius, color,
                                   item.stroke);
        // A circle's x and y are its centre, and its w is the radius.
        case ItemKind::Circle: return canvas.drawCircle(item.x, item.y, item.w, color, item.stroke);
        case ItemKind::Text: return drawTextItem(canvas, item, runs);
        case ItemKind::Picture:
            if (const SharedPicture picture = findImage(item.text)) {
                drawPictureItem(canvas, item, *picture);
            }
            return;
    }
}

// When decoding fails, a picture already held under the name stays.
bool CanvasPainter::addImage(const std::string& name, const std::vector<uint8_t>& bytes) {
    return hold(name, decode(bytes, kPanelPictureLimits, nullptr));
}

bool CanvasPainter::addDecodedImage(const std::string& name, Image image) {
    // The size is multiplied in 64 bits: in 32 bits, 65536 by 65536 would wrap to 0 and match an
    // empty buffer.
    if (!ready() || image.width == 0 || image.height == 0 ||
        image.pixels.size() != uint64_t(image.width) * image.height * kPixelBytes) {
        return false;
    }
    return hold(name, std::make_shared<Picture>(makePicture(std::move(image), 0)));
}

bool CanvasPainter::addImageFile(const std::string& name, const std::string& path,
                                 const PictureLimits& limits, std::string* error) {
    return hold(name, decodeFile(path, limits, error));
}

// For an asset this also forgets a failed load, so the next item that names it reads the file
// again.
void CanvasPainter::removeImage(const std::string& name) {
    const std::lock_guard lock(pictureMutex_);
    pictures_.erase(name);
}

std::string CanvasPainter::assetPath(std::string_view fileName) const {
    return (assetsFolder_ + "/").append(fileName);
}

void CanvasPainter::warnOfFallbackFont(const char* family) const {
    logWarning("Panel: the brand font didn't load from %s; using %s", assetsFolder_.c_str(),
               family);
}

// The decoder says from the header alone what decoding the bytes holds at its peak on this
// platform; bytes whose measures it can't read it refuses itself, before anything is allocated.
CanvasPainter::SharedPicture CanvasPainter::decode(const std::vector<uint8_t>& bytes,
                                                   const PictureLimits& limits,
                                                   std::string* error) const {
    assert(limits.pixels <= kMaxImagePixels);
    if (!ready() || !decoder_) return refuse(error, "no picture decoder");
    if (bytes.empty()) return refuse(error, "no bytes");
    // Without an estimate this check is passed over, and the pixel limit handed to the decoder is
    // what remains.
    const std::optional<uint64_t> peak =
        decoder_.peakBytes ? decoder_.peakBytes(bytes.data(), bytes.size()) : std::nullopt;
    if (peak && *peak > limits.decodeBytes) {
        return refuse(error, format("the picture would take %llu MiB to decode, more than it may "
                                    "(%llu MiB)",
                                    mebibytes(*peak), mebibytes(limits.decodeBytes)));
    }
    SharedPicture picture;
    const auto work = [&] {
        Image image;
        if (!decoder_(bytes.data(), bytes.size(), image, error, limits.pixels)) return;
        // Set only as the last step, so the result stays null when the decoder gives up.
        picture = std::make_shared<Picture>(makePicture(std::move(image), limits.maxSize));
    };
    runGuarded(work, error);
    return picture;
}

CanvasPainter::SharedPicture CanvasPainter::decodeFile(const std::string& path,
                                                       const PictureLimits& limits,
                                                       std::string* error) const {
    std::vector<uint8_t> bytes;
    if (readFile(path, bytes, limits.fileBytes)) return decode(bytes, limits, error);
    // The size is asked for only after the read has failed, to tell a file over the limit from one
    // that can't be read.
    const std::optional<uint64_t> size = fileSize(path);
    if (size && *size > limits.fileBytes) {
        return refuse(error, format("the file is over %llu MiB", mebibytes(limits.fileBytes)));
    }
    return refuse(error, "the file can't be read");
}

bool CanvasPainter::hold(const std::string& name, SharedPicture picture) {
    // Null must not enter the table here: there it stands for an asset that failed to load, and it
    // would replace a good picture.
    if (!picture) return false;
    const std::lock_guard lock(pictureMutex_);
    pictures_[name] = std::move(picture);
    return true;
}

CanvasPainter::SharedPicture CanvasPainter::findImage(const std::string& name) {
    // An asset is read under the lock, so that it is read, and missed, only once.
    const std::lock_guard lock(pictureMutex_);
    // A held null is returned as well, which is what stops a missing asset from being read and
    // logged at every paint. A picture added under an asset's name is found here before any file
    // is looked for.
    if (const auto held = pictures_.find(name); held != pictures_.end()) return held->second;
    if (!name.starts_with(kAssetPrefix)) return nullptr;

    std::string error;
    // The prefix is cut off, so "asset:logo.png" is read as logo.png in the assets folder. Other
    // threads that need the table wait meanwhile.
    const SharedPicture asset =
        decodeFile(assetPath(name.substr(kAssetPrefix.size())), kPanelPictureLimits, &error);
    if (!asset) {
        logInfo("Panel: %s was left out: %s", name.c_str(), error.c_str());
        logWarning("Panel: no image %s", name.c_str());
    }
    // Stored directly and not through hold, which refuses null and takes the lock that is already
    // held here.
    return pictures_[name] = asset;
}

} // namespace mrd::ui

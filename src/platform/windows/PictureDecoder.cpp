#include <wincodec.h>

#include <algorithm>
#include <atomic>

#include "base/Mutex.h"
#include "base/Text.h"
#include "platform/PictureHeader.h"
#include "platform/Services.h"
#include "platform/Webp.h"
#include "platform/windows/Com.h"

namespace quest {
namespace {

// PNG colour types.
constexpr uint8_t kPngRgb = 2, kPngGreyAlpha = 4, kPngRgba = 6;

// One picture's way through the Windows Imaging Component.
class WicPicture {
public:
    explicit WicPicture(std::string* error) : error_(error) {}

    // Fails when the system has no codec for these bytes, which must outlive this object.
    bool open(std::span<const uint8_t> bytes) {
        joinComApartment();
        return check(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(factory_.put())),
                     "WIC factory") &&
               check(factory_->CreateStream(stream_.put()), "WIC stream") &&
               check(stream_->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                                   DWORD(bytes.size())),
                     "WIC stream") &&
               check(
                   factory_->CreateDecoderFromStream(
                       stream_.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder_.put()),
                   isWebp(bytes) ? "WIC decoder (is the WebP codec installed?)" : "WIC decoder") &&
               check(decoder_->GetFrame(0, frame_.put()), "WIC frame");
    }

    // The header was read beforehand; this holds the codec to what it said, should the two ever
    // differ.
    bool decode(UINT targetWidth, UINT targetHeight, uint64_t maxPixels, mrd::Image& out) {
        UINT width = 0, height = 0;
        frame_->GetSize(&width, &height);
        if (!mrd::checkImageSize(width, height, error_, maxPixels)) return false;

        // A picture that can't be scaled comes at its own size.
        IWICBitmapSource* source = frame_.get();
        ComPtr<IWICBitmapScaler> scaler;
        if (targetWidth > 0 && targetHeight > 0 &&
            (targetWidth != width || targetHeight != height) &&
            SUCCEEDED(factory_->CreateBitmapScaler(scaler.put())) &&
            SUCCEEDED(scaler->Initialize(source, targetWidth, targetHeight,
                                         WICBitmapInterpolationModeFant))) {
            source = scaler.get();
            width = targetWidth;
            height = targetHeight;
        }

        ComPtr<IWICFormatConverter> converter;
        return check(factory_->CreateFormatConverter(converter.put()), "WIC conversion") &&
               check(converter->Initialize(source, GUID_WICPixelFormat32bppRGBA,
                                           WICBitmapDitherTypeNone, nullptr, 0,
                                           WICBitmapPaletteTypeCustom),
                     "WIC conversion") &&
               mrd::allocateImage(width, height, out, error_, maxPixels) &&
               check(converter->CopyPixels(nullptr, UINT(out.pixels.size() / height),
                                           UINT(out.pixels.size()), out.pixels.data()),
                     "WIC copy");
    }

    /// Of the step that failed.
    HRESULT failure() const { return failure_; }

private:
    bool check(HRESULT result, const char* step) {
        if (SUCCEEDED(result)) return true;
        failure_ = result;
        return mrd::fail(error_, mrd::format("%s failed (0x%08lx)", step, ULONG(result)));
    }

    std::string* error_;
    HRESULT failure_ = S_OK;
    ComPtr<IWICImagingFactory> factory_;
    ComPtr<IWICStream> stream_;
    ComPtr<IWICBitmapDecoder> decoder_;
    ComPtr<IWICBitmapFrameDecode> frame_;
};

// Bytes a pixel of the picture that WIC decodes a PNG or JPEG into when it opens it: its own
// format, but for alpha, which a grey picture or one with a transparency chunk gains as RGBA.
uint64_t openedPixelBytes(const PictureLayout& layout) {
    if (layout.format == PictureFormat::Jpeg) {
        return layout.components == 1 ? 1 : layout.components == 3 ? 3 : 4;
    }
    const bool deep = layout.bitDepth > 8;
    if (layout.transparency || layout.colourType == kPngGreyAlpha ||
        layout.colourType == kPngRgba) {
        return deep ? 8 : 4;
    }
    const uint64_t samples = layout.colourType == kPngRgb ? 3 : 1;
    return deep ? samples * 2 : samples;
}

// What one decode holds at its peak, as measured of 8192 x 8192 pictures under Wine. WIC
// decodes a PNG or JPEG whole when it is opened (a progressive JPEG beside all its coefficients),
// and its format converter copies the picture again on its way to the one handed back, unless it
// is already 4 bytes a pixel or CMYK: 8.2 bytes a pixel for an RGBA or CMYK picture, 10.2 for an
// RGB JPEG, 20.2 for a 16-bit RGBA PNG. WebP goes through libwebp, as on Linux: 4 bytes a pixel
// beside the picture for a lossless one, 2 for a lossy one's alpha. Wine's heap takes a quarter
// of a byte a pixel more in every format.
std::optional<uint64_t> peakBytes(std::span<const uint8_t> bytes) {
    const std::optional<PictureLayout> layout = pictureLayoutOf(bytes);
    if (!layout) return std::nullopt;
    const uint64_t pixels = uint64_t(layout->size.width) * layout->size.height;
    const uint64_t handedBack = pixels * mrd::kPixelBytes;
    uint64_t peak = 0;
    if (layout->format == PictureFormat::Webp) {
        peak = handedBack + (layout->losslessWebp ? pixels * 4 : layout->alpha ? pixels * 2 : 0);
    } else {
        const uint64_t opened = pixels * openedPixelBytes(*layout);
        const bool copied = opened != handedBack;
        const uint64_t whileOpening = jpegCoefficientBytes(*layout) + opened;
        peak = std::max(whileOpening, handedBack + opened + (copied ? opened : 0));
    }
    return peak + pixels / 4 + codecRowBytes(layout->size.width);
}

// Wine's codec decodes a JPEG whole when it is opened, and keeps the coefficients of a large one
// that it can't decode in one pass in a temporary file. Two such files made at the same moment can
// be given the same name, and the second decode then fails (E_FAIL, "Failed to create temporary
// file"), as three of a load's pictures did in about one load of four. So those pictures are
// opened one at a time; the rest of their load, and every other picture, goes on in parallel.
bool openInTurn(std::span<const uint8_t> bytes, WicPicture& picture) {
    const std::optional<PictureLayout> layout = pictureLayoutOf(bytes);
    if (!layout || jpegCoefficientBytes(*layout) == 0) return picture.open(bytes);
    static mrd::Mutex opening;
    const std::scoped_lock lock(opening);
    return picture.open(bytes);
}

} // namespace

mrd::ImageDecoder makeDecoder(uint32_t width, uint32_t height) {
    const auto decodeAtSize = [=](const uint8_t* bytes, size_t size, mrd::Image& out,
                                  std::string* error, uint64_t maxPixels) {
        // WIC decodes the whole picture before it tells its size, and takes formats that carry
        // others inside. So it is given nothing whose size hasn't been read and found small
        // enough; an empty measure, such as a JPEG's height that comes after its scan, included.
        const std::optional<PictureSize> claimed = pictureSizeOf({bytes, size});
        if (!claimed) {
            if (isWebp({bytes, size})) return mrd::fail(error, "damaged WebP picture");
            return mrd::fail(error, hasPictureSignature({bytes, size})
                                        ? "damaged picture header"
                                        : "not a WebP, PNG or JPEG picture");
        }
        if (!mrd::checkImageSize(claimed->width, claimed->height, error, maxPixels)) return false;
        // The WebP codec is an extension that some editions of Windows come without. Once the
        // system has said so, it isn't asked again: looking through every codec that it has takes
        // longer than decoding a picture, and a scene has a dozen.
        static std::atomic<bool> noWebpCodec = false;
        const bool webp = isWebp({bytes, size});
        if (!webp || !noWebpCodec) {
            std::string problem;
            WicPicture picture(&problem);
            if (openInTurn({bytes, size}, picture)) {
                return picture.decode(width, height, maxPixels, out) || mrd::fail(error, problem);
            }
            if (!webp) return mrd::fail(error, problem);
            if (picture.failure() == WINCODEC_ERR_COMPONENTNOTFOUND) noWebpCodec = true;
        }
        if (!decodeWebp({bytes, size}, out, error, maxPixels)) return false;
        mrd::resizeImage(out, width, height);
        return true;
    };
    // A picture of another size is scaled into one of the target size besides.
    const auto peakAtSize = [=](const uint8_t* bytes, size_t size) -> std::optional<uint64_t> {
        const std::optional<uint64_t> peak = peakBytes({bytes, size});
        if (!peak) return std::nullopt;
        return *peak + uint64_t(width) * height * mrd::kPixelBytes;
    };
    return {decodeAtSize, peakAtSize};
}

} // namespace quest

#include <wincodec.h>

#include <atomic>

#include "base/Text.h"
#include "platform/PictureHeader.h"
#include "platform/Services.h"
#include "platform/Webp.h"
#include "platform/windows/Com.h"

namespace quest {
namespace {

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
               check(factory_->CreateDecoderFromStream(
                         stream_.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder_.put()),
                     "WIC decoder (is the WebP codec installed?)") &&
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

// What one decode holds at its peak: the picture handed back.
std::optional<uint64_t> peakBytes(const uint8_t* bytes, size_t size) {
    const std::optional<PictureSize> measures = pictureSizeOf({bytes, size});
    if (!measures) return std::nullopt;
    return uint64_t(measures->width) * measures->height * mrd::kPixelBytes;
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
            if (picture.open({bytes, size})) {
                return picture.decode(width, height, maxPixels, out) || mrd::fail(error, problem);
            }
            if (!webp) return mrd::fail(error, problem);
            if (picture.failure() == WINCODEC_ERR_COMPONENTNOTFOUND) noWebpCodec = true;
        }
        if (!decodeWebp({bytes, size}, out, error, maxPixels)) return false;
        mrd::resizeImage(out, width, height);
        return true;
    };
    return {decodeAtSize, peakBytes};
}

} // namespace quest

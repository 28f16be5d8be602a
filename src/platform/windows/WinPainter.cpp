/*
 * Paints the panel on Windows with Direct2D, DirectWrite and WIC. The painter creates one factory
 * of each and tries to load the brand fonts in its constructor, then lends them all to the
 * canvases it makes. A failed factory leaves the painter not ready, while a failed font only
 * changes the typeface.
 */
#include <dwrite_3.h>

#include "base/Log.h"
#include "platform/Services.h"
#include "platform/windows/Direct2DCanvas.h"
#include "platform/windows/Wide.h"
#include "ui/CanvasPainter.h"

namespace quest {
namespace {

class WinPainter final : public mrd::ui::CanvasPainter {
public:
    explicit WinPainter(const std::string& assetsFolder)
        : CanvasPainter(assetsFolder, makeDecoder(0, 0)) {
        // WIC is created through CoCreateInstance, which fails on a thread that hasn't initialized
        // COM, so this has to come before createFactories.
        joinComApartment();
        if (!createFactories()) {
            mrd::logError("Panel: Direct2D, DirectWrite or WIC didn't start");
        } else if (!loadBrandFonts()) {
            warnOfFallbackFont("Segoe UI");
        }
    }

    bool ready() const override { return d2dFactory_ && dwriteFactory_ && wicFactory_; }

private:
    // COM is joined per thread, so the calling thread joins here too, whichever thread built the
    // painter. The canvas gets raw pointers: the painter keeps ownership, and its canvases share
    // the one surface_.
    std::unique_ptr<mrd::ui::Canvas> makeCanvas(int width, int height) override {
        joinComApartment();
        return Direct2DCanvas::make({.d2d = d2dFactory_.get(),
                                     .dwrite = dwriteFactory_.get(),
                                     .wic = wicFactory_.get(),
                                     .fonts = brandFonts_.get(),
                                     .fontFamily = brandFonts_ ? L"Plus Jakarta Sans" : L"Segoe UI",
                                     .surface = &surface_},
                                    width, height);
    }

    // The chain stops at the first failure and leaves the later factories null, which is what
    // ready() tests.
    bool createFactories() {
        return SUCCEEDED(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, d2dFactory_.put())) &&
               SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory5),
                                             reinterpret_cast<IUnknown**>(dwriteFactory_.put()))) &&
               SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                                          __uuidof(IWICImagingFactory),
                                          reinterpret_cast<void**>(wicFactory_.put())));
    }

    // brandFonts_ is written only by the last call, so one bad file leaves it null and makeCanvas
    // pairs the null collection with Segoe UI. CreateFontSetBuilder gives a builder with
    // AddFontFile only from IDWriteFactory5 on, hence that interface.
    bool loadBrandFonts() {
        ComPtr<IDWriteFontSetBuilder1> builder;
        if (FAILED(dwriteFactory_->CreateFontSetBuilder(builder.put()))) return false;
        for (const char* fileName : mrd::ui::kBrandFontFiles) {
            const std::wstring path = toWide(assetPath(fileName));
            ComPtr<IDWriteFontFile> file;
            if (FAILED(
                    dwriteFactory_->CreateFontFileReference(path.c_str(), nullptr, file.put())) ||
                FAILED(builder->AddFontFile(file.get()))) {
                return false;
            }
        }
        ComPtr<IDWriteFontSet> fonts;
        return SUCCEEDED(builder->CreateFontSet(fonts.put())) &&
               SUCCEEDED(
                   dwriteFactory_->CreateFontCollectionFromFontSet(fonts.get(), brandFonts_.put()));
    }

    ComPtr<ID2D1Factory> d2dFactory_;
    ComPtr<IDWriteFactory5> dwriteFactory_;
    ComPtr<IWICImagingFactory> wicFactory_;
    ComPtr<IDWriteFontCollection1> brandFonts_; ///< null unless every weight loaded
    Direct2DCanvas::Surface surface_;
};

} // namespace

// Returns a painter even when the factories failed, so the caller has to ask ready().
std::unique_ptr<mrd::ui::Painter> makePainter(const std::string& assetsFolder) {
    return std::make_unique<WinPainter>(assetsFolder);
}

} // namespace quest

#pragma once

#include <d2d1.h>
#include <dwrite.h>
#include <wincodec.h>

#include <memory>

#include "base/Mutex.h"
#include "platform/windows/Com.h"
#include "ui/Canvas.h"

namespace quest {

/// Draws in software with Direct2D and DirectWrite, into a WIC bitmap.
class Direct2DCanvas final : public mrd::ui::Canvas {
public:
    /// What the canvases draw on in turn, each from its top left corner. It is as large as the
    /// largest so far: a render target has a software device of its own, which is dear to make.
    struct Surface {
        /// Held for a canvas's life.
        mrd::Mutex mutex;
        UINT width = 0;
        UINT height = 0;
        ComPtr<IWICBitmap> bitmap;
        ComPtr<ID2D1RenderTarget> target;
        ComPtr<ID2D1SolidColorBrush> brush; ///< null unless all is made and sound
    };

    /// Lent by the painter, which outlives its canvases.
    struct Services {
        ID2D1Factory* d2d;
        IDWriteFactory* dwrite;
        IWICImagingFactory* wic;
        IDWriteFontCollection* fonts; ///< null for the system's
        const wchar_t* fontFamily;
        Surface* surface;
    };

    /// Null on failure.
    static std::unique_ptr<Canvas> make(const Services& services, int width, int height);

    void drawRect(Box box, float radius, mrd::ui::Color color, float stroke) override;
    void drawCircle(float x, float y, float radius, mrd::ui::Color color, float stroke) override;
    std::optional<float> measureText(const std::string& line, mrd::ui::Font font) override;
    void drawText(const std::string& line, mrd::ui::Font font, float left, float baseline,
                  mrd::ui::Color color) override;
    void drawPicture(const mrd::ui::Picture& picture, Box source, Box destination) override;
    std::optional<std::vector<uint8_t>> finish() override;

private:
    Direct2DCanvas(const Services& services, UINT width, UINT height)
        : surface_(*services.surface),
          turn_(surface_.mutex),
          services_(services),
          width_(width),
          height_(height) {}

    bool begin();
    bool remakeSurface();
    ID2D1Brush* brushOf(mrd::ui::Color color);
    ComPtr<IDWriteTextLayout> layoutText(const std::string& line, mrd::ui::Font font) const;

    Surface& surface_;
    std::lock_guard<mrd::Mutex> turn_;
    Services services_;
    UINT width_;
    UINT height_;
    ComPtr<ID2D1SolidColorBrush> brush_; ///< the surface's, until the drawing has ended well
};

} // namespace quest

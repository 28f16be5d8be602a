/*
 * Draws a panel in software with Direct2D and DirectWrite, into a WIC bitmap whose pixels finish()
 * copies out. A canvas begins drawing as it is made, takes any number of draw calls, and ends with
 * finish(). The bitmap and its target sit in surface_, to be used again while they are large
 * enough. The brush doubles as the sign that they are fit for use: begin() takes it out of
 * surface_, and only a drawing that ended well puts it back.
 */
#include "platform/windows/Direct2DCanvas.h"

#include <algorithm>
#include <array>

#include "platform/windows/Wide.h"

namespace quest {

using mrd::ui::Color;
using mrd::ui::Font;

namespace {

// Colours are stored already multiplied by their alpha, in the bitmap, in the pictures drawn and
// in what finish() returns.
constexpr D2D1_PIXEL_FORMAT kPixelFormat{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};

constexpr D2D1_COLOR_F kTransparent{};

/// At this density one of Direct2D's units is one pixel.
constexpr float kDpi = 96;

/// A box that no line fills.
constexpr float kLayoutWidth = 100000;
constexpr float kLayoutHeight = 10000;

/// In the order of mrd::ui::Weight.
constexpr std::array kFontWeights = {DWRITE_FONT_WEIGHT_MEDIUM, DWRITE_FONT_WEIGHT_BOLD,
                                     DWRITE_FONT_WEIGHT_EXTRA_BOLD};

D2D1_RECT_F toRect(Box box) {
    return {box.x, box.y, box.right(), box.bottom()};
}

} // namespace

std::unique_ptr<mrd::ui::Canvas> Direct2DCanvas::make(const Services& services, int width,
                                                      int height) {
    std::unique_ptr<Direct2DCanvas> canvas(new Direct2DCanvas(services, width, height));
    return canvas->begin() ? std::move(canvas) : nullptr;
}

bool Direct2DCanvas::begin() {
    // No brush means that the surface was never made, or that the last drawing on it didn't end
    // well.
    const bool usable = surface_.brush && width_ <= surface_.width && height_ <= surface_.height;
    if (!usable && !remakeSurface()) return false;
    brush_ = std::move(surface_.brush);
    surface_.target->BeginDraw();
    // A surface used again still holds the last drawing.
    surface_.target->Clear(kTransparent);
    return true;
}

bool Direct2DCanvas::remakeSurface() {
    const D2D1_RENDER_TARGET_PROPERTIES properties{.type = D2D1_RENDER_TARGET_TYPE_SOFTWARE,
                                                   .pixelFormat = kPixelFormat,
                                                   .dpiX = kDpi,
                                                   .dpiY = kDpi};
    // Never shrinks in either direction, so sizes that alternate don't remake it each time: 800 x
    // 200 followed by 400 x 600 gives 800 x 600, which holds both.
    const UINT width = std::max(width_, surface_.width),
               height = std::max(height_, surface_.height);
    // Emptied first, so that a failure in any step below leaves the surface marked unfit and the
    // next begin() tries again.
    surface_.brush = {};
    if (FAILED(services_.wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA,
                                           WICBitmapCacheOnLoad, surface_.bitmap.put())) ||
        FAILED(services_.d2d->CreateWicBitmapRenderTarget(surface_.bitmap.get(), properties,
                                                          surface_.target.put())) ||
        FAILED(surface_.target->CreateSolidColorBrush(kTransparent, surface_.brush.put()))) {
        return false;
    }
    // ClearType needs an opaque background and a screen's subpixels; a panel has neither.
    surface_.target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    surface_.width = width;
    surface_.height = height;
    return true;
}

// One brush serves every shape: Direct2D uses the colour it has at the time of each draw call, so
// changing it later doesn't touch what was drawn before.
ID2D1Brush* Direct2DCanvas::brushOf(Color color) {
    brush_->SetColor(D2D1_COLOR_F{color.red, color.green, color.blue, color.alpha});
    return brush_.get();
}

// A stroke of 0 fills the shape. Any other is centred on the edge, so half of it falls outside the
// box: a stroke of 2 on a box 10 wide covers 12.
void Direct2DCanvas::drawRect(Box box, float radius, Color color, float stroke) {
    const D2D1_ROUNDED_RECT rect{toRect(box), radius, radius};
    if (stroke > 0) {
        surface_.target->DrawRoundedRectangle(rect, brushOf(color), stroke);
    } else {
        surface_.target->FillRoundedRectangle(rect, brushOf(color));
    }
}

void Direct2DCanvas::drawCircle(float x, float y, float radius, Color color, float stroke) {
    const D2D1_ELLIPSE circle{{x, y}, radius, radius};
    if (stroke > 0) {
        surface_.target->DrawEllipse(circle, brushOf(color), stroke);
    } else {
        surface_.target->FillEllipse(circle, brushOf(color));
    }
}

// Empty when either the format or the layout can't be made; callers must check.
ComPtr<IDWriteTextLayout> Direct2DCanvas::layoutText(const std::string& line, Font font) const {
    ComPtr<IDWriteTextFormat> format;
    if (FAILED(services_.dwrite->CreateTextFormat(
            services_.fontFamily, services_.fonts, kFontWeights[size_t(font.weight)],
            DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, font.size, L"en-us",
            format.put()))) {
        return {};
    }
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);

    const std::wstring wide = toWide(line);
    ComPtr<IDWriteTextLayout> layout;
    services_.dwrite->CreateTextLayout(wide.c_str(), UINT32(wide.size()), format.get(),
                                       kLayoutWidth, kLayoutHeight, layout.put());
    return layout;
}

std::optional<float> Direct2DCanvas::measureText(const std::string& line, Font font) {
    const ComPtr<IDWriteTextLayout> layout = layoutText(line, font);
    DWRITE_TEXT_METRICS metrics{};
    if (!layout || FAILED(layout->GetMetrics(&metrics))) return std::nullopt;
    // Spaces at the end count, so text placed after this line keeps its distance.
    return metrics.widthIncludingTrailingWhitespace;
}

void Direct2DCanvas::drawText(const std::string& line, Font font, float left, float baseline,
                              Color color) {
    const ComPtr<IDWriteTextLayout> layout = layoutText(line, font);
    DWRITE_LINE_METRICS metrics{};
    UINT32 lineCount = 0;
    // There is room for the metrics of one line, so text with a line break in it fails here and
    // isn't drawn.
    if (!layout || FAILED(layout->GetLineMetrics(&metrics, 1, &lineCount))) return;
    // Direct2D wants the layout's top, not its baseline. With the baseline at 40 and 15.5 below
    // the top of the line, the layout starts at 24.5.
    surface_.target->DrawTextLayout({left, baseline - metrics.baseline}, layout.get(),
                                    brushOf(color));
}

// `source` is in the picture's pixels and `destination` in the canvas's; where their sizes differ
// the picture is scaled smoothly. If no bitmap can be made, nothing is drawn.
void Direct2DCanvas::drawPicture(const mrd::ui::Picture& picture, Box source, Box destination) {
    const D2D1_BITMAP_PROPERTIES properties{kPixelFormat, kDpi, kDpi};
    ComPtr<ID2D1Bitmap> bitmap;
    if (FAILED(surface_.target->CreateBitmap({picture.width, picture.height}, picture.bgra.data(),
                                             picture.stride(), properties, bitmap.put()))) {
        return;
    }
    surface_.target->DrawBitmap(bitmap.get(), toRect(destination), 1,
                                D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, toRect(source));
}

std::optional<std::vector<uint8_t>> Direct2DCanvas::finish() {
    // Direct2D holds back the errors of draw calls until here, which is why those methods report
    // none. Leaving now keeps the brush out of surface_, so the surface won't be used again.
    if (FAILED(surface_.target->EndDraw())) return std::nullopt;
    // Nothing can be drawn on this canvas after this.
    surface_.brush = std::move(brush_);

    // The surface may be larger than the canvas, so only its top left corner is copied, with rows
    // packed tight: 300 x 100 gives a stride of 1200 and 120,000 bytes.
    const WICRect corner{0, 0, INT(width_), INT(height_)};
    const UINT stride = width_ * 4;
    std::vector<uint8_t> bgra(size_t(stride) * height_);
    if (FAILED(surface_.bitmap->CopyPixels(&corner, stride, UINT(bgra.size()), bgra.data()))) {
        return std::nullopt;
    }
    return bgra;
}

} // namespace quest

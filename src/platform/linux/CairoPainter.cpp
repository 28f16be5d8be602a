/*
 * Draws shapes, text and pictures with Cairo into an image in memory and hands back its bytes. The
 * painter prepares one typeface per font weight when it is built, and the canvases it makes borrow
 * them, so it must outlive them. Shapes and text lay a path on the canvas's one context, then
 * share the step that paints it. Cairo keeps the first error in the context and ignores what is
 * drawn afterwards, so a failure while drawing shows only when the canvas is finished.
 */
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "platform/Services.h"
#include "platform/linux/Typeface.h"
#include "ui/CanvasPainter.h"

namespace quest {
namespace {

using mrd::ui::Color;
using mrd::ui::Font;
using mrd::ui::kBrandFontFiles;

using Context = mrd::Owned<cairo_t*, mrd::ReleaseWith<cairo_destroy>>;
using Pattern = mrd::Owned<cairo_pattern_t*, mrd::ReleaseWith<cairo_pattern_destroy>>;
using Surface = mrd::Owned<cairo_surface_t*, mrd::ReleaseWith<cairo_surface_destroy>>;

/// In the order of mrd::ui::Weight.
using Typefaces = std::array<Typeface, kBrandFontFiles.size()>;

/// Stands in for the brand font, and supplies the characters that it lacks.
constexpr std::array kFallbackFontFiles = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                           "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                           "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

constexpr double kQuarterTurn = std::numbers::pi / 2;

class CairoCanvas final : public mrd::ui::Canvas {
public:
    // Cairo returns an object in an error state rather than null when it can't create one, and a
    // context made on such a surface is in error too. So nothing is checked here: finish() finds
    // it.
    CairoCanvas(const Typefaces& typefaces, int width, int height)
        : typefaces_(typefaces),
          surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
          context_(cairo_create(surface_.get())) {}

    void drawRect(Box box, float radius, Color color, float stroke) override {
        // Held to half the shorter side, so that opposite corners can't overlap: a box of 100 by
        // 20 with a radius of 50 gets 10, and its ends become half circles.
        const double r = std::max(0.0f, std::min({radius, box.w / 2, box.h / 2}));
        const double left = box.x + r, right = box.right() - r;
        const double top = box.y + r, bottom = box.bottom() - r;
        // With y pointing down, growing angles run clockwise, here from the bottom right corner.
        // Cairo joins each arc to the end of the one before by a straight line, which draws the
        // sides.
        cairo_arc(cairo(), right, bottom, r, 0, kQuarterTurn);
        cairo_arc(cairo(), left, bottom, r, kQuarterTurn, 2 * kQuarterTurn);
        cairo_arc(cairo(), left, top, r, 2 * kQuarterTurn, 3 * kQuarterTurn);
        cairo_arc(cairo(), right, top, r, 3 * kQuarterTurn, 4 * kQuarterTurn);
        cairo_close_path(cairo());
        drawPath(color, stroke);
    }

    void drawCircle(float x, float y, float radius, Color color, float stroke) override {
        // With a radius of half the side, the four corner arcs meet and the square is a circle.
        drawRect({x - radius, y - radius, 2 * radius, 2 * radius}, radius, color, stroke);
    }

    std::optional<float> measureText(const std::string& line, Font font) override {
        if (typefaceOf(font).empty()) return std::nullopt;
        // The width comes back for a font of size 1: 3.5 at size 20 makes 70.
        return typefaceOf(font).trace(line, nullptr) * font.size;
    }

    void drawText(const std::string& line, Font font, float left, float baseline,
                  Color color) override {
        cairo_save(cairo());
        // On a whole pixel, the feet of the letters are sharp.
        cairo_translate(cairo(), left, std::round(baseline));
        // The letters are traced at size 1 with y pointing up, so the negative factor turns them
        // over.
        cairo_scale(cairo(), font.size, -font.size);
        typefaceOf(font).trace(line, cairo());
        // The path isn't part of the saved state, so it outlasts this and is then painted without
        // the text's scale.
        cairo_restore(cairo());
        drawPath(color, 0);
    }

    void drawPicture(const mrd::ui::Picture& picture, Box source, Box destination) override {
        // Cairo only reads a source, but has no surface of constant pixels.
        const Surface pixels(cairo_image_surface_create_for_data(
            const_cast<uint8_t*>(picture.bgra.data()), CAIRO_FORMAT_ARGB32, int(picture.width),
            int(picture.height), int(picture.stride())));
        cairo_matrix_t toSource;
        // A pattern's matrix leads from the canvas to the picture, and the step added last applies
        // first. From a source at (100, 0) of 50 by 50 to a destination at (10, 10) of 100 by 100,
        // the point (60, 60) becomes (50, 50), then (25, 25), then (125, 25).
        cairo_matrix_init_translate(&toSource, source.x, source.y);
        cairo_matrix_scale(&toSource, source.w / destination.w, source.h / destination.h);
        cairo_matrix_translate(&toSource, -destination.x, -destination.y);

        const Pattern pattern(cairo_pattern_create_for_surface(pixels.get()));
        cairo_pattern_set_matrix(pattern.get(), &toSource);
        cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_BILINEAR);
        // Repeats the edge pixels outwards, as the filter would otherwise blend the picture's rim
        // with transparency.
        cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
        // A source in error would spoil the context, and with it the whole panel.
        if (cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS) return;
        cairo_set_source(cairo(), pattern.get());
        cairo_rectangle(cairo(), destination.x, destination.y, destination.w, destination.h);
        cairo_fill(cairo());
    }

    std::optional<std::vector<uint8_t>> finish() override {
        if (cairo_status(cairo()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
        // Cairo may hold drawing back, so it must be flushed before the pixels are read directly.
        cairo_surface_flush(surface_.get());
        const uint8_t* bgra = cairo_image_surface_get_data(surface_.get());
        const size_t stride = cairo_image_surface_get_stride(surface_.get());
        return std::vector(bgra, bgra + stride * cairo_image_surface_get_height(surface_.get()));
    }

private:
    cairo_t* cairo() const { return context_.get(); }
    const Typeface& typefaceOf(Font font) const { return typefaces_[size_t(font.weight)]; }

    // Paints the current path and clears it, so that the next shape starts afresh. A stroke is
    // centred on the path: one of 4 reaches 2 beyond the box.
    void drawPath(Color color, float stroke) {
        cairo_set_source_rgba(cairo(), color.red, color.green, color.blue, color.alpha);
        if (stroke > 0) {
            cairo_set_line_width(cairo(), stroke);
            cairo_stroke(cairo());
        } else {
            cairo_fill(cairo());
        }
    }

    const Typefaces& typefaces_;
    // Declared before the context, which is created from it, as members are initialised in this
    // order.
    Surface surface_;
    Context context_;
};

class CairoPainter final : public mrd::ui::CanvasPainter {
public:
    explicit CairoPainter(const std::string& assetsFolder)
        : CanvasPainter(assetsFolder, makeDecoder(0, 0)) {
        // One missing weight drops them all, including those already loaded, so that brand and
        // fallback letters aren't mixed by weight.
        if (!loadBrandFonts()) {
            typefaces_ = {};
            warnOfFallbackFont("DejaVu Sans");
        }
        // Added after the brand font, so it comes second where that was loaded and first where it
        // wasn't.
        for (size_t weight = 0; weight < typefaces_.size(); ++weight) {
            typefaces_[weight].addFont(kFallbackFontFiles[weight]);
        }
    }

    bool ready() const override { return true; }

private:
    std::unique_ptr<mrd::ui::Canvas> makeCanvas(int width, int height) override {
        return std::make_unique<CairoCanvas>(typefaces_, width, height);
    }

    bool loadBrandFonts() {
        for (size_t weight = 0; weight < typefaces_.size(); ++weight) {
            if (!typefaces_[weight].addFont(assetPath(kBrandFontFiles[weight]))) return false;
        }
        return true;
    }

    Typefaces typefaces_;
};

} // namespace

std::unique_ptr<mrd::ui::Painter> makePainter(const std::string& assetsFolder) {
    return std::make_unique<CairoPainter>(assetsFolder);
}

} // namespace quest

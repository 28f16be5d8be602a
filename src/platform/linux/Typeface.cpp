/*
 * Measures and outlines lines of text, with HarfBuzz choosing and placing the glyphs and Cairo
 * collecting their outlines. A line is cut into runs of characters that share a font, and each run
 * is shaped and starts where the last one ended. Positions stay in HarfBuzz's units until the end;
 * one scale turns them into sizes for Cairo and another for the returned advance.
 */
#include "platform/linux/Typeface.h"

#include <algorithm>
#include <cassert>
#include <span>

namespace quest {
namespace {

using Blob = mrd::Owned<hb_blob_t*, mrd::ReleaseWith<hb_blob_destroy>>;
using Buffer = mrd::Owned<hb_buffer_t*, mrd::ReleaseWith<hb_buffer_destroy>>;
using Face = mrd::Owned<hb_face_t*, mrd::ReleaseWith<hb_face_destroy>>;
using Pen = mrd::Owned<hb_draw_funcs_t*, mrd::ReleaseWith<hb_draw_funcs_destroy>>;

/// HarfBuzz gives positions as whole numbers, of which this many make the font's size.
constexpr int kUnitsPerEm = 1 << 14;

/// Passes an outline's steps on to Cairo's function for them.
template <auto step, class... Coordinates>
void forwardStep(hb_draw_funcs_t*, void* context, hb_draw_state_t*, Coordinates... coordinates,
                 void*) {
    step(static_cast<cairo_t*>(context), coordinates...);
}

Pen makeCairoPen() {
    Pen pen(hb_draw_funcs_create());
    hb_draw_funcs_set_move_to_func(pen.get(), forwardStep<cairo_move_to, float, float>, {}, {});
    hb_draw_funcs_set_line_to_func(pen.get(), forwardStep<cairo_line_to, float, float>, {}, {});
    hb_draw_funcs_set_cubic_to_func(
        pen.get(), forwardStep<cairo_curve_to, float, float, float, float, float, float>, {}, {});
    hb_draw_funcs_set_close_path_func(pen.get(), forwardStep<cairo_close_path>, {}, {});
    return pen;
}

void traceGlyph(cairo_t* context, hb_font_t* font, hb_codepoint_t glyph, double x, double y) {
    // Made once, by whichever thread comes first, and only read after that, so threads can share
    // it.
    static const Pen pen = makeCairoPen();
    cairo_save(context);
    // Scaling first lets the offset and the outline both be in font units: an x of 8192 lands at
    // 0.5.
    cairo_scale(context, 1.0 / kUnitsPerEm, 1.0 / kUnitsPerEm);
    cairo_translate(context, x, y);
    hb_font_get_glyph_shape(font, glyph, pen.get(), context);
    // Brings back the old scale and origin but keeps the outline, because Cairo's path isn't part
    // of what it saves.
    cairo_restore(context);
}

// Each character's cluster is the byte at which it starts in `text`, which is what trace() cuts
// the line by.
Buffer bufferOf(std::string_view text) {
    Buffer buffer(hb_buffer_create());
    hb_buffer_add_utf8(buffer.get(), text.data(), int(text.size()), 0, int(text.size()));
    return buffer;
}

/// A buffer's characters, or after shaping its glyphs.
std::span<const hb_glyph_info_t> itemsOf(const Buffer& buffer) {
    return {hb_buffer_get_glyph_infos(buffer.get(), nullptr), hb_buffer_get_length(buffer.get())};
}

/// Sets a run of one font from `x` on, and gives the x at which it ends.
double traceRun(std::string_view run, hb_font_t* font, double x, cairo_t* context) {
    const Buffer buffer = bufferOf(run);
    // Set before the guess, which fills in only what is missing and would take the language from
    // the process's locale.
    hb_buffer_set_language(buffer.get(), hb_language_from_string("en-us", -1));
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(font, buffer.get(), nullptr, 0);

    const hb_glyph_position_t* place = hb_buffer_get_glyph_positions(buffer.get(), nullptr);
    for (const hb_glyph_info_t& glyph : itemsOf(buffer)) {
        // Offsets move this glyph alone; only the advance moves the ones after it.
        if (context)
            traceGlyph(context, font, glyph.codepoint, x + place->x_offset, place->y_offset);
        x += place->x_advance;
        ++place;
    }
    return x;
}

} // namespace

bool Typeface::addFont(const std::string& path) {
    const Blob file(hb_blob_create_from_file(path.c_str()));
    const Face face(hb_face_create(file.get(), 0));
    // A file that can't be read gives an empty blob, and that a face without glyphs, so this one
    // check covers missing files and those that aren't fonts.
    if (hb_face_get_glyph_count(face.get()) == 0) return false;
    hb_font_t* font = fonts_.emplace_back(hb_font_create(face.get())).get();
    hb_font_set_scale(font, kUnitsPerEm, kUnitsPerEm);
    // Nothing may change the font from here on, which lets threads shape with it at once. It holds
    // its own references to the face and the file's bytes, so both locals can go.
    hb_font_make_immutable(font);
    return true;
}

hb_font_t* Typeface::fontFor(hb_codepoint_t character) const {
    for (const auto& font : fonts_) {
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(font.get(), character, &glyph)) return font.get();
    }
    // A character that no font has goes to the first, which draws its glyph for missing ones. The
    // list must not be empty.
    return fonts_.front().get();
}

float Typeface::trace(std::string_view line, cairo_t* context) const {
    assert(!empty());
    const Buffer buffer = bufferOf(line);
    const std::span characters = itemsOf(buffer);
    double x = 0;
    for (auto first = characters.begin(); first != characters.end();) {
        hb_font_t* font = fontFor(first->codepoint);
        const auto next = std::find_if(first, characters.end(), [&](const hb_glyph_info_t& other) {
            return fontFor(other.codepoint) != font;
        });
        // A run ends at the byte where the next begins. If only the ☺ of "né☺!" needs the second
        // font, the runs are bytes 0 to 3, 3 to 6 and 6 to 7.
        const size_t end = next == characters.end() ? line.size() : next->cluster;
        x = traceRun(line.substr(first->cluster, end - first->cluster), font, x, context);
        first = next;
    }
    return float(x / kUnitsPerEm);
}

} // namespace quest

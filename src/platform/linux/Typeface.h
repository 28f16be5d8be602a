#pragma once

#include <cairo.h>
#include <hb.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/Owned.h"

namespace quest {

/// One weight of type, shaped and outlined by HarfBuzz: a list of fonts, of which each character
/// takes the first that has it. Once filled, it may be used from any number of threads at once.
class Typeface {
public:
    /// Appends a font to the list. False when the file isn't one.
    bool addFont(const std::string& path);

    bool empty() const { return fonts_.empty(); }

    /// The advance of a line set at size 1. With a `context`, the line's outline is added to its
    /// path, starting from the origin on the baseline, with y upward.
    float trace(std::string_view line, cairo_t* context) const;

private:
    hb_font_t* fontFor(hb_codepoint_t character) const;

    std::vector<mrd::Owned<hb_font_t*, mrd::ReleaseWith<hb_font_destroy>>> fonts_;
};

} // namespace quest

/*
 * Shortens a text to a width by measuring candidates, and cleans a text down to a single line.
 * fitText tries the whole text first. Only when that is too wide, or too long to be worth
 * measuring, does shorten search the possible cuts, and its result is measured once more for the
 * width that is returned.
 */
#include "ui/TextFit.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/Text.h"

namespace mrd::ui {
namespace {

constexpr std::string_view kDots = "...";

/// No panel is wide enough for a longer line, so the rest of a text is never laid out.
constexpr size_t kMaxLineBytes = 2048;

/// The lengths that `text` can be cut to by taking off at least one character, ascending from 0.
std::vector<size_t> cutLengths(std::string_view text) {
    // For "aé", three bytes long, this gives 0 and 1: byte 2 lies inside the é, and the full
    // length is no cut.
    std::vector<size_t> lengths{0};
    for (size_t at = 1; at < std::min(text.size(), kMaxLineBytes); ++at) {
        if (!isUtf8Continuation(text[at])) lengths.push_back(at);
    }
    return lengths;
}

std::string shorten(std::string_view text, float maxWidth, const MeasureText& measure) {
    if (text.ends_with(kDots)) text.remove_suffix(kDots.size());
    const auto cutTo = [text](size_t length) {
        return std::string(text.substr(0, length)).append(kDots);
    };
    const auto fits = [&](size_t length) {
        const std::optional<float> width = measure(cutTo(length));
        return width && *width <= maxWidth;
    };
    const std::vector<size_t> lengths = cutLengths(text);
    // A binary search, so about 11 measurements serve even 2048 cuts; it relies on the width
    // growing with the length. Starting after the 0 keeps firstTooWide[-1] valid: when no cut
    // fits, it is that 0.
    const auto firstTooWide = std::partition_point(lengths.begin() + 1, lengths.end(), fits);
    return cutTo(firstTooWide[-1]);
}

std::optional<FittedText> measured(std::string text, const MeasureText& measure) {
    const std::optional<float> width = measure(text);
    if (!width) return std::nullopt;
    return FittedText{.shown = std::move(text), .width = *width};
}

} // namespace

std::optional<FittedText> fitText(const std::string& text, float maxWidth,
                                  const MeasureText& measure) {
    // Written as a negation so that NaN counts as no limit too.
    if (!(maxWidth > 0)) return measured(text, measure);
    if (text.size() <= kMaxLineBytes) {
        std::optional<FittedText> whole = measured(text, measure);
        if (!whole || whole->width <= maxWidth) return whole;
    }
    return measured(shorten(text, maxWidth, measure), measure);
}

std::string singleLine(const std::string& text) {
    std::string line = validUtf8(text);
    // As a signed char, the bytes of a multibyte character would be negative and pass for control
    // characters.
    std::ranges::replace_if(
        line, [](unsigned char c) { return c < ' ' || c == 0x7F; }, ' ');
    for (const std::string_view separator : {"\u0085", "\u2028", "\u2029"}) {
        for (size_t at = line.find(separator); at != line.npos; at = line.find(separator, at)) {
            line.replace(at, separator.size(), 1, ' ');
        }
    }
    return line;
}

} // namespace mrd::ui

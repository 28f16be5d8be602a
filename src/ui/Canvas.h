#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/Box.h"
#include "ui/PanelItem.h"
#include "ui/Picture.h"

namespace mrd::ui {

using quest::Box;

/// The brand font's files in the assets folder, in the order of Weight. It is used only when all
/// of them load.
inline constexpr std::array kBrandFontFiles = {
    "PlusJakartaSans-Medium.ttf", "PlusJakartaSans-Bold.ttf", "PlusJakartaSans-ExtraBold.ttf"};

/// Straight alpha; every channel from 0 to 1.
struct Color {
    float red, green, blue, alpha;
};

constexpr Color unpackColor(uint32_t argb) {
    const auto channel = [argb](int shift) { return float(argb >> shift & 0xFF) / 255; };
    return {channel(16), channel(8), channel(0), channel(24)};
}

struct Font {
    float size;
    Weight weight;
};

/// One image being drawn by the platform's graphics library, on one thread. It starts transparent,
/// and each call draws over what is there. Texts are valid UTF-8 without control characters.
class Canvas {
public:
    virtual ~Canvas() = default;

    /// A shape is filled, or outlined with a line `stroke` wide when that is positive.
    virtual void drawRect(Box box, float radius, Color color, float stroke) = 0;
    virtual void drawCircle(float x, float y, float radius, Color color, float stroke) = 0;

    /// The line's advance, trailing blanks included; none when it can't be laid out.
    virtual std::optional<float> measureText(const std::string& line, Font font) = 0;
    virtual void drawText(const std::string& line, Font font, float left, float baseline,
                          Color color) = 0;

    /// Filters bilinearly. A picture that is too large for the library is left out.
    virtual void drawPicture(const Picture& picture, Box source, Box destination) = 0;

    /// Ends the drawing and gives the image as premultiplied BGRA8; none when drawing failed.
    virtual std::optional<std::vector<uint8_t>> finish() = 0;
};

} // namespace mrd::ui

#pragma once

#include <functional>
#include <optional>
#include <string>

namespace mrd::ui {

struct FittedText {
    std::string shown;
    float width = 0;
};

/// The width of a line, or none when it can't be measured.
using MeasureText = std::function<std::optional<float>(const std::string&)>;

/// `text` itself when it fits or `maxWidth` isn't positive. Otherwise its longest start, in whole
/// characters, that fits with "..." appended, or at the least "..." alone; three dots that end the
/// text give way to those. The time taken doesn't grow with the part that is cut off.
std::optional<FittedText> fitText(const std::string& text, float maxWidth,
                                  const MeasureText& measure);

/// `text` as a Canvas takes it: well formed, with a blank for whatever could break the line.
std::string singleLine(const std::string& text);

} // namespace mrd::ui

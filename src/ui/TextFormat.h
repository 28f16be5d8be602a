#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Widths are in bytes, which for the usual text is near enough to characters: the painter shortens
// a line that turns out too wide.
namespace quest {

/// Breaks `text` at blanks into lines of at most `width`. A longer word gets a line of its own.
std::vector<std::string> wrapWords(std::string_view text, size_t width);

/// wrapWords into at most `maxLines`, the last of which ends in "…" when text was left out. A text
/// that fits avoids a lone word on its last line.
std::vector<std::string> wrapAndClampLines(std::string_view text, size_t width, size_t maxLines);

/// "999", "1k", "1.2M"
std::string formatCount(uint32_t count);

/// Minutes and seconds, to the nearest second: "2:05".
std::string formatDuration(double seconds);

/// "912 MB", "1.1 GB"
std::string formatSize(double bytes);

} // namespace quest

/*
 * Lays out text by words and puts numbers into short forms. wrapAndClampLines builds on wrapWords
 * and then corrects only the end: an ellipsis if lines were dropped, otherwise a word moved down
 * to join a lone one.
 */
#include "ui/TextFormat.h"

#include <algorithm>
#include <limits>

#include "base/Text.h"

namespace quest {
namespace {

constexpr size_t npos = std::string::npos;

// Drops whole words until the ellipsis fits, or one word is left.
void endWithEllipsis(std::string& line, size_t width) {
    // The ellipsis counts as one, though it takes three bytes. With a width of 12, "one two three"
    // needs 14 and loses a word, which leaves "one two…".
    for (size_t blank = 0; line.size() + 1 > width && (blank = line.rfind(' ')) != npos;) {
        line.resize(blank);
    }
    line += "…";
}

void avoidLoneWord(std::string& previous, std::string& last, size_t width) {
    const size_t blank = previous.rfind(' ');
    // A previous line of a single word has none to spare: it would end up empty.
    if (blank == npos || last.find(' ') != npos) return;
    // The sum includes the joining blank: "aa bb cc" has its last blank at 5, so with "dd" it is 2
    // + 8 - 5 = 5, the size of "cc dd".
    if (last.size() + previous.size() - blank > width) return;
    last = previous.substr(blank + 1) + " " + last;
    previous.resize(blank);
}

} // namespace

std::vector<std::string> wrapWords(std::string_view text, size_t width) {
    std::vector<std::string> lines;
    for (const std::string_view word : mrd::split(text, ' ')) {
        if (word.empty()) continue;
        if (lines.empty() || lines.back().size() + 1 + word.size() > width) {
            lines.emplace_back(word);
        } else {
            lines.back().append(" ").append(word);
        }
    }
    return lines;
}

std::vector<std::string> wrapAndClampLines(std::string_view text, size_t width, size_t maxLines) {
    if (maxLines == 0) return {};
    std::vector<std::string> lines = wrapWords(text, width);
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        endWithEllipsis(lines.back(), width);
    } else if (lines.size() >= 2) {
        avoidLoneWord(lines[lines.size() - 2], lines.back(), width);
    }
    return lines;
}

std::string formatCount(uint32_t count) {
    if (count >= 1'000'000) return mrd::format("%.1fM", count / 1e6);
    if (count >= 1000) return mrd::format("%uk", count / 1000);
    return std::to_string(count);
}

std::string formatDuration(double seconds) {
    // The seconds come from a scan's files, so they may be anything.
    constexpr double kLongest = std::numeric_limits<int>::max();
    // NaN and negative values fail the comparison and give 0. The cap has to come before the
    // conversion, which is undefined beyond the range of int. 124.6 becomes 125, shown as "2:05".
    const int whole = seconds > 0 ? int(std::min(seconds + 0.5, kLongest)) : 0;
    return mrd::format("%d:%02d", whole / 60, whole % 60);
}

std::string formatSize(double bytes) {
    return bytes >= 1e9 ? mrd::format("%.1f GB", bytes / 1e9) : mrd::format("%.0f MB", bytes / 1e6);
}

} // namespace quest

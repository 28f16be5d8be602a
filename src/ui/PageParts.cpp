#include "ui/PageParts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/TextFormat.h"

namespace quest {
namespace {

constexpr size_t kMaxLineBytes = 159;
constexpr float kProgressSteps = 50;

} // namespace

void addParagraph(MenuModel& page, std::string_view text, size_t maxLines, size_t columns) {
    for (std::string& line : wrapAndClampLines(text, columns, maxLines)) {
        page.lines.push_back(std::move(line));
    }
}

std::string composeLine(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    const std::string line = mrd::formatList(pattern, arguments);
    va_end(arguments);
    return std::string(mrd::utf8Prefix(line, kMaxLineBytes));
}

float steppedProgress(float fraction) {
    return std::floor(fraction * kProgressSteps) / kProgressSteps;
}

ListPage::ListPage(size_t rows, uint64_t wanted)
    : count(std::max<size_t>((rows + kRowsPerPage - 1) / kRowsPerPage, 1)),
      index(std::min<size_t>(wanted, count - 1)),
      firstRow(index * kRowsPerPage),
      endRow(std::min(firstRow + kRowsPerPage, rows)) {}

std::string ListPage::suffix() const {
    return count > 1 ? mrd::format("  ·  page %zu of %zu", index + 1, count) : "";
}

void ListPage::addTurnButtons(MenuModel& page, MenuEntry back, MenuEntry forward) const {
    if (count == 1) return;
    back.enabled = index > 0;
    forward.enabled = index + 1 < count;
    back.halfWidth = forward.halfWidth = true;
    page.entries.push_back(std::move(back));
    page.entries.push_back(std::move(forward));
}

} // namespace quest

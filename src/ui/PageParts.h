#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Text.h"
#include "ui/MenuModel.h"

// What the builders of the menu's pages have in common.
namespace quest {

/// About as many characters as fit across a page without a picture.
inline constexpr size_t kPageColumns = 52;

/// The lines that a sentence or two of explanation may take.
inline constexpr size_t kNoticeLines = 3;

/// Appends `text` to the page's lines, wrapped into at most `maxLines`.
void addParagraph(MenuModel& page, std::string_view text, size_t maxLines,
                  size_t columns = kPageColumns);

/// printf for a line about a scan, cut between characters: a title may be of any length.
std::string composeLine(const char* pattern, ...) MRD_PRINTF(1, 2);

/// Rounds down to steps of 2 %, so that a moving bar changes the page only now and then.
float steppedProgress(float fraction);

/// A missing list reads as an empty one.
template <class Row>
std::span<const Row> rowsOf(const std::vector<Row>* list) {
    return list ? std::span<const Row>(*list) : std::span<const Row>();
}

/// One page of a list that is shown kRowsPerPage at a time.
struct ListPage {
    /// A `wanted` page beyond the list's end gives the last one.
    ListPage(size_t rows, uint64_t wanted);

    /// What to append to the line above the list; empty when it has a single page.
    std::string suffix() const;

    /// Appends the pair of buttons that turn the pages, when there are several.
    void addTurnButtons(MenuModel& page, MenuEntry back, MenuEntry forward) const;

    size_t count; ///< of pages, at least 1
    size_t index;
    size_t firstRow;
    size_t endRow;
};

} // namespace quest

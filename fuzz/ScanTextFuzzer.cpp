/*
 * Runs the JSON scanner's lookups straight on arbitrary text, without parsing it first, and checks
 * that positions, lengths and counts stay within bounds.
 */
#include <algorithm>
#include <array>

#include "Fuzzer.h"
#include "base/Text.h"
#include "scans/JsonScanner.h"

namespace mrd::fuzz {

std::vector<std::string> seeds() {
    return {R"({"camera":{"title":"Left"},"title":"\"\n\u00e9\ud83c\udfe0","created":"17.5"})",
            R"({"intrinsics" : [ 500, 500.5 , 3.2e2, -240 ], "width": 640})"};
}

void run(std::string_view input) {
    const std::string text(input);

    const size_t value = scan::findTopLevelJsonValue(text, "title");
    assert(value == std::string::npos || value < text.size());
    const std::string title = scan::readJsonString(text, "title");
    assert(title.size() <= text.size());
    // Escapes never make malformed text of their own.
    const bool ascii = std::ranges::none_of(text, [](char c) { return c & 0x80; });
    assert(!ascii || title == validUtf8(title));

    scan::readJsonNumber(text, "created");
    std::array<double, 4> numbers{};
    assert(scan::readJsonNumbers(text, "intrinsics", numbers) <= numbers.size());
}

} // namespace mrd::fuzz

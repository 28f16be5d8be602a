/*
 * Gives arbitrary bytes to the header reader and checks its answers against each other, with no
 * codec involved: a layout needs a size with the same measures, and a size needs a known
 * signature. A size without a layout is allowed.
 */
#include "Fuzzer.h"
#include "Pictures.h"
#include "platform/PictureHeader.h"
#include "splat/Bytes.h"

namespace mrd::fuzz {

std::vector<std::string> seeds() {
    return pictureSeeds();
}

void run(std::string_view input) {
    const std::span<const uint8_t> bytes = asBytes(input);
    const std::optional<quest::PictureSize> size = quest::pictureSizeOf(bytes);
    const std::optional<quest::PictureLayout> layout = quest::pictureLayoutOf(bytes);
    assert(!layout ||
           (size && layout->size.width == size->width && layout->size.height == size->height));
    // The result is dropped; the call only runs the arithmetic on whatever layout was read.
    if (layout) (void)quest::jpegCoefficientBytes(*layout);
    if (!size) return;
    assert(quest::hasPictureSignature(bytes));
    // The measures come from the header alone, so whatever follows them can't change them.
    const std::optional<quest::PictureSize> longer =
        quest::pictureSizeOf(asBytes(std::string(input) + std::string(input)));
    assert(longer && longer->width == size->width && longer->height == size->height);
}

} // namespace mrd::fuzz

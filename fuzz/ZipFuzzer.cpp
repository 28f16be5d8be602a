/*
 * Opens the input as a ZIP archive and checks that every listed entry can be found by name, and
 * that content which extracts has the size stated for it.
 */
#include "Fuzzer.h"
#include "scenes/Writers.h"
#include "splat/Bytes.h"
#include "splat/ZipArchive.h"

namespace mrd::fuzz {

std::vector<std::string> seeds() {
    const scenes::Files files = {{"meta.json", "{}"}, {"in/a", std::string(300, 'a')}, {"in/", ""}};
    return {scenes::writeZip(files, scenes::ZipMethod::Stored),
            scenes::writeZip(files, scenes::ZipMethod::Deflated)};
}

void run(std::string_view input) {
    ZipArchive archive;
    if (!archive.open(asBytes(input), nullptr)) return;
    for (const ZipEntry& entry : archive.entries()) {
        // Comparing names, not entries, lets an archive with duplicate names pass.
        assert(archive.find(entry.name)->name == entry.name);
        std::vector<uint8_t> content;
        if (archive.extract(entry, content, nullptr)) {
            assert(content.size() == entry.uncompressedSize);
        }
    }
}

} // namespace mrd::fuzz

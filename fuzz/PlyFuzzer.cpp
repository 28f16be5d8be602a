/*
 * Gives each input to both readers, whatever its format, once with the default options and once
 * with tight ones. An accepted set goes on to the shared checks, and a refusal must come with an
 * error.
 */
#include "CheckSet.h"
#include "Fuzzer.h"
#include "scenes/SeededScene.h"
#include "scenes/Writers.h"
#include "splat/DotSplat.h"
#include "splat/Ply.h"

namespace mrd::fuzz {

std::vector<std::string> seeds() {
    std::vector<std::string> files;
    for (const uint32_t bands : {0, 1, 2}) {
        const SplatSet set = scenes::makeSeededScene({.splats = 5, .shBands = bands});
        files.push_back(scenes::writePly(set));
        files.push_back(scenes::writeCompressedPly(set));
    }
    return files;
}

void run(std::string_view input) {
    // The seeds hold 5 splats, so a limit of 3 is already exceeded by them.
    constexpr SplatReadOptions kTight{.maxSplats = 3, .maxShBands = 4, .maxShBytes = 200};
    for (const auto read : {readPly, readDotSplat}) {
        for (const SplatReadOptions& options : {SplatReadOptions{}, kTight}) {
            SplatSet set;
            uint32_t total = 0;
            std::string error;
            if (read(ByteSource::fromMemory(asBytes(input)), options, set, &total, &error)) {
                assert(set.count <= total);
                checkSet(std::move(set));
            } else {
                assert(!error.empty());
            }
        }
    }
}

} // namespace mrd::fuzz

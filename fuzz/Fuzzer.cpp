#include "Fuzzer.h"

#include <cstdlib>

#include "base/Files.h"
#include "splat/Bytes.h"

// Given --seeds=FOLDER, writes the target's seeds there before libFuzzer reads its corpus.
// libFuzzer itself passes over arguments that start with two dashes.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    constexpr std::string_view kOption = "--seeds=";
    for (const std::string_view argument : std::span(*argv, size_t(*argc))) {
        if (!argument.starts_with(kOption)) continue;
        const std::string folder(argument.substr(kOption.size()));
        int number = 0;
        for (const std::string& seed : mrd::fuzz::seeds()) {
            if (!mrd::writeFile(folder + "/seed-" + std::to_string(++number), seed)) std::abort();
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    mrd::fuzz::run(mrd::asText({bytes, size}));
    return 0;
}

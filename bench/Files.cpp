/*
 * Settles the folder on the first call and returns that same string ever after.
 */
#include "Files.h"

#include <cstdlib>
#include <memory>

#include "support/TempFolder.h"

namespace mrd::bench {

const std::string& benchFiles() {
    // Stays null if the variable is set, even to nothing; must precede `folder`, which reads it.
    static const std::unique_ptr<test::TempFolder> temporary =
        std::getenv("MERIDEL_BENCH_FILES") ? nullptr : std::make_unique<test::TempFolder>();
    static const std::string folder =
        temporary ? temporary->path() : std::getenv("MERIDEL_BENCH_FILES");
    return folder;
}

} // namespace mrd::bench

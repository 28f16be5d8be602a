/*
 * Makes a folder with a random name under the system's temporary directory, and writes and reads
 * files in it by relative name.
 */
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <random>

#include "base/Files.h"
#include "base/Text.h"

namespace mrd::test {

TempFolder::TempFolder() {
    std::random_device random;
    // create_directory gives false for a folder that already exists, so a name that is taken is
    // drawn again. Other errors throw.
    do {
        path_ = pathText(std::filesystem::temp_directory_path() /
                         toPath(format("meridel-test ü雪 %08x", random())));
    } while (!std::filesystem::create_directory(toPath(path_)));
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The overload with an error code doesn't throw, which a destructor must not do.
    std::filesystem::remove_all(toPath(path_), ignored);
}

std::string TempFolder::write(std::string_view name, std::string_view content) const {
    std::string path = *this / name;
    std::filesystem::create_directories(toPath(path).parent_path());
    EXPECT_TRUE(writeFile(path, content)) << path;
    return path;
}

std::string TempFolder::read(std::string_view name) const {
    std::string content;
    return readFile(*this / name, content) ? content : "";
}

} // namespace mrd::test

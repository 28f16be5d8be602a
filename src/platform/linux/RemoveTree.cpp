/*
 * Deletes a path and everything under it; one that doesn't exist counts as success.
 */
#include "base/Files.h"
#include "platform/Services.h"

namespace quest {

std::error_code removeTree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(mrd::toPath(path), error);
    return error;
}

} // namespace quest

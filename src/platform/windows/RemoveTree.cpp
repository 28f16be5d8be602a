/*
 * Deletes a file, or a folder with all its contents, depth first; a link goes without what it
 * points at. The first failure ends the walk and comes back as the error, and what was removed
 * before it stays removed.
 */
#include <windows.h>

#include "base/Files.h"
#include "platform/Services.h"

// MinGW's remove_all takes a junction for a folder and empties what it points at.
namespace quest {
namespace {

namespace fs = std::filesystem;

std::error_code lastError() {
    return {int(GetLastError()), std::system_category()};
}

std::error_code removeEntry(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;

    std::error_code error;
    if (folder && !link) {
        for (fs::directory_iterator entry(path, error), end; !error && entry != end;
             entry.increment(error)) {
            if (const std::error_code failure = removeEntry(entry->path())) return failure;
        }
        if (error) return error;
    }
    // Windows refuses to delete a read-only entry, so the attribute goes first.
    if (!link && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // An error in the listing has returned above, so error is clear here and means success.
    return (folder ? RemoveDirectoryW : DeleteFileW)(path.c_str()) ? error : lastError();
}

} // namespace

std::error_code removeTree(const std::string& path) {
    return removeEntry(mrd::toPath(path));
}

} // namespace quest

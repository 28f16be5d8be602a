#include <windows.h>

#include "base/FileTree.h"
#include "base/Files.h"
#include "platform/Services.h"

// MinGW's std::filesystem takes a junction or a folder link for a plain folder: its remove_all
// empties what one points at, and its recursive iteration walks into it.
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
    if (!link && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A link to a folder goes as a folder does, and takes nothing of the folder with it.
    return (folder ? RemoveDirectoryW : DeleteFileW)(path.c_str()) ? std::error_code()
                                                                   : lastError();
}

} // namespace

mrd::EntryKind entryKind(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return mrd::EntryKind::Missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return mrd::EntryKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return mrd::EntryKind::Folder;
    return attributes & FILE_ATTRIBUTE_DEVICE ? mrd::EntryKind::Other : mrd::EntryKind::File;
}

std::error_code removeTree(const std::string& path) {
    return mrd::removeTree(mrd::toPath(path), entryKind, removeEntry);
}

} // namespace quest

#include "base/FileTree.h"

#include "base/Files.h"
#include "platform/Services.h"

namespace quest {
namespace {

namespace fs = std::filesystem;

std::error_code removeEntry(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
    return error;
}

} // namespace

mrd::EntryKind entryKind(const fs::path& path) {
    std::error_code error;
    switch (fs::symlink_status(path, error).type()) {
        case fs::file_type::regular: return mrd::EntryKind::File;
        case fs::file_type::directory: return mrd::EntryKind::Folder;
        case fs::file_type::symlink: return mrd::EntryKind::Link;
        case fs::file_type::none:
        case fs::file_type::not_found: return mrd::EntryKind::Missing;
        default: return mrd::EntryKind::Other;
    }
}

std::error_code removeTree(const std::string& path) {
    return mrd::removeTree(mrd::toPath(path), entryKind, removeEntry);
}

} // namespace quest

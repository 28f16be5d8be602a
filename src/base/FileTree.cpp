#include "base/FileTree.h"

#include <cassert>
#include <utility>
#include <vector>

namespace mrd {
namespace {

namespace fs = std::filesystem;

/// Given the open folder that holds the entry, so that it can be changed through that folder.
using EntryVisit = std::function<std::error_code(OpenFolder& parent, const fs::path& name,
                                                 const fs::path& path, EntryKind kind)>;

// Iterative, so that no depth of folders runs out of stack. A folder is closed before it is
// visited as an entry of its parent: Windows removes no folder that is still open.
std::error_code walkFolder(std::unique_ptr<OpenFolder> root, const fs::path& rootPath,
                           const EntryVisit& visit) {
    struct Level {
        std::unique_ptr<OpenFolder> folder;
        fs::path name; ///< in the folder above
        fs::path path;
    };
    std::vector<Level> levels;
    levels.push_back({std::move(root), {}, rootPath});

    fs::path name;
    EntryKind kind = EntryKind::Missing;
    std::error_code error;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (!level.folder->next(name, kind, error)) {
            if (error) return error;
            Level done = std::move(level);
            levels.pop_back();
            done.folder.reset();
            if (levels.empty()) break;
            const std::error_code failure =
                visit(*levels.back().folder, done.name, done.path, EntryKind::Folder);
            if (failure) return failure;
            continue;
        }

        fs::path path = level.path / name;
        if (kind == EntryKind::Folder) {
            std::unique_ptr<OpenFolder> inner = level.folder->open(name, error);
            if (error) return error;
            if (inner) {
                levels.push_back({std::move(inner), std::move(name), std::move(path)});
                continue;
            }
            // It changed since it was listed. Whatever it is now, it isn't entered.
            kind = level.folder->kindOf(name, error);
            if (error) return error;
            if (kind == EntryKind::Folder) kind = EntryKind::Link;
        }
        if (kind == EntryKind::Missing) continue;
        if (const std::error_code failure = visit(*level.folder, name, path, kind)) return failure;
    }
    return {};
}

bool namesNothing(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

} // namespace

std::error_code walkTree(const fs::path& root, FolderOpener openFolder, const TreeVisit& visit) {
    std::error_code error;
    std::unique_ptr<OpenFolder> folder = openFolder(root, error);
    if (!folder) return error;
    return walkFolder(std::move(folder), root,
                      [&](OpenFolder&, const fs::path&, const fs::path& path, EntryKind kind) {
                          return visit(path, kind);
                      });
}

// The entry is judged and removed through the folder that holds it, which is the only part of the
// path that is looked up by name.
std::error_code removeTree(const fs::path& path, FolderOpener openFolder) {
    const fs::path whole = path.has_filename() ? path : path.parent_path();
    const fs::path name = whole.filename();
    assert(!name.empty() && name != "." && name != ".." && "removeTree needs an entry's path");
    const fs::path above = whole.has_parent_path() ? whole.parent_path() : fs::path(".");

    std::error_code error;
    const std::unique_ptr<OpenFolder> parent = openFolder(above, error);
    if (!parent) return namesNothing(error) ? std::error_code() : error;
    const EntryKind kind = parent->kindOf(name, error);
    if (error || kind == EntryKind::Missing) return error;

    if (kind == EntryKind::Folder) {
        if (std::unique_ptr<OpenFolder> folder = parent->open(name, error)) {
            error = walkFolder(std::move(folder), whole,
                               [](OpenFolder& holder, const fs::path& entry, const fs::path&,
                                  EntryKind) { return holder.remove(entry); });
        }
        if (error) return error;
    }
    return parent->remove(name);
}

} // namespace mrd

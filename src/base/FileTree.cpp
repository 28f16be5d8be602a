#include "base/FileTree.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <utility>
#include <vector>

namespace mrd {
namespace {

namespace fs = std::filesystem;

/// Given the open folder that holds the entry, so that it can be changed through that folder.
using EntryVisit = std::function<std::error_code(OpenFolder& parent, const fs::path& name,
                                                 const fs::path& path, EntryKind kind)>;

struct Entry {
    fs::path name;
    EntryKind kind = EntryKind::Missing;
};

/// A folder of the walk, held open or let go.
struct Level {
    std::unique_ptr<OpenFolder> folder; ///< null while let go
    fs::path name;                      ///< in the folder above
    fs::path path;
    /// Once it has been let go: what was still to come of its listing, last first.
    std::optional<std::vector<Entry>> rest;
    FolderId id; ///< once it has been let go, so that it is known again

    bool next(Entry& entry, std::error_code& error) {
        if (!rest) return folder->next(entry.name, entry.kind, error);
        if (rest->empty()) return false;
        entry = std::move(rest->back());
        rest->pop_back();
        return true;
    }

    /// Reads the rest of its listing and closes it.
    std::error_code letGo() {
        std::vector<Entry> entries;
        std::error_code error;
        for (Entry entry; next(entry, error);) {
            entries.push_back(std::move(entry));
        }
        if (error) return error;
        std::ranges::reverse(entries);
        rest = std::move(entries);
        id = folder->id();
        folder.reset();
        return {};
    }
};

// Iterative, so that no depth of folders runs out of stack. A folder is closed before it is
// visited as an entry of its parent: Windows removes no folder that is still open. The folders held
// are the deepest ones, from `held` on.
std::error_code walkFolder(std::unique_ptr<OpenFolder> root, const fs::path& rootPath,
                           const EntryVisit& visit) {
    const size_t mostHeld = std::max(root->mostHeld(), size_t(1));
    std::vector<Level> levels;
    levels.push_back({.folder = std::move(root), .path = rootPath});
    size_t held = 0;

    Entry entry;
    std::error_code error;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (!level.next(entry, error)) {
            if (error) return error;
            Level done = std::move(level);
            levels.pop_back();
            if (levels.empty()) break;
            Level& parent = levels.back();
            if (!parent.folder) {
                parent.folder = done.folder->openParent(parent.id, error);
                if (!parent.folder) return error;
                held = levels.size() - 1;
            }
            done.folder.reset();
            const std::error_code failure =
                visit(*parent.folder, done.name, done.path, EntryKind::Folder);
            if (failure) return failure;
            continue;
        }

        fs::path path = level.path / entry.name;
        EntryKind kind = entry.kind;
        if (kind == EntryKind::Folder) {
            std::unique_ptr<OpenFolder> inner = level.folder->open(entry.name, error);
            if (error) return error;
            if (inner) {
                levels.push_back({.folder = std::move(inner),
                                  .name = std::move(entry.name),
                                  .path = std::move(path)});
                if (levels.size() - held > mostHeld) {
                    if (const std::error_code failure = levels[held].letGo()) return failure;
                    ++held;
                }
                continue;
            }
            // It changed since it was listed. Whatever it is now, it isn't entered.
            kind = level.folder->kindOf(entry.name, error);
            if (error) return error;
            if (kind == EntryKind::Folder) kind = EntryKind::Link;
        }
        if (kind == EntryKind::Missing) continue;
        if (const std::error_code failure = visit(*level.folder, entry.name, path, kind))
            return failure;
    }
    return {};
}

bool namesNothing(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

} // namespace

std::unique_ptr<OpenFolder> OpenFolder::openParent(const FolderId&, std::error_code& error) {
    error = std::make_error_code(std::errc::not_supported);
    return nullptr;
}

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

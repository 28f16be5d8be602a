#include "base/FileTree.h"

#include <utility>
#include <vector>

namespace mrd {

namespace fs = std::filesystem;

// Iterative, so that no depth of folders runs out of stack. Each iterator moves past its entry
// before that entry is visited, which may remove it.
std::error_code walkTree(const fs::path& root, EntryKindOf kindOf, const TreeVisit& visit) {
    struct Level {
        fs::path folder;
        fs::directory_iterator next;
    };
    std::vector<Level> levels;
    std::error_code error;
    levels.push_back({root, fs::directory_iterator(root, error)});
    if (error) return error;

    while (!levels.empty()) {
        fs::directory_iterator& next = levels.back().next;
        if (next == fs::directory_iterator()) {
            const fs::path folder = std::move(levels.back().folder);
            levels.pop_back(); // closed before the visit, which may remove the folder
            if (levels.empty()) break;
            if (const std::error_code failure = visit(folder, EntryKind::Folder)) return failure;
            continue;
        }
        const fs::path path = next->path();
        if (next.increment(error); error) return error;

        const EntryKind kind = kindOf(path);
        if (kind == EntryKind::Folder) {
            levels.push_back({path, fs::directory_iterator(path, error)});
            if (error) return error;
        } else if (const std::error_code failure = visit(path, kind)) {
            return failure;
        }
    }
    return {};
}

std::error_code removeTree(const fs::path& path, EntryKindOf kindOf, EntryRemover removeEntry) {
    const EntryKind kind = kindOf(path);
    if (kind == EntryKind::Missing) return {};
    if (kind == EntryKind::Folder) {
        const std::error_code error =
            walkTree(path, kindOf, [&](const fs::path& entry, EntryKind met) {
                return met == EntryKind::Missing ? std::error_code() : removeEntry(entry);
            });
        if (error) return error;
    }
    return removeEntry(path);
}

} // namespace mrd

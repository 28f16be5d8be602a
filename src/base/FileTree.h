#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

// The one walk of a folder tree. A link or junction inside the tree may lead anywhere, into
// another person's files or back up the tree, so it is never entered: what it leads to belongs to
// no walk.
namespace mrd {

/// What an entry is in itself. A symbolic link and any other reparse point (a junction, a mount
/// point) is a Link, whatever it leads to.
enum class EntryKind { Missing, File, Folder, Link, Other };

/// Tells an entry's kind without following it. The platform's: std::filesystem doesn't know links
/// everywhere, and takes a junction for a plain folder.
using EntryKindOf = EntryKind (*)(const std::filesystem::path& path);

/// Called for each entry met, with its kind; an error stops the walk.
using TreeVisit = std::function<std::error_code(const std::filesystem::path& path, EntryKind kind)>;

/// Visits everything below `root`, depth first, each folder after what is in it. `root` itself is
/// entered whatever it is, as a folder that was asked for by name, and isn't visited. Returns the
/// first error: a folder that can't be read, or what `visit` returned; what was visited before it
/// stays visited.
std::error_code walkTree(const std::filesystem::path& root, EntryKindOf kindOf,
                         const TreeVisit& visit);

/// Removes one file, link or empty folder. The platform's, for the same reason.
using EntryRemover = std::error_code (*)(const std::filesystem::path& path);

/// Removes `path` with all that is in it. A link, at `path` or below, is removed itself and what it
/// leads to is left alone. A path that names nothing is no error.
std::error_code removeTree(const std::filesystem::path& path, EntryKindOf kindOf,
                           EntryRemover removeEntry);

} // namespace mrd

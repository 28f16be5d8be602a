#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

// The one walk of a folder tree. A link, junction or mount point inside the tree may lead anywhere,
// into another person's files or back up the tree, so it is never entered: what it leads to belongs
// to no walk. Nor may one that appears while the walk runs lead it astray, so the walk goes from
// folder to folder through the handles it holds open, and no path below the root is looked up
// again. Where it can't hold them all, it climbs back to a folder that it let go of through the
// one below, and only to the very folder that it came down from.
namespace mrd {

/// What an entry is in itself. A symbolic link, any other reparse point (a junction, a mount point)
/// and the root of another mount is a Link, whatever it leads to.
enum class EntryKind { Missing, File, Folder, Link, Other };

/// What tells one folder from every other on the system, whatever its name is now.
struct FolderId {
    uint64_t device = 0;
    uint64_t node = 0;

    bool operator==(const FolderId&) const = default;
};

/// A folder held open by the platform. Every call names an entry of this very folder, whatever
/// has become of the path it was opened by, and none follows a link.
class OpenFolder {
public:
    virtual ~OpenFolder() = default;

    /// The next entry, never "." or ".."; false at the end, or with `error` set when the folder
    /// can't be read on. An entry removed while the folder is read may or may not come.
    virtual bool next(std::filesystem::path& name, EntryKind& kind, std::error_code& error) = 0;

    /// What an entry is now. Missing when it is gone; an entry whose state can't be read is an
    /// error.
    virtual EntryKind kindOf(const std::filesystem::path& name, std::error_code& error) = 0;

    /// Opens an entry that is a folder in itself. Null without an error when it is no longer one:
    /// it was swapped for a link or a file, or has another mount put over it.
    virtual std::unique_ptr<OpenFolder> open(const std::filesystem::path& name,
                                             std::error_code& error) = 0;

    /// Removes a file, a link itself or an empty folder; one that is gone already is no error. A
    /// folder that isn't empty, a mount point, or anything that can't go on its own stays, and is
    /// an error.
    virtual std::error_code remove(const std::filesystem::path& name) = 0;

    /// How many folders of one walk may be held open at once. Past it, the walk lets go of the
    /// folders nearest the root, and comes back to them through openParent: a descriptor that each
    /// level held would leave none to the rest of the program in a deep tree.
    virtual size_t mostHeld() const { return SIZE_MAX; }

    virtual FolderId id() const { return {}; }

    /// Opens the folder that holds this one through this one, never by a path, when that is still
    /// the folder `expected`; an error when it isn't, since this one was moved out of it. Called
    /// only where mostHeld is reached.
    virtual std::unique_ptr<OpenFolder> openParent(const FolderId& expected,
                                                   std::error_code& error);
};

/// Opens a folder by its path, which is followed as the caller wrote it, links and all: a root is
/// asked for by name. Fails with no_such_file_or_directory when nothing is there.
using FolderOpener = std::unique_ptr<OpenFolder> (*)(const std::filesystem::path& path,
                                                     std::error_code& error);

/// Called for each entry met, with its path below the root and its kind; an error stops the walk.
using TreeVisit = std::function<std::error_code(const std::filesystem::path& path, EntryKind kind)>;

/// Visits everything below `root`, depth first, each folder after what is in it. `root` itself is
/// entered whatever it is, as a folder that was asked for by name, and isn't visited. Returns the
/// first error: a folder or an entry that can't be read, or what `visit` returned; what was visited
/// before it stays visited.
std::error_code walkTree(const std::filesystem::path& root, FolderOpener openFolder,
                         const TreeVisit& visit);

/// Removes `path` with all that is in it. A link, at `path` or below, is removed itself and what it
/// leads to is left alone; a mount point can't be, so it stops the removal with an error before
/// anything in it is touched. A path that names nothing is no error; one whose state can't be read
/// is.
std::error_code removeTree(const std::filesystem::path& path, FolderOpener openFolder);

} // namespace mrd

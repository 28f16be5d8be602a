#include "base/FileTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Files.h"
#include "platform/Services.h"

// Every call goes through the descriptor of the folder that holds the entry, with a name that has
// no separator, so a folder above that is swapped for a link meanwhile leads nowhere.
namespace quest {
namespace {

namespace fs = std::filesystem;
using mrd::EntryKind;

// The folders of one walk that are held open at once, of the thousand or so descriptors that a
// process has: enough that a scan or a download's tree is walked without letting go of any.
constexpr size_t kMostHeld = 16;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// What is known of a folder's own mount: an entry elsewhere is the root of another one.
struct Device {
    unsigned major = 0;
    unsigned minor = 0;

    bool operator==(const Device&) const = default;
};

Device deviceOf(const struct statx& status) {
    return {status.stx_dev_major, status.stx_dev_minor};
}

bool isMountRoot(const struct statx& status) {
    return status.stx_attributes_mask & status.stx_attributes & STATX_ATTR_MOUNT_ROOT;
}

class Folder final : public mrd::OpenFolder {
public:
    Folder(DIR* stream, Device device, uint64_t node)
        : stream_(stream), device_(device), node_(node) {}
    ~Folder() override { closedir(stream_); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    /// Takes `descriptor`, of a folder, and closes it when that fails. With `within`, null without
    /// an error when the folder is the root of another mount than that.
    static std::unique_ptr<Folder> take(int descriptor, const Device* within,
                                        std::error_code& error) {
        struct statx status;
        DIR* stream = nullptr;
        if (statx(descriptor, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO, &status) != 0) {
            error = lastError();
        } else if (!within || (!isMountRoot(status) && deviceOf(status) == *within)) {
            stream = fdopendir(descriptor);
            if (!stream) error = lastError();
        }
        if (!stream) {
            close(descriptor);
            return nullptr;
        }
        return std::make_unique<Folder>(stream, deviceOf(status), status.stx_ino);
    }

    bool next(fs::path& name, EntryKind& kind, std::error_code& error) override {
        for (;;) {
            errno = 0;
            const dirent* entry = readdir(stream_);
            if (!entry) {
                if (errno != 0) error = lastError();
                return false;
            }
            if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
            name = entry->d_name;
            kind = kindOf(name, error);
            if (error) return false;
            if (kind != EntryKind::Missing) return true;
        }
    }

    EntryKind kindOf(const fs::path& name, std::error_code& error) override {
        struct statx status;
        if (statx(dirfd(stream_), name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE,
                  &status) != 0) {
            if (errno != ENOENT) error = lastError();
            return EntryKind::Missing;
        }
        if (S_ISLNK(status.stx_mode) || isMountRoot(status) || deviceOf(status) != device_)
            return EntryKind::Link;
        if (S_ISDIR(status.stx_mode)) return EntryKind::Folder;
        return S_ISREG(status.stx_mode) ? EntryKind::File : EntryKind::Other;
    }

    std::unique_ptr<mrd::OpenFolder> open(const fs::path& name, std::error_code& error) override {
        const int inner =
            openat(dirfd(stream_), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) {
            // A link, a file, or nothing any more.
            if (errno != ELOOP && errno != ENOTDIR && errno != ENOENT) error = lastError();
            return nullptr;
        }
        // The opened folder itself is judged: the name may have been given to a mount meanwhile.
        return take(inner, &device_, error);
    }

    std::error_code remove(const fs::path& name) override {
        if (unlinkat(dirfd(stream_), name.c_str(), 0) == 0) return {};
        // Only an empty folder goes, so a full one that took the place of a file stays.
        if (errno == EISDIR && unlinkat(dirfd(stream_), name.c_str(), AT_REMOVEDIR) == 0) return {};
        return errno == ENOENT ? std::error_code() : lastError(); // gone is what was wanted
    }

    size_t mostHeld() const override { return kMostHeld; }

    mrd::FolderId id() const override {
        return {.device = uint64_t(device_.major) << 32 | device_.minor, .node = node_};
    }

    // ".." is the folder that holds this one now. Any other than the one the walk came down from
    // means that this one was moved meanwhile, and the walk can't be sure of what it holds.
    std::unique_ptr<mrd::OpenFolder> openParent(const mrd::FolderId& expected,
                                                std::error_code& error) override {
        const int above =
            openat(dirfd(stream_), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (above < 0) {
            error = lastError();
            return nullptr;
        }
        std::unique_ptr<Folder> parent = take(above, nullptr, error);
        if (parent && parent->id() != expected) {
            error = {ESTALE, std::generic_category()};
            return nullptr;
        }
        return parent;
    }

private:
    DIR* const stream_;
    const Device device_;
    const uint64_t node_;
};

} // namespace

std::unique_ptr<mrd::OpenFolder> openFolder(const fs::path& path, std::error_code& error) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        error = lastError();
        return nullptr;
    }
    return Folder::take(descriptor, nullptr, error);
}

std::error_code removeTree(const std::string& path) {
    return mrd::removeTree(mrd::toPath(path), openFolder);
}

} // namespace quest

#include <windows.h>

#include <cstddef>

#include "base/FileTree.h"
#include "base/Files.h"
#include "base/Owned.h"
#include "platform/Services.h"

// MinGW's std::filesystem takes a junction or a folder link for a plain folder: its remove_all
// empties what one points at, and its recursive iteration walks into it. So every entry is opened
// as itself, never what it points at, and judged by the handle that was opened. The folders that
// a removal walks through are held open without leave to delete them, so that none of them can be
// moved, and a path through them leads where it did when they were opened. A listing leaves them
// free, since a scan may be deleted while the scans are listed.
namespace quest {
namespace {

namespace fs = std::filesystem;
using mrd::EntryKind;
using File = mrd::Owned<HANDLE, mrd::ReleaseWith<CloseHandle>>;

// As much of a folder's listing as one call reads.
constexpr DWORD kListingBytes = 64 << 10;

constexpr DWORD kAsItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What a removal's folders leave to others: everything but moving or removing them.
constexpr DWORD kShareButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kListAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// The form of a path that no length limit applies to, so that a deep tree can be walked as deep
// as it goes: absolute, without "." or "..", with backslashes only, after "\\?\".
fs::path longForm(const fs::path& path) {
    std::error_code error;
    fs::path whole = fs::absolute(path, error);
    if (error) return path;
    const std::wstring text = whole.lexically_normal().make_preferred().native();
    if (text.starts_with(L"\\\\?\\")) return text;
    if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2); // a share
    return L"\\\\?\\" + text;
}

bool isGone(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

std::error_code lastError() {
    const DWORD code = GetLastError();
    if (isGone(code)) return std::make_error_code(std::errc::no_such_file_or_directory);
    return {int(code), std::system_category()};
}

File openFile(const fs::path& path, DWORD access, DWORD share, DWORD flags) {
    const HANDLE handle =
        CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    return File(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// Any reparse point is a link: whatever it stands for lies outside the walk.
EntryKind kindFrom(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
    return attributes & FILE_ATTRIBUTE_DEVICE ? EntryKind::Other : EntryKind::File;
}

bool readAttributes(const File& file, DWORD& attributes) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &info, sizeof info))
        return false;
    attributes = info.FileAttributes;
    return true;
}

// Wine opens what a link leads to even when asked to open the link, and would then delete that;
// only the name's own attributes still tell. Such a handle is neither entered nor deleted through.
bool openedThroughALink(const fs::path& path, DWORD openedAttributes) {
    const DWORD named = GetFileAttributesW(path.c_str());
    return !(openedAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && named != INVALID_FILE_ATTRIBUTES &&
           (named & FILE_ATTRIBUTE_REPARSE_POINT);
}

class Folder final : public mrd::OpenFolder {
public:
    /// `share` is what the folders of this walk leave to others.
    Folder(File handle, fs::path path, DWORD share)
        : handle_(std::move(handle)), path_(std::move(path)), share_(share) {}

    bool next(fs::path& name, EntryKind& kind, std::error_code& error) override {
        for (;;) {
            if (!entry_ && !readListing(error)) return false;
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(entry_);
            entry_ = info->NextEntryOffset ? entry_ + info->NextEntryOffset : nullptr;
            const std::wstring_view text(info->FileName, info->FileNameLength / sizeof(WCHAR));
            if (text == L"." || text == L"..") continue;
            name = std::wstring(text);
            kind = kindFrom(info->FileAttributes);
            return true;
        }
    }

    EntryKind kindOf(const fs::path& name, std::error_code& error) override {
        const fs::path path = path_ / name;
        const File file = openFile(path, FILE_READ_ATTRIBUTES, kShareAll, kAsItself);
        DWORD attributes = 0;
        if (file && readAttributes(file, attributes))
            return openedThroughALink(path, attributes) ? EntryKind::Link : kindFrom(attributes);
        if (!isGone(GetLastError())) error = lastError();
        return EntryKind::Missing;
    }

    std::unique_ptr<mrd::OpenFolder> open(const fs::path& name, std::error_code& error) override {
        fs::path path = path_ / name;
        File file = openFile(path, kListAccess, share_, kAsItself);
        DWORD attributes = 0;
        if (!file || !readAttributes(file, attributes)) {
            if (!isGone(GetLastError())) error = lastError();
            return nullptr;
        }
        // The handle, not the name, tells: the name may have been given to a link meanwhile.
        if (kindFrom(attributes) != EntryKind::Folder || openedThroughALink(path, attributes))
            return nullptr;
        return std::make_unique<Folder>(std::move(file), std::move(path), share_);
    }

    std::error_code remove(const fs::path& name) override {
        const fs::path path = path_ / name;
        const File file = openFile(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                   kShareAll, kAsItself);
        FILE_BASIC_INFO basic{};
        if (!file) return isGone(GetLastError()) ? std::error_code() : lastError();
        if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic))
            return lastError();
        if (openedThroughALink(path, basic.FileAttributes))
            return {ERROR_NOT_SUPPORTED, std::system_category()};
        // A read-only file can't be deleted; a link's own attributes are the link's to keep.
        const DWORD attributes = basic.FileAttributes;
        if ((attributes & FILE_ATTRIBUTE_READONLY) &&
            !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            basic.FileAttributes = attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
            if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            if (!SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic))
                return lastError();
        }
        // Only an empty folder may go, so a full one that took the place of a file stays.
        FILE_DISPOSITION_INFO disposition{.DeleteFile = TRUE};
        if (!SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                        sizeof disposition)) {
            return lastError();
        }
        return {};
    }

private:
    bool readListing(std::error_code& error) {
        if (!listing_) listing_ = std::make_unique<std::byte[]>(kListingBytes);
        if (GetFileInformationByHandleEx(handle_.get(), FileIdBothDirectoryInfo, listing_.get(),
                                         kListingBytes)) {
            entry_ = listing_.get();
            return true;
        }
        if (GetLastError() != ERROR_NO_MORE_FILES) error = lastError();
        return false;
    }

    File handle_;
    const fs::path path_;
    const DWORD share_;
    std::unique_ptr<std::byte[]> listing_; ///< aligned as new aligns, which the records need
    const std::byte* entry_ = nullptr;     ///< the next record of the listing, if any
};

std::unique_ptr<Folder> openFolderSharing(const fs::path& path, DWORD share,
                                          std::error_code& error) {
    fs::path whole = longForm(path);
    File file = openFile(whole, kListAccess, share, FILE_FLAG_BACKUP_SEMANTICS);
    DWORD attributes = 0;
    if (!file || !readAttributes(file, attributes)) {
        error = lastError();
        return nullptr;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = std::make_error_code(std::errc::not_a_directory);
        return nullptr;
    }
    return std::make_unique<Folder>(std::move(file), std::move(whole), share);
}

std::unique_ptr<mrd::OpenFolder> openFolderToEmpty(const fs::path& path, std::error_code& error) {
    return openFolderSharing(path, kShareButDelete, error);
}

} // namespace

std::unique_ptr<mrd::OpenFolder> openFolder(const fs::path& path, std::error_code& error) {
    return openFolderSharing(path, kShareAll, error);
}

std::error_code removeTree(const std::string& path) {
    return mrd::removeTree(mrd::toPath(path), openFolderToEmpty);
}

} // namespace quest

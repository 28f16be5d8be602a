#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/FileTree.h"
#include "base/Files.h"
#include "base/Owned.h"
#include "platform/Services.h"

// MinGW's std::filesystem takes a junction or a folder link for a plain folder: its remove_all
// empties what one points at, and its recursive iteration walks into it. So every entry is opened
// as itself, never what it points at, and judged by the handle that was opened. Below the root an
// entry is opened by its name alone, relative to the handle of the folder that holds it, so that
// no folder above that is renamed or swapped meanwhile can lead the walk elsewhere: not every file
// system refuses to rename a folder that has open folders below it. The folders that a removal
// walks through are held open without leave to delete them, where that keeps them in place. A
// listing leaves them free, since a scan may be deleted while the scans are listed.
namespace quest {
namespace {

namespace fs = std::filesystem;
using mrd::EntryKind;
using File = mrd::Owned<HANDLE, mrd::ReleaseWith<CloseHandle>>;

// As much of a folder's listing as one call reads.
constexpr DWORD kListingBytes = 64 << 10;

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

std::error_code errorOf(DWORD code) {
    if (isGone(code)) return std::make_error_code(std::errc::no_such_file_or_directory);
    return {int(code), std::system_category()};
}

std::error_code lastError() {
    return errorOf(GetLastError());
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

/// An entry of the folder `folder`, opened by its name alone, as itself.
struct Opened {
    File file;
    DWORD code = ERROR_SUCCESS; ///< the system's error when it couldn't be opened
};

Opened openEntry(HANDLE folder, const fs::path& name, ACCESS_MASK access, DWORD share) {
    const std::wstring& text = name.native();
    constexpr size_t kLongestName = 0x7FFF; // as a UNICODE_STRING counts it, in bytes / 2
    if (text.size() > kLongestName) return {{}, ERROR_FILENAME_EXCED_RANGE};
    UNICODE_STRING unicode{.Length = USHORT(text.size() * sizeof(wchar_t)),
                           .MaximumLength = USHORT(text.size() * sizeof(wchar_t)),
                           .Buffer = const_cast<wchar_t*>(text.c_str())};
    OBJECT_ATTRIBUTES attributes{.Length = sizeof attributes,
                                 .RootDirectory = folder,
                                 .ObjectName = &unicode,
                                 .Attributes = OBJ_CASE_INSENSITIVE};
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const NTSTATUS result = NtCreateFile(
        &handle, access | SYNCHRONIZE, &attributes, &status, nullptr, 0, share, FILE_OPEN,
        FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT,
        nullptr, 0);
    if (!NT_SUCCESS(result)) return {{}, DWORD(RtlNtStatusToDosError(result))};
    return {File(handle), ERROR_SUCCESS};
}

// The path that the system has for what a handle opened, from the root of its volume; empty when
// it can't tell.
std::wstring systemPath(HANDLE handle) {
    // Most paths fit the first buffer; the second has room for the longest, of 32,767 characters.
    for (const size_t bytes : {size_t(2) << 10, sizeof(FILE_NAME_INFO) + (size_t(1) << 16)}) {
        const std::unique_ptr<std::byte[]> buffer = std::make_unique<std::byte[]>(bytes);
        auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.get());
        if (GetFileInformationByHandleEx(handle, FileNameInfo, info, DWORD(bytes)))
            return {info->FileName, info->FileNameLength / sizeof(wchar_t)};
        if (GetLastError() != ERROR_MORE_DATA) break;
    }
    return {};
}

bool sameText(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// A name as Wine may give it in the path of a handle: without some or all of the dots and blanks
// that end it (all of them where it ends the path), which Windows drops from the paths that
// programs give it too. A program may still make such a name, with a path in the long form or
// relative to a folder's handle.
std::wstring_view pathFormOf(std::wstring_view name) {
    const size_t last = name.find_last_not_of(L". ");
    return name.substr(0, last == std::wstring_view::npos ? 0 : last + 1);
}

// Whether two paths are one where Wine gives it, name by name.
bool samePlace(std::wstring_view a, std::wstring_view b) {
    for (;;) {
        const size_t aEnd = std::min(a.find(L'\\'), a.size());
        const size_t bEnd = std::min(b.find(L'\\'), b.size());
        if (!sameText(pathFormOf(a.substr(0, aEnd)), pathFormOf(b.substr(0, bEnd)))) return false;
        if (aEnd == a.size() || bEnd == b.size()) return aEnd == a.size() && bEnd == b.size();
        a.remove_prefix(aEnd + 1);
        b.remove_prefix(bEnd + 1);
    }
}

// The number of what a handle opened on its volume, as a folder's listing gives it too.
bool readNumber(HANDLE handle, int64_t& number) {
    struct {
        LARGE_INTEGER IndexNumber;
    } info{};
    IO_STATUS_BLOCK status{};
    if (!NT_SUCCESS(
            NtQueryInformationFile(handle, &status, &info, sizeof info, FileInternalInformation)))
        return false;
    number = info.IndexNumber.QuadPart;
    return true;
}

class Folder final : public mrd::OpenFolder {
public:
    /// `share` is what the folders of this walk leave to others; `path`, when known, is the
    /// system's path for what is in it.
    Folder(File handle, DWORD share, std::optional<std::wstring> path = {})
        : handle_(std::move(handle)), share_(share), path_(std::move(path)) {}

    bool next(fs::path& name, EntryKind& kind, std::error_code& error) override {
        for (;;) {
            if (!entry_ && !readListing(error)) return false;
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(entry_);
            entry_ = info->NextEntryOffset ? entry_ + info->NextEntryOffset : nullptr;
            const std::wstring_view text(info->FileName, info->FileNameLength / sizeof(WCHAR));
            if (text == L"." || text == L"..") continue;
            name = std::wstring(text);
            kind = kindFrom(info->FileAttributes);
            listedName_ = name.native();
            listedNumber_ = info->FileId.QuadPart;
            return true;
        }
    }

    EntryKind kindOf(const fs::path& name, std::error_code& error) override {
        const Opened entry = openEntry(handle_.get(), name, FILE_READ_ATTRIBUTES, kShareAll);
        DWORD attributes = 0;
        if (entry.file && readAttributes(entry.file, attributes))
            return isEntryItself(entry.file, name) ? kindFrom(attributes) : EntryKind::Link;
        const DWORD code = entry.file ? GetLastError() : entry.code;
        if (!isGone(code)) error = errorOf(code);
        return EntryKind::Missing;
    }

    std::unique_ptr<mrd::OpenFolder> open(const fs::path& name, std::error_code& error) override {
        Opened entry = openEntry(handle_.get(), name, kListAccess, share_);
        DWORD attributes = 0;
        if (!entry.file || !readAttributes(entry.file, attributes)) {
            const DWORD code = entry.file ? GetLastError() : entry.code;
            if (!isGone(code)) error = errorOf(code);
            return nullptr;
        }
        // The handle, not the name, tells: the name may have been given to a link meanwhile.
        std::wstring path;
        if (kindFrom(attributes) != EntryKind::Folder || !isEntryItself(entry.file, name, &path))
            return nullptr;
        return std::make_unique<Folder>(std::move(entry.file), share_, std::move(path));
    }

    std::error_code remove(const fs::path& name) override {
        const Opened entry = openEntry(
            handle_.get(), name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll);
        if (!entry.file) return isGone(entry.code) ? std::error_code() : errorOf(entry.code);
        const File& file = entry.file;
        FILE_BASIC_INFO basic{};
        if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic))
            return lastError();
        if (!isEntryItself(file, name)) return {ERROR_NOT_SUPPORTED, std::system_category()};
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
    // Wine opens what a link leads to even when asked to open the link, and would then delete
    // that; a file link isn't even marked as a link in its listing, and has the number of what it
    // leads to there. The system's path for what was opened still tells: it is this folder's own
    // and the name only for the entry itself, name by name as Wine shortens them. A handle that
    // came through a link is neither entered nor deleted through. An entry just listed must also
    // be what the listing numbered: a name given to something else since is not that entry.
    // `path` receives the entry's path as the system gives the paths of what is in it.
    bool isEntryItself(const File& opened, const fs::path& name, std::wstring* path = nullptr) {
        int64_t number = 0;
        if (!readNumber(opened.get(), number)) return false;
        const std::wstring& text = name.native();
        // A file system that numbers no entries in its listings gives them all 0.
        if (text == listedName_ && listedNumber_ != 0 && number != listedNumber_) return false;
        const std::wstring whole = systemPath(opened.get());
        const size_t cut = whole.rfind(L'\\');
        if (cut == std::wstring::npos || !isThisFolder(std::wstring_view(whole).substr(0, cut)))
            return false;
        const std::wstring_view last = std::wstring_view(whole).substr(cut + 1);
        if (!sameText(last, text) &&
            (!sameText(pathFormOf(last), pathFormOf(text)) || isOther(last, number)))
            return false;
        if (path) *path = whole.substr(0, cut + 1) + text;
        return true;
    }

    // Whether `path` is this folder's, as the system gives it for what is in the folder.
    bool isThisFolder(std::wstring_view path) {
        if (path_ && samePlace(path, *path_)) return true;
        // Read again: where a held folder may be renamed, its path is the one it has now.
        std::wstring now = systemPath(handle_.get());
        if (now.empty()) return false;
        if (now.ends_with(L'\\')) now.pop_back(); // the root of the volume
        if (!samePlace(path, now)) return false;
        path_ = std::move(now);
        return true;
    }

    // Where a path drops the end of a name, it names the entry of the shorter name too, or this
    // folder itself: a link that leads there would pass for the entry. What has that number is
    // the other. One that can't be told is taken as the other.
    bool isOther(std::wstring_view shortened, int64_t number) {
        int64_t other = 0;
        if (shortened.empty()) return !readNumber(handle_.get(), other) || other == number;
        const Opened entry =
            openEntry(handle_.get(), std::wstring(shortened), FILE_READ_ATTRIBUTES, kShareAll);
        if (!entry.file) return !isGone(entry.code);
        return !readNumber(entry.file.get(), other) || other == number;
    }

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
    const DWORD share_;
    /// The system's path for what is in this folder, without the separator after it: known from
    /// the folder that it was opened through, else the folder's own once it was asked.
    std::optional<std::wstring> path_;
    std::wstring listedName_;              ///< the entry that the listing gave last
    int64_t listedNumber_ = 0;             ///< and its number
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
    return std::make_unique<Folder>(std::move(file), share);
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

#include <windows.h>
#include <winioctl.h>

#include <gmock/gmock.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/FileTree.h"
#include "base/Files.h"
#include "base/Owned.h"
#include "platform/Services.h"
#include "platform/TreeListing.h"
#include "support/TempFolder.h"

// What the walks owe to the Windows file system: a junction is a link, and a read-only file is
// still the tree's to remove.
namespace quest {
namespace {

namespace fs = std::filesystem;
using mrd::EntryKind;
using mrd::test::TempFolder;
using File = mrd::Owned<HANDLE, mrd::ReleaseWith<CloseHandle>>;

constexpr size_t kLongName = 200;
constexpr int kDeepLevels = 5; // of kLongName each: past MAX_PATH
// Enough for the delete to be well under way when the swap lands.
constexpr int kSwappedFiles = 1000;
constexpr DWORD kPatienceMs = 60000;

// At the first file removed from the folder "watched", swaps two entries, one of which it may make
// a link to "target" first, as a process of the host that the system's rules of sharing don't bind
// can.
constexpr char kSwapper[] = R"(import ctypes, os, sys
watched, first, second, marker, target = sys.argv[1:6]
libc = ctypes.CDLL(None, use_errno=True)
if target != "-":
    os.symlink(target, second)
watch = libc.inotify_init1(os.O_CLOEXEC)
libc.inotify_add_watch(watch, watched.encode(), 0x200)
open(marker + "-watching", "w").close()
os.read(watch, 4096)
swapped = libc.renameat2(-100, first.encode(), -100, second.encode(), 2) == 0
open(marker + ("-swapped" if swapped else "-unswapped"), "w").close()
)";

/// A swap that the host makes while a tree is deleted, and the files that it must leave.
struct Swap {
    const char* what;
    const char* first;  ///< swapped with `second`
    const char* second; ///< made a link to `target`, if any
    const char* target;
    const char* kept; ///< the folder whose files the delete must leave, once it is swapped
};

// The layout of a mount point's reparse data, which the user-mode headers leave out.
struct MountPointData {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
};

/// Turns the empty folder `at` into a junction to `target`; the system's error code when it can't.
DWORD makeJunction(const std::string& at, const std::string& target) {
    const std::wstring print = fs::absolute(mrd::toPath(target)).make_preferred().native();
    const std::wstring substitute = L"\\??\\" + print;
    const size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    std::vector<std::byte> buffer(sizeof(MountPointData) + names);
    const MountPointData head{
        .tag = IO_REPARSE_TAG_MOUNT_POINT,
        .dataLength = WORD(buffer.size() - offsetof(MountPointData, substituteOffset)),
        .substituteLength = WORD(substitute.size() * sizeof(wchar_t)),
        .printOffset = WORD((substitute.size() + 1) * sizeof(wchar_t)),
        .printLength = WORD(print.size() * sizeof(wchar_t)),
    };
    std::memcpy(buffer.data(), &head, sizeof head);
    std::memcpy(buffer.data() + sizeof head, substitute.c_str(),
                (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + sizeof head + head.printOffset, print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));

    const HANDLE handle =
        CreateFileW(mrd::toPath(at).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError();
    const File folder(handle);
    DWORD written = 0;
    return DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                           DWORD(buffer.size()), nullptr, 0, &written, nullptr)
               ? ERROR_SUCCESS
               : GetLastError();
}

/// Under Wine, the path that the host gives a Windows path; empty elsewhere.
std::string hostPath(const std::string& path) {
    using ToHost = char*(CDECL*)(const wchar_t*);
    const auto toHost = reinterpret_cast<ToHost>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toHost) return {};
    char* name = toHost(fs::absolute(mrd::toPath(path)).c_str());
    if (!name) return {};
    std::string text = name;
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

bool exists(const std::string& path) {
    return GetFileAttributesW(mrd::toPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

constexpr char kHostPython[] = "Z:\\usr\\bin\\python3";

/// Starts a Python script on the host, under Wine, with its arguments: paths, given as Windows
/// names them, or "-". False when there is no such host, so that the test can skip.
bool startOnHost(const TempFolder& folder, const std::string& script,
                 std::initializer_list<std::string> arguments) {
    const std::string file = folder.write("host.py", script);
    if (hostPath(file).empty() || !exists(kHostPython)) return false;
    std::wstring command = L"python3 \"" + mrd::toPath(hostPath(file)).native() + L"\"";
    for (const std::string& argument : arguments) {
        const std::string text = argument == "-" ? argument : hostPath(argument);
        command += L" \"" + mrd::toPath(text).native() + L"\"";
    }
    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(mrd::toPath(kHostPython).c_str(), command.data(), nullptr,
                                        nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    EXPECT_TRUE(started) << GetLastError();
    if (started) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    return started;
}

/// A host's process tells of itself by files: it has no handles of ours to signal.
bool awaitFile(const std::string& path) {
    for (const DWORD start = GetTickCount(); GetTickCount() - start < kPatienceMs; Sleep(1)) {
        if (exists(path)) return true;
    }
    return exists(path);
}

// The first file removed from "root/tree/a" has a folder swapped, at once, for another that holds
// files of the same names, or for a link to one: Wine lets the host do that to a folder held open
// and to one above it, and follows a link where asked to open it as itself. A delete by path would
// go on there.
TEST(WindowsFileTree, DeletesNothingThroughAFolderSwappedFromOutsideMeanwhile) {
    const Swap swaps[] = {
        {"the folder for a link", "root/tree/a", "moved", "outside", "outside"},
        {"a folder above it", "root", "decoy", nullptr, "root/tree/a"},
    };
    for (const Swap& swap : swaps) {
        const TempFolder folder;
        for (int i = 0; i < kSwappedFiles; ++i) {
            folder.write("root/tree/a/" + std::to_string(i), "");
            folder.write("outside/" + std::to_string(i), "precious");
            folder.write("decoy/tree/a/" + std::to_string(i), "precious");
        }
        if (!startOnHost(folder, kSwapper,
                         {folder / "root/tree/a", folder / swap.first, folder / swap.second,
                          folder / "swap", swap.target ? folder / swap.target : "-"}))
            GTEST_SKIP() << "no host that can swap folders outside the system's rules";
        ASSERT_TRUE(awaitFile(folder / "swap-watching")) << "the swapper didn't begin";

        const std::error_code error = removeTree(folder / "root/tree");
        ASSERT_TRUE(exists(folder / "swap-swapped") || awaitFile(folder / "swap-unswapped"));
        ASSERT_TRUE(exists(folder / "swap-swapped")) << swap.what << ": the delete was done first";
        int kept = 0;
        for (int i = 0; i < kSwappedFiles; ++i) {
            kept += folder.read(std::string(swap.kept) + "/" + std::to_string(i)) == "precious";
        }
        EXPECT_EQ(kept, kSwappedFiles) << swap.what << ", and the delete said: " << error.message();
    }
}

// The host's side of a swap: with `first` and `target` set, makes the link, tells that it watches,
// and when asked swaps `first` for the link, tells whether it did, and waits until told that the
// walk is done.
constexpr char kSwapOnRequest[] = R"(libc = ctypes.CDLL(None, use_errno=True)
os.symlink(target, first + " link")
watch = libc.inotify_init1(os.O_CLOEXEC)
libc.inotify_add_watch(watch, os.path.dirname(asked).encode(), 0x100)
open(marker + "-watching", "w").close()
while not os.path.exists(asked):
    os.read(watch, 4096)
swapped = libc.renameat2(-100, first.encode(), -100, (first + " link").encode(), 2) == 0
open(marker + ("-swapped" if swapped else "-unswapped"), "w").close()
while not os.path.exists(finished):
    os.read(watch, 4096)
)";

// When asked, swaps a folder for a link to "target", then tells whether it did; when told that the
// walk is done, removes the link, which neither Windows nor the walk would remove as itself.
const std::string kSwapperOnRequest = R"(import contextlib, ctypes, os, sys
asked, finished, marker, first, target = sys.argv[1:6]
)" + std::string(kSwapOnRequest) + R"(with contextlib.suppress(FileNotFoundError):
    os.unlink(first if swapped else first + " link")
open(marker + "-cleaned", "w").close()
)";

/// Where the host is asked to swap the folder, and tells that it did.
struct SwapRequest {
    std::string name; ///< of the folder, which is swapped just before the walk opens it
    std::string asked;
    std::string marker;
    bool made = false;
};

SwapRequest* swapRequest = nullptr; // the one that the opener below follows

/// The platform's folder, which has the host swap a folder for a link just before it is opened.
class SwappedFolder final : public mrd::OpenFolder {
public:
    explicit SwappedFolder(std::unique_ptr<mrd::OpenFolder> folder) : folder_(std::move(folder)) {}

    static std::unique_ptr<mrd::OpenFolder> wrap(std::unique_ptr<mrd::OpenFolder> folder) {
        if (!folder) return nullptr;
        return std::make_unique<SwappedFolder>(std::move(folder));
    }

    bool next(fs::path& name, EntryKind& kind, std::error_code& error) override {
        return folder_->next(name, kind, error);
    }
    EntryKind kindOf(const fs::path& name, std::error_code& error) override {
        return folder_->kindOf(name, error);
    }
    std::unique_ptr<mrd::OpenFolder> open(const fs::path& name, std::error_code& error) override {
        if (mrd::pathText(name) == swapRequest->name && !swapRequest->made) {
            swapRequest->made = true;
            const HANDLE asked = CreateFileW(mrd::toPath(swapRequest->asked).c_str(), GENERIC_WRITE,
                                             0, nullptr, CREATE_NEW, 0, nullptr);
            EXPECT_NE(asked, INVALID_HANDLE_VALUE) << GetLastError();
            CloseHandle(asked);
            EXPECT_TRUE(awaitFile(swapRequest->marker + "-swapped") ||
                        exists(swapRequest->marker + "-unswapped"));
        }
        return wrap(folder_->open(name, error));
    }
    std::error_code remove(const fs::path& name) override { return folder_->remove(name); }

private:
    std::unique_ptr<mrd::OpenFolder> folder_;
};

std::unique_ptr<mrd::OpenFolder> openSwapped(const fs::path& path, std::error_code& error) {
    return SwappedFolder::wrap(openFolder(path, error));
}

// The walk has listed "tree/a" as a folder when the host swaps it for a link to "outside", which
// holds files of the same names, just before the walk opens it. Wine follows a link where asked to
// open it as itself.
TEST(WindowsFileTree, DeletesNothingThroughAFolderSwappedForALinkBeforeItIsOpened) {
    const TempFolder folder;
    for (int i = 0; i < kSwappedFiles; ++i) {
        folder.write("tree/a/" + std::to_string(i), "");
        folder.write("outside/" + std::to_string(i), "precious");
    }
    SwapRequest request{.name = "a", .asked = folder / "requests/asked", .marker = folder / "swap"};
    fs::create_directories(mrd::toPath(folder / "requests"));
    if (!startOnHost(folder, kSwapperOnRequest,
                     {request.asked, folder / "requests/finished", request.marker,
                      folder / "tree/a", folder / "outside"}))
        GTEST_SKIP() << "no host that can swap folders outside the system's rules";
    ASSERT_TRUE(awaitFile(folder / "swap-watching")) << "the swapper didn't begin";

    swapRequest = &request;
    const std::error_code error = mrd::removeTree(mrd::toPath(folder / "tree"), openSwapped);
    swapRequest = nullptr;
    folder.write("requests/finished", "");
    ASSERT_TRUE(awaitFile(folder / "swap-cleaned")) << "the link stays";
    ASSERT_TRUE(exists(folder / "swap-swapped")) << "no swap";
    int kept = 0;
    for (int i = 0; i < kSwappedFiles; ++i) {
        kept += folder.read("outside/" + std::to_string(i)) == "precious";
    }
    EXPECT_EQ(kept, kSwappedFiles) << "the delete said: " << error.message();
}

// Makes "tree/x." and "tree/x..", which Wine's paths name alike, swaps the first for a link to the
// second when asked, and removes the tree when told that the walk is done.
const std::string kSiblingSwapper = R"(import ctypes, os, shutil, sys
asked, finished, marker, tree = sys.argv[1:5]
first, target = os.path.join(tree, "x."), os.path.join(tree, "x..")
for folder, count in ((first, 1), (target, 10)):
    os.makedirs(folder)
    for i in range(count):
        open(os.path.join(folder, str(i)), "w").close()
)" + std::string(kSwapOnRequest) + R"(shutil.rmtree(tree)
open(marker + "-cleaned", "w").close()
)";

// The walk has listed "tree/x." as a folder when the host swaps it for a link to "tree/x..", just
// before the walk opens it. Wine's path for what it opens then is the entry's own, as Wine shortens
// names, and only the number that the listing gave tells the two apart.
TEST(WindowsFileTree, ListsNothingThroughAFolderSwappedForALinkToOneOfTheSamePath) {
    const TempFolder folder;
    fs::create_directories(mrd::toPath(folder / "requests"));
    SwapRequest request{
        .name = "x.", .asked = folder / "requests/asked", .marker = folder / "swap"};
    if (!startOnHost(
            folder, kSiblingSwapper,
            {request.asked, folder / "requests/finished", request.marker, folder / "tree"}))
        GTEST_SKIP() << "no host that can swap folders outside the system's rules";
    ASSERT_TRUE(awaitFile(folder / "swap-watching")) << "the swapper didn't begin";

    std::vector<std::string> met;
    swapRequest = &request;
    const std::error_code error = mrd::walkTree(
        mrd::toPath(folder / "tree"), openSwapped, [&](const fs::path& path, EntryKind) {
            met.push_back(mrd::pathText(path.lexically_relative(mrd::toPath(folder / "tree"))));
            return std::error_code();
        });
    swapRequest = nullptr;
    folder.write("requests/finished", "");
    ASSERT_TRUE(awaitFile(folder / "swap-cleaned")) << "the tree stays";
    ASSERT_TRUE(exists(folder / "swap-swapped")) << "no swap";
    EXPECT_FALSE(error) << error.message();
    EXPECT_THAT(met, testing::Contains("x..\\0"));
    EXPECT_THAT(met, testing::Not(testing::Contains(testing::StartsWith("x.\\"))));
}

// Links that the host makes, which Wine follows where asked to open them as themselves, and
// doesn't even mark as links when they lead to a file.
constexpr char kLinker[] = R"(import os, sys
for i in range(1, len(sys.argv) - 1, 2):
    os.symlink(sys.argv[i], sys.argv[i + 1])
open(sys.argv[-1], "w").close()
)";

TEST(WindowsFileTree, DeletesNothingThroughLinksOfTheHost) {
    const TempFolder folder;
    folder.write("outside/inner/kept", "precious");
    folder.write("outside/file", "precious");
    folder.write("tree/own", "mine");
    if (!startOnHost(folder, kLinker,
                     {folder / "outside/file", folder / "tree/file link", folder / "outside",
                      folder / "tree/folder link", folder / "linked"}))
        GTEST_SKIP() << "no host that makes links";
    ASSERT_TRUE(awaitFile(folder / "linked"));

    removeTree(folder / "tree");
    EXPECT_EQ(folder.read("outside/file"), "precious");
    EXPECT_EQ(folder.read("outside/inner/kept"), "precious");
}

constexpr const wchar_t* kOddNames[] = {L"dot.", L"blank ", L"both. ."};
constexpr wchar_t kOddFile[] = L"file.";

/// Each folder of an odd name holds a file of an odd name and a folder of its own name that holds
/// one too, so that such names lie on the way as well as at its end.
std::vector<std::wstring> oddFolders() {
    std::vector<std::wstring> folders;
    for (const wchar_t* name : kOddNames) {
        folders.push_back(name);
        folders.push_back(std::wstring(name) + L"\\" + name);
    }
    return folders;
}

/// Removes what a failed delete left of the folders of odd names in the long form of `tree`, which
/// alone names them: the folder of a test can't go while they are there.
class OddNamesLeft {
public:
    explicit OddNamesLeft(std::wstring tree) : tree_(std::move(tree)) {}
    ~OddNamesLeft() {
        const std::vector<std::wstring> folders = oddFolders();
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
            DeleteFileW((tree_ + L"\\" + *folder + L"\\" + kOddFile).c_str());
            RemoveDirectoryW((tree_ + L"\\" + *folder).c_str());
        }
    }
    OddNamesLeft(const OddNamesLeft&) = delete;
    OddNamesLeft& operator=(const OddNamesLeft&) = delete;

private:
    std::wstring tree_;
};

// Windows lets a program make names that end in dots or blanks, which its paths otherwise drop, and
// a scan may hold such entries. They are the tree's own like any other.
TEST(WindowsFileTree, ListsAndDeletesEntriesWhoseNamesEndInADotOrABlank) {
    const TempFolder folder;
    folder.write("tree/own", "mine");
    const std::wstring tree =
        L"\\\\?\\" + fs::absolute(mrd::toPath(folder / "tree")).make_preferred().native();
    const OddNamesLeft left(tree);
    using testing::Pair;
    std::vector<testing::Matcher<std::pair<std::string, EntryKind>>> expected{
        Pair("own", EntryKind::File)};
    for (const std::wstring& name : oddFolders()) {
        const std::wstring inner = tree + L"\\" + name;
        ASSERT_TRUE(CreateDirectoryW(inner.c_str(), nullptr)) << GetLastError();
        const HANDLE file = CreateFileW((inner + L"\\" + kOddFile).c_str(), GENERIC_WRITE, 0,
                                        nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
        CloseHandle(file);
        expected.push_back(Pair(mrd::pathText(name), EntryKind::Folder));
        expected.push_back(Pair(mrd::pathText(fs::path(name) / kOddFile), EntryKind::File));
    }

    EXPECT_THAT(test::listTree(folder / "tree"), testing::UnorderedElementsAreArray(expected));
    const std::error_code error = removeTree(folder / "tree");
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(pathExists(folder / "tree"));
}

// A link of the host named as its target is with a dot added: Wine's path for what it opens, the
// target, is the link's own as Windows shortens it.
constexpr char kDotLinker[] = R"(import os, sys
os.symlink(sys.argv[1], sys.argv[1] + ".")
open(sys.argv[2], "w").close()
)";
// What neither a Windows path nor the walk removes, since it would follow the link.
constexpr char kDotUnlinker[] = R"(import contextlib, os, sys
with contextlib.suppress(FileNotFoundError):
    os.unlink(sys.argv[1] + ".")
open(sys.argv[2], "w").close()
)";

TEST(WindowsFileTree, DeletesNothingThroughALinkOfTheHostNamedAsItsTargetWithADot) {
    const TempFolder folder;
    folder.write("kept/inner/kept", "precious");
    if (!startOnHost(folder, kDotLinker, {folder / "kept", folder / "linked"}))
        GTEST_SKIP() << "no host that makes links";
    ASSERT_TRUE(awaitFile(folder / "linked"));

    removeTree(folder / "kept.");
    EXPECT_EQ(folder.read("kept/inner/kept"), "precious");
    ASSERT_TRUE(startOnHost(folder, kDotUnlinker, {folder / "kept", folder / "unlinked"}));
    ASSERT_TRUE(awaitFile(folder / "unlinked"));
}

TEST(WindowsFileTree, ListsAndDeletesAJunctionAsALink) {
    const TempFolder folder;
    folder.write("outside/kept", "precious");
    folder.write("tree/own", "mine");
    fs::create_directories(mrd::toPath(folder / "tree/junction"));
    if (const DWORD code = makeJunction(folder / "tree/junction", folder / "outside"))
        GTEST_SKIP() << "no junctions here: error " << code;

    using testing::Pair;
    EXPECT_THAT(test::listTree(folder / "tree"),
                testing::UnorderedElementsAre(Pair("own", EntryKind::File),
                                              Pair("junction", EntryKind::Link)));
    const std::error_code error = removeTree(folder / "tree");
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(pathExists(folder / "tree"));
    EXPECT_EQ(folder.read("outside/kept"), "precious");
}

// Each folder is named in full to the system, so past the short limit of Windows paths too.
TEST(WindowsFileTree, WalksAndDeletesPastTheLongestPath) {
    const TempFolder folder;
    const std::wstring name(kLongName, L'd');
    std::wstring path =
        L"\\\\?\\" + fs::absolute(mrd::toPath(folder / "tree")).make_preferred().native();
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
    for (int i = 0; i < kDeepLevels; ++i) {
        path += L"\\" + name;
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
    }
    const HANDLE bottom = CreateFileW((path + L"\\bottom").c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, 0, nullptr);
    ASSERT_NE(bottom, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(bottom);
    ASSERT_GT(path.size(), size_t(MAX_PATH));

    const auto met = test::listTree(folder / "tree");
    EXPECT_EQ(met.size(), size_t(kDeepLevels) + 1);
    const std::error_code error = removeTree(folder / "tree");
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(pathExists(folder / "tree"));
}

TEST(WindowsFileTree, RemovesReadOnlyFilesAndTakesNothingAsDone) {
    const TempFolder folder;
    const std::string file = folder.write("tree/inner/locked", "x");
    ASSERT_TRUE(SetFileAttributesW(mrd::toPath(file).c_str(), FILE_ATTRIBUTE_READONLY));
    const std::error_code error = removeTree(folder / "tree");
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(pathExists(folder / "tree"));

    EXPECT_FALSE(removeTree(folder / "missing"));
    EXPECT_FALSE(removeTree(folder / "missing/below"));
}

} // namespace
} // namespace quest

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/FileTree.h"
#include "base/Files.h"
#include "platform/Services.h"
#include "platform/TreeListing.h"
#include "support/TempFolder.h"

// What the walks owe to the Linux file system: the tree they were given and nothing else, however
// it is changed meanwhile and however deep it goes.
namespace quest {
namespace {

namespace fs = std::filesystem;
using mrd::EntryKind;
using mrd::test::TempFolder;

// Enough for the delete to be well under way when a swap lands.
constexpr int kSwappedFiles = 5000;
constexpr int kSwapAttempts = 5;
// Deletes of a chain deeper than a walk holds, each raced by swaps of its levels for links.
constexpr int kRacedRounds = 20;
constexpr int kRacedLevels = 40;
constexpr unsigned kRacedSeed = 1;
constexpr size_t kLongName = 250; // under NAME_MAX, so that the folders can be made
constexpr int kDeepLevels = 20;   // of kLongName each: past PATH_MAX
// A chain of folders twice as deep as a walk could go holding a descriptor for each of them.
constexpr int kChainLevels = 2000;
constexpr rlim_t kFewDescriptors = 1000;
// A chain of folders deeper than a walk holds, and the level moved out of it while it is walked.
constexpr int kMovedChainLevels = 40;
constexpr int kMovedLevel = 10;
constexpr int kFilesEachLevel = 10;

void writeFiles(const std::string& folder, int count) {
    std::filesystem::create_directories(mrd::toPath(folder));
    for (int i = 0; i < count; ++i) {
        const int file = ::open((folder + "/" + std::to_string(i)).c_str(),
                                O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0) << std::strerror(errno);
        ::close(file);
    }
}

int countFiles(const std::string& folder) {
    return int(mrd::listFolder(folder).size());
}

// A skip passes, so CI, which runs as root, must not skip.
void skipUnlessAllowed(const char* what) {
    if (const char* ci = std::getenv("CI"); ci && *ci) FAIL() << what << ", and CI needs it";
    GTEST_SKIP() << what;
}

/// A bind mount, undone before the folders around it are removed.
class BindMount {
public:
    BindMount(const std::string& from, const std::string& onto) : onto_(onto) {
        mounted_ = ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (!mounted_) reason_ = std::strerror(errno);
    }
    ~BindMount() {
        if (mounted_) ::umount2(onto_.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

private:
    std::string onto_;
    bool mounted_ = false;
    std::string reason_;
};

// The first file removed from "tree/a" has the folder swapped, at once, for a link to "outside",
// which holds files of the same names. A delete by path would go on there.
TEST(LinuxFileTree, DeletesNothingThroughAFolderSwappedForALinkMeanwhile) {
    bool swappedMidway = false;
    for (int attempt = 0; attempt < kSwapAttempts && !swappedMidway; ++attempt) {
        const TempFolder folder;
        writeFiles(folder / "tree/a", kSwappedFiles);
        writeFiles(folder / "outside", kSwappedFiles);
        ASSERT_EQ(::symlink((folder / "outside").c_str(), (folder / "moved").c_str()), 0);

        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0) << std::strerror(errno);
        const int watched = inotify_add_watch(watch, (folder / "tree/a").c_str(), IN_DELETE);
        ASSERT_GE(watched, 0) << std::strerror(errno);
        bool swapped = false;
        std::thread swapper([&] {
            alignas(inotify_event) char event[sizeof(inotify_event) + NAME_MAX + 1];
            if (::read(watch, event, sizeof event) <= 0) return;
            swapped = renameat2(AT_FDCWD, (folder / "moved").c_str(), AT_FDCWD,
                                (folder / "tree/a").c_str(), RENAME_EXCHANGE) == 0;
        });
        const std::error_code error = removeTree(folder / "tree");
        inotify_rm_watch(watch, watched); // wakes the swapper if nothing was removed
        swapper.join();
        ::close(watch);

        EXPECT_EQ(countFiles(folder / "outside"), kSwappedFiles);
        if (!swapped) continue; // the delete ended before the swap could land
        swappedMidway = true;
        EXPECT_FALSE(error) << error.message();
        EXPECT_FALSE(pathExists(folder / "tree"));
        // The moved folder was emptied through the handle that the delete held.
        EXPECT_EQ(countFiles(folder / "moved"), 0);
    }
    EXPECT_TRUE(swappedMidway) << "no swap landed during a delete";
}

/// Swaps levels of a chain of folders "d" for links to the same levels of a mirror, each at the
/// moment that the walk opens a given level: the swapped level itself, just before the walk opens
/// what it listed, or one further down, while the walk holds the swapped level open or has let go
/// of it. The folder swapped out stays in its parent, as "s".
class ChainSwapper {
public:
    ChainSwapper(std::string tree, std::string mirror)
        : tree_(std::move(tree)), mirror_(std::move(mirror)), names_(kRacedLevels + 1, "d") {}

    void swapWhenOpening(int level, int opened) { plans_.push_back({level, opened}); }

    void opening(int level) {
        for (const Plan& plan : plans_) {
            if (plan.opened == level && names_[plan.level] == "d") swap(plan.level);
        }
    }

    int swaps() const { return swaps_; }

private:
    struct Plan {
        int level;
        int opened;
    };

    std::string pathOf(const std::string& root, int level, bool real) const {
        std::string path = root;
        for (int i = 1; i <= level; ++i)
            path += "/" + (real ? names_[i] : std::string("d"));
        return path;
    }

    void swap(int level) {
        const std::string above = pathOf(tree_, level - 1, true);
        const std::string link = above + "/s";
        ASSERT_EQ(::symlink(pathOf(mirror_, level, false).c_str(), link.c_str()), 0);
        ASSERT_EQ(
            renameat2(AT_FDCWD, (above + "/d").c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0)
            << std::strerror(errno);
        names_[level] = "s";
        ++swaps_;
    }

    std::string tree_;
    std::string mirror_;
    std::vector<std::string> names_; ///< of each level's own folder, by depth from the tree
    std::vector<Plan> plans_;
    int swaps_ = 0;
};

ChainSwapper* chainSwapper = nullptr; // the one that the opener below follows

/// The platform's folder, which has the chain swapped as the walk goes down it.
class SwappedFolder final : public mrd::OpenFolder {
public:
    SwappedFolder(std::unique_ptr<mrd::OpenFolder> folder, int level)
        : folder_(std::move(folder)), level_(level) {}

    static std::unique_ptr<mrd::OpenFolder> wrap(std::unique_ptr<mrd::OpenFolder> folder,
                                                 int level) {
        if (!folder) return nullptr;
        return std::make_unique<SwappedFolder>(std::move(folder), level);
    }

    bool next(fs::path& name, EntryKind& kind, std::error_code& error) override {
        return folder_->next(name, kind, error);
    }
    EntryKind kindOf(const fs::path& name, std::error_code& error) override {
        return folder_->kindOf(name, error);
    }
    std::unique_ptr<mrd::OpenFolder> open(const fs::path& name, std::error_code& error) override {
        chainSwapper->opening(level_ + 1);
        return wrap(folder_->open(name, error), level_ + 1);
    }
    std::error_code remove(const fs::path& name) override { return folder_->remove(name); }
    size_t mostHeld() const override { return folder_->mostHeld(); }
    mrd::FolderId id() const override { return folder_->id(); }
    std::unique_ptr<mrd::OpenFolder> openParent(const mrd::FolderId& expected,
                                                std::error_code& error) override {
        return wrap(folder_->openParent(expected, error), level_ - 1);
    }

private:
    std::unique_ptr<mrd::OpenFolder> folder_;
    const int level_; ///< below the tree's root, which is 0
};

std::unique_ptr<mrd::OpenFolder> openSwapped(const fs::path& path, std::error_code& error) {
    return SwappedFolder::wrap(openFolder(path, error), -1); // the folder that holds the tree
}

int countFilesBelow(const std::string& folder) {
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(mrd::toPath(folder))) {
        count += entry.is_regular_file();
    }
    return count;
}

// Levels of a chain deeper than the walk holds are swapped for links to a mirror that holds files
// of the same names: one just before the walk opens it, after listing it, and others while the walk
// is below them, holding them open or having let go of them. Whatever the walk opens or comes back
// to must be the tree's own.
TEST(LinuxFileTree, DeletesNothingThroughFoldersOfAChainSwappedForLinks) {
    const TempFolder folder;
    const std::string tree = folder / "tree";
    const std::string mirror = folder / "mirror";
    std::string level = mirror;
    for (int i = 0; i <= kRacedLevels; ++i, level += "/d")
        writeFiles(level, kFilesEachLevel);
    const int mirrored = countFilesBelow(mirror);
    std::error_code error;
    const std::unique_ptr<mrd::OpenFolder> held = openFolder(mrd::toPath(mirror), error);
    ASSERT_TRUE(held) << error.message();
    const int mostHeld = int(std::min(held->mostHeld(), size_t(kRacedLevels)));
    ASSERT_LT(2 * mostHeld, kRacedLevels) << "the walk lets go of no level of the chain";
    std::mt19937 random(kRacedSeed);
    for (int round = 0; round < kRacedRounds; ++round) {
        level = tree;
        for (int i = 0; i <= kRacedLevels; ++i, level += "/d")
            writeFiles(level, kFilesEachLevel);
        ChainSwapper swapper(tree, mirror);
        // The walk doesn't go below the level swapped before it is opened, so the others are
        // above it.
        const int opened = std::uniform_int_distribution(2 * mostHeld, kRacedLevels)(random);
        swapper.swapWhenOpening(opened, opened);
        const int kept = std::uniform_int_distribution(mostHeld + 1, opened - 2)(random);
        swapper.swapWhenOpening(
            kept, std::uniform_int_distribution(kept + 1,
                                                std::min(kept + mostHeld - 1, opened - 1))(random));
        const int letGo = std::uniform_int_distribution(1, kept - mostHeld)(random);
        swapper.swapWhenOpening(
            letGo, std::uniform_int_distribution(letGo + mostHeld + 1, opened - 1)(random));
        chainSwapper = &swapper;
        error = mrd::removeTree(mrd::toPath(tree), openSwapped);
        chainSwapper = nullptr;

        ASSERT_EQ(swapper.swaps(), 3) << "in round " << round;
        ASSERT_EQ(countFilesBelow(mirror), mirrored)
            << "in round " << round << ", the delete said: " << error.message();
        removeTree(tree); // what was swapped out stays in the tree
        ASSERT_FALSE(pathExists(tree));
    }
}

TEST(LinuxFileTree, NeitherEntersNorDeletesThroughAMountPoint) {
    const TempFolder folder;
    folder.write("outside/inner/kept", "precious");
    folder.write("kept file", "precious");
    folder.write("tree/own", "mine");
    folder.write("files/file", "");
    std::filesystem::create_directories(mrd::toPath(folder / "tree/mounted"));
    const BindMount intoFolder(folder / "outside", folder / "tree/mounted");
    const BindMount ontoFile(folder / "kept file", folder / "files/file");
    if (!intoFolder.mounted() || !ontoFile.mounted())
        return skipUnlessAllowed(("no bind mounts here: " + intoFolder.reason()).c_str());

    using testing::Pair;
    EXPECT_THAT(test::listTree(folder / "tree"),
                testing::UnorderedElementsAre(Pair("own", EntryKind::File),
                                              Pair("mounted", EntryKind::Link)));
    EXPECT_THAT(test::listTree(folder / "files"),
                testing::ElementsAre(Pair("file", EntryKind::Link)));
    for (const char* tree : {"tree", "files"}) {
        EXPECT_EQ(removeTree(folder / tree), std::errc::device_or_resource_busy) << tree;
    }
    EXPECT_EQ(folder.read("outside/inner/kept"), "precious");
    EXPECT_EQ(folder.read("kept file"), "precious");
}

// Each folder is reached from the one above, so the whole path is never looked up.
TEST(LinuxFileTree, WalksAndDeletesPastTheLongestPath) {
    const TempFolder folder;
    const std::string name(kLongName, 'd');
    std::string path = folder / "tree";
    std::filesystem::create_directories(mrd::toPath(path));
    int level = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < kDeepLevels; ++i) {
        ASSERT_EQ(mkdirat(level, name.c_str(), 0755), 0) << std::strerror(errno);
        const int next = openat(level, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(level);
        level = next;
        path += "/" + name;
    }
    ::close(openat(level, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ::close(level);
    ASSERT_GT(path.size(), size_t(PATH_MAX));

    const auto met = test::listTree(folder / "tree");
    EXPECT_EQ(met.size(), size_t(kDeepLevels) + 1);
    EXPECT_THAT(met.front(), testing::Pair(testing::EndsWith("/bottom"), EntryKind::File));
    const std::error_code error = removeTree(folder / "tree");
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(pathExists(folder / "tree"));
}

/// Lowers the number of descriptors that this process may open, for as long as it lives.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t most) {
        getrlimit(RLIMIT_NOFILE, &before_);
        rlimit lowered = before_;
        lowered.rlim_cur = std::min(most, before_.rlim_cur);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &before_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit before_{};
};

// The walk holds a few folders open, however deep it goes, and leaves the rest of the descriptors
// to the program.
TEST(LinuxFileTree, WalksAndDeletesAChainDeeperThanTheDescriptorsThatAProcessHas) {
    const TempFolder folder;
    int level = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const char* name : {"tree", "d"}) { // the root, then the chain
        for (int i = 0; i < (*name == 'd' ? kChainLevels : 1); ++i) {
            ASSERT_EQ(mkdirat(level, name, 0755), 0) << std::strerror(errno);
            ::close(openat(level, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            const int next = openat(level, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(level);
            level = next;
        }
    }
    ::close(level);

    const DescriptorLimit limit(kFewDescriptors);
    const auto met = test::listTree(folder / "tree");
    EXPECT_EQ(met.size(), size_t(2 * kChainLevels));
    const std::error_code error = removeTree(folder / "tree");
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(pathExists(folder / "tree"));
}

// A folder below those that the walk has let go of is moved out of the tree while the walk is
// deep inside it, so that ".." no longer leads back to the folder that the walk came from.
TEST(LinuxFileTree, StopsWhereTheWayBackLeadsToAnotherFolder) {
    // Each level holds files of the names that "outside" holds, some still to come when the walk
    // lets go of it.
    const TempFolder folder;
    writeFiles(folder / "outside", kFilesEachLevel);
    std::string moved;
    std::string bottom = folder / "tree";
    for (int i = 0; i < kMovedChainLevels; ++i) {
        writeFiles(bottom, kFilesEachLevel);
        bottom += "/d";
        if (i + 1 == kMovedLevel) moved = bottom;
    }
    writeFiles(bottom, kSwappedFiles);

    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0) << std::strerror(errno);
    const int watched = inotify_add_watch(watch, bottom.c_str(), IN_DELETE);
    ASSERT_GE(watched, 0) << std::strerror(errno);
    bool wasMoved = false;
    std::thread mover([&] {
        alignas(inotify_event) char event[sizeof(inotify_event) + NAME_MAX + 1];
        if (::read(watch, event, sizeof event) <= 0) return;
        wasMoved = ::rename(moved.c_str(), (folder / "outside/d").c_str()) == 0;
    });
    const std::error_code error = removeTree(folder / "tree");
    inotify_rm_watch(watch, watched);
    mover.join();
    ::close(watch);

    ASSERT_TRUE(wasMoved);
    EXPECT_EQ(error, std::error_code(ESTALE, std::generic_category())) << error.message();
    EXPECT_EQ(countFiles(folder / "outside"), kFilesEachLevel + 1); // and the folder moved there
    EXPECT_TRUE(pathExists(folder / "tree"));
}

// An entry whose state can't be read may be anything, so it is not taken as gone.
TEST(LinuxFileTree, ARootWhoseStateCantBeReadIsAnError) {
    const TempFolder folder;
    std::filesystem::create_directory_symlink("loop", mrd::toPath(folder / "loop"));
    for (const std::string& root :
         {folder / std::string(NAME_MAX + 1, 'n'), folder / "loop/below"}) {
        EXPECT_TRUE(removeTree(root)) << root;
        std::error_code error;
        EXPECT_FALSE(openFolder(mrd::toPath(root), error));
        EXPECT_TRUE(error);
    }
    EXPECT_FALSE(removeTree(folder / "missing"));
    EXPECT_FALSE(removeTree(folder / "missing/below"));
}

} // namespace
} // namespace quest

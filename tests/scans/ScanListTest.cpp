/*
 * Builds small scan folders in a temporary directory, runs the listing over them and checks what
 * it reports. listScans walks a root and yields one ScanInfo for each scan folder, while
 * readScanInfo summarises a single folder; both take the function that opens folders, which lets a
 * test step in during the walk. Sparse files give huge nominal sizes, so a rise in the process's
 * peak memory shows whether something was read whole. The last tests call the duration and float
 * readers directly.
 */
#include "scans/ScanList.h"

#include <gmock/gmock.h>

#include "base/Files.h"
#include "platform/Services.h"
#include "scans/ScanFiles.h"
#include "scans/ScanFrame.h"
#include "support/PeakMemory.h"
#include "support/TempFolder.h"

namespace mrd::scan {
namespace {

using test::TempFolder;
using testing::ElementsAre;

// Sparse, so that they cost no disk, and each under any other limit of a scan's files.
constexpr uint64_t kSparseFrameBytes = uint64_t(200) << 20;
// Twenty frames of 200 MiB come to almost 4 GiB nominal, so reading even one of them whole would
// pass the 32 MiB allowed for the listing.
constexpr int kSparseFrames = 20;
// What reading a frame within the limit may cost, sanitizers and all.
constexpr uint64_t kListingPeakBytes = uint64_t(32) << 20;
constexpr int kScansToStop = 3;
// As large as a scan's JSON ever was read whole; sparse too.
constexpr uint64_t kSparseProjectBytes = uint64_t(256) << 20;
constexpr int kSparseProjects = 20;
// What the listing reads of a project.json.
constexpr size_t kProjectBytesRead = 64 << 10;

TEST(ScanList, ListsScanFoldersByDescendingName) {
    const TempFolder root;
    // A folder counts as a scan once it has an entry called project.json, even if that entry is
    // itself a folder, as in "Kz". Names that start with ".deleting-", folders without the entry
    // and plain files are left out. Each scan listed holds exactly the two bytes of "{}".
    for (const char* file :
         {"20250101-090000/project.json", "20250314-093005/project.json", "Küche/project.json",
          "Kz/project.json/a folder", ".deleting-20250401-000000/project.json", "other/notes.txt",
          "plain file"}) {
        root.write(file, "{}");
    }
    std::vector<std::string> names;
    for (const ScanInfo& scan : listScans(root.path(), quest::openFolder)) {
        names.push_back(scan.name);
        EXPECT_EQ(scan.bytes, 2u) << scan.name;
    }
    // The order is by bytes, not by alphabet: the ü of "Küche" starts with byte 0xC3, which is
    // above 'z', so it comes before "Kz", and letters come before digits.
    EXPECT_THAT(names, ElementsAre("Küche", "Kz", "20250314-093005", "20250101-090000"));
    EXPECT_THAT(listScans(root / "missing", quest::openFolder), testing::IsEmpty());
}

TEST(ScanList, SummarisesAFolder) {
    const TempFolder root;
    uint64_t bytes = 0;
    for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
             {"project.json", R"({"title":"Caf\u00e9","created":"1741944605.9"})"},
             {"poses.csv", "time,x\n1000000000,0\n3500000000,0\n"},
             {".sent", ""},
             {"images/normal/10.jpg", "a"},
             {"images/normal/9.jpg", "b"},
             {"images/normal/11.jpg", "c"},
             {"images/normal/12.jpg", "the cover"},
             {"images/normal/13.JPG", "not counted"},
             {"images/right/10.jpg", "d"},
             {"images/loose.jpg", "not counted"},
             {"depth/10-normal.f32", "1234"},
             {"depth/11-normal.f32", "1234"},
             {"frames/10-normal.json", R"({"cameraToWorld": [1]})"},
             {"frames/11-normal.json", R"({"cameraToWorld": null})"},
         }) {
        // The total takes in every file written, also those that count as neither photo nor frame.
        root.write("scan/" + name, content);
        bytes += content.size();
    }

    const ScanInfo scan = readScanInfo(root / "scan", quest::openFolder);
    EXPECT_EQ(scan.name, "scan");
    EXPECT_EQ(scan.title, "Café");
    // The time is given as a string with a fraction; it is still read as a number and cut, not
    // rounded, to whole seconds.
    EXPECT_EQ(scan.created, 1741944605);
    // Four .jpg files in images/normal and one in images/right. The upper-case .JPG and the file
    // directly under images don't count.
    EXPECT_EQ(scan.photos, 5);
    EXPECT_EQ(scan.depthFrames, 2);
    // A null cameraToWorld is no pose, but an array counts here whatever its length.
    EXPECT_EQ(scan.posedFrames, 1);
    // Pose times are in nanoseconds: 3500000000 - 1000000000 is 2.5 s.
    EXPECT_DOUBLE_EQ(scan.seconds, 2.5);
    EXPECT_EQ(scan.bytes, bytes);
    EXPECT_TRUE(scan.sent);
    std::string cover;
    // By plain text order 9.jpg would be the last of the folder, so the cover can't simply be the
    // last name in that order.
    EXPECT_TRUE(readFile(scan.coverPhoto, cover));
    EXPECT_EQ(cover, "the cover");
}

// A link to a folder leads out of the scan; one to a file is the file.
TEST(ScanList, FollowsNoLinkToAFolderAndDeletesNoneOfWhatOneLeadsTo) {
    namespace fs = std::filesystem;
    const TempFolder root;
    root.write("scans/linked/project.json", "{}");
    root.write("scans/linked/images/normal/1.jpg", "own");
    for (const char* file : {"elsewhere/2.jpg", "elsewhere/normal/3.jpg", "elsewhere/big"}) {
        root.write(file, std::string(1000, 'x'));
    }
    std::error_code unsupported;
    fs::create_directory_symlink(toPath(root / "elsewhere"),
                                 toPath(root / "scans/linked/images/out"), unsupported);
    fs::create_symlink(toPath(root / "elsewhere/2.jpg"),
                       toPath(root / "scans/linked/images/normal/4.jpg"), unsupported);
    if (unsupported) GTEST_SKIP() << "no links here: " << unsupported.message();

    const std::vector<ScanInfo> scans = listScans(root / "scans", quest::openFolder);
    ASSERT_EQ(scans.size(), 1u);
    // The scan's own 1.jpg and the linked file 4.jpg. Had the walk entered images/out, 2.jpg there
    // would have made it three.
    EXPECT_EQ(scans[0].photos, 2);
    // "{}" is 2 bytes, "own" is 3, and the linked file counts with the 1000 bytes of its target.
    EXPECT_EQ(scans[0].bytes, 2 + 3 + 1000u);
    // Compared as paths, so that a different separator in the string doesn't matter.
    EXPECT_TRUE(toPath(scans[0].coverPhoto) == toPath(root / "scans/linked/images/normal/4.jpg"))
        << scans[0].coverPhoto;

    // A false result goes with success here: the next line finds the folder gone.
    EXPECT_FALSE(quest::removeTree(root / "scans/linked"));
    EXPECT_THAT(listFolder(root / "scans"), testing::IsEmpty());
    EXPECT_EQ(root.read("elsewhere/normal/3.jpg"), std::string(1000, 'x'));
}

// The listing counts a frame as the fusion would read it, and no larger file is read at all.
TEST(ScanList, ReadsFrameFilesOnlyAsFarAsTheFusionDoes) {
    namespace fs = std::filesystem;
    const TempFolder scan;
    scan.write("project.json", "{}");
    const std::string posed = R"({"cameraToWorld":[1]})";
    const std::string largest = scan.write("frames/at-limit.json", posed);
    // Growing the file fills it with zero bytes after the JSON, so the reader has to accept a pose
    // followed by zeros. The size is the largest still read.
    fs::resize_file(toPath(largest), kMaxFrameFileBytes);
    for (int i = 0; i < kSparseFrames; ++i) {
        const std::string path = scan.write("frames/" + std::to_string(i) + "-n.json", posed);
        fs::resize_file(toPath(path), kSparseFrameBytes);
    }

    // The peak never falls again, so it has to be taken just before the call; the difference is
    // how far the call pushed it up.
    const uint64_t before = test::peakResidentBytes();
    const ScanInfo info = readScanInfo(scan.path(), quest::openFolder);
    EXPECT_LT(test::peakResidentBytes() - before, kListingPeakBytes);
    // Every oversized frame holds the same valid pose, so reading any of them would raise this
    // count above 1.
    EXPECT_EQ(info.posedFrames, 1);
    EXPECT_EQ(info.bytes, 2 + kMaxFrameFileBytes + kSparseFrames * kSparseFrameBytes);
}

// The listing keeps a title, so it reads no more than the start of each project.json.
TEST(ScanList, ReadsOnlyTheStartOfEachProject) {
    namespace fs = std::filesystem;
    const TempFolder root;
    for (int i = 0; i < kSparseProjects; ++i) {
        const std::string path = root.write(std::to_string(i) + "/project.json",
                                            R"({"title":"Kitchen )" + std::to_string(i) + "\"}");
        fs::resize_file(toPath(path), kSparseProjectBytes);
    }
    const uint64_t before = test::peakResidentBytes();
    const std::vector<ScanInfo> scans = listScans(root.path(), quest::openFolder);
    EXPECT_LT(test::peakResidentBytes() - before, kListingPeakBytes);
    ASSERT_EQ(scans.size(), size_t(kSparseProjects));
    // Names sort as text, "9" down to "2", then "19" down to "10", "1" and "0", so the last scan
    // is folder 0.
    EXPECT_EQ(scans.back().title, "Kitchen 0");

    // A title read is one that ends within what is read.
    const TempFolder scan;
    // The brace and `"title":"` take 10 bytes besides the padding. With 65536 - 16 spaces the
    // closing brace is the last byte read; with 65536 - 13 the reading ends after "Hal"; with
    // 65536 the key is never reached.
    for (const auto& [padding, title] : {std::pair<size_t, const char*>{0, "Hall"},
                                         {kProjectBytesRead - 16, "Hall"},
                                         {kProjectBytesRead - 13, "Hal"},
                                         {kProjectBytesRead, ""}}) {
        scan.write("project.json", "{" + std::string(padding, ' ') + R"("title":"Hall"})");
        EXPECT_EQ(readScanInfo(scan.path(), quest::openFolder).title, title) << padding;
    }
}

// A stop asked for while the first scan is walked ends the listing there.
TEST(ScanList, EndsWhenAStopIsAsked) {
    // Static, so that the lambda below can use it without a capture.
    static std::stop_source stop;
    const TempFolder root;
    for (int i = 0; i < kScansToStop; ++i) {
        root.write(std::to_string(i) + "/project.json", "{}");
        root.write(std::to_string(i) + "/depth/1-n.f32", "1234");
    }
    const FolderOpener stopping = [](const std::filesystem::path& path, std::error_code& error) {
        stop.request_stop();
        return quest::openFolder(path, error);
    };
    const std::vector<ScanInfo> scans = listScans(root.path(), stopping, stop.get_token());
    ASSERT_EQ(scans.size(), 1u);
    // The walk ended before it counted the depth file that each scan has, yet the scan it had
    // begun is still returned.
    EXPECT_EQ(scans[0].depthFrames, 0);
    // With a stop already asked for, not even the first scan is listed.
    EXPECT_THAT(listScans(root.path(), quest::openFolder, stop.get_token()), testing::IsEmpty());
}

TEST(ScanList, IgnoresACreationTimeOutOfRange) {
    const TempFolder scan;
    // 1e19 is above the largest int64_t, about 9.22e18, and NaN fails every comparison, so the
    // range has to be checked before the conversion to an integer.
    for (const std::string created : {"1e19", "-1e300", "nan", "inf", "null"}) {
        scan.write("project.json", R"({"created":)" + created + "}");
        EXPECT_EQ(readScanInfo(scan.path(), quest::openFolder).created, 0) << created;
    }
}

TEST(ScanList, CutsATitleThatNeverEndsBetweenCharacters) {
    const TempFolder scan;
    // The é takes two bytes, the 1024th and 1025th of the title. A cut after 1024 bytes would
    // leave half a character, so the whole é has to go.
    const std::string start(1023, 'a');
    scan.write("project.json", R"({"title":")" + start + "é" + std::string(1 << 20, '\0'));
    EXPECT_EQ(readScanInfo(scan.path(), quest::openFolder).title, start);
}

TEST(ScanList, TakesTheDurationFromTheEndsOfThePoses) {
    const TempFolder folder;
    // Only the first and last rows matter: the 100,000 bytes of junk between them are passed over,
    // as are blank lines at the end. A single pose, an end that isn't a number or a time that runs
    // backwards gives 0. In the last case the difference, 1.8e19, doesn't fit an int64_t, so a
    // signed subtraction would overflow.
    for (const auto& [poses, seconds] : std::vector<std::pair<std::string, double>>{
             {"", 0},
             {"time\n", 0},
             {"time\n5,0\n", 0},
             {"time\r\n0,0\r\n2000000000,0\r\n\r\n\n", 2},
             {"time\n0\n" + std::string(100'000, 'x') + "\n7000000000", 7},
             {"time\n0\n2000000000\nend\n", 0},
             {"time\nstart\n2000000000\n", 0},
             {"time\n9\n3\n", 0},
             {"time\n-9000000000000000000\n9000000000000000000\n", 18e9},
         }) {
        EXPECT_DOUBLE_EQ(readScanDuration(folder.write("poses.csv", poses)), seconds)
            << poses.substr(0, 50);
    }
    EXPECT_EQ(readScanDuration(folder / "missing.csv"), 0);
}

TEST(ScanFiles, ReadsFloatsOnlyWhenTheFileHoldsThem) {
    const TempFolder folder;
    // One byte short of three floats: 11 bytes hold two floats and a rest of three bytes.
    const float depths[] = {0.5f, 2, 3};
    const std::string path =
        folder.write("a.f32", {reinterpret_cast<const char*>(depths), sizeof depths - 1});

    std::vector<float> out;
    // Three floats need 12 bytes. 2^40 floats would take 4 TiB, and 2^62 times 4 wraps round to 0
    // in 64 bits, so a check on the product alone would let it pass. The capacity of 0 shows that
    // the refusal comes before any allocation.
    for (const uint64_t count : {uint64_t(3), uint64_t(1) << 40, uint64_t(1) << 62}) {
        EXPECT_FALSE(readFloats(path, count, out));
        EXPECT_EQ(out.capacity(), 0u);
    }
    EXPECT_TRUE(readFloats(path, 2, out));
    EXPECT_THAT(out, ElementsAre(0.5f, 2));
}

} // namespace
} // namespace mrd::scan

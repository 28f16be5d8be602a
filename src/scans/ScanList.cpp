#include "scans/ScanList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include "base/FileTree.h"
#include "base/Files.h"
#include "base/Text.h"
#include "scans/JsonScanner.h"
#include "scans/ScanFiles.h"
#include "scans/ScanFrame.h"

namespace mrd::scan {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxLineBytes = 511;
constexpr uint64_t kTailBytes = 4096;
constexpr double kSecondsPerNanosecond = 1e-9;
constexpr double kInt64Limit = 0x1p63;

// More than any page shows. A damaged title runs on to the end of its file, and the menu copies and
// compares titles in every frame.
constexpr size_t kMaxTitleBytes = 1024;

// What the listing reads of a project.json: a headset writes a few hundred bytes, with the title
// among the first keys, and a retitle puts one that was missing first. This is room for far more
// than that, while a listing of many scans reads no more than a few pages of each, however large
// the file is. A title that starts beyond it isn't shown.
constexpr uint64_t kProjectBytesRead = 64 << 10;

// Up to `count` bytes from `offset` on.
std::string readRange(InputFile& file, uint64_t offset, size_t count) {
    std::string bytes(count, '\0');
    bytes.resize(file.read(offset, bytes.data(), count).value_or(0));
    return bytes;
}

// The first line with its line feed; a longer one than kMaxLineBytes counts as several.
std::string_view firstLine(std::string_view text) {
    return text.substr(0, std::min(text.find('\n'), kMaxLineBytes - 1) + 1);
}

// The last line that isn't empty.
std::string_view lastLine(std::string_view text) {
    text = text.substr(0, text.find_last_not_of("\r\n") + 1);
    return text.substr(text.rfind('\n') + 1);
}

std::optional<int64_t> timeStamp(std::string_view row) {
    const std::string text(row);
    char* end = nullptr;
    const int64_t stamp = std::strtoll(text.c_str(), &end, 10);
    return end == text.c_str() ? std::nullopt : std::optional(stamp);
}

void readProject(ScanInfo& scan) {
    std::string text;
    if (!readFileStart(scan.path + "/" + kProjectFile, text, kProjectBytesRead)) return;
    scan.title = utf8Prefix(readJsonString(text, "title"), kMaxTitleBytes);
    const double created = readJsonNumber(text, "created").value_or(0);
    if (std::abs(created) < kInt64Limit) scan.created = int64_t(created);
}

bool isPosedFrame(const std::string& path) {
    std::string text;
    if (!mrd::readFile(path, text, kMaxFrameFileBytes)) return false;
    const size_t value = findJsonValue(text, "cameraToWorld");
    return value != std::string::npos && text[value] == '[';
}

void countFile(const fs::path& file, ScanInfo& scan, std::vector<std::string>& covers) {
    const std::string path = pathText(file);
    const fs::path folder = file.parent_path();
    scan.bytes += fileSize(path).value_or(0);

    if (path.ends_with(".jpg") && folder.parent_path().filename() == "images") {
        ++scan.photos;
        if (folder.filename() == "normal") covers.push_back(path);
    } else if (path.ends_with(".f32") && folder.filename() == "depth") {
        ++scan.depthFrames;
    } else if (path.ends_with(".json") && folder.filename() == "frames" && isPosedFrame(path)) {
        ++scan.posedFrames;
    }
}

// An error ends the walk and keeps the counts so far: the scan may be being deleted meanwhile.
// A link to a file counts as the file; one to a folder leads out of the scan, or round in a loop.
void countFiles(ScanInfo& scan, FolderOpener openFolder, const std::stop_token& stop) {
    std::vector<std::string> covers;
    walkTree(toPath(scan.path), openFolder, [&](const fs::path& path, EntryKind kind) {
        if (stop.stop_requested()) return std::make_error_code(std::errc::operation_canceled);
        std::error_code unreadable;
        const bool file = kind == EntryKind::File ||
                          (kind == EntryKind::Link && is_regular_file(path, unreadable));
        if (file) countFile(path, scan, covers);
        return std::error_code();
    });
    if (covers.empty()) return;

    // The middle photo by name; the others need not be put in order.
    const auto middle = covers.begin() + ptrdiff_t(covers.size() / 2);
    std::ranges::nth_element(covers, middle);
    scan.coverPhoto = std::move(*middle);
}

} // namespace

std::vector<ScanInfo> listScans(const std::string& root, FolderOpener openFolder,
                                std::stop_token stop) {
    std::vector<ScanInfo> scans;
    for (const std::string& name : listFolder(root)) {
        if (stop.stop_requested()) break;
        const std::string folder = root + "/" + name;
        if (name.starts_with('.') || !quest::pathExists(folder + "/" + kProjectFile)) continue;
        scans.push_back(readScanInfo(folder, openFolder, stop));
    }
    std::ranges::sort(scans, std::greater(), &ScanInfo::name);
    return scans;
}

ScanInfo readScanInfo(const std::string& folder, FolderOpener openFolder, std::stop_token stop) {
    ScanInfo scan{.name = pathText(toPath(folder).filename()), .path = folder};
    readProject(scan);
    countFiles(scan, openFolder, stop);
    scan.seconds = readScanDuration(folder + "/poses.csv");
    scan.sent = quest::pathExists(folder + "/.sent");
    return scan;
}

double readScanDuration(const std::string& path) {
    InputFile file(path);
    if (!file.isOpen()) return 0;
    const uint64_t size = file.size();

    const std::string head = readRange(file, 0, 2 * kMaxLineBytes);
    const std::string_view rows = std::string_view(head).substr(firstLine(head).size());
    const std::optional<int64_t> first = timeStamp(firstLine(rows));

    const std::string tail = readRange(file, size - std::min(size, kTailBytes), kTailBytes);
    const std::optional<int64_t> last = timeStamp(lastLine(tail));

    if (!first || !last || *last <= *first) return 0;
    // Unsigned, because stamps of opposite sign may lie further apart than an int64 holds.
    return double(uint64_t(*last) - uint64_t(*first)) * kSecondsPerNanosecond;
}

} // namespace mrd::scan

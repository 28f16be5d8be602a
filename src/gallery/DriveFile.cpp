#include "gallery/DriveFile.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "base/Files.h"
#include "base/Log.h"
#include "base/Text.h"
#include "gallery/Http.h"

namespace mrd {

DriveFile::DriveFile(FreeSpace freeSpace) : freeSpace_(std::move(freeSpace)) {
    assert(freeSpace_);
}

bool DriveFile::open(const std::string& path, uint64_t expected) {
    assert(!file_.is_open());
    path_ = path;
    expected_ = expected;
    written_ = 0;
    unwritten_.clear();
    error_.clear();
    // Before the file is made, so that a refused file leaves nothing behind.
    if (expected > kMaxFileBytes) return fail(kFileTooLarge);
    if (!leavesRoom()) return false;
    file_.open(toPath(path), std::ios::binary | std::ios::trunc);
    return file_.is_open() || failToWrite();
}

bool DriveFile::write(std::span<const uint8_t> bytes) {
    assert(file_.is_open());
    const uint64_t written = written_ + bytes.size();
    if (written > kMaxFileBytes) return fail(kFileTooLarge);
    if (written - spaceChecked_ > kSpaceCheckBytes && !leavesRoom()) return false;
    written_ = written;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A network delivers a few kilobytes at a time, and the stream would make a system call of
    // each piece.
    if (unwritten_.empty() && text.size() >= kBufferBytes) {
        return file_.write(text.data(), std::streamsize(text.size())) || failToWrite();
    }
    unwritten_.append(text);
    return unwritten_.size() < kBufferBytes || flush() || failToWrite();
}

bool DriveFile::close() {
    if (!file_.is_open()) return error_.empty();
    const bool flushed = flush();
    // A full disk may only show when the last buffered bytes are written.
    file_.close();
    return (flushed && !file_.fail()) ? error_.empty() : failToWrite();
}

bool DriveFile::flush() {
    file_.write(unwritten_.data(), std::streamsize(unwritten_.size()));
    unwritten_.clear();
    return bool(file_);
}

// Asked for what may come until the next time: all that is still expected, or a stretch when that
// is less or not known.
bool DriveFile::leavesRoom() {
    spaceChecked_ = written_;
    const uint64_t expected = expected_ > written_ ? expected_ - written_ : 0;
    const uint64_t coming = std::max(expected, kSpaceCheckBytes) + unwritten_.size();
    const size_t folderEnd = path_.find_last_of("/\\");
    const std::string folder =
        folderEnd == std::string::npos ? "." : path_.substr(0, folderEnd + 1);
    const std::optional<uint64_t> free = freeSpace_(folder);
    if (!free) {
        if (!std::exchange(toldUnknownSpace_, true)) {
            logWarning(
                "Download: the free space on the drive of %s is unknown, so %s may leave "
                "it less than its reserve",
                printable(folder).c_str(), printable(path_.substr(folderEnd + 1)).c_str());
        }
        return true;
    }
    return *free >= kMinFreeDriveBytes + coming || fail(kDriveNearlyFull);
}

bool DriveFile::failToWrite() {
    if (error_.empty()) error_ = "can't write " + path_;
    return false;
}

bool DriveFile::fail(const char* error) {
    if (error_.empty()) error_ = error;
    return false;
}

bool writeDriveFile(const std::string& path, std::span<const uint8_t> bytes,
                    const FreeSpace& freeSpace, std::string* error) {
    DriveFile file(freeSpace);
    const bool written = file.open(path, bytes.size()) && file.write(bytes);
    return (file.close() && written) || mrd::fail(error, file.error());
}

} // namespace mrd

#include "gallery/DriveFile.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <utility>

#include "base/Files.h"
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
    errno = 0;
    file_.open(toPath(path), std::ios::binary | std::ios::trunc);
    return file_.is_open() || failToWrite();
}

bool DriveFile::write(std::span<const uint8_t> bytes) {
    assert(file_.is_open());
    errno = 0;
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
    errno = 0;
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
    return roomFor(std::max(expectedLeft(), kSpaceCheckBytes) + unwritten_.size()) ||
           fail(kDriveNearlyFull);
}

uint64_t DriveFile::expectedLeft() const {
    return expected_ > written_ ? expected_ - written_ : 0;
}

bool DriveFile::roomFor(uint64_t coming) {
    const size_t folderEnd = path_.find_last_of("/\\");
    const std::optional<uint64_t> free =
        freeSpace_(folderEnd == std::string::npos ? "." : path_.substr(0, folderEnd + 1));
    roomUnknown_ |= !free;
    return !free || *free >= kMinFreeDriveBytes + coming;
}

// A drive that others filled since it was last asked fails a write: that is said as the refusal
// that an earlier look would have given, since the user acts on both alike.
bool DriveFile::failToWrite() {
    const bool full = errno == ENOSPC;
    if (full || !roomFor(expectedLeft())) return fail(kDriveNearlyFull);
    if (error_.empty()) error_ = "can't write " + path_;
    return false;
}

bool DriveFile::fail(const char* error) {
    if (error_.empty()) error_ = error;
    return false;
}

bool writeDriveFile(const std::string& path, std::span<const uint8_t> bytes,
                    const FreeSpace& freeSpace, std::string* error, bool* roomUnknown) {
    DriveFile file(freeSpace);
    const bool written = file.open(path, bytes.size()) && file.write(bytes);
    const bool closed = file.close();
    if (roomUnknown) *roomUnknown = file.roomUnknown();
    return (closed && written) || mrd::fail(error, file.error());
}

} // namespace mrd

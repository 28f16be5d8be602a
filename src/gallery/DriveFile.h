#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace mrd {

/// The bytes that may still be written on the drive that holds a folder; none when unknown.
using FreeSpace = std::function<std::optional<uint64_t>(const std::string& folder)>;

/// The one way in which a download writes into the data folder, so that no file of it, whatever
/// the server says, can take more than kMaxFileBytes or leave its drive less than
/// kMinFreeDriveBytes. Both are judged before the file is made, by what it is expected to take;
/// the free space is asked again after every kSpaceCheckBytes, since others may fill the drive
/// meanwhile, and each time for the next stretch at least, since the expected size may be a lie;
/// a write that fails on a drive that filled between two looks is refused as the look would have.
/// When the platform can't tell the free space, the file is written without the reserve, which
/// roomUnknown() tells, for the caller to log once for all the files it writes.
class DriveFile {
public:
    /// The drive's free space is asked again after this much of a file.
    static constexpr uint64_t kSpaceCheckBytes = 16 << 20;

    /// Pieces at least this large go to the file at once; smaller ones are gathered first.
    static constexpr size_t kBufferBytes = 256 << 10;

    explicit DriveFile(FreeSpace freeSpace);

    /// Makes the file, truncating one that is there, unless it would break a bound. `expected` is
    /// what it is announced to take, 0 when that is not known.
    bool open(const std::string& path, uint64_t expected);

    bool write(std::span<const uint8_t> bytes);

    /// Writes what is gathered and closes the file; false when any byte of it failed. A file that
    /// failed stays, for the caller to remove.
    bool close();

    bool isOpen() const { return file_.is_open(); }

    /// Whether the free space was asked for and couldn't be told.
    bool roomUnknown() const { return roomUnknown_; }

    /// Why the last call returned false: kFileTooLarge, kDriveNearlyFull or "can't write " and
    /// the path.
    const std::string& error() const { return error_; }

private:
    bool leavesRoom();
    bool roomFor(uint64_t coming); // true when the room is unknown
    uint64_t expectedLeft() const;
    bool flush();
    bool failToWrite();
    bool fail(const char* error);

    const FreeSpace freeSpace_;
    std::string path_;
    std::ofstream file_;
    std::string unwritten_;
    std::string error_;
    uint64_t expected_ = 0;
    uint64_t written_ = 0;      // including what is gathered
    uint64_t spaceChecked_ = 0; // what was written when the free space was last asked
    bool roomUnknown_ = false;
};

/// Writes `bytes` as the whole file `path` through a DriveFile; `error` gets its reason, and
/// `roomUnknown` is set when the drive couldn't tell its free space.
bool writeDriveFile(const std::string& path, std::span<const uint8_t> bytes,
                    const FreeSpace& freeSpace, std::string* error, bool* roomUnknown = nullptr);

} // namespace mrd
